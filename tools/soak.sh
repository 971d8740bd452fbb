#!/usr/bin/env bash
# soak.sh <korvel> [minutes] [sample-seconds]: plays the real program under its own Xvfb for
# the given time with scripted input (the mouse turning the planet, clicks sending marbles,
# space pausing and resuming), samples its resident memory and counts the lines it writes
# to standard error, then prints the curve and the growth after the first five minutes,
# of the resident memory and of its anonymous part (the heap and other private memory;
# the rest is file pages, which the kernel drops and reads again as it likes).
# The program is played as a player plays it: through the main menu into the first
# Strategy world, and into it again whenever a finished world brings the menus back.
# A developer tool, not a test: a 30-minute run takes 30 minutes. When the program ends (a
# game over, a crash) it is counted and started again.
set -euo pipefail
korvel=$(realpath "${1:?usage: soak.sh <korvel> [minutes] [sample-seconds]}")
minutes=${2:-30}
every=${3:-30}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "soak.sh needs $tool (tools/deps.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it on the descriptor.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1000x700x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
export XDG_DATA_HOME="$work/data" ALSOFT_DRIVERS=null

starts=0
window=""
start_game() {
  starts=$((starts + 1))
  "$korvel" -window 2>> "$work/stderr" > /dev/null < /dev/null &
  game_pid=$!
  window=""
  for _ in $(seq 1 150); do
    window=$(xdotool search --pid "$game_pid" 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.2
  done
  enter_world
}

# From the main menu into the first Strategy world, as a player goes: the splash screens
# first, then Strategy, then the world symbol at the bottom of the map, then Continue on
# the rules shown before a first game (800 x 500 window).
click_at() {
  xdotool mousemove --window "$window" "$1" "$2" 2>/dev/null || true
  sleep 0.3
  xdotool click --window "$window" 1 2>/dev/null || true
}
enter_world() {
  [ -n "$window" ] || return 0
  sleep 10
  click_at 613 266
  sleep 7
  click_at 400 463
  sleep 5
  click_at 600 456
  sleep 6
}

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
anon_kb() { awk '/^RssAnon:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
lines() { [ -f "$work/stderr" ] && wc -l < "$work/stderr" || echo 0; }

# One step of play, a few seconds long: the mouse circles the window's middle, a click
# sends, and now and then space pauses and resumes.
step=0
play_step() {
  step=$((step + 1))
  [ -n "$window" ] || return 0
  local i x y
  for i in $(seq 0 11); do
    x=$(awk -v i="$i" -v s="$step" 'BEGIN { printf "%d", 500 + 220 * cos((i + s) * 0.52) }')
    y=$(awk -v i="$i" -v s="$step" 'BEGIN { printf "%d", 350 + 150 * sin((i + s) * 0.52) }')
    xdotool mousemove --window "$window" "$x" "$y" 2>/dev/null || true
    sleep 0.1
  done
  xdotool click --window "$window" 1 2>/dev/null || true
  # A world that ended went back to the menus: the same clicks lead in again (in a wave
  # they only send two marbles).
  if [ $((step % 60)) -eq 0 ]; then
    enter_world
  fi
  if [ $((step % 10)) -eq 0 ]; then
    xdotool key --window "$window" space 2>/dev/null || true
    sleep 2
    xdotool key --window "$window" space 2>/dev/null || true
  fi
  sleep 1
}

start_game
begin=$(date +%s)
end=$((begin + minutes * 60))
next_sample=$begin
samples=()
printf '%8s %10s %10s %12s %8s\n' "seconds" "RSS(MB)" "anon(MB)" "stderr-lines" "starts"
while [ "$(date +%s)" -lt "$end" ]; do
  if ! kill -0 "$game_pid" 2>/dev/null; then
    wait "$game_pid" 2>/dev/null || true
    start_game
  fi
  now=$(date +%s)
  if [ "$now" -ge "$next_sample" ]; then
    rss=$(rss_kb "$game_pid")
    anon=$(anon_kb "$game_pid")
    t=$((now - begin))
    samples+=("$t $rss $anon")
    printf '%8d %10.1f %10.1f %12d %8d\n' "$t" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" \
      "$(awk -v k="$anon" 'BEGIN { print k / 1024 }')" "$(lines)" "$starts"
    next_sample=$((now + every))
  fi
  play_step
done

# The growth after the first five minutes, told two ways: from the first sample at or after
# five minutes to the last one, and from the median of the samples in minute six to the
# median of those in the last five minutes. A single sample moves with what the allocator
# happens to have handed back to the system at that moment; the medians do not.
printf '%s\n' "${samples[@]}" | awk -v starts="$starts" -v diag="$(lines)" '
  function median(v, n,    i, j, x) {
    for (i = 2; i <= n; ++i) { x = v[i]; for (j = i - 1; j >= 1 && v[j] > x; --j) v[j + 1] = v[j]; v[j + 1] = x }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  function medians(col, label,    i, nb, ne, b, e, mb, me) {
    nb = ne = 0
    for (i = 1; i <= NR; ++i) {
      if (t[i] >= 300 && t[i] < 360) b[++nb] = col == 2 ? r[i] : a[i]
      if (t[i] >= t[NR] - 300 && t[i] >= 360) e[++ne] = col == 2 ? r[i] : a[i]
    }
    if (nb == 0 || ne == 0) return
    mb = median(b, nb); me = median(e, ne)
    if (mb > 0)
      printf "%s, median of minute six: %.1f MB, of the last five minutes: %.1f MB, growth %.2f %%\n",
             label, mb / 1024, me / 1024, 100 * (me - mb) / mb
  }
  { t[NR] = $1; r[NR] = $2; a[NR] = $3 }
  END {
    base = 0
    for (i = 1; i <= NR; ++i) if (t[i] >= 300) { base = i; break }
    if (base == 0 || base == NR) { printf "run shorter than five minutes and one sample: no growth figure\n" }
    else printf "RSS after five minutes: %.1f MB, at the end: %.1f MB, growth %.2f %%\n",
                r[base] / 1024, r[NR] / 1024, 100 * (r[NR] - r[base]) / r[base]
    if (base > 0 && base < NR && a[base] > 0)
      printf "anonymous after five minutes: %.1f MB, at the end: %.1f MB, growth %.2f %%\n",
             a[base] / 1024, a[NR] / 1024, 100 * (a[NR] - a[base]) / a[base]
    if (base > 0 && base < NR) { medians(2, "RSS"); medians(3, "anonymous") }
    printf "program starts: %d, diagnostic lines on standard error: %d\n", starts, diag
    if (starts > 1) printf "the program was started again: the curve spans more than one process\n"
  }'
if [ -s "$work/stderr" ]; then
  echo "first diagnostic lines:"
  sort "$work/stderr" | uniq -c | sort -rn | head -n 10
fi
