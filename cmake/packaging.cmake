# The Windows zip for a station, made by CPack from the install rules (scripts/package.sh):
# kestrum-<version>-windows-<architecture>.zip. The Debian packages come from debian/ instead.
if(NOT WIN32)
  return()
endif()

set(CPACK_PACKAGE_NAME kestrum)
set(CPACK_PACKAGE_VENDOR "the kestrum authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "installs and removes IVI software modules in the IVI Configuration Store")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME kestrum-${PROJECT_VERSION}-windows-${kestrum_windows_arch})
include(CPack)
