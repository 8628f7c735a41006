#!/bin/sh
# Instruction counts of the map drawing under callgrind, each with its
# ratio to its budget. Run from a build directory configured without
# sanitizers, for example:
#   cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF
#   cmake --build build-rel -j8 --target map_bench
#   cd build-rel && ../bench/instructions.sh
# A minimum time of 0 runs exactly one iteration of the benchmark, and
# callgrind counts only inside the function named, so each total is the
# cost of one call.
set -e
bench=${1:-bench/map_bench}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
count() {
    valgrind --tool=callgrind --callgrind-out-file="$out" "--toggle-collect=$2" \
        "$bench" --benchmark_filter="$3" --benchmark_min_time=0 >/dev/null 2>&1
    total=$(sed -n 's/^totals: //p' "$out")
    awk -v n="$1" -v t="$total" -v b="$4" \
        'BEGIN { printf "%-34s %12d instructions  %5.2fx of the budget %d\n", n, t, t / b, b }'
}
count "full busy 12x12 window" 'kv::MapView::draw_map()' 'BM_DrawBusyWindow/8$' 2000000
count "cursor step inside the window" 'kv::MapView::move_cursor(int, int)' 'BM_CursorStepInsideTheWindow' 50000
count "overview of a 200x200 map" 'kv::MapView::overview_command()' 'BM_Overview200' 4000000
