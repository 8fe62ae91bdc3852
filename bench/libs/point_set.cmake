set(BENCH_LIBS package_builder package zef_common)
