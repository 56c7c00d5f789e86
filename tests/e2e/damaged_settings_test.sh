#!/usr/bin/env bash
# The real launcher with a settings file that does not parse, on a virtual X server with a
# window manager: the first run shows "Could not access Windows Registry." (answered with the
# Return key), sets the file aside byte for byte under a time-stamped name and hands over to the
# main launcher; the next run starts afresh and hands over too.
# Usage: damaged_settings_test.sh PATH/TO/QVLauncher.exe
set -u
launcher=$(realpath "$1")
work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

. "$(dirname "$(realpath "$0")")/virtual_display.sh"
start_virtual_display "$work"
export XDG_RUNTIME_DIR=$work/runtime
unset QT_QPA_PLATFORM QV_STALL_TIMEOUT_SECONDS QV_CONNECT_TIMEOUT_SECONDS QV_MINIMUM_RATE_BYTES_PER_SECOND
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

# Every address points at a port nobody listens on: the runs go nowhere online.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export QV_ACCESS_KEY=0123abcd-4567-89ef-0123456789ab-cdef-0a1b \
  QV_PRIMARY_LISTING_URL="https://127.0.0.1:$port/quorvane/" \
  QV_FALLBACK_LISTING_URL="https://127.0.0.1:$port/download/?file=" \
  QV_DOWNLOAD_URL="https://127.0.0.1:$port/" \
  XDG_CONFIG_HOME=$work/config

folder=$work/game
hives=$work/config/qvlauncher
mkdir -p "$folder" "$hives"
printf '#!/bin/sh\necho started > qv-started.txt\n' > "$folder/qv.exe"
chmod +x "$folder/qv.exe"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\QVRealm]\r\n"ServerApi"="1\r\n\0\377' \
  > "$hives/hkcu.reg"
cp "$hives/hkcu.reg" "$work/damaged-copy"

failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

# launch ANSWER_BOX: one run in the game folder; gives its exit status (124 when it hung).
launch() {
  (cd "$folder" && exec "$launcher" 2> "$work/stderr") &
  local launcher_pid=$! box="" deadline=$((SECONDS + 30))
  if [ "$1" = yes ]; then
    while [ -z "$box" ] && [ "$SECONDS" -lt "$deadline" ]; do
      box=$(xdotool search --onlyvisible --name '^Error$' 2>/dev/null | head -1)
      [ -n "$box" ] || sleep 0.02
    done
    if [ -z "$box" ]; then
      fail "no error box appeared"
    else
      xdotool windowactivate --sync "$box" key Return
    fi
  fi
  deadline=$((SECONDS + 30))
  while kill -0 "$launcher_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
  if kill -0 "$launcher_pid" 2>/dev/null; then
    kill "$launcher_pid"
    wait "$launcher_pid"
    return 124
  fi
  wait "$launcher_pid"
}

launch yes
status=$?
[ "$status" = 0 ] || fail "first run: exit status $status"
for _ in $(seq 200); do [ -e "$folder/qv-started.txt" ] && break; sleep 0.05; done
[ -e "$folder/qv-started.txt" ] || fail "first run: the main launcher was not started"
rm -f "$folder/qv-started.txt"
set_aside=$(find "$hives" -name 'hkcu.reg.damaged-*' | head -2)
case "$(basename "${set_aside:-none}")" in
  hkcu.reg.damaged-[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]T[0-9][0-9][0-9][0-9][0-9][0-9]Z) ;;
  *) fail "first run: set aside as '${set_aside:-nothing}'" ;;
esac
[ -n "$set_aside" ] && ! cmp -s "$set_aside" "$work/damaged-copy" &&
  fail "first run: the set-aside file differs from the damaged one"

# Nothing answers at the service's addresses, so this run's only box is the update check's
# word that the listing could not be fetched; the hand-over follows it.
launch yes
status=$?
[ "$status" = 0 ] || fail "second run: exit status $status (a box may have blocked it)"
for _ in $(seq 200); do [ -e "$folder/qv-started.txt" ] && break; sleep 0.05; done
[ -e "$folder/qv-started.txt" ] || fail "second run: the main launcher was not started"
[ "$(find "$hives" -name 'hkcu.reg.damaged-*' | wc -l)" = 1 ] ||
  fail "second run: the set-aside files changed"

[ "$failures" = 0 ] && echo "ok   the damaged settings file was set aside and the next run handed over"
exit $((failures > 0))
