#!/usr/bin/env bash
# QVLauncher.exe under Wine downloads a newer qv.exe that takes about 8 s to arrive (the TLS
# test service trickles 80 pieces of 64 KiB, one every 0.1 s), and its window stays served
# throughout: qv_window_probe.exe, beside it, asks it WM_NULL every 250 ms and each ask is
# answered within 100 ms, IsHungAppWindow never says hung (asked until the download is in
# place), pictures of the bar 1.5 s apart show
# its fill growing, and a drag of the background in the middle of the download moves the
# window. The download then arrives whole and the new qv.exe is started.
# Headless on a virtual X server of its own, in a Wine prefix and a game folder of its own.
# Usage: live_window_windows.sh [BUILD_DIR] [RUNS]   (default build-windows, 1 run)
# Prints one line per check, each run's answer times ("answers N unanswered N p50 MS p99 MS
# max MS hung N") and "N passed, N failed"; exits non-zero when a check fails.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/windows/test_service.sh
source "$source_dir/tests/windows/test_service.sh"
build=$(realpath "${1:-$source_dir/build-windows}")
run_count=${2:-1}

run_under_xvfb QV_E2E_UNDER_XVFB "$0" "$build" "$run_count"

require_programs "$build" QVLauncher qv_e2e_main_standin qv_trust_ca qv_window_probe

begin_wine_work qv-live-windows

# shellcheck source=tests/windows/e2e_checks.sh
source "$source_dir/tests/windows/e2e_checks.sh"

start_wine_prefix

serve_standin_files
# The stand-in main launcher, padded to 5 MiB: it still runs.
truncate -s $((80 * 65536)) "$work/files/qv.exe"
printf '{"paths": {"/launcher/qv.exe": {"fault": "trickle", "bytes": 65536, "interval": 0.1}}}' \
  >"$work/control/rules.json"
start_test_service "$key"

trust_test_ca "$work/certs/ca.pem"

qv_requests() {  # how many requests there were for qv.exe
  local count
  count=$(grep -c '"path": "/launcher/qv.exe"' "$work/control/requests.jsonl" 2>/dev/null) || true
  echo "${count:-0}"
}

for run in $(seq "$run_count"); do
  game=$work/game-$run
  mkdir -p "$game"
  cp "$build/bin/QVLauncher.exe" "$game/"
  service_settings >"$game/QVLauncher.ini"
  wine reg delete 'HKCU\SOFTWARE\QVRealm' /f >/dev/null 2>&1 </dev/null || true
  asked_before=$(qv_requests)

  (cd "$game" && QV_TRACE=phases exec timeout 60 wine QVLauncher.exe \
     >"$work/run-$run.log" 2>&1 </dev/null) &
  launcher=$!
  # Asked until the new qv.exe is in place: the hand-over after it waits for the started
  # program to be ready for input, without serving the window, as it always has.
  wine "$build/bin/qv_window_probe.exe" 60 "$(windows_path "$game/qv.exe")" \
    >"$work/probe-$run.txt" 2>"$work/probe-$run.log" </dev/null &
  probe=$!

  # The drag, once the download has run for a while.
  for _ in $(seq 600); do
    [ "$(qv_requests)" -gt "$asked_before" ] && break
    sleep 0.05
  done
  sleep 3
  moved=""
  window=$(xdotool search --onlyvisible --name '^QVLauncher$' 2>/dev/null | head -1 || true)
  if [ -n "$window" ] && eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"; then
    x0=$X y0=$Y
    xdotool mousemove $((x0 + 20)) $((y0 + 200)) mousedown 1 sleep 0.1 \
      mousemove $((x0 + 60)) $((y0 + 220)) sleep 0.05 \
      mousemove $((x0 + 120)) $((y0 + 250)) sleep 0.05 mouseup 1
    sleep 0.3
    if eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"; then
      moved="$((X - x0)) $((Y - y0))"
    fi
  fi
  downloading=no
  [ -e "$game/qv.exe" ] || downloading=yes

  launcher_status=0
  wait "$launcher" || launcher_status=$?
  wait "$probe" || true
  # The probe's lines end as Windows ends them.
  probe_out=$work/probe-$run.lines
  tr -d '\r' <"$work/probe-$run.txt" >"$probe_out"

  echo "     run $run: $(grep '^answers ' "$probe_out" || echo "no summary: $(cat "$work/probe-$run.log")")"
  check "run $run: the drag came during the download" test "$downloading" = yes
  check "run $run: a drag of the background during the download moved the window by (100 50), got (${moved:-no window})" \
    test "$moved" = "100 50"
  answered=$(awk '$1 == "ping" && $3 >= 0' "$probe_out" | wc -l)
  check "run $run: the window was asked often ($answered answers)" test "$answered" -ge 30
  unanswered=$(awk '$1 == "ping" && $3 == -1 {printf " %s ms", $2}' "$probe_out")
  check "run $run: every WM_NULL answered${unanswered:+ (not the ones asked at$unanswered)}" \
    test -z "$unanswered"
  late=$(awk '$1 == "ping" && $3 > 100' "$probe_out" | wc -l)
  check "run $run: every WM_NULL answered within 100 ms ($late later)" test "$late" = 0
  check "run $run: IsHungAppWindow never said hung" test -z "$(grep '^hung ' "$probe_out")"
  fills=$(awk '$1 == "fill" {print $3}' "$probe_out" | tr '\n' ' ')
  echo "     run $run: the bar's filled pixels, 1.5 s apart: $fills"
  # Four pictures in a row, each with more of the bar filled than the one before, can only
  # come from the download (the closing animation lasts under a second).
  longest=$(awk '$1 == "fill" {if (seen && $3 > last) run++; else run = 1; seen = 1; last = $3;
                                if (run > best) best = run} END {print best + 0}' "$probe_out")
  check "run $run: pictures 1.5 s apart show the bar's fill growing ($longest in a row)" \
    test "$longest" -ge 4
  check "run $run: the launcher ended with 0" test "$launcher_status" = 0
  check "run $run: qv.exe arrived whole" cmp -s "$work/files/qv.exe" "$game/qv.exe"
  for _ in $(seq 100); do [ -s "$game/qv-starts.txt" ] && break; sleep 0.05; done
  check "run $run: the new qv.exe was started" test -s "$game/qv-starts.txt"
done

report_checks "$work"
