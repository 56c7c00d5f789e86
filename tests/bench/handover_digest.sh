#!/usr/bin/env bash
# Times the start to the hand-over when nothing is to be downloaded but the listing names the
# digests of the local files, so that both are hashed: once with a small qv.exe and once with a
# 100 MiB one, in turn against two instances of the demo service (nginx). The floor is what
# the phase timers set: 51 x 15 ms + 100 ms + 31 x 25 ms = 1.64 s. The main launcher's digest
# is compared only when its remembered date equals the listed one, so each game folder first
# has one run that downloads its qv.exe (not timed). Each figure is the median of RUNS runs.
# Usage: tests/bench/handover_digest.sh [BUILD_DIR] [RUNS] [SIZE_MIB]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-9}
size_mib=${3:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{a[NR]=$1} END {m=(NR+1)/2; if (NR%2) print a[m]; else printf "%.1f\n", (a[NR/2]+a[NR/2+1])/2}'; }
now_ns() { date +%s%N; }

export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
unset SSL_CERT_DIR QV_PRIMARY_LISTING_URL QV_FALLBACK_LISTING_URL QV_DOWNLOAD_URL QV_ACCESS_KEY
unset QV_LISTING_PUBLIC_KEY
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
export PATH=$PATH:/usr/sbin
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

services=()
stop_services() {
  for s in "${services[@]}"; do "$source_dir/tools/nginx/qvservice.sh" stop "$s" >/dev/null 2>&1 || true; done
}
trap 'stop_services; rm -rf "$work"' EXIT

# setup NAME QV_BYTES: a service and a game folder whose qv.exe (the stand-in main launcher,
# which writes the time it starts at to handover.ns, padded to QV_BYTES) the service publishes.
declare -A port key
setup() {
  local name=$1 bytes=$2 service=$work/$1/service game=$work/$1/game
  mkdir -p "$game"
  cp "$build/bin/handover_stamp" "$game/qv.exe"
  truncate -s "$bytes" "$game/qv.exe"  # zeros after the program change nothing in its run
  head -c 4096 /dev/urandom > "$game/sk4d.dll"
  port[$name]=$(free_port)
  "$source_dir/tools/nginx/qvservice.sh" start "$service" --port "${port[$name]}" >/dev/null
  services+=("$service")
  local release=$work/$1/release
  mkdir -p "$release"
  cp "$game/qv.exe" "$game/sk4d.dll" "$release/"
  echo ok > "$release/internet_test.txt"
  "$build/bin/qvpublish" --to "$service/www" "$release" >/dev/null
  grep -rq --include='*.json' Sha256 "$service/www" || { echo "the listing names no digest" >&2; exit 1; }
  key[$name]=$(<"$service/access-key")
  rm "$game/qv.exe"  # the first run downloads it and remembers its date
}

# One start to hand-over, in ms.
handover_once() {  # handover_once NAME
  local name=$1 game=$work/$1/game t0
  rm -f "$game/handover.ns"
  t0=$(now_ns)
  (cd "$game" && XDG_CONFIG_HOME="$work/$name/config" QV_ACCESS_KEY="${key[$name]}" \
     SSL_CERT_FILE="$work/$name/service/tls/ca.pem" \
     QV_PRIMARY_LISTING_URL="https://127.0.0.1:${port[$name]}/quorvane/" \
     QV_FALLBACK_LISTING_URL="https://127.0.0.1:${port[$name]}/download/?file=" \
     QV_DOWNLOAD_URL="https://127.0.0.1:${port[$name]}/" exec "$build/bin/QVLauncher.exe")
  for _ in $(seq 500); do [ -s "$game/handover.ns" ] && break; sleep 0.01; done
  echo $(( ($(cat "$game/handover.ns") - t0) / 1000000 ))
}

setup small "$(stat -c %s "$build/bin/handover_stamp")"
setup large $(( size_mib * 1024 * 1024 ))
for name in small large; do
  handover_once "$name" >/dev/null
  [ -f "$work/$name/game/qv.exe" ] || { echo "$name: the first run downloaded no qv.exe" >&2; exit 1; }
done

small_runs=()
large_runs=()
for _ in $(seq "$runs"); do
  small_runs+=("$(handover_once small)")
  large_runs+=("$(handover_once large)")
done
report() {  # report WHAT RUNS...
  local what=$1 h
  shift
  h=$(printf '%s\n' "$@" | median)
  echo "start to hand-over, $what: median ${h} ms over $runs runs (floor 1640 ms;" \
       "ratio $(awk -v h="$h" 'BEGIN{printf "%.3f", h/1640}'))"
}
report "qv.exe of $(stat -c %s "$work/small/game/qv.exe") bytes, digests listed" "${small_runs[@]}"
report "qv.exe of $size_mib MiB, digests listed" "${large_runs[@]}"
