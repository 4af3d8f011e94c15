#!/usr/bin/env bash
# Builds everything and passes every test: the plain build, the power-loss test of its tools,
# then the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer, Release builds
# with GCC and clang, a minute of each fuzz target, the tests under valgrind's memcheck, the
# end-to-end tests against the Windows build under Wine, the checks of the x86 Windows build's
# imports and exports, and last the packages, with the install and the packages checked as a user
# meets them (without changing the machine). Every build treats warnings as errors. Any failure,
# warning, sanitizer report, fuzz finding or memcheck error fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build

jobs=$(nproc)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

build() {
  local folder=$1; shift
  echo "=== $folder"
  cmake -S . -B "$folder" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
  cmake --build "$folder" -j "$jobs"
}

build_and_test() {
  build "$@"
  ctest --test-dir "$1" --output-on-failure -j "$jobs"
}

build_and_test build
echo "=== power-loss test"
# Every state a power cut can leave on ext4 and xfs during each kind of run, sampled (scripts/
# crash-test.sh --full explores more). xfs shows a missing flush of a saved file in every run,
# where ext4 often writes the data at the rename by itself. Needs root, loop devices and FUSE:
# fails without them.
scripts/crash-test.sh
build_and_test build-asan -DKESTRUM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
# The optimizer's own warnings show at -O3 only: a user's Release build must not meet any.
scripts/install-deps.sh fuzz
build build-release-gcc -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++
build build-release-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++
echo "=== build-fuzz"
scripts/fuzz.sh
echo "=== memcheck"
scripts/memcheck.sh build
echo "=== build-windows"
scripts/test-windows.sh build
echo "=== build-windows-x86"
# What the x86 executables import and its DLLs export; its runs under an emulated 32-bit Wine
# take too long for this script (scripts/test-windows.sh x86).
scripts/build-windows.sh x86
KESTRUM_TEST_X86_BUILD=$PWD/build-windows-x86 build/tests/tool_tests --gtest_brief=1 \
  --gtest_filter='X86BuildTest.*'
echo "=== install and packages"
scripts/package.sh
scripts/check-packages.sh build

echo "=== all tests passed"
