#!/usr/bin/env bash
# Cross-builds the Windows executable with Debian's mingw-w64 into build-windows/:
#   build-windows/kestrum.exe              the tool
#   build-windows/IviConfigServerCAPI.dll  the project's configuration server library, for tests
#   build-windows/fault-injection/         its fault-injecting build, with a copy of kestrum.exe
# The libraries the DLL links (pugixml, expat) are compiled from the sources of Debian's source
# packages, fetched once each into build-windows/apt with a private sources list (the machine's
# apt configuration is untouched).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows

out=build-windows
apt_dir=$out/apt

# A private sources list: deb-src of this release, from the mirror that the machine's own binary
# sources use. Its package lists are fetched at most once a run, when a library is missing.
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
apt_opts=(-o "Dir::Etc::sourcelist=$PWD/$apt_dir/sources.list" -o "Dir::Etc::sourceparts=-"
          -o "Dir::State::Lists=$PWD/$apt_dir/lists")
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

# Sets sources_dir to the sources of one Debian source package, with Debian's patches applied:
# the folder that holds the given file. Fetched and unpacked on the first run only.
fetch_debian_sources() {
  local package=$1 marker=$2 found
  found=$(compgen -G "$apt_dir/$package-*/$marker" | head -n 1 || true)
  if [ -z "$found" ]; then
    update_source_lists
    (cd "$apt_dir" && apt-get "${apt_opts[@]}" source --download-only "$package" &&
       dpkg-source -x "$(compgen -G "${package}_*.dsc" | head -n 1)")
    found=$(compgen -G "$apt_dir/$package-*/$marker" | head -n 1)
  fi
  sources_dir=$PWD/${found%/"$marker"}
}

mkdir -p "$apt_dir"
# Each library: its source package, a file that marks its unpacked sources, and the cmake
# variable that names their folder.
libraries=(
  "pugixml src/pugixml.cpp KESTRUM_PUGIXML_SOURCE_DIR"
  "expat expat/lib/xmlparse.c KESTRUM_EXPAT_SOURCE_DIR"
)
configure=(-S . -B "$out" -DKESTRUM_BUILD_FAULT_LIBRARY=ON)
for library in "${libraries[@]}"; do
  read -r package marker variable <<<"$library"
  fetch_debian_sources "$package" "$marker"
  configure+=("-D$variable=$sources_dir")
done
# The toolchain counts at the first configuration only.
[ -f "$out/CMakeCache.txt" ] || configure+=(--toolchain cmake/toolchain-mingw64.cmake)
cmake "${configure[@]}" >/dev/null
cmake --build "$out" -j "$(nproc)"
