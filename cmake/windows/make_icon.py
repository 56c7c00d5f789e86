#!/usr/bin/env python3
"""Writes a Windows icon file holding one PNG picture as it is (Windows Vista and later read
PNG-compressed icon images), so that no image library is needed on the build machine.

Usage: make_icon.py PICTURE.png OUTPUT.ico
"""
import struct
import sys


def main():
    with open(sys.argv[1], "rb") as f:
        png = f.read()
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
        sys.exit(sys.argv[1] + " is no PNG picture")
    width, height = struct.unpack(">II", png[16:24])
    if not (0 < width <= 256 and 0 < height <= 256):
        sys.exit("an icon is at most 256 pixels wide and high")
    # The directory: reserved, type 1 (icon), one image; its entry gives 0 for 256 pixels.
    header = struct.pack("<3H", 0, 1, 1)
    entry = struct.pack("<4B2H2I", width % 256, height % 256, 0, 0, 1, 32, len(png), 6 + 16)
    with open(sys.argv[2], "wb") as out:
        out.write(header + entry + png)


if __name__ == "__main__":
    main()
