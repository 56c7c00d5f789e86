#!/usr/bin/env bash
# QVLauncher.exe under Wine gets a new build as a patch through nginx and the edge cache in
# front of it, as qvpublish published it: the patch from the build there and not the whole
# file, the whole file for a build no patch is listed for, and the whole file after a damaged
# patch, in the same run (tests/e2e/patch_update_test.py --windows, which says what it
# checks). Headless on a virtual X server of its own, in a Wine prefix of its own; qvpublish
# comes from the Linux build (LINUX_BUILD_DIR, default build/, built here when missing).
# Usage: patch_e2e_windows.sh [BUILD_DIR] [LINUX_BUILD_DIR]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/windows/test_service.sh
source "$source_dir/tests/windows/test_service.sh"
build=$(realpath "${1:-$source_dir/build-windows}")
linux_build=$(realpath -m "${2:-$source_dir/build}")

run_under_xvfb QV_E2E_UNDER_XVFB "$0" "$build" "$linux_build"

require_programs "$build" QVLauncher qv_e2e_main_standin qv_trust_ca
if [ ! -x "$linux_build/bin/qvpublish" ] || [ ! -x "$linux_build/bin/main_launcher_standin" ]; then
  [ -e "$linux_build/CMakeCache.txt" ] || cmake -S "$source_dir" -B "$linux_build" -G Ninja >/dev/null
  cmake --build "$linux_build" --target qvpublish main_launcher_standin >/dev/null
fi

begin_wine_work qv-patch-windows

start_wine_prefix
wait "$wineboot_pid" || { cat "$work/wineboot.log"; exit 1; }
python3 "$source_dir/tests/e2e/patch_update_test.py" "$linux_build/bin" "$source_dir" \
  --windows "$build"
