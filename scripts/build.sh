#!/usr/bin/env bash
# Configures and builds one build folder: build.sh DIR [cmake options...]
# The folder is configured afresh whenever the options differ from the ones it was last
# configured with, so an option left out goes back to its default.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
stamp="$dir/kel-build-options"
wanted=$(printf '%s\n' "$@")
if [ ! -f "$dir/build.ninja" ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
  # A new cache forgets the old options; the objects stay, so only what changed is rebuilt.
  rm -f "$dir/CMakeCache.txt"
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  printf '%s\n' "$@" > "$stamp"
fi
cmake --build "$dir" -j "$(nproc)"
