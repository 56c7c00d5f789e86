#!/usr/bin/env bash
# QVLauncher.exe end to end under Wine in a game folder that its player cannot write to, headless
# on a virtual X server with a window manager, as a user without rights (root ignores file
# permissions: as root the run drops to nobody; anyone else runs as themselves) in a home and a
# Wine prefix of that user's own. The folder probe fails and the launcher asks whether to restart
# with administrator rights; the boxes are answered with xdotool:
#   1. No: no mark is written, the launcher hands over to the main launcher that is there;
#   2. Yes, with -dev: both programs are marked "~ RUNASADMIN" under HKCU's AppCompatFlags\Layers
#      (by the system's reg.exe), and the launcher starts itself again with -dev. Wine honours no
#      such mark, so the new instance finds the folder read-only too and asks once more: Yes
#      again (the marks there already) starts one more, which asks once; No to it hands over
#      with -dev and nothing asks again;
#   3. GameLang "cn", No: the question is asked in Chinese.
# None of them goes online: the settings name the project's TLS test service
# (tests/fixtures/tls_service.py), which the prefix trusts, and it must see no request.
# The main launcher is a stand-in (tests/windows/e2e_main_standin.cpp) that records each start.
# Usage: readonly_e2e_windows.sh [BUILD_DIR]   (default build-windows)
# Prints one line per check and "N passed, N failed"; exits non-zero when a check fails.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
script=$source_dir/tests/windows/readonly_e2e_windows.sh

# The player's part: everything Wine runs, as the user without rights, on the virtual display.
# QV_READONLY_WORK names the run's folder, made ready by prepare_and_run.
player_part() {
  work=$QV_READONLY_WORK
  game=$work/game
  export WINEPREFIX=$HOME/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  # Boxes come to the front and take the keys as they do on a desktop.
  openbox >"$HOME/openbox.log" 2>&1 </dev/null &
  wm_pid=$!
  # One Wine server for the whole part; Wine's output goes to files, as a pipe Wine holds stays
  # open for seconds after it ends.
  wineserver -p >"$HOME/wineserver.log" 2>&1 </dev/null || true
  trap 'wineserver -k >/dev/null 2>&1 || true; kill "$wm_pid" 2>/dev/null || true' EXIT
  wineboot -i >"$HOME/wineboot.log" 2>&1 </dev/null || { cat "$HOME/wineboot.log"; exit 1; }
  # shellcheck source=tests/windows/e2e_checks.sh
  source "$source_dir/tests/windows/e2e_checks.sh"
  wine "$work/tools/qv_trust_ca.exe" "$(windows_path "$work/tools/ca.pem")" \
    >"$HOME/trust.log" 2>&1 </dev/null || { cat "$HOME/trust.log"; exit 1; }

  question_en="Launcher folder is not writable. Do you want to restart with admin rights?"
  question_cn="文件夹不可写。您是否要以管理员权限重新启动？"
  layers='HKCU\Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers'
  # The marks of this game folder's programs, one "NAME=DATA" line each, sorted.
  marks() {
    timeout 10 wine reg query "$layers" 2>/dev/null </dev/null | tr -d '\r' |
      sed -n 's/^    \(.*\)    REG_[A-Z_]*    \(.*\)$/\1=\2/p' |
      grep -F "$(windows_path "$game")\\" | sort || true
  }
  expected_marks=$(printf '%s\\%s=~ RUNASADMIN\n' "$(windows_path "$game")" QVLauncher.exe \
    "$(windows_path "$game")" qv.exe | sort)
  # The stand-in records a moment after the launcher that started it has ended: waits (for at
  # most 10 s) until N starts are recorded and no stand-in of the game folder runs any more,
  # then tells whether exactly N are.
  starts_are() {  # starts_are N
    local lines
    for _ in $(seq 200); do
      lines=$(wc -l <"$game/qv-starts.txt")
      [ "$lines" -ge "$1" ] && ! pgrep -u "$(id -u)" -f "$(basename "$work").game.qv\.exe" >/dev/null &&
        break
      sleep 0.05
    done
    test "$lines" = "$1"
  }
  # The launchers of this game folder that the first one started: the shell names them by path.
  relaunched() { pgrep -u "$(id -u)" -f "$(basename "$work").game.QVLauncher\.exe" || true; }

  # Runs the launcher in the game folder and answers its questions (Wine's windows titled
  # "Confirm" on the virtual display), each new one with the next of ANSWERS ("y" or "n"; "n"
  # once they run out), until no launcher of the folder is left, for at most 30 s. Sets:
  #   questions        how many were asked;   question_texts  their messages, one line each;
  #   asking_commands  the command line of each asking process, one line each;
  #   asking_pids      their process ids, one line each;
  #   error_boxes      how many error boxes came (answered with Enter);
  #   launcher_status  how the first launcher ended; all_ended  "yes" when none was left.
  runs=0
  run_answering() {  # run_answering ANSWERS [ARGUMENTS...]
    local answers=$1 seen=" " window pid deadline=$((SECONDS + 30))
    shift
    runs=$((runs + 1))
    (cd "$game" && exec timeout 30 wine QVLauncher.exe "$@" \
       >"$HOME/run-$runs.log" 2>&1 </dev/null) &
    local launcher=$!
    questions=0 error_boxes=0 question_texts='' asking_commands='' asking_pids='' all_ended=no
    while [ "$SECONDS" -lt "$deadline" ]; do
      for window in $(xdotool search --onlyvisible --name '^Confirm$' 2>/dev/null); do
        # The X server hands the numbers of an ended program's windows to the next one: a box
        # is told apart by its process as well.
        pid=$(xdotool getwindowpid "$window" 2>/dev/null || true)
        case $seen in *" $window:$pid "*) continue ;; esac
        seen="$seen$window:$pid "
        questions=$((questions + 1))
        asking_pids+="${pid:-unknown}"$'\n'
        asking_commands+="$(ps -o args= -p "${pid:-0}" 2>/dev/null || echo "(pid ${pid:-unknown})")"$'\n'
        question_texts+="$(timeout 10 wine "$work/tools/qv_box_text.exe" Confirm 2>/dev/null </dev/null |
          tr -d '\r' || true)"$'\n'
        local answer=${answers:0:1}
        answers=${answers:1}
        timeout 5 xdotool windowfocus --sync "$window" key --clearmodifiers "${answer:-n}" \
          >/dev/null 2>&1 || true
      done
      for window in $(xdotool search --onlyvisible --name '^Error$' 2>/dev/null); do
        pid=$(xdotool getwindowpid "$window" 2>/dev/null || true)
        case $seen in *" $window:$pid "*) continue ;; esac
        seen="$seen$window:$pid "
        error_boxes=$((error_boxes + 1))
        timeout 5 xdotool windowfocus --sync "$window" key --clearmodifiers Return \
          >/dev/null 2>&1 || true
      done
      if ! kill -0 "$launcher" 2>/dev/null && [ -z "$(relaunched)" ]; then
        all_ended=yes
        break
      fi
      sleep 0.1
    done
    launcher_status=0
    wait "$launcher" || launcher_status=$?
    # What a failure report shows beside the launchers' output.
    printf 'questions %s (%s), error boxes %s, status %s, all ended: %s\n%s%s' "$questions" \
      "$(tr '\n' ' ' <<<"$asking_pids")" "$error_boxes" "$launcher_status" "$all_ended" \
      "$asking_commands" "$question_texts" >>"$HOME/run-$runs.log"
  }
  texts_are() {  # texts_are EXPECTED LINES: $question_texts holds each line given and no other
    test "$question_texts" = "$(printf '%s\n' "$@")"$'\n'
  }
  no_request_made() { test ! -s "$work/control/requests.jsonl"; }

  # 1. No: the main launcher that is there, unmarked, and no second launcher.
  run_answering n
  check "no: one question asked" test "$questions" = 1
  check "no: it is the restart question, in English" texts_are "$question_en"
  check "no: no error box" test "$error_boxes" = 0
  check "no: the launcher ends with 0 and no other launcher runs" \
    test "$launcher_status:$all_ended" = "0:yes"
  check "no: no mark written" test -z "$(marks)"
  check "no: the main launcher that is there started once" starts_are 1
  check "no: it was given no arguments" test "$(tail -1 "$game/qv-starts.txt")" = "[] no key"
  check "no: nothing asked of the service" no_request_made

  # 2. Yes with -dev: both marked, and each Yes starts one launcher with -dev, which asks again;
  #    No to the last one hands over.
  run_answering yyn -dev
  check "yes: both programs marked to run as administrator" test "$(marks)" = "$expected_marks"
  check "yes: the launcher ends with 0" test "$launcher_status" = 0
  check "yes: asked once by each of three launchers, then never again" \
    test "$questions:$(sort -u <<<"$asking_pids" | grep -c .):$all_ended" = "3:3:yes"
  check "yes: the restart question each time" \
    texts_are "$question_en" "$question_en" "$question_en"
  relaunch_command="$(windows_path "$game")\\QVLauncher.exe -dev"
  check "yes: the later questions from launchers started by their path, with -dev" \
    test "$(sed -n 2,3p <<<"$asking_commands")" = "$relaunch_command"$'\n'"$relaunch_command"
  check "yes: no error box" test "$error_boxes" = 0
  check "yes: only the started launcher handed over" starts_are 2
  check "yes: it handed -dev on" test "$(tail -1 "$game/qv-starts.txt")" = "[-dev] no key"
  check "yes: nothing asked of the service" no_request_made

  # 3. In Chinese.
  wine reg add 'HKCU\SOFTWARE\QVRealm' /v GameLang /t REG_SZ /d cn /f >/dev/null 2>&1 </dev/null
  run_answering n
  check "cn: one question, in Chinese" texts_are "$question_cn"
  check "cn: the launcher ends with 0 and no other launcher runs" \
    test "$launcher_status:$all_ended" = "0:yes"
  check "cn: the main launcher that is there started" starts_are 3

  report_checks "$HOME"
}

# The run's folder goes, and whatever of it still runs ends, however the run ends.
finish() {
  stop_test_service
  # The player's Wine server, should the player's part have been cut short.
  "${as_player[@]}" env WINEPREFIX="$work/home/prefix" wineserver -k >/dev/null 2>&1 || true
  chmod u+w "$work/game" 2>/dev/null || true
  rm -rf "$work"
}

# The preparing part: the game folder, the service and the user without rights; then the
# player's part, as that user.
prepare_and_run() {
  # shellcheck source=tests/windows/test_service.sh
  source "$source_dir/tests/windows/test_service.sh"
  local build
  build=$(realpath "${1:-$source_dir/build-windows}")
  require_programs "$build" QVLauncher qv_e2e_main_standin qv_trust_ca qv_box_text

  if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null || { echo "FAIL: setpriv is missing: cannot run without rights"; exit 1; }
    player=65534
    as_player=(setpriv --reuid="$player" --regid="$player" --clear-groups)
    # Every folder on the way must be open to the player.
    work=$(mktemp -d /tmp/qv-readonly-windows.XXXXXX)
  else
    player=$(id -u)
    as_player=()
    work=$(mktemp -d "${TMPDIR:-/tmp}/qv-readonly-windows.XXXXXX")
  fi
  work=$(realpath "$work")
  chmod 755 "$work"
  service_pid=
  trap finish EXIT

  mkdir -p "$work/files" "$work/control" "$work/tools" "$work/home" "$work/game"
  python3 "$source_dir/tests/fixtures/tls_service.py" --make-certs "$work/certs"
  echo ok >"$work/files/internet_test.txt"
  key=0123abcd-4567-89ef-0123456789ab-cdef-0a1b
  start_test_service "$key"
  cp "$build/bin/qv_trust_ca.exe" "$build/bin/qv_box_text.exe" "$work/certs/ca.pem" "$work/tools/"
  chmod -R a+rX "$work/tools" "$work/control"

  game=$work/game
  cp "$build/bin/QVLauncher.exe" "$game/"
  cp "$build/bin/qv_e2e_main_standin.exe" "$game/qv.exe"
  # The key is in the settings file beside the program, never on a command line.
  service_settings >"$game/QVLauncher.ini"
  chmod 644 "$game/QVLauncher.ini"
  # The stand-in's record is the one file there the player may write to.
  touch "$game/qv-starts.txt"
  if [ "$player" = "$(id -u)" ]; then
    # One's own folder, closed to oneself.
    chmod 555 "$game"
  else
    # Root's folder, which the player may enter and read but not write to.
    chown "$player:$player" "$game/qv-starts.txt" "$work/home"
  fi
  if "${as_player[@]}" touch "$game/probe" 2>/dev/null; then
    rm -f "$game/probe"
    if [ "$(id -u)" = 0 ]; then
      echo "FAIL: the player can write to the game folder"
      exit 1
    fi
    echo "SKIP: $(id -un) can write to a folder closed to it (run as root to run without rights)"
    exit 0
  fi

  status=0
  # A fresh environment: the player's own home, and nothing of this shell's.
  "${as_player[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work/home" \
    USER="$(id -un "$player")" LOGNAME="$(id -un "$player")" \
    QV_READONLY_STAGE=player QV_READONLY_WORK="$work" \
    timeout 120 xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash "$script" || status=$?
  [ "$status" = 124 ] && echo "FAIL: the run did not end within 120 s"
  exit "$status"
}

if [ "${QV_READONLY_STAGE:-}" = player ]; then
  player_part
else
  prepare_and_run "$@"
fi
