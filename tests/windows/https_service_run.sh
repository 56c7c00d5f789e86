#!/usr/bin/env bash
# Runs the WinHTTP client's test program against the project's TLS test service
# (tests/fixtures/tls_service.py): makes certificates for localhost (Wine refuses a bare IP),
# starts the service on free ports, tells the program where it is through the environment,
# and stops the service when the program ends, whatever its end. The program trusts the test
# CA itself, in the Wine prefix of the build.
# Usage: https_service_run.sh PYTHON SERVICE.py RUNNER... PROGRAM.exe [ARGUMENTS...]
set -u
python=$1
service=$2
shift 2

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-https-test.XXXXXX") || exit 1
pid=
stop() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap stop EXIT

"$python" "$service" --make-certs "$work/certs" || exit 1
mkdir "$work/files" "$work/control"
# A file of a known size for downloads: 300000 bytes, a few reads' worth.
"$python" -c 'import sys; sys.stdout.buffer.write(bytes(i % 251 for i in range(300000)))' \
  >"$work/files/data.bin"

"$python" "$service" --serve-folder "$work/files" --port 0 \
  --cert "$work/certs/server.pem" --key "$work/certs/server.key" \
  --untrusted-cert "$work/certs/untrusted.pem" --untrusted-key "$work/certs/untrusted.key" \
  --control-dir "$work/control" --ready-file "$work/ready.json" \
  >"$work/service.log" 2>&1 </dev/null &
pid=$!
for _ in $(seq 300); do
  [ -e "$work/ready.json" ] && break
  if ! kill -0 "$pid" 2>/dev/null; then
    cat "$work/service.log"
    exit 1
  fi
  sleep 0.1
done
[ -e "$work/ready.json" ] || { echo "the TLS test service did not start"; exit 1; }

port() { "$python" -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' \
  "$work/ready.json" "$1"; }
# Wine's drive Z: is the file system's root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
export QV_TEST_HTTPS_PORT QV_TEST_HTTPS_UNTRUSTED_PORT QV_TEST_HTTPS_CLOSED_PORT QV_TEST_CA_FILE \
  QV_TEST_CONTROL_DIR
QV_TEST_HTTPS_PORT=$(port port)
QV_TEST_HTTPS_UNTRUSTED_PORT=$(port untrustedPort)
# A port that was free a moment ago: nobody listens there.
QV_TEST_HTTPS_CLOSED_PORT=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
QV_TEST_CA_FILE=$(windows_path "$work/certs/ca.pem")
QV_TEST_CONTROL_DIR=$(windows_path "$work/control")

"$@"
