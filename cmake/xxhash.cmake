# xxHash, whose XXH3 is the library's content hash: Debian's libxxhash-dev on the build machine;
# for a Windows cross build, the header of Debian's xxhash source package in its header-only mode,
# fetched by scripts/build-windows.sh.
add_library(kestrum_xxhash INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(KESTRUM_XXHASH_SOURCE_DIR "" CACHE PATH "Folder holding xxhash.h for a cross build")
  if(NOT EXISTS "${KESTRUM_XXHASH_SOURCE_DIR}/xxhash.h")
    message(FATAL_ERROR "KESTRUM_XXHASH_SOURCE_DIR must name xxHash's source folder")
  endif()
  target_include_directories(kestrum_xxhash SYSTEM INTERFACE "${KESTRUM_XXHASH_SOURCE_DIR}")
  target_compile_definitions(kestrum_xxhash INTERFACE XXH_INLINE_ALL)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(libxxhash REQUIRED IMPORTED_TARGET libxxhash>=0.8)
  target_link_libraries(kestrum_xxhash INTERFACE PkgConfig::libxxhash)
endif()
