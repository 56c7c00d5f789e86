#!/usr/bin/env bash
# Screenshots of the Windows splash window under Xvfb and Wine at 96 and 192 DPI (100 % and
# 200 %), as PNG files in BUILD/window-snapshots/, each DPI in a Wine prefix of its own (the
# DPI is the prefix's setting). Build first: cmake --build BUILD.
# Usage: tests/windows/window_snapshots.sh [BUILD (build-windows)] [--starting | --cn]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build-windows}")
mode=${2:-}
out=$build/window-snapshots
mkdir -p "$out"
carlito=/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

for dpi in 96 192; do
  export WINEPREFIX=$build/wine-prefix-dpi$dpi
  if [ ! -e "$WINEPREFIX.made" ]; then
    wineboot -i >"$out/wineboot-$dpi.log" 2>&1 </dev/null
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
      >>"$out/wineboot-$dpi.log" 2>&1 </dev/null
    wineserver -w
    touch "$WINEPREFIX.made"
  fi
  name=window-$dpi${mode:+-${mode#--}}
  xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$PWD/cmake/wine_run.sh" wine "$build/bin/window_snapshot_windows.exe" \
    "$(winepath -w "$out/$name.bmp")" \
    "$(winepath -w "$build/resources/background.pixels")" \
    "$(winepath -w "$build/resources/logo.pixels")" \
    "$(winepath -w "$carlito")" $mode
  wineserver -w
  # BMP to PNG with Python's own zlib: no image library needed.
  python3 - "$out/$name.bmp" "$out/$name.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", data, 10)
width, height = struct.unpack_from("<ii", data, 18)
top_down = height < 0
height = abs(height)
rows = []
for y in range(height):
    row = data[offset + y * width * 4: offset + (y + 1) * width * 4]
    rgb = bytearray()
    for x in range(width):
        b, g, r = row[x * 4], row[x * 4 + 1], row[x * 4 + 2]
        rgb += bytes((r, g, b))
    rows.append(b"\0" + bytes(rgb))
if not top_down:
    rows.reverse()
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
PY
  rm -f "$out/$name.bmp"
  echo "$out/$name.png"
done
