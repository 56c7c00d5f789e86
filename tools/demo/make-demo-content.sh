#!/usr/bin/env bash
# Fills a folder with the demo service's files: the demo main launcher "qv.exe" of the given
# build, "sk4d.dll" and "internet_test.txt".
# Usage: make-demo-content.sh FOLDER DEMO_QV_EXE
set -euo pipefail
folder=$1
qv=$2
mkdir -p "$folder"
# A plain copy: the new file's time is now, and the listing's LastChanged follows it.
cp "$qv" "$folder/qv.exe.new"
chmod 755 "$folder/qv.exe.new"
mv "$folder/qv.exe.new" "$folder/qv.exe"
if [ ! -e "$folder/sk4d.dll" ]; then
  # Any content serves as the demo's utility library; 256 KiB shows the progress bar move.
  for i in $(seq 4096); do printf 'sk4d demo library block %08d ...............................\n' "$i"; done \
    > "$folder/sk4d.dll"
fi
[ -e "$folder/internet_test.txt" ] || printf 'Quorvane service reachable.\n' > "$folder/internet_test.txt"
