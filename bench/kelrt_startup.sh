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

# The median and best of the runs' wall and processor (user + system) times, to the
# microsecond (GNU time's figures are in hundredths of a second, too coarse for these runs).
report() {
  python3 - "$1" "$build/KelRT" "$2" "$runs" <<'PY'
import resource, subprocess, sys, time
label, program, document, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
walls, cpus = [], []
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run([program, "--headless", document], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    walls.append((time.perf_counter() - start) * 1000)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpus.append((after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000)
walls.sort()
cpus.sort()
mid = (runs - 1) // 2
print(f"{label}: wall median {walls[mid]:.1f} ms (best {walls[0]:.1f} ms), "
      f"cpu median {cpus[mid]:.1f} ms (best {cpus[0]:.1f} ms), {runs} runs")
PY
}

report "empty document" "$folder/empty.pat"
report "20,000-box chain" "$folder/chain.pat"
