#!/bin/sh
# Clicks the right-hand button of the two-button window and checks that it was the one
# that reported the click. Each step waits for the program to show it has seen the last:
# the window shown, the pointer over the button, the button down; on a loaded machine a
# frame can take longer than any fixed pause.
set -eu
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$1" "$2" >"$out" &
pid=$!

# wait_for <what> <command...>: runs the command every 0.1 s until it succeeds; fails when
# the program ends first or after 60 s.
wait_for() {
  what=$1; shift
  for _ in $(seq 1 600); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || { cat "$out"; echo "the program ended before $what"; exit 1; }
    sleep 0.1
  done
  cat "$out"; echo "no $what after 60 s"; kill "$pid" 2>/dev/null; exit 1
}
said() { grep -qx "$1" "$out"; }
shown() { id=$(xdotool search --onlyvisible --name "Korvel widget buttons" 2>/dev/null | head -n 1) && [ -n "$id" ]; }

id=""
wait_for "its window was shown" shown
xdotool windowfocus --sync "$id" || true
# The right button's centre: x = 400 + 30/120*800, y = 250 + 10/75*500. The pointer moves
# by a pixel to and fro until the program has seen it arrive, in case the first motion came
# before it was reading events.
x=600
xdotool mousemove --window "$id" $x 317
moved() { said "hover right" || { x=$((1201 - x)); xdotool mousemove --window "$id" $x 317; false; }; }
wait_for "the pointer over the right button" moved
xdotool mousedown 1
wait_for "the button down" said press
xdotool mouseup 1
wait "$pid" || true
cat "$out"
grep -qx "click right" "$out"
