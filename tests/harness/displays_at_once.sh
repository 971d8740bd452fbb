#!/usr/bin/env bash
# displays_at_once.sh <with-xvfb.sh> [count]: starts count end-to-end runs at once, as a
# parallel CTest does; each must reach a display of its own at the size the tests expect,
# and the runner must hand back the command's exit status.
set -u
runner=$1
count=${2:-16}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Each run holds its display until every run has one (or 60 s have passed): a run that ended
# early would free its number for a later server, and on a busy machine the servers start
# seconds apart, so a number seen twice would say nothing of the runner.
mkdir "$out/up"
for i in $(seq 1 "$count"); do
  "$runner" sh -c 'xdotool getdisplaygeometry && echo "display $DISPLAY" && touch "$0/$1" &&
    n=0; while [ "$(ls "$0" | wc -l)" -lt "$2" ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done; exit 3' \
    "$out/up" "$i" "$count" > "$out/$i" 2>&1 &
  echo $! > "$out/$i.pid"
done
failed=0
for i in $(seq 1 "$count"); do
  wait "$(cat "$out/$i.pid")"
  status=$?
  if [ "$status" -ne 3 ] || ! grep -qx "1000 700" "$out/$i"; then
    echo "run $i: status $status:" >&2
    cat "$out/$i" >&2
    failed=$((failed + 1))
  fi
done
distinct=$(cat "$out"/[0-9]* | grep '^display ' | sort -u | wc -l)
echo "$count runs at once: $failed failed, $distinct distinct displays"
[ "$failed" -eq 0 ] && [ "$distinct" -eq "$count" ]
