#!/usr/bin/env bash
# Opening and showing a 5,000-box document on a screen: KelRT beside Pure Data 0.53 with its
# GUI, the same chain of boxes in both (5,000 `t b` object boxes on a grid of 100 columns and
# 50 rows, each joined to the next by a cord, in a window of 1900x1040), on one virtual X
# screen of 1920x1080 (Xvfb) with no window manager.
#
# Method, the same for both programs: bench/screen_settle (built here with cc and libX11)
# reads the whole screen again and again (a 2 ms pause between reads) from the moment it
# starts the program, and answers the time of the last read that differed from the one before,
# once the screen has stayed unchanged for QUIET_MS (default 15 s: Pd's GUI leaves its canvas
# blank for seconds while it takes the drawing commands, so a short quiet time would stop
# before it draws). That is the time from the process's start to its first complete present:
# the moment the screen last changed, its window drawn in full. KelRT has its frame placed over
# the whole screen (as in kelrt_idle_cpu.sh) and runs from a folder holding what an installed
# program has beside it (support, mididrivers, examples), not from the build folder, whose
# thousands of build files its start-up would walk as its own folder on the search path; Pd
# runs with -nosound -nomidi -noprefs. The two
# programs take turns, RUNS times each; the medians and their ratio are printed.
#   bench/open_show_vs_pd.sh [BUILD_DIR] [RUNS]   (default build/release, 3)
# Pure Data, Xvfb and the X library's headers are installed with apt-get when missing. Not run
# by the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-3}
quiet=${QUIET_MS:-15000}
size=1920x1080

missing=()
command -v pd >/dev/null 2>&1 || missing+=(puredata-core)
[ -e /usr/lib/puredata/tcl/pd-gui.tcl ] || missing+=(puredata-gui)
command -v Xvfb >/dev/null 2>&1 || missing+=(xvfb)
[ -e /usr/include/X11/Xlib.h ] || missing+=(libx11-dev)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get install -y "${missing[@]}"
fi

folder=$(mktemp -d)
xpid=
cleanup() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$folder"
}
trap cleanup EXIT
cc -O2 -o "$folder/screen_settle" "$root/bench/screen_settle.c" -lX11

# The two documents: the same boxes at the same places, the same cords.
python3 - "$folder" <<'PY'
import sys
folder, n, columns = sys.argv[1], 5000, 100
place = [(10 + (k % columns) * 19, 10 + (k // columns) * 20) for k in range(n)]
kel = ["kel v2;", "#N vpatcher 0 0 1900 1040;"]
# Box numbers count from the newest box: the box of line k is number n - 1 - k.
kel += [f"#P newex {x} {y} 18 196617 t b;" for x, y in place]
kel += [f"#P connect {n - 1 - k} 0 {n - 2 - k} 0;" for k in range(n - 1)]
kel += ["#P pop;"]
open(f"{folder}/chain.pat", "w").write("\r\n".join(kel) + "\r\n")
pd = ["#N canvas 0 0 1900 1040 10;"]
pd += [f"#X obj {x} {y} t b;" for x, y in place]
pd += [f"#X connect {k} 0 {k + 1} 0;" for k in range(n - 1)]
open(f"{folder}/chain.pd", "w").write("\n".join(pd) + "\n")
PY

# KelRT as installed: the program, its runtime library and the folders beside it.
mkdir -p "$folder/app"
cp "$build/KelRT" "$build"/lib*.so "$folder/app/"
for d in support mididrivers examples; do [ -d "$build/$d" ] && cp -r "$build/$d" "$folder/app/"; done
find "$folder/app" -name CMakeFiles -prune -exec rm -rf {} + 2>/dev/null || true

# KelRT's frame over the whole screen.
width=${size%x*}
height=${size#*x}
mkdir -p "$folder/config/Orrelwick/Kel Preferences"
printf 'main_framebottom=%d\nmain_frameleft=0\nmain_frameright=%d\nmain_framestate=0\nmain_frametop=0\n' \
  "$height" "$width" >"$folder/config/Orrelwick/Kel Preferences/registry.txt"

display=
for n in $(seq 150 199); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display

# One timed start: the milliseconds to the settled screen, or nothing when it did not settle.
settle() {
  local answer
  answer=$("$folder/screen_settle" "$quiet" 120 "$@" || true)
  case $answer in settled\ *) set -- $answer; echo "$2" ;; *) echo "did not settle: $answer" >&2 ;; esac
}

kel=()
pd=()
for run in $(seq "$runs"); do
  k=$(XDG_CONFIG_HOME="$folder/config" settle "$folder/app/KelRT" "$folder/chain.pat")
  p=$(settle pd -nosound -nomidi -noprefs "$folder/chain.pd")
  echo "run $run: KelRT ${k:-?} ms, Pd ${p:-?} ms"
  [ -n "$k" ] && kel+=("$k")
  [ -n "$p" ] && pd+=("$p")
done
python3 - "${kel[*]:-}" "${pd[*]:-}" <<'PY'
import statistics, sys
kel = [float(v) for v in sys.argv[1].split()]
pd = [float(v) for v in sys.argv[2].split()]
if not kel or not pd:
    sys.exit("no figures")
k, p = statistics.median(kel), statistics.median(pd)
print(f"start to the first complete present, median of {len(kel)} and {len(pd)} runs: "
      f"KelRT {k:.0f} ms (best {min(kel):.0f}), Pd 0.53 {p:.0f} ms (best {min(pd):.0f}), Pd / KelRT {p / k:.1f}")
PY
