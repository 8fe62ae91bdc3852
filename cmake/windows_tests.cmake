# The tests of the windows build: gtest and gmock cross-built from Debian's sources
# (/usr/src/googletest, package libgtest-dev), and every test program run under Wine as one
# CTest entry (a Wine start per test case would cost more than most cases), all in the build
# tree's one prefix with one wineserver kept running for the whole run.
set(TARNLO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to cross-build")
if(NOT EXISTS ${TARNLO_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources at ${TARNLO_GOOGLETEST_SOURCE} (scripts/setup installs "
                      "libgtest-dev)")
endif()
# Its own code, not ours: built with its own flags, not our warnings-as-errors.
get_directory_property(_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${TARNLO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_options}")
foreach(lib IN ITEMS gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()

set(TARNLO_TEST_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
# The source tree as the test programs name it: Wine's drive Z: is the host's root. The host
# bridge turns it back for a host program.
set(TARNLO_TEST_SOURCE_DIR Z:${PROJECT_SOURCE_DIR})
set(TARNLO_WINE_TEST_RUNNER ${PROJECT_SOURCE_DIR}/cmake/wine-test.sh)
find_program(TARNLO_WINESERVER wineserver)

# The prefix (made on first use and kept with the build tree) and its one server, started
# persistent before the first test program and stopped after the last.
add_test(NAME wine_server_start COMMAND ${TARNLO_WINE_TEST_RUNNER} --start ${TARNLO_TEST_WINEPREFIX})
add_test(NAME wine_server_stop COMMAND ${TARNLO_WINE_TEST_RUNNER} --stop ${TARNLO_TEST_WINEPREFIX})
set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine_server TIMEOUT 300)
set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine_server TIMEOUT 60)

# tarnlo_add_wine_test(TEST TARGET [TIMEOUT seconds] [ARGS ...]): the program TARGET under Wine
# as the CTest entry TEST. A start that hangs (no output at all within the runner's limit) is
# given up and tried once more; TIMEOUT (default 120, each program taking seconds) bounds the
# whole run, so a test that hangs costs little of a CI run.
function(tarnlo_add_wine_test name target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "ARGS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_test(NAME ${name} COMMAND ${TARNLO_WINE_TEST_RUNNER} ${TARNLO_TEST_WINEPREFIX} $<TARGET_FILE:${target}>
                                ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_server TIMEOUT ${ARG_TIMEOUT}
                       LABELS wine ENVIRONMENT "TARNLO_SOURCE_DIR=${TARNLO_TEST_SOURCE_DIR}")
endfunction()
