# The inspect report of tarnlo-cli on the big package, against a plain read.
set(BENCH_LIBS cli package_builder package zef_common)
