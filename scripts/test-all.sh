#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds with warnings as errors and runs every test, then
# builds once more with AddressSanitizer and UndefinedBehaviorSanitizer and runs the unit
# tests under them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON
cmake --build build
(cd build && ctest --output-on-failure -j2)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_WERROR=ON -DQV_SANITIZE=ON
cmake --build build-asan
(cd build-asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -L unit)

# Every libFuzzer target briefly, so a reader of outside input that starts failing is caught.
bash scripts/fuzz.sh 10
