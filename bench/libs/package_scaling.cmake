# Packages of 100k, 1M and 4M points built by the builder, loaded and checked.
set(BENCH_LIBS package_builder package zef_common)
