#!/usr/bin/env bash
# The real launcher downloads a newer qv.exe that takes about 8 s to arrive (the test service
# trickles it), on a virtual X server with a window manager, and its window stays alive
# throughout: window_probe sends it _NET_WM_PING every 250 ms and each is answered within
# 100 ms, pictures of the window 1.5 s apart show the bar's fill growing, and a drag of the
# background in the middle of the download moves the window. The download then arrives whole
# and the new qv.exe is started.
# Usage: live_window_test.sh QVLauncher.exe window_probe main_launcher_standin
set -u
launcher=$(realpath "$1")
probe=$(realpath "$2")
standin=$(realpath "$3")
service=$(dirname "$(realpath "$0")")/../fixtures/tls_service.py
work=$(mktemp -d)
pids=()
cleanup() {
  [ -s "$work/game/qv-starts.txt" ] && kill $(cat "$work/game/qv-starts.txt") 2>/dev/null
  kill "${pids[@]}" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
export QV_ACCESS_KEY=0123abcd-4567-89ef-0123456789ab-cdef-0a1b
unset QT_QPA_PLATFORM QV_STALL_TIMEOUT_SECONDS QV_CONNECT_TIMEOUT_SECONDS \
  QV_MINIMUM_RATE_BYTES_PER_SECOND QV_LISTING_PUBLIC_KEY
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$work/game"
. "$(dirname "$(realpath "$0")")/slow_download_service.sh"
serve_slow_main_launcher "$standin"
export QV_PRIMARY_LISTING_URL=https://127.0.0.1:$port/quorvane/
export QV_FALLBACK_LISTING_URL="https://127.0.0.1:$port/download/?file="
export QV_DOWNLOAD_URL=https://127.0.0.1:$port/

. "$(dirname "$(realpath "$0")")/virtual_display.sh"
start_virtual_display "$work"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    failures=$((failures + 1))
  fi
}

(cd "$work/game" && exec "$launcher") &
launcher_pid=$!
window=""
for _ in $(seq 500); do
  window=$(xdotool search --onlyvisible --name '^QVLauncher$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.01
done
[ -n "$window" ] || { echo "FAIL the launcher's window never came"; exit 1; }
"$probe" "$window" 60 >"$work/probe.txt" &
probe_pid=$!

# The drag, once the download has run for a while.
for _ in $(seq 400); do
  grep -q '"path": "/launcher/qv.exe"' "$work/control/requests.jsonl" 2>/dev/null && break
  sleep 0.05
done
sleep 3
moved=""
if eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"; then
  x0=$X y0=$Y
  xdotool mousemove $((x0 + 20)) $((y0 + 200)) mousedown 1 sleep 0.1 \
    mousemove $((x0 + 60)) $((y0 + 220)) sleep 0.05 \
    mousemove $((x0 + 120)) $((y0 + 250)) sleep 0.05 mouseup 1
  sleep 0.3
  if eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"; then
    moved="$((X - x0)) $((Y - y0))"
  fi
fi
# Still downloading: the drag came while the transfer ran.
downloading=no
[ -e "$work/game/qv.exe" ] || downloading=yes

wait "$launcher_pid"
launcher_status=$?
wait "$probe_pid"

check "the drag came during the download" test "$downloading" = yes
check "a drag of the background during the download moved the window by (100 50), got (${moved:-no window})" \
  test "$moved" = "100 50"

summary=$(grep '^answers ' "$work/probe.txt")
echo "     _NET_WM_PING: $summary"
answered=$(awk '$1 == "ping" && $3 != "gone" && $3 >= 0' "$work/probe.txt" | wc -l)
check "the window was asked often ($answered answers)" test "$answered" -ge 30
check "every _NET_WM_PING answered" test -z "$(awk '$1 == "ping" && $3 == -1' "$work/probe.txt")"
late=$(awk '$1 == "ping" && $3 != "gone" && $3 > 100' "$work/probe.txt" | wc -l)
check "every _NET_WM_PING answered within 100 ms ($late later)" test "$late" = 0

# Pictures 1.5 s apart: four in a row, each with more of the bar filled than the one before,
# can only come from the download (the closing animation lasts under a second).
fills=$(awk '$1 == "fill" {print $3}' "$work/probe.txt" | tr '\n' ' ')
echo "     the bar's filled pixels, 1.5 s apart: $fills"
longest=$(awk '$1 == "fill" {if (seen && $3 > last) run++; else run = 1; seen = 1; last = $3;
                              if (run > best) best = run} END {print best + 0}' "$work/probe.txt")
check "pictures 1.5 s apart show the bar's fill growing ($longest in a row)" test "$longest" -ge 4

check "the launcher ended with 0" test "$launcher_status" = 0
check "qv.exe arrived whole" cmp -s "$work/files/qv.exe" "$work/game/qv.exe"
for _ in $(seq 100); do [ -s "$work/game/qv-starts.txt" ] && break; sleep 0.05; done
check "the new qv.exe was started" test -s "$work/game/qv-starts.txt"
exit $((failures > 0))
