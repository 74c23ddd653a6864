#!/usr/bin/env bash
# Sets up, builds and runs every test: once in a normal build, once with AddressSanitizer and
# UndefinedBehaviorSanitizer; then each fuzz target for a few seconds, as a smoke test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh

scripts/build.sh build
(cd build && ctest --output-on-failure --parallel "$(nproc)")

scripts/build.sh build-sanitize -DGLIMBARD_SANITIZE=ON -DGLIMBARD_BENCHMARKS=OFF
# Qt and fontconfig keep caches for the life of the process; leaks are not what this run looks for.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-sanitize && ctest --output-on-failure --parallel "$(nproc)")

# A longer fuzzing run: scripts/fuzz.sh SECONDS.
scripts/fuzz.sh 5
