#!/usr/bin/env bash
# Cross-builds the Windows executable with Debian's mingw-w64 into build-windows/:
#   build-windows/kestrum.exe              the tool
#   build-windows/IviConfigServerCAPI.dll  the project's configuration server library, for tests
#   build-windows/fault-injection/         its fault-injecting build, with a copy of kestrum.exe
# pugixml is compiled from the sources of Debian's source package, fetched once into
# build-windows/apt with a private sources list (the machine's apt configuration is untouched).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows

out=build-windows
apt_dir=$out/apt

# The sources of Debian's pugixml package for this release, from the mirror that the machine's
# own binary sources use.
fetch_pugixml_sources() {
  if compgen -G "$apt_dir/pugixml-*/src/pugixml.cpp" >/dev/null; then
    return
  fi
  local release uri opts
  release=$(. /etc/os-release && echo "$VERSION_CODENAME")
  uri=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' |
        awk -v release="$release" '$2 == release { print $1; exit }')
  if [ -z "$uri" ]; then
    echo "no apt source for $release found to fetch pugixml's sources from" >&2
    exit 1
  fi
  mkdir -p "$apt_dir/lists/partial"
  echo "deb-src $uri $release main" >"$apt_dir/sources.list"
  opts=(-o "Dir::Etc::sourcelist=$PWD/$apt_dir/sources.list" -o "Dir::Etc::sourceparts=-"
        -o "Dir::State::Lists=$PWD/$apt_dir/lists")
  apt-get "${opts[@]}" update
  (cd "$apt_dir" && apt-get "${opts[@]}" source --download-only pugixml)
  local archive
  archive=$(compgen -G "$apt_dir/pugixml_*.orig.tar.*" | head -n 1)
  tar -xf "$archive" -C "$apt_dir"
}

fetch_pugixml_sources
pugixml_dir=$(dirname "$(dirname "$(compgen -G "$apt_dir/pugixml-*/src/pugixml.cpp" | head -n 1)")")

configure=(-S . -B "$out" -DKESTRUM_PUGIXML_SOURCE_DIR="$PWD/$pugixml_dir"
           -DKESTRUM_BUILD_FAULT_LIBRARY=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
# The toolchain counts at the first configuration only.
[ -f "$out/CMakeCache.txt" ] || configure+=(--toolchain cmake/toolchain-mingw64.cmake)
cmake "${configure[@]}" >/dev/null
cmake --build "$out" -j "$(nproc)"
