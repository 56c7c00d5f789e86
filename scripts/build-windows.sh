#!/usr/bin/env bash
# Cross-builds the Windows program with MinGW-w64 into build-windows/, leaving
# build-windows/bin/QVLauncher.exe (static: it needs nothing beside it). Installs what it needs
# first (as root, or as a user with sudo), as scripts/test-windows.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # the build machine's side: CMake, and the tools that run during the build
  cmake ninja-build ccache g++ python3 qt6-base-dev libgl-dev
  # the target's compiler (posix threads) and tools, windres among them
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  # the target's libraries read from source, and the font the program embeds
  googletest nlohmann-json3-dev fonts-crosextra-carlito
  libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev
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
cmake -S . -B "$build" -G Ninja "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DQV_WERROR=ON \
      -DQV_WINDOWS_PROGRAM=ON
cmake --build "$build" --target QVLauncher
ls -l "$build/bin/QVLauncher.exe"
