#!/usr/bin/env bash
# Makes the release packages into dist/:
#   dist/kestrum_<version>_amd64.deb              the tool and its library, for Debian; its
#                                                 dependencies computed by dpkg-shlibdeps
#   dist/kestrum-<version>-windows-x64.zip        kestrum.exe, a text for the station and the
#                                                 licence (never the stand-in library)
# The .deb comes from a Release build in build-package/ for the prefix /usr; the zip from the
# Windows build in build-windows/ that the Wine tests run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build package

echo "=== Debian package"
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKESTRUM_BUILD_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-package -j "$(nproc)"
cpack --config build-package/CPackConfig.cmake -B dist >/dev/null

echo "=== Windows zip"
scripts/build-windows.sh
cpack --config build-windows/CPackConfig.cmake -B dist >/dev/null

rm -rf dist/_CPack_Packages
ls -l dist
