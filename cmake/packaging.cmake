# The Windows zip for a station, made by CPack from the install rules (scripts/package.sh):
# kestrum-<version>-windows-<architecture>.zip. The Debian packages come from debian/ instead.
if(NOT WIN32)
  return()
endif()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(kestrum_windows_architecture x64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  set(kestrum_windows_architecture x86)
else()
  set(kestrum_windows_architecture ${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CPACK_PACKAGE_NAME kestrum)
set(CPACK_PACKAGE_VENDOR "the kestrum authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "installs and removes IVI software modules in the IVI Configuration Store")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME kestrum-${PROJECT_VERSION}-windows-${kestrum_windows_architecture})
include(CPack)
