#!/usr/bin/env bash
# windows-check.sh [host-build] [check-dir]: compiles, with the mingw-w64 cross compiler and
# without linking, every source file of the project that the Windows build compiles (the
# game, its Windows adapters, the drawing smoke program and the adapters' tests), so that a
# change that would break the Windows build fails here, in minutes and without the
# libraries built. Linking is left to the full build. tools/test.sh runs it; tools/windows-build.sh makes the whole build.
#   - The cross compiler and the Debian source packages of SDL2, OpenAL Soft, libogg and
#     libvorbis come as tools/windows-build.sh --sources-only fetches and checks them; only
#     their headers are used, through package descriptions written here that name them.
#   - The build runs tools of this machine (the asset generator writes a header the game
#     includes): they are taken from host-build (default build/release) when it has them,
#     else built in check-dir/host.
#   - Everything it makes or downloads stays in check-dir (default build/windows-check).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
host=${1:-$root/build/release}
out=$(mkdir -p "${2:-$root/build/windows-check}" && cd "${2:-$root/build/windows-check}" && pwd)
jobs=${KORVEL_JOBS:-$(nproc)}
cxx=x86_64-w64-mingw32-g++-posix

# ---- the cross compiler and the libraries' sources
"$root/tools/windows-build.sh" --sources-only "$out" > "$out/sources.log" 2>&1 || {
  cat "$out/sources.log" >&2
  exit 1
}
src_of() { ls -d "$out/src/$1"-[0-9]* | head -n 1; }
sdl=$(src_of libsdl2) openal=$(src_of openal-soft) ogg=$(src_of libogg) vorbis=$(src_of libvorbis)

# ---- the tools of this machine
need=(tools/assets/korvel-assets tools/shapes/korvel-shapes tools/vignettes/korvel-vignettes)
have_tools() { local t; for t in "${need[@]}"; do [ -x "$1/$t" ] || return 1; done; }
if ! have_tools "$host"; then
  host=$out/host
  [ -f "$host/build.ninja" ] || cmake -S "$root" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKORVEL_TESTS=OFF -DKORVEL_BENCH=OFF -DKORVEL_E2E=OFF > "$out/host.log"
  cmake --build "$host" -j "$jobs" --target korvel-assets korvel-shapes korvel-vignettes >> "$out/host.log"
fi

# ---- the libraries as headers: what CMake and pkg-config would find in an installed build
prefix=$out/headers
mkdir -p "$prefix/include/ogg" "$prefix/lib/pkgconfig" "$prefix/lib/cmake/SDL2" "$prefix/lib/cmake/OpenAL"
# libogg's build writes its sized types from a template; these are the Windows build's.
cat > "$prefix/include/ogg/config_types.h" <<'EOF'
#ifndef __CONFIG_TYPES_H__
#define __CONFIG_TYPES_H__
#include <stdint.h>
typedef int16_t ogg_int16_t;
typedef uint16_t ogg_uint16_t;
typedef int32_t ogg_int32_t;
typedef uint32_t ogg_uint32_t;
typedef int64_t ogg_int64_t;
typedef uint64_t ogg_uint64_t;
#endif
EOF
interface() {  # interface FILE TARGET INCLUDE-DIR: a package configuration of one header-only target
  printf 'if(NOT TARGET %s)\n  add_library(%s INTERFACE IMPORTED)\n  set_target_properties(%s PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "%s")\nendif()\n' \
    "$2" "$2" "$2" "$3" > "$1"
}
interface "$prefix/lib/cmake/SDL2/SDL2Config.cmake" SDL2::SDL2 "$sdl/include"
interface "$prefix/lib/cmake/OpenAL/OpenALConfig.cmake" OpenAL::OpenAL "$openal/include"
pc() { printf 'Name: %s\nDescription: headers only\nVersion: 0\nCflags: %s\n' "$1" "$2" > "$prefix/lib/pkgconfig/$1.pc"; }
for p in ogg vorbis vorbisfile vorbisenc; do pc "$p" "-I$vorbis/include -I$ogg/include -I$prefix/include"; done
pc stb -I/usr/include/stb

# ---- the game's build, configured for Windows, its compile commands listed
game=$out/game
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
[ -f "$game/build.ninja" ] || cmake -S "$root" -B "$game" -G Ninja -DCMAKE_BUILD_TYPE=Check \
  -DCMAKE_CXX_FLAGS_CHECK=-O0 -DCMAKE_C_FLAGS_CHECK=-O0 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_PACKAGE_PREFER_CONFIG=ON -DKORVEL_HOST_BUILD="$host" \
  -DKORVEL_TESTS=OFF -DKORVEL_BENCH=OFF -DKORVEL_E2E=OFF -DKORVEL_DIRS= > "$out/configure.log"
cmake --build "$game" --target korvel_font_metrics_header > "$out/generate.log"
# One line a compile: its folder, a tab, its command. Sources the build generates (embedded
# tables, the pack's directory) are data and are left out.
cat > "$out/commands.cmake" <<'EOF'
file(READ ${IN} json)
string(JSON n LENGTH ${json})
math(EXPR last "${n} - 1")
set(lines "")
foreach(i RANGE ${last})
  string(JSON file GET ${json} ${i} file)
  string(JSON dir GET ${json} ${i} directory)
  string(JSON command GET ${json} ${i} command)
  cmake_path(IS_PREFIX ROOT "${file}" inside)
  cmake_path(IS_PREFIX CHECK "${file}" made)
  if(inside AND NOT made AND file MATCHES "\\.(c|cpp)$")
    string(APPEND lines "${dir}\t${command}\n")
  endif()
endforeach()
file(WRITE ${OUT} "${lines}")
EOF
cmake -DIN="$game/compile_commands.json" -DOUT="$out/commands.txt" -DROOT="$root" -DCHECK="$out" -P "$out/commands.cmake"
# The system adapters' tests, as tools/windows-build.sh builds them for wine.
mkdir -p "$out/tests"
for src in tests/modes/saved_file_io_test.cpp src/modes/saved_file_windows.cpp; do
  printf '%s\t%s -std=c++20 -O0 -Wall -Wextra -I%s/src -I/usr/src/googletest/googletest/include -c %s -o %s\n' \
    "$out/tests" "$cxx" "$root" "$root/$src" "$(basename "$src" .cpp).o" >> "$out/commands.txt"
done

# ---- every compile, each failure shown whole. The compiler stops after its front end
# (-fsyntax-only): a broken include, an unknown name or constant and a wrong type all fail
# there, in three quarters of the time that making the objects takes.
mkdir -p "$out/failed"
rm -f "$out/failed/"*
export out
total=$(wc -l < "$out/commands.txt")
tr '\n' '\0' < "$out/commands.txt" | xargs -0 -P "$jobs" -n 1 bash -c '
  dir=${1%%	*} command=${1#*	}
  log=$(mktemp "$out/failed/XXXXXX")
  if (cd "$dir" && eval "$command -fsyntax-only") > "$log" 2>&1; then rm -f "$log"; else echo "$command" >> "$log"; fi' _
failed=$(ls "$out/failed" | wc -l)
if [ "$failed" -gt 0 ]; then
  cat "$out/failed/"* >&2
  echo "windows-check: $failed of $total files do not compile for Windows (above)" >&2
  exit 1
fi
echo "windows-check: all $total files compile for Windows"
