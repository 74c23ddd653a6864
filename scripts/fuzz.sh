#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz) and runs each for the given number of seconds
# (default 60), starting from its committed seeds in fuzz/corpus. New inputs collect in
# build-fuzz/corpus; an input that crashes, leaks memory past the limits or hangs is left in
# build-fuzz/findings and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=build-fuzz

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DGLIMBARD_FUZZ=ON -DGLIMBARD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" --parallel

# Qt and fontconfig keep caches for the life of the process; leaks are not what this run looks for.
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
for target in picture record_list settings_loading; do
  mkdir -p "$dir/corpus/$target" "$dir/findings/$target"
  log="$dir/fuzz_$target.log"
  echo "== fuzz_$target for ${seconds}s (log: $log)"
  # No single allocation may pass the picture limit (256 MB) by much.
  status=0
  "$dir/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -malloc_limit_mb=320 -rss_limit_mb=2048 \
      -artifact_prefix="$dir/findings/$target/" -print_final_stats=1 \
      "$dir/corpus/$target" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^SUMMARY|Test unit written' "$log" || true
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$dir/findings/$target")" ]; then
    echo "fuzz_$target failed (status $status); inputs that fail are in $dir/findings/$target"
    exit 1
  fi
done
