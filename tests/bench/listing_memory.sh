#!/usr/bin/env bash
# Peak memory of the update check for a large listing.
#
#   tests/bench/listing_memory.sh [BUILD-DIR] [SIZE-MIB] [ENTRIES]
#
# Writes a listing of about SIZE-MIB (default 60) with ENTRIES entries (default 100,000) in the
# form the publishing tool writes (ObjectName, LastChanged, Length and Sha256, one key per line),
# each filled to its share of the size with patches from earlier builds (a key the launcher
# passes over), serves it from the HTTPS test service on 127.0.0.1 and runs one update check
# with our driver (BUILD-DIR/bin/listing_memory_bench). Prints the driver's peak resident memory
# before the check (the baseline: Qt, libcurl, the window) and after it, and the growth over the
# baseline and the whole peak as multiples of the listing's size (bound: the growth under 4).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
size_mib=${2:-60}
entries=${3:-100000}
driver=$build/bin/listing_memory_bench
service=$here/../fixtures/tls_service.py
[[ -x $driver ]] || { echo "no driver at $driver (build target listing_memory_bench)" >&2; exit 1; }

work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/files" "$work/run"
python3 "$service" --make-certs "$work/certs"
python3 - "$work/listing.json" "$size_mib" "$entries" <<'PY'
import hashlib, json, sys
path, size, count = sys.argv[1], int(sys.argv[2]) * 1024 * 1024, int(sys.argv[3])
digest = lambda *parts: hashlib.sha256(repr(parts).encode()).hexdigest()
with open(path, "w") as out:
    out.write("[")
    written = 1
    for i in range(count):
        entry = {"ObjectName": "content/file%07d.pak" % i,
                 "LastChanged": "2024-03-05T07:08:09.123",
                 "Length": 1000 + i,
                 "Sha256": digest(i),
                 "Patches": []}
        text = ("," if i else "") + "\n" + json.dumps(entry, indent=1)
        while written + len(text) < size * (i + 1) // count:
            n = len(entry["Patches"])
            entry["Patches"].append({"From": digest(i, n, "from"),
                                     "Name": "patches/file%07d.%d" % (i, n),
                                     "Length": 100 + n, "Sha256": digest(i, n)})
            text = ("," if i else "") + "\n" + json.dumps(entry, indent=1)
        out.write(text)
        written += len(text)
    out.write("\n]\n")
PY
listing_bytes=$(stat -c %s "$work/listing.json")
python3 "$service" --serve-folder "$work/files" --port 0 --cert "$work/certs/server.pem" \
    --key "$work/certs/server.key" --listing-file "$work/listing.json" \
    --ready-file "$work/ready.json" > "$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 200); do [[ -s $work/ready.json ]] && break; sleep 0.05; done
port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["port"])' "$work/ready.json")
export SSL_CERT_FILE=$work/certs/ca.pem
unset SSL_CERT_DIR

read -r before peak < <(cd "$work/run" && "$driver" "https://127.0.0.1:$port/")
awk -v b="$before" -v p="$peak" -v l="$listing_bytes" 'BEGIN {
    printf "listing %.1f MiB; peak resident memory: before the check %.1f MiB, after %.1f MiB\n", l / 1048576, b / 1024, p / 1024
    printf "growth %.2f x the listing (bound: 4), whole peak %.2f x the listing\n", (p - b) * 1024 / l, p * 1024 / l }'
