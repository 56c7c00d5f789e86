#!/usr/bin/env bash
# QVLauncherSetup.exe end to end, signed with a throwaway code-signing CA made here:
#   1. the build (scripts/build-windows.sh, into BUILD/installer-build, with a listing key and
#      the test service's addresses and key) signs the program and the installer: osslsigncode
#      verifies both against the test CA, time-stamped by an RFC 3161 service of the test's own
#      (tests/fixtures/timestamp_service.py); one changed byte makes it fail, the password is
#      nowhere in the build's output; built again without a certificate, it says "unsigned"
#      once and the files carry no signature; without a listing key it makes no installer
#      unless told that the launcher may take unsigned listings, which the installer's name says;
#   2. as a user without rights (as root the run drops to nobody), in a home and a Wine prefix
#      of that user's own, on a virtual display: WinVerifyTrust with the test root trusted; a
#      silent per-user install (files, shortcuts read back through IShellLinkW, the uninstall
#      key); the installed launcher started as its shortcut starts it downloads qv.exe and
#      sk4d.dll from the TLS test service without a box; an upgrade keeps an edited ini and the
#      downloaded files; a launcher of the folder that runs makes the player choose Retry or
#      Cancel, and is ended by a silent upgrade; a silent uninstall leaves no
#      folder, shortcut, uninstall key or elevation mark of the folder and keeps the settings key, unless /REMOVESETTINGS;
#      an all-users install goes to Program Files and HKLM where allowed, and where Program Files
#      refuses the player it writes nothing and says why,
#      in Chinese on a Chinese system.
# Usage: installer_e2e_windows.sh [BUILD_DIR]   (default build-windows; the Linux build's
# qvpublish signs the listings)
# Prints one line per check and "N passed, N failed"; exits non-zero when a check fails.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
script=$source_dir/tests/windows/installer_e2e_windows.sh
# shellcheck source=tests/windows/e2e_checks.sh
source "$source_dir/tests/windows/e2e_checks.sh"

# The player's part: everything Wine runs, as the user without rights. QV_INSTALLER_WORK names
# the run's folder, made ready by prepare_and_run.
player_part() {
  work=$QV_INSTALLER_WORK
  export WINEPREFIX=$HOME/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  openbox >"$HOME/openbox.log" 2>&1 </dev/null &
  wm_pid=$!
  wineserver -p >"$HOME/wineserver.log" 2>&1 </dev/null || true
  trap 'wineserver -k >/dev/null 2>&1 || true; kill "$wm_pid" 2>/dev/null || true' EXIT
  wineboot -i >"$HOME/wineboot.log" 2>&1 </dev/null || { cat "$HOME/wineboot.log"; exit 1; }
  tools=$work/tools
  for ca in ca.pem signing-ca.pem; do
    wine "$tools/qv_trust_ca.exe" "$(windows_path "$tools/$ca")" \
      >>"$HOME/trust.log" 2>&1 </dev/null || { cat "$HOME/trust.log"; exit 1; }
  done
  setup=$work/QVLauncherSetup.exe
  local_programs=$WINEPREFIX/drive_c/users/$USER/AppData/Local/Programs
  folder=$local_programs/Quorvane
  folder_win="C:\\users\\$USER\\AppData\\Local\\Programs\\Quorvane"
  start_menu=$WINEPREFIX/drive_c/users/$USER/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs
  uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane'
  runs=0
  # The installer's and uninstaller's exit codes; each run's output in its log.
  run_wine() {  # run_wine PROGRAM ARGUMENTS...
    runs=$((runs + 1))
    local status=0
    timeout 60 wine "$@" >"$HOME/run-$runs.log" 2>&1 </dev/null || status=$?
    return "$status"
  }
  # "NAME=DATA" lines of a key's values, sorted; empty when the key is missing.
  key_values() {
    { timeout 10 wine reg query "$1" 2>/dev/null </dev/null || true; } | tr -d '\r' |
      sed -n 's/^    \(.*\)    REG_[A-Z_]*    \(.*\)$/\1=\2/p' | sort
  }
  shortcut() { timeout 10 wine "$tools/qv_shortcut_info.exe" "$(windows_path "$1")" 2>/dev/null </dev/null | tr -d '\r'; }
  # The uninstaller runs from a copy of itself and ends after its copy has started: waits
  # (for at most 20 s) until the folder's uninstaller is gone.
  uninstalled() {
    for _ in $(seq 200); do
      [ ! -e "$1/Uninstall.exe" ] && ! pgrep -u "$(id -u)" -f 'Un_[A-Z]\.exe|Au_\.exe' >/dev/null && return 0
      sleep 0.1
    done
    return 1
  }

  # Authenticode as Windows checks it, where Wine does: the figure is reported either way.
  trust=$(timeout 20 wine "$tools/qv_authenticode_check.exe" "$(windows_path "$setup")" 2>/dev/null </dev/null | tr -d '\r' || true)
  trust_program=$(timeout 20 wine "$tools/qv_authenticode_check.exe" "$(windows_path "$work/QVLauncher.exe")" 2>/dev/null </dev/null | tr -d '\r' || true)
  trust_tampered=$(timeout 20 wine "$tools/qv_authenticode_check.exe" "$(windows_path "$work/tampered.exe")" 2>/dev/null </dev/null | tr -d '\r' || true)
  echo "FIGURE: WinVerifyTrust under Wine, test root trusted: installer $trust, program $trust_program, changed byte $trust_tampered"
  if [ "$trust_program" = 0x00000000 ]; then
    check "WinVerifyTrust: a changed byte is not trusted" test "$trust_tampered" != 0x00000000
  fi

  # 1. Silent, per user, without rights.
  check "install: /S ends with 0" run_wine "$setup" /S
  check "install: the launcher, its ini, the notice and the uninstaller in the per-user folder" \
    test "$(cd "$folder" && ls | tr '\n' ' ')" = "QVLauncher.exe QVLauncher.ini THIRD-PARTY-NOTICES.txt Uninstall.exe "
  check "install: the launcher is the signed program" cmp -s "$work/QVLauncher.exe" "$folder/QVLauncher.exe"
  check "install: the uninstaller is signed like the installer" \
    eval 'osslsigncode verify -CAfile "$tools/signing-ca.pem" -in "$folder/Uninstall.exe" >"$HOME/verify-uninstaller.log" 2>&1'
  check "install: the ini as the build was given it" cmp -s "$work/expected.ini" "$folder/QVLauncher.ini"
  expected_shortcut="$folder_win\\QVLauncher.exe"$'\n'"$folder_win"
  check "install: the Start menu shortcut starts the launcher in the game folder" \
    test "$(shortcut "$start_menu/Quorvane.lnk")" = "$expected_shortcut"
  check "install: the desktop shortcut too" test "$(shortcut "$HOME/Quorvane.lnk")" = "$expected_shortcut"
  values=$(key_values "$uninstall_key")
  expected_values=$(printf '%s\n' "DisplayIcon=$folder_win\\QVLauncher.exe,0" "DisplayName=Quorvane" \
    "DisplayVersion=$(cat "$work/version.txt")" "InstallLocation=$folder_win" "NoModify=0x1" \
    "NoRepair=0x1" "Publisher=Quorvane" "QuietUninstallString=\"$folder_win\\Uninstall.exe\" /S" \
    "UninstallString=\"$folder_win\\Uninstall.exe\"")
  check "install: the uninstall key's values" \
    test "$(grep -v '^EstimatedSize=' <<<"$values")" = "$expected_values"
  size=$(sed -n 's/^EstimatedSize=//p' <<<"$values")
  check "install: EstimatedSize in KiB, about the program's" \
    test "$((size))" -ge "$(($(stat -c %s "$folder/QVLauncher.exe") / 1024))"

  # 2. The launcher as the shortcut starts it: its target, in its working folder.
  target=$(shortcut "$start_menu/Quorvane.lnk" | sed -n 1p)
  boxes=0
  (cd "$folder" && exec timeout 60 wine "$target" >"$HOME/launcher.log" 2>&1 </dev/null) &
  launcher=$!
  while kill -0 "$launcher" 2>/dev/null; do
    if xdotool search --onlyvisible --name '^(Confirm|Error|Warning|Information)$' >/dev/null 2>&1; then
      boxes=$((boxes + 1))
      break
    fi
    sleep 0.1
  done
  launcher_status=0
  wait "$launcher" || launcher_status=$?
  check "launcher: ends with 0 and asks nothing" test "$launcher_status:$boxes" = 0:0
  check "launcher: qv.exe downloaded from the service" cmp -s "$work/files/qv.exe" "$folder/qv.exe"
  check "launcher: sk4d.dll downloaded from the service" cmp -s "$work/files/sk4d.dll" "$folder/sk4d.dll"
  for _ in $(seq 100); do [ -s "$folder/qv-starts.txt" ] && break; sleep 0.1; done
  check "launcher: the downloaded qv.exe started, without the key" \
    test "$(cat "$folder/qv-starts.txt" 2>/dev/null)" = "[] no key"
  check "launcher: the settings key written" test -n "$(key_values 'HKCU\SOFTWARE\QVRealm')"

  # 3. Upgrade over it: the edited ini and the downloaded files stay; a launcher of the folder
  #    that still runs is ended first (silent), or its file could not be replaced.
  printf '; edited by the player\r\n' >>"$folder/QVLauncher.ini"
  cp "$folder/QVLauncher.ini" "$HOME/edited.ini"
  cp "$tools/qv_wait_tool.exe" "$folder/QVLauncher.exe"
  (cd "$folder" && exec timeout 60 wine QVLauncher.exe >"$HOME/wait.log" 2>&1 </dev/null) &
  runner=$!
  for _ in $(seq 100); do
    timeout 10 wine "$tools/qv_folder_programs.exe" running "$folder_win" QVLauncher.exe \
      >/dev/null 2>&1 </dev/null || break
    sleep 0.1
  done
  # With the player there: asked to close it, Retry asks again while it runs, Cancel stops
  # with nothing changed.
  (exec timeout 60 wine "$setup" >"$HOME/interactive.log" 2>&1 </dev/null) &
  setup_pid=$!
  box_texts=
  seen_boxes=" "
  for answer in Return Escape; do
    for _ in $(seq 150); do
      window=$(xdotool search --onlyvisible --name '^Quorvane Setup$' 2>/dev/null | head -1 || true)
      if [ -n "$window" ] && [[ $seen_boxes != *" $window "* ]]; then
        text=$(timeout 10 wine "$tools/qv_box_text.exe" "Quorvane Setup" 2>/dev/null </dev/null | tr -d '\r' || true)
        if [ -n "$text" ]; then
          seen_boxes+="$window "
          box_texts+="$text"$'\n'
          timeout 5 xdotool windowfocus --sync "$window" key --clearmodifiers "$answer" >/dev/null 2>&1 || true
          break
        fi
      fi
      sleep 0.1
    done
  done
  setup_status=0
  wait "$setup_pid" || setup_status=$?
  running_text="Quorvane is running from this folder (QVLauncher.exe or qv.exe). Close it, then choose Retry; or choose Cancel to stop."
  check "running: the player is asked, and asked again on Retry while it runs" \
    test "$box_texts" = "$running_text"$'\n'"$running_text"$'\n'
  check "running: Cancel ends the setup (ERROR_CANCELLED, 1223)" test "$setup_status" = $((1223 % 256))
  check "running: nothing replaced" cmp -s "$tools/qv_wait_tool.exe" "$folder/QVLauncher.exe"
  check "upgrade: /S ends with 0" run_wine "$setup" /S
  runner_status=0
  wait "$runner" || runner_status=$?
  check "upgrade: the running launcher was ended" test "$runner_status" != 124
  check "upgrade: the edited ini is kept" cmp -s "$HOME/edited.ini" "$folder/QVLauncher.ini"
  check "upgrade: the downloaded qv.exe and sk4d.dll are kept" \
    eval 'cmp -s "$work/files/qv.exe" "$folder/qv.exe" && cmp -s "$work/files/sk4d.dll" "$folder/sk4d.dll"'
  check "upgrade: the launcher is laid out again" cmp -s "$work/QVLauncher.exe" "$folder/QVLauncher.exe"

  # 4. Silent uninstall: the folder, the shortcuts and the key go; the settings stay. The
  #    launcher's temporaries of a replacement cut short go with it.
  # The stand-in's record of its starts is the test's, not the launcher's.
  rm "$folder/qv-starts.txt"
  touch "$folder/.qv.exe.0a1b2c3d4e5f6.part" "$folder/.sk4d.dll.0a1b2c3d4e5f6.part" \
    "$folder/ssleay32.dll.12.3456.part"
  # The marks a restart with administrator rights leaves, and one of another folder.
  layers='HKCU\Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers'
  for mark in "$folder_win\\QVLauncher.exe" "$folder_win\\qv.exe" 'C:\Other\qv.exe'; do
    wine reg add "$layers" /v "$mark" /d '~ RUNASADMIN' /f >/dev/null 2>&1 </dev/null
  done
  check "uninstall: /S ends with 0" run_wine "$folder/Uninstall.exe" /S
  check "uninstall: the uninstaller has finished" uninstalled "$folder"
  check "uninstall: the folder is gone" test ! -e "$folder"
  [ ! -e "$folder" ] || ls -la "$folder"
  check "uninstall: the shortcuts are gone" test ! -e "$start_menu/Quorvane.lnk" -a ! -e "$HOME/Quorvane.lnk"
  check "uninstall: the uninstall key is gone" test -z "$(key_values "$uninstall_key")"
  check "uninstall: the settings key stays" test -n "$(key_values 'HKCU\SOFTWARE\QVRealm')"
  check "uninstall: the folder's elevation marks go, another folder's stay" \
    test "$(key_values "$layers")" = 'C:\Other\qv.exe=~ RUNASADMIN'

  # 5. Into a chosen folder, without the desktop shortcut; removed with the settings. A file
  #    of the player's own keeps the folder.
  chosen=$HOME/Games/Quorvane
  check "chosen folder: /S /NODESKTOP /D= ends with 0" \
    run_wine "$setup" /S /NODESKTOP "/D=$(windows_path "$chosen")"
  check "chosen folder: the launcher is there" test -f "$chosen/QVLauncher.exe"
  check "chosen folder: no desktop shortcut" test ! -e "$HOME/Quorvane.lnk"
  check "chosen folder: the uninstall key names it" \
    grep -qxF "InstallLocation=$(windows_path "$chosen")" <<<"$(key_values "$uninstall_key")"
  echo mine >"$chosen/saves.txt"
  check "chosen folder: /S /REMOVESETTINGS ends with 0" \
    run_wine "$chosen/Uninstall.exe" /S /REMOVESETTINGS
  check "chosen folder: the uninstaller has finished" uninstalled "$chosen"
  check "chosen folder: only the player's file is left" test "$(ls -A "$chosen")" = saves.txt
  check "chosen folder: the settings key is gone" test -z "$(key_values 'HKCU\SOFTWARE\QVRealm')"

  # 6. All users, where the player may write to Program Files (Wine counts every account an
  #    administrator): there, registered under HKLM, and removed by the registered command.
  all_folder=$WINEPREFIX/drive_c/Program\ Files/Quorvane
  all_folder_win='C:\Program Files\Quorvane'
  machine_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane'
  common_menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs
  check "all users: /S /ALLUSERS /NODESKTOP ends with 0" run_wine "$setup" /S /ALLUSERS /NODESKTOP
  check "all users: the launcher in Program Files" cmp -s "$work/QVLauncher.exe" "$all_folder/QVLauncher.exe"
  check "all users: the shortcut in the common Start menu" \
    test "$(shortcut "$common_menu/Quorvane.lnk")" = "$all_folder_win\QVLauncher.exe"$'\n'"$all_folder_win"
  quiet=$(sed -n 's/^QuietUninstallString=//p' <<<"$(key_values "$machine_key")")
  check "all users: registered under HKLM, removed as all users" \
    test "$quiet:$(key_values "$uninstall_key")" = "\"$all_folder_win\\Uninstall.exe\" /S /ALLUSERS:"
  check "all users: the registered quiet uninstall ends with 0" \
    run_wine "$all_folder/Uninstall.exe" /S /ALLUSERS
  check "all users: the uninstaller has finished" uninstalled "$all_folder"
  check "all users: folder, shortcut and key gone" \
    test ! -e "$all_folder" -a ! -e "$common_menu/Quorvane.lnk" -a -z "$(key_values "$machine_key")"

  # 7. All users, where Program Files refuses the player: nothing written, and the reason said.
  program_files=$WINEPREFIX/drive_c/Program\ Files
  chmod a-w "$program_files"
  status=0
  run_wine "$setup" /S /ALLUSERS || status=$?
  # Wine hands on the exit code's low byte: 740 is 228.
  check "all users, silent: refused with ERROR_ELEVATION_REQUIRED (740)" test "$status" = $((740 % 256))
  check "all users, silent: nothing in Program Files" test ! -e "$program_files/Quorvane"
  check "all users, silent: no uninstall key" \
    test -z "$(key_values 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane')$(key_values "$uninstall_key")"
  (exec timeout 60 wine "$setup" /ALLUSERS >"$HOME/allusers.log" 2>&1 </dev/null) &
  setup_pid=$!
  text=
  for _ in $(seq 150); do
    if xdotool search --onlyvisible --name '^Quorvane Setup$' >/dev/null 2>&1; then
      text=$(timeout 10 wine "$tools/qv_box_text.exe" "Quorvane Setup" 2>/dev/null </dev/null | tr -d '\r' || true)
      [ -n "$text" ] && break
    fi
    sleep 0.1
  done
  for window in $(xdotool search --onlyvisible --name '^Quorvane Setup$' 2>/dev/null); do
    xdotool windowfocus --sync "$window" key Return >/dev/null 2>&1 || true
  done
  wait "$setup_pid" 2>/dev/null || true
  check "all users: the player is told why" \
    test "$text" = "Installing for all users needs administrator rights, which this account does not have. Nothing was installed. Start the setup as an administrator, or install for yourself only."
  check "all users: still nothing in Program Files" test ! -e "$program_files/Quorvane"
  # On a Chinese system, in Chinese.
  caption_cn="Quorvane 安装"
  # Wine's system language from the locale; the caption given to the box reader in UTF-8,
  # through the one such locale every system has.
  (exec env LC_ALL=zh_CN.UTF-8 timeout 60 wine "$setup" /ALLUSERS >"$HOME/allusers-cn.log" 2>&1 </dev/null) &
  setup_pid=$!
  text=
  for _ in $(seq 150); do
    text=$(LC_ALL=C.UTF-8 timeout 10 wine "$tools/qv_box_text.exe" "$caption_cn" 2>/dev/null </dev/null | tr -d '\r' || true)
    [ -n "$text" ] && break
    sleep 0.2
  done
  # xdotool's patterns know no Chinese here: the box is the one window of that name.
  for window in $(xdotool search --onlyvisible --name '^Quorvane ' 2>/dev/null); do
    xdotool windowfocus --sync "$window" key Return >/dev/null 2>&1 || true
  done
  wait "$setup_pid" 2>/dev/null || true
  check "all users, Chinese system: told why in Chinese" \
    test "$text" = "为所有用户安装需要管理员权限，而此帐户没有。未安装任何内容。请以管理员身份运行安装程序，或仅为自己安装。"
  chmod u+w "$program_files"

  report_checks "$HOME"
}

finish() {
  stop_test_service
  [ -z "${tsa_pid:-}" ] || { kill "$tsa_pid" 2>/dev/null; wait "$tsa_pid" 2>/dev/null; } || true
  "${as_player[@]}" env WINEPREFIX="$work/home/prefix" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}

# Signs with a throwaway CA; the password is in a file only.
make_signing_certificate() {  # make_signing_certificate FOLDER
  local d=$1
  mkdir -p "$d"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$d/ca.key" -out "$d/ca.pem" -days 2 \
    -subj "/CN=QV throwaway code-signing CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    >/dev/null 2>&1
  openssl req -newkey rsa:2048 -nodes -keyout "$d/signer.key" -out "$d/signer.csr" \
    -subj "/CN=Quorvane test publisher" >/dev/null 2>&1
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$d/ext.cnf"
  openssl x509 -req -in "$d/signer.csr" -CA "$d/ca.pem" -CAkey "$d/ca.key" -CAcreateserial \
    -days 2 -extfile "$d/ext.cnf" -out "$d/signer.pem" >/dev/null 2>&1
  # A password no file or output of the build may show.
  head -c 18 /dev/urandom | base64 | tr -d '/+=' >"$d/password.txt"
  openssl pkcs12 -export -inkey "$d/signer.key" -in "$d/signer.pem" -certfile "$d/ca.pem" \
    -passout "file:$d/password.txt" -out "$d/signer.p12" >/dev/null 2>&1
}

verifies() { osslsigncode verify -CAfile "$signing/ca.pem" -in "$1" >"$work/verify.log" 2>&1; }
timestamped() {
  osslsigncode verify -CAfile "$signing/ca.pem" -TSA-CAfile "$signing/tsa.pem" -in "$1" \
    >"$work/verify.log" 2>&1 &&
    grep -q "^Timestamp Server Signature verification: ok" "$work/verify.log"
}
unsigned() {
  osslsigncode verify -in "$1" >"$work/verify.log" 2>&1 || true
  grep -q "No signature found" "$work/verify.log"
}
# Changes one byte in the middle of a copy.
tampered_copy() {  # tampered_copy FILE COPY
  cp "$1" "$2"
  python3 - "$2" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 2] ^= 0x01
open(sys.argv[1], "wb").write(data)
PY
}

prepare_and_run() {
  # shellcheck source=tests/windows/test_service.sh
  source "$source_dir/tests/windows/test_service.sh"
  local build
  build=$(realpath "${1:-$source_dir/build-windows}")
  require_programs "$build" qv_e2e_main_standin qv_trust_ca qv_box_text qv_shortcut_info \
    qv_authenticode_check qv_wait_tool
  qvpublish=$source_dir/build/bin/qvpublish
  if [ ! -x "$qvpublish" ]; then
    echo "SKIP: installer end to end ($qvpublish is missing: the Linux build makes it)"
    exit 0
  fi
  if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null || { echo "FAIL: setpriv is missing: cannot run without rights"; exit 1; }
    player=65534
    as_player=(setpriv --reuid="$player" --regid="$player" --clear-groups)
  else
    player=$(id -u)
    as_player=()
  fi
  work=$(realpath "$(mktemp -d /tmp/qv-installer-windows.XXXXXX)")
  chmod 755 "$work"
  service_pid=
  tsa_pid=
  trap finish EXIT
  mkdir -p "$work/files" "$work/control" "$work/tools" "$work/home"

  # The service: a listing signed with a key the build carries.
  python3 "$source_dir/tests/fixtures/tls_service.py" --make-certs "$work/certs"
  echo ok >"$work/files/internet_test.txt"
  cp "$build/bin/qv_e2e_main_standin.exe" "$work/files/qv.exe"
  head -c 70000 /dev/urandom >"$work/files/sk4d.dll"
  key=0123abcd-4567-89ef-0123456789ab-cdef-0a1b
  printf '%s' "$key" >"$work/access-key.txt"
  mkdir -p "$work/listing"
  public_key=$("$qvpublish" keygen "$work/listing/listing.key" 2>/dev/null | head -1)
  "$qvpublish" --output "$work/listing/listing.json" --sign "$work/listing/listing.key" \
    "$work/files" >/dev/null 2>&1
  start_test_service "$key"
  python3 - "$work/listing/listing.json" "$work/listing/listing.json.sig" >"$work/control/rules.json" <<'PY'
import json, sys
def served(path):
    return {"body": open(path, encoding="utf-8").read(),
            "contentType": "application/json; charset=utf-8"}
print(json.dumps({"paths": {"/quorvane/launcher/": served(sys.argv[1]),
                            "/quorvane/launcher/.sig": served(sys.argv[2])}}))
PY
  base=https://localhost:$port

  # 1. The build, signed.
  signing=$work/signing
  make_signing_certificate "$signing"
  # An RFC 3161 time-stamp service of the test's own.
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$signing/tsa.key" -out "$signing/tsa.pem" \
    -days 2 -subj "/CN=QV throwaway time-stamp service" \
    -addext "basicConstraints=critical,CA:FALSE" -addext "extendedKeyUsage=critical,timeStamping" \
    >/dev/null 2>&1
  python3 "$source_dir/tests/fixtures/timestamp_service.py" --cert "$signing/tsa.pem" \
    --key "$signing/tsa.key" --ready-file "$work/tsa-port" >"$work/tsa.log" 2>&1 </dev/null &
  tsa_pid=$!
  for _ in $(seq 100); do [ -s "$work/tsa-port" ] && break; sleep 0.1; done
  installer_build=$build/installer-build
  build_args=(-DQV_BUILD_TESTS=OFF -DQV_ALLOW_UNSIGNED_LISTINGS=OFF
    -DQV_DEFAULT_LISTING_PUBLIC_KEY="$public_key"
    -DQV_INSTALLER_ACCESS_KEY_FILE="$work/access-key.txt"
    -DQV_INSTALLER_PRIMARY_LISTING_URL="$base/quorvane/"
    -DQV_INSTALLER_FALLBACK_LISTING_URL="$base/download/?file="
    -DQV_INSTALLER_DOWNLOAD_URL="$base/")
  status=0
  (cd "$source_dir" && QV_WINDOWS_BUILD=$installer_build QV_SIGNING_PKCS12=$signing/signer.p12 \
     QV_SIGNING_PASSWORD_FILE=$signing/password.txt \
     QV_TIMESTAMP_URL="http://127.0.0.1:$(cat "$work/tsa-port")/" bash scripts/build-windows.sh \
     "${build_args[@]}") >"$work/build-signed.log" 2>&1 || status=$?
  check "signed build: succeeds" test "$status" = 0
  [ "$status" = 0 ] || { tail -30 "$work/build-signed.log"; exit 1; }
  program=$installer_build/bin/QVLauncher.exe
  setup=$installer_build/bin/QVLauncherSetup.exe
  check "signed build: QVLauncherSetup.exe named so (a listing key is built in)" test -f "$setup"
  check "signed build: the program verifies against the test CA" verifies "$program"
  check "signed build: SHA-256 digest, the program's name and the service's address signed" \
    eval 'verifies "$program" && grep -q "Message digest algorithm  : SHA256" "$work/verify.log" &&
          grep -q "Text description: Quorvane launcher" "$work/verify.log" &&
          grep -q "URL description: $base/" "$work/verify.log"'
  cp "$program" "$work/checksummed.exe"
  python3 "$source_dir/packaging/windows/pe_checksum.py" "$work/checksummed.exe"
  check "signed build: the PE checksum is the file's" \
    eval 'verifies "$program"; c=$(sed -n "s/^PE checksum   : //p" "$work/verify.log");
          test "$c" != 00000000 && cmp -s "$program" "$work/checksummed.exe"'
  check "signed build: the installer verifies against the test CA" verifies "$setup"
  check "signed build: the program time-stamped by the service given" timestamped "$program"
  check "signed build: the installer time-stamped by the service given" timestamped "$setup"
  tampered_copy "$program" "$work/tampered.exe"
  check "signed build: a changed byte in the program fails" eval '! verifies "$work/tampered.exe"'
  tampered_copy "$setup" "$work/tampered-setup.exe"
  check "signed build: a changed byte in the installer fails" eval '! verifies "$work/tampered-setup.exe"'
  check "signed build: the password is nowhere in the build's output or folder" \
    eval '! grep -rqF "$(cat "$signing/password.txt")" "$work/build-signed.log" "$installer_build/bin" "$installer_build/build.ninja"'
  check "signed build: the access key is nowhere in its output" \
    eval '! grep -qF "$key" "$work/build-signed.log"'
  check "signed build: says it signed, not that it is unsigned" \
    eval 'grep -q "^signed: QVLauncher.exe" "$work/build-signed.log" && ! grep -q "^unsigned" "$work/build-signed.log"'
  cp "$program" "$setup" "$work/"
  echo "FIGURE: signed QVLauncher.exe $(stat -c %s "$program") bytes, signed QVLauncherSetup.exe $(stat -c %s "$setup") bytes"
  printf '[Service]\r\nPrimaryListingUrl=%s/quorvane/\r\nFallbackListingUrl=%s/download/?file=\r\nDownloadUrl=%s/\r\nAccessKey=%s\r\n' \
    "$base" "$base" "$base" "$key" >"$work/expected.ini"
  sed -n 's/^project(QVLauncher VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt" >"$work/version.txt"

  # Built again without a certificate: said once, and nothing signed.
  (cd "$source_dir" && env -u QV_SIGNING_PKCS12 QV_WINDOWS_BUILD=$installer_build \
     bash scripts/build-windows.sh "${build_args[@]}") >"$work/build-unsigned.log" 2>&1 || status=$?
  check "unsigned build: succeeds" test "$status" = 0
  check "unsigned build: says so once" test "$(grep -c -i unsigned "$work/build-unsigned.log")" = 1
  check "unsigned build: the program carries no signature" unsigned "$program"
  check "unsigned build: the installer carries no signature" unsigned "$setup"
  # A wrong password stops the build, and is not shown either.
  printf 'wrong-%s' "$(cat "$signing/password.txt")" >"$signing/wrong-password.txt"
  status=0
  (cd "$source_dir" && QV_WINDOWS_BUILD=$installer_build QV_SIGNING_PKCS12=$signing/signer.p12 \
     QV_SIGNING_PASSWORD_FILE=$signing/wrong-password.txt bash scripts/build-windows.sh \
     "${build_args[@]}") >"$work/build-wrong.log" 2>&1 || status=$?
  check "wrong password: the build fails" test "$status" != 0
  check "wrong password: neither password in its output" \
    eval '! grep -qF "$(cat "$signing/password.txt")" "$work/build-wrong.log"'
  # Without a listing key no installer, unless the build says plainly that it has none.
  rm -f "$installer_build"/bin/QVLauncherSetup*.exe
  status=0
  (cd "$source_dir" && env -u QV_SIGNING_PKCS12 QV_WINDOWS_BUILD=$installer_build \
     bash scripts/build-windows.sh "${build_args[@]}" -DQV_DEFAULT_LISTING_PUBLIC_KEY=) \
    >"$work/build-keyless.log" 2>&1 || status=$?
  check "no listing key: the build says the installer needs one, and makes none" \
    eval 'test "$status" = 0 && grep -q "^installer: not made (it needs -DQV_DEFAULT_LISTING_PUBLIC_KEY" "$work/build-keyless.log" &&
          test -z "$(ls "$installer_build"/bin/QVLauncherSetup*.exe 2>/dev/null)"'
  (cd "$source_dir" && env -u QV_SIGNING_PKCS12 QV_WINDOWS_BUILD=$installer_build \
     bash scripts/build-windows.sh "${build_args[@]}" -DQV_DEFAULT_LISTING_PUBLIC_KEY= \
     -DQV_ALLOW_UNSIGNED_LISTINGS=ON) >"$work/build-allowed.log" 2>&1 || status=$?
  check "unsigned listings allowed: the installer's name and the build's output say so" \
    eval 'test "$status" = 0 && grep -q "installs unsigned listings" "$work/build-allowed.log" &&
          test "$(cd "$installer_build/bin" && ls QVLauncherSetup*.exe)" = QVLauncherSetup-unsigned-listings.exe'
  cp "$program" "$work/checksummed.exe"
  python3 "$source_dir/packaging/windows/pe_checksum.py" "$work/checksummed.exe"
  check "unsigned build: the PE checksum is set" \
    eval 'unsigned "$program"; test "$(sed -n "s/^PE checksum   : //p" "$work/verify.log")" != 00000000 &&
          cmp -s "$program" "$work/checksummed.exe"'

  cp "$build/bin/qv_trust_ca.exe" "$build/bin/qv_box_text.exe" "$build/bin/qv_shortcut_info.exe" \
    "$build/bin/qv_authenticode_check.exe" "$work/certs/ca.pem" "$work/tools/"
  cp "$signing/ca.pem" "$work/tools/signing-ca.pem"
  cp "$installer_build/bin/qv_folder_programs.exe" "$work/tools/"
  # A program of the game folder that runs until it is ended.
  cp "$build/bin/qv_wait_tool.exe" "$work/tools/"
  chmod -R a+rX "$work"
  [ "$player" = "$(id -u)" ] || chown "$player:$player" "$work/home"

  "${as_player[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work/home" \
    USER="$(id -un "$player")" LOGNAME="$(id -un "$player")" \
    QV_INSTALLER_STAGE=player QV_INSTALLER_WORK="$work" QV_CHECKS_PASSED="$passed" QV_CHECKS_FAILED="$failed" \
    timeout 300 xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash "$script" || status=$?
  [ "$status" = 124 ] && echo "FAIL: the run did not end within 300 s"
  exit "$status"
}

if [ "${QV_INSTALLER_STAGE:-}" = player ]; then
  passed=${QV_CHECKS_PASSED:-0}
  failed=${QV_CHECKS_FAILED:-0}
  player_part
else
  prepare_and_run "$@"
fi
