#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60).
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Targets are the names in tests/fuzz (registry_hive_fuzzer, ...); none given runs every one built.
# Extra libFuzzer options can be passed in QV_FUZZ_OPTIONS (e.g. "-runs=10000000").
# Inputs that grow coverage collect in build-fuzz/corpus/<target>; the seeds in
# tests/fuzz/corpus/<target> are only read. A crash, hang or failed property stops the run with
# its input in build-fuzz/artifacts/<target>/ and a non-zero exit.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
build=${QV_FUZZ_BUILD_DIR:-build-fuzz}

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=true
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_FUZZ=ON -DQV_BUILD_TESTS=OFF
fi
cmake --build "$build" --target qv_fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for binary in "$build"/bin/*_fuzzer; do targets+=("$(basename "$binary")"); done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target/"
  mkdir -p "$corpus" "$artifacts"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$artifacts")
  [ -f "tests/fuzz/$target.dict" ] && options+=(-dict="tests/fuzz/$target.dict")
  echo "== $target (${seconds} s)"
  # shellcheck disable=SC2086  # the extra options are words on purpose
  "$build/bin/$target" "${options[@]}" ${QV_FUZZ_OPTIONS:-} "$corpus" "tests/fuzz/corpus/$target" ||
    failed+=("$target")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran ${seconds} s each without a failure"
