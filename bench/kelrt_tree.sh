#!/usr/bin/env bash
# The tree of 25 "t b b" boxes run by KelRT --headless: nanoseconds per delivery, beside the
# plain-struct floor measured by objects_bench in the same build.
#   bench/kelrt_tree.sh [BUILD_DIR]   (default build/release; configure it with -DKEL_BENCH=ON)
# KelRT runs a document whose loadbang bangs the tree 3 times (3 x (2^25 - 1) deliveries) and
# quits, and the same document without the bangs; the difference of their best wall-clock
# times over 5 runs, divided by the deliveries, is the time per delivery.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$build/bench/objects_bench" --write="$folder"

best_ns() {
  local best=
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s%N)
    "$build/KelRT" --headless "$1" >/dev/null
    end=$(date +%s%N)
    local t=$((end - start))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

run=$(best_ns "$folder/trigger_tree_run.pat")
idle=$(best_ns "$folder/trigger_tree_idle.pat")
deliveries=$((3 * ((1 << 25) - 1)))
# The floor's best of 5 repetitions, as KelRT's best of 5 runs: the least disturbed of each.
floor=$("$build/bench/objects_bench" --benchmark_filter='BM_TriggerTreeFloor$' --benchmark_repetitions=5 2>/dev/null |
  awk '/^BM_TriggerTreeFloor / { for (i = 1; i <= NF; i++) if ($i ~ /^time_per_delivery=/) { sub(/time_per_delivery=/, "", $i); sub(/ns$/, "", $i); if (best == "" || $i + 0 < best) best = $i + 0 } } END { if (best != "") print best }')
awk -v run="$run" -v idle="$idle" -v n="$deliveries" -v floor="$floor" 'BEGIN {
  per = (run - idle) / n
  printf "KelRT tree: %.2f ns per delivery (run %.3f s, start-up and load %.3f s)\n", per, run / 1e9, idle / 1e9
  if (floor != "") printf "floor: %.2f ns per delivery; ratio %.2f\n", floor, per / floor
}'
