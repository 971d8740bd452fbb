#!/bin/sh
# Clicks the right-hand button of the two-button window and checks that it was the one
# that reported the click; the button is held for a few frames, as a player would.
set -eu
out=$(mktemp)
"$1" "$2" >"$out" &
pid=$!
id=$(xdotool search --sync --name "Korvel widget buttons" | head -n 1)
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
