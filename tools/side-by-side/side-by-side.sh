#!/usr/bin/env bash
# side-by-side.sh [--pairs N] [--seconds S] [--build DIR] [--versus DIR] [--out DIR]: plays
# the first Strategy wave of the real game and the first level of Debian's neverball in
# turn, N pairs (default 12) of S seconds each (default 20), on one virtual screen
# (1000x700x24, both in 800x500 windows, Mesa's software renderer), and prints for each run
# its frames per second, frames per processor-second (user and system time of all its
# threads), peak resident memory and private memory, its median and 99th-percentile frame
# over the measured seconds and its worst frame from the click that starts play (the
# rules' Continue; the peer's level start) to the end of the measured seconds, with how
# many seconds after that click it fell; then the median of the pair ratios (game / peer)
# of each figure, the median over the pairs of each one's frames, and the machine's load.
# Alternating the two and comparing within pairs keeps the machine's changing load out of
# the ratios. With --versus, the other program is the game of another build (an older
# commit's), played the same way, so that two builds are compared in the same pairs.
# The game is driven with the mouse through its menus (Strategy, the first world, the rules'
# Continue) and turned and clicked during the measured seconds; the peer gets the same
# mouse motion. The game keeps its full picture (tools/side-by-side/korvel-full-detail
# answers its frame-rate test beforehand). Frames are counted, and each swap's time logged,
# by a small library preloaded into both programs
# (build/.../tools/side-by-side/libkorvel_frame_count.so). Installs neverball and the X
# tools when missing (as root). Each window is found by the process that opened it; a
# program whose window does not come within 30 s stops the tool. A screenshot of each run's
# end goes to --out (default <build>/side-by-side) and is checked: the peer's must show its
# level's timer and coin count, and the game must have reported its wave running (in its
# texture log) and no main menu since; a pair with a run that fails its check is left out
# of the medians. Pin it with taskset to measure on chosen cores: every program it starts
# runs where it runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=common.sh
source "$root/tools/side-by-side/common.sh"
pairs=12 seconds=20 build="$root/build/release" versus="" out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --pairs) pairs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --versus) versus=$(cd "$2" && pwd); shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: side-by-side.sh [--pairs N] [--seconds S] [--build DIR] [--versus DIR] [--out DIR]" >&2; exit 2 ;;
  esac
done
[[ "$pairs" =~ ^[1-9][0-9]*$ && "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "side-by-side: --pairs and --seconds take whole numbers above 0" >&2; exit 2; }
game="$build/src/app/korvel"
shim="$build/tools/side-by-side/libkorvel_frame_count.so"
full_detail="$build/tools/side-by-side/korvel-full-detail"
for f in "$game" "$shim" "$full_detail" ${versus:+"$versus/src/app/korvel"}; do
  [ -e "$f" ] || { echo "side-by-side: $f is missing; build it first" >&2; exit 1; }
done

"$root/tools/need-packages.sh" "The side-by-side" neverball xvfb xauth x11-apps xdotool python3
peer=$(command -v neverball || echo /usr/games/neverball)

out=${out:-$build/side-by-side}
mkdir -p "$out"
begin_session

# The frames counted so far (0 before the first written count).
frames_now() { awk '{print $1; exit}' "$1" 2>/dev/null || echo 0; }
# User + system time of the process and all its threads, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Runs one program through its menus to play, measures, and prints
# "fps fpcs hwm_kb private_kb median_ms p99_ms worst_ms worst_at_s check", the check "ok"
# or what the run's end showed instead. The game is the build's, or for "peer" with
# --versus, the other build's. A window that does not come stops the tool.
measure() {
  local which=$1 run=$2 count="$work/$1-$2.frames" times="$work/$1-$2.times" pid id go
  local home="$work/home-$1-$2" texture="$work/$1-$2.texture" kind=game
  mkdir -p "$home"
  if [ "$which" = game ] || [ -n "$versus" ]; then
    local from=$build
    [ "$which" = peer ] && from=$versus
    # Full texture detail whatever the load: the start-up frame-rate test would lower it
    # quietly on a busy machine, and the run would no longer be the one compared.
    XDG_DATA_HOME="$home" "$from/tools/side-by-side/korvel-full-detail"
    XDG_DATA_HOME="$home" ALSOFT_DRIVERS=null KORVEL_FRAME_COUNT_FILE="$count" \
      KORVEL_FRAME_TIMES_FILE="$times" LD_PRELOAD="$shim" KORVEL_TEXTURE_LOG="$texture" \
      "$from/src/app/korvel" -window >"$out/$which-$run.log" 2>&1 &
    pid=$!
    id=$(window_of_pid "$pid" "the game ($from)" 30 2>"$work/stop") || { kill "$pid" 2>/dev/null; return 0; }
    rm -f "$work/stop"
    # The splash screens lead to the main menu by themselves; then Strategy, the first
    # world at the bottom of the map, and the rules' Continue (points of the 120 x 75
    # virtual screen: (32, 2.5), (0, 32), (30, 31)).
    sleep 12
    click "$id" 613 266; sleep 5
    click "$id" 400 463; sleep 6
    go=$(date +%s.%N)
    click "$id" 600 456; sleep 8
  else
    mkdir -p "$home/.neverball"
    printf 'fullscreen 0\nwidth 800\nheight 500\naniso 0\nvsync 0\n' >"$home/.neverball/neverballrc"
    HOME="$home" ALSOFT_DRIVERS=null KORVEL_FRAME_COUNT_FILE="$count" \
      KORVEL_FRAME_TIMES_FILE="$times" LD_PRELOAD="$shim" \
      "$peer" >"$out/$which-$run.log" 2>&1 &
    pid=$!
    kind=peer
    id=$(window_of_pid "$pid" "the peer ($peer)" 30 2>"$work/stop") || { kill "$pid" 2>/dev/null; return 0; }
    rm -f "$work/stop"
    sleep 4
    # Play, (the player's name when asked), Neverball Easy, level 01, start.
    click "$id" 400 197; sleep 2
    click "$id" 260 280; sleep 1
    click "$id" 503 389; sleep 2
    click "$id" 221 92; sleep 2
    click "$id" 77 84; sleep 2
    go=$(date +%s.%N)
    click "$id" 400 250; sleep 2
  fi
  # A program that is gone (no display, a crash) gives no figures; its log says why.
  if ! kill -0 "$pid" 2>/dev/null; then echo "0 0 0 0 0 0 0 0 gone"; return; fi
  local f0 c0 t0 f1 c1 t1
  f0=$(frames_now "$count"); c0=$(cpu_ticks "$pid"); t0=$(date +%s.%N)
  if [ "$which" = game ] || [ -n "$versus" ]; then play "$id" "$seconds" clicks; else play "$id" "$seconds"; fi
  f1=$(frames_now "$count"); c1=$(cpu_ticks "$pid"); t1=$(date +%s.%N)
  xwd -id "$id" -silent >"$work/shot.xwd" || true
  if ! kill -0 "$pid" 2>/dev/null; then echo "0 0 0 0 0 0 0 0 gone"; return; fi
  local hwm private
  hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
  private=$(awk '/^Private_(Clean|Dirty)/ {s += $2} END {print s}' "/proc/$pid/smaps_rollup")
  # The swap log trails the program by a quarter of a second: wait until it has passed
  # the measured seconds' end (two seconds at most) before the program goes.
  for _ in $(seq 20); do
    awk -v t1="$t1" '{ last = $1 } END { exit !(last >= t1) }' "$times" 2>/dev/null && break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  cp "$times" "$out/$which-$run.times" 2>/dev/null || true
  echo "start of play $go, measured seconds $t0 to $t1" >"$out/$which-$run.marks"
  local check
  check=$(end_check "$kind" "$work/shot.xwd" "$out/$which-$run.png" "$texture")
  local hz frames
  hz=$(getconf CLK_TCK)
  frames=$(frame_figures "$times" "$go" "$t0" "$t1")
  awk -v f="$((f1 - f0))" -v c="$((c1 - c0))" -v t0="$t0" -v t1="$t1" -v hz="$hz" -v h="$hwm" -v p="$private" -v fr="$frames" \
    -v ok="$check" 'BEGIN { printf "%.2f %.2f %d %d %s %s\n", f / (t1 - t0), (c > 0 ? f / (c / hz) : 0), h, p, fr, ok }'
}

# "ok" when the run's last screenshot shows what was measured: the peer in its level, the
# game drawing and, by its texture log, in its wave (running, and no main menu since);
# else a word for what went wrong. The screenshot is kept as a PNG.
end_check() {
  local kind=$1 shot=$2 png=$3 texture=$4
  if [ "$kind" = peer ]; then
    python3 "$root/tools/side-by-side/shot_check.py" peer-level "$shot" "$png" >&2 || { echo not-in-level; return; }
  else
    python3 "$root/tools/side-by-side/shot_check.py" drawn "$shot" "$png" >&2 || { echo not-drawn; return; }
    awk '/note wave running/ { running = 1; menu = 0 } /note screen MainMenu|guiMainMenuFractalBG/ && running { menu = 1 }
         END { exit !(running && !menu) }' "$texture" 2>/dev/null || { echo not-in-wave; return; }
  fi
  echo ok
}

# From a swap log (one time a line): "median_ms p99_ms worst_ms worst_at_s", the median and
# 99th percentile of the frames that ended inside the measured seconds [t0, t1], and the
# longest frame that ended after the click at `go` and by t1, with its end in seconds after
# the click. A frame is the time from one swap to the next.
frame_figures() {
  local frames med p99 worst
  read -r frames med p99 worst <<<"$(interval_frames "$1" "$3" "$4")"
  awk -v go="$2" -v t1="$4" -v m="$med" -v q="$p99" '
    NR > 1 && $1 > go && $1 <= t1 && $1 - prev > worst { worst = $1 - prev; at = $1 - go }
    { prev = $1 }
    END { printf "%s %s %.1f %.1f\n", m, q, 1000 * worst, at }' "$1" 2>/dev/null || echo "0 0 0 0"
}

[ -n "$versus" ] && echo "peer: the game of $versus"
printf "%-5s %-5s %8s %8s %9s %9s %7s %7s %8s %6s %-5s %s\n" pair who fps fpcs hwm_MB priv_MB med_ms p99_ms worst_ms at_s load check
: >"$work/ratios"
: >"$work/frames"
for pair in $(seq "$pairs"); do
  # Alternate which one goes first, so that neither always follows the other's load.
  order="game peer"; [ $((pair % 2)) -eq 0 ] && order="peer game"
  for who in $order; do
    load=$(cut -d' ' -f1 /proc/loadavg)
    read -r fps fpcs hwm private med p99 worst at check <<<"$(measure "$who" "$pair")"
    if [ -s "$work/stop" ]; then echo "side-by-side: $(cat "$work/stop"); stopped" >&2; exit 1; fi
    awk -v a="$pair" -v b="$who" -v c="$fps" -v d="$fpcs" -v e="$hwm" -v f="$private" -v g="$load" \
      -v m="$med" -v q="$p99" -v w="$worst" -v t="$at" -v k="$check" \
      'BEGIN { printf "%-5s %-5s %8s %8s %9.1f %9.1f %7s %7s %8s %6s %-5s %s\n", a, b, c, d, e / 1024, f / 1024, m, q, w, t, g, k }'
    eval "${who}_fps=$fps ${who}_fpcs=$fpcs ${who}_hwm=$hwm ${who}_private=$private ${who}_med=$med ${who}_p99=$p99 ${who}_worst=$worst ${who}_check=$check"
  done
  # A pair with a failed run, or one whose end did not show what was measured, is left out
  # of the medians.
  if [ "$game_check" != ok ] || [ "$peer_check" != ok ]; then
    echo "pair $pair left out: game $game_check, peer $peer_check (see $out/*-$pair.png and .log)"
    continue
  fi
  echo "$game_fps $peer_fps $game_fpcs $peer_fpcs $game_hwm $peer_hwm $game_private $peer_private" |
    awk '{ printf "%.4f %.4f %.4f %.4f\n", ($2 > 0 ? $1 / $2 : 0), ($4 > 0 ? $3 / $4 : 0), ($6 > 0 ? $5 / $6 : 0), ($8 > 0 ? $7 / $8 : 0) }' >>"$work/ratios"
  echo "$game_med $peer_med $game_p99 $peer_p99 $game_worst $peer_worst" >>"$work/frames"
done
[ -s "$work/ratios" ] || { echo "side-by-side: no pair completed" >&2; exit 1; }
column_range() { cut -d' ' -f"$1" "$2" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3f-%.3f", lo, hi }'; }
echo "median of the pair ratios (game / peer) over $(wc -l <"$work/ratios") pairs (range):"
printf "  frames per second        %.3f (%s)\n" "$(cut -d' ' -f1 "$work/ratios" | median)" "$(column_range 1 "$work/ratios")"
printf "  frames per CPU-second    %.3f (%s)\n" "$(cut -d' ' -f2 "$work/ratios" | median)" "$(column_range 2 "$work/ratios")"
printf "  peak resident memory     %.3f (%s)\n" "$(cut -d' ' -f3 "$work/ratios" | median)" "$(column_range 3 "$work/ratios")"
printf "  private memory           %.3f (%s)\n" "$(cut -d' ' -f4 "$work/ratios" | median)" "$(column_range 4 "$work/ratios")"
echo "median over the pairs, game / peer, in ms:"
printf "  median frame             %.1f / %.1f\n" "$(cut -d' ' -f1 "$work/frames" | median)" "$(cut -d' ' -f2 "$work/frames" | median)"
printf "  99th-percentile frame    %.1f / %.1f\n" "$(cut -d' ' -f3 "$work/frames" | median)" "$(cut -d' ' -f4 "$work/frames" | median)"
printf "  worst frame from start   %.1f / %.1f\n" "$(cut -d' ' -f5 "$work/frames" | median)" "$(cut -d' ' -f6 "$work/frames" | median)"
echo "screenshots, swap logs and their marks: $out"
