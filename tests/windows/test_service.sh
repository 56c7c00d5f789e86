# Sourced by the Windows end-to-end and benchmark scripts: starts the TLS test service
# (tests/fixtures/tls_service.py) serving "$work/files" with the access key KEY, its control
# folder "$work/control" and its certificates in "$work/certs" (made beforehand), and waits
# until it is ready. Sets service_pid and port; exits the script when the service cannot start.
# Also: stop_test_service, clear_service_overrides, require_programs, start_wine_prefix,
# trust_test_ca, windows_path.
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

# Ends the service started above, if any; ended by the signal is not a failure of the run.
stop_test_service() {
  if [ -n "${service_pid:-}" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
}

# The variables that would take the place of the settings file the scripts write.
clear_service_overrides() {
  unset QV_PRIMARY_LISTING_URL QV_FALLBACK_LISTING_URL QV_DOWNLOAD_URL QV_ACCESS_KEY \
    QV_STALL_TIMEOUT_SECONDS QV_CONNECT_TIMEOUT_SECONDS QV_MINIMUM_RATE_BYTES_PER_SECOND QV_LISTING_PUBLIC_KEY QV_TRACE
}

# Exits the script unless BUILD/bin holds each NAME.exe.
require_programs() {  # require_programs BUILD NAME...
  local build=$1 program
  shift
  for program in "$@"; do
    [ -x "$build/bin/$program.exe" ] || { echo "missing $build/bin/$program.exe (build first)"; exit 1; }
  done
}

# Wine's drive Z: is the file system's root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Starts the run's one Wine server and makes the prefix "$WINEPREFIX" in the background (it
# takes the longest, so the rest of the set-up goes on meanwhile). Wine's output goes to files
# in "$work": a pipe that Wine holds stays open for seconds after it ends. Sets wineboot_pid.
start_wine_prefix() {
  mkdir -p "$WINEPREFIX"
  wineserver -p >"$work/wineserver.log" 2>&1 </dev/null || true
  wineboot -i >"$work/wineboot.log" 2>&1 </dev/null &
  wineboot_pid=$!
}

# Waits for the prefix start_wine_prefix makes, then trusts the CA in the file CA_PEM there, as
# a player's system trusts the real service's; exits the script when either fails.
trust_test_ca() {  # trust_test_ca CA_PEM
  wait "$wineboot_pid" || { cat "$work/wineboot.log"; exit 1; }
  wine "$build/bin/qv_trust_ca.exe" "$(windows_path "$1")" \
    >"$work/trust.log" 2>&1 </dev/null || { cat "$work/trust.log"; exit 1; }
}
