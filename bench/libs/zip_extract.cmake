# The extraction in the platform library; the archives are written with minizip's writer.
pkg_check_modules(BENCH_MINIZIP REQUIRED IMPORTED_TARGET minizip)
set(BENCH_LIBS zef_common PkgConfig::BENCH_MINIZIP)
