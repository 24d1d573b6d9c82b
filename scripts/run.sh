#!/usr/bin/env bash
# Builds KelRT when needed and runs it: run.sh [--headless] [document]
# A document named relative to the current folder is passed on as its absolute name.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DKEL_TESTS=OFF -DKEL_BENCH=OFF >&2
args=()
for a in "$@"; do
  case $a in
    -*|/*|'') args+=("$a") ;;
    *) args+=("$PWD/$a") ;;
  esac
done
exec "$root/build/release/KelRT" "${args[@]}"
