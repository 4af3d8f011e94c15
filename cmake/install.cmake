# What `cmake --install` puts where.
# - POSIX systems, in the GNU install directories: the tools and their man pages, the docs with the
#   example stores, and the configuration server library for other programs too: the library with
#   a versioned soname, its header, a pkg-config file and a CMake package. The Debian packages
#   (debian/) are made from this same install, split into the tool, the library and its
#   development files.
# - Windows: what a station receives, all in one folder: the tools, a text for the station, the
#   licence, the store format and the example source stores, and never the project's stand-in
#   library.
include(GNUInstallDirs)

# The commands, and their man pages from docs/<page>.in: a new command is one name in each list.
set(kestrum_programs kestrum kestrum-store)
set(kestrum_man_pages kestrum.1 kestrum-store.1)
set(kestrum_example_sources examples/acme34-dmm.xml examples/nova-scope.xml)

set(kestrum_generated_docs ${PROJECT_BINARY_DIR}/generated-docs)

if(WIN32)
  install(TARGETS ${kestrum_programs} RUNTIME DESTINATION .)
  if(kestrum_windows_arch STREQUAL "x86")
    set(kestrum_windows_bits 32)
  else()
    set(kestrum_windows_bits 64)
  endif()
  configure_file(packaging/windows/README.txt.in ${kestrum_generated_docs}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  # Texts for Notepad: CR LF line ends (neither text holds an @name@ to replace).
  configure_file(LICENSE ${kestrum_generated_docs}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(docs/store-format.md ${kestrum_generated_docs}/store-format.md @ONLY
                 NEWLINE_STYLE CRLF)
  install(FILES ${kestrum_generated_docs}/README.txt ${kestrum_generated_docs}/LICENSE.txt
                ${kestrum_generated_docs}/store-format.md
          DESTINATION .)
  install(FILES ${kestrum_example_sources} DESTINATION examples)
  return()
endif()

# The installed tool finds the library through its run path, relative to its own folder, unless
# the library lands in a folder that the loader searches anyway (a package's /usr).
if(NOT "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES AND
   NOT "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
  file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  # kestrum-store loads the library at run time, through the same run path.
  set_target_properties(${kestrum_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
endif()

install(TARGETS ${kestrum_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# A Debian package names the compressed store format document in the man page (its rules set
# this to .gz); a plain install leaves the docs as they are.
set(KESTRUM_INSTALLED_DOC_SUFFIX "" CACHE STRING
    "Suffix that the packaging adds to the installed docs, as the man page names them")
set(kestrum_store_format_doc
    ${CMAKE_INSTALL_FULL_DOCDIR}/store-format.md${KESTRUM_INSTALLED_DOC_SUFFIX})
set(kestrum_examples_dir ${CMAKE_INSTALL_FULL_DOCDIR}/examples)
# The date of the release, for kestrum-store(1): that of debian/changelog's top entry, the
# release's own entry, so that it moves with each release.
file(STRINGS debian/changelog kestrum_changelog_signatures REGEX "^ -- ")
list(GET kestrum_changelog_signatures 0 kestrum_release_signature)
if(NOT kestrum_release_signature MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "debian/changelog's top entry has no date: ${kestrum_release_signature}")
endif()
set(kestrum_release_day ${CMAKE_MATCH_1})
set(kestrum_release_year ${CMAKE_MATCH_3})
set(kestrum_month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND kestrum_month_names ${CMAKE_MATCH_2} kestrum_release_month)
math(EXPR kestrum_release_month "${kestrum_release_month} + 1")
foreach(part kestrum_release_month kestrum_release_day)
  string(LENGTH "${${part}}" length)
  if(length EQUAL 1)
    set(${part} "0${${part}}")
  endif()
endforeach()
set(kestrum_release_date
    "${kestrum_release_year}-${kestrum_release_month}-${kestrum_release_day}")
foreach(page ${kestrum_man_pages})
  configure_file(docs/${page}.in ${kestrum_generated_docs}/${page} @ONLY)
  install(FILES ${kestrum_generated_docs}/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# bash completion, where bash-completion looks for a command's completion when it is first used.
install(FILES completion/kestrum.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kestrum)
install(FILES completion/kestrum-store.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kestrum-store)
install(FILES README.md CHANGELOG.md LICENSE docs/store-format.md docs/config-server-library.md
              docs/posix-platform.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${kestrum_example_sources} examples/demo-master-store.xml
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

include(cmake/library_install.cmake)
