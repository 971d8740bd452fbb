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

# The command's output goes on as it comes (CTest takes both streams as one), and to a file
# for the check below.
run() {
  DISPLAY=":$number" "$@" 2>&1 | tee "$work/output"
  return "${PIPESTATUS[0]}"
}
run "$@"
status=$?
# Under the sanitizers the leak checker itself now and then crashes while it stops the threads
# of a program that drew with GL ("Tracer caught signal 11"), once its tests have run and
# before it has looked at a single allocation: that says nothing of the program, so if no
# test failed, such a run is made once more. A leak the checker finds is reported in other
# words and fails.
if [ "$status" -ne 0 ] && grep -q "LeakSanitizer has encountered a fatal error" "$work/output" &&
   ! grep -q "^\[  FAILED  \]" "$work/output"; then
  echo "with-xvfb.sh: the leak checker failed without checking; running the command once more"
  run "$@"
  status=$?
fi
exit "$status"
