#!/usr/bin/env bash
# The launcher window's answer time to _NET_WM_PING (window_probe, one ask every 250 ms) while
# a newer qv.exe takes about 8 s to arrive (the TLS test service trickles 80 pieces of 64 KiB,
# one every 0.1 s), against the same window at rest: the update check's error box open over it
# and nothing else under way, so the toolkit's own loop serves it. Both in the same run, on one
# virtual X server with openbox; only the asks made between the download's request and its
# arrival count for the download. Prints p50, p99 and max of each and the ratios download / at
# rest (target: p99 during the download <= 100 ms). A benchmark: not a test.
# Usage: tests/bench/window_answer_time.sh [BUILD_DIR] [RUNS]   (build, 5)
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-5}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
service=$source_dir/tests/fixtures/tls_service.py
work=$(mktemp -d)
pids=()
cleanup() {
  kill "${pids[@]}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$work/runtime QV_ACCESS_KEY=0123abcd-4567-89ef-0123456789ab-cdef-0a1b
unset QT_QPA_PLATFORM QV_STALL_TIMEOUT_SECONDS QV_CONNECT_TIMEOUT_SECONDS \
  QV_MINIMUM_RATE_BYTES_PER_SECOND QV_LISTING_PUBLIC_KEY
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
. "$source_dir/tests/e2e/slow_download_service.sh"
# A stand-in main launcher that ends at once.
serve_slow_main_launcher "$build/bin/handover_stamp"

. "$source_dir/tests/e2e/virtual_display.sh"
start_virtual_display "$work"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

now_ms() { date +%s%3N; }
find_window() {
  local window=""
  for _ in $(seq 1000); do
    window=$(xdotool search --onlyvisible --name '^QVLauncher$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.01
  done
  echo "$window"
}
qv_requests() {
  local count
  count=$(grep -c '"path": "/launcher/qv.exe"' "$work/control/requests.jsonl" 2>/dev/null) || true
  echo "${count:-0}"
}
# The answers of the asks made from FROM to TO (wall-clock ms), one per line.
answers_between() {  # answers_between PROBE_OUTPUT FROM TO
  awk -v from="$2" -v to="$3" '$1 == "start" {t0 = $2}
    $1 == "ping" && $3 != "gone" {at = t0 + $2; if (at >= from && at <= to) print $3}' "$1"
}
stats() {  # stats < ANSWERS: "p50 p99 max count unanswered"
  sort -g | awk '{v[NR] = $1} END {
    n = 0; for (i = 1; i <= NR; i++) if (v[i] >= 0) a[++n] = v[i]
    r50 = int(n * 0.50 + 0.999999); r99 = int(n * 0.99 + 0.999999)
    if (r50 < 1) r50 = 1; if (r99 < 1) r99 = 1
    printf "%.1f %.1f %.1f %d %d\n", a[r50], a[r99], a[n], n, NR - n}'
}

download_answers=$work/download.answers
rest_answers=$work/rest.answers
: >"$download_answers"
: >"$rest_answers"
for run in $(seq "$runs"); do
  # The download.
  game=$work/game-$run
  mkdir -p "$game"
  asked_before=$(qv_requests)
  (cd "$game" && XDG_CONFIG_HOME=$work/config-$run \
     QV_PRIMARY_LISTING_URL=https://127.0.0.1:$port/quorvane/ \
     QV_FALLBACK_LISTING_URL="https://127.0.0.1:$port/download/?file=" \
     QV_DOWNLOAD_URL=https://127.0.0.1:$port/ exec "$build/bin/QVLauncher.exe") &
  launcher=$!
  window=$(find_window)
  [ -n "$window" ] || { echo "run $run: no window" >&2; exit 1; }
  "$build/bin/window_probe" "$window" 60 >"$work/probe-$run.txt" &
  probe=$!
  while [ "$(qv_requests)" -le "$asked_before" ]; do sleep 0.01; done
  from=$(now_ms)
  while [ ! -e "$game/qv.exe" ] && kill -0 "$launcher" 2>/dev/null; do sleep 0.01; done
  to=$(now_ms)
  wait "$launcher" || true
  wait "$probe" || true
  answers_between "$work/probe-$run.txt" "$from" "$to" >>"$download_answers"
  echo "run $run: download $(( (to - from) / 1000 )) s, answers p50 p99 max count unanswered:" \
       "$(answers_between "$work/probe-$run.txt" "$from" "$to" | stats)" >&2

  # The same window at rest: no service answers, so the update check's box stays open.
  rest=$work/rest-$run
  mkdir -p "$rest"
  (cd "$rest" && XDG_CONFIG_HOME=$work/rest-config-$run \
     QV_PRIMARY_LISTING_URL=https://127.0.0.1:9/quorvane/ \
     QV_FALLBACK_LISTING_URL="https://127.0.0.1:9/download/?file=" \
     QV_DOWNLOAD_URL=https://127.0.0.1:9/ exec "$build/bin/QVLauncher.exe") &
  launcher=$!
  for _ in $(seq 1000); do
    xdotool search --onlyvisible --name '^Error$' >/dev/null 2>&1 && break
    sleep 0.01
  done
  window=$(find_window)
  "$build/bin/window_probe" "$window" 5 >"$work/rest-probe-$run.txt"
  kill "$launcher" 2>/dev/null || true
  wait "$launcher" 2>/dev/null || true
  answers_between "$work/rest-probe-$run.txt" 0 99999999999999 >>"$rest_answers"
done

read -r d50 d99 dmax dn dlost < <(stats <"$download_answers")
read -r r50 r99 rmax rn rlost < <(stats <"$rest_answers")
echo "_NET_WM_PING answer time during an 8 s download ($dn asks over $runs runs, $dlost unanswered):" \
     "p50 $d50 ms, p99 $d99 ms, max $dmax ms (target: p99 <= 100 ms)"
echo "the same window at rest, its error box open ($rn asks, $rlost unanswered):" \
     "p50 $r50 ms, p99 $r99 ms, max $rmax ms"
awk -v a="$d50" -v b="$r50" -v c="$d99" -v d="$r99" -v e="$dmax" -v f="$rmax" 'BEGIN {
  printf "download / at rest: p50 %.2f, p99 %.2f, max %.2f\n", a / b, c / d, e / f }'
