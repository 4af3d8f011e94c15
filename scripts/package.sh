#!/usr/bin/env bash
# Makes the release packages into dist/:
#   dist/kestrum_<version>_amd64.deb              the tool and its library, for Debian; its
#                                                 dependencies computed by dpkg-shlibdeps
#   dist/kestrum-<version>-windows-x64.zip        kestrum.exe, a text for the station and the
#   dist/kestrum-<version>-windows-x86.zip        licence (never the stand-in library), for
#                                                 64-bit and for 32-bit station libraries
# The .deb comes from a Release build in build-package/ for the prefix /usr; the zip from the
# Windows builds in build-windows/ (the one the Wine tests run) and build-windows-x86/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build package

echo "=== Debian package"
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKESTRUM_BUILD_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-package -j "$(nproc)"
cpack --config build-package/CPackConfig.cmake -B dist >/dev/null

echo "=== Windows zips"
scripts/build-windows.sh x64
cpack --config build-windows/CPackConfig.cmake -B dist >/dev/null
scripts/build-windows.sh x86
cpack --config build-windows-x86/CPackConfig.cmake -B dist >/dev/null

rm -rf dist/_CPack_Packages
ls -l dist
