# The hardening Debian's dpkg-buildflags gives a package (stack protector,
# format checks, fortified libc calls, read-only relocations bound at start),
# and source paths written relative to the tree, so that no build folder ends
# up in a program. Linux only: the mingw-w64 programs and a Windows build have
# flags of their own.

# tarnlo_map_source_paths(ON|OFF): the folders added after it (until the next
# call) get the maps or not.
function(tarnlo_map_source_paths enabled)
  get_directory_property(_options COMPILE_OPTIONS)
  if(TARNLO_PATH_MAP_OPTIONS)
    list(REMOVE_ITEM _options ${TARNLO_PATH_MAP_OPTIONS})
  endif()
  if(enabled)
    list(APPEND _options ${TARNLO_PATH_MAP_OPTIONS})
  endif()
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_options}")
endfunction()

set(TARNLO_PATH_MAP_OPTIONS "")
if(NOT TARNLO_LINUX)
  return()
endif()

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security -Wdate-time)
# Fortified calls need the optimiser and get in the sanitizers' and the fuzzer's
# way, so only the optimised builds without them have them.
if(NOT TARNLO_SANITIZE AND NOT TARNLO_FUZZ)
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)

# The programs' __FILE__ and debug information name sources as ./src/...;
# the last map that matches wins, so a build folder outside the tree is mapped
# after it. Only what is installed gets the maps (tarnlo_map_source_paths
# around src/ and tools/): the tests find their fixtures beside __FILE__.
set(TARNLO_PATH_MAP_OPTIONS -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
file(RELATIVE_PATH _binary_in_source ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
if(_binary_in_source MATCHES "^\\.\\.")
  list(APPEND TARNLO_PATH_MAP_OPTIONS -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()
