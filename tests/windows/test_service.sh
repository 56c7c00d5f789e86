# Sourced by the Windows end-to-end and benchmark scripts: starts the TLS test service
# (tests/fixtures/tls_service.py) serving "$work/files" with the access key KEY, its control
# folder "$work/control" and its certificates in "$work/certs" (made beforehand), and waits
# until it is ready. Sets service_pid and port; exits the script when the service cannot start.
# Also: stop_test_service, clear_service_overrides, require_programs, run_under_xvfb,
# begin_wine_work, finish_wine_work, serve_standin_files, service_settings, start_wine_prefix,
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

# Runs the script again on a virtual X server of its own, with no other display, unless the
# variable GUARD says it already is; Wine's windows of one run then share that one server.
run_under_xvfb() {  # run_under_xvfb GUARD SCRIPT ARGUMENT...
  [ -z "${!1:-}" ] || return 0
  unset DISPLAY WAYLAND_DISPLAY
  export "$1=1"
  shift
  exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash "$@"
}

# Makes the run's folder "$work" (named after NAME) with the Wine prefix in it, leaves out the
# variables that would stand in for the settings file, and has CLEANUP run when the script ends.
begin_wine_work() {  # begin_wine_work NAME [CLEANUP]   (default finish_wine_work)
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  clear_service_overrides
  service_pid=
  trap "${2:-finish_wine_work}" EXIT
}

# Stops the test service if one runs and Wine's server of this prefix, then removes "$work",
# also what a test made read-only there.
finish_wine_work() {
  stop_test_service
  wineserver -k >/dev/null 2>&1 || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}

# What the test service serves unless a script says otherwise: the stand-in main launcher,
# sk4d.dll and the file the launcher's connection test asks for, under the access key "$key";
# with its control folder, any FOLDER... in "$work", and its certificates.
serve_standin_files() {  # serve_standin_files [FOLDER...]
  key=0123abcd-4567-89ef-0123456789ab-cdef-0a1b
  local folder
  mkdir -p "$work/files" "$work/control"
  for folder in "$@"; do mkdir -p "$work/$folder"; done
  python3 "$source_dir/tests/fixtures/tls_service.py" --make-certs "$work/certs"
  cp "$build/bin/qv_e2e_main_standin.exe" "$work/files/qv.exe"
  echo "demo library" >"$work/files/sk4d.dll"
  echo ok >"$work/files/internet_test.txt"
}

# The launcher's settings file naming the test service at PORT, with the access key KEY.
service_settings() {  # service_settings [PORT] [KEY]   (default "$port" and "$key")
  printf '[Service]\r\nPrimaryListingUrl=https://localhost:%s/quorvane/\r\nFallbackListingUrl=https://localhost:%s/download/?file=\r\nDownloadUrl=https://localhost:%s/\r\nAccessKey=%s\r\n' \
    "${1:-$port}" "${1:-$port}" "${1:-$port}" "${2:-$key}"
}
