#!/usr/bin/env bash
# The real launcher with a broken service setting, on a virtual X server with a window manager:
# it shows its real error box (answered here with the Return key, as a player would), goes
# nowhere online, still starts the main launcher and exits 0. The box must come before the
# main launcher; the setting is named on standard error, the key's value never.
# Usage: misconfigured_handover_test.sh PATH/TO/QVLauncher.exe
set -u
launcher=$(realpath "$1")
work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

. "$(dirname "$(realpath "$0")")/virtual_display.sh"
start_virtual_display "$work"
export XDG_RUNTIME_DIR=$work/runtime
unset QT_QPA_PLATFORM QV_ACCESS_KEY QV_PRIMARY_LISTING_URL QV_FALLBACK_LISTING_URL \
  QV_DOWNLOAD_URL QV_STALL_TIMEOUT_SECONDS QV_CONNECT_TIMEOUT_SECONDS QV_MINIMUM_RATE_BYTES_PER_SECOND
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

# Every address points at a listener that notes any connection made to it.
python3 "$(dirname "$(realpath "$0")")/../fixtures/noting_listener.py" "$work/connected" \
  "$work/port" &
pids+=($!)
for _ in $(seq 400); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")
listener="https://127.0.0.1:$port"

secret="0123abcd-SECRET-VALUE-that-is-malformed"
failures=0
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }

# run NAME EXPECTED_RECORD SETTING_NAMED ENV... -- ARGS...: one launcher run in a fresh folder.
run() {
  local name=$1 expected=$2 named=$3
  shift 3
  local settings=()
  while [ "$1" != "--" ]; do settings+=("$1"); shift; done
  shift
  local folder=$work/$name
  mkdir -p "$folder"
  cat > "$folder/qv.exe" <<'QV'
#!/bin/sh
env > qv-env.txt
{ echo "$#"; for a in "$@"; do echo "$a"; done; } > qv-args.tmp
mv qv-args.tmp qv-args.txt
QV
  chmod +x "$folder/qv.exe"
  (cd "$folder" && exec env XDG_CONFIG_HOME="$folder/config" \
    QV_PRIMARY_LISTING_URL="$listener/quorvane/" \
    QV_FALLBACK_LISTING_URL="$listener/download/?file=" QV_DOWNLOAD_URL="$listener/" \
    "${settings[@]}" "$launcher" "$@" 2> "$folder/stderr") &
  local launcher_pid=$!
  # Generous limits: a busy machine can take seconds to start a Qt program.
  local box="" deadline=$((SECONDS + 30))
  while [ -z "$box" ] && [ "$SECONDS" -lt "$deadline" ]; do
    box=$(xdotool search --onlyvisible --name '^Error$' 2>/dev/null | head -1)
    [ -n "$box" ] || sleep 0.02
  done
  if [ -z "$box" ]; then
    fail "$name" "no error box appeared"
  else
    [ -e "$folder/qv-args.txt" ] && fail "$name" "the main launcher started before the box was answered"
    xdotool windowactivate --sync "$box" key Return
  fi
  local status=124
  deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if ! kill -0 "$launcher_pid" 2>/dev/null; then wait "$launcher_pid"; status=$?; break; fi
    sleep 0.05
  done
  [ "$status" = 124 ] && kill "$launcher_pid" 2>/dev/null
  [ "$status" = 0 ] || fail "$name" "exit status $status"
  # The main launcher is detached from the launcher, so its record may land a moment later.
  deadline=$((SECONDS + 10))
  while [ ! -e "$folder/qv-args.txt" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
  local record
  record=$(cat "$folder/qv-args.txt" 2>/dev/null | tr '\n' ' ')
  [ "$record" = "$expected" ] || fail "$name" "main launcher started with '${record:-nothing}', expected '$expected'"
  grep -q "$named" "$folder/stderr" || fail "$name" "the message does not name $named"
  grep -q "$secret" "$folder/stderr" "$folder/qv-env.txt" 2>/dev/null &&
    fail "$name" "the key's value was shown or passed on"
  grep -q QV_ACCESS_KEY "$folder/qv-env.txt" 2>/dev/null && fail "$name" "the key reached qv.exe"
  echo "done $name"
}

run "no-key" "0 " "AccessKey" --
run "malformed-key-dev" "1 -dev " "AccessKey" "QV_ACCESS_KEY=$secret" -- -dev
run "bad-address" "0 " "PrimaryListingUrl" \
  "QV_ACCESS_KEY=0123abcd-4567-89ef-0123456789ab-cdef-0a1b" \
  "QV_PRIMARY_LISTING_URL=http://127.0.0.1:$port/quorvane/" -- -DEV

[ -e "$work/connected" ] && fail "all" "a connection was made to the service"
[ "$failures" = 0 ] && echo "ok   misconfigured launchers showed the box and handed over"
exit $((failures > 0))
