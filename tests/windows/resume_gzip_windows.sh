#!/usr/bin/env bash
# QVLauncher.exe under Wine downloads through nginx, at the origin and at the edge cache in front
# of it (both from the templates, run by qvservice.sh): a whole qv.exe arrives as its gzip copy
# (the log shows gzip sent and fewer bytes than the file); a launcher killed midway leaves its
# part, and the next run asks for the rest (the log shows the Range, the 206 and only the rest
# sent); a gzip copy that decodes past the listed length leaves the old qv.exe and nothing kept.
# In a Wine prefix and game folders of its own.
# Usage: resume_gzip_windows.sh [BUILD_DIR]   (default build-windows)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/windows/test_service.sh
source "$source_dir/tests/windows/test_service.sh"
# shellcheck source=tests/windows/e2e_checks.sh
source "$source_dir/tests/windows/e2e_checks.sh"
build=$(realpath "${1:-$source_dir/build-windows}")
require_programs "$build" QVLauncher qv_e2e_main_standin qv_trust_ca
unset DISPLAY WAYLAND_DISPLAY

qvservice=$source_dir/tools/nginx/qvservice.sh
finish() {
  "$qvservice" stop "$work/edge" >/dev/null 2>&1 || true
  "$qvservice" stop "$work/origin" >/dev/null 2>&1 || true
  finish_wine_work
}
begin_wine_work qv-resume-windows finish
start_wine_prefix

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
origin_port=$(free_port)
edge_port=$(free_port)
"$qvservice" start "$work/origin" --port "$origin_port" >/dev/null
"$qvservice" start-edge "$work/edge" --origin "https://127.0.0.1:$origin_port" \
  --origin-ca "$work/origin/tls/ca.pem" --origin-name localhost \
  --access-key-file "$work/origin/access-key" --port "$edge_port" >/dev/null
restart_origin() {  # restart_origin [--file-rate BYTES]
  "$qvservice" stop "$work/origin" >/dev/null
  "$qvservice" start "$work/origin" --port "$origin_port" "$@" >/dev/null
}
trust_test_ca "$work/origin/tls/ca.pem"
wine "$build/bin/qv_trust_ca.exe" "$(windows_path "$work/edge/tls/ca.pem")" \
  >"$work/trust-edge.log" 2>&1 </dev/null || { cat "$work/trust-edge.log"; exit 1; }

size=$((8 << 20))
launcher_folder=$work/origin/www/launcher
mkdir -p "$launcher_folder"
echo "demo library" >"$launcher_folder/sk4d.dll"
echo ok >"$launcher_folder/internet_test.txt"
# Publishes build N of qv.exe (the stand-in padded with text, which gzip shrinks as it would a
# program) with its gzip copy beside it, of BOMB bytes of zeros instead when given, and a listing
# of all three files; then waits for the edge's next cache period.
publish() {  # publish N [BOMB]
  python3 - "$build/bin/qv_e2e_main_standin.exe" "$work/origin/www" "$size" "$1" "${2:-0}" <<'PY'
import datetime, gzip, hashlib, json, os, sys, time
standin, www, size, number, bomb = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
data = bytearray(open(standin, "rb").read())
line = 0
while len(data) < size:
    data += b"build %d, section %d of %d\n" % (number, line, line * 7919 % 100003)
    line += 1
data = bytes(data[:size])
folder = os.path.join(www, "launcher")
with open(os.path.join(folder, "qv.exe.new"), "wb") as f:
    f.write(data)
os.replace(os.path.join(folder, "qv.exe.new"), os.path.join(folder, "qv.exe"))
# Each build a second later than the last: the launcher takes only a newer one.
stamp = time.time() + number
os.utime(os.path.join(folder, "qv.exe"), (stamp, stamp))
with open(os.path.join(folder, "qv.exe.gz"), "wb") as f:
    f.write(gzip.compress(bytes(bomb) if bomb else data, 9, mtime=0))
os.utime(os.path.join(folder, "qv.exe.gz"), (stamp, stamp))
entries = []
for name in ("qv.exe", "sk4d.dll", "internet_test.txt"):
    path = os.path.join(folder, name)
    content = open(path, "rb").read()
    changed = datetime.datetime.fromtimestamp(os.stat(path).st_mtime, datetime.timezone.utc)
    entries.append({"ObjectName": name, "LastChanged": changed.strftime("%Y-%m-%dT%H:%M:%S.000Z"),
                    "Length": len(content), "Sha256": hashlib.sha256(content).hexdigest()})
with open(os.path.join(www, "listing.json"), "w") as f:
    json.dump(entries, f)
start = int(time.time()) // 10
while int(time.time()) // 10 == start:
    time.sleep(0.05)
PY
}
# (path, status, bytes, range, encoding) of the qv.exe requests in LOG after line FROM.
qv_lines() {  # qv_lines LOG FROM
  tail -n +"$(($2 + 1))" "$1" | sed -nE 's|.*"GET (/launcher/qv\.exe[^ ]*) [^"]*" ([0-9]{3}) ([0-9]+) .*range="([^"]*)" encoding="([^"]*)".*|\2 \3 \4 \5|p'
}
part_size() {  # the largest part of qv.exe in GAME
  local largest=0 part
  for part in "$1"/.qv.exe.*.part; do
    [ -e "$part" ] || continue
    local bytes
    bytes=$(stat -c %s "$part")
    [ "$bytes" -gt "$largest" ] && largest=$bytes
  done
  echo "$largest"
}
run() {  # run GAME: the launcher to its end
  (cd "$1" && exec timeout 120 wine QVLauncher.exe >>"$work/run-$(basename "$1").log" 2>&1 </dev/null) || true
}
leftovers() { find "$1" -maxdepth 1 \( -name '*.part' -o -name '*.resume' \) -printf '%f ' ; }

number=1
for where in origin edge; do
  [ "$where" = origin ] && port=$origin_port || port=$edge_port
  log=$work/$where/logs/access.log
  game=$work/game-$where
  mkdir -p "$game"
  cp "$build/bin/QVLauncher.exe" "$game/"
  service_settings "$port" "$(cat "$work/origin/access-key")" >"$game/QVLauncher.ini"
  wine reg delete 'HKCU\SOFTWARE\QVRealm' /f >/dev/null 2>&1 </dev/null || true

  publish "$number"
  seen=$(wc -l <"$log")
  run "$game"
  cp "$launcher_folder/qv.exe" "$work/first.exe"
  check "$where: qv.exe installed as published" cmp -s "$work/first.exe" "$game/qv.exe"
  read -r status bytes _ encoding <<<"$(qv_lines "$log" "$seen" | head -1)"
  check "$where: qv.exe came as its gzip copy ($status, $bytes bytes for $size, $encoding)" \
    test "$status:$encoding" = 200:gzip -a "$bytes" -lt $((size / 2))

  publish $((number + 1))
  cp "$launcher_folder/qv.exe" "$work/second.exe"
  restart_origin --file-rate 524288
  (cd "$game" && exec wine QVLauncher.exe >>"$work/run-killed-$where.log" 2>&1 </dev/null) &
  launcher=$!
  for _ in $(seq 1200); do
    [ "$(part_size "$game")" -ge $((size * 4 / 10)) ] && break
    sleep 0.05
  done
  kill -9 "$launcher" 2>/dev/null || true
  wait "$launcher" 2>/dev/null || true
  held=$(part_size "$game")
  check "$where: a killed download leaves the old qv.exe" cmp -s "$work/first.exe" "$game/qv.exe"
  check "$where: the killed download kept its part of $held bytes and its record" \
    test "$held" -ge $((size * 4 / 10)) -a -e "$game/.qv.exe.resume"
  restart_origin
  seen=$(wc -l <"$log")
  run "$game"
  check "$where: the resumed qv.exe is the build published" cmp -s "$work/second.exe" "$game/qv.exe"
  read -r status bytes asked encoding <<<"$(qv_lines "$log" "$seen" | head -1)"
  check "$where: the next run asked for the rest from byte $held and got only it ($status, $bytes bytes, $asked)" \
    test "$status:$asked:$bytes:$encoding" = "206:bytes=$held-:$((size - held)):-"
  check "$where: nothing left beside qv.exe ($(leftovers "$game"))" test -z "$(leftovers "$game")"

  publish $((number + 2)) $((256 << 20))
  seen=$(wc -l <"$log")
  run "$game"
  check "$where: a gzip bomb leaves the old qv.exe" cmp -s "$work/second.exe" "$game/qv.exe"
  read -r status _ _ encoding <<<"$(qv_lines "$log" "$seen" | head -1)"
  check "$where: the bomb came as gzip ($status $encoding)" test "$encoding" = gzip
  check "$where: nothing of the bomb is kept ($(leftovers "$game"))" test -z "$(leftovers "$game")"
  number=$((number + 10))
done

report_checks "$work"
