#!/usr/bin/env bash
# Cross-builds the Windows executable with Debian's mingw-w64 into build-windows/:
#   build-windows/kestrum.exe              the tool
#   build-windows/IviConfigServerCAPI.dll  the project's configuration server library, for tests
#   build-windows/fault-injection/         its fault-injecting build, with a copy of kestrum.exe
# pugixml and xxHash are compiled from the sources of Debian's source packages, fetched once into
# build-windows/apt with a private sources list (the machine's apt configuration is untouched).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows

out=build-windows
apt_dir=$PWD/$out/apt
apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=-"
          -o "Dir::State::Lists=$apt_dir/lists")

# A private list of Debian's source packages for this release, from the mirror that the machine's
# own binary sources use; made once.
update_source_lists() {
  if compgen -G "$apt_dir/lists/*_Sources*" >/dev/null; then
    return
  fi
  local release uri
  release=$(. /etc/os-release && echo "$VERSION_CODENAME")
  uri=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' |
        awk -v release="$release" '$2 == release { print $1; exit }')
  if [ -z "$uri" ]; then
    echo "no apt source for $release found to fetch Debian's source packages from" >&2
    exit 1
  fi
  mkdir -p "$apt_dir/lists/partial"
  echo "deb-src $uri $release main" >"$apt_dir/sources.list"
  apt-get "${apt_opts[@]}" update
}

# fetch_debian_source PACKAGE: unpacks the upstream sources of Debian's source package PACKAGE
# into build-windows/apt/src/PACKAGE, once.
fetch_debian_source() {
  local package=$1 folder=$apt_dir/src/$1
  [ -f "$folder/.unpacked" ] && return
  update_source_lists
  (cd "$apt_dir" && apt-get "${apt_opts[@]}" source --download-only "$package")
  local archive
  archive=$(compgen -G "$apt_dir/${package}_*.orig.tar.*" | head -n 1)
  rm -rf "$folder"
  mkdir -p "$folder"
  tar -xf "$archive" -C "$folder" --strip-components=1
  touch "$folder/.unpacked"
}

fetch_debian_source pugixml
fetch_debian_source xxhash

configure=(-S . -B "$out" -DKESTRUM_PUGIXML_SOURCE_DIR="$apt_dir/src/pugixml"
           -DKESTRUM_XXHASH_SOURCE_DIR="$apt_dir/src/xxhash"
           -DKESTRUM_BUILD_FAULT_LIBRARY=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
# The toolchain counts at the first configuration only.
[ -f "$out/CMakeCache.txt" ] || configure+=(--toolchain cmake/toolchain-mingw64.cmake)
cmake "${configure[@]}" >/dev/null
cmake --build "$out" -j "$(nproc)"
