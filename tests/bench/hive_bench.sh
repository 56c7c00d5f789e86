#!/usr/bin/env bash
# The settings store on a large hive, against Python's configparser reading the same file in
# the same run. Usage: hive_bench.sh BUILD_DIR [SIZE_MIB]
set -eu
build=$(realpath "$1")
size=${2:-20}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/qvlauncher"
hive=$work/qvlauncher/hkcu.reg
python3 "$here/make_hive.py" "$hive" "$size"
echo "hive: $(stat -c %s "$hive") bytes, $(grep -c '^\[' "$hive") keys"

# Baseline: configparser reads and parses the same text (the export's header line is not INI).
baseline=$(python3 - "$hive" <<'PY'
import configparser, sys, time
best = 1e9
for _ in range(3):
    start = time.perf_counter()
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.read_string(text.split("\n", 1)[1])
    best = min(best, time.perf_counter() - start)
print(f"{best:.3f}")
PY
)
result=$(XDG_CONFIG_HOME=$work "$build/bin/hive_bench" 3)
read=$(echo "$result" | awk '$1 == "read" { print $2 }')
write=$(echo "$result" | awk '$1 == "write" { print $2 }')
echo "configparser read: ${baseline} s (baseline)"
echo "settings read:     ${read} s ($(python3 -c "print(f'{$read / $baseline:.2f}')") x baseline)"
echo "settings write:    ${write} s ($(python3 -c "print(f'{$write / $baseline:.2f}')") x baseline)"
