#!/usr/bin/env bash
# Times the launcher's start: (1) from process start to the hand-over (the stand-in main
# launcher's own start), against the floor that the phase timers set:
# 51 x 15 ms + 100 ms + 31 x 25 ms = 1.64 s; (2) from process start to the first painted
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

# The stand-in main launcher writes the time it starts at to handover.ns.
cp "$build/bin/handover_stamp" "$work/qv.exe"
echo "demo library" > "$work/sk4d.dll"
export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen
export QV_ACCESS_KEY="0123abcd-4567-89ef-0123456789ab-cdef-0a1b"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# A service whose listing matches the folder, so the run downloads nothing but the test file.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$work/service/files"
cp "$work/qv.exe" "$work/sk4d.dll" "$work/service/files/"
echo ok > "$work/service/files/internet_test.txt"
python3 "$source_dir/tests/fixtures/tls_service.py" --make-certs "$work/service" >/dev/null
python3 "$source_dir/tests/fixtures/tls_service.py" --serve-folder "$work/service/files" \
  --cert "$work/service/server.pem" --key "$work/service/server.key" \
  --ready-file "$work/service/ready.json" >/dev/null 2>&1 &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 200); do [ -s "$work/service/ready.json" ] && break; sleep 0.05; done
port=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["port"])' "$work/service/ready.json")
unset SSL_CERT_DIR
export SSL_CERT_FILE="$work/service/ca.pem"
export QV_PRIMARY_LISTING_URL="https://127.0.0.1:$port/quorvane/" \
  QV_FALLBACK_LISTING_URL="https://127.0.0.1:$port/download/?file=" \
  QV_DOWNLOAD_URL="https://127.0.0.1:$port/"

handover=()
for _ in $(seq "$runs"); do
  rm -f "$work/handover.ns"
  t0=$(now_ns)
  (cd "$work" && exec "$build/bin/QVLauncher.exe")
  for _ in $(seq 200); do [ -s "$work/handover.ns" ] && break; sleep 0.01; done
  handover+=("$(( ($(cat "$work/handover.ns") - t0) / 1000000 ))")
done
h=$(printf '%s\n' "${handover[@]}" | median)
echo "start to hand-over: median ${h} ms over $runs runs (floor 1640 ms; ratio $(awk -v h="$h" 'BEGIN{printf "%.3f", h/1640}'))"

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
trap 'kill "$xvfb_pid" "$service_pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.05; done
paint Xvfb env -u QT_QPA_PLATFORM DISPLAY="$display"
