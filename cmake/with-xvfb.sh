#!/usr/bin/env bash
# with-xvfb.sh <command> [args...]: runs the command with DISPLAY on an X server of its own
# (1000 x 700 x 24) and ends the server after it, with the command's exit status.
# The server picks a free display number itself and writes it on a descriptor: probing for a
# free number first and starting the server on it after is a race that tests started
# together lose, two of them on one number and one with no display at all.
set -u
[ $# -ge 1 ] || { echo "usage: with-xvfb.sh <command> [args...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "with-xvfb.sh needs Xvfb (tools/deps.sh installs it)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/korvel-xvfb.XXXXXX") || exit 2
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# -noreset: a server left without clients resets itself, and a program a test starts right
# after the last one ended would find no display while it does.
# Through a FIFO, the read below waits for the number (written once the server accepts
# connections) and ends at once if the server dies before writing it.
mkfifo "$work/display" || exit 2
Xvfb -displayfd 3 -screen 0 1000x700x24 -nolisten tcp -noreset 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
number=""
read -r -t 30 number < "$work/display"
if [ -z "$number" ]; then
  echo "with-xvfb.sh: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 2
fi

DISPLAY=":$number" "$@"
status=$?
exit "$status"
