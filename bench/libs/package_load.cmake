# Loading a large enciphered package built by the builder, against reading
# and deciphering the same file.
set(BENCH_LIBS package_builder package zef_common)
