# The PNG decoder and the stretched draw; the pictures come from the tests' libpng writer.
find_package(PNG REQUIRED)
set(BENCH_LIBS image zef_common PNG::PNG)
