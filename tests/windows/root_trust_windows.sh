#!/usr/bin/env bash
# QVLauncher.exe built with a root of trust, end to end under Wine, headless, against the TLS
# test service on localhost, with listings and roots signed by the Linux build's qvpublish:
#   1. root 1 alone: the listing signed by its listing key is followed;
#   2. root 2 names another listing key: the launcher follows it in the same run and takes the
#      listing signed by the new key;
#   3. a listing signed by the key root 2 revoked: one error box, nothing downloaded, the old
#      qv.exe started;
#   4. a thief with one of the three root keys (threshold 2) serves root 3 naming their key and
#      a listing signed by it: refused the same way, root 2 stays;
#   5. roots up to 40: followed 16 a run.
# The root's keys and root 1 are made in BUILD/bin/root-test-keys/, then QVLauncherRootTest.
# Usage: root_trust_windows.sh [BUILD_DIR]   (default build-windows)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/windows/test_service.sh
source "$source_dir/tests/windows/test_service.sh"
build=$(realpath "${1:-$source_dir/build-windows}")

run_under_xvfb QV_E2E_UNDER_XVFB "$0" "$build"

qvpublish=$source_dir/build/bin/qvpublish
if [ ! -x "$qvpublish" ]; then
  echo "SKIP: roots of trust ($qvpublish is missing: the Linux build makes it)"
  exit 0
fi
roots=$build/bin/root-test-keys
if [ ! -s "$roots/root.1.json" ]; then
  sh "$source_dir/tests/e2e/make_test_root.sh" "$qvpublish" "$roots"
fi
cmake --build "$build" --target QVLauncherRootTest >/dev/null
require_programs "$build" QVLauncherRootTest/QVLauncher qv_e2e_main_standin qv_trust_ca

begin_wine_work qv-root-windows
# shellcheck source=tests/windows/e2e_checks.sh
source "$source_dir/tests/windows/e2e_checks.sh"
start_wine_prefix

serve_standin_files signing
start_test_service "$key"
settings=$(service_settings)
trust_test_ca "$work/certs/ca.pem"

publish() {  # publish NAME KEY ROOT: a listing of the files signed by KEY, checked against ROOT
  "$qvpublish" --output "$work/signing/$1.json" --sign "$2" --root "$3" "$work/files" >/dev/null 2>&1
  mv "$work/signing/$1.json.sig" "$work/signing/$1.sig"
}
rotate() {  # rotate FROM OUT SIGNER... -- OPTIONS...: root after FROM, signed by each SIGNER
  local from=$1 out=$2 signers=()
  shift 2
  while [ "$1" != -- ]; do signers+=("$1"); shift; done
  shift
  "$qvpublish" root rotate --expires 365 "$@" "$from" "$out" >/dev/null
  for signer in "${signers[@]}"; do "$qvpublish" root sign "$signer" "$out" >/dev/null; done
}
serve() {  # serve LISTING [ROOT-FILE...]: the primary serves them, the fallback is down
  python3 - "$work/signing/$1.json" "$work/signing/$1.sig" "${@:2}" >"$work/control/rules.tmp" <<'PY'
import json, os, sys
def served(path):
    return {"body": open(path, encoding="utf-8").read(),
            "contentType": "application/json; charset=utf-8"}
paths = {"/quorvane/launcher/": served(sys.argv[1]), "/quorvane/launcher/.sig": served(sys.argv[2]),
         "/download/": {"status": 500}}
for root in sys.argv[3:]:
    paths["/quorvane/launcher/" + os.path.basename(root).split("@")[-1]] = served(root)
print(json.dumps({"paths": paths}))
PY
  mv "$work/control/rules.tmp" "$work/control/rules.json"
}
new_game() {  # new_game NAME: a game folder with the launcher built with root 1, nothing remembered
  game=$work/$1
  mkdir -p "$game"
  cp "$build/bin/QVLauncherRootTest/QVLauncher.exe" "$game/"
  printf '%s\n' "$settings" >"$game/QVLauncher.ini"
  wine reg delete 'HKCU\SOFTWARE\QVRealm' /f >/dev/null 2>&1 </dev/null || true
}
starts() { [ -e "$game/qv-starts.txt" ] && wc -l <"$game/qv-starts.txt" || echo 0; }
starts_reach() {  # starts_reach N
  for _ in $(seq 200); do [ "$(starts)" -ge "$1" ] && return 0; sleep 0.05; done
  return 1
}
downloads() { grep -c '"path": "/launcher/qv.exe"' "$work/control/requests.jsonl" 2>/dev/null || true; }
newest_root() {  # the version of the newest root remembered (1: none)
  { wine reg query 'HKCU\SOFTWARE\QVRealm' /v ListingRoots 2>/dev/null </dev/null || true; } |
    tr -d '\r' | python3 -c '
import json, sys
for line in sys.stdin:
    fields = line.split(None, 2)
    if len(fields) == 3 and fields[0] == "ListingRoots":
        print(json.loads(fields[2].split(" ")[-1])["signed"]["version"]); break
else:
    print(1)'
}
runs=0

root1=$roots/root.1.json
"$qvpublish" keygen "$work/listing-2.pem" >/dev/null 2>&1
"$qvpublish" keygen "$work/thief.pem" >/dev/null 2>&1
rotate "$root1" "$work/root.2.json" "$roots/root-a.pem" "$roots/root-c.pem" -- \
  --listing-key "$work/listing-2.pem"

# 1. Root 1 alone.
new_game rotated
old_main_launcher
publish by-listing-1 "$roots/listing-1.pem" "$root1"
serve by-listing-1
run_launcher_answering_boxes
check "root 1: no box" test "$boxes" = 0
check "root 1: the listing signed by its key is followed" cmp -s "$work/files/qv.exe" "$game/qv.exe"
check "root 1: the new qv.exe started" starts_reach 1

# 2. Root 2 rotates the listing key.
old_main_launcher
publish by-listing-2 "$work/listing-2.pem" "$work/root.2.json"
serve by-listing-2 "$work/root.2.json"
run_launcher_answering_boxes
check "root 2: no box" test "$boxes" = 0
check "root 2: followed, and the listing of the new key taken" cmp -s "$work/files/qv.exe" "$game/qv.exe"
check "root 2: remembered" test "$(newest_root)" = 2
check "root 2: the new qv.exe started" starts_reach 2

# 3. The revoked key.
old_main_launcher
publish revoked "$roots/listing-1.pem" "$root1"
serve revoked "$work/root.2.json"
before=$(downloads)
run_launcher_answering_boxes
check "revoked key: one error box" test "$boxes" = 1
check "revoked key: the launcher ends with 0" test "$launcher_status" = 0
check "revoked key: nothing downloaded" test "$(downloads)" = "$before"
check "revoked key: the old qv.exe untouched" cmp -s "$work/old-qv.exe" "$game/qv.exe"
check "revoked key: the old qv.exe started" starts_reach 3

# 4. A thief with one root key of three.
rotate "$work/root.2.json" "$work/thief@root.3.json" "$roots/root-c.pem" -- --threshold 1 \
  --root-key "$roots/root-c.pem" --listing-key "$work/thief.pem"
publish thief "$work/thief.pem" "$work/thief@root.3.json"
serve thief "$work/root.2.json" "$work/thief@root.3.json"
before=$(downloads)
run_launcher_answering_boxes
check "thief: one error box" test "$boxes" = 1
check "thief: nothing downloaded" test "$(downloads)" = "$before"
check "thief: the old qv.exe started" starts_reach 4
check "thief: root 2 stays" test "$(newest_root)" = 2

# 5. Roots up to 40, 16 a run.
chain=("$work/root.2.json")
for version in $(seq 3 40); do
  rotate "${chain[-1]}" "$work/root.$version.json" "$roots/root-a.pem" "$roots/root-b.pem" --
  chain+=("$work/root.$version.json")
done
serve by-listing-2 "${chain[@]}"
new_game chain
reached=
for run in 1 2 3; do
  run_launcher_answering_boxes
  check "chain run $run: no box" test "$boxes" = 0
  reached="$reached $(newest_root)"
done
check "chain: followed 16 roots a run (reached:$reached)" test "$reached" = " 17 33 40"

report_checks "$work"
