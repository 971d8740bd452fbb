#!/usr/bin/env bash
# displays_at_once.sh <with-xvfb.sh> [count]: starts count end-to-end runs at once, as a
# parallel CTest does; each must reach a display of its own at the size the tests expect,
# and the runner must hand back the command's exit status.
set -u
runner=$1
count=${2:-16}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for i in $(seq 1 "$count"); do
  "$runner" sh -c 'xdotool getdisplaygeometry && echo "display $DISPLAY" && exit 3' > "$out/$i" 2>&1 &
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
distinct=$(cat "$out"/* | grep '^display ' | sort -u | wc -l)
echo "$count runs at once: $failed failed, $distinct distinct displays"
[ "$failed" -eq 0 ] && [ "$distinct" -eq "$count" ]
