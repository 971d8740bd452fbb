# Sourced by side-by-side.sh and phases.sh: a display of their own, windows found by the
# process that made them, clicks into them, and the figures of a swap log.

# A scratch folder ($work) removed at exit, with the processes listed in `started` ended,
# and a display of its own.
begin_session() {
  work=$(mktemp -d)
  started=()
  trap end_session EXIT
  start_display "$work/xvfb.log"
  started+=("$display_pid")
}
end_session() {
  for p in "${started[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}

# Starts Xvfb (1000x700x24) on a free display of its own, exports DISPLAY and sets
# display_pid to the server's process id. Fails when the server gives no display within
# five seconds.
start_display() {
  local log=$1 fifo number=""
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1000x700x24 -nolisten tcp 3>"$fifo" >"$log" 2>&1 &
  display_pid=$!
  read -r -t 5 number <"$fifo" || true
  rm -f "$fifo"
  [ -n "$number" ] || { echo "no X display: Xvfb said $(tail -n 3 "$log")" >&2; return 1; }
  export DISPLAY=":$number"
}

# The window of a started process: waits up to `seconds` (default 30) for a window of
# that process that has a size (the program's own, not a helper window of a toolkit) and
# prints its id. Fails, saying so, when the process ended or no window came.
window_of_pid() {
  local pid=$1 what=$2 seconds=${3:-30} id w
  local until=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$until" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "$what ended before it opened a window" >&2; return 1; }
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      if xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: [1-9]'; then id=$w; break; fi
    done
    [ -n "${id:-}" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  echo "$what opened no window within $seconds s" >&2
  return 1
}

# A click at a point of the window (its own coordinates).
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

# The mouse in slow circles over the middle of the window for the given seconds of the
# wall clock, a click every two seconds with "clicks".
play() {
  local id=$1 i=0 end=$((${EPOCHREALTIME/./} + $2 * 1000000))
  while [ "${EPOCHREALTIME/./}" -lt "$end" ]; do
    local x y
    x=$(awk -v i=$i 'BEGIN { printf "%d", 400 + 120 * cos(i / 15) }')
    y=$(awk -v i=$i 'BEGIN { printf "%d", 250 + 80 * sin(i / 15) }')
    xdotool mousemove --window "$id" "$x" "$y"
    [ $((i % 20)) -eq 19 ] && [ "${3:-}" = clicks ] && xdotool click 1
    sleep 0.1
    i=$((i + 1))
  done
}

# From a swap log (one time a line) and the interval [t0, t1]: "frames median_ms p99_ms
# worst_ms", over the frames that ended inside it (a frame is the time from one swap to the
# next). "0 0 0 0" when none did.
interval_frames() {
  awk -v t0="$2" -v t1="$3" '
    NR > 1 && $1 > t0 && $1 <= t1 { d[++n] = $1 - prev }
    { prev = $1 }
    END {
      if (n == 0) { print "0 0 0 0"; exit }
      for (i = 2; i <= n; ++i) { x = d[i]; for (j = i - 1; j >= 1 && d[j] > x; --j) d[j + 1] = d[j]; d[j + 1] = x }
      med = n % 2 ? d[(n + 1) / 2] : (d[n / 2] + d[n / 2 + 1]) / 2
      k = int(0.99 * n + 0.999999); if (k < 1) k = 1; if (k > n) k = n
      printf "%d %.1f %.1f %.1f\n", n, 1000 * med, 1000 * d[k], 1000 * d[n]
    }' "$1" 2>/dev/null || echo "0 0 0 0"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
