#!/usr/bin/env bash
# Installs the Debian packages that a build needs, when they are missing.
#   scripts/install-deps.sh build    the tool, the library and their tests
#   scripts/install-deps.sh windows  also the cross compiler and Wine
#   scripts/install-deps.sh fuzz     also clang with libFuzzer
set -euo pipefail

packages=(cmake make g++ pkg-config libpugixml-dev libexpat1-dev libgtest-dev libbenchmark-dev)
for group in "$@"; do
  case "$group" in
    build) ;;
    windows) packages+=(g++-mingw-w64-x86-64 wine64 wine dpkg-dev) ;;
    fuzz) packages+=(clang libclang-rt-dev) ;;
    valgrind) packages+=(valgrind) ;;
    *) echo "unknown package group: $group" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! $sudo apt-get install -y --no-install-recommends "${missing[@]}"; then
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
