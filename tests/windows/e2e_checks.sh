# Sourced by the Windows end-to-end scripts: the checks they count, Wine's name for a path, and
# the runs of QVLauncher.exe in "$game" that answer its boxes (uses build, work, game, runs).
passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "PASS: $what"
    passed=$((passed + 1))
  else
    echo "FAIL: $what"
    failed=$((failed + 1))
  fi
}
# Wine's drive Z: is the file system's root (also for the scripts' runs that source this alone).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# The count, and the runs' logs when a check failed; fails when one did.
report_checks() {  # report_checks LOG_FOLDER
  if [ "$failed" -gt 0 ]; then
    for log in "$1"/run-*.log; do
      echo "--- $(basename "$log")"
      cat "$log"
    done
  fi
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# A working main launcher of an earlier build: other bytes, another size than the one listed.
old_main_launcher() {  # old_main_launcher: puts one into the game folder
  cp "$build/bin/qv_e2e_main_standin.exe" "$game/qv.exe"
  echo "an earlier build" >>"$game/qv.exe"
  cp "$game/qv.exe" "$work/old-qv.exe"
}

# Runs the launcher while answering its message boxes (Wine's windows titled "Error" on the
# virtual display) with Enter, one by one as they come; sets `boxes` to how many came and
# `launcher_status` to how the launcher ended.
run_launcher_answering_boxes() {
  runs=$((runs + 1))
  (cd "$game" && QV_TRACE=phases exec timeout 30 wine QVLauncher.exe \
     >"$work/run-$runs.log" 2>&1 </dev/null) &
  local launcher=$! seen=" " window
  boxes=0
  while kill -0 "$launcher" 2>/dev/null; do
    for window in $(xdotool search --onlyvisible --name '^Error$' 2>/dev/null); do
      case $seen in *" $window "*) continue ;; esac
      seen="$seen$window "
      boxes=$((boxes + 1))
      xdotool windowfocus --sync "$window" key --clearmodifiers Return >/dev/null 2>&1 || true
    done
    sleep 0.1
  done
  launcher_status=0
  wait "$launcher" || launcher_status=$?
}
