# What `cmake --install` puts where. On POSIX systems: the tool, the configuration server library
# with a versioned soname, its public header, the man page and the docs, in the GNU install
# directories. A Windows build installs what a station receives, all in one folder: kestrum.exe, a
# text for the station and the licence, and never the project's stand-in library.
include(GNUInstallDirs)

set(kestrum_generated_docs ${PROJECT_BINARY_DIR}/generated-docs)

if(WIN32)
  install(TARGETS kestrum RUNTIME DESTINATION .)
  if(kestrum_windows_arch STREQUAL "x86")
    set(kestrum_windows_bits 32)
  else()
    set(kestrum_windows_bits 64)
  endif()
  configure_file(packaging/windows/README.txt.in ${kestrum_generated_docs}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${kestrum_generated_docs}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${kestrum_generated_docs}/README.txt ${kestrum_generated_docs}/LICENSE.txt
          DESTINATION .)
  return()
endif()

# The installed tool finds the library through its run path, relative to its own folder, unless
# the library lands in a folder that the loader searches anyway (a package's /usr).
if(NOT "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES AND
   NOT "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
  file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(kestrum PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
endif()

install(TARGETS kestrum RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS IviConfigServerCAPI LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES src/config_server/config_server.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrum)

configure_file(docs/kestrum.1.in ${kestrum_generated_docs}/kestrum.1 @ONLY)
install(FILES ${kestrum_generated_docs}/kestrum.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md CHANGELOG.md LICENSE docs/store-format.md docs/config-server-library.md
              docs/posix-platform.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
