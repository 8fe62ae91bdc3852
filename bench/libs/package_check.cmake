# The package check on a large package built in memory by the builder.
set(BENCH_LIBS package_builder package zef_common)
