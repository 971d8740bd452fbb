#!/usr/bin/env bash
# windows-smoke.sh [build-dir]: plays the Windows build under wine in Xvfb (wine's Direct3D
# draws through the system's GL) three times, through the Direct3D 9 back end, the
# Direct3D 8 one and OpenGL ("-dx9", "-dx8", "-opengl"), each from the same saved data: a
# first start's, with the start-up frame-rate test answered beforehand (it would otherwise
# lower the detail quietly, or ask, on a busy machine). Each run: the game starts in a
# window, draws, and five screenshots are taken at the same seconds after its first drawn
# frame (<build-dir>/smoke/<renderer>-N.png); then it goes on through the menus as a player
# would (Options, where Textures is lowered by one step, Done; Puzzle, past its rules, the
# grid's first puzzle) and takes five screenshots of the puzzle in play, a second apart
# (<renderer>-puzzle-N.png), in which the planet must fill the middle of the window with
# its blue; then ESC is pressed until it quits, and it must exit with status 0, having
# loaded the renderer's system library (d3d9.dll, d3d8.dll). Last the runs are compared at
# their closest screenshots: they must show the same scenes, and in the puzzle the same
# planet, by its own colour in the middle of the window (a planet drawn twice as bright
# fails). Before the runs, the tests of the system adapters built for Windows run under
# wine. Build first with tools/windows-build.sh.
# What it cannot see: lowering Textures in Options does not make the game read a texture it
# holds again at the new size, so the puzzle draws right even with a back end that keeps a
# texture at the size it was first made (the Direct3D texture-size fault). The recording-
# device tests (tests/environments/detail_change_test.cpp, tests/platform/render/d3d_test.cpp)
# are what hold that fault.
# Installs wine64 and the X tools when missing (as root). KORVEL_SMOKE_SETTLE sets the
# seconds between the first frame and the first screenshot (default 8); four more follow,
# a second apart.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(cd "${1:-$root/build/windows}" && pwd)
screens="$root/tools/windows-screens.py"

if [ -z "${KORVEL_SMOKE_DISPLAY:-}" ]; then
  "$root/tools/need-packages.sh" "The smoke test" wine64 xvfb xauth x11-apps xdotool python3
  [ -f "$out/dist/korvel.exe" ] || { echo "windows-smoke: $out/dist/korvel.exe is missing; run tools/windows-build.sh first" >&2; exit 1; }
  # One virtual screen for the three runs.
  exec xvfb-run -a -s "-screen 0 1024x768x24" env KORVEL_SMOKE_DISPLAY=1 "$0" "$out"
fi

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# No sound card here: OpenAL Soft's null output plays in real time and outputs nothing.
export ALSOFT_DRIVERS=null
settle=${KORVEL_SMOKE_SETTLE:-8}
smoke=$out/smoke
mkdir -p "$smoke"
[ -d "$WINEPREFIX/drive_c" ] || "$wine" wineboot --init >/dev/null 2>&1

# The system adapters' tests first: the game's saved data rests on them.
status=0
if [ -f "$out/tests/korvel-windows-tests.exe" ]; then
  if "$wine" "$out/tests/korvel-windows-tests.exe" > "$smoke/tests.log" 2>&1; then
    echo "adapter tests: $(grep -h "PASSED" "$smoke/tests.log" || echo passed)"
  else
    echo "adapter tests failed: see $smoke/tests.log"
    status=1
  fi
fi

# The scripted player plays the first wave of every world in the Windows build and in this
# machine's build of the same tree (<smoke>/waves-*.txt): the same games, line ends aside,
# or the Windows maths library plays another game.
same_waves() {
  local exe=$out/game/tools/player/korvel-play-waves.exe here=$out/host/tools/player/korvel-play-waves
  if [ ! -f "$exe" ] || [ ! -x "$here" ]; then
    echo "waves: the scripted-wave players are missing; run tools/windows-build.sh"
    return 1
  fi
  "$here" > "$smoke/waves-linux.txt" &
  local linux=$!
  if ! "$wine" "$exe" > "$smoke/waves-windows.txt" 2> "$smoke/waves-windows.log"; then
    wait "$linux" || true
    echo "waves: korvel-play-waves.exe failed under wine: see $smoke/waves-windows.log"
    return 1
  fi
  wait "$linux" || { echo "waves: this machine's korvel-play-waves failed"; return 1; }
  if ! diff <(tr -d '\r' < "$smoke/waves-windows.txt") "$smoke/waves-linux.txt" > "$smoke/waves.diff"; then
    echo "waves: Windows plays other games than this machine (< Windows, > Linux):"
    cat "$smoke/waves.diff"
    return 1
  fi
  echo "waves: the same $(($(wc -l < "$smoke/waves-linux.txt") - 1)) games on Windows and here"
}
same_waves || status=1

# Where the game keeps its saved data in the wine prefix (the common application data).
saved_data=$WINEPREFIX/drive_c/ProgramData/Velmirant
# The saved data every run starts from: a first start's, the frame-rate test answered
# ("ignore"), written by the build's tool of this machine in the same format.
seed=$smoke/seed
rm -rf "$seed"
full_detail=$out/host/tools/side-by-side/korvel-full-detail
[ -x "$full_detail" ] || cmake --build "$out/host" --target korvel-full-detail > "$smoke/seed.log" 2>&1 || {
  cat "$smoke/seed.log" >&2
  echo "windows-smoke: the tool that writes the saved data does not build" >&2
  exit 1
}
XDG_DATA_HOME=$seed "$full_detail"
[ -d "$seed/Velmirant" ] || { echo "windows-smoke: no saved data was written under $seed" >&2; exit 1; }

# grab FILE: the window's picture; fails while it is of one colour.
grab() {
  xwd -root -silent > "$smoke/screen.xwd"
  python3 "$screens" shot "$smoke/screen.xwd" "$1" "$X" "$Y" "$WIDTH" "$HEIGHT"
}
# wait_for SCREEN SECONDS: until the window shows the screen (windows-screens.py is).
wait_for() {
  local end=$((SECONDS + $2))
  while [ $SECONDS -lt "$end" ]; do
    grab "$smoke/now.png" && python3 "$screens" is "$1" "$smoke/now.png" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.5
  done
  return 1
}
# click UX UY: clicks the point of the virtual screen (120 x 75 units, origin at the
# centre, y downwards).
click() {
  local px py
  px=$(awk -v u="$1" -v w="$WIDTH" 'BEGIN { print int((u / 120 + 0.5) * w) }')
  py=$(awk -v u="$2" -v h="$HEIGHT" 'BEGIN { print int((u / 75 + 0.5) * h) }')
  # Held long enough for a game slowed by a busy machine to see the pointer come, the
  # button go down and come up in frames of their own. Under wine a single move right
  # after a click may not reach the game until the pointer moves again: it comes in two.
  xdotool mousemove --window "$win" $((px - 3)) $((py - 3))
  sleep 0.3
  xdotool mousemove --window "$win" "$px" "$py"
  sleep 0.8
  xdotool mousedown --window "$win" 1
  sleep 0.5
  xdotool mouseup --window "$win" 1
}
# go FROM UX UY TO: clicks the point until the next screen comes; a click taken by a
# transition is given again while the screen it was meant for is still shown.
go() {
  for _ in 1 2 3; do
    click "$2" "$3"
    wait_for "$4" 20 && return 0
    wait_for "$1" 5 || return 1
  done
  return 1
}
# settle SECONDS: until two pictures a second apart show the same (an entrance, which takes
# no clicks, is over).
settle() {
  local end=$((SECONDS + $1))
  grab "$smoke/before.png" || true
  while [ $SECONDS -lt "$end" ]; do
    sleep 1
    grab "$smoke/now.png" || true
    python3 "$screens" still "$smoke/before.png" "$smoke/now.png" && return 0
    cp "$smoke/now.png" "$smoke/before.png"
  done
  return 1
}
# lower_textures: from the main menu, Options, the Textures row's left arrow once (High to
# Medium), Done, back at the main menu.
lower_textures() {
  go main-menu 32 21.5 options && settle 30 || return 1
  local tries=0
  cp "$smoke/now.png" "$smoke/options.png"
  # Again while the row's label (right of the arrow) still reads as before.
  while python3 "$screens" still "$smoke/options.png" "$smoke/now.png" 10 -1.5 21 1.5; do
    tries=$((tries + 1))
    [ $tries -le 3 ] || return 1
    click 5 0
    settle 10
  done
  go options 0 33.5 main-menu
}

shots=()
puzzle_shots=()
for renderer in dx9 dx8 opengl; do
  log=$smoke/$renderer.log
  rm -f "$smoke/$renderer.png" "$smoke/$renderer"-[0-9].png "$smoke/$renderer"-puzzle-[0-9].png "$smoke/$renderer-stopped.png" \
    "$smoke/now.png" "$log"
  rm -rf "$saved_data"
  mkdir -p "$(dirname "$saved_data")"
  cp -r "$seed/Velmirant" "$saved_data"
  # +loaddll names every library the program loads: the proof that the renderer's ran.
  WINEDEBUG=-all,+loaddll "$wine" "$out/dist/korvel.exe" -window "-$renderer" > "$log" 2>&1 &
  pid=$!
  result=""
  win=""
  for _ in $(seq 240); do
    win=$(xdotool search --name '^Korvel$' 2>/dev/null | head -n 1 || true)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  if [ -z "$win" ]; then
    result="no window"
  else
    # The window's rectangle, as numbers only.
    X=0 Y=0 WIDTH=0 HEIGHT=0
    while IFS='=' read -r key value; do
      [[ "$value" =~ ^-?[0-9]+$ ]] || continue
      case $key in X) X=$value ;; Y) Y=$value ;; WIDTH) WIDTH=$value ;; HEIGHT) HEIGHT=$value ;; esac
    done < <(xdotool getwindowgeometry --shell "$win")
    # The first two frames are cleared to white: one colour, so the wait goes on.
    drawn=0
    for _ in $(seq 120); do
      xwd -root -silent > "$smoke/screen.xwd"
      if python3 "$screens" shot "$smoke/screen.xwd" "$smoke/first.png" "$X" "$Y" "$WIDTH" "$HEIGHT"; then drawn=1; break; fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.5
    done
    if [ $drawn -eq 0 ]; then
      result="nothing drawn"
    else
      # Pictures at the same moments of each run after its first frame; the comparison
      # matches the runs at their closest ones, as their clocks drift apart a little.
      sleep "$settle"
      run=()
      for k in 1 2 3 4 5; do
        xwd -root -silent > "$smoke/screen.xwd"
        if python3 "$screens" shot "$smoke/screen.xwd" "$smoke/$renderer-$k.png" "$X" "$Y" "$WIDTH" "$HEIGHT"; then
          run+=("$smoke/$renderer-$k.png")
        fi
        sleep 1
      done
      if [ ${#run[@]} -gt 0 ]; then
        cp "${run[0]}" "$smoke/$renderer.png"
        shots+=("${run[@]}" --)
      else
        result="screenshot of one colour"
      fi
      # On to the first puzzle, from the main menu (empty saved data needs no player).
      if [ -z "$result" ]; then
        if ! wait_for main-menu 60; then
          result="no main menu"
        elif ! lower_textures; then
          result="no main menu after lowering Textures in Options"
        elif ! go main-menu 32 9 rules-page; then
          result="no puzzle rules after Puzzle"
        elif ! go rules-page 30 31 puzzle-grid; then
          result="no puzzle grid after the rules"
        elif ! go puzzle-grid 8 16 puzzle; then
          result="no puzzle from the grid"
        else
          sleep 2  # the puzzle's opening, while the planet comes in
          run=()
          for k in 1 2 3 4 5; do
            if grab "$smoke/$renderer-puzzle-$k.png" && python3 "$screens" is puzzle "$smoke/$renderer-puzzle-$k.png"; then
              run+=("$smoke/$renderer-puzzle-$k.png")
            fi
            sleep 1
          done
          if [ ${#run[@]} -eq 0 ]; then
            result="the puzzle went away"
          else
            puzzle_shots+=("${run[@]}" --)
            # The planet's lit face fills the middle; a texture drawn wrong leaves a few
            # blue pixels there.
            python3 "$screens" bluish "${run[@]}" || result="the puzzle's planet is not drawn in the middle"
          fi
        fi
      fi
    fi
    # The last picture looked at, where a step through the menus stopped.
    [ -z "$result" ] || [ ! -f "$smoke/now.png" ] || cp "$smoke/now.png" "$smoke/$renderer-stopped.png"
    # ESC leaves whatever screen is up; a few presses end the game from any of them.
    for _ in 1 2 3 4 5; do
      kill -0 "$pid" 2>/dev/null || break
      xdotool mousemove --window "$win" 10 10 windowfocus --sync "$win" key Escape 2>/dev/null || true
      for _ in $(seq 10); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.5
      done
    done
  fi
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    result=${result:-"did not quit on ESC"}
  fi
  code=0
  wait "$pid" || code=$?
  [ -n "$result" ] || [ $code -eq 0 ] || result="exit status $code"
  case $renderer in
    dx9) library=d3d9.dll ;;
    dx8) library=d3d8.dll ;;
    *) library=opengl32.dll ;;
  esac
  grep -qi "Loaded .*\\\\$library\"" "$log" || result=${result:-"$library was not loaded"}
  if grep -q "not available on this system" "$log"; then result=${result:-"fell back to OpenGL"}; fi
  errors=$(grep -c "^ERROR" "$log" || true)
  echo "$renderer: ${result:-ok, exit status 0}; $errors drawing errors; screenshot $smoke/$renderer.png"
  [ -z "$result" ] || status=1
done
rm -f "$smoke/screen.xwd" "$smoke/first.png" "$smoke/now.png" "$smoke/before.png" "$smoke/options.png"
if [ "$(printf '%s\n' "${shots[@]}" | grep -c '^--$')" -eq 3 ]; then
  python3 "$screens" compare "${shots[@]}" || { echo "windows-smoke: the renderers drew different scenes"; status=1; }
fi
if [ "$(printf '%s\n' "${puzzle_shots[@]}" | grep -c '^--$')" -eq 3 ]; then
  python3 "$screens" compare "${puzzle_shots[@]}" || { echo "windows-smoke: the renderers drew different puzzles"; status=1; }
  python3 "$screens" planet "${puzzle_shots[@]}" || { echo "windows-smoke: the renderers drew different planets"; status=1; }
fi
# The wine server of this prefix would outlive the virtual screen.
WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
exit $status
