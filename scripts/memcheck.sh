#!/usr/bin/env bash
# Runs the tests under valgrind's memcheck: the library tests (with the probe processes they
# start), the host layer's tests, and the end-to-end tests with every tool process they start
# under valgrind (KESTRUM_TEST_WRAPPER, set by the test preset memcheck). Any memcheck error or
# definite leak fails. In the plain build, build/:
#   scripts/memcheck.sh [all]
# Without `all`, the end-to-end tests labelled slow are left out, which take most of the time
# under valgrind: the import's fault sweep (some 570 runs, 8 minutes), the crashes and kills
# during an import into a large master, and the kills during the backup of a large master (whose
# ended runs are never checked).
set -euo pipefail
cd "$(dirname "$0")/.."
# The build folder, once an argument, is the preset's build/; `build` is still taken.
if [ "${1:-}" = build ]; then shift; fi
case "${1:-}" in
  "") left_out=(-LE slow) ;;
  all) left_out=() ;;
  *)
    echo "usage: scripts/memcheck.sh [all]" >&2
    exit 2
    ;;
esac

scripts/install-deps.sh build valgrind
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

# The same valgrind command line as the test preset's KESTRUM_TEST_WRAPPER, into the same folder.
logs=$PWD/build/memcheck
rm -rf "$logs"
mkdir -p "$logs"
memcheck="valgrind --tool=memcheck -q --error-exitcode=99 --leak-check=full
  --show-leak-kinds=definite --errors-for-leak-kinds=definite --log-file=$logs/%p.log"

echo "=== memcheck: library tests"
# shellcheck disable=SC2086 # the command line is split into its words on purpose
$memcheck --trace-children=yes \
  build/tests/library/library_tests --gtest_brief=1

echo "=== memcheck: host tests"
$memcheck build/tests/host/host_tests --gtest_brief=1

echo "=== memcheck: end-to-end tests, the programs under valgrind"
ctest --preset memcheck "${left_out[@]}"

reports=$(find "$logs" -type f -size +0 | sort)
if [ -n "$reports" ]; then
  for report in $reports; do
    echo "--- $report"
    cat "$report"
  done
  echo "memcheck: errors or definite leaks (above)"
  exit 1
fi
echo "=== memcheck: no error and no definite leak in $(find "$logs" -type f | wc -l) processes"
