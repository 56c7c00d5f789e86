#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the launcher and runs it in a scratch working
# folder (demo-run/) beside a stand-in main launcher, so the whole phase chain and the
# hand-over can be watched. Without a display it runs under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

run_dir="$root/demo-run"
rm -rf "$run_dir"
mkdir -p "$run_dir/config"
cat > "$run_dir/qv.exe" <<'STANDIN'
#!/bin/sh
echo "qv.exe (stand-in main launcher) started with arguments: [$*]"
STANDIN
chmod +x "$run_dir/qv.exe"

export XDG_CONFIG_HOME="$run_dir/config"
# The launcher refuses to start without a well-formed access key; any will do for the demo.
export QV_ACCESS_KEY="${QV_ACCESS_KEY:-0123abcd-4567-89ef-0123456789ab-cdef-0a1b}"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$run_dir/runtime}"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# The phase trace is off by default; the demo shows it.
export QT_LOGGING_RULES="qv.trace.debug=true"

cd "$run_dir"
echo "Running QVLauncher.exe $* in $run_dir"
rc=0
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$root/build/bin/QVLauncher.exe" "$@" || rc=$?
else
  xvfb-run -a "$root/build/bin/QVLauncher.exe" "$@" || rc=$?
fi
echo "QVLauncher.exe exited with code $rc"
# The main launcher runs detached; give it a moment to speak.
sleep 0.5
