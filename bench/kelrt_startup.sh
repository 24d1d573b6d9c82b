#!/usr/bin/env bash
# KelRT --headless from start to quit: an empty document that quits at once, and the
# 20,000-box chain of the loading benchmark (patcher_load_bench --write) with a quit added.
# Prints the median and best of N runs of wall, user and system time.
#   bench/kelrt_startup.sh [BUILD_DIR] [RUNS]   (default build/release, 11)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-11}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export XDG_CONFIG_HOME="$folder/config"
quit=$'#P newex 20 20 60 196617 loadbang;\r\n#P message 20 80 80 196617 \\; kel quit;\r\n#P connect 1 0 0 0;\r\n#P pop;\r\n'
printf 'kel v2;\r\n#N vpatcher 40 40 440 300;\r\n%s' "$quit" >"$folder/empty.pat"
"$build/bench/patcher_load_bench" --write="$folder/chain_boxes.pat"
sed -e '/^#P pop;/d' "$folder/chain_boxes.pat" >"$folder/chain.pat"
printf '%s' "$quit" >>"$folder/chain.pat"

# One line per run: wall user system, in seconds.
measure() {
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %U %S' -o "$folder/time" "$build/KelRT" --headless "$1" >/dev/null 2>&1
    cat "$folder/time"
  done
}

# The median and best of the runs' wall and processor (user + system) times.
report() {
  measure "$2" >"$folder/runs"
  local wall cpu
  wall=$(awk '{ print $1 }' "$folder/runs" | sort -n | awk '{ v[NR] = $1 } END { printf "median %.0f ms (best %.0f ms)", 1000 * v[int((NR + 1) / 2)], 1000 * v[1] }')
  cpu=$(awk '{ print $2 + $3 }' "$folder/runs" | sort -n | awk '{ v[NR] = $1 } END { printf "median %.0f ms (best %.0f ms)", 1000 * v[int((NR + 1) / 2)], 1000 * v[1] }')
  echo "$1: wall $wall, cpu $cpu, $runs runs"
}

report "empty document" "$folder/empty.pat"
report "20,000-box chain" "$folder/chain.pat"
