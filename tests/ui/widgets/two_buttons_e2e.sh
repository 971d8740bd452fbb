#!/bin/sh
# Clicks the right-hand button of the two-button window and checks that it was the one
# that reported the click; the button is held for a few frames, as a player would.
set -eu
out=$(mktemp)
"$1" "$2" >"$out" &
pid=$!
# Waits for the window, but not for one that will never come (the program ended first).
id=""
for _ in $(seq 1 200); do
  id=$(xdotool search --name "Korvel widget buttons" 2>/dev/null | head -n 1 || true)
  [ -n "$id" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$out"; echo "the program ended before its window opened"; exit 1; }
  sleep 0.1
done
[ -n "$id" ] || { echo "no window after 20 s"; kill "$pid" 2>/dev/null; exit 1; }
xdotool windowfocus --sync "$id" || true
# The right button's centre: x = 400 + 30/120*800, y = 250 + 10/75*500.
xdotool mousemove --window "$id" 600 317
sleep 0.5
xdotool mousemove --window "$id" 601 317
sleep 0.5
xdotool mousedown 1
sleep 0.3
xdotool mouseup 1
wait "$pid" || true
cat "$out"
grep -qx "click right" "$out"
