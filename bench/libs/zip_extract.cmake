# The extraction in the platform library; the archives are written with the tests' zip writer.
find_package(ZLIB REQUIRED)
set(BENCH_LIBS zef_common ZLIB::ZLIB)
