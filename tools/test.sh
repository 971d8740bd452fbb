#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through ctest:
#   1. the normal build: unit, end-to-end and benchmark programs (each benchmark once);
#   2. an AddressSanitizer + UndefinedBehaviorSanitizer build: unit and end-to-end tests;
#   3. a ThreadSanitizer build of the threaded tests (label tsan);
#   4. the libFuzzer targets, built with Clang, each for a bounded time.
# KORVEL_QUICK=1 runs only the first; KORVEL_JOBS caps the parallel jobs (default: all cores);
# KORVEL_DROP_BUILDS=1 deletes each build folder once its stage has passed, so that the run
# needs room for one build at a time (CI sets it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${KORVEL_JOBS:-$(nproc)}
fuzz_seconds=${KORVEL_FUZZ_SECONDS:-45}
# A test that hangs fails after this long instead of holding CI to its limit.
test_timeout=900
stage() { echo "== $1 (at ${SECONDS}s, $(df -Ph . | awk 'NR == 2 { print $4 }') free on disk)"; }
done_with() { [ "${KORVEL_DROP_BUILDS:-0}" = 1 ] && rm -rf "$root/$1" || true; }

"$root/tools/deps.sh"

stage "normal build"
tools/configure.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --timeout "$test_timeout" --output-on-failure

[ "${KORVEL_QUICK:-0}" = 1 ] && exit 0
done_with build/release

stage "sanitizer build"
# Line tables are all the reports need, at a fraction of the build and link cost of full
# debug information.
tools/configure.sh build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DKORVEL_SANITIZE=ON -DKORVEL_BENCH=OFF
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize -j "$jobs" --timeout "$test_timeout" --output-on-failure
done_with build/sanitize

stage "thread sanitizer build"
# Only the directories with threads: a whole third build would not fit CI's time.
tools/configure.sh build/tsan -DCMAKE_BUILD_TYPE=Debug -DKORVEL_TSAN=ON -DKORVEL_BENCH=OFF -DKORVEL_E2E=OFF \
  "-DKORVEL_DIRS=foundation;signals;encoding;platform/render;platform/window;assets;audio;modes"
cmake --build build/tsan -j "$jobs"
ctest --test-dir build/tsan -j "$jobs" -L tsan --timeout "$test_timeout" --output-on-failure --no-tests=ignore
done_with build/tsan

stage "fuzzing"
CC=clang-14 CXX=clang++-14 tools/configure.sh build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVEL_FUZZ=ON -DKORVEL_BENCH=OFF -DKORVEL_TESTS=OFF -DKORVEL_E2E=OFF \
  "-DKORVEL_DIRS=foundation;signals;encoding;modes;audio;platform/render;platform/window;assets"
cmake --build build/fuzz -j "$jobs"
for fuzzer in $(find build/fuzz -type f -name 'fuzz_*' -perm -u+x | sort); do
  name=$(basename "$fuzzer")
  corpus=$(mktemp -d)
  seeds="$root/tests/fixtures/fuzz/$name"
  [ -d "$seeds" ] && cp -r "$seeds/." "$corpus/"
  echo "-- $name for ${fuzz_seconds}s"
  "$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=1 "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
done_with build/fuzz
echo "== all tests passed in ${SECONDS}s"
