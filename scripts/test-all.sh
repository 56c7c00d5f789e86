#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds with warnings as errors and runs every test, runs
# the UI tests again repeated in shuffled order, then builds once more with AddressSanitizer
# and UndefinedBehaviorSanitizer and runs every test under them, leak detection included; at
# the end it cross-builds the shared code for Windows and runs its unit tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON
cmake --build build
(cd build && ctest --output-on-failure -j2)

# A test must not lean on what an earlier one left behind.
for test in $(cd build && ctest -L ui -N | sed -n 's/^ *Test *#[0-9]*: *//p'); do
  QT_QPA_PLATFORM=offscreen "build/bin/$test" --gtest_repeat=3 --gtest_shuffle --gtest_brief=1
done

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_WERROR=ON -DQV_SANITIZE=ON
cmake --build build-asan
# The end-to-end tests start the programs of the build they belong to (build-asan/bin), so the
# launcher and its tools run sanitized too, with these options inherited.
suppressions=$PWD/tests/sanitizer/lsan.supp
(cd build-asan && \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions=$suppressions:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j2)

# Every libFuzzer target briefly, so a reader of outside input that starts failing is caught.
bash scripts/fuzz.sh 10

# The shared code cross-built for Windows, its unit tests run under Wine.
bash scripts/test-windows.sh
# Both builds make the program's pictures and version record with the same tools on this
# machine: the Windows program must get the very bytes the Linux one has.
for made in background.pixels logo.pixels version_record.bin; do
  cmp "build/resources/$made" "build-windows/resources/$made"
done
