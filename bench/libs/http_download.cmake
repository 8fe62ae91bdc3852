# The HTTP client and the socket stream are in the platform library.
set(BENCH_LIBS zef_common)
