#!/usr/bin/env bash
# The real launcher with a settings hive that is no regular file (a pipe, a link to /dev/zero, a
# link to a pipe), on a virtual X server with a window manager: each run shows "Could not access
# Windows Registry." at once (answered with the Return key) instead of waiting for ever or reading
# without end, hands over to the main launcher and leaves the hive as it found it.
# Usage: unusable_settings_test.sh PATH/TO/QVLauncher.exe
set -u
launcher=$(realpath "$1")
work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

. "$(dirname "$(realpath "$0")")/virtual_display.sh"
start_virtual_display "$work"
export XDG_RUNTIME_DIR=$work/runtime
unset QT_QPA_PLATFORM QV_STALL_TIMEOUT_SECONDS QV_CONNECT_TIMEOUT_SECONDS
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
mkdir -p "$folder"
printf '#!/bin/sh\necho started > qv-started.txt\n' > "$folder/qv.exe"
chmod +x "$folder/qv.exe"

failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

# launch CASE: one run in the game folder whose settings box is answered; gives its exit status
# (124 when it hung).
launch() {
  (cd "$folder" && exec "$launcher" 2> "$work/stderr") &
  local launcher_pid=$! box="" deadline=$((SECONDS + 20))
  while [ -z "$box" ] && [ "$SECONDS" -lt "$deadline" ] && kill -0 "$launcher_pid" 2>/dev/null; do
    box=$(xdotool search --onlyvisible --name '^Error$' 2>/dev/null | head -1)
    [ -n "$box" ] || sleep 0.02
  done
  if [ -z "$box" ]; then
    fail "$1: no error box appeared"
  else
    xdotool windowactivate --sync "$box" key Return
  fi
  deadline=$((SECONDS + 20))
  while kill -0 "$launcher_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
  if kill -0 "$launcher_pid" 2>/dev/null; then
    kill -9 "$launcher_pid"
    wait "$launcher_pid"
    return 124
  fi
  wait "$launcher_pid"
}

for case in pipe zero-link pipe-link; do
  rm -rf "$hives" "$work/pipe" "$folder/qv-started.txt"
  mkdir -p "$hives"
  case $case in
    pipe) mkfifo "$hives/hkcu.reg" ;;
    zero-link) ln -s /dev/zero "$hives/hkcu.reg" ;;
    pipe-link) mkfifo "$work/pipe" && ln -s "$work/pipe" "$hives/hkcu.reg" ;;
  esac
  launch "$case"
  status=$?
  [ "$status" = 0 ] || fail "$case: exit status $status"
  for _ in $(seq 200); do [ -e "$folder/qv-started.txt" ] && break; sleep 0.05; done
  [ -e "$folder/qv-started.txt" ] || fail "$case: the main launcher was not started"
  case $case in
    pipe) [ -p "$hives/hkcu.reg" ] || fail "$case: the hive was replaced" ;;
    *) [ -L "$hives/hkcu.reg" ] || fail "$case: the link was replaced" ;;
  esac
  [ -z "$(find "$hives" -name 'hkcu.reg.damaged-*')" ] || fail "$case: set aside as damaged"
done

[ "$failures" = 0 ] && echo "ok   hives that are no regular file were reported at once and the runs handed over"
exit $((failures > 0))
