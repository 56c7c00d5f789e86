#!/usr/bin/env bash
# Installs every Debian package that building, testing and the demo need.
# Idempotent: packages already present are skipped by apt. Works as root or via sudo.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config clang-format ccache
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  libcurl4-openssl-dev libssl-dev
  nlohmann-json3-dev  # the listing reader
  zlib1g-dev  # gzip downloads
  # tests
  libgtest-dev libgmock-dev python3 openssl curl procps util-linux
  libbenchmark-dev  # the listing benchmark
  libsimdjson-dev  # the reference parser of the listing's tests, fuzzer and benchmark
  time  # peak memory in the download benchmark
  clang libclang-rt-14-dev
  # fonts: Carlito is embedded from this package; CJK falls back to WenQuanYi
  fonts-crosextra-carlito fonts-wqy-microhei fontconfig
  # desktop runs: real window, drag and screenshot
  xvfb xauth openbox xdotool x11-utils
  libx11-dev  # the probe that asks the window whether it is alive
  # the demo service
  nginx-light
)

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
