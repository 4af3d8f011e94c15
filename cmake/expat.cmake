# expat, the strict XML parser that checks a store file before pugixml builds its tree: Debian's
# package on the build machine; for a Windows cross build, the sources of Debian's source
# package, fetched by scripts/build-windows.sh and compiled here.
if(CMAKE_CROSSCOMPILING)
  set(KESTRUM_EXPAT_SOURCE_DIR "" CACHE PATH "Folder of expat's source package for a cross build")
  set(expat_lib "${KESTRUM_EXPAT_SOURCE_DIR}/expat/lib")
  if(NOT EXISTS "${expat_lib}/xmlparse.c")
    message(FATAL_ERROR "KESTRUM_EXPAT_SOURCE_DIR must name expat's source folder")
  endif()
  enable_language(C)
  # The settings of Debian's own build that matter here; Windows gives the hash salt (rand_s).
  file(WRITE "${PROJECT_BINARY_DIR}/expat/expat_config.h"
       "#define BYTEORDER 1234\n#define XML_CONTEXT_BYTES 1024\n#define XML_DTD 1\n"
       "#define XML_NS 1\n#define HAVE_STDLIB_H 1\n#define HAVE_STRING_H 1\n")
  add_library(kestrum_expat STATIC "${expat_lib}/xmlparse.c" "${expat_lib}/xmlrole.c"
                                   "${expat_lib}/xmltok.c")
  target_include_directories(kestrum_expat PRIVATE "${PROJECT_BINARY_DIR}/expat")
  target_include_directories(kestrum_expat SYSTEM PUBLIC "${expat_lib}")
  # Byte positions past 2 GB need 64-bit indexes, which a Windows long is not.
  target_compile_definitions(kestrum_expat PUBLIC XML_STATIC XML_LARGE_SIZE)
  target_compile_options(kestrum_expat PRIVATE -w)
  add_library(EXPAT::EXPAT ALIAS kestrum_expat)
else()
  find_package(EXPAT 2.5 REQUIRED)
endif()
