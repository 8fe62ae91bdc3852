# The seeds are made with the tests' zip writer and zip bombs (zlib).
find_package(ZLIB REQUIRED)
if(NOT TARGET fuzz_zip_bomb)
  add_library(fuzz_zip_bomb INTERFACE)
  target_include_directories(fuzz_zip_bomb INTERFACE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(fuzz_zip_bomb INTERFACE ZLIB::ZLIB)
endif()
set(FUZZ_LIBS fuzz_zip_bomb)
