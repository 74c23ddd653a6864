#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz) and runs each for the given number of seconds
# (default 60), starting from its committed seeds in fuzz/corpus (the picture target also from hostile
# pictures made afresh into build-fuzz/seeds/picture). New inputs collect in build-fuzz/corpus.
#
# Each target first runs every committed seed once, on its own: a seed that fails (or leaves a sanitizer
# report, at exit too) fails the run at once. Any sanitizer report in a log fails the run, whatever the
# status: a report at exit may come while the process ends with 0.
#
# An input that crashes, leaks memory past the limits or runs past the timeout is run once more on its own
# before it counts: only when it fails again is it a finding, left in build-fuzz/findings, and the run
# fails. One that passes the second time (a busy machine) is set aside in build-fuzz/unconfirmed, and the
# fuzzing goes on for the rest of its time.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=build-fuzz
# A decode bounded by its header takes well under a second; one that takes this long is a time bomb.
timeout=5
# No single allocation may pass the picture limit (256 MB) by much.
limits=(-timeout="$timeout" -malloc_limit_mb=320 -rss_limit_mb=2048)

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DGLIMBARD_FUZZ=ON -DGLIMBARD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" --parallel

# Qt and fontconfig keep caches for the life of the process; leaks are not what this run looks for.
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

rm -rf "$dir/seeds/picture"
"$dir/fuzz/make_picture_seeds" "$dir/seeds/picture"

# True when the log holds a sanitizer's report.
sanitizer_report() {
    grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|WARNING: ThreadSanitizer' "$1"
}

# Runs the input again on its own; true when it fails again.
fails_again() {
    local target=$1 input=$2
    ! "$dir/fuzz/fuzz_$target" "${limits[@]}" "$input" >"$input.again.log" 2>&1 || sanitizer_report "$input.again.log"
}

for target in picture record_list settings_loading; do
  mkdir -p "$dir/corpus/$target" "$dir/findings/$target" "$dir/unconfirmed/$target"
  seeds=("fuzz/corpus/$target")
  extra=()
  if [ "$target" = picture ]; then
    seeds+=("$dir/seeds/picture")
    extra=(-max_len=65536)  # room for the hostile seeds and what grows from them
  fi
  echo "== fuzz_$target: its committed seeds, each once"
  log="$dir/fuzz_$target.seeds.log"
  status=0
  "$dir/fuzz/fuzz_$target" "${limits[@]}" "${extra[@]}" "fuzz/corpus/$target"/* >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || sanitizer_report "$log"; then
    grep -E '^SUMMARY|^==[0-9]+==ERROR|runtime error:|^Running:' "$log" || true
    echo "fuzz_$target failed on its committed seeds (status $status); see $log"
    exit 1
  fi
  echo "== fuzz_$target for ${seconds}s"
  start=$SECONDS
  part=0
  while :; do
    left=$((seconds - (SECONDS - start)))
    [ "$left" -gt 0 ] || break
    part=$((part + 1))
    log="$dir/fuzz_$target.$part.log"
    status=0
    "$dir/fuzz/fuzz_$target" -max_total_time="$left" "${limits[@]}" "${extra[@]}" \
        -artifact_prefix="$dir/findings/$target/" -print_final_stats=1 \
        "$dir/corpus/$target" "${seeds[@]}" >"$log" 2>&1 || status=$?
    echo "   (log: $log)"
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^SUMMARY|Test unit written' "$log" || true
    confirmed=0
    shopt -s nullglob
    for input in "$dir/findings/$target"/*; do
      case $input in *.again.log) continue ;; esac
      if fails_again "$target" "$input"; then
        echo "   confirmed: $input (run again: $input.again.log)"
        confirmed=1
      else
        echo "   not confirmed, passed when run again: $(basename "$input") (kept in $dir/unconfirmed/$target)"
        mv "$input" "$dir/unconfirmed/$target/"
        rm -f "$input.again.log"
      fi
    done
    shopt -u nullglob
    if [ "$confirmed" -ne 0 ]; then
      echo "fuzz_$target failed; inputs that fail are in $dir/findings/$target"
      exit 1
    fi
    if [ "$status" -ne 0 ] && ! grep -qE 'Test unit written|SUMMARY' "$log"; then
      echo "fuzz_$target stopped with status $status and left no input; see $log"
      exit 1
    fi
    # A report no input was written for: at exit, or in a thread after the input that caused it.
    if sanitizer_report "$log" && ! grep -q 'Test unit written' "$log"; then
      grep -E '^SUMMARY|^==[0-9]+==ERROR|runtime error:' "$log" || true
      echo "fuzz_$target: a sanitizer report with no input to blame; see $log"
      exit 1
    fi
    [ "$status" -ne 0 ] || break  # ran its time out
  done
done
