#!/usr/bin/env bash
# The main job end to end, as a player and a service operator see it. Sets up a fresh
# Debian 12 machine, builds, installs the launcher as a game folder, publishes the demo
# service's files with qvpublish (signed), serves them with nginx over TLS on 127.0.0.1 and
# runs the launcher three times: the first run downloads both files, the second downloads
# nothing, and after a new demo qv.exe is published the third fetches only that. After each
# run it tells what happened and keeps a picture of the splash window; then it stops nginx.
# Without a display the launcher runs on a virtual X server.
# Usage: bash scripts/run-demo.sh [-dev]     (arguments go to QVLauncher.exe)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# One launcher run with pictures of its window, on the display given to it (xvfb-run's too).
launch_and_picture() {
  local frames=$1 trace=$2 w=""
  shift 2
  (
    for _ in $(seq 300); do
      w=$(xdotool search --onlyvisible --name '^QVLauncher$' 2>/dev/null | head -1) && [ -n "$w" ] && break
      sleep 0.02
    done
    [ -n "$w" ] && "$root/build/bin/window_shot" "$w" "$frames" --every 100 >/dev/null 2>&1
  ) &
  local picture=$!
  (cd "$game" && exec ./QVLauncher.exe "$@") 2>"$trace" || true
  wait "$picture" || true
  # The main launcher runs on after the launcher has ended; let it finish on this display.
  sleep 0.5
  local log=$game/qv-demo-starts.log
  local started ended
  for _ in $(seq 100); do
    started=$(grep -c '"event": "started"' "$log" 2>/dev/null) || true
    ended=$(grep -c '"event": "ended"' "$log" 2>/dev/null) || true
    [ "${started:-0}" -gt "${ended:-0}" ] || break
    sleep 0.1
  done
}

if [ "${1:-}" = "--inside-display" ]; then  # run on the virtual X server, from below
  shift
  launch_and_picture "$@"
  exit 0
fi

bash scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target QVLauncher reg qvpublish qv_demo_1 qv_demo_2 window_shot splash_check

demo=$root/demo-run
game=$demo/game              # the player's game folder, installed by cmake --install
service=$demo/service        # nginx's folder: configuration, TLS, logs; www/ is served
rm -rf "$demo"
mkdir -p "$demo"
cmake --install build --prefix "$game" >/dev/null
publisher=$game/publisher
export PATH=$PATH:/usr/sbin  # nginx, for users whose PATH lacks it

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# Downloads at 1 MB/s, so that a watcher sees the bar move.
"$publisher/nginx/qvservice.sh" start "$service" --port "$port" --file-rate 1000000
trap '"$publisher/nginx/qvservice.sh" stop "$service"' EXIT
base=https://127.0.0.1:$port

# The publisher's signing key lives outside anything nginx serves.
public_key=$("$publisher/qvpublish" keygen "$demo/publisher-key.pem" 2>/dev/null)
publish() {  # publish BUILD: puts that build of the demo qv.exe on the service and signs
  bash tools/demo/make-demo-content.sh "$service/www/launcher" "build/bin/demo/build-$1/qv.exe"
  "$publisher/qvpublish" --sign "$demo/publisher-key.pem" "$service/www/launcher" | sed 's/^/  /'
}

# The launcher's settings beside it. printf is a shell built-in: the access key never
# appears on a command line.
access_key=$(<"$service/access-key")
(umask 077 && printf '%s\n' "[Service]" "PrimaryListingUrl=$base/quorvane/" \
  "FallbackListingUrl=$base/download/?file=" "DownloadUrl=$base/" "AccessKey=$access_key" \
  "ListingPublicKey=$public_key" > "$game/QVLauncher.ini")
unset access_key
unset QV_PRIMARY_LISTING_URL QV_FALLBACK_LISTING_URL QV_DOWNLOAD_URL QV_ACCESS_KEY \
  QV_STALL_TIMEOUT_SECONDS QV_CONNECT_TIMEOUT_SECONDS QV_LISTING_PUBLIC_KEY QT_QPA_PLATFORM
export SSL_CERT_FILE=$service/tls/ca.pem  # the demo CA is the only one trusted
export XDG_CONFIG_HOME=$demo/config       # the settings hive: $XDG_CONFIG_HOME/qvlauncher/
export XDG_RUNTIME_DIR=$demo/runtime
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
export QT_LOGGING_RULES="qv.trace.debug=true"

declare -A results  # run number: what it downloaded, and whether qv.exe failed to start
digest() { [ -f "$1" ] && sha256sum "$1" | cut -c1-64 || echo "absent"; }

run() {  # run N TITLE
  local n=$1 title=$2
  shift 2
  local shot=$demo/splash-run$n.png log=$demo/launcher-run$n.log frames=$demo/frames-run$n
  local log_lines starts
  log_lines=$(wc -l < "$service/logs/access.log")
  starts=$(grep -c . "$game/qv-demo-starts.log" 2>/dev/null || true)
  echo
  echo "== Run $n: $title"
  if [ -n "${DISPLAY:-}" ]; then
    launch_and_picture "$frames" "$log" "$@"
  else
    export game
    xvfb-run -a -s "-noreset -screen 0 1280x800x24" bash "$0" --inside-display "$frames" "$log" "$@" || true
  fi
  # nginx writes its access log line as each request ends.
  sleep 0.2
  local requests
  requests=$(tail -n +"$((log_lines + 1))" "$service/logs/access.log")

  local api
  api=$("$game/reg" query 'HKCU\SOFTWARE\QVRealm' /v ServerApi 2>/dev/null |
    awk '$1 == "ServerApi" { print $3 }') || true
  case $api in
    1) echo "Listing endpoint: the primary one, $base/quorvane/ (remembered: ServerApi = 1)" ;;
    2) echo "Listing endpoint: the fallback one, $base/download/?file= (remembered: ServerApi = 2)" ;;
    *) echo "Listing endpoint: none was chosen (ServerApi is not set)" ;;
  esac
  if grep -q '"GET /quorvane/launcher/.sig' <<<"$requests"; then
    local serial
    serial=$("$game/reg" query 'HKCU\SOFTWARE\QVRealm' /v ListingSerial 2>/dev/null |
      awk '$1 == "ListingSerial" { print $3 }') || true
    echo "Listing signature: fetched and checked against the publisher's public key" \
      "(publish serial used: ${serial:-none})"
  fi
  if grep -Eq '"GET /launcher/internet_test.txt\?q=[0-9]{14} HTTP/[0-9.]+" 200 ' <<<"$requests"; then
    echo "Download endpoint: answered the test download of internet_test.txt"
  fi
  local downloaded=()
  for name in qv.exe sk4d.dll; do
    if grep -Eq "\"GET /launcher/$name\\?q=[0-9]{14} HTTP/[0-9.]+\" 200 " <<<"$requests"; then
      downloaded+=("$name")
    fi
  done
  results[$n]="${downloaded[*]:-nothing}"
  if [ ${#downloaded[@]} -eq 0 ]; then
    echo "Downloaded: nothing"
  else
    echo "Downloaded: ${downloaded[*]}"
  fi
  for name in qv.exe sk4d.dll; do
    if [ "$(digest "$game/$name")" = "$(digest "$service/www/launcher/$name")" ]; then
      echo "  $name in the game folder is the published one ($(stat -c %s "$game/$name") bytes)"
    else
      echo "  $name in the game folder differs from the published one"
    fi
  done
  local started
  started=$(tail -n +"$((starts + 1))" "$game/qv-demo-starts.log" 2>/dev/null | grep '"event": "started"' || true)
  [ -n "$started" ] || results[$n]+=" not-started"
  if [ -n "$started" ]; then
    python3 -c '
import json, sys
for line in sys.stdin:
    r = json.loads(line)
    args = " ".join(r["arguments"]) or "no arguments"
    print("Main launcher: qv.exe (demo build %d) was started with %s" % (r["build"], args))' <<<"$started"
  else
    echo "Main launcher: qv.exe was not started"
  fi
  # Of the pictures taken all through the run, keep the most telling one: the download if
  # there was one, else the check for updates, else the start-up.
  if [ -d "$frames" ]; then
    local stages best=""
    stages=$("$root/build/bin/splash_check" en "$frames"/*.png 2>/dev/null || true)
    for stage in downloading checking starting-up; do
      best=$(awk -v s="$stage" '$2 == s { print $1; exit }' <<<"$stages")
      [ -n "$best" ] && break
    done
    [ -n "$best" ] || best=$(ls "$frames"/*.png 2>/dev/null | tail -1)
    [ -n "$best" ] && cp "$best" "$shot"
    rm -rf "$frames"
  fi
  if [ -s "$shot" ]; then
    echo "Splash window picture: $shot"
  else
    echo "Splash window picture: none (the window closed before it could be taken)"
  fi
  echo "Launcher's trace: $log"
}

echo
echo "Publishing demo build 1 of qv.exe, sk4d.dll and internet_test.txt:"
publish 1
run 1 "a fresh game folder" "$@"
run 2 "nothing changed on the service" "$@"
echo
echo "Publishing demo build 2 of qv.exe:"
publish 2
run 3 "a new qv.exe on the service" "$@"
echo
echo "The game folder is $game; the service's files and logs are in $service."
if [ "${results[1]}" = "qv.exe sk4d.dll" ] && [ "${results[2]}" = "nothing" ] &&
  [ "${results[3]}" = "qv.exe" ]; then
  echo "As expected: the first run fetched both files, the second nothing, the third only the new qv.exe,"
  echo "and each run started the main launcher."
else
  echo "NOT as expected: downloads per run were [${results[1]}] [${results[2]}] [${results[3]}]," >&2
  echo "expected [qv.exe sk4d.dll] [nothing] [qv.exe], each run starting the main launcher." >&2
  exit 1
fi
