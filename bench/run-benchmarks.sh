#!/usr/bin/env bash
# Runs every benchmark from an existing build folder (it builds nothing) and prints the ratios.
#
#   bench/run-benchmarks.sh BUILD_DIR [--quick]
#
# Start-up is timed on a real X server (one Xvfb for the whole run); export, redraw, saving a layout, the
# own picture and decoding hostile pictures run in process on Qt's offscreen platform (saving writes beside
# its executable, on the build's disk); the start-ups in crowded settings folders run as processes of their
# own on the offscreen platform.
# --quick takes fewer samples (for a smoke check; the figures are rougher).
# STARTUP_RUNS overrides the number of timed start-ups of each child (default 15, after 2 warm-ups).
set -euo pipefail

usage() {
    echo "usage: $0 BUILD_DIR [--quick]" >&2
    exit 2
}

[[ $# -ge 1 ]] || usage
build=$1
shift
quick=false
for arg in "$@"; do
    case $arg in
        --quick) quick=true ;;
        *) usage ;;
    esac
done

bin=$build/bench
for exe in glimbard_bench_startup glimbard_bench_startup_editor glimbard_bench_startup_minimal \
           glimbard_bench_make_templates glimbard_bench_poster glimbard_bench_save glimbard_bench_own_picture \
           glimbard_bench_decode glimbard_bench_recovery glimbard_bench_loading; do
    if [[ ! -x $bin/$exe ]]; then
        echo "Missing $bin/$exe: build first (cmake --build $build), with GLIMBARD_BENCHMARKS=ON." >&2
        exit 2
    fi
done
command -v xvfb-run >/dev/null || { echo "xvfb-run is needed (Debian package xvfb)." >&2; exit 2; }

runs=${STARTUP_RUNS:-15}
warmups=2
settle=3
poster_args=()
if $quick; then
    runs=${STARTUP_RUNS:-3}
    warmups=1
    settle=1
    poster_args=(--benchmark_repetitions=3 --benchmark_min_time=0.1)
fi

out=$(mktemp -d /tmp/glimbard-bench-out-XXXXXX)
trap 'rm -rf "$out"' EXIT

echo "== Start-up to the first painted frame (Xvfb) =="
# xvfb-run -a can race another xvfb-run for the same display number and then runs the command without
# a server: check that the server answers (status 75 when not) and try again.
run_startup() {
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
        if command -v xdpyinfo >/dev/null && ! xdpyinfo >/dev/null 2>&1; then exit 75; fi
        exec "$@"' startup \
        "$bin/glimbard_bench_startup" --runs "$runs" --warmups "$warmups" --settle-runs "$settle"
}
for attempt in 1 2 3; do
    set +e
    run_startup | tee "$out/startup.txt" | grep -v '^SUMMARY|'
    status=${PIPESTATUS[0]}
    set -e
    [[ $status -eq 75 ]] || break
    echo "The X server did not answer (attempt $attempt); trying again." >&2
    sleep 2
done
if [[ $status -ne 0 ]]; then
    echo "The start-up benchmark failed (status $status)." >&2
    exit 1
fi

# Runs one in-process benchmark: its title, the file its output is kept in, the program and its arguments.
# The offscreen platform warns once per window that it cannot pass size hints on: nothing to see.
run_in_process() {
    local title=$1 kept=$2 program=$3
    shift 3
    echo
    echo "== $title (offscreen) =="
    if ! "$bin/$program" "$@" 2> >(grep -v 'propagateSizeHints' >&2) | tee "$out/$kept" | grep -v '^SUMMARY|'; then
        echo "The benchmark $program failed." >&2
        exit 1
    fi
}

recovery_args=()
$quick && recovery_args=(--benchmark_repetitions=3)
run_in_process "Export and redraw" poster.txt glimbard_bench_poster "${poster_args[@]}"
run_in_process "Saving a layout" save.txt glimbard_bench_save "${poster_args[@]}"
run_in_process "The own picture and the window's thread" own-picture.txt glimbard_bench_own_picture "${poster_args[@]}"
run_in_process "Decoding hostile pictures" decode.txt glimbard_bench_decode "${poster_args[@]}"
run_in_process "Start-up in crowded settings folders" recovery.txt glimbard_bench_recovery "${recovery_args[@]}"
run_in_process "Loading layouts and the window's thread" loading.txt glimbard_bench_loading "${poster_args[@]}"

echo
echo "== Summary =="
cat "$out/startup.txt" "$out/poster.txt" "$out/save.txt" "$out/own-picture.txt" "$out/decode.txt" \
    "$out/recovery.txt" "$out/loading.txt" | grep '^SUMMARY|' | awk -F'|' '
    function number(text) { gsub(/[^0-9.]/, "", text); return text + 0 }
    function verdict(ratio, goal,    limit, value) {
        if (goal !~ /^</) return ""
        limit = number(goal); value = number(ratio)
        if ((goal ~ /^<=/ && value <= limit) || (goal !~ /^<=/ && value < limit)) return "met"
        return sprintf("MISSED by %.0f %%", 100 * (value - limit) / limit)
    }
    BEGIN {
        format = "%-42s %-22s %-26s %-8s %-8s %s\n"
        printf format, "measure", "figure", "against", "ratio", "goal", "result"
        printf format, "-------", "------", "-------", "-----", "----", "------"
    }
    { printf format, $2, $3, $4, $5, $6, verdict($5, $6) }'
