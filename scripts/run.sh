#!/usr/bin/env bash
# Builds KelRT when needed and runs it: run.sh [--headless] [document]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DKEL_TESTS=OFF -DKEL_BENCH=OFF >&2
exec "$root/build/release/KelRT" "$@"
