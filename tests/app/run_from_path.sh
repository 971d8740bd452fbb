#!/usr/bin/env bash
# Starts a copy of the game through PATH from another folder, with a broken variables file
# beside it and no display to open a window on: the game must find its own folder, warn
# once about that file, say why it cannot open its window, and exit 1.
set -euo pipefail
korvel=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$korvel" "$dir/korvel"
printf '(default-language: french\n' > "$dir/Korvel.var"
cd /
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_DATA_HOME="$dir/data" PATH="$dir:$PATH" \
  korvel 2> "$dir/stderr" < /dev/null || status=$?
cat "$dir/stderr"
[ "$status" -eq 1 ] || { echo "exit status $status, expected 1"; exit 1; }
[ "$(grep -c "$dir/Korvel.var" "$dir/stderr")" -eq 1 ] || { echo "expected one warning naming $dir/Korvel.var"; exit 1; }
grep -qi "window" "$dir/stderr" || { echo "expected the reason the window could not open"; exit 1; }
