#!/usr/bin/env bash
# Cross-builds the shared code and its unit tests for Windows with MinGW-w64 into
# build-windows/ and runs the tests there under Wine, headless, in a Wine prefix of the build's
# own. Installs what it needs first (as root, or as a user with sudo); exits with ctest's status.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # the build machine's side: CMake, and the tools that run during the build
  cmake ninja-build ccache g++ python3 openssl qt6-base-dev libgl-dev
  # the target's compiler (posix threads) and tools
  g++-mingw-w64-x86-64-posix mingw-w64-tools
  # the target's libraries, built or read from source
  googletest nlohmann-json3-dev libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev
  # the font the program's resources embed
  fonts-crosextra-carlito
  # running the tests (the splash window's test needs a display: Xvfb's)
  wine wine64 xvfb xauth
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=build-windows
toolchain=()
# The toolchain is chosen once, when the build folder is made.
[ -e "$build/CMakeCache.txt" ] || toolchain=(--toolchain cmake/mingw-w64-x86_64.cmake)
# The program is built too: its run under Wine is among the tests.
cmake -S . -B "$build" -G Ninja "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DQV_WERROR=ON \
      -DQV_WINDOWS_PROGRAM=ON
cmake --build "$build"

# Headless: unit tests need no display, and Wine then opens none.
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX=$PWD/$build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# One Wine server for the whole run, started before anything else of Wine, so that only the
# first program waits for Wine to start; it serves this prefix alone and ends with this script.
# Wine's output goes to files: a pipe that Wine holds stays open for seconds after it ends.
mkdir -p "$WINEPREFIX"
wineserver -p >"$build/wineserver.log" 2>&1 </dev/null || true  # one may run already
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
if [ ! -e "$build/wine-prefix.made" ]; then
  wineboot -i >"$build/wineboot.log" 2>&1 </dev/null
  touch "$build/wine-prefix.made"
else
  # Wine's services start here, with their output in a file, rather than with the first test.
  wineboot >"$build/wineboot.log" 2>&1 </dev/null
fi

cd "$build"
ctest --output-on-failure -j2
