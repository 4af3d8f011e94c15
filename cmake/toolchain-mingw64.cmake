# Cross build for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows --toolchain cmake/toolchain-mingw64.cmake \
#         -DKESTRUM_PUGIXML_SOURCE_DIR=<pugixml sources>
# scripts/build-windows.sh does all of it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kestrum_mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kestrum_mingw_prefix}-gcc)
set(CMAKE_CXX_COMPILER ${kestrum_mingw_prefix}-g++)
set(CMAKE_RC_COMPILER ${kestrum_mingw_prefix}-windres)
set(CMAKE_AR ${kestrum_mingw_prefix}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${kestrum_mingw_prefix}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${kestrum_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
