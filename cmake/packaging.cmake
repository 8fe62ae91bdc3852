# Installing and packaging: tarnlo-cli and the desktop program (their own
# install() rules), the udev rule, the man page, the bash completion, and a
# .deb built by CPack whose dependencies dpkg-shlibdeps reads off the
# installed programs.
include(GNUInstallDirs)

# Relative to the prefix: /usr/lib/udev/rules.d in the package. udev reads no
# rules below /usr/local, so a local install names /etc/udev/rules.d here
# (README, Install).
set(TARNLO_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Where the udev rule is installed (relative to the prefix, or absolute)")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/60-tarnlo.rules
        DESTINATION ${TARNLO_UDEV_RULES_DIR})
# The man page carries the release number.
configure_file(${PROJECT_SOURCE_DIR}/packaging/tarnlo-cli.1.in ${CMAKE_BINARY_DIR}/tarnlo-cli.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tarnlo-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tarnlo-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tarnlo-cli)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tarnlo")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Tarnlo maintainers <maintainers@tarnlo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "updater for GPS speed-camera and radar-detector devices")
set(CPACK_PACKAGE_DESCRIPTION
    "Writes packages of camera point data, voice prompts, firmware and boot code
into GPS speed-camera and radar-detector devices over USB (HID and
mass-storage devices, AIT dashcams): tarnlo-cli for scripts and diagnostics,
and the desktop program tarnlo.")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The runtime libraries the programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The build keeps its debug information; the package does not.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# The library `package` owns that target name, so CPack's configuration stays
# out of the build tree's top, where CMake would add a "package" target:
# the .deb is made with `cpack --config build/default/packaging/CPackConfig.cmake`.
set(CPACK_OUTPUT_CONFIG_FILE "${CMAKE_BINARY_DIR}/packaging/CPackConfig.cmake")
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE "${CMAKE_BINARY_DIR}/packaging/CPackSourceConfig.cmake")
include(CPack)
