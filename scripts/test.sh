#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs every test;
# then builds the test programs that use threads with ThreadSanitizer and runs those tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
# The benchmarks are built too (not run), so that they keep compiling.
"$root/scripts/build.sh" "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DKEL_SANITIZE=ON -DKEL_BENCH=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Mesa's software rasterizer draws on the calling thread and keeps no shader cache on disk: its
# worker threads and its cache writer, still ending while a test program exits, can crash the
# leak checker's stop-the-world pass (and the cache would be written into the home directory).
export LP_NUM_THREADS=0
export MESA_SHADER_CACHE_DISABLE=true
(cd "$root/build/asan" && ctest --output-on-failure -j "$(nproc)" --timeout 300)

tsan=$root/build/tsan
if [ ! -f "$tsan/build.ninja" ]; then
  cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEL_TSAN=ON -DKEL_BENCH=OFF >/dev/null
fi
cmake --build "$tsan" -j "$(nproc)" --target kel_thread_tests
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
(cd "$tsan" && ctest -L threads --output-on-failure -j "$(nproc)" --timeout 300)
