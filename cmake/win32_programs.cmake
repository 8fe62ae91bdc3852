# Small Win32 programs cross-built with mingw-w64 and run under Wine: the tool-window helper and
# the stand-in dashcam tool. Without the cross compiler or Wine they are left out, and so are the
# tests that need them (TARNLO_WIN32_PROGRAMS is OFF). Included by each folder that uses it.

find_program(TARNLO_MINGW_CXX x86_64-w64-mingw32-g++)
find_program(TARNLO_WINE wine)
if(TARNLO_MINGW_CXX AND TARNLO_WINE)
  set(TARNLO_WIN32_PROGRAMS ON)
else()
  set(TARNLO_WIN32_PROGRAMS OFF)
  message(STATUS "Win32 helper programs and their Wine tests left out: "
                 "x86_64-w64-mingw32-g++ and wine are needed (scripts/setup installs them)")
endif()

# tarnlo_win32_program(TARGET OUTPUT name.exe SOURCES ... [HEADERS ...] [LIBS -lx ...] [GUI])
# Each source is compiled on its own (through the compiler launcher, so ccache serves repeat
# builds), then linked statically; the program's path is the target's WIN32_PROGRAM property.
function(tarnlo_win32_program target)
  cmake_parse_arguments(ARG "GUI" "OUTPUT" "SOURCES;HEADERS;LIBS" ${ARGN})
  set(flags -std=c++20 -O2 -Wall -Wextra -municode -I${PROJECT_SOURCE_DIR}/src)
  if(TARNLO_WERROR)
    list(APPEND flags -Werror)
  endif()
  set(objects "")
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target}.dir)
  foreach(source IN LISTS ARG_SOURCES)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${source})
    string(MAKE_C_IDENTIFIER "${rel}" name)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/${target}.dir/${name}.obj)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} ${TARNLO_MINGW_CXX} ${flags} -c ${source} -o ${object}
      DEPENDS ${source} ${ARG_HEADERS}
      COMMENT "Cross-compiling ${rel}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(link -static -municode -s)
  if(ARG_GUI)
    list(APPEND link -mwindows)
  endif()
  set(program ${CMAKE_CURRENT_BINARY_DIR}/${ARG_OUTPUT})
  add_custom_command(
    OUTPUT ${program}
    COMMAND ${TARNLO_MINGW_CXX} ${link} ${objects} ${ARG_LIBS} -o ${program}
    DEPENDS ${objects}
    COMMENT "Linking ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${program})
  set_target_properties(${target} PROPERTIES WIN32_PROGRAM ${program})
endfunction()

# Tests under Wine share one X display and one Wine prefix per build tree (the wine_session
# fixture of tests/platform/toolwindow makes them) and put tool windows on that display one at
# a time. TARNLO_WINE_TESTS says whether they can run here.
find_program(TARNLO_XVFB Xvfb)
find_program(TARNLO_XWININFO xwininfo)
set(TARNLO_WINE_STATE ${PROJECT_BINARY_DIR}/wine-session)
if(TARNLO_WIN32_PROGRAMS AND TARNLO_XVFB AND TARNLO_XWININFO)
  set(TARNLO_WINE_TESTS ON)
else()
  set(TARNLO_WINE_TESTS OFF)
endif()

# tarnlo_wine_test(TEST [TIMEOUT seconds]): makes an added test one of them. It finds the session
# through TARNLO_WINE_STATE (tests/support/wine_session.h), the window helper through
# TARNLO_TOOLWIN (as tarnlo-cli does) and the stand-in dashcam tool through TARNLO_AIT_STANDIN.
function(tarnlo_wine_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(env "TARNLO_WINE_STATE=${TARNLO_WINE_STATE}")
  if(TARGET tarnlo-toolwin)
    get_target_property(helper tarnlo-toolwin WIN32_PROGRAM)
    list(APPEND env "TARNLO_TOOLWIN=${helper}")
  endif()
  if(TARGET ait-standin)
    get_target_property(standin ait-standin WIN32_PROGRAM)
    list(APPEND env "TARNLO_AIT_STANDIN=${standin}")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" FIXTURES_REQUIRED wine_session
                       RESOURCE_LOCK wine_display LABELS wine TIMEOUT ${ARG_TIMEOUT})
endfunction()
