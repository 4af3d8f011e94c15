#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz/, and runs both at once for a bounded time:
#   scripts/fuzz.sh [seconds per target]    (default 60)
# Each target starts from its committed seed corpus (fuzz/corpus/<target>/) and the inputs that
# earlier runs on this machine found (build-fuzz/runs/<target>/corpus/). A crash, a leak, a
# sanitizer report, a broken promise of the target or a timeout fails the script; the input is
# in build-fuzz/runs/<target>/findings/. To replay one:
#   build-fuzz/<target>_fuzzer build-fuzz/runs/<target>/findings/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}

scripts/install-deps.sh build fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Runs one target in its run folder; its whole output goes to fuzz.log there.
run_target() {
  local target=$1
  local run=$root/build-fuzz/runs/$target
  mkdir -p "$run/corpus" "$run/findings"
  local options=(-max_total_time="$seconds" -max_len=16384 -timeout=30 -rss_limit_mb=2048
                 -dict="$root/fuzz/store.dict" -artifact_prefix="$run/findings/"
                 -print_final_stats=1)
  # The import logs every step on standard error, as the tool does; sanitizer reports and
  # libFuzzer's own messages stay visible.
  [ "$target" = import ] && options+=(-close_fd_mask=2)
  (cd "$run" && "$root/build-fuzz/${target}_fuzzer" "${options[@]}" corpus \
    "$root/fuzz/corpus/$target" >fuzz.log 2>&1)
}

targets=(load import)
pids=()
for target in "${targets[@]}"; do
  run_target "$target" &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log=build-fuzz/runs/$target/fuzz.log
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    corpus=$(find "build-fuzz/runs/$target/corpus" -type f | wc -l)
    echo "fuzz $target: $runs inputs in $seconds s, no finding; $corpus inputs in the corpus"
  else
    failed=1
    echo "fuzz $target: FINDING (inputs in build-fuzz/runs/$target/findings/)"
    grep -v '^#[0-9]' "$log" | tail -n 60
  fi
done
exit $failed
