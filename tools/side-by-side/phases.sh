#!/usr/bin/env bash
# phases.sh [--runs N] [--cores LIST] [--build DIR] [--game BINARY] [--versus OLD] [--out DIR]:
# drives the
# real game (Xvfb, xdotool, the mouse and keys a player uses) from its start through its
# screens and prints, for each phase of each run, its frames, frames per second, median,
# 99th-percentile and worst frame (from the swap log of the preloaded frame counter,
# KORVEL_FRAME_TIMES_FILE) and its frames per CPU-second (user and system time of all the
# program's threads), with each one's ratio to the same run's wave:
#   start-up       the program's start to 2 s after the main menu came
#   menu           the main menu standing, 5 s
#   menu-map       the Strategy click to 7 s after the world map came
#   map            the map standing, 10 s
#   map-wave       the first world's click through its start screen and the rules (their
#                  Continue) to the wave running
#   wave           20 s of the wave, the mouse turning and clicks sending marbles
#   wave-menu      Escape to 6 s after the main menu came again
#   menu-puzzle    the Puzzle click through the rules (Continue 3 s after they came) and
#                  the grid (its first puzzle, 6 s after Continue) to 4 s after the puzzle
#                  came
# Each cut is what the game reports: a line of its texture log (KORVEL_TEXTURE_LOG), read as
# it is written and stamped with the wall clock the swap log uses: the name of a screen
# that came ("note screen MainMenu"), or for a build that does not write those, a picture
# the screen asks for as it is made; the wave's "note wave running". A report that does not
# come within its time fails the run. A screenshot of the window at each phase's end is
# kept in the output folder (<run>/<phase>.png) and checked (a drawn picture, not a white
# flash); a run with a failed check is left out of the medians.
# --runs N (default 3) runs; with --versus OLD (a korvel binary or a build folder) the old
# build and this one alternate (old first in odd runs), and both tables and the ratio of
# the medians (this / old) are printed. --game BINARY measures that korvel binary (a frozen
# copy, with korvel-full-detail beside it when it has one) in place of the build's. --cores LIST (default 2,3) pins every program it
# starts to those cores with taskset and sets LP_NUM_THREADS to their number, holding the
# lock /tmp/cores-<list>.lock while it measures. Output (default <build>/phases): per run a
# folder with the swap log, the stamped texture log, the CPU samples, the cuts and the
# screenshots.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=3 cores=2,3 build="$root/build/release" game="" versus="" out=""
usage="usage: phases.sh [--runs N] [--cores LIST] [--build DIR] [--game BINARY] [--versus OLD-BINARY-OR-BUILD] [--out DIR]"
args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --game) game=$(realpath "$2"); shift 2 ;;
    --versus) versus=$(realpath "$2"); shift 2 ;;
    --out) out=$(realpath -m "$2"); shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "phases: --runs takes a whole number above 0" >&2; exit 2; }
[[ "$cores" =~ ^[0-9]+(,[0-9]+)*$ ]] || { echo "phases: --cores takes a list such as 2,3" >&2; exit 2; }

# Pinned, with the cores' lock held, before anything is started.
if [ "${KORVEL_PHASES_PINNED:-}" != "$cores" ]; then
  lock="/tmp/cores-${cores//,/-}.lock"
  n=$(tr ',' '\n' <<<"$cores" | wc -l)
  echo "phases: waiting for $lock" >&2
  exec flock "$lock" taskset -c "$cores" env LP_NUM_THREADS="${LP_NUM_THREADS:-$n}" \
    KORVEL_PHASES_PINNED="$cores" "$0" "${args[@]}"
fi

here="$root/tools/side-by-side"
# shellcheck source=common.sh
source "$here/common.sh"
"$root/tools/need-packages.sh" "The phases tool" xvfb xauth x11-apps xdotool python3

# A build's game and the tool that keeps its picture at full detail: from a build folder,
# or beside a binary (a frozen copy), else the measured build's own.
shim="$build/tools/side-by-side/libkorvel_frame_count.so"
detail_build="$build/tools/side-by-side/korvel-full-detail"
# "binary full-detail-tool" of a build folder or a binary.
program_of() {
  if [ -d "$1" ]; then
    echo "$1/src/app/korvel $1/tools/side-by-side/korvel-full-detail"
  elif [ -x "$(dirname "$1")/korvel-full-detail" ]; then
    echo "$1 $(dirname "$1")/korvel-full-detail"
  else
    echo "$1 $detail_build"
  fi
}
read -r game_new detail_new <<<"$(program_of "${game:-$build}")"
game_old="" detail_old=""
[ -n "$versus" ] && read -r game_old detail_old <<<"$(program_of "$versus")"
for f in "$game_new" "$shim" "$detail_new" ${versus:+"$game_old"}; do
  [ -e "$f" ] || { echo "phases: $f is missing; build it first" >&2; exit 1; }
done

out=${out:-$build/phases}
mkdir -p "$out"
begin_session

phase_names=(start-up menu menu-map map map-wave wave wave-menu menu-puzzle)

# Appends each line of the file, as it is written, to standard output with the wall clock
# at which it was read before it.
stamp_lines() {
  local file=$1 partial="" line fd
  while [ ! -e "$file" ]; do sleep 0.02; done
  exec {fd}<"$file"
  while :; do
    if IFS= read -r line <&"$fd"; then
      printf '%s %s\n' "$EPOCHREALTIME" "$partial$line"
      partial=""
    else
      partial+=$line
      sleep 0.02
    fi
  done
}

# The user + system time of all the process's threads, in clock ticks, ten times a second,
# after the wall clock.
sample_cpu() {
  local pid=$1 line f
  while read -r line <"/proc/$pid/stat" 2>/dev/null; do
    line=${line##*) }
    read -ra f <<<"$line"
    printf '%s %d\n' "$EPOCHREALTIME" "$((f[11] + f[12]))"
    sleep 0.1
  done
}

now() { echo "$EPOCHREALTIME"; }
sleep_until() { local d; d=$(awk -v t="$1" -v n="$EPOCHREALTIME" 'BEGIN { d = t - n; printf "%.3f", (d > 0 ? d : 0) }'); sleep "$d"; }
plus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", a + b }'; }

# Waits for the first texture-log line after `after` that matches the pattern and prints
# its stamp; fails, saying what did not come, after `seconds`.
report() {
  local pattern=$1 after=$2 seconds=$3 what=$4 deadline t
  deadline=$(plus "$(now)" "$seconds")
  while :; do
    t=$(awk -v a="$after" -v p="$pattern" '$1 > a && $0 ~ p { print $1; exit }' "$run_dir/texture.log" 2>/dev/null)
    [ -n "$t" ] && { echo "$t"; return 0; }
    kill -0 "$game_pid" 2>/dev/null || { echo "the game ended while waiting for $what (see $run_dir/game.log)" >&2; return 1; }
    awk -v u="$deadline" -v n="$EPOCHREALTIME" 'BEGIN { exit !(n > u) }' && {
      echo "the game did not report $what within $seconds s (texture log: $run_dir/texture.log)" >&2; return 1; }
    sleep 0.05
  done
}

# Ends a phase: its cut, and a screenshot of the window.
end_phase() {
  echo "$1 $2 $3" >>"$run_dir/cuts"
  xwd -id "$window" -silent >"$run_dir/$1.xwd" 2>/dev/null || true
}

# One run of a build through every phase; the figures go to $run_dir/figures, one phase a
# line: "phase frames fps fpcs median_ms p99_ms worst_ms". Answers non-zero, with the
# reason on standard error, when the run went wrong.
run_once() {
  local game=$1 detail=$2
  mkdir -p "$run_dir/home"
  : >"$run_dir/cuts"
  XDG_DATA_HOME="$run_dir/home" "$detail"
  local t_start
  t_start=$(now)
  XDG_DATA_HOME="$run_dir/home" ALSOFT_DRIVERS=null KORVEL_TEXTURE_LOG="$work/texture.raw" \
    KORVEL_FRAME_TIMES_FILE="$run_dir/swaps" LD_PRELOAD="$shim" \
    "$game" -window >"$run_dir/game.log" 2>&1 </dev/null &
  game_pid=$!
  started+=("$game_pid")
  sample_cpu "$game_pid" >"$run_dir/cpu" &
  started+=("$!")
  rm -f "$work/texture.raw"
  stamp_lines "$work/texture.raw" >"$run_dir/texture.log" &
  stamper=$!
  started+=("$stamper")
  window=$(window_of_pid "$game_pid" "the game" 60) || return 1

  local t m a
  m=$(report "$MENU_REPORT" "$t_start" 90 "the main menu") || return 1
  t=$(plus "$m" 2); sleep_until "$t"; end_phase start-up "$t_start" "$t"
  a=$t; t=$(plus "$a" 5); sleep_until "$t"; end_phase menu "$a" "$t"

  a=$(now); click "$window" 613 266
  m=$(report 'note screen GameMode_|hudMandalaGlass' "$a" 60 "the world map") || return 1
  t=$(plus "$m" 7); sleep_until "$t"; end_phase menu-map "$a" "$t"
  a=$t; t=$(plus "$a" 10); sleep_until "$t"; end_phase map "$a" "$t"

  # The first world (at the bottom of the map), its start screen, then the rules' Continue
  # once they are up; clicked again while the wave has not begun.
  a=$(now); click "$window" 400 463
  m=$(report 'note wave session set up' "$a" 60 "the world's session") || return 1
  local tries=0
  sleep_until "$(plus "$m" 6)"
  until click "$window" 600 456 && m=$(report 'note wave running' "$a" 12 "the wave" 2>/dev/null); do
    tries=$((tries + 1))
    [ $tries -lt 3 ] || { echo "the rules' Continue did not start the wave (texture log: $run_dir/texture.log)" >&2; return 1; }
  done
  end_phase map-wave "$a" "$m"
  a=$m; play "$window" 20 clicks; t=$(plus "$a" 20); sleep_until "$t"
  if awk -v a="$a" -v t="$t" -v p="$MENU_REPORT" '$1 > a && $1 <= t && $0 ~ p { f = 1 } END { exit !f }' "$run_dir/texture.log"; then
    echo "the main menu came back during the wave" >&2; return 1
  fi
  end_phase wave "$a" "$t"

  a=$(now); xdotool key --window "$window" Escape
  m=$(report "$MENU_REPORT" "$a" 60 "the main menu after Escape") || return 1
  t=$(plus "$m" 6); sleep_until "$t"; end_phase wave-menu "$a" "$t"

  # Puzzle, its rules' Continue, the grid's first puzzle.
  a=$(now); click "$window" 614 310
  m=$(report 'guiInfoFrameEnigma' "$a" 60 "the puzzle rules") || return 1
  sleep_until "$(plus "$m" 3)"
  local g; g=$(now); click "$window" 600 456
  report 'note screen MenuEnigma|upload vignettes/Enigma_' "$g" 60 "the puzzle grid" >/dev/null || return 1
  sleep_until "$(plus "$g" 6)"
  g=$(now); click "$window" 453 355
  m=$(report 'note screen KorvelEnigma|upload hudEnigma' "$g" 60 "the puzzle") || return 1
  t=$(plus "$m" 4); sleep_until "$t"; end_phase menu-puzzle "$a" "$t"

  # The swap log trails the program by a quarter of a second.
  sleep 0.5
  kill "$game_pid" 2>/dev/null || true
  wait "$game_pid" 2>/dev/null || true
  kill "$stamper" 2>/dev/null || true

  local failed=0 phase t0 t1 frames med p99 worst
  : >"$run_dir/figures"
  while read -r phase t0 t1; do
    read -r frames med p99 worst <<<"$(interval_frames "$run_dir/swaps" "$t0" "$t1")"
    awk -v p="$phase" -v t0="$t0" -v t1="$t1" -v n="$frames" -v m="$med" -v q="$p99" -v w="$worst" \
      -v hz="$(getconf CLK_TCK)" '
      # The CPU ticks at a moment, between the two samples around it.
      function ticks_at(t,    i) {
        for (i = 2; i <= ns; ++i) if (st[i] >= t) return ct[i - 1] + (ct[i] - ct[i - 1]) * (t - st[i - 1]) / (st[i] - st[i - 1])
        return ct[ns]
      }
      { st[++ns] = $1; ct[ns] = $2 }
      END {
        c = (ticks_at(t1) - ticks_at(t0)) / hz
        printf "%s %d %.1f %.1f %s %s %s\n", p, n, n / (t1 - t0), (c > 0 ? n / c : 0), m, q, w
      }' "$run_dir/cpu" >>"$run_dir/figures"
  done <"$run_dir/cuts"
  for phase in "${phase_names[@]}"; do
    [ -e "$run_dir/$phase.xwd" ] || { echo "no screenshot of $phase" >&2; failed=1; continue; }
    python3 "$here/shot_check.py" drawn "$run_dir/$phase.xwd" "$run_dir/$phase.png" >&2 || failed=1
    rm -f "$run_dir/$phase.xwd"
  done
  return $failed
}

# The main menu's coming: the screen's name in the log, or for a build that does not write
# it there, its background picture (asked for as the screen is made, in the same frame).
MENU_REPORT='note screen MainMenu|guiMainMenuFractalBG'

# Prints a run's table with the ratios to its wave: of the frames per second and per
# CPU-second, of the median and 99th-percentile frame, and of the worst frame to the wave's
# 99th percentile.
print_run() {
  awk '
    { p[NR] = $1; n[NR] = $2; fps[NR] = $3; fpcs[NR] = $4; m[NR] = $5; q[NR] = $6; w[NR] = $7; if ($1 == "wave") r = NR }
    END {
      printf "  %-12s %6s %6s %6s %7s %7s %8s   %s\n", "phase", "frames", "fps", "fpcs", "med_ms", "p99_ms", "worst_ms", "ratios to the wave: fps fpcs med p99, worst to p99"
      for (i = 1; i <= NR; ++i)
        printf "  %-12s %6d %6.1f %6.1f %7.1f %7.1f %8.1f   %5.2f %5.2f %5.2f %5.2f %5.2f\n", p[i], n[i], fps[i], fpcs[i], m[i], q[i], w[i],
               fps[i] / fps[r], (fpcs[r] > 0 ? fpcs[i] / fpcs[r] : 0), m[i] / m[r], q[i] / q[r], w[i] / q[r]
    }' "$1"
}

# The median over the good runs of each phase's figures: "phase frames fps fpcs med p99 worst".
medians_of() {
  local who=$1 phase col
  for phase in "${phase_names[@]}"; do
    printf '%s' "$phase"
    for col in 2 3 4 5 6 7; do
      printf ' %s' "$(cat "$work/good-$who" 2>/dev/null | while read -r d; do awk -v p="$phase" -v c="$col" '$1 == p { print $c }' "$d/figures"; done | median)"
    done
    echo
  done
}

echo "phases on cores $cores (LP_NUM_THREADS=${LP_NUM_THREADS:-unset}), load $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$runs"); do
  order="new"
  if [ -n "$versus" ]; then order="old new"; [ $((run % 2)) -eq 0 ] && order="new old"; fi
  for who in $order; do
    run_dir="$out/$who-$run"
    rm -rf "$run_dir"; mkdir -p "$run_dir"
    game=$game_new detail=$detail_new
    [ "$who" = old ] && game=$game_old detail=$detail_old
    load=$(cut -d' ' -f1 /proc/loadavg)
    if run_once "$game" "$detail" 2>"$run_dir/problems"; then
      echo "$run_dir" >>"$work/good-$who"
      echo "run $run, $who build ($game), load $load:"
      print_run "$run_dir/figures"
    else
      kill "$game_pid" "$stamper" 2>/dev/null || true
      echo "run $run, $who build: failed, left out: $(tr '\n' ' ' <"$run_dir/problems")"
    fi
  done
done

for who in old new; do
  [ -s "$work/good-$who" ] || continue
  medians_of "$who" >"$work/medians-$who"
  echo "median over $(wc -l <"$work/good-$who") good runs of the $who build:"
  print_run "$work/medians-$who"
done
if [ -s "$work/good-old" ] && [ -s "$work/good-new" ]; then
  echo "new / old, of the medians:"
  paste -d' ' "$work/medians-new" "$work/medians-old" | awk '
    BEGIN { printf "  %-12s %6s %6s %7s %7s %8s\n", "phase", "fps", "fpcs", "med", "p99", "worst" }
    { printf "  %-12s %6.2f %6.2f %7.2f %7.2f %8.2f\n", $1, $3 / $10, ($11 > 0 ? $4 / $11 : 0), $5 / $12, $6 / $13, $7 / $14 }'
fi
[ -s "$work/good-new" ] || [ -s "$work/good-old" ] || { echo "phases: no run completed" >&2; exit 1; }
echo "swap logs, texture logs, cuts and screenshots: $out"
