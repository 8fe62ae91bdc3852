# tarnlo_library(NAME DIR [LIBS ...] [LINUX_ONLY file.cpp ...]): a static library of DIR's
# sources for this system (tarnlo_platform_sources: *_posix.cpp, *_linux.cpp and *_win32.cpp
# only on their own system) that exports the src/ include root. LINUX_ONLY names files of DIR that have no
# Windows side yet and are left out of the Windows build. A folder with no sources yet gives an
# interface library, so later subsystems can arrive one at a time.
function(tarnlo_library name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;LINUX_ONLY" ${ARGN})
  tarnlo_platform_sources(_src ${dir})
  if(TARNLO_WINDOWS)
    foreach(file IN LISTS ARG_LINUX_ONLY)
      list(REMOVE_ITEM _src ${dir}/${file})
    endforeach()
  endif()
  if(_src)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${TARNLO_GENERATED_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${TARNLO_GENERATED_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()
