# Sourced by the Windows end-to-end and benchmark scripts: starts the TLS test service
# (tests/fixtures/tls_service.py) serving "$work/files" with the access key KEY, its control
# folder "$work/control" and its certificates in "$work/certs" (made beforehand), and waits
# until it is ready. Sets service_pid and port; exits the script when the service cannot start.
start_test_service() {  # start_test_service KEY
  python3 "$source_dir/tests/fixtures/tls_service.py" --serve-folder "$work/files" --port 0 \
    --cert "$work/certs/server.pem" --key "$work/certs/server.key" --access-key "$1" \
    --control-dir "$work/control" --ready-file "$work/ready.json" \
    >"$work/service.log" 2>&1 </dev/null &
  service_pid=$!
  for _ in $(seq 300); do
    [ -s "$work/ready.json" ] && break
    kill -0 "$service_pid" 2>/dev/null || { cat "$work/service.log"; exit 1; }
    sleep 0.1
  done
  [ -s "$work/ready.json" ] || { echo "the TLS test service did not start"; exit 1; }
  port=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["port"])' "$work/ready.json")
}
