# Cross-building for 64-bit Windows with Debian's mingw-w64 (the windows preset). The "-posix"
# compilers are named outright: the "-win32" ones that update-alternatives picks by default have
# no std::thread or std::mutex. Programs run under Wine in a prefix inside the build tree, never
# in the user's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARNLO_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TARNLO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNLO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNLO_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw tree only; programs (python3, wine) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TARNLO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Test programs, gtest's discovery and build steps that run a built program go through Wine.
# The prefix is made on first use (seconds, ~700 MB) and kept with the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix)
