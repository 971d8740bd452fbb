#!/usr/bin/env bash
# Starts a copy of the game through PATH from another folder, with a broken variables file
# beside it: the game must find its own folder, warn once about that file, and exit 0.
set -euo pipefail
korvel=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$korvel" "$dir/korvel"
printf '(default-language: french\n' > "$dir/Korvel.var"
cd /
status=0
PATH="$dir:$PATH" korvel 2> "$dir/stderr" < /dev/null || status=$?
cat "$dir/stderr"
[ "$status" -eq 0 ] || { echo "exit status $status, expected 0"; exit 1; }
[ "$(grep -c "$dir/Korvel.var" "$dir/stderr")" -eq 1 ] || { echo "expected one warning naming $dir/Korvel.var"; exit 1; }
