#!/usr/bin/env bash
# Checks what a user installs, as the user meets it, without changing the machine:
#   - `cmake --install` of the POSIX build into a temporary prefix: the files and where they land,
#     the tool run from there (no LD_LIBRARY_PATH) on a demo store to DONE, the man page, and a
#     program built against the installed header and library;
#   - the packages of scripts/package.sh: the .deb's contents and computed dependencies, its tool
#     unpacked and run; the zip unpacked into a fresh folder, holding no DLL, and its kestrum.exe
#     run under Wine (the usage text, then a removal on the project's library as the station's).
#   scripts/check-packages.sh [POSIX build folder, default build]
#   scripts/check-packages.sh --install-deb   installs dist's .deb with apt (this changes the
#                                             machine: for a fresh one) and runs the tool and man
set -euo pipefail
cd "$(dirname "$0")/.."

install_deb=false
if [ "${1:-}" = --install-deb ]; then
  install_deb=true
  shift
fi
build=${1:-build}
scripts/install-deps.sh build package windows
version=$(sed -n 's/^project(kestrum VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "check-packages: $*" >&2
  exit 1
}

# run_demo KESTRUM...: imports examples/acme34-dmm.xml with the given command into a demo machine
# of its own (a master store with the older acme34) and checks the run's end and the new store.
run_demo() {
  local demo
  demo=$(mktemp -d "$work/demo.XXXX")
  local key=$demo/registry/HKEY_LOCAL_MACHINE/SOFTWARE/IVI/ConfigurationServer
  mkdir -p "$key" "$demo/drives/c/IVI" "$demo/work"
  printf '%s' 'C:\IVI\IviConfigurationStore.xml' >"$key/MasterStore"
  cp examples/demo-master-store.xml "$demo/drives/c/IVI/IviConfigurationStore.xml"
  cp examples/acme34-dmm.xml "$demo/work/"
  (cd "$demo/work" && env -u LD_LIBRARY_PATH IVI_REGISTRY_ROOT="$demo/registry" \
    IVI_DRIVE_ROOT="$demo/drives" "$@" acme34-dmm.xml >stdout.txt 2>stderr.txt </dev/null) ||
    fail "$* ended with status $? (see $demo/work)"
  [ "$(sed -n 2p "$demo/work/stdout.txt")" = "kestrum $version - installs and removes IVI software modules in the IVI Configuration Store" ] ||
    fail "$* shows no banner of version $version"
  [ "$(tail -n 1 "$demo/work/log.txt")" = DONE ] || fail "$* did not end with DONE"
  grep -q 'supportedInstrumentModels="A3410,A3420,A3430"' \
    "$demo/drives/c/IVI/IviConfigurationStore.xml" || fail "$* did not import the new acme34"
  echo "$* imported acme34: DONE"
}

# expect_same WHAT EXPECTED ACTUAL: the two texts are equal, else the difference is shown.
expect_same() {
  if [ "$2" != "$3" ]; then
    diff <(echo "$2") <(echo "$3") >&2 || true
    fail "$1 differ from what was expected (above: < expected, > found)"
  fi
}

check_install() {
  echo "=== cmake --install $build into a temporary prefix"
  local prefix=$work/prefix
  cmake -S . -B "$build" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target kestrum IviConfigServerCAPI >/dev/null
  cmake --install "$build" --prefix "$prefix" >/dev/null
  expect_same "the installed files" "bin/kestrum
include/kestrum/config_server.h
lib/libIviConfigServerCAPI.so
lib/libIviConfigServerCAPI.so.1
lib/libIviConfigServerCAPI.so.1.$version
share/doc/kestrum/CHANGELOG.md
share/doc/kestrum/LICENSE
share/doc/kestrum/README.md
share/doc/kestrum/config-server-library.md
share/doc/kestrum/posix-platform.md
share/doc/kestrum/store-format.md
share/man/man1/kestrum.1" "$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort |
    sed "s/\.so\.1\.[0-9.]*$/.so.1.$version/")"
  run_demo "$prefix/bin/kestrum"
  local warnings
  warnings=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man1/kestrum.1" 2>&1)
  [ -z "$warnings" ] || fail "the man page has faults: $warnings"
  man -l "$prefix/share/man/man1/kestrum.1" 2>/dev/null | grep -q "^EXIT STATUS" ||
    fail "man shows no EXIT STATUS section"
  echo "man page renders"
  # A program built against the installed header and library, as a user of the library builds.
  printf '%s\n' '#include <kestrum/config_server.h>' '#include <stdio.h>' \
    'int main(void) { IviHandle config = 0; IviStatus status = IviConfig_Initialize(&config);' \
    '  printf("%d %d\n", (int)status, (int)IviConfig_Close(config)); return 0; }' >"$work/user.c"
  g++ -x c "$work/user.c" -I"$prefix/include" -L"$prefix/lib" -lIviConfigServerCAPI \
    -Wl,-rpath,"$prefix/lib" -o "$work/user"
  expect_same "a library user's output" "0 0" "$("$work/user")"
  echo "a program builds against the installed header and library"
}

check_deb() {
  echo "=== the Debian package"
  local deb=dist/kestrum_${version}_amd64.deb
  [ -f "$deb" ] || fail "no $deb: run scripts/package.sh"
  expect_same "the package's files" "./usr/bin/kestrum
./usr/include/kestrum/config_server.h
./usr/lib/x86_64-linux-gnu/libIviConfigServerCAPI.so -> libIviConfigServerCAPI.so.1
./usr/lib/x86_64-linux-gnu/libIviConfigServerCAPI.so.1 -> libIviConfigServerCAPI.so.$version
./usr/lib/x86_64-linux-gnu/libIviConfigServerCAPI.so.$version
./usr/share/doc/kestrum/CHANGELOG.md
./usr/share/doc/kestrum/LICENSE
./usr/share/doc/kestrum/README.md
./usr/share/doc/kestrum/config-server-library.md
./usr/share/doc/kestrum/posix-platform.md
./usr/share/doc/kestrum/store-format.md
./usr/share/man/man1/kestrum.1" "$(dpkg-deb -c "$deb" | grep -v '^d' | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | LC_ALL=C sort)"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in libc6 libstdc++6 libpugixml1v5 libxxhash0; do
    [[ ", $depends," == *", $library ("* ]] || fail "the package does not depend on $library: $depends"
  done
  echo "depends: $depends"
  dpkg-deb -x "$deb" "$work/deb"
  ! readelf -d "$work/deb/usr/bin/kestrum" | grep -q -e RUNPATH -e RPATH ||
    fail "the packaged tool has a run path; in /usr it needs none"
  # Unpacked, the library is not in the system's folder: the loader is told where it is.
  run_demo env LD_LIBRARY_PATH="$work/deb/usr/lib/x86_64-linux-gnu" "$work/deb/usr/bin/kestrum"
}

# unpack_zip ARCH FOLDER: unpacks the zip of the Windows build ARCH (x64, x86) into FOLDER, checks
# that it holds the tool, the station's text and the licence alone, and sets `unpacked` to them.
unpack_zip() {
  local arch=$1 folder=$2
  local zip=$PWD/dist/kestrum-$version-windows-$arch.zip
  [ -f "$zip" ] || fail "no $zip: run scripts/package.sh"
  mkdir "$folder"
  (cd "$folder" && cmake -E tar xf "$zip")
  unpacked=$folder/kestrum-$version-windows-$arch
  expect_same "the $arch zip's files" "LICENSE.txt
README.txt
kestrum.exe" "$(cd "$unpacked" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)"
}

check_zip() {
  echo "=== the Windows zip, under Wine"
  local folder=$work/station unpacked
  unpack_zip x64 "$folder"
  # The project's library stands in for the station's own, found on the PATH as on a station.
  # The 64-bit loader, which Debian keeps off the PATH (plain `wine` is the 32-bit one wherever
  # wine32 is installed), the 64-bit registry view, and the locale the tests pin.
  local wine64
  wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
  export WINEPREFIX=$PWD/build-windows/wineprefix WINEDEBUG=-all LC_ALL=C.UTF-8
  WINEPATH="Z:${PWD//\//\\}\\build-windows"
  export WINEPATH
  [ -f "$WINEPREFIX/system.reg" ] || "$wine64" wineboot -i >/dev/null 2>&1
  wineserver -p 2>/dev/null || true
  local status=0
  (cd "$unpacked" && "$wine64" ./kestrum.exe >"$folder/usage.txt" 2>&1 </dev/null) || status=$?
  [ "$status" -eq 255 ] || fail "kestrum.exe without arguments ended with status $status"
  expect_same "the output of kestrum.exe without arguments" "$(printf '%s\r\n' "" \
    "kestrum $version - installs and removes IVI software modules in the IVI Configuration Store" "" \
    "This program updates the IVI Configuration Store XML file with data" \
    "provided in aseparate XML which has a structure as the Configuration" \
    "Store, but limited to just PublishedAPI and SoftwareModule definitions." "" "" \
    "SYNTAX:" "        kestrum.exe [source XML file path]" \
    "        kestrum.exe remove [IVI Software Module name]" "" "")" "$(cat "$folder/usage.txt")"
  echo "kestrum.exe without arguments: the usage text, status -1"
  x86_64-w64-mingw32-windres -O rc -i "$unpacked/kestrum.exe" |
    grep -q "VALUE \"ProductVersion\", \"$version\"" || fail "kestrum.exe has no version $version"
  echo "kestrum.exe's version resource: $version"
  # A station's master store and the registry value that names it.
  local store_dir=$WINEPREFIX/drive_c/kestrum-package-check key='HKLM\SOFTWARE\IVI\ConfigurationServer'
  rm -rf "$store_dir"
  mkdir -p "$store_dir"
  cp examples/demo-master-store.xml "$store_dir/IviConfigurationStore.xml"
  "$wine64" reg add "$key" /v MasterStore /d 'C:\kestrum-package-check\IviConfigurationStore.xml' \
    /f /reg:64 >/dev/null 2>&1
  status=0
  (cd "$unpacked" && "$wine64" ./kestrum.exe remove acme34 >"$folder/stdout.txt" 2>&1 </dev/null) ||
    status=$?
  "$wine64" reg delete "$key" /f /reg:64 >/dev/null 2>&1 || true
  wineserver -k 2>/dev/null || true
  [ "$status" -eq 0 ] || fail "kestrum.exe remove acme34 ended with status $status"
  [ "$(tail -n 1 "$unpacked/log.txt" | tr -d '\r')" = DONE ] || fail "the removal did not end with DONE"
  ! grep -q 'SoftwareModule name="acme34"' "$store_dir/IviConfigurationStore.xml" ||
    fail "acme34 is still in the master store"
  [ -f "$store_dir/ternix/IviConfigurationStore-1.bak" ] || fail "the removal made no backup"
  rm -rf "$store_dir"
  echo "kestrum.exe remove acme34: DONE, with a backup"
}

# The x86 zip: the same files, a 32-bit kestrum.exe, and a station text that says which build it
# is. Its runs under a 32-bit Wine are scripts/test-windows.sh x86.
check_x86_zip() {
  echo "=== the Windows x86 zip"
  local unpacked
  unpack_zip x86 "$work/station-x86"
  x86_64-w64-mingw32-objdump -f "$unpacked/kestrum.exe" | grep -q "file format pei-i386" ||
    fail "the x86 zip's kestrum.exe is not a 32-bit program"
  grep -q "^This is the x86 build, from kestrum-$version-windows-x86.zip." "$unpacked/README.txt" ||
    fail "the x86 zip's README.txt does not say which build it is"
  echo "kestrum.exe of the x86 zip: a 32-bit program; its README.txt names the x86 build"
}

check_installed_deb() {
  echo "=== the Debian package installed with apt"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "./dist/kestrum_${version}_amd64.deb"
  run_demo kestrum
  MANWIDTH=80 man kestrum >"$work/man.txt"
  grep -q "^EXIT STATUS" "$work/man.txt" || fail "man kestrum shows no EXIT STATUS section"
  head -n 12 "$work/man.txt"
}

if $install_deb; then
  check_installed_deb
else
  check_install
  check_deb
  check_zip
  check_x86_zip
fi
echo "=== install and package checks passed"
