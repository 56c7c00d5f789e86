#!/usr/bin/env bash
# QVLauncher.exe's window under Wine: its answer time to WM_NULL (qv_window_probe.exe beside
# it, SendMessageTimeoutW every 250 ms) while a newer qv.exe takes about 8 s to arrive (the
# TLS test service trickles 80 pieces of 64 KiB, one every 0.1 s), against the same window at
# rest: the update check's error box open over it and nothing else under way, so the box's own
# loop serves it. Both in the same run, headless on one virtual X server and in one Wine
# prefix; only the asks made between the download's request and its arrival count for the
# download. Prints p50, p99 and max of each, how often IsHungAppWindow said hung, and the
# ratios download / at rest (target: p99 during the download <= 100 ms). A benchmark: not a
# test.
# Usage: tests/windows/bench/window_answer_time_windows.sh [BUILD_DIR] [RUNS]   (build-windows, 5)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=tests/windows/test_service.sh
source "$source_dir/tests/windows/test_service.sh"
build=$(realpath "${1:-$source_dir/build-windows}")
runs=${2:-5}

run_under_xvfb QV_BENCH_UNDER_XVFB "$0" "$build" "$runs"

require_programs "$build" QVLauncher qv_e2e_main_standin qv_trust_ca qv_window_probe

begin_wine_work qv-bench-answers

start_wine_prefix

serve_standin_files
truncate -s $((80 * 65536)) "$work/files/qv.exe"
printf '{"paths": {"/launcher/qv.exe": {"fault": "trickle", "bytes": 65536, "interval": 0.1}}}' \
  >"$work/control/rules.json"
start_test_service "$key"
trust_test_ca "$work/certs/ca.pem"

now_ms() { date +%s%3N; }
qv_requests() {
  local count
  count=$(grep -c '"path": "/launcher/qv.exe"' "$work/control/requests.jsonl" 2>/dev/null) || true
  echo "${count:-0}"
}
# A game folder with the launcher, its settings naming the service at PORT, no remembered
# values.
new_game() {  # new_game FOLDER PORT
  mkdir -p "$1"
  cp "$build/bin/QVLauncher.exe" "$1/"
  service_settings "$2" >"$1/QVLauncher.ini"
  wine reg delete 'HKCU\SOFTWARE\QVRealm' /f >/dev/null 2>&1 </dev/null || true
}
# The answers of the asks made from FROM to TO (wall-clock ms), one per line (-1: none).
answers_between() {  # answers_between PROBE_OUTPUT FROM TO
  tr -d '\r' <"$1" | awk -v from="$2" -v to="$3" '$1 == "start" {t0 = $2}
    $1 == "ping" {at = t0 + $2; if (at >= from && at <= to) print $3}'
}
stats() {  # stats < ANSWERS: "p50 p99 max count unanswered"
  sort -g | awk '{v[NR] = $1} END {
    n = 0; for (i = 1; i <= NR; i++) if (v[i] >= 0) a[++n] = v[i]
    r50 = int(n * 0.50 + 0.999999); r99 = int(n * 0.99 + 0.999999)
    if (r50 < 1) r50 = 1; if (r99 < 1) r99 = 1
    printf "%.1f %.1f %.1f %d %d\n", a[r50], a[r99], a[n], n, NR - n}'
}
hung_count() { tr -d '\r' <"$1" | grep -c '^hung ' || true; }

download_answers=$work/download.answers
rest_answers=$work/rest.answers
: >"$download_answers"
: >"$rest_answers"
download_hung=0
rest_hung=0
for run in $(seq "$runs"); do
  # The download.
  game=$work/game-$run
  new_game "$game" "$port"
  asked_before=$(qv_requests)
  (cd "$game" && exec timeout 60 wine QVLauncher.exe >"$work/run-$run.log" 2>&1 </dev/null) &
  launcher=$!
  wine "$build/bin/qv_window_probe.exe" 60 "$(windows_path "$game/qv.exe")" \
    >"$work/probe-$run.txt" 2>&1 </dev/null &
  probe=$!
  while [ "$(qv_requests)" -le "$asked_before" ]; do sleep 0.01; done
  from=$(now_ms)
  while [ ! -e "$game/qv.exe" ] && kill -0 "$launcher" 2>/dev/null; do sleep 0.01; done
  to=$(now_ms)
  wait "$launcher" || true
  wait "$probe" || true
  answers_between "$work/probe-$run.txt" "$from" "$to" >>"$download_answers"
  download_hung=$((download_hung + $(hung_count "$work/probe-$run.txt")))
  echo "run $run: download $(( (to - from) / 1000 )) s, answers p50 p99 max count unanswered:" \
       "$(answers_between "$work/probe-$run.txt" "$from" "$to" | stats)" >&2

  # The same window at rest: no service answers (a closed port), so the box stays open.
  rest=$work/rest-$run
  new_game "$rest" 9
  (cd "$rest" && exec timeout 60 wine QVLauncher.exe >"$work/rest-$run.log" 2>&1 </dev/null) &
  launcher=$!
  box=""
  for _ in $(seq 3000); do
    box=$(xdotool search --onlyvisible --name '^Error$' 2>/dev/null | head -1 || true)
    [ -n "$box" ] && break
    sleep 0.01
  done
  wine "$build/bin/qv_window_probe.exe" 5 >"$work/rest-probe-$run.txt" 2>&1 </dev/null || true
  answers_between "$work/rest-probe-$run.txt" 0 99999999999999 >>"$rest_answers"
  rest_hung=$((rest_hung + $(hung_count "$work/rest-probe-$run.txt")))
  [ -n "$box" ] && xdotool windowfocus --sync "$box" key --clearmodifiers Return >/dev/null 2>&1
  wait "$launcher" || true
done

read -r d50 d99 dmax dn dlost < <(stats <"$download_answers")
read -r r50 r99 rmax rn rlost < <(stats <"$rest_answers")
echo "WM_NULL answer time under Wine during an 8 s download ($dn asks over $runs runs," \
     "$dlost unanswered within 1 s, IsHungAppWindow hung $download_hung times):" \
     "p50 $d50 ms, p99 $d99 ms, max $dmax ms (target: p99 <= 100 ms)"
echo "the same window at rest, its error box open ($rn asks, $rlost unanswered," \
     "hung $rest_hung times): p50 $r50 ms, p99 $r99 ms, max $rmax ms"
awk -v a="$d50" -v b="$r50" -v c="$d99" -v d="$r99" -v e="$dmax" -v f="$rmax" 'BEGIN {
  printf "download / at rest: p50 %.2f, p99 %.2f, max %.2f\n", a / b, c / d, e / f }'
