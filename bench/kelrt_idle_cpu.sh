#!/usr/bin/env bash
# KelRT idle on a screen: the share of one core it uses over 10 s with a document open and
# nothing changing, its frame over the whole of a virtual X server of the given size (default
# 1920x1080), beside the same document run headless; then on the screen again with the console
# shown at start-up (the option file) and three patcher windows open (the document opens two
# more with "openfile"). Each thread's share is printed too.
#   bench/kelrt_idle_cpu.sh [BUILD_DIR] [WIDTHxHEIGHT]   (default build/release, 1920x1080)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
size=${2:-1920x1080}
seconds=10
folder=$(mktemp -d)
xpid=
kpid=
cleanup() {
  [ -n "$kpid" ] && kill "$kpid" 2>/dev/null || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$folder"
}
trap cleanup EXIT
# A document that opens a patcher window and stays idle for a minute.
printf 'kel v2;\r\n#N vpatcher 40 60 640 460;\r\n#P newex 20 20 60 196617 loadbang;\r\n#P newex 20 50 70 196617 delay 60000;\r\n#P message 20 80 80 196617 \\; kel quit;\r\n#P comment 120 20 200 196617 nothing changes here;\r\n#P connect 3 0 2 0;\r\n#P connect 2 0 1 0;\r\n#P pop;\r\n' >"$folder/idle.pat"
# Two more windows, each a document with a comment, and one that opens them both at load and
# stays idle for a minute as the first does.
for n in a b; do
  printf 'kel v2;\r\n#N vpatcher %d 90 %d 400;\r\n#P comment 20 20 200 196617 window %s idles;\r\n#P pop;\r\n' \
    "$([ $n = a ] && echo 700 || echo 1100)" "$([ $n = a ] && echo 1060 || echo 1460)" "$n" >"$folder/idle_$n.pat"
done
printf 'kel v2;\r\n#N vpatcher 40 60 640 460;\r\n#P newex 20 20 60 196617 loadbang;\r\n#P newex 20 50 70 196617 delay 60000;\r\n#P message 20 80 80 196617 \\; kel quit;\r\n#P message 20 110 400 196617 \\; kel openfile idlewina %s/idle_a.pat \\; kel openfile idlewinb %s/idle_b.pat;\r\n#P connect 3 0 2 0;\r\n#P connect 3 0 0 0;\r\n#P connect 2 0 1 0;\r\n#P pop;\r\n' \
  "$folder" "$folder" >"$folder/windows.pat"

# The frame's placement in the preferences: over the whole screen.
width=${size%x*}
height=${size#*x}
mkdir -p "$folder/config/Orrelwick/Kel Preferences" "$folder/config/Orrelwick/Kel 4 Preferences Files"
printf 'main_framebottom=%d\nmain_frameleft=0\nmain_frameright=%d\nmain_framestate=0\nmain_frametop=0\n' \
  "$height" "$width" >"$folder/config/Orrelwick/Kel Preferences/registry.txt"

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
# A thread's time on a core in nanoseconds, as the scheduler counts it: exact, where the ticks
# of the process's times charge a whole tick to whoever runs when one falls, which overcharges
# a program that wakes briefly at a steady pace.
runtime() { awk '{ print $1 }' "$1/schedstat" 2>/dev/null || echo 0; }

# Starts KelRT with the arguments, lets it settle, and prints its share of a core over the
# measured seconds (the threads' run time; the process's tick count beside it), with each
# thread's.
measure() {
  local label=$1 document=$2 config=$3
  shift 3
  XDG_CONFIG_HOME="$config" "$build/KelRT" "$@" "$document" >/dev/null 2>&1 &
  kpid=$!
  sleep 3
  local before
  before=$(ticks "$kpid")
  declare -A threads
  for t in /proc/"$kpid"/task/*; do threads[$t]=$(runtime "$t"); done
  sleep "$seconds"
  local after
  after=$(ticks "$kpid")
  local total=0 lines=
  for t in /proc/"$kpid"/task/*; do
    local used=$(($(runtime "$t") - ${threads[$t]:-0}))
    total=$((total + used))
    lines+=$(awk -v u="$used" -v s="$seconds" -v t="${t##*/} $(cat "$t/comm")" \
      'BEGIN { if (u > 0) printf "  thread %s: %.2f %%\n", t, 100 * u / 1e9 / s }')
    lines+=$'\n'
  done
  awk -v u="$total" -v a="$after" -v b="$before" -v hz="$hz" -v s="$seconds" -v l="$label" \
    'BEGIN { printf "%s: %.2f %% of a core over %d s (ticks: %.2f %%)\n", l, 100 * u / 1e9 / s, s, 100 * (a - b) / hz / s }'
  printf '%s' "$lines" | grep -v '^$' || true
  kill "$kpid"
  wait "$kpid" 2>/dev/null || true
  kpid=
}

measure "headless" "$folder/idle.pat" "$folder/config" --headless
display=
for n in $(seq 150 170); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY=$display measure "screen $size" "$folder/idle.pat" "$folder/config"
# The same preferences with the option file that shows the console at start-up.
cp -r "$folder/config" "$folder/console"
printf 'kel setoption kelwindowvisible 1;\n' >"$folder/console/Orrelwick/Kel 4 Preferences Files/keloptions.txt"
DISPLAY=$display measure "screen $size, console and three windows" "$folder/windows.pat" "$folder/console"
