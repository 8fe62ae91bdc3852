# Installing and packaging. Two components, one Debian package each:
#   cli  -> tarnlo-cli: the command-line tool, the udev rule, the window
#           helper of the dashcam tool, its man page and bash completion;
#   gui  -> tarnlo: the desktop program, its desktop entry, icons, metainfo,
#           MIME type and man page; it depends on tarnlo-cli for the rule
#           and the helper.
# The programs' own install() rules sit beside them (src/cli, src/gui,
# tools/toolwin). The .deb files are made by CPack, their library
# dependencies read off the programs by dpkg-shlibdeps.
include(GNUInstallDirs)
# The Windows programs are not packaged here.
if(NOT TARNLO_LINUX)
  return()
endif()

# Relative to the prefix: /usr/lib/udev/rules.d in the package. udev reads no
# rules below /usr/local, so a local install names /etc/udev/rules.d here
# (README, Install).
set(TARNLO_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Where the udev rule is installed (relative to the prefix, or absolute)")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/60-tarnlo.rules
        DESTINATION ${TARNLO_UDEV_RULES_DIR} COMPONENT cli)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tarnlo-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tarnlo-cli COMPONENT cli)

set(_changelog ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)

# Man pages, the changelog and the copyright file, made in the build tree;
# what Debian wants compressed is compressed with gzip -9n (no name, no time,
# so two builds give the same bytes).
set(_pkg ${CMAKE_BINARY_DIR}/packaging)
find_program(TARNLO_GZIP gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in ${_pkg}/doc/copyright @ONLY)
add_custom_command(
  OUTPUT ${_pkg}/doc/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${_changelog} ${_pkg}/doc/changelog.Debian
  COMMAND ${TARNLO_GZIP} -9nf ${_pkg}/doc/changelog.Debian
  DEPENDS ${_changelog}
  VERBATIM)
set(_generated ${_pkg}/doc/changelog.Debian.gz)

# tarnlo_man_page(NAME COMPONENT): NAME.1 from packaging/NAME.1.in, its
# generated sections filled in by tarnlo-manpage, installed gzipped.
function(tarnlo_man_page name component)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${name}.1.in ${_pkg}/man/${name}.1.in @ONLY)
  add_custom_command(
    OUTPUT ${_pkg}/man/${name}.1 ${_pkg}/man/${name}.1.gz
    COMMAND tarnlo-manpage ${_pkg}/man/${name}.1.in ${_pkg}/man/${name}.1
    COMMAND ${TARNLO_GZIP} -9nkf ${_pkg}/man/${name}.1
    DEPENDS tarnlo-manpage ${_pkg}/man/${name}.1.in
    VERBATIM)
  install(FILES ${_pkg}/man/${name}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT ${component})
  set(_generated ${_generated} ${_pkg}/man/${name}.1 ${_pkg}/man/${name}.1.gz PARENT_SCOPE)
endfunction()
set(TARNLO_PACKAGE_COMPONENTS "")
if(TARGET tarnlo-cli)
  list(APPEND TARNLO_PACKAGE_COMPONENTS cli)
  if(TARGET tarnlo-manpage)
    tarnlo_man_page(tarnlo-cli cli)
  endif()
endif()
if(TARGET tarnlo)
  list(APPEND TARNLO_PACKAGE_COMPONENTS gui)
  if(TARGET tarnlo-manpage)
    tarnlo_man_page(tarnlo gui)
  endif()
endif()
add_custom_target(packaging-files ALL DEPENDS ${_generated})

# Each package's copyright, changelog and lintian overrides under its own name.
foreach(_pair IN ITEMS "cli;tarnlo-cli" "gui;tarnlo")
  list(GET _pair 0 _component)
  list(GET _pair 1 _package)
  install(FILES ${_pkg}/doc/copyright ${_pkg}/doc/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_package} COMPONENT ${_component})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${_package}
          COMPONENT ${_component})
endforeach()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tarnlo")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Tarnlo maintainers <maintainers@tarnlo.invalid>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${TARNLO_PACKAGE_COMPONENTS})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TARNLO_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SOURCE "tarnlo")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME "tarnlo-cli")
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "updater for GPS speed-camera and radar-detector devices (command line)
Writes packages of camera point data, voice prompts, firmware and boot code
into GPS speed-camera and radar-detector devices over USB: HID and
mass-storage devices, and AIT dashcams through the vendor's tool under Wine.
tarnlo-cli also looks into packages and devices, for scripts and
diagnostics, and brings the udev rule that gives the user at the seat
access to the devices.")
# The dashcam's and the Jieli chip's vendor tools are Windows programs;
# udisks2 ejects a drive for a user who is not root.
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS "wine, udisks2")
# udev reloads the rule and applies it to a device already plugged in.
set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
                                           ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_GUI_PACKAGE_NAME "tarnlo")
set(CPACK_DEBIAN_GUI_DESCRIPTION
    "updater for GPS speed-camera and radar-detector devices (desktop)
The desktop program of Tarnlo: one window that follows the devices as they
are plugged in and out and writes a package of camera point data, voice
prompts, firmware and boot code into the connected one, from a file or from
the brand's update index. It edits the device's settings and narrows the
data to regions, countries or one sound.")
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "tarnlo-cli (= ${TARNLO_PACKAGE_VERSION})")
# The window's font shows the packages' Chinese region names.
set(CPACK_DEBIAN_GUI_PACKAGE_RECOMMENDS "fonts-wqy-microhei")
# The runtime libraries the programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The build keeps its debug information; the packages do not.
set(CPACK_STRIP_FILES ON)
# CPack's strip keeps the compilers' .comment and .note sections, which
# Debian's dh_strip removes; these rules run after the programs' own (the
# programs' folders come first), when a stripping install asks for it.
find_program(TARNLO_OBJCOPY NAMES objcopy)
if(TARNLO_OBJCOPY)
  foreach(_pair IN ITEMS "cli;tarnlo-cli" "gui;tarnlo")
    list(GET _pair 0 _component)
    list(GET _pair 1 _program)
    if(TARGET ${_program})
      install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${TARNLO_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${_program}\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT ${_component})
    endif()
  endforeach()
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# The library `package` owns that target name, so CPack's configuration stays
# out of the build tree's top, where CMake would add a "package" target:
# the .deb files are made with `cpack --config build/default/packaging/CPackConfig.cmake`.
set(CPACK_OUTPUT_CONFIG_FILE "${CMAKE_BINARY_DIR}/packaging/CPackConfig.cmake")
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE "${CMAKE_BINARY_DIR}/packaging/CPackSourceConfig.cmake")
include(CPack)
