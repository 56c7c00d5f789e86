#!/usr/bin/env bash
# The real launcher on a virtual X server, dragged with real X pointer events: a left-button
# drag on the background moves the window, with a window manager (its own move loop) and
# without one (our hand-driven move); a right-button drag, or a left-button drag that starts on
# the title, does not. Each case gets a launcher run of its own, which ends by itself ~1.8 s in,
# so a case whose run ended before the drag was done is tried again. The pause after the press
# lets a window manager take the pointer before it moves, as a hand would.
# Usage: desktop_drag_test.sh PATH/TO/QVLauncher.exe
set -u
launcher=$(realpath "$1")
service=$(dirname "$(realpath "$0")")/../fixtures/tls_service.py
work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
export QV_ACCESS_KEY=0123abcd-4567-89ef-0123456789ab-cdef-0a1b
unset QT_QPA_PLATFORM
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# A service whose listing answers: when it cannot be fetched, the update check's error box
# would hold the window until someone closes it.
python3 "$service" --make-certs "$work/certs"
mkdir -p "$work/files"
python3 "$service" --serve-folder "$work/files" --port 0 --cert "$work/certs/server.pem" \
  --key "$work/certs/server.key" --ready-file "$work/ready.json" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/ready.json" ] && break; sleep 0.05; done
port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["port"])' "$work/ready.json")
export SSL_CERT_FILE=$work/certs/ca.pem
export QV_PRIMARY_LISTING_URL=https://127.0.0.1:$port/quorvane/
export QV_FALLBACK_LISTING_URL="https://127.0.0.1:$port/download/?file="
export QV_DOWNLOAD_URL=https://127.0.0.1:$port/

. "$(dirname "$(realpath "$0")")/virtual_display.sh"
start_virtual_display "$work"

wm_pid=""
start_wm() { openbox >/dev/null 2>&1 & wm_pid=$!; pids+=("$wm_pid"); sleep 0.5; }
stop_wm() { [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null; wm_pid=""; sleep 0.2; }

# drag BUTTON PRESS_X PRESS_Y: prints the window's move as "dx dy", or nothing when the
# launcher's window went away before the drag was over.
drag() {
  local button=$1 px=$2 py=$3 w="" X Y
  (cd "$work" && exec "$launcher") &
  local launcher_pid=$!
  for _ in $(seq 300); do
    w=$(xdotool search --onlyvisible --name '^QVLauncher$' 2>/dev/null | head -1)
    [ -n "$w" ] && break
    sleep 0.01
  done
  if [ -n "$w" ] && eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"; then
    local x0=$X y0=$Y
    xdotool mousemove $((x0 + px)) $((y0 + py)) mousedown "$button" sleep 0.1 \
      mousemove $((x0 + px + 40)) $((y0 + py + 20)) sleep 0.05 \
      mousemove $((x0 + px + 100)) $((y0 + py + 50)) sleep 0.05 mouseup "$button"
    sleep 0.1
    if eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"; then
      echo "$((X - x0)) $((Y - y0))"
    fi
  fi
  wait "$launcher_pid"
  local status=$?
  # Every run must end cleanly; a sanitized build reports its findings through this status.
  [ "$status" -eq 0 ] || echo "$status" >> "$work/launcher-statuses"
}

failures=0
check() {
  local name=$1 expected=$2 button=$3 px=$4 py=$5 got=""
  for _ in 1 2 3; do
    got=$(drag "$button" "$px" "$py")
    [ -n "$got" ] && break
  done
  if [ "$got" = "$expected" ]; then
    echo "ok   $name: moved by ($got)"
  else
    echo "FAIL $name: expected a move of ($expected), got (${got:-no window})"
    failures=$((failures + 1))
  fi
}

start_wm
check "left drag on the background, window manager" "100 50" 1 20 200
check "right drag on the background, window manager" "0 0" 3 20 200
check "left drag on the title, window manager" "0 0" 1 170 82
stop_wm
check "left drag on the background, no window manager" "100 50" 1 20 200
check "middle drag on the background, no window manager" "0 0" 2 20 200
if [ -s "$work/launcher-statuses" ]; then
  echo "FAIL the launcher ended with status $(sort -u "$work/launcher-statuses" | tr '\n' ' ')"
  failures=$((failures + 1))
fi
exit $((failures > 0))
