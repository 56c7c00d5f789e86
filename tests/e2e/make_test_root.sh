#!/bin/sh
# Makes the keys and root 1 of the test build with a root: three root keys, two of them
# needed, and one listing key.  Usage: make_test_root.sh QVPUBLISH FOLDER
set -eu
qvpublish=$1 folder=$2
rm -rf "$folder"
mkdir -p "$folder"
for key in root-a root-b root-c listing-1; do
  "$qvpublish" keygen "$folder/$key.pem" >/dev/null 2>&1
done
"$qvpublish" root init --threshold 2 --expires 3650 --root-key "$folder/root-a.pem" \
  --root-key "$folder/root-b.pem" --root-key "$folder/root-c.pem" \
  --listing-key "$folder/listing-1.pem" "$folder/root.1.json.new" >/dev/null
"$qvpublish" root sign "$folder/root-a.pem" "$folder/root.1.json.new" >/dev/null
"$qvpublish" root sign "$folder/root-b.pem" "$folder/root.1.json.new" >/dev/null
mv "$folder/root.1.json.new" "$folder/root.1.json"
