#!/usr/bin/env bash
# Download throughput of QVLauncher.exe's DownloadFileIndy under Wine (download_bench_windows:
# the real form, the window served while WinHTTP runs on a thread of its own, the file synced
# and put in place) against two baselines from the same nginx demo service
# (tools/nginx/qvservice.sh) on localhost, in turn, in the same run: the same client's transfer
# on the calling thread with the window unserved (--on-this-thread: what serving costs), and
# `curl -o` followed by a sync of its file (the target: >= 0.95 of it). In a Wine prefix of its
# own that trusts the service's CA. Prints the median throughput of each and the medians of the
# run-by-run ratios. A benchmark: not a test.
# Usage: tests/windows/bench/download_throughput_windows.sh [BUILD_DIR] [RUNS] [SIZE_MIB]
#        (build-windows, 7, 1024)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=tests/windows/test_service.sh
source "$source_dir/tests/windows/test_service.sh"
build=$(realpath "${1:-$source_dir/build-windows}")
runs=${2:-7}
size_mib=${3:-1024}

# The form makes its window (never shown) on a virtual X server of its own.
run_under_xvfb QV_BENCH_UNDER_XVFB "$0" "$build" "$runs" "$size_mib"

require_programs "$build" download_bench_windows qv_trust_ca
service=$source_dir/tools/nginx/qvservice.sh
export PATH=$PATH:/usr/sbin

finish() {
  "$service" stop "$work/nginx" >/dev/null 2>&1 || true
  finish_wine_work
}
begin_wine_work qv-bench-download finish

mkdir -p "$work/out"
start_wine_prefix

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$service" start "$work/nginx" --port "$port" >/dev/null
files=$work/nginx/www/launcher
mkdir -p "$files"
bytes=$((size_mib * 1024 * 1024))
head -c "$bytes" /dev/urandom >"$files/big.bin"
# Wine refuses a certificate for a bare IP address: both go to localhost.
base=https://localhost:$port/launcher
# The service's key reaches curl through a header file and the driver through its environment,
# never a command line.
QV_ACCESS_KEY=$(<"$work/nginx/access-key")
export QV_ACCESS_KEY
(umask 077 && printf 'AccessKey: %s\n' "$QV_ACCESS_KEY" >"$work/key-header")

trust_test_ca "$work/nginx/tls/ca.pem"
cp "$build/bin/download_bench_windows.exe" "$work/out/"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
run_curl() {
  sync
  local transfer started
  transfer=$(curl -sS --cacert "$work/nginx/tls/ca.pem" -H @"$work/key-header" \
    -o "$work/out/curl.bin" -w '%{time_total}' "$base/big.bin?q=1")
  started=$(date +%s%N)
  sync "$work/out/curl.bin"
  theirs+=("$(awk -v t="$transfer" -v s="$started" -v e="$(date +%s%N)" 'BEGIN { print t + (e - s) / 1e9 }')")
  [[ $(stat -c %s "$work/out/curl.bin") == "$bytes" ]] || { echo "short curl download" >&2; exit 1; }
  rm -f "$work/out/curl.bin"
}
run_driver() {  # run_driver [--on-this-thread]: the seconds one download took
  sync
  local took
  took=$(cd "$work/out" && wine download_bench_windows.exe "$base/big.bin" ours.bin "$bytes" "$@" \
           2>"$work/ours.log" </dev/null | tr -d '\r')
  [[ -n $took && $(stat -c %s "$work/out/ours.bin" 2>/dev/null) == "$bytes" ]] ||
    { echo "our download failed: $(cat "$work/ours.log")" >&2; exit 1; }
  rm -f "$work/out/ours.bin"
  echo "$took"
}
run_ours() { ours+=("$(run_driver)"); }
run_unserved() { unserved+=("$(run_driver --on-this-thread)"); }

# Wine's first start of a program is slow; it is not counted.
(cd "$work/out" && wine download_bench_windows.exe "$base/big.bin" warm.bin "$bytes" \
   >/dev/null 2>&1 </dev/null) || true
rm -f "$work/out/warm.bin"
ours=() unserved=() theirs=() ratios=() served_ratios=()
for i in $(seq "$runs"); do
  # Each takes its turn at going first.
  case $((i % 3)) in
    1) run_curl; run_ours; run_unserved ;;
    2) run_ours; run_unserved; run_curl ;;
    0) run_unserved; run_curl; run_ours ;;
  esac
  ratios+=("$(awk -v o="${ours[-1]}" -v c="${theirs[-1]}" 'BEGIN { print c / o }')")
  served_ratios+=("$(awk -v o="${ours[-1]}" -v u="${unserved[-1]}" 'BEGIN { print u / o }')")
  echo "run $i: ours ${ours[-1]} s, on the calling thread ${unserved[-1]} s, curl ${theirs[-1]} s" >&2
done
ours_s=$(printf '%s\n' "${ours[@]}" | median)
unserved_s=$(printf '%s\n' "${unserved[@]}" | median)
curl_s=$(printf '%s\n' "${theirs[@]}" | median)
ratio=$(printf '%s\n' "${ratios[@]}" | median)
served_ratio=$(printf '%s\n' "${served_ratios[@]}" | median)
awk -v m="$size_mib" -v n="$runs" -v o="$ours_s" -v u="$unserved_s" -v c="$curl_s" -v r="$ratio" \
    -v s="$served_ratio" 'BEGIN {
  printf "throughput under Wine, %d MiB from nginx, median of %d: ours (window served) %.0f MiB/s, the same on the calling thread %.0f MiB/s, curl -o and sync %.0f MiB/s\n", m, n, m / o, m / u, m / c
  printf "ratio ours / on the calling thread: of the medians %.3f, median of the run pairs %.3f\n", u / o, s
  printf "ratio ours / curl: of the medians %.3f, median of the run pairs %.3f (target >= 0.95)\n", c / o, r }'
