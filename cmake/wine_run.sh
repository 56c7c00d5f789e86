#!/usr/bin/env bash
# ctest's emulator in the Windows cross build: runs one Windows program under Wine and passes
# on its output and exit status. The output goes through a file: Wine's own processes, which
# the first program in a prefix starts, inherit its output and would keep a pipe to ctest open
# long after the program has ended.
# Usage: wine_run.sh WINE PROGRAM.exe [ARGUMENTS...]
set -u
wine=$1
shift
output=$(mktemp "${TMPDIR:-/tmp}/qv-wine-run.XXXXXX") || exit 1
trap 'rm -f "$output"' EXIT
"$wine" "$@" >"$output" 2>&1 </dev/null
status=$?
# Now and then Wine gives up on starting a program while the prefix's own processes start,
# with a failing status and not a word; every test program writes its results, so a silent
# failure is Wine's, and the program gets one more start. A second silent failure is reported.
if [ "$status" -ne 0 ] && [ ! -s "$output" ]; then
  echo "wine_run.sh: Wine ended $(basename "$1") with status $status and no output; starting it once more"
  "$wine" "$@" >"$output" 2>&1 </dev/null
  status=$?
fi
cat "$output"
exit "$status"
