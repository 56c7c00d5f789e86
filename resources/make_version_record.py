#!/usr/bin/env python3
"""Writes the program's version record: a VS_VERSIONINFO block holding only its fixed part.

The layout is the one Windows keeps in an RT_VERSION resource, so the reader can check the
same things a version query would (key, value length, signature) instead of trusting a blob.
Usage: make_version_record.py MAJOR.MINOR.PATCH.BUILD OUTPUT
"""
import struct
import sys


def version_record(major, minor, patch, build):
    ms = (major << 16) | minor
    ls = (patch << 16) | build
    fixed = struct.pack(
        "<13I",
        0xFEEF04BD,  # signature
        0x00010000,  # structure version
        ms, ls,      # file version
        ms, ls,      # product version
        0x3F, 0,     # flags mask, flags
        0x00040004,  # VOS_NT_WINDOWS32
        0x1,         # VFT_APP
        0, 0, 0)     # subtype, date
    key = "VS_VERSION_INFO\0".encode("utf-16-le")
    header_len = 6 + len(key)
    padding = b"\0" * ((4 - header_len % 4) % 4)
    total = header_len + len(padding) + len(fixed)
    return struct.pack("<3H", total, len(fixed), 0) + key + padding + fixed


def main():
    parts = [int(p) for p in sys.argv[1].split(".")]
    if len(parts) != 4 or any(p < 0 or p > 0xFFFF for p in parts):
        sys.exit("version must be four numbers from 0 to 65535")
    with open(sys.argv[2], "wb") as out:
        out.write(version_record(*parts))


if __name__ == "__main__":
    main()
