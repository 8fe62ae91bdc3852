# The PNG decoder; its seeds are made with the tests' libpng writer.
find_package(PNG REQUIRED)
if(NOT TARGET fuzz_png_writer)
  add_library(fuzz_png_writer INTERFACE)
  target_include_directories(fuzz_png_writer INTERFACE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(fuzz_png_writer INTERFACE PNG::PNG)
endif()
set(FUZZ_LIBS image fuzz_png_writer)
