# Packages made by CPack from the install rules (scripts/package.sh): a Debian package of the
# tool and its library, its dependencies computed from the binaries by dpkg-shlibdeps, or from a
# Windows build a zip for the station (kestrum-<version>-windows-x64.zip or -x86.zip).
set(CPACK_PACKAGE_NAME kestrum)
set(CPACK_PACKAGE_VENDOR "the kestrum authors")
set(CPACK_PACKAGE_CONTACT "the kestrum authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "installs and removes IVI software modules in the IVI Configuration Store")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kestrum-${PROJECT_VERSION}-windows-${kestrum_windows_arch})
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_PACKAGE_DESCRIPTION "kestrum edits the IVI Configuration Store, the XML master file of a
test station's instrument drivers: it imports a software module with its data
components and Published API references from a source file, or removes a named
module, after a numbered backup of the store. It comes with its own
configuration server library.")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The tool's own library is in the package: dpkg-shlibdeps finds it there (the folder counts
  # from the package's root) and needs no dependency for it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_LIBDIR})
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
endif()

include(CPack)
