# Sourced by the scripts that watch the window while a download is under way: the TLS test
# service (tests/fixtures/tls_service.py) in "$work", serving the program STANDIN as a newer
# qv.exe padded to 5 MiB and trickled in 80 pieces of 64 KiB, one every 0.1 s (about 8 s in
# all), with sk4d.dll and internet_test.txt beside it, behind the access key in QV_ACCESS_KEY.
# Appends the service to pids, sets port and SSL_CERT_FILE. Needs `service` (the path of
# tls_service.py) and `work`.
serve_slow_main_launcher() {  # serve_slow_main_launcher STANDIN
  mkdir -p "$work/files" "$work/control"
  python3 "$service" --make-certs "$work/certs"
  # The stand-in still runs once padded.
  cp "$1" "$work/files/qv.exe"
  truncate -s $((80 * 65536)) "$work/files/qv.exe"
  echo "demo library" >"$work/files/sk4d.dll"
  echo ok >"$work/files/internet_test.txt"
  printf '{"paths": {"/launcher/qv.exe": {"fault": "trickle", "bytes": 65536, "interval": 0.1}}}' \
    >"$work/control/rules.json"
  python3 "$service" --serve-folder "$work/files" --port 0 --cert "$work/certs/server.pem" \
    --key "$work/certs/server.key" --access-key "$QV_ACCESS_KEY" --control-dir "$work/control" \
    --ready-file "$work/ready.json" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do [ -s "$work/ready.json" ] && break; sleep 0.05; done
  port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["port"])' "$work/ready.json")
  export SSL_CERT_FILE=$work/certs/ca.pem
}
