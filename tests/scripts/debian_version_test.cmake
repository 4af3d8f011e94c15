# The newest entry of debian/changelog names the version of CMakeLists.txt's project(), followed by
# the Debian revision, so that the packages carry the version that the tool shows.
#   cmake -Dchangelog=debian/changelog -Dproject_version=1.1.0 -P debian_version_test.cmake
file(STRINGS "${changelog}" entry LIMIT_COUNT 1)
if(NOT entry MATCHES "^kestrum \\(([^()]+)-([0-9A-Za-z.+~]+)\\) ")
  message(FATAL_ERROR "the first line of ${changelog} names no version with a revision: ${entry}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL project_version)
  message(FATAL_ERROR "${changelog} names version ${CMAKE_MATCH_1}; project() in CMakeLists.txt "
                      "names ${project_version}")
endif()
message(STATUS "debian/changelog: ${CMAKE_MATCH_1}-${CMAKE_MATCH_2}")
