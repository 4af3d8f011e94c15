# Cross build for Windows with Debian's mingw-w64, for 64-bit stations (x64, package
# g++-mingw-w64-x86-64) or, with -DKESTRUM_WINDOWS_ARCH=x86, for 32-bit ones (package
# g++-mingw-w64-i686):
#   cmake -S . -B build-windows --toolchain cmake/toolchain-mingw64.cmake \
#         [-DKESTRUM_WINDOWS_ARCH=x86] -DKESTRUM_PUGIXML_SOURCE_DIR=<pugixml sources> ...
# scripts/build-windows.sh [x64|x86] does all of it.
set(KESTRUM_WINDOWS_ARCH x64 CACHE STRING "Windows architecture of the cross build: x64 or x86")
# The checks of the compiler that CMake builds in folders of their own see the choice too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRUM_WINDOWS_ARCH)

set(CMAKE_SYSTEM_NAME Windows)
if(KESTRUM_WINDOWS_ARCH STREQUAL "x86")
  set(CMAKE_SYSTEM_PROCESSOR i686)
  set(kestrum_mingw_prefix i686-w64-mingw32)
elseif(KESTRUM_WINDOWS_ARCH STREQUAL "x64")
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
  set(kestrum_mingw_prefix x86_64-w64-mingw32)
else()
  message(FATAL_ERROR "KESTRUM_WINDOWS_ARCH must be x64 or x86, not ${KESTRUM_WINDOWS_ARCH}")
endif()

set(CMAKE_C_COMPILER ${kestrum_mingw_prefix}-gcc)
set(CMAKE_CXX_COMPILER ${kestrum_mingw_prefix}-g++)
set(CMAKE_RC_COMPILER ${kestrum_mingw_prefix}-windres)
set(CMAKE_AR ${kestrum_mingw_prefix}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${kestrum_mingw_prefix}-ranlib CACHE FILEPATH "")
set(CMAKE_DLLTOOL ${kestrum_mingw_prefix}-dlltool CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${kestrum_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
