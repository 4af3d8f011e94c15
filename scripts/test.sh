#!/usr/bin/env bash
# Builds everything and passes every test: the plain build, the power-loss test of its tools,
# then the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer, Release builds
# with GCC and clang, a minute of each fuzz target, the tests under valgrind's memcheck, the
# end-to-end tests against the Windows build under Wine, the checks of the x86 Windows build's
# imports and exports, and last the packages, with the install and the packages checked as a user
# meets them (without changing the machine). Each build is a preset of CMakePresets.json, which
# treat warnings as errors, and each test stage picks its tests by preset and label. Any failure,
# warning, sanitizer report, fuzz finding or memcheck error fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build

jobs=$(nproc)

# build PRESET: configures and builds the preset's folder.
build() {
  echo "=== $1 (preset $1)"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

build_and_test() {
  build "$1"
  ctest --preset "$1" -j "$jobs"
}

build_and_test default
echo "=== power-loss test"
# Every state a power cut can leave on ext4, xfs and btrfs during each kind of run, sampled
# (scripts/crash-test.sh --full explores more), after a self-test that each kind of flush left out
# breaks a check. Needs root, loop devices and FUSE: fails without them.
scripts/crash-test.sh --self-test
build_and_test asan
# The optimizer's own warnings show at -O3 only: a user's Release build must not meet any.
scripts/install-deps.sh fuzz
build release-gcc
build release-clang
echo "=== build-fuzz"
scripts/fuzz.sh
echo "=== memcheck"
scripts/memcheck.sh
echo "=== build-windows"
scripts/test-windows.sh
echo "=== build-windows-x86"
# What the x86 executables import and its DLLs export; its runs under an emulated 32-bit Wine
# take too long for this script (scripts/test-windows.sh x86).
scripts/build-windows.sh x86
ctest --preset x86-build
echo "=== install and packages"
scripts/package.sh
scripts/check-packages.sh build

echo "=== all tests passed"
