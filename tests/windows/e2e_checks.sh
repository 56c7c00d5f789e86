# Sourced by the Windows end-to-end scripts: the checks they count, and Wine's name for a path.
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
