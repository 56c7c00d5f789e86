#!/usr/bin/env bash
# Download throughput and memory of DownloadFileIndy over loopback TLS.
#
#   tests/bench/download_throughput.sh [BUILD-DIR] [RUNS] [SIZE-MIB]
#
# Serves a SIZE-MIB file (default 1024) from the demo service (nginx, run by
# tools/nginx/qvservice.sh) on 127.0.0.1 and downloads it RUNS times (default 7) with our
# driver (BUILD-DIR/bin/download_bench, default build: the window served while the transfer
# runs on its own thread, the file synced and put in place) and with `curl -o` followed by a
# sync of its file, from the same server, alternating, in the same run. Prints the median
# throughput of each and the median of the run-by-run ratios (ours / curl, each pair run back
# to back so that a busy machine moves both alike; target >= 0.95), then our peak RSS for the
# big download against a 1 MiB one (target: difference under 4 MiB). Use a Release build.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
runs=${2:-7}
size_mib=${3:-1024}
driver=$build/bin/download_bench
[[ -x $driver ]] || { echo "no driver at $driver (build target download_bench)" >&2; exit 1; }
service=$here/../../tools/nginx/qvservice.sh
export PATH=$PATH:/usr/sbin

work=$(mktemp -d)
cleanup() {
    "$service" stop "$work/nginx" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$service" start "$work/nginx" --port "$port" >/dev/null
files=$work/nginx/www/launcher
mkdir -p "$files" "$work/out"
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$files/big.bin"
head -c $((1024 * 1024)) /dev/urandom > "$files/small.bin"
base=https://127.0.0.1:$port/launcher
export SSL_CERT_FILE=$work/nginx/tls/ca.pem
unset SSL_CERT_DIR
# The service's key reaches curl through a header file and the driver through its
# environment, never a command line.
QV_ACCESS_KEY=$(<"$work/nginx/access-key")
export QV_ACCESS_KEY
(umask 077 && printf 'AccessKey: %s\n' "$QV_ACCESS_KEY" > "$work/key-header")
bytes=$((size_mib * 1024 * 1024))

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run_curl() {
    sync
    local transfer started
    transfer=$(curl -sS --cacert "$SSL_CERT_FILE" -H @"$work/key-header" \
        -o "$work/out/curl.bin" -w '%{time_total}' "$base/big.bin?q=1")
    # Made durable as ours is before it counts as downloaded.
    started=$(date +%s%N)
    sync "$work/out/curl.bin"
    theirs+=("$(awk -v t="$transfer" -v s="$started" -v e="$(date +%s%N)" \
        'BEGIN { print t + (e - s) / 1e9 }')")
    [[ $(stat -c %s "$work/out/curl.bin") == "$bytes" ]] || { echo "short curl download" >&2; exit 1; }
    rm -f "$work/out/curl.bin"
}
run_ours() {
    sync
    ours+=("$("$driver" "$base/big.bin" "$work/out/ours.bin" "$bytes" 2>/dev/null | awk '{ print $1 }')")
    [[ $(stat -c %s "$work/out/ours.bin") == "$bytes" ]] || { echo "short download" >&2; exit 1; }
    rm -f "$work/out/ours.bin"
}

ours=() theirs=() ratios=()
for i in $(seq "$runs"); do
    # Each side's own transfer time: curl's time_total, the driver's clock around the call.
    # Both start with an empty folder and nothing left to write back, and they take turns
    # at going first, so neither always follows the other's clean-up.
    if (( i % 2 )); then
        run_curl
        run_ours
    else
        run_ours
        run_curl
    fi
    ratios+=("$(awk -v o="${ours[-1]}" -v c="${theirs[-1]}" 'BEGIN { print c / o }')")
    echo "run $i: ours ${ours[-1]} s, curl ${theirs[-1]} s" >&2
done
ours_s=$(printf '%s\n' "${ours[@]}" | median)
curl_s=$(printf '%s\n' "${theirs[@]}" | median)
ratio=$(printf '%s\n' "${ratios[@]}" | median)
awk -v m="$size_mib" -v n="$runs" -v o="$ours_s" -v c="$curl_s" -v r="$ratio" 'BEGIN {
    printf "throughput, %d MiB from nginx, median of %d: ours %.0f MiB/s, curl -o and sync %.0f MiB/s\n", m, n, m / o, m / c
    printf "ratio ours/curl: of the medians %.3f, median of the run pairs %.3f\n", c / o, r }'

peak_kib() { # peak resident set of the command, in KiB
    /usr/bin/time -f '%M' "$@" 2>&1 > /dev/null | tail -n 1
}
big_kib=$(peak_kib "$driver" "$base/big.bin" "$work/out/big.bin" "$bytes")
rm -f "$work/out/big.bin"
small_kib=$(peak_kib "$driver" "$base/small.bin" "$work/out/small.bin" 1048576)
printf 'peak RSS: %d MiB download %d KiB, 1 MiB download %d KiB, difference %d KiB\n' \
    "$size_mib" "$big_kib" "$small_kib" $((big_kib - small_kib))
