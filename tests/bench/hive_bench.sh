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
wall = cpu = 1e9
for _ in range(3):
    start, cpu_start = time.perf_counter(), time.process_time()
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.read_string(text.split("\n", 1)[1])
    wall = min(wall, time.perf_counter() - start)
    cpu = min(cpu, time.process_time() - cpu_start)
print(f"{wall:.3f} {cpu:.3f}")
PY
)
result=$(XDG_CONFIG_HOME=$work "$build/bin/hive_bench" 3)
python3 - "$baseline" "$result" <<'PY'
import sys
base_wall, base_cpu = map(float, sys.argv[1].split())
rows = {line.split()[0]: list(map(float, line.split()[1:])) for line in sys.argv[2].splitlines()}
print(f"{'':22}{'wall s':>9}{'x base':>9}{'cpu s':>9}{'x base':>9}")
print(f"{'configparser read':22}{base_wall:9.3f}{1:9.2f}{base_cpu:9.3f}{1:9.2f}")
for name in ("read", "write"):
    wall, cpu = rows[name]
    print(f"{'settings ' + name:22}{wall:9.3f}{wall / base_wall:9.2f}{cpu:9.3f}{cpu / base_cpu:9.2f}")
PY
uptime
