#!/usr/bin/env bash
# QVLauncher.exe end to end under Wine, headless on a virtual X server, against the project's
# TLS test service (tests/fixtures/tls_service.py) on localhost (Wine refuses a certificate for
# a bare IP), in a game folder and a Wine prefix of its own that trusts the service's test CA:
#   1. a fresh folder: qv.exe and sk4d.dll are downloaded, the new qv.exe is started and the
#      registry values under HKCU\SOFTWARE\QVRealm are set;
#   2. the same folder again: nothing is downloaded, qv.exe is started again;
#   3. with -dev: nothing is downloaded and qv.exe is given -dev;
#   4. the primary listing failing: the fallback's files are downloaded, ServerApi = 2, and the
#      next run asks the fallback alone; a remembered primary that stalls, resets or cuts its
#      listing short: the fallback's listing is taken in the same run, no box, ServerApi stays;
#   5. a newer qv.exe listed but another body served, or its download cut short (the service
#      closes the connection after 4096 bytes): the old qv.exe stays byte for byte and is
#      started at once, LocalLC stays unset;
#   6. neither listing answering: one error box (answered with xdotool), then the old qv.exe;
#   7. five launchers at once in one folder: qv.exe started exactly once;
#   8. with ListingPublicKey set: a listing signed by qvpublish is followed; one altered after
#      signing is refused with one error box, nothing downloaded, the old qv.exe started
#      (skipped when the Linux build's build/bin/qvpublish is missing);
#   9. a run killed mid-download (taskkill /F): the old qv.exe stays; the next run removes the
#      partial file and installs the update;
#   10. an empty qv.exe published: the old one is put back and started, and the next run
#      downloads nothing.
# The main launcher is a stand-in (tests/windows/e2e_main_standin.cpp) that records each start.
# Usage: launcher_e2e_windows.sh [BUILD_DIR]   (default build-windows)
# Prints one line per check and "N passed, N failed"; exits non-zero when a check fails.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/windows/test_service.sh
source "$source_dir/tests/windows/test_service.sh"
build=$(realpath "${1:-$source_dir/build-windows}")

# One virtual X server for all of Wine's programs in the run, and no other display.
run_under_xvfb QV_E2E_UNDER_XVFB "$0" "$build"

require_programs "$build" QVLauncher qv_e2e_main_standin qv_trust_ca

begin_wine_work qv-e2e-windows

# shellcheck source=tests/windows/e2e_checks.sh
source "$source_dir/tests/windows/e2e_checks.sh"

# The prefix starts while the service gets ready: it takes the longest.
start_wine_prefix

serve_standin_files game
start_test_service "$key"

game=$work/game
cp "$build/bin/QVLauncher.exe" "$game/"
# The key is in the settings file beside the program, never on a command line.
service_settings >"$game/QVLauncher.ini"

trust_test_ca "$work/certs/ca.pem"

# One run of the launcher in the game folder; the trace of its phases goes to run-N.log. A run
# takes seconds; one that a message box holds up is ended after 30.
runs=0
run_launcher() {  # run_launcher [ARGUMENTS...]
  runs=$((runs + 1))
  (cd "$game" && QV_TRACE=phases timeout 30 wine QVLauncher.exe "$@" \
     >"$work/run-$runs.log" 2>&1 </dev/null)
}
# Waits for the stand-in's Nth start (it may record after the launcher has ended).
starts_reach() {  # starts_reach N
  for _ in $(seq 200); do
    [ -e "$game/qv-starts.txt" ] && [ "$(wc -l <"$game/qv-starts.txt")" -ge "$1" ] && return 0
    sleep 0.05
  done
  return 1
}
start_line() { sed -n "${1}p" "$game/qv-starts.txt"; }
requests_of() {  # requests_of FILE: how many requests there were for a file download
  grep -c "\"path\": \"/launcher/$1\"" "$work/control/requests.jsonl" 2>/dev/null || true
}
registry_value() {  # registry_value NAME: empty when it is not there
  { wine reg query 'HKCU\SOFTWARE\QVRealm' /v "$1" 2>/dev/null </dev/null || true; } |
    tr -d '\r' | awk -v name="$1" '$1 == name && $2 == "REG_SZ" {print $3}'
}
listed_last_changed() {  # listed_last_changed FILE: its LastChanged in the service's listing
  python3 - "$work/files/$1" <<'PY'
import datetime, os, sys
changed = datetime.datetime.fromtimestamp(os.stat(sys.argv[1]).st_mtime, datetime.timezone.utc)
print(changed.strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3])
PY
}

# 1. A fresh folder, where files named like the system's TLS and HTTP libraries lie beside the
# program: the launcher loads those libraries late, and must take the system's own.
for library in winhttp secur32 crypt32 bcrypt; do
  echo "not the system's $library" >"$game/$library.dll"
done
before=$(date +%s)
check "first run: the launcher ends with 0" run_launcher
check "first run: qv.exe downloaded as published" cmp -s "$work/files/qv.exe" "$game/qv.exe"
check "first run: sk4d.dll downloaded as published" cmp -s "$work/files/sk4d.dll" "$game/sk4d.dll"
check "first run: the new qv.exe started" starts_reach 1
check "first run: qv.exe given no arguments and not the access key" test "$(start_line 1)" = "[] no key"
check "registry: ServerApi = 1 (the primary listing answered)" test "$(registry_value ServerApi)" = 1
check "registry: LocalLC = the LastChanged listed for qv.exe" \
  test "$(registry_value LocalLC)" = "$(listed_last_changed qv.exe)"
last_check=$(registry_value LauncherLastUpdateCheck)
check "registry: LauncherLastUpdateCheck = the time of the run" \
  test "${last_check:-0}" -ge "$before" -a "${last_check:-0}" -le "$(date +%s)"
qv_downloads=$(requests_of qv.exe)
dll_downloads=$(requests_of sk4d.dll)
check "first run: each file requested once" test "$qv_downloads:$dll_downloads" = "1:1"
stamps=$(stat -c '%n %Y.%y' "$game/qv.exe" "$game/sk4d.dll" 2>&1 || true)

# 2. The same folder again.
check "second run: the launcher ends with 0" run_launcher
check "second run: qv.exe started again" starts_reach 2
check "second run: nothing downloaded" \
  test "$(requests_of qv.exe):$(requests_of sk4d.dll)" = "$qv_downloads:$dll_downloads"

# 3. Developer mode.
check "-dev run: the launcher ends with 0" run_launcher -dev
check "-dev run: qv.exe started" starts_reach 3
check "-dev run: -dev handed on to qv.exe, the access key not" test "$(start_line 3)" = "[-dev] no key"
check "-dev run: nothing downloaded" \
  test "$(requests_of qv.exe):$(requests_of sk4d.dll)" = "$qv_downloads:$dll_downloads"
check "second and -dev runs: the files untouched" \
  test "$(stat -c '%n %Y.%y' "$game/qv.exe" "$game/sk4d.dll" 2>&1 || true)" = "$stamps"

# The scenarios below each start from a game folder and a registry of their own.
settings=$(cat "$game/QVLauncher.ini")
new_game() {  # new_game NAME: an empty game folder with the launcher, and no remembered values
  game=$work/$1
  mkdir -p "$game"
  cp "$build/bin/QVLauncher.exe" "$game/"
  printf '%s\n' "$settings" >"$game/QVLauncher.ini"
  wine reg delete 'HKCU\SOFTWARE\QVRealm' /f >/dev/null 2>&1 </dev/null || true
}
serve_rules() {  # serve_rules JSON: the service's answers from its next request on
  printf '%s' "$1" >"$work/control/rules.tmp"
  mv "$work/control/rules.tmp" "$work/control/rules.json"
}
requests_to() {  # requests_to PATH: how many requests there were for a path
  grep -c "\"path\": \"$1\"" "$work/control/requests.jsonl" 2>/dev/null || true
}

# 4. The primary listing answers 500, the fallback answers: the fallback is remembered.
new_game fallback
serve_rules '{"paths": {"/quorvane/launcher/": {"status": 500}}}'
check "fallback run: the launcher ends with 0" run_launcher
check "fallback run: qv.exe downloaded as published" cmp -s "$work/files/qv.exe" "$game/qv.exe"
check "fallback run: sk4d.dll downloaded as published" cmp -s "$work/files/sk4d.dll" "$game/sk4d.dll"
check "fallback run: the new qv.exe started" starts_reach 1
check "registry: ServerApi = 2 (only the fallback listing answered)" \
  test "$(registry_value ServerApi)" = 2
primary_tests=$(requests_to /quorvane/launcher/)
fallback_listings=$(requests_to /download/)
check "fallback run again: the launcher ends with 0" run_launcher
check "fallback run again: qv.exe started again" starts_reach 2
check "fallback run again: the primary not asked again, the fallback asked" \
  test "$(requests_to /quorvane/launcher/):$(($(requests_to /download/) > fallback_listings))" \
  = "$primary_tests:1"

# 4b. The remembered primary goes bad while the fallback is healthy: the fallback's listing is
#     taken in the same run, no box, the update arrives, and ServerApi stays 1.
for fault in '{"fault": "stall", "after": -1, "seconds": 20}' '{"fault": "reset", "after": 10}' \
  '{"fault": "truncate", "after": 40}'; do
  name=$(printf '%s' "$fault" | sed 's/.*"fault": "\([a-z]*\)".*/\1/')
  new_game "remembered-$name"
  old_main_launcher
  wine reg add 'HKCU\SOFTWARE\QVRealm' /v ServerApi /d 1 /f >/dev/null 2>&1 </dev/null
  serve_rules "{\"paths\": {\"/quorvane/launcher/\": $fault}}"
  export QV_STALL_TIMEOUT_SECONDS=3
  run_launcher_answering_boxes
  unset QV_STALL_TIMEOUT_SECONDS
  check "remembered primary, $name: no error box" test "$boxes" = 0
  check "remembered primary, $name: the launcher ends with 0" test "$launcher_status" = 0
  check "remembered primary, $name: the new qv.exe from the fallback's listing" \
    cmp -s "$work/files/qv.exe" "$game/qv.exe"
  check "remembered primary, $name: the new qv.exe started" starts_reach 1
  check "remembered primary, $name: ServerApi still 1" test "$(registry_value ServerApi)" = 1
done

# 5. A newer qv.exe is listed, but what comes is not the listed Length: the old one stays and
#    is started.
new_game keep-old
old_main_launcher
serve_rules '{"paths": {"/launcher/qv.exe": {"body": "not the listed main launcher"}}}'
qv_downloads=$(requests_of qv.exe)
check "wrong-body run: the launcher ends with 0" run_launcher
check "wrong-body run: the new qv.exe was asked for" test "$(requests_of qv.exe)" -gt "$qv_downloads"
check "wrong-body run: the old qv.exe still there byte for byte" cmp -s "$work/old-qv.exe" "$game/qv.exe"
check "wrong-body run: the old qv.exe started" starts_reach 1
check "wrong-body run: no partial download left beside it" \
  test -z "$(find "$game" -maxdepth 1 -name '*.part' -print -quit)"
check "registry: LocalLC not set by the failed download" test -z "$(registry_value LocalLC)"
# The same with the listed body cut short: the connection ends cleanly after part of it, and
# the launcher goes on at once rather than waiting out the stall limit (60 s).
new_game cut-short
old_main_launcher
serve_rules '{"paths": {"/launcher/qv.exe": {"fault": "truncate", "after": 4096}}}'
qv_downloads=$(requests_of qv.exe)
cut_start=$(date +%s%N)
check "cut-short run: the launcher ends with 0" run_launcher
cut_took=$((($(date +%s%N) - cut_start) / 1000000))
echo "     (the cut-short run took $cut_took ms)"
check "cut-short run: over within 15 s" test "$cut_took" -lt 15000
check "cut-short run: the new qv.exe was asked for" test "$(requests_of qv.exe)" -gt "$qv_downloads"
check "cut-short run: the old qv.exe still there byte for byte" cmp -s "$work/old-qv.exe" "$game/qv.exe"
check "cut-short run: the old qv.exe started" starts_reach 1
check "cut-short run: no partial download left beside it" \
  test -z "$(find "$game" -maxdepth 1 -name '*.part' -print -quit)"
check "registry: LocalLC not set by the cut-short download" test -z "$(registry_value LocalLC)"

# 6. Neither listing answers: one error box, and once it is closed the old qv.exe is started.
new_game listing-down
old_main_launcher
serve_rules '{"paths": {"/quorvane/launcher/": {"status": 500}, "/download/": {"status": 500}}}'
run_launcher_answering_boxes
check "listing-down run: one error box shown" test "$boxes" = 1
check "listing-down run: the launcher ends with 0 once it is closed" test "$launcher_status" = 0
check "listing-down run: the old qv.exe started" starts_reach 1
check "listing-down run: the old qv.exe untouched" cmp -s "$work/old-qv.exe" "$game/qv.exe"
check "registry: no ServerApi stored while neither listing answers" \
  test -z "$(registry_value ServerApi)"

# 7. Five launchers started at once in one folder: the main launcher is started once.
new_game crowd
old_main_launcher
serve_rules '{}'
crowd=()
for _ in 1 2 3 4 5; do
  runs=$((runs + 1))
  (cd "$game" && QV_TRACE=phases exec timeout 30 wine QVLauncher.exe \
     >"$work/run-$runs.log" 2>&1 </dev/null) &
  crowd+=($!)
done
crowd_failures=0
for launcher in "${crowd[@]}"; do wait "$launcher" || crowd_failures=$((crowd_failures + 1)); done
check "five at once: every launcher ends with 0" test "$crowd_failures" = 0
check "five at once: qv.exe started" starts_reach 1
# A start may still be on its way after the launchers have ended: its qv.exe is a process here
# until it has recorded (named by this run's folder: other runs may go on beside this one).
for _ in $(seq 200); do
  pgrep -f "$(basename "$work").crowd.qv\.exe" >/dev/null || break
  sleep 0.05
done
check "five at once: qv.exe started exactly once" test "$(wc -l <"$game/qv-starts.txt")" = 1

# 9. A run killed in the middle of a download (taskkill /F): the old qv.exe stays, and the next
#    run removes the partial file, installs the update and leaves nothing beside it; a file of
#    the player's whose name only looks like one of the launcher's stays.
new_game killed
old_main_launcher
echo mine >"$game/.qv.exe.short.part"
serve_rules '{"paths": {"/launcher/qv.exe": {"fault": "trickle", "bytes": 4096, "interval": 0.2}}}'
runs=$((runs + 1))
(cd "$game" && QV_TRACE=phases exec timeout 60 wine QVLauncher.exe \
   >"$work/run-$runs.log" 2>&1 </dev/null) &
killed=$!
part=""
for _ in $(seq 600); do
  part=$(find "$game" -maxdepth 1 -name '.qv.exe.?????????????.part' -size +0 -print -quit)
  [ -n "$part" ] && break
  sleep 0.05
done
check "killed run: its download began" test -n "$part"
wine taskkill /F /IM QVLauncher.exe >"$work/taskkill.log" 2>&1 </dev/null || true
wait "$killed" || true
check "killed run: the old qv.exe still there byte for byte" cmp -s "$work/old-qv.exe" "$game/qv.exe"
check "killed run: its partial download left beside it" test -n "$part" -a -e "$part"
serve_rules '{}'
check "run after the kill: the launcher ends with 0" run_launcher
check "run after the kill: qv.exe downloaded as published" cmp -s "$work/files/qv.exe" "$game/qv.exe"
check "run after the kill: the new qv.exe started" starts_reach 1
check "run after the kill: no partial download left" \
  test -z "$(find "$game" -maxdepth 1 -name '.qv.exe.*.part' ! -name '.qv.exe.short.part' -print -quit)"
check "run after the kill: the player's file of a like name kept" test -e "$game/.qv.exe.short.part"

# 10. An empty qv.exe published (the listing describes it, Length 0): it cannot be started, so
#     the old one is put back and started, and the next run downloads nothing.
new_game empty-published
old_main_launcher
cp -p "$work/files/qv.exe" "$work/published-qv.exe"
: >"$work/files/qv.exe"
serve_rules '{}'
qv_downloads=$(requests_of qv.exe)
run_launcher_answering_boxes
check "empty-published run: the launcher ends with 0" test "$launcher_status" = 0
check "empty-published run: the empty qv.exe was downloaded" \
  test "$(requests_of qv.exe)" -gt "$qv_downloads"
check "empty-published run: the old qv.exe put back byte for byte" \
  cmp -s "$work/old-qv.exe" "$game/qv.exe"
check "empty-published run: the old qv.exe started" starts_reach 1
check "empty-published run: nothing left beside it" \
  test -z "$(find "$game" -maxdepth 1 -name '.qv.exe.*.part' -print -quit)"
check "registry: the build that did not start is remembered" \
  test -n "$(registry_value RefusedLauncherSha256)"
qv_downloads=$(requests_of qv.exe)
run_launcher_answering_boxes
check "empty-published run again: the launcher ends with 0" test "$launcher_status" = 0
check "empty-published run again: nothing downloaded" test "$(requests_of qv.exe)" = "$qv_downloads"
check "empty-published run again: the old qv.exe started" starts_reach 2
cp -p "$work/published-qv.exe" "$work/files/qv.exe"

# 8. A signed listing (the key in QVLauncher.ini): signed as published, the files come; altered
#    after signing, nothing is downloaded, one error box, and the old qv.exe is started.
# The listings are signed by the Linux build's qvpublish, made by scripts/test-all.sh first.
qvpublish=$source_dir/build/bin/qvpublish
if [ ! -x "$qvpublish" ]; then
  echo "SKIP: signed listing ($qvpublish is missing: the Linux build makes it)"
else
  mkdir -p "$work/signing"
  public_key=$("$qvpublish" keygen "$work/signing/listing.key" 2>/dev/null | head -1)
  "$qvpublish" --output "$work/signing/listing.json" --sign "$work/signing/listing.key" \
    "$work/files" >/dev/null 2>&1
  signed_rules() {  # signed_rules LISTING-FILE: the primary serves it with the signature, the fallback is down
    python3 - "$1" "$work/signing/listing.json.sig" <<'PY'
import json, sys
def served(path):
    return {"body": open(path, encoding="utf-8").read(),
            "contentType": "application/json; charset=utf-8"}
print(json.dumps({"paths": {"/quorvane/launcher/": served(sys.argv[1]),
                            "/quorvane/launcher/.sig": served(sys.argv[2]),
                            "/download/": {"status": 500}}}))
PY
  }
  # Altered as a forger would: the listed digest of qv.exe is another one.
  python3 - "$work/signing/listing.json" "$work/signing/altered.json" <<'PY'
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
at = text.index('"Sha256": "', text.index('"ObjectName": "qv.exe"')) + len('"Sha256": "')
open(sys.argv[2], "w", encoding="utf-8").write(
    text[:at] + ("1" if text[at] != "1" else "2") + text[at + 1:])
PY
  settings+=$'\n'"ListingPublicKey=$public_key"$'\r'

  new_game signed
  old_main_launcher
  serve_rules "$(signed_rules "$work/signing/listing.json")"
  check "signed run: the launcher ends with 0" run_launcher
  check "signed run: qv.exe downloaded as published" cmp -s "$work/files/qv.exe" "$game/qv.exe"
  check "signed run: sk4d.dll downloaded as published" cmp -s "$work/files/sk4d.dll" "$game/sk4d.dll"
  check "signed run: the new qv.exe started" starts_reach 1

  new_game altered
  old_main_launcher
  serve_rules "$(signed_rules "$work/signing/altered.json")"
  downloads=$(requests_of qv.exe):$(requests_of sk4d.dll)
  run_launcher_answering_boxes
  check "altered run: one error box shown" test "$boxes" = 1
  check "altered run: the launcher ends with 0 once it is closed" test "$launcher_status" = 0
  check "altered run: nothing downloaded" \
    test "$(requests_of qv.exe):$(requests_of sk4d.dll)" = "$downloads"
  check "altered run: the old qv.exe untouched" cmp -s "$work/old-qv.exe" "$game/qv.exe"
  check "altered run: the old qv.exe started" starts_reach 1
fi

report_checks "$work"
