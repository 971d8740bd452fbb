#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through ctest:
#   1. the normal build: unit, end-to-end and benchmark programs (each benchmark once), then
#      the game for Windows, cross-built and linked with the normal build's tools and pack
#      (tools/windows-build.sh), its folder's libraries checked, and under wine its saved-data
#      adapter's tests and the first waves played as the normal build plays them;
#   2. an AddressSanitizer + UndefinedBehaviorSanitizer build: unit and end-to-end tests, and
#      the first minute of the first wave of every world played by the scripted player with
#      the same outcomes, byte for byte, as in the normal build;
#   3. a ThreadSanitizer build of the threaded tests (label tsan);
#   4. the libFuzzer targets, built with Clang, each for a bounded time.
# KORVEL_QUICK=1 runs only the first; KORVEL_JOBS caps the parallel jobs (default: all cores);
# KORVEL_DROP_BUILDS=1 deletes each build folder once its stage has passed, so that the run
# needs room for one build at a time (CI sets it); KORVEL_UNITY=0 compiles every source on its
# own instead of in batches. Each stage prints its time at its end, split into building and
# testing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${KORVEL_JOBS:-$(nproc)}
fuzz_seconds=${KORVEL_FUZZ_SECONDS:-45}
# A test that hangs fails after this long instead of holding CI to its limit.
test_timeout=900
drop=${KORVEL_DROP_BUILDS:-0}
# Batches of sources per compile (CMakeLists.txt, KORVEL_UNITY) for every build here.
unity=$([ "${KORVEL_UNITY:-1}" = 0 ] && echo OFF || echo ON)

stage_name=""
stage_began=0
stage_parts=""
stage() {
  stage_name=$1
  stage_began=$SECONDS
  stage_parts=""
  echo "== $1 (at ${SECONDS}s, $(df -Ph . | awk 'NR == 2 { print $4 }') free on disk)"
}
# timed <part> <command...>: runs the command and adds its time to the stage's summary.
timed() {
  local part=$1 began=$SECONDS
  shift
  "$@"
  stage_parts="$stage_parts${stage_parts:+, }$part $((SECONDS - began))s"
}
stage_done() { echo "== $stage_name took $((SECONDS - stage_began))s ($stage_parts)"; }
done_with() { [ "$drop" = 1 ] && rm -rf "${root:?}/$1" || true; }

# The first wave of every world, played by the scripted player (korvel-play-waves): every
# build CI makes must play the same games, so the normal build's outcomes are kept in
# build/waves and the sanitizer build's are compared with them byte for byte. Each wave is
# played for its first minute and its line ends with the hash of the ball world, which
# tells apart two builds that play apart within seconds: whole waves would cost the
# sanitizer build a quarter of an hour of processor time. The waves are shared out among
# the jobs in runs of consecutive waves, in the same order in every build.
waves_dir=build/waves
wave_options=(--minutes 1 --balls)
# play_waves OUT PLAYER...: writes the outcomes of the first waves that the player (a
# command: a build's korvel-play-waves, or wine and the Windows one) gives to OUT.
play_waves() {
  local out=$1 names i parts=() pids=() failed=0
  shift
  local player=("$@")
  mkdir -p "$waves_dir"
  # The waves' names, from a run that ends every wave at once.
  mapfile -t names < <("${player[@]}" --minutes 0 | tr -d '\r' | awk 'NR > 1 { print $2 }')
  [ ${#names[@]} -gt 0 ] || { echo "play_waves: ${player[*]} lists no waves" >&2; return 1; }
  local per=$(((${#names[@]} + jobs - 1) / jobs))
  for ((i = 0; i < ${#names[@]}; i += per)); do
    "${player[@]}" "${wave_options[@]}" "${names[@]:i:per}" > "$out.$i" &
    pids+=($!)
    parts+=("$out.$i")
  done
  for i in "${pids[@]}"; do wait "$i" || failed=1; done
  { head -n 1 "${parts[0]}"; for i in "${parts[@]}"; do tail -n +2 "$i"; done; } > "$out"
  rm -f "${parts[@]}"
  [ $failed = 0 ] || { echo "play_waves: ${player[*]} failed" >&2; return 1; }
  echo "-- $(($(wc -l < "$out") - 1)) waves played by ${player[*]}"
}

"$root/tools/deps.sh"

stage "normal build"
timed configure tools/configure.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_UNITY=$unity
timed build cmake --build build/release -j "$jobs"
timed tests ctest --test-dir build/release -j "$jobs" --timeout "$test_timeout" --output-on-failure
[ "${KORVEL_QUICK:-0}" = 1 ] || timed waves play_waves "$waves_dir/release.txt" build/release/tools/player/korvel-play-waves
stage_done

[ "${KORVEL_QUICK:-0}" = 1 ] && exit 0

stage "windows build"
# The game a Windows player gets: the libraries from their Debian sources, then the game's
# objects and its links, with the normal build's tools and pack (which the sanitizer build
# also takes, below); then, under wine, what tells a working Windows game from one that only
# links.
windows=build/windows-ci
windows_build() { KORVEL_JOBS=$jobs KORVEL_UNITY=$([ $unity = ON ] && echo 1 || echo 0) tools/windows-build.sh "$@" "$windows"; }
timed libraries windows_build --deps-only
timed game windows_build --compile-only --host build/release
timed link windows_build --host build/release
# Under wine: the saved-data adapter's tests, and the first waves played as the normal
# build played them (line ends aside), or the Windows maths library plays other games.
windows_play() {
  tools/need-packages.sh "The Windows stage" wine64
  local wine status=0
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  export WINEPREFIX=$root/$windows/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  [ -d "$WINEPREFIX/drive_c" ] || "$wine" wineboot --init > "$windows/wineboot.log" 2>&1
  if "$wine" "$windows/tests/korvel-windows-tests.exe" > "$windows/tests.log" 2>&1; then
    echo "-- adapter tests under wine: $(grep -h PASSED "$windows/tests.log" | tr -d '\r')"
  else
    cat "$windows/tests.log" >&2
    echo "The saved-data adapter's tests failed under wine (above)" >&2
    status=1
  fi
  if ! play_waves "$waves_dir/windows.txt" "$wine" "$windows/game/tools/player/korvel-play-waves.exe"; then
    status=1
  elif ! diff "$waves_dir/release.txt" <(tr -d '\r' < "$waves_dir/windows.txt") > "$waves_dir/windows.diff"; then
    echo "The Windows build played other games than the normal build (< Linux, > Windows):" >&2
    cat "$waves_dir/windows.diff" >&2
    status=1
  fi
  wineserver -k 2> /dev/null || true
  unset WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
  return $status
}
timed wine windows_play
stage_done
done_with "$windows"

# The sanitizer build takes the normal build's generated assets rather than making the same
# bytes again; when the normal build goes, the few files it needs are kept apart for it.
pack_from=build/release
if [ "$drop" = 1 ]; then
  pack_from=build/pack
  rm -rf "$pack_from"
  mkdir -p "$pack_from/assets" "$pack_from/generated/assets"
  mv build/release/assets/tree build/release/assets/korveldata.pak build/release/assets/pack_directory.cpp "$pack_from/assets/"
  mv build/release/generated/assets/font_metrics.hpp "$pack_from/generated/assets/"
fi
done_with build/release

stage "sanitizer build"
# Each test program runs as a few shards rather than as a process per test: a sanitized
# program's start and exit cost about a fifth of a second, over a thousand tests.
sanitized_shards=4
# Line tables are all the reports need, at a fraction of the build and link cost of full
# debug information. Clang compiles the instrumented code in about half of GCC's time, and
# its checks are the same two sanitizers'.
timed configure tools/configure.sh build/sanitize -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DKORVEL_SANITIZE=ON -DKORVEL_BENCH=OFF -DKORVEL_UNITY=$unity "-DKORVEL_PACK_FROM=$root/$pack_from" \
  -DKORVEL_TEST_SHARDS=$sanitized_shards
timed build cmake --build build/sanitize -j "$jobs"
timed tests env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize -j "$jobs" --timeout "$test_timeout" --output-on-failure
same_waves() {
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 play_waves "$waves_dir/sanitize.txt" build/sanitize/tools/player/korvel-play-waves
  if ! cmp -s "$waves_dir/release.txt" "$waves_dir/sanitize.txt"; then
    echo "The sanitizer build played other games than the normal build:" >&2
    diff "$waves_dir/release.txt" "$waves_dir/sanitize.txt" >&2 || true
    return 1
  fi
}
timed waves same_waves
stage_done
done_with build/sanitize
[ "$drop" = 1 ] && rm -rf "${root:?}/build/pack"

stage "thread sanitizer build"
# Only the directories with threads: a whole third build would not fit CI's time.
timed configure tools/configure.sh build/tsan -DCMAKE_BUILD_TYPE=Debug -DKORVEL_TSAN=ON -DKORVEL_BENCH=OFF -DKORVEL_E2E=OFF \
  -DKORVEL_UNITY=$unity \
  "-DKORVEL_DIRS=foundation;signals;encoding;platform/render;platform/window;assets;audio;modes"
timed build cmake --build build/tsan -j "$jobs"
timed tests ctest --test-dir build/tsan -j "$jobs" -L tsan --timeout "$test_timeout" --output-on-failure --no-tests=ignore
stage_done
done_with build/tsan

stage "fuzzing"
timed configure env CC=clang-14 CXX=clang++-14 tools/configure.sh build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVEL_FUZZ=ON -DKORVEL_BENCH=OFF -DKORVEL_TESTS=OFF -DKORVEL_E2E=OFF -DKORVEL_UNITY=$unity \
  "-DKORVEL_DIRS=foundation;signals;encoding;modes;audio;platform/render;platform/window;assets"
timed build cmake --build build/fuzz -j "$jobs"
# One target per job at a time, each for the full time; each one's last lines are printed
# in order once all have run, and a target that found something fails the stage.
fuzz_one() {
  local fuzzer=$1 name corpus seeds status=0
  name=$(basename "$fuzzer")
  corpus=$(mktemp -d)
  seeds="$root/tests/fixtures/fuzz/$name"
  [ -d "$seeds" ] && cp -r "$seeds/." "$corpus/"
  "$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=1 "$corpus" > "$fuzz_logs/$name.log" 2>&1 || status=$?
  rm -rf "$corpus"
  echo "$status" > "$fuzz_logs/$name.status"
}
run_fuzzers() {
  local fuzzer name failed=0 names=()
  fuzz_logs=$(mktemp -d)
  for fuzzer in $(find build/fuzz -type f -name 'fuzz_*' -perm -u+x | sort); do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    name=$(basename "$fuzzer")
    echo "-- $name for ${fuzz_seconds}s"
    fuzz_one "$fuzzer" &
    names+=("$name")
  done
  wait
  for name in "${names[@]}"; do
    if [ "$(cat "$fuzz_logs/$name.status" 2>/dev/null)" = 0 ]; then
      echo "-- $name:"
      tail -n 3 "$fuzz_logs/$name.log"
    else
      echo "-- $name FAILED:"
      tail -n 60 "$fuzz_logs/$name.log"
      failed=1
    fi
  done
  rm -rf "$fuzz_logs"
  return $failed
}
timed fuzz run_fuzzers
stage_done
done_with build/fuzz
echo "== all tests passed in ${SECONDS}s"
