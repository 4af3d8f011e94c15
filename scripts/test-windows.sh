#!/usr/bin/env bash
# Runs the tool's end-to-end tests against a Windows build under Wine.
#   scripts/test-windows.sh [x64]
#       the tests labelled wine against build-windows/ (x64), under the 64-bit Wine (test preset
#       wine)
#   scripts/test-windows.sh x86
#       the smoke set, labelled x86-smoke, against build-windows-x86/ under a 32-bit Wine through
#       qemu (test preset wine-x86): slow (minutes a run of the tool), so not a stage of
#       scripts/test.sh
# The test program is a Linux program (it writes and reads stores with the project's library),
# built in the plain build, build/; it runs kestrum.exe in the Wine prefix <build>/wineprefix,
# made on the first run. The tests share the prefix, so they run one after another, with one
# wineserver kept up for the whole run and ended afterwards. Every Wine run is pinned: the 64-bit
# loader (never plain `wine`, which is the 32-bit one wherever wine32 is installed), the registry
# view of the build, and the locale C.UTF-8, from which Wine takes the ANSI code page 1252.
set -euo pipefail
cd "$(dirname "$0")/.."

arch=x64
if [ "${1:-}" = x64 ] || [ "${1:-}" = x86 ]; then
  arch=$1
  shift
fi
# The POSIX build folder, once an argument, is the presets' build/; `build` is still taken.
if [ "${1:-}" = build ]; then shift; fi
if [ $# -gt 0 ]; then
  echo "usage: scripts/test-windows.sh [x64|x86]" >&2
  exit 2
fi
if [ "$arch" = x86 ]; then
  windows_build=$PWD/build-windows-x86
  scripts/install-deps.sh wine-x86
else
  windows_build=$PWD/build-windows
fi

scripts/build-windows.sh "$arch"
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target tool_tests store_tool_tests

# The Wine commands of this script; the test presets set the same for the tests.
# Debian keeps the 64-bit loader off the PATH.
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$windows_build/wineprefix
export WINEDEBUG=-all
export LC_ALL=C.UTF-8
started=$SECONDS
mkdir -p "$WINEPREFIX"
# Fails when a server for the prefix is up already; that one serves the run instead.
wineserver -p 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the Wine prefix $WINEPREFIX"
  if ! "$wine64" wineboot -i >"$windows_build/wineboot.log" 2>&1; then
    cat "$windows_build/wineboot.log" >&2
    exit 1
  fi
fi

if [ "$arch" = x64 ]; then
  # Left out under Wine (not labelled wine): FaultSweepTest, several hundred runs of the tool's
  # platform-neutral failure handling, which the POSIX runs cover; under Wine they would take
  # minutes.
  echo "=== kestrum.exe under Wine"
  ctest --preset wine
  echo "=== Wine suite passed in $((SECONDS - started)) s"
  exit 0
fi

# The x86 build: Debian's 32-bit Wine, of the same version as the 64-bit one, unpacked into a
# folder of its own and run by qemu-i386-static, which finds the programs' libraries there (-L).
# The kernel of these machines runs no 32-bit program itself, so the loader must never start
# another program (WINELOADERNOEXEC): the smoke set has no failed run, whose pause would start
# the command interpreter.
wine32=$windows_build/wine32
wine32_root=$wine32/root
fetch_wine32() {
  [ -x "$wine32_root/usr/lib/wine/wine" ] && return
  local release uri version
  release=$(. /etc/os-release && echo "$VERSION_CODENAME")
  uri=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' |
        awk -v release="$release" '$2 == release { print $1; exit }')
  version=$(dpkg-query -W -f='${Version}' wine64)
  local apt_opts=(-o "Dir::Etc::sourcelist=$wine32/sources.list" -o "Dir::Etc::sourceparts=-"
                  -o "Dir::State::Lists=$wine32/lists" -o "Dir::State::status=/dev/null"
                  -o "APT::Architecture=i386" -o "APT::Architectures::=i386")
  rm -rf "$wine32"
  mkdir -p "$wine32/lists/partial" "$wine32/debs"
  echo "deb [arch=i386] $uri $release main" >"$wine32/sources.list"
  apt-get "${apt_opts[@]}" update
  # The loader needs the C library alone; the console and user32 need zlib1.dll and FreeType.
  (cd "$wine32/debs" &&
     apt-get "${apt_opts[@]}" download "wine32=$version" "libwine=$version" libc6 libgcc-s1 \
       libz-mingw-w64 libfreetype6 libpng16-16 zlib1g libbrotli1)
  for deb in "$wine32"/debs/*.deb; do
    dpkg-deb -x "$deb" "$wine32_root"
  done
}
fetch_wine32
# A 64-bit prefix holds the 32-bit DLLs in syswow64; the 64-bit wineboot leaves it empty here.
syswow64=$WINEPREFIX/drive_c/windows/syswow64
if [ ! -f "$syswow64/kernel32.dll" ]; then
  mkdir -p "$syswow64"
  # Hard links where the file system allows them: several hundred DLLs.
  cp -l "$wine32_root"/usr/lib/i386-linux-gnu/wine/i386-windows/* \
     "$wine32_root"/usr/i686-w64-mingw32/lib/zlib1.dll "$syswow64/" 2>/dev/null ||
    cp "$wine32_root"/usr/lib/i386-linux-gnu/wine/i386-windows/* \
       "$wine32_root"/usr/i686-w64-mingw32/lib/zlib1.dll "$syswow64/"
fi

# The test preset runs the 32-bit loader through qemu-i386-static, which finds the programs'
# libraries in the private folder; it has no cache of the dynamic loader, so the preset names
# the library folders.
# The smoke set also runs kestrum-store.exe check against the __stdcall library and its __cdecl
# build: the other convention is named before any store call.
echo "=== the x86 kestrum.exe under a 32-bit Wine, through qemu (minutes a run)"
ctest --preset wine-x86
echo "=== x86 smoke set passed in $((SECONDS - started)) s"
