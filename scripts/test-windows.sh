#!/usr/bin/env bash
# Runs the tool's end-to-end tests against the Windows build under Wine.
#   scripts/test-windows.sh [POSIX build folder, default build]
# The test program is a Linux program (it writes and reads stores with the project's library),
# built in the POSIX build folder; it runs kestrum.exe from build-windows/ in the Wine prefix
# build-windows/wineprefix, made on the first run. The tests share the prefix, so they run one
# after another, with one wineserver kept up for the whole run and ended afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

posix_build=${1:-build}
windows_build=$PWD/build-windows

scripts/build-windows.sh
cmake -S . -B "$posix_build" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$posix_build" -j "$(nproc)" --target tool_tests

export WINEPREFIX=$windows_build/wineprefix
export WINEDEBUG=-all
started=$SECONDS
mkdir -p "$WINEPREFIX"
# Fails when a server for the prefix is up already; that one serves the run instead.
wineserver -p 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the Wine prefix $WINEPREFIX"
  if ! wineboot -i >"$windows_build/wineboot.log" 2>&1; then
    cat "$windows_build/wineboot.log" >&2
    exit 1
  fi
fi

# Left out under Wine: FaultSweepTest, several hundred runs of the tool's platform-neutral failure
# handling, which the POSIX runs cover; under Wine they would take minutes.
left_out=FaultSweepTest.*

echo "=== kestrum.exe under Wine"
KESTRUM_TEST_TARGET=wine \
  KESTRUM_TEST_EXECUTABLE=$windows_build/kestrum.exe \
  KESTRUM_TEST_FAULT_EXECUTABLE=$windows_build/fault-injection/kestrum.exe \
  KESTRUM_TEST_WITHOUT_REAL_SETTER_EXECUTABLE=$windows_build/without-real-setter/kestrum.exe \
  "$posix_build/tests/tool_tests" --gtest_brief=1 --gtest_filter="-$left_out"
echo "=== Wine suite passed in $((SECONDS - started)) s"
