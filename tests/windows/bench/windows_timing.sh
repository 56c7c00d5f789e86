#!/usr/bin/env bash
# Times QVLauncher.exe under Wine, headless on one virtual X server and in one Wine prefix:
#   (1) from process start to the hand-over (the stand-in main launcher's own start), with
#       nothing to download: the TLS test service (tests/fixtures/tls_service.py) publishes the
#       game folder's own files, on localhost, with its CA trusted in the prefix; against the
#       floor that Windows timers give the launcher's three timer chains
#       (plain_timer_chain_windows: 51 x 15 ms + 100 ms + 31 x 25 ms, then qv.exe);
#   (2) from process start to the end of the first paint of the launcher's window
#       (launcher_first_paint_windows), against a plain layered window of the same size
#       (plain_first_paint_windows).
# The pairs run alternately, so both see the same load; one run of each first warms Wine's
# caches and is not counted. Each figure is the median of RUNS runs. A benchmark: not a test.
# Usage: tests/windows/bench/windows_timing.sh [BUILD_DIR] [RUNS]   (build-windows, 9)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=tests/windows/test_service.sh
source "$source_dir/tests/windows/test_service.sh"
build=$(realpath "${1:-$source_dir/build-windows}")
runs=${2:-9}

run_under_xvfb QV_BENCH_UNDER_XVFB "$0" "$build" "$runs"

require_programs "$build" QVLauncher qv_bench_handover_stamp plain_timer_chain_windows \
  plain_first_paint_windows launcher_first_paint_windows qv_trust_ca

begin_wine_work qv-bench-windows

median() { sort -n | awk '{a[NR]=$1} END {m=(NR+1)/2; if (NR%2) print a[m]; else printf "%.1f\n", (a[NR/2]+a[NR/2+1])/2}'; }
now_ns() { date +%s%N; }

start_wine_prefix

# The game folder, and the service that publishes its own files: nothing to download.
key=0123abcd-4567-89ef-0123456789ab-cdef-0a1b
game=$work/game
mkdir -p "$work/files" "$work/control" "$game"
cp "$build/bin/qv_bench_handover_stamp.exe" "$game/qv.exe"
echo "demo library" >"$game/sk4d.dll"
cp "$game/qv.exe" "$game/sk4d.dll" "$work/files/"
echo ok >"$work/files/internet_test.txt"
python3 "$source_dir/tests/fixtures/tls_service.py" --make-certs "$work/certs" >/dev/null
start_test_service "$key"
cp "$build/bin/QVLauncher.exe" "$game/"
# The key is in the settings file beside the program, never on a command line.
service_settings >"$game/QVLauncher.ini"

# The floor's folder: the timer chains and the same stand-in.
floor=$work/floor
mkdir -p "$floor"
cp "$build/bin/plain_timer_chain_windows.exe" "$floor/"
cp "$game/qv.exe" "$floor/qv.exe"

# The first-paint programs, each in a folder of its own.
mkdir -p "$work/paint"
cp "$build/bin/launcher_first_paint_windows.exe" "$build/bin/plain_first_paint_windows.exe" \
  "$work/paint/"

trust_test_ca "$work/certs/ca.pem"

# One start to hand-over, in ms: PROGRAM in FOLDER, until the stand-in beside it stamps.
handover_once() {  # handover_once FOLDER PROGRAM
  rm -f "$1/handover.ns"
  local t0
  t0=$(now_ns)
  (cd "$1" && timeout 30 wine "$2" >>"$work/handover.log" 2>&1 </dev/null) || true
  for _ in $(seq 300); do [ -s "$1/handover.ns" ] && break; sleep 0.01; done
  [ -s "$1/handover.ns" ] || { echo "no hand-over from $2" >&2; exit 1; }
  echo $(( ($(cat "$1/handover.ns") - t0) / 1000000 ))
}
# One start to first paint, in ms, as PROGRAM measures it.
paint_once() {  # paint_once PROGRAM
  (cd "$work/paint" && QV_BENCH_T0_NS=$(now_ns) timeout 30 wine "$1" >"$work/paint.out" \
     2>>"$work/paint.log" </dev/null) || true
  local ms
  ms=$(tr -d '\r' <"$work/paint.out" | tail -1)
  [ -n "$ms" ] || { echo "no first paint from $1" >&2; exit 1; }
  echo "$ms"
}

# Requests for the game's files; the connection test's file is fetched on every run.
downloads_so_far() {
  grep -cE '"path": "/launcher/(qv\.exe|sk4d\.dll)"' "$work/control/requests.jsonl" 2>/dev/null || true
}
# The first run in a fresh prefix has no record of the files yet and fetches them once.
handover_once "$game" QVLauncher.exe >/dev/null
handover_once "$floor" plain_timer_chain_windows.exe >/dev/null
downloads_before=$(downloads_so_far)
launcher_runs=()
floor_runs=()
for _ in $(seq "$runs"); do
  launcher_runs+=("$(handover_once "$game" QVLauncher.exe)")
  floor_runs+=("$(handover_once "$floor" plain_timer_chain_windows.exe)")
done
downloads=$(( $(downloads_so_far) - downloads_before ))

paint_once launcher_first_paint_windows.exe >/dev/null
paint_once plain_first_paint_windows.exe >/dev/null
launcher_paints=()
plain_paints=()
for _ in $(seq "$runs"); do
  launcher_paints+=("$(paint_once launcher_first_paint_windows.exe)")
  plain_paints+=("$(paint_once plain_first_paint_windows.exe)")
done

h=$(printf '%s\n' "${launcher_runs[@]}" | median)
f=$(printf '%s\n' "${floor_runs[@]}" | median)
l=$(printf '%s\n' "${launcher_paints[@]}" | median)
p=$(printf '%s\n' "${plain_paints[@]}" | median)
echo "start to hand-over under Wine, nothing to download ($downloads downloads of qv.exe or sk4d.dll in the timed runs):" \
     "launcher median ${h} ms, timer-chain floor median ${f} ms over $runs runs" \
     "(hand-over / floor $(awk -v h="$h" -v f="$f" 'BEGIN{printf "%.3f", h/f}'), target <= 1.05)"
echo "start to first painted window under Wine (Xvfb): launcher median ${l} ms," \
     "plain layered window median ${p} ms over $runs runs" \
     "(first paint / plain layered window $(awk -v l="$l" -v p="$p" 'BEGIN{printf "%.2f", l/p}'), target <= 1.3)"
size=$(stat -c %s "$build/bin/QVLauncher.exe")
echo "QVLauncher.exe: $size bytes ($(awk -v s="$size" 'BEGIN{printf "%.2f", s/1048576}') MiB)"
echo "runs, ms: hand-over ${launcher_runs[*]}; floor ${floor_runs[*]};" \
     "launcher paint ${launcher_paints[*]}; plain paint ${plain_paints[*]}"
