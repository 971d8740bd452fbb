#!/usr/bin/env bash
# windows-build.sh [--deps-only | --compile-only] [--host HOST-BUILD] [build-dir]: builds the
# whole game for 64-bit Windows with the mingw-w64 cross compiler, into build/windows (or
# build-dir):
#   1. installs the cross compiler and the build tools when missing, and the packages of
#      the Linux build (tools/deps.sh), whose tools make the assets (as root; otherwise
#      prints the exact command and stops);
#   2. downloads the Debian source packages of SDL2, OpenAL Soft, libogg and libvorbis with
#      `apt-get source`, through a source list, package lists and a cache of its own under
#      the build folder: the system's apt configuration is only read, never changed. apt
#      checks the signed package indices; every downloaded file is checked again here
#      against the checksum the signed index gives for it, and dpkg-source checks a
#      package's files against its .dsc, before anything of it is unpacked;
#   3. cross-builds the four libraries into <build-dir>/deps;
#   4. builds the asset and shape tools and the scripted-wave player for this machine
#      (<build-dir>/host): the Windows build runs the tools to make the same pack and shape
#      caches as the Linux build. With --host, a build of this tree for this machine that
#      has them built (tools/test.sh gives build/release) serves instead, and its pack, once
#      made, is taken as it is;
#   5. cross-builds the game with cmake/mingw-w64.cmake (<build-dir>/game), the pack
#      embedded in korvel.exe, the scripted-wave player korvel-play-waves.exe and the
#      drawing smoke program korvel-render-smoke.exe; KORVEL_UNITY=0 compiles every source
#      on its own instead of in batches;
#   6. builds the tests of the system adapters for Windows (<build-dir>/tests), which
#      tools/test.sh and tools/windows-smoke.sh run under wine;
#   7. gathers korvel.exe and the libraries it needs in <build-dir>/dist, a folder that runs
#      as it is on Windows, and checks it with tools/windows-dist-check.sh.
# Later runs only rebuild what changed. --deps-only stops after step 3; --compile-only
# compiles everything of steps 5 and 6 and links nothing.
set -euo pipefail

deps_only=0 compile_only=0 host=""
while [ $# -gt 0 ]; do
  case $1 in
    --deps-only) deps_only=1; shift ;;
    --compile-only) compile_only=1; shift ;;
    --host) host=$(cd "$2" && pwd); shift 2 ;;
    *) break ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build/windows}" && cd "${1:-$root/build/windows}" && pwd)
jobs=${KORVEL_JOBS:-4}
unity=$([ "${KORVEL_UNITY:-1}" = 0 ] && echo OFF || echo ON)
toolchain=$root/cmake/mingw-w64.cmake

# ---- 1. packages
"$root/tools/need-packages.sh" "The Windows build" g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
  binutils-mingw-w64-x86-64 cmake ninja-build pkg-config dpkg-dev debian-archive-keyring googletest
[ $deps_only -eq 1 ] || "$root/tools/deps.sh"

# ---- 2. sources, through apt options of our own
apt_dir=$out/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$out/src"
# Each library comes from Debian 12 when the archive serves all of its files, else from the
# next release, whose upstream tarball is then checked against that release's signed index.
suites=(bookworm trixie)
cat > "$apt_dir/sources.list.d/debian-sources.sources" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: ${suites[*]}
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "APT::Sandbox::User=root")
sources=(libsdl2 openal-soft libogg libvorbis)
have() { ls -d "$out/src/$1"-[0-9]* >/dev/null 2>&1; }

# fetch NAME SUITE: downloads the source package into a fresh folder and unpacks it as
# src/NAME-VERSION. Fails, leaving nothing behind, when a file is missing or does not match.
fetch() {
  local name=$1 suite=$2 work=$out/src/.fetch-$1
  rm -rf "$work" && mkdir -p "$work"
  # The files and their SHA-256 sums as the signed index lists them: 'URI' FILE SIZE SHA256:SUM
  (cd "$work" && apt-get "${apt_opts[@]}" source --print-uris "$name/$suite") | grep "^'" > "$work/.index" || return 1
  (cd "$work" && apt-get "${apt_opts[@]}" source --download-only "$name/$suite") || true
  local file sum orig="" dsc="" version
  while read -r _ file _ sum; do
    [[ "$file" =~ ^[A-Za-z0-9][A-Za-z0-9.+~_-]*$ ]] || { echo "windows-build: unexpected file name in the index" >&2; return 1; }
    case "$file" in
      *.dsc) [ -f "$work/$file" ] && dsc=$file ;;
      *.orig.tar.*) [ -f "$work/$file" ] && orig=$file ;;
    esac
    [ -f "$work/$file" ] || continue
    if [ "SHA256:$(sha256sum "$work/$file" | cut -d' ' -f1)" != "$sum" ]; then
      echo "windows-build: $file does not match the signed index; not used" >&2
      return 1
    fi
  done < "$work/.index"
  [ -n "$orig" ] || return 1
  version=${orig#"${name}_"}; version=${version%%.orig.tar.*}; version=${version%%+*}
  [[ "$version" =~ ^[0-9][0-9A-Za-z.~]*$ ]] || return 1
  if [ -n "$dsc" ]; then
    # dpkg-source checks every file against the .dsc and applies Debian's patches.
    (cd "$work" && dpkg-source --no-copy -x "$dsc" unpacked) || return 1
  else
    # Debian's packaging is not served: the upstream tarball alone, as checked above.
    mkdir "$work/unpacked"
    tar -xf "$work/$orig" -C "$work/unpacked" --strip-components=1 --no-same-owner --no-same-permissions || return 1
    echo "windows-build: $name from the upstream tarball of $suite (its Debian packaging is not served)"
  fi
  mv "$work/unpacked" "$out/src/$name-$version"
  rm -rf "$work"
}

unfetched=()
updated=0
for s in "${sources[@]}"; do
  have "$s" && continue
  if [ $updated -eq 0 ]; then apt-get "${apt_opts[@]}" update; updated=1; fi
  got=0
  for suite in "${suites[@]}"; do
    if fetch "$s" "$suite"; then got=1; break; fi
  done
  [ $got -eq 1 ] || unfetched+=("$s")
done
src_of() { ls -d "$out/src/$1"-[0-9]* | head -n 1; }
if [ ${#unfetched[@]} -gt 0 ]; then
  echo "windows-build: the Debian source packages ${unfetched[*]} could not be downloaded whole (see apt's" >&2
  echo "  messages above); nothing is built without them." >&2
  exit 1
fi

# ---- 3. the libraries
prefix=$out/deps
# pkg-config answers for the Windows libraries only, never this machine's.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
build_lib() {
  local name=$1; shift
  local stamp=$prefix/.built-$name
  [ -f "$stamp" ] && return 0
  echo "=== $name"
  cmake -S "$(src_of "$name")" -B "$out/lib-build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@"
  cmake --build "$out/lib-build/$name" -j "$jobs"
  cmake --install "$out/lib-build/$name"
  touch "$stamp"
}
build_lib libogg -DBUILD_SHARED_LIBS=OFF -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
build_lib libvorbis -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF
build_lib libsdl2 -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF
build_lib openal-soft -DALSOFT_UTILS=OFF -DALSOFT_EXAMPLES=OFF -DALSOFT_TESTS=OFF -DALSOFT_NO_CONFIG_UTIL=ON \
  -DALSOFT_INSTALL_EXAMPLES=OFF -DALSOFT_INSTALL_UTILS=OFF
# GoogleTest for the system adapters' tests, from Debian's own source copy (googletest,
# installed by tools/deps.sh).
if [ ! -f "$prefix/.built-googletest" ]; then
  cmake -S /usr/src/googletest -B "$out/lib-build/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
  cmake --build "$out/lib-build/googletest" -j "$jobs"
  cmake --install "$out/lib-build/googletest"
  touch "$prefix/.built-googletest"
fi
# stb is headers only and the same for every system: Debian's own, through pkg-config.
mkdir -p "$prefix/lib/pkgconfig"
printf 'Name: stb\nDescription: single-file image libraries (headers only)\nVersion: 0\nCflags: -I/usr/include/stb\n' \
  > "$prefix/lib/pkgconfig/stb.pc"
[ $deps_only -eq 1 ] && exit 0

# ---- 4. the tools the build runs, for this machine
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
host_tools=(korvel-assets korvel-shapes korvel-vignettes korvel-play-waves)
pack_from=""
if [ -n "$host" ]; then
  for t in assets/korvel-assets shapes/korvel-shapes vignettes/korvel-vignettes player/korvel-play-waves; do
    [ -x "$host/tools/$t" ] || { echo "windows-build: $host has no tools/$t built" >&2; exit 1; }
  done
  # The generated assets are the same bytes in every build of one tree: take the host's.
  [ -f "$host/assets/korveldata.pak" ] && [ -f "$host/generated/assets/font_metrics.hpp" ] && pack_from=$host
else
  host=$out/host
  (
    unset PKG_CONFIG_LIBDIR PKG_CONFIG_PATH
    [ -f "$host/build.ninja" ] || cmake -S "$root" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DKORVEL_TESTS=OFF -DKORVEL_BENCH=OFF -DKORVEL_E2E=OFF "${launcher[@]}"
    cmake --build "$host" -j "$jobs" --target "${host_tools[@]}"
  )
fi

# ---- 5. the game for Windows: every object first, then the links
game=$out/game
cmake -S "$root" -B "$game" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_PACKAGE_PREFER_CONFIG=ON \
  -DKORVEL_HOST_BUILD="$host" "-DKORVEL_PACK_FROM=$pack_from" -DKORVEL_UNITY=$unity \
  -DKORVEL_TESTS=OFF -DKORVEL_BENCH=OFF -DKORVEL_E2E=OFF -DKORVEL_DIRS= "${launcher[@]}" > "$out/configure.log" ||
  { cat "$out/configure.log" >&2; exit 1; }
mapfile -t objects < <(ninja -C "$game" -t targets all | sed -n 's/^\(.*\.obj\): .*/\1/p')
[ ${#objects[@]} -gt 0 ] || { echo "windows-build: the game's build lists no objects" >&2; exit 1; }
ninja -C "$game" -j "$jobs" "${objects[@]}"

# ---- 6. the system adapters' tests, for wine
# stale FILE DEPFILE: whether FILE is missing or older than one of the files the compiler's
# dependency list DEPFILE names.
stale() {
  [ -f "$1" ] && [ -f "$2" ] || return 0
  local f
  for f in $(sed -e 's/^[^:]*://' -e 's/\\$//' "$2"); do [ "$f" -nt "$1" ] && return 0; done
  return 1
}
tests_exe=$out/tests/korvel-windows-tests.exe
mkdir -p "$out/tests"
test_objects=()
for src in tests/modes/saved_file_io_test.cpp src/modes/saved_file_windows.cpp; do
  obj=$out/tests/$(basename "$src" .cpp).o
  if stale "$obj" "$obj.d"; then
    x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -Wextra -I"$root/src" -I"$prefix/include" \
      -MMD -MF "$obj.d" -c "$root/$src" -o "$obj"
  fi
  test_objects+=("$obj")
done
[ $compile_only -eq 1 ] && exit 0

cmake --build "$game" -j "$jobs"
winpthread=$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)
# The drawing smoke program and the scripted-wave player run where they were built, with
# the libraries they load beside them.
cp -u "$prefix/bin/SDL2.dll" "$winpthread" "$game/tools/render-smoke/"
cp -u "$prefix/bin/SDL2.dll" "$winpthread" "$game/tools/player/"
relink=0
for obj in "${test_objects[@]}"; do [ "$obj" -nt "$tests_exe" ] && relink=1; done
if [ $relink -eq 1 ] || [ ! -f "$tests_exe" ]; then
  x86_64-w64-mingw32-g++-posix "${test_objects[@]}" -L"$prefix/lib" -lgtest_main -lgtest -static-libgcc -static-libstdc++ \
    -o "$tests_exe"
fi
cp -u "$winpthread" "$out/tests/"

# ---- 7. a folder that runs as it is
dist=$out/dist
mkdir -p "$dist"
cp -u "$game/src/app/korvel.exe" "$prefix/bin/SDL2.dll" "$prefix/bin/OpenAL32.dll" "$winpthread" "$dist/"
"$root/tools/windows-dist-check.sh" "$out"
echo "Windows build: $dist (korvel.exe and its libraries); the drawing smoke program is in $game/tools/render-smoke"
