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
cat "$output"
exit "$status"
