# pugixml: Debian's package on the build machine; for a Windows cross build, the sources of
# Debian's source package, fetched by scripts/build-windows.sh and compiled here.
if(CMAKE_CROSSCOMPILING)
  set(KESTRUM_PUGIXML_SOURCE_DIR "" CACHE PATH "Folder holding pugixml's src/ for a cross build")
  if(NOT EXISTS "${KESTRUM_PUGIXML_SOURCE_DIR}/src/pugixml.cpp")
    message(FATAL_ERROR "KESTRUM_PUGIXML_SOURCE_DIR must name pugixml's source folder")
  endif()
  add_library(kestrum_pugixml STATIC "${KESTRUM_PUGIXML_SOURCE_DIR}/src/pugixml.cpp")
  target_include_directories(kestrum_pugixml SYSTEM PUBLIC "${KESTRUM_PUGIXML_SOURCE_DIR}/src")
  target_compile_options(kestrum_pugixml PRIVATE -w)
  add_library(pugixml::pugixml ALIAS kestrum_pugixml)
else()
  find_package(pugixml 1.13 REQUIRED)
endif()
