#!/usr/bin/env bash
# Cross-builds the Windows program, the shared code and their tests with MinGW-w64 into
# build-windows/ and runs the tests there under Wine, headless, in a Wine prefix of the build's
# own, then runs QVLauncher.exe itself end to end under Wine (tests/windows/launcher_e2e_windows.sh,
# tests/windows/files_e2e_windows.sh where a scanner, an attribute, a start folder or a setting
# stands in the way, tests/windows/live_window_windows.sh for the window during a long download,
# tests/windows/resume_gzip_windows.sh for compressed and resumed downloads through nginx,
# tests/windows/readonly_e2e_windows.sh in a game folder its player cannot write to,
# tests/windows/root_trust_windows.sh with listings signed through a root of trust, and
# tests/windows/installer_e2e_windows.sh with the signed program in its signed installer).
# Installs what it needs first (as root, or as a user with sudo); exits non-zero when either fails.
set -euo pipefail
cd "$(dirname "$0")/.."

# The build (and the packages it needs) is build-windows.sh's; running the tests needs these.
packages=(
  python3 openssl
  # the splash window's test needs a display: Xvfb's
  wine wine64 xvfb xauth
  # the end-to-end run answers the launcher's message boxes on that display
  xdotool
  # the read-only run: a window manager for its boxes, and a user without rights to run as
  openbox util-linux
  # the installer's run signs with a CA of its own
  osslsigncode nsis
  # the compressed and resumed downloads go through nginx
  nginx-light
)
bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"

bash scripts/build-windows.sh
build=build-windows

# Headless: unit tests need no display, and Wine then opens none.
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX=$PWD/$build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# One Wine server for the whole run, started before anything else of Wine, so that only the
# first program waits for Wine to start; it serves this prefix alone and ends with this script.
# Wine's output goes to files: a pipe that Wine holds stays open for seconds after it ends.
mkdir -p "$WINEPREFIX"
wineserver -p >"$build/wineserver.log" 2>&1 </dev/null || true  # one may run already
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
if [ ! -e "$build/wine-prefix.made" ]; then
  wineboot -i >"$build/wineboot.log" 2>&1 </dev/null
  touch "$build/wine-prefix.made"
else
  # Wine's services start here, with their output in a file, rather than with the first test.
  wineboot >"$build/wineboot.log" 2>&1 </dev/null
fi

(cd "$build" && ctest --output-on-failure -j2)
# In a prefix and on a virtual display of its own.
bash tests/windows/launcher_e2e_windows.sh "$build"
# Listings signed through a root: a rotated key followed, a revoked one and a thief refused, a
# chain of roots followed 16 a run (the roots signed by the Linux build's qvpublish).
bash tests/windows/root_trust_windows.sh "$build"
# Where Windows stands in the way: a scanner holding a file, a read-only qv.exe, a running one,
# another start folder, a very long game folder, settings values of the wrong kind.
bash tests/windows/files_e2e_windows.sh "$build"
# An 8 s download with the window served throughout, likewise.
bash tests/windows/live_window_windows.sh "$build"
# Through nginx at the origin and at the edge: a whole file as its gzip copy, a killed download
# resumed by the next run with only the rest sent, a gzip bomb refused.
bash tests/windows/resume_gzip_windows.sh "$build"
# As a user without rights, in a home and a prefix of that user's own.
bash tests/windows/readonly_e2e_windows.sh "$build"
# The signed program and installer: installed, upgraded and removed as a user without rights.
bash tests/windows/installer_e2e_windows.sh "$build"
# The splash window's screenshots, in English and Chinese at 96 and 192 DPI, kept as the run's
# artefacts in build-windows/window-snapshots/ to be looked at.
bash tests/windows/window_snapshots.sh "$build"
bash tests/windows/window_snapshots.sh "$build" --cn
