#!/usr/bin/env bash
# The real launcher with settings it cannot read or write, on a virtual X server with a window
# manager: each run shows "Could not access Windows Registry." once (answered with the Return
# key), makes no transfer after it, starts the main launcher and exits 0.
#   hive-folder      the settings file is a folder
#   hive-unreadable  the settings file belongs to root, mode 0600, and the run is another user's
#   write-refused    the settings folder refuses new files for the run's user, as a full disk
#                    refuses a write: the first write (the update check's) fails
#   lock-held        another program holds the settings lock: the first write gives up after
#                    10 seconds
# As root, each run is another user's (setpriv) in a PID namespace of its own, so that no
# qv.exe elsewhere on the machine counts as running; otherwise hive-folder and lock-held run
# as the caller.
# Usage: settings_failure_handover_test.sh PATH/TO/QVLauncher.exe
set -u
launcher=$(realpath "$1")
work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

. "$(dirname "$(realpath "$0")")/virtual_display.sh"
start_virtual_display "$work"
unset QT_QPA_PLATFORM QV_STALL_TIMEOUT_SECONDS QV_CONNECT_TIMEOUT_SECONDS QV_MINIMUM_RATE_BYTES_PER_SECOND
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

# Every address points at a listener that notes each connection made to it.
python3 "$(dirname "$(realpath "$0")")/../fixtures/noting_listener.py" "$work/connected" \
  "$work/port" &
pids+=($!)
for _ in $(seq 400); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")
listener="https://127.0.0.1:$port"
connections() { cat "$work/connected" 2>/dev/null | wc -l; }

user=65534
failures=0
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }

# run NAME PREPARE: one launcher run in a fresh game folder whose settings PREPARE breaks
# (called with the settings folder as its argument).
run() {
  local name=$1 prepare=$2
  local folder=$work/$name/game config=$work/$name/config runtime=$work/$name/runtime
  mkdir -p "$folder" "$config/qvlauncher" "$runtime"
  chmod 700 "$runtime"
  printf '#!/bin/sh\necho started >> qv-started.txt\n' > "$folder/qv.exe"
  chmod +x "$folder/qv.exe"
  # A game folder the run can write to: the folder probe must not find it read-only.
  local as_user=()
  if [ "$(id -u)" = 0 ]; then
    chown -R "$user:$user" "$work/$name"
    as_user=(unshare --pid --fork --mount-proc setpriv "--reuid=$user" "--regid=$user" --clear-groups)
  fi
  "$prepare" "$config/qvlauncher"
  local at_start before_box after_box
  at_start=$(connections)
  (cd "$folder" && exec "${as_user[@]}" env XDG_CONFIG_HOME="$config" XDG_RUNTIME_DIR="$runtime" \
    HOME="$work/$name" QV_ACCESS_KEY=0123abcd-4567-89ef-0123456789ab-cdef-0a1b \
    QV_PRIMARY_LISTING_URL="$listener/quorvane/" \
    QV_FALLBACK_LISTING_URL="$listener/download/?file=" QV_DOWNLOAD_URL="$listener/" \
    "$launcher" 2> "$work/$name/stderr") &
  local launcher_pid=$!
  local box="" deadline=$((SECONDS + 30))
  while [ -z "$box" ] && [ "$SECONDS" -lt "$deadline" ]; do
    box=$(xdotool search --onlyvisible --name '^Error$' 2>/dev/null | head -1)
    [ -n "$box" ] || sleep 0.02
  done
  before_box=$(connections)
  if [ -z "$box" ]; then
    fail "$name" "no error box appeared"
  else
    xdotool windowactivate --sync "$box" key Return
  fi
  local status=124 seen_more=""
  deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    # A second box would hold the run open: note it and answer it so that the run can end.
    local again
    again=$(xdotool search --onlyvisible --name '^Error$' 2>/dev/null | head -1)
    if [ -n "$again" ] && [ "$again" != "$box" ]; then
      seen_more=yes
      xdotool windowactivate --sync "$again" key Return 2>/dev/null
    fi
    if ! kill -0 "$launcher_pid" 2>/dev/null; then wait "$launcher_pid"; status=$?; break; fi
    sleep 0.05
  done
  [ "$status" = 124 ] && kill "$launcher_pid" 2>/dev/null
  after_box=$(connections)
  [ "$status" = 0 ] || fail "$name" "exit status $status"
  [ -n "$seen_more" ] && fail "$name" "a further box was shown"
  [ "$after_box" = "$before_box" ] ||
    fail "$name" "$((after_box - before_box)) connection(s) after the failure was reported"
  deadline=$((SECONDS + 10))
  while [ ! -e "$folder/qv-started.txt" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
  [ "$(cat "$folder/qv-started.txt" 2>/dev/null)" = started ] ||
    fail "$name" "the main launcher was not started once"
  echo "done $name (connections before the box: $((before_box - at_start)), after it: $((after_box - before_box)))"
}

hive_is_a_folder() { mkdir "$1/hkcu.reg"; }
hive_is_unreadable() {
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\QVRealm]\r\n"GameLang"="en"\r\n' \
    > "$1/hkcu.reg"
  chown root:root "$1/hkcu.reg"
  chmod 600 "$1/hkcu.reg"
}
writes_are_refused() {
  # Readable settings that choose the primary endpoint, so that nothing needs writing before
  # the update check records its time; that first write fails.
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\QVRealm]\r\n"ServerApi"="1"\r\n' \
    > "$1/hkcu.reg"
  : > "$1/hkcu.reg.lock"
  chown root:root "$1" "$1/hkcu.reg"
  chmod 755 "$1"
  chmod 644 "$1/hkcu.reg"
  chmod 666 "$1/hkcu.reg.lock"
}

lock_is_held() {
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\QVRealm]\r\n"ServerApi"="1"\r\n' \
    > "$1/hkcu.reg"
  : > "$1/hkcu.reg.lock"
  chmod 666 "$1/hkcu.reg" "$1/hkcu.reg.lock"
  flock --no-fork "$1/hkcu.reg.lock" sleep 120 &
  pids+=($!)
  for _ in $(seq 100); do flock -n "$1/hkcu.reg.lock" true || break; sleep 0.05; done
}

run hive-folder hive_is_a_folder
run lock-held lock_is_held
if [ "$(id -u)" = 0 ]; then
  run hive-unreadable hive_is_unreadable
  run write-refused writes_are_refused
else
  echo "skip hive-unreadable and write-refused: they need root to run as another user"
fi

[ "$failures" = 0 ] && echo "ok   every settings failure was shown once and the run handed over"
exit $((failures > 0))
