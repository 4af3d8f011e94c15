#!/usr/bin/env bash
# Runs the tests under valgrind's memcheck: the library tests (with the probe processes they
# start), and the end-to-end tests with every tool process they start under valgrind
# (KESTRUM_TEST_WRAPPER). Any memcheck error or definite leak fails.
#   scripts/memcheck.sh [build folder] [gtest filter of the end-to-end tests]
# The default filter leaves out the end-to-end tests that take most of the time under valgrind:
# the import's fault sweep (some 570 runs, 8 minutes), the crashes and kills during an import into
# a large master, and the kills during the backup of a large master (whose ended runs are never
# checked); give '*' to run them all.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build}
filter=${2:-"-FaultSweepTest.Import:WriteBackCrashTest.AKill*:WriteBackCrashTest.ACrashAtAnyPoint*:InterruptedBackupTest.*"}

scripts/install-deps.sh build valgrind
cmake -S . -B "$folder" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$folder" -j "$(nproc)"

logs=$PWD/$folder/memcheck
rm -rf "$logs"
mkdir -p "$logs"
memcheck="valgrind --tool=memcheck -q --error-exitcode=99 --leak-check=full
  --show-leak-kinds=definite --errors-for-leak-kinds=definite --log-file=$logs/%p.log"

echo "=== memcheck: library tests"
# shellcheck disable=SC2086 # the command line is split into its words on purpose
$memcheck --trace-children=yes \
  "$folder/tests/library/library_tests" --gtest_brief=1

echo "=== memcheck: end-to-end tests, the tool under valgrind"
for tests in tool_tests store_tool_tests; do
  KESTRUM_TEST_WRAPPER="$memcheck" "$folder/tests/$tests" --gtest_brief=1 --gtest_filter="$filter"
done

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
