#!/usr/bin/env bash
# Download throughput and memory of DownloadFileIndy over loopback TLS.
#
#   tests/bench/download_throughput.sh [BUILD-DIR] [RUNS] [SIZE-MIB]
#
# Serves a SIZE-MIB file (default 1024) from the HTTPS test service on 127.0.0.1 and downloads
# it RUNS times (default 7) with our driver (BUILD-DIR/bin/download_bench, default build) and
# with `curl -o` from the same server, alternating, in the same run. Prints the median
# throughput of each and the median of the run-by-run ratios (ours / curl, each pair run back
# to back so that a busy machine moves both alike; target >= 0.95), then our peak RSS for the
# big download against a 1 MiB one (target: difference under 4 MiB). Use a Release build.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
runs=${2:-7}
size_mib=${3:-1024}
driver=$build/bin/download_bench
service=$here/../fixtures/tls_service.py
[[ -x $driver ]] || { echo "no driver at $driver (build target download_bench)" >&2; exit 1; }

work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/files" "$work/out"
python3 "$service" --make-certs "$work/certs"
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/files/big.bin"
head -c $((1024 * 1024)) /dev/urandom > "$work/files/small.bin"
python3 "$service" --serve-folder "$work/files" --port 0 --cert "$work/certs/server.pem" \
    --key "$work/certs/server.key" --ready-file "$work/ready.json" > "$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 200); do [[ -s $work/ready.json ]] && break; sleep 0.05; done
port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["port"])' "$work/ready.json")
base=https://127.0.0.1:$port/launcher
export SSL_CERT_FILE=$work/certs/ca.pem
unset SSL_CERT_DIR
bytes=$((size_mib * 1024 * 1024))

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run_curl() {
    sync
    theirs+=("$(curl -sS --cacert "$SSL_CERT_FILE" -o "$work/out/curl.bin" -w '%{time_total}' \
        "$base/big.bin?q=1")")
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
    printf "throughput, %d MiB, median of %d: ours %.0f MiB/s, curl -o %.0f MiB/s\n", m, n, m / o, m / c
    printf "ratio ours/curl: of the medians %.3f, median of the run pairs %.3f\n", c / o, r }'

peak_kib() { # peak resident set of the command, in KiB
    /usr/bin/time -f '%M' "$@" 2>&1 > /dev/null | tail -n 1
}
big_kib=$(peak_kib "$driver" "$base/big.bin" "$work/out/big.bin" "$bytes")
rm -f "$work/out/big.bin"
small_kib=$(peak_kib "$driver" "$base/small.bin" "$work/out/small.bin" 1048576)
printf 'peak RSS: %d MiB download %d KiB, 1 MiB download %d KiB, difference %d KiB\n' \
    "$size_mib" "$big_kib" "$small_kib" $((big_kib - small_kib))
