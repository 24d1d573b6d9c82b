#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while: fuzz.sh [seconds per target]
# (default 60). Corpora grow under build/fuzz/corpus/, seeded from tests/fuzz/seeds/; crashes
# and slow inputs go to build/fuzz/artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
"$root/scripts/deps.sh"
# clang is only needed here, so the ordinary build does not install it.
command -v clang++ >/dev/null || { echo "fuzz: needs clang (apt-get install clang)" >&2; exit 1; }
CC=clang CXX=clang++ "$root/scripts/build.sh" "$root/build/fuzz" -DCMAKE_BUILD_TYPE=Debug -DKEL_SANITIZE=ON \
  -DKEL_FUZZ=ON -DKEL_TESTS=OFF -DKEL_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
for src in "$root"/tests/fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  corpus="$root/build/fuzz/corpus/${name#fuzz_}"
  mkdir -p "$corpus"
  seeds="$root/tests/fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  artifacts="$root/build/fuzz/artifacts/${name#fuzz_}/"
  mkdir -p "$artifacts"
  echo "fuzz: $name for ${seconds}s"
  "$root/build/fuzz/tests/fuzz/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$artifacts" -print_final_stats=1 "$corpus"
done
