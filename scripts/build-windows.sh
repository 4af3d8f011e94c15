#!/usr/bin/env bash
# Cross-builds the Windows executable with Debian's mingw-w64:
#   scripts/build-windows.sh [x64]   for 64-bit stations, into build-windows/
#   scripts/build-windows.sh x86     for 32-bit stations, into build-windows-x86/
# Either folder holds:
#   kestrum.exe                          the tool
#   IviConfigServerCAPI.dll              the project's configuration server library, for tests
#   fault-injection/                     its fault-injecting build, with a copy of kestrum.exe
#   without-real-setter/                 its build without the real-value setter, likewise
#   cdecl/                               (x86) its build with __cdecl entry points, with a copy
#                                        of kestrum-store.exe
# The libraries the DLL links (pugixml, expat, xxHash) are compiled from the sources of Debian's
# source packages, with Debian's patches applied, fetched once for both into build-windows/apt
# with a private sources list (the machine's apt configuration is untouched), and linked as
# build-windows/apt/sources/<package>, where the presets windows and windows-x86 of
# CMakePresets.json take them.
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-x64}
case "$arch" in
  x64) preset=windows; dependencies=windows ;;
  x86) preset=windows-x86; dependencies=windows-x86 ;;
  *) echo "usage: scripts/build-windows.sh [x64|x86]" >&2; exit 2 ;;
esac
scripts/install-deps.sh "$dependencies"

apt_dir=$PWD/build-windows/apt

# A private sources list: deb-src of this release, from the mirror that the machine's own binary
# sources use. Its package lists are fetched at most once a run, when a library is missing.
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=-"
          -o "Dir::State::Lists=$apt_dir/lists")
lists_updated=no
update_source_lists() {
  [ "$lists_updated" = yes ] && return
  local uri
  uri=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' |
        awk -v release="$release" '$2 == release { print $1; exit }')
  if [ -z "$uri" ]; then
    echo "no apt source for $release found to fetch library sources from" >&2
    exit 1
  fi
  mkdir -p "$apt_dir/lists/partial"
  echo "deb-src $uri $release main" >"$apt_dir/sources.list"
  apt-get "${apt_opts[@]}" update
  lists_updated=yes
}

# fetch_debian_source PACKAGE MARKER: sets sources_dir to the sources of Debian's source package
# PACKAGE, patched: the folder that holds the file MARKER. Fetched and unpacked on the first run.
fetch_debian_source() {
  local package=$1 marker=$2 found
  found=$(compgen -G "$apt_dir/$package-*/$marker" | head -n 1 || true)
  if [ -z "$found" ]; then
    update_source_lists
    (cd "$apt_dir" && apt-get "${apt_opts[@]}" source --download-only "$package" &&
       dpkg-source -x "$(compgen -G "${package}_*.dsc" | head -n 1)")
    found=$(compgen -G "$apt_dir/$package-*/$marker" | head -n 1)
  fi
  sources_dir=${found%/"$marker"}
}

mkdir -p "$apt_dir"
mkdir -p "$apt_dir/sources"
# Each library: its source package and a file that marks its unpacked sources.
libraries=(
  "pugixml src/pugixml.cpp"
  "expat expat/lib/xmlparse.c"
  "xxhash xxhash.h"
)
for library in "${libraries[@]}"; do
  read -r package marker <<<"$library"
  fetch_debian_source "$package" "$marker"
  ln -sfn "../${sources_dir#"$apt_dir"/}" "$apt_dir/sources/$package"
done
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
