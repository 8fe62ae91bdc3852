# Which system the build is for, and what differs between the two. TARNLO_PLATFORM is "linux"
# or "windows" (cross-built with mingw-w64: cmake/mingw-w64.cmake, the windows preset); a
# folder picks its backend files by it (tarnlo_platform_sources), never an #ifdef in the core.
if(WIN32)
  set(TARNLO_PLATFORM windows)
  set(TARNLO_WINDOWS ON)
  set(TARNLO_LINUX OFF)
else()
  set(TARNLO_PLATFORM linux)
  set(TARNLO_WINDOWS OFF)
  set(TARNLO_LINUX ON)
endif()

# tarnlo_platform_sources(OUT DIR): DIR/*.cpp for this system. A file named *_posix.cpp or
# *_linux.cpp is the Linux side of a service (POSIX calls, or Linux's own such as /proc) and
# *_win32.cpp the Windows side; the header and what both share stay in the folder beside them.
# A test file named *_posix_test.cpp, *_linux_test.cpp or *_win32_test.cpp is chosen alike.
function(tarnlo_platform_sources out dir)
  file(GLOB _all CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(_kept "")
  foreach(source IN LISTS _all)
    get_filename_component(_name ${source} NAME_WE)
    if(_name MATCHES "_(linux|posix)(_test)?$" AND NOT TARNLO_LINUX)
      continue()
    endif()
    if(_name MATCHES "_win32(_test)?$" AND NOT TARNLO_WINDOWS)
      continue()
    endif()
    list(APPEND _kept ${source})
  endforeach()
  set(${out} ${_kept} PARENT_SCOPE)
endfunction()

if(NOT TARNLO_WINDOWS)
  return()
endif()

enable_language(RC)
# Windows 10 and later; wide-character Win32 calls; no min/max macros.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX)
# mingw-w64's GCC 12 warns of an overlap in std::string's operator+(const char*, string&&) that
# cannot happen (GCC bug 105651); every other warning stays an error.
add_compile_options(-Wno-restrict)
# Self-contained programs: libstdc++, libgcc, winpthreads and zlib linked in, and static
# archives found before import libraries (libz.a, not libz.dll.a).
add_link_options(-static)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# nlohmann/json is header-only and the same for every system, but Debian ships it for the host
# only, under /usr/include beside the host's C library headers: a copy of just its folder is
# what the Windows build includes.
find_path(TARNLO_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
set(_third_party ${CMAKE_BINARY_DIR}/third_party/include)
file(COPY ${TARNLO_NLOHMANN_INCLUDE}/nlohmann DESTINATION ${_third_party})
add_library(tarnlo_nlohmann_json INTERFACE)
target_include_directories(tarnlo_nlohmann_json SYSTEM INTERFACE ${_third_party})
add_library(nlohmann_json::nlohmann_json ALIAS tarnlo_nlohmann_json)

# tarnlo_windows_program(TARGET [CONSOLE|GUI] DESCRIPTION text [ICON picture.png]): a program's
# Windows parts: wmain (arguments arrive whole, in any language), the manifest (UTF-8 as the
# active code page, common controls 6, per-monitor DPI awareness), the version resource, and the
# program icon (resource 102) made from a 256-pixel PNG at build time (windows/make_icon.py);
# ELEVATED asks for administrator rights at the start (the manifest's execution level);
# NO_WMAIN keeps the program's own main() (a test program's).
set(TARNLO_WINDOWS_RESOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/windows)
function(tarnlo_windows_program target)
  cmake_parse_arguments(ARG "GUI;ELEVATED;NO_WMAIN" "DESCRIPTION;ICON" "" ${ARGN})
  # ELEVATED: the program asks for administrator rights when it starts.
  if(ARG_ELEVATED)
    set(TARNLO_RC_EXECUTION_LEVEL requireAdministrator)
  else()
    set(TARNLO_RC_EXECUTION_LEVEL asInvoker)
  endif()
  set(TARNLO_RC_NAME ${target})
  set(TARNLO_RC_DESCRIPTION "${ARG_DESCRIPTION}")
  set(TARNLO_RC_ICON "")
  if(ARG_ICON)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(_icon ${CMAKE_CURRENT_BINARY_DIR}/${target}.ico)
    add_custom_command(OUTPUT ${_icon}
                       COMMAND ${Python3_EXECUTABLE} ${TARNLO_WINDOWS_RESOURCE_DIR}/make_icon.py
                               ${ARG_ICON} ${_icon}
                       DEPENDS ${ARG_ICON} ${TARNLO_WINDOWS_RESOURCE_DIR}/make_icon.py
                       COMMENT "The icon of ${target}.exe")
    set(TARNLO_RC_ICON "102 ICON \"${_icon}\"")
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES
                                OBJECT_DEPENDS ${_icon})
  endif()
  set(TARNLO_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  set(TARNLO_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  configure_file(${TARNLO_WINDOWS_RESOURCE_DIR}/program.manifest.in ${TARNLO_RC_MANIFEST} @ONLY)
  configure_file(${TARNLO_WINDOWS_RESOURCE_DIR}/program.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  if(NOT ARG_NO_WMAIN)
    target_link_options(${target} PRIVATE -municode)
  endif()
  if(ARG_GUI)
    target_link_options(${target} PRIVATE -mwindows)
  endif()
endfunction()
