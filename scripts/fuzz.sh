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
  echo "== fuzz_$target for ${seconds}s"
  # No single allocation may pass the picture limit (256 MB) by much.
  "$dir/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -malloc_limit_mb=320 -rss_limit_mb=2048 \
      -artifact_prefix="$dir/findings/$target/" -print_final_stats=1 \
      "$dir/corpus/$target" "fuzz/corpus/$target" 2>&1 | grep -E '^(#[0-9]+ +DONE|==|SUMMARY|stat::number_of_executed_units|stat::peak_rss_mb)|ERROR|Test unit written' || true
  [ -z "$(ls -A "$dir/findings/$target")" ] || { echo "fuzz_$target found a failing input: $dir/findings/$target"; exit 1; }
done
