# The release: the Debian changelog's newest entry is this one. Its version
# must be the project's with the Debian revision, and its date is the release
# date the man pages and the AppStream metainfo show.
set(TARNLO_DEBIAN_REVISION 1)
set(TARNLO_PACKAGE_VERSION "${PROJECT_VERSION}-${TARNLO_DEBIAN_REVISION}")
set(_changelog ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_changelog})
file(STRINGS ${_changelog} _entry_head LIMIT_COUNT 1)
file(STRINGS ${_changelog} _entry_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT _entry_head MATCHES "^tarnlo \\(([^)]+)\\)" OR NOT CMAKE_MATCH_1 STREQUAL TARNLO_PACKAGE_VERSION)
  message(FATAL_ERROR "packaging/debian/changelog: its newest entry is not ${TARNLO_PACKAGE_VERSION} "
                      "(the project's version and Debian revision): add one")
endif()
if(NOT _entry_trailer MATCHES ", ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/debian/changelog: no date in the newest entry's trailer line")
endif()
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _months ${CMAKE_MATCH_2} _month)
math(EXPR _month "${_month} + 1" OUTPUT_FORMAT DECIMAL)
if(_month LESS 10)
  set(_month "0${_month}")
endif()
set(TARNLO_RELEASE_DATE "${CMAKE_MATCH_3}-${_month}-${CMAKE_MATCH_1}")

