#!/usr/bin/env bash
# Cross-builds the Windows program and its tests with MinGW-w64 into build-windows/, leaving
# build-windows/bin/QVLauncher.exe (static: it needs nothing beside it), signs it when given a
# certificate (packaging/windows/sign-windows.sh: QV_SIGNING_PKCS12, QV_SIGNING_PASSWORD_FILE,
# QV_TIMESTAMP_URL) and makes its installer when the build allows one (installer.cmake).
# Arguments are passed to CMake's configuration; QV_WINDOWS_BUILD names another build folder.
# Installs what it needs first (as root, or as a user with sudo). scripts/test-windows.sh builds
# through it.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # the build machine's side: CMake, and the tools that run during the build
  cmake ninja-build ccache g++ python3 qt6-base-dev libgl-dev
  # the target's compiler (posix threads) and tools, windres among them
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  # the target's libraries read from source, the font the program embeds and the tool that
  # keeps the characters it draws (pyftsubset)
  googletest nlohmann-json3-dev fonts-crosextra-carlito fonttools
  # configuring the tests: the splash window's test runs under a virtual X server
  xvfb xauth
  libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev
  # zlib, linked statically: gzip downloads and update patches
  libz-mingw-w64-dev
  # the installer and the signatures
  nsis osslsigncode
)
bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"

build=${QV_WINDOWS_BUILD:-build-windows}
toolchain=()
# The toolchain is chosen once, when the build folder is made.
[ -e "$build/CMakeCache.txt" ] || toolchain=(--toolchain cmake/mingw-w64-x86_64.cmake)
cmake -S . -B "$build" -G Ninja "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DQV_WERROR=ON \
      -DQV_WINDOWS_PROGRAM=ON "$@"
cmake --build "$build"
bash packaging/windows/sign-windows.sh "$build/signing-identity.txt" "$build/bin/QVLauncher.exe"
[ -n "${QV_SIGNING_PKCS12:-}" ] ||
  echo "unsigned: QVLauncher.exe and its installer (set QV_SIGNING_PKCS12 and QV_SIGNING_PASSWORD_FILE to sign)"
ls -l "$build/bin/QVLauncher.exe"
if [ -e "$build/installer-name.txt" ]; then
  cmake --build "$build" --target qv_installer
  ls -l "$build/bin/$(cat "$build/installer-name.txt")"
else
  echo "installer: not made (it needs -DQV_DEFAULT_LISTING_PUBLIC_KEY=KEY, -DQV_LISTING_ROOT_FILE=FILE or -DQV_ALLOW_UNSIGNED_LISTINGS=ON)"
fi
