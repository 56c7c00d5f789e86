#!/usr/bin/env bash
# Screenshots of the Windows splash window under Xvfb and Wine at 96 and 192 DPI (100 % and
# 200 %), as PNG files in BUILD/window-snapshots/, each DPI in a Wine prefix of its own (the
# DPI is the prefix's setting). Build first: cmake --build BUILD.
# Usage: tests/windows/window_snapshots.sh [BUILD (build-windows)] [--starting | --cn]
#        (QV_SNAPSHOT_FONT=FILE: the labels' face instead of the one the program embeds)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build-windows}")
mode=${2:-}
out=$build/window-snapshots
mkdir -p "$out"
# The face the program embeds (cmake/windows/app.cmake makes it); QV_SNAPSHOT_FONT=FILE draws
# with another one, e.g. the whole face it is cut from, to compare.
carlito=${QV_SNAPSHOT_FONT:-$build/program-resources/Carlito-Regular.ttf}
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine sees none of this machine's fonts (it would find its Carlito and prefer it), only its own
# and the prefix's, as a player's Windows has no Carlito installed: the labels are drawn with the
# face the program brings. This machine's font settings (antialiasing, hinting) still apply.
export FONTCONFIG_FILE=$out/fonts.conf
cat >"$FONTCONFIG_FILE" <<XML
<?xml version="1.0"?>
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
  <cachedir>$out/fontconfig-cache</cachedir>
</fontconfig>
XML
# Chinese text as a player's Windows draws it: a CJK face linked to the UI faces and the
# embedded one, and the names of Windows' own Chinese faces leading to it. WenQuanYi Micro Hei
# (Debian's fonts-wqy-microhei) stands in for Microsoft YaHei.
cjk_file=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
cjk_face="WenQuanYi Micro Hei"
bash scripts/install-packages.sh fonts-wqy-microhei >/dev/null
font_settings=$out/cjk-fonts.reg
python3 - "$font_settings" "$(basename "$cjk_file"),$cjk_face" "$cjk_face" <<'PY'
import sys
path, link, face = sys.argv[1:]
def multi(text):  # REG_MULTI_SZ: UTF-16LE, each string ended, then the list
    return "hex(7):" + ",".join("%02x" % b for b in (text + "\0\0").encode("utf-16-le"))
lines = ["Windows Registry Editor Version 5.00", "",
         r"[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]"]
lines += ['"%s"=%s' % (ui, multi(link)) for ui in
          ("Carlito", "Calibri", "Segoe UI", "Tahoma", "Microsoft Sans Serif")]
lines += ["", r"[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]"]
lines += ['"%s"="%s"' % (chinese, face) for chinese in
          ("Microsoft YaHei UI", "Microsoft YaHei", "SimSun", "NSimSun")]
# Wine lists the fonts it found on this machine in the prefix and loads them from there.
for key in (r"HKEY_CURRENT_USER\Software\Wine\Fonts\External Fonts",
            r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Fonts",
            r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Fonts"):
    lines += ["", "[%s]" % key]
    lines += ['"Carlito%s (TrueType)"=-' % style
              for style in ("", " Bold", " Italic", " Bold Italic")]
open(path, "w", encoding="utf-16").write("\r\n".join(lines) + "\r\n")
PY

for dpi in 96 192; do
  export WINEPREFIX=$build/wine-prefix-dpi$dpi
  if [ ! -e "$WINEPREFIX.made" ]; then
    wineboot -i >"$out/wineboot-$dpi.log" 2>&1 </dev/null
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
      >>"$out/wineboot-$dpi.log" 2>&1 </dev/null
    wineserver -w
    touch "$WINEPREFIX.made"
  fi
  # Every run: a prefix made before these settings gets them too.
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp -f "$cjk_file" "$WINEPREFIX/drive_c/windows/Fonts/"
  wine regedit /S "$(winepath -w "$font_settings")" >>"$out/wineboot-$dpi.log" 2>&1 </dev/null
  wineserver -w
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
