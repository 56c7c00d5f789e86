#!/usr/bin/env bash
# QVLauncher.exe end to end under Wine where Windows stands in the way of a file or a setting:
# headless on a virtual X server, against the project's TLS test service
# (tests/fixtures/tls_service.py) on localhost, in a Wine prefix of its own that trusts the
# service's test CA. In each case a newer qv.exe is listed than the one in the game folder:
#   1. a scanner (tests/windows/scanner_model.cpp) holds the old qv.exe open, shared for reading
#      only, for 4 s while the launcher installs the new one;
#   2. the scanner opens the new temporary file the moment the launcher has closed it, for 4 s,
#      once as the launcher puts it in place and once as it throws a wrong download away (a
#      race the scanner wins only now and then);
#   3. the old qv.exe has the read-only attribute;
#   4. the old qv.exe runs: the launcher ends it, waits for it and replaces it;
#   5. the launcher is started from another folder that holds a qv.exe too: it updates and starts
#      its own install, and leaves the other one alone;
#   6. the same with a game folder of 309 characters, started in that folder (where Wine starts
#      a program in C:\windows) and from another one (the new qv.exe's start is not looked for
#      there: Wine starts no program from so long a folder);
#   7. ServerApi stored as REG_DWORD and LocalLC as REG_BINARY: read as absent and rewritten.
# Each time the new qv.exe must be in place when the run ends and be the one started, nothing
# may be left beside it, and no box may come up (boxes are answered with xdotool and counted).
# The main launcher is a stand-in (tests/windows/e2e_main_standin.cpp) that records each start.
# Usage: files_e2e_windows.sh [BUILD_DIR]   (default build-windows)
# Prints one line per check and "N passed, N failed"; exits non-zero when a check fails.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/windows/test_service.sh
source "$source_dir/tests/windows/test_service.sh"
build=$(realpath "${1:-$source_dir/build-windows}")

# One virtual X server for all of Wine's programs in the run, and no other display.
run_under_xvfb QV_E2E_UNDER_XVFB "$0" "$build"

require_programs "$build" QVLauncher qv_e2e_main_standin qv_trust_ca qv_scanner_model \
  qv_process_standin qv_box_text

begin_wine_work qv-files-e2e-windows

# shellcheck source=tests/windows/e2e_checks.sh
source "$source_dir/tests/windows/e2e_checks.sh"

start_wine_prefix

serve_standin_files elsewhere
# A main launcher of some size, so that writing and hashing it take a moment as a real one does.
head -c $((8 << 20)) /dev/zero >>"$work/files/qv.exe"
start_test_service "$key"
settings=$(service_settings)

trust_test_ca "$work/certs/ca.pem"

# A game folder at FOLDER with the launcher and its settings, an older qv.exe (a working main
# launcher of an earlier build: other bytes, another size) and no remembered values.
new_game() {  # new_game FOLDER
  game=$1
  mkdir -p "$game"
  cp "$build/bin/QVLauncher.exe" "$game/"
  printf '%s\n' "$settings" >"$game/QVLauncher.ini"
  cp "$build/bin/qv_e2e_main_standin.exe" "$game/qv.exe"
  echo "an earlier build" >>"$game/qv.exe"
  # The start folder of the other cases, empty again.
  rm -rf "$work/elsewhere"
  mkdir -p "$work/elsewhere"
  wine reg delete 'HKCU\SOFTWARE\QVRealm' /f >/dev/null 2>&1 </dev/null || true
}

# Runs the launcher of the game folder from the folder FROM while answering its message boxes
# (Wine's windows titled "Error" on the virtual display) with Enter; sets `boxes` to how many
# came and `launcher_status` to how the launcher ended. The trace goes to run-N.log.
runs=0
run_from() {  # run_from FROM
  runs=$((runs + 1))
  (cd "$1" && QV_TRACE=phases exec timeout 60 wine "$game/QVLauncher.exe" \
     >"$work/run-$runs.log" 2>&1 </dev/null) &
  local launcher=$! seen=" " window
  boxes=0
  while kill -0 "$launcher" 2>/dev/null; do
    for window in $(xdotool search --onlyvisible --name '^Error$' 2>/dev/null); do
      case $seen in *" $window "*) continue ;; esac
      seen="$seen$window "
      boxes=$((boxes + 1))
      # What it said goes to the run's log, for a failure report.
      { echo "box: $(timeout 10 wine "$build/bin/qv_box_text.exe" Error 2>/dev/null </dev/null |
          tr -d '\r' || true)"; } >>"$work/boxes-$runs.log"
      xdotool windowfocus --sync "$window" key --clearmodifiers Return >/dev/null 2>&1 || true
    done
    sleep 0.1
  done
  launcher_status=0
  wait "$launcher" || launcher_status=$?
  if [ -e "$work/boxes-$runs.log" ]; then cat "$work/boxes-$runs.log" >>"$work/run-$runs.log"; fi
}
run_in_game() { run_from "$game"; }

# Waits for the stand-in's first start (it may record after the launcher has ended); true when
# exactly one was recorded.
started_once() {
  for _ in $(seq 200); do
    [ -s "$game/qv-starts.txt" ] && break
    sleep 0.05
  done
  sleep 0.2
  test "$(wc -l <"$game/qv-starts.txt" 2>/dev/null || echo 0)" = 1
}
new_one_in_place() { cmp -s "$work/files/qv.exe" "$game/qv.exe"; }
nothing_beside_it() { test -z "$(find "$game" -maxdepth 1 -name '.*.part' -print -quit)"; }
registry_value() {  # registry_value NAME: "KIND DATA", empty when it is not there
  { wine reg query 'HKCU\SOFTWARE\QVRealm' /v "$1" 2>/dev/null </dev/null || true; } |
    tr -d '\r' | awk -v name="$1" '$1 == name {print $2, $3}'
}
listed_last_changed() {
  python3 - "$work/files/qv.exe" <<'PY'
import datetime, os, sys
changed = datetime.datetime.fromtimestamp(os.stat(sys.argv[1]).st_mtime, datetime.timezone.utc)
print(changed.strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3])
PY
}
# The checks every case makes once its run is over.
installed_and_started() {  # installed_and_started CASE [--start-not-seen REASON]
  check "$1: the launcher ends with 0" test "$launcher_status" = 0
  check "$1: no box came up" test "$boxes" = 0
  check "$1: the new qv.exe in place" new_one_in_place
  if [ "${2:-}" = --start-not-seen ]; then
    echo "SKIP: $1: the new qv.exe started ($3)"
  else
    check "$1: the new qv.exe started, once" started_once
  fi
  check "$1: nothing left beside it" nothing_beside_it
  check "$1: LocalLC = the LastChanged listed" \
    test "$(registry_value LocalLC)" = "REG_SZ $(listed_last_changed)"
}

serve_rules() {  # serve_rules JSON: the service's answers from its next request on
  printf '%s' "$1" >"$work/control/rules.tmp"
  mv "$work/control/rules.tmp" "$work/control/rules.json"
}

# Starts the scanner with ARGUMENTS (its READY file last) and waits until it is at work.
scanner_pid=
start_scanner() {  # start_scanner READY MODE ARGUMENTS...
  local ready=$1
  shift
  rm -f "$ready"
  wine "$build/bin/qv_scanner_model.exe" "$@" "$(windows_path "$ready")" \
    >"$work/scanner.log" 2>&1 </dev/null &
  scanner_pid=$!
  for _ in $(seq 300); do
    [ -s "$ready" ] && return 0
    sleep 0.05
  done
  return 1
}
scanner_ended() { wait "$scanner_pid"; }

# 1. A scanner holds the old qv.exe for 4 s.
new_game "$work/held"
check "held: the scanner holds the old qv.exe" \
  start_scanner "$work/held.scan" hold "$(windows_path "$game/qv.exe")" 4
run_in_game
installed_and_started held
check "held: the scanner let go of it on its own" scanner_ended
check "held: the scanner held it while the launcher ran" grep -q '^held ' "$work/held.scan"

# 2. The scanner opens the new temporary file the moment the launcher closes it.
new_game "$work/caught"
check "caught: the scanner watches the game folder" \
  start_scanner "$work/caught.scan" catch "$(windows_path "$game")" '.qv.exe.*.part' 4
run_in_game
installed_and_started caught
check "caught: the scanner caught the temporary file" grep -q '^held .*\.part$' "$work/caught.scan"
kill "$scanner_pid" 2>/dev/null || true
wait "$scanner_pid" 2>/dev/null || true

# The same while the download is thrown away (the service sends another body than the listed
# one): the temporary file is removed once the scanner lets go, and the old qv.exe starts.
new_game "$work/caught-discarded"
cp "$game/qv.exe" "$work/old-qv.exe"
serve_rules '{"paths": {"/launcher/qv.exe": {"body": "not the listed main launcher"}}}'
check "caught, thrown away: the scanner watches the game folder" \
  start_scanner "$work/discarded.scan" catch "$(windows_path "$game")" '.qv.exe.*.part' 4
run_in_game
serve_rules '{}'
check "caught, thrown away: the launcher ends with 0" test "$launcher_status" = 0
check "caught, thrown away: no box came up" test "$boxes" = 0
check "caught, thrown away: the old qv.exe still there byte for byte" \
  cmp -s "$work/old-qv.exe" "$game/qv.exe"
check "caught, thrown away: the old qv.exe started, once" started_once
check "caught, thrown away: nothing left beside it" nothing_beside_it
check "caught, thrown away: LocalLC not set" test -z "$(registry_value LocalLC)"
# Removal follows the close at once: the scanner wins that race only now and then, and the case
# holds either way.
if grep -q '^held .*\.part$' "$work/discarded.scan"; then
  echo "     (the scanner caught the temporary file before it was removed)"
else
  echo "     (the temporary file was removed before the scanner caught it)"
fi
kill "$scanner_pid" 2>/dev/null || true
wait "$scanner_pid" 2>/dev/null || true

# 3. The old qv.exe is read-only (Wine shows a file without write permission so).
new_game "$work/read-only"
chmod a-w "$game/qv.exe"
run_in_game
installed_and_started read-only
check "read-only: the new qv.exe is read-only too" \
  test "$(stat -c %A "$game/qv.exe" | tr -cd w)" = ""

# 4. The old qv.exe runs.
new_game "$work/running"
cp "$build/bin/qv_process_standin.exe" "$game/qv.exe"
(cd "$game" && exec wine "$game/qv.exe" "$(windows_path "$work/running.record")" wait \
   >"$work/running.log" 2>&1 </dev/null) &
running_pid=$!
for _ in $(seq 300); do
  [ -s "$work/running.record" ] && break
  sleep 0.05
done
check "running: the old qv.exe runs" test -s "$work/running.record"
run_in_game
installed_and_started running
check "running: the old qv.exe was ended" \
  timeout 10 bash -c "while kill -0 $running_pid 2>/dev/null; do sleep 0.1; done"

# 5. Started from another folder, which holds a qv.exe of its own (another install, say).
new_game "$work/own"
cp "$build/bin/qv_e2e_main_standin.exe" "$work/elsewhere/qv.exe"
cp "$work/elsewhere/qv.exe" "$work/other-qv.exe"
run_from "$work/elsewhere"
installed_and_started "other start folder"
check "other start folder: its qv.exe neither replaced nor started, nothing else written there" \
  test "$(ls -A "$work/elsewhere")" = qv.exe -a "$(cmp "$work/other-qv.exe" "$work/elsewhere/qv.exe" 2>&1)" = ""

# 6. A game folder of 309 characters, started in it and from another folder.
long=$work/$(printf 'a%.0s' $(seq 100))/$(printf 'b%.0s' $(seq 100))
long=$long/$(printf 'c%.0s' $(seq $((309 - ${#long} - 1))))
check "long folder: its path has 309 characters" test "${#long}" = 309
windows_folder=$WINEPREFIX/drive_c/windows
for from in in-it other; do
  new_game "$long"
  rm -f "$game/qv-starts.txt" "$game/sk4d.dll"
  if [ "$from" = in-it ]; then run_in_game; else run_from "$work/elsewhere"; fi
  # Wine 8 reads a program's path whole into a buffer of MAX_PATH when a Windows program starts
  # it: one in a longer folder is not started reliably, by the shell or directly, however it is
  # named (Windows starts it by the folder's short name).
  installed_and_started "long folder, started $from" --start-not-seen \
    "Wine cannot start a program from a folder longer than MAX_PATH"
  check "long folder, started $from: sk4d.dll downloaded" \
    cmp -s "$work/files/sk4d.dll" "$game/sk4d.dll"
  check "long folder, started $from: nothing written in C:\\windows" \
    test ! -e "$windows_folder/qv.exe" -a ! -e "$windows_folder/sk4d.dll" \
    -a ! -e "$windows_folder/qv-starts.txt"
  check "long folder, started $from: nothing written in the start folder" \
    test -z "$(ls -A "$work/elsewhere")"
done

# 7. Values of the wrong kind: read as absent, rewritten by the next write.
new_game "$work/kinds"
wine reg add 'HKCU\SOFTWARE\QVRealm' /v ServerApi /t REG_DWORD /d 2 /f >/dev/null 2>&1 </dev/null
wine reg add 'HKCU\SOFTWARE\QVRealm' /v LocalLC /t REG_BINARY /d 0102 /f >/dev/null 2>&1 </dev/null
check "kinds: ServerApi stored as a number" test "$(registry_value ServerApi)" = "REG_DWORD 0x2"
run_in_game
installed_and_started kinds
check "kinds: ServerApi rewritten as text (the primary answered)" \
  test "$(registry_value ServerApi)" = "REG_SZ 1"
check "kinds: a second run shows no box either" run_in_game
check "kinds: ... and no box came up" test "$boxes" = 0

report_checks "$work"
