set(BENCH_LIBS package zef_common)
