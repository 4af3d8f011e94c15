#!/usr/bin/env bash
# Makes the release packages into dist/:
#   scripts/package.sh deb       the Debian packages, with debhelper from debian/ (no Windows tools)
#   scripts/package.sh windows   the Windows zips
#   scripts/package.sh           both
# The Debian packages, for the version of CMakeLists.txt's project() (debian/changelog names the
# same one, with the package's revision):
#   kestrum_<version>-<revision>_<arch>.deb             the tool, its man page, docs and examples
#   libiviconfigservercapi1_<version>-<revision>_<arch>.deb     the configuration server library
#   libiviconfigservercapi-dev_<version>-<revision>_<arch>.deb  its header, pkg-config file and
#                                                               CMake package
#   and a -dbgsym package of the debug symbols for each of the first two;
#   kestrum_<version>-<revision>_<arch>.changes and .buildinfo, which list them with their
#   checksums, beside them (`lintian --pedantic dist/*.changes` checks the upload as Debian's would).
# The Windows zips, from the Windows builds in build-windows/ (the one the Wine tests run) and
# build-windows-x86/, for 64-bit and for 32-bit station libraries:
#   kestrum-<version>-windows-x64.zip   kestrum.exe and kestrum-store.exe, a text for the
#   kestrum-<version>-windows-x86.zip   station, the licence, the store format and the example
#                                       source stores (never the stand-in library)
# Each run replaces the packages it makes; dist/SHA256SUMS then lists everything dist/ holds.
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-all}
case "$what" in
  deb | windows | all) ;;
  *)
    echo "usage: scripts/package.sh [deb | windows]" >&2
    exit 2
    ;;
esac
version=$(sed -n 's/^project(kestrum VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
mkdir -p dist

# dpkg-buildpackage builds in the source folder and writes the packages beside it: it works on a
# copy of the sources in build-deb/, so that the work tree stays clean and nothing lands in its
# parent folder. Warnings are errors, as in every build of the project's scripts.
make_debian_packages() {
  scripts/install-deps.sh build package
  echo "=== Debian packages"
  local tree=build-deb/kestrum-$version
  rm -rf build-deb
  mkdir -p "$tree"
  tar -c --anchored --exclude=./.git --exclude='./build*' --exclude=./dist --exclude=./.cache \
    -f - . | tar -x -C "$tree"
  (cd "$tree" && DEB_CFLAGS_APPEND=-Werror DEB_CXXFLAGS_APPEND=-Werror \
    dpkg-buildpackage -us -uc -b -J"$(nproc)")
  rm -f dist/*.deb dist/*.changes dist/*.buildinfo
  mv build-deb/*.deb build-deb/*.changes build-deb/*.buildinfo dist/
}

# Each Windows zip: the architecture, as scripts/build-windows.sh takes it, its build folder, and
# its package preset, which makes the zip in <build folder>/cpack/.
windows_builds=("x64 build-windows windows" "x86 build-windows-x86 windows-x86")

make_windows_zips() {
  local build architecture preset
  for build in "${windows_builds[@]}"; do
    read -r architecture build preset <<<"$build"
    echo "=== Windows zip ($architecture)"
    scripts/build-windows.sh "$architecture"
    rm -rf "$build/cpack"
    cpack --preset "$preset" >/dev/null
    rm -f dist/kestrum-*-windows-"$architecture".zip
    mv "$build"/cpack/kestrum-*.zip dist/
  done
}

# dist/SHA256SUMS: the checksum of each other file in dist/.
write_checksums() {
  local files
  mapfile -t files < <(find dist -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' |
    LC_ALL=C sort)
  rm -f dist/SHA256SUMS
  [ ${#files[@]} -eq 0 ] || (cd dist && sha256sum -- "${files[@]}" >SHA256SUMS)
}

[ "$what" = windows ] || make_debian_packages
[ "$what" = deb ] || make_windows_zips
write_checksums
ls -l dist
