#!/usr/bin/env bash
# The main job end to end, as a player and a service operator see it. Sets up a fresh
# Debian 12 machine, builds, installs the launcher as a game folder, publishes the demo
# service's files with qvpublish (signed), serves them with nginx over TLS on 127.0.0.1 and
# runs the launcher three times: the first run downloads both files, the second downloads
# nothing, and after a new demo qv.exe is published the third fetches only that. After each
# run it tells what happened and keeps a picture of the splash window; then it stops nginx.
# Without a display the launcher runs on a virtual X server.
# With --windows the same three runs are made with the Windows program under Wine, in a Wine
# prefix of the demo's own that trusts the demo CA, against nginx on localhost (Wine refuses
# a certificate for a bare IP); the main launcher is then a stand-in that records its starts.
# There the launcher is installed as a player installs it, by QVLauncherSetup.exe /S (built
# for the demo service, with its listing key) into the prefix's per-user folder; the runs start
# the installed shortcut's target in its working folder, and the demo ends by uninstalling.
# Usage: bash scripts/run-demo.sh [--windows] [-dev]     (other arguments go to QVLauncher.exe)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

windows=
if [ "${1:-}" = "--windows" ]; then
  windows=1
  shift
  # Every Wine program of the demo on one display: a Wine server keeps the one it began with.
  if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-noreset -screen 0 1280x800x24" bash "$0" --windows "$@"
  fi
fi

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
  if [ -n "$windows" ]; then
    (cd "$game" && QV_TRACE=phases timeout 60 wine "${launch_target:-QVLauncher.exe}" "$@") >"$trace" 2>&1 </dev/null || true
  else
    (cd "$game" && exec ./QVLauncher.exe "$@") 2>"$trace" || true
  fi
  wait "$picture" || true
  # The main launcher runs on after the launcher has ended; let it finish on this display.
  sleep 0.5
  [ -z "$windows" ] || return 0  # the stand-in has ended by the time it has recorded its start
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
if [ -n "$windows" ]; then
  bash scripts/build-windows.sh >/dev/null
  cmake --build build-windows --target qv_e2e_main_standin qv_trust_ca qv_shortcut_info
fi

demo=$root/demo-run
game=$demo/game              # the player's game folder, installed by cmake --install
service=$demo/service        # nginx's folder: configuration, TLS, logs; www/ is served
release=$demo/release/launcher  # the publisher's own folder of builds, never served
rm -rf "$demo"
mkdir -p "$demo"
if [ -n "$windows" ]; then
  # The player's folder holds the Windows program alone; the publisher's tools stay aside.
  cmake --install build --prefix "$demo/linux" >/dev/null
  publisher=$demo/linux/publisher
  mkdir -p "$game"  # until the installer has made the player's folder
else
  cmake --install build --prefix "$game" >/dev/null
  publisher=$game/publisher
fi
export PATH=$PATH:/usr/sbin  # nginx, for users whose PATH lacks it

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# Downloads at 1 MB/s, so that a watcher sees the bar move.
"$publisher/nginx/qvservice.sh" start "$service" --port "$port" --file-rate 1000000
trap '"$publisher/nginx/qvservice.sh" stop "$service"' EXIT
base=https://127.0.0.1:$port
[ -z "$windows" ] || base=https://localhost:$port

# The publisher's signing key lives outside anything nginx serves.
"$publisher/qvpublish" keygen "$demo/publisher-key.pem" >/dev/null 2>&1
# The root of trust that names it: three root keys (each would live on its holder's offline
# machine), two of them needed; root 1 is served beside the listing and built into the launcher.
echo "Making root 1: 2 of 3 root keys, naming the publisher's key"
mkdir -p "$demo/root-keys"
for holder in a b c; do
  "$publisher/qvpublish" keygen "$demo/root-keys/$holder.pem" >/dev/null 2>&1
done
"$publisher/qvpublish" root init --threshold 2 --expires 365 --root-key "$demo/root-keys/a.pem" \
  --root-key "$demo/root-keys/b.pem" --root-key "$demo/root-keys/c.pem" \
  --listing-key "$demo/publisher-key.pem" "$demo/root.1.json" >/dev/null
for holder in a b; do
  "$publisher/qvpublish" root sign "$demo/root-keys/$holder.pem" "$demo/root.1.json" >/dev/null
done
"$publisher/qvpublish" root publish "$demo/root.1.json" --to "$service/www" | sed 's/^/  /'
if [ -z "$windows" ]; then
  mkdir -p build/demo-root
  cp "$demo/root.1.json" build/demo-root/root.1.json
  cmake --build build --target QVLauncherDemo >/dev/null
  cp build/bin/QVLauncherDemo/QVLauncher.exe "$game/QVLauncher.exe"
fi
demo_qv() {  # demo_qv BUILD: that build of the demo qv.exe
  if [ -z "$windows" ]; then
    echo "build/bin/demo/build-$1/qv.exe"
    return
  fi
  # The Windows stand-in, made a build of its own by what follows its image (Windows reads
  # nothing past the sections), so that each build has its own digest.
  local exe=$demo/standin-build-$1.exe
  cp build-windows/bin/qv_e2e_main_standin.exe "$exe"
  printf 'demo build %s\n' "$1" >>"$exe"
  echo "$exe"
}
publish() {  # publish BUILD: puts that build of the demo qv.exe on the service and signs
  bash tools/demo/make-demo-content.sh "$release" "$(demo_qv "$1")"
  # qvpublish copies the listed files into the served folder; nothing else goes there.
  "$publisher/qvpublish" --sign "$demo/publisher-key.pem" --to "$service/www" "$release" |
    sed 's/^/  /'
}

# The launcher's settings beside it. printf is a shell built-in: the access key never
# appears on a command line.
if [ -z "$windows" ]; then
  access_key=$(<"$service/access-key")
  (umask 077 && printf '%s\n' "[Service]" "PrimaryListingUrl=$base/quorvane/" \
    "FallbackListingUrl=$base/download/?file=" "DownloadUrl=$base/" "AccessKey=$access_key" \
    > "$game/QVLauncher.ini")
  unset access_key
fi
unset QV_PRIMARY_LISTING_URL QV_FALLBACK_LISTING_URL QV_DOWNLOAD_URL QV_ACCESS_KEY \
  QV_STALL_TIMEOUT_SECONDS QV_CONNECT_TIMEOUT_SECONDS QV_MINIMUM_RATE_BYTES_PER_SECOND QV_LISTING_PUBLIC_KEY QT_QPA_PLATFORM
export SSL_CERT_FILE=$service/tls/ca.pem  # the demo CA is the only one trusted
export XDG_CONFIG_HOME=$demo/config       # the settings hive: $XDG_CONFIG_HOME/qvlauncher/
export XDG_RUNTIME_DIR=$demo/runtime
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
export QT_LOGGING_RULES="qv.trace.debug=true"
if [ -n "$windows" ]; then
  export WINEPREFIX=$demo/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  echo "Making the demo's Wine prefix and trusting the demo CA in it"
  wineboot -i >"$demo/wineboot.log" 2>&1 </dev/null
  wine build-windows/bin/qv_trust_ca.exe "Z:${SSL_CERT_FILE//\//\\}" </dev/null
  trap '"$publisher/nginx/qvservice.sh" stop "$service"; wineserver -k 2>/dev/null || true' EXIT
  source scripts/demo-windows-install.sh
  demo_windows_install
fi
# The settings hive of the program that runs: Wine's registry, or the Linux program's file.
registry_value() {  # registry_value NAME
  if [ -n "$windows" ]; then
    wine reg query 'HKCU\SOFTWARE\QVRealm' /v "$1" 2>/dev/null </dev/null | tr -d '\r'
  else
    "$game/reg" query 'HKCU\SOFTWARE\QVRealm' /v "$1" 2>/dev/null
  fi | awk -v name="$1" '$1 == name { print $3 }'
}

declare -A results  # run number: what it downloaded, and whether qv.exe failed to start
digest() { [ -f "$1" ] && sha256sum "$1" | cut -c1-64 || echo "absent"; }

run() {  # run N TITLE
  local n=$1 title=$2
  shift 2
  local shot=$demo/splash-run$n.png log=$demo/launcher-run$n.log frames=$demo/frames-run$n
  local log_lines starts
  log_lines=$(wc -l < "$service/logs/access.log")
  starts=$(grep -c . "$game/qv-demo-starts.log" 2>/dev/null || true)
  local standin_starts
  standin_starts=$(grep -c . "$game/qv-starts.txt" 2>/dev/null || true)
  echo
  echo "== Run $n: $title"
  local before_run=$SECONDS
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
  api=$(registry_value ServerApi) || true
  case $api in
    1) echo "Listing endpoint: the primary one, $base/quorvane/ (remembered: ServerApi = 1)" ;;
    2) echo "Listing endpoint: the fallback one, $base/download/?file= (remembered: ServerApi = 2)" ;;
    *) echo "Listing endpoint: none was chosen (ServerApi is not set)" ;;
  esac
  local asked_root
  asked_root=$(grep -Eo '"GET /quorvane/launcher/root\.[0-9]+\.json HTTP/[0-9.]+" [0-9]{3}' <<<"$requests" |
    sed -E 's|"GET /quorvane/launcher/(root\.[0-9]+\.json) HTTP/[0-9.]+" |\1: |' | tr '\n' ' ') || true
  [ -z "$asked_root" ] || echo "Root of trust: asked for the next root, ${asked_root% } (a 404: none newer)"
  if grep -q '"GET /quorvane/launcher/.sig' <<<"$requests"; then
    local serial
    serial=$(registry_value ListingSerial) || true
    echo "Listing signature: fetched and checked against the listing keys of the current root" \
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
  if [ -n "$windows" ]; then
    # The stand-in records its start a moment after the launcher has ended.
    for _ in $(seq 100); do
      [ "$(grep -c . "$game/qv-starts.txt" 2>/dev/null || true)" -gt "${standin_starts:-0}" ] && break
      sleep 0.05
    done
    started=$(tail -n +"$((${standin_starts:-0} + 1))" "$game/qv-starts.txt" 2>/dev/null || true)
    [ -n "$started" ] || results[$n]+=" not-started"
    local build_tag
    build_tag=$(tail -c 20 "$game/qv.exe" 2>/dev/null | grep -ao 'demo build [0-9]*' || true)
    while read -r line; do
      [ -n "$line" ] && echo "Main launcher: qv.exe (${build_tag:-unknown build}) was started with $line" \
        "(arguments, and whether the access key reached it)"
    done <<<"$started"
    [ -n "$started" ] || echo "Main launcher: qv.exe was not started"
    echo "Run took $((SECONDS - before_run)) s under Wine"
  else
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
[ -z "$windows" ] || demo_windows_uninstall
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
