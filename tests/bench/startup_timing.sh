#!/usr/bin/env bash
# Times the launcher's start: (1) from process start to the hand-over (the stand-in main
# launcher's own start), against the floor that the phase timers set:
# 51 x 15 ms + 100 ms + 31 x 25 ms = 1.64 s nominally, and as measured in the same run by a
# plain window that runs those timer chains and starts the stand-in (plain_timer_chain_bench),
# with the demo service (nginx) and with the test service of the fault tests (Python), in
# turn; (2) from process start to the first painted
# window, offscreen and under a virtual X server, against a plain Qt window of the same size and
# flags started in turn with it. Each figure is the median of RUNS runs.
# Usage: tests/bench/startup_timing.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{a[NR]=$1} END {m=(NR+1)/2; if (NR%2) print a[m]; else printf "%.1f\n", (a[NR/2]+a[NR/2+1])/2}'; }
now_ns() { date +%s%N; }

export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
unset SSL_CERT_DIR QV_PRIMARY_LISTING_URL QV_FALLBACK_LISTING_URL QV_DOWNLOAD_URL QV_ACCESS_KEY
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

# The game folder: the stand-in main launcher writes the time it starts at to handover.ns.
game=$work/game
mkdir -p "$game"
cp "$build/bin/handover_stamp" "$game/qv.exe"
echo "demo library" > "$game/sk4d.dll"
# Both services publish the folder's own files, so a run downloads nothing but the test file.
content() {  # content FOLDER
  mkdir -p "$1"
  cp "$game/qv.exe" "$game/sk4d.dll" "$1/"
  echo ok > "$1/internet_test.txt"
}

# The test service of the fault tests (Python).
content "$work/python/files"
python3 "$source_dir/tests/fixtures/tls_service.py" --make-certs "$work/python" >/dev/null
python3 "$source_dir/tests/fixtures/tls_service.py" --serve-folder "$work/python/files" \
  --cert "$work/python/server.pem" --key "$work/python/server.key" \
  --ready-file "$work/python/ready.json" >/dev/null 2>&1 &
python_pid=$!
# The demo service, as an operator runs it (nginx).
export PATH=$PATH:/usr/sbin
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
nginx_port=$(free_port)
"$source_dir/tools/nginx/qvservice.sh" start "$work/nginx" --port "$nginx_port" >/dev/null
content "$work/release/launcher"
"$build/bin/qvpublish" --to "$work/nginx/www" "$work/release/launcher" >/dev/null
stop_services() {
  kill "$python_pid" 2>/dev/null || true
  "$source_dir/tools/nginx/qvservice.sh" stop "$work/nginx" >/dev/null 2>&1 || true
}
trap 'stop_services; rm -rf "$work"' EXIT
for _ in $(seq 200); do [ -s "$work/python/ready.json" ] && break; sleep 0.05; done
python_port=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["port"])' "$work/python/ready.json")

# One start to hand-over, in ms, against the service at PORT with the access key KEY and the
# CA file CA. Each service has its own settings, so each run finds the endpoint it chose.
handover_once() {  # handover_once NAME PORT KEY CA
  rm -f "$game/handover.ns"
  local t0
  t0=$(now_ns)
  (cd "$game" && XDG_CONFIG_HOME="$work/config-$1" QV_ACCESS_KEY="$3" SSL_CERT_FILE="$4" \
     QV_PRIMARY_LISTING_URL="https://127.0.0.1:$2/quorvane/" \
     QV_FALLBACK_LISTING_URL="https://127.0.0.1:$2/download/?file=" \
     QV_DOWNLOAD_URL="https://127.0.0.1:$2/" exec "$build/bin/QVLauncher.exe")
  for _ in $(seq 200); do [ -s "$game/handover.ns" ] && break; sleep 0.01; done
  echo $(( ($(cat "$game/handover.ns") - t0) / 1000000 ))
}

# The measured floor: the timer chains alone, then the same stand-in.
floor=$work/floor
mkdir -p "$floor"
cp "$build/bin/handover_stamp" "$floor/qv.exe"
floor_once() {
  rm -f "$floor/handover.ns"
  local t0
  t0=$(now_ns)
  (cd "$floor" && exec "$build/bin/plain_timer_chain_bench")
  for _ in $(seq 200); do [ -s "$floor/handover.ns" ] && break; sleep 0.01; done
  echo $(( ($(cat "$floor/handover.ns") - t0) / 1000000 ))
}

python_key="0123abcd-4567-89ef-0123456789ab-cdef-0a1b"
nginx_key=$(<"$work/nginx/access-key")
python_runs=()
nginx_runs=()
floor_runs=()
for _ in $(seq "$runs"); do
  python_runs+=("$(handover_once python "$python_port" "$python_key" "$work/python/ca.pem")")
  nginx_runs+=("$(handover_once nginx "$nginx_port" "$nginx_key" "$work/nginx/tls/ca.pem")")
  floor_runs+=("$(floor_once)")
done
floor_ms=$(printf '%s\n' "${floor_runs[@]}" | median)
echo "start to hand-over, timer chains alone (plain_timer_chain_bench): median ${floor_ms} ms" \
     "over $runs runs"
report_handover() {  # report_handover WHAT RUNS...
  local what=$1 h
  shift
  h=$(printf '%s\n' "$@" | median)
  echo "start to hand-over, $what: median ${h} ms over $runs runs (nominal floor 1640 ms:" \
       "ratio $(awk -v h="$h" 'BEGIN{printf "%.3f", h/1640}'); measured floor ${floor_ms} ms:" \
       "ratio $(awk -v h="$h" -v f="$floor_ms" 'BEGIN{printf "%.3f", h/f}'), target <= 1.05)"
}
report_handover "demo service (nginx)" "${nginx_runs[@]}"
report_handover "test service (Python)" "${python_runs[@]}"

# Runs the launcher's window and the plain baseline window in turn, so both see the same load,
# and prints both medians and their ratio.
paint() {
  local where=$1
  shift
  local launcher=() plain=()
  for _ in $(seq "$runs"); do
    launcher+=("$(QV_BENCH_T0_NS=$(now_ns) "$@" "$build/bin/first_paint_bench")")
    plain+=("$(QV_BENCH_T0_NS=$(now_ns) "$@" "$build/bin/plain_first_paint_bench")")
  done
  local l p
  l=$(printf '%s\n' "${launcher[@]}" | median)
  p=$(printf '%s\n' "${plain[@]}" | median)
  echo "start to first painted window, $where: launcher median ${l} ms, plain window median ${p} ms" \
       "(ratio $(awk -v l="$l" -v p="$p" 'BEGIN{printf "%.2f", l/p}'))"
}
paint offscreen env
# One virtual X server for all runs, so its own start is not counted.
display=:$(( 90 + RANDOM % 100 ))
Xvfb "$display" -noreset -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; stop_services; rm -rf "$work"' EXIT
for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.05; done
paint Xvfb env -u QT_QPA_PLATFORM DISPLAY="$display"
