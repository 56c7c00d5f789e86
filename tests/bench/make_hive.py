#!/usr/bin/env python3
"""Writes a registry export of about SIZE MiB to PATH, shaped like a real one: many keys
several levels deep, texts, numbers and folded hex data, and one key with very many values.
Usage: make_hive.py PATH SIZE_MIB"""
import sys

path, size = sys.argv[1], int(float(sys.argv[2]) * 1024 * 1024)
root = "HKEY_CURRENT_USER"
out = ["Windows Registry Editor Version 5.00", ""]
written = 0


def emit(line):
    global written
    out.append(line)
    written += len(line.encode()) + 2


def hex_lines(name, kind, data):
    prefix = f'"{name}"=hex({kind:x}):' if kind != 3 else f'"{name}"=hex:'
    items = [f"{b:02x}" for b in data]
    line = prefix
    for i, item in enumerate(items):
        piece = item + ("," if i + 1 < len(items) else "")
        if i > 0 and len(line) + len(piece) + 1 > 80:
            emit(line + "\\")
            line = "  "
        line += piece
    emit(line)


# One key with many values: a per-key search would grow with the square of their count.
emit(f"[{root}\\SOFTWARE\\Crowded]")
for i in range(20000):
    emit(f'"Value{i}"="text number {i}"')
emit("")
emit(f"[{root}\\SOFTWARE\\QVRealm]")
emit('"ServerApi"="1"')
emit("")
i = 0
while written < size:
    vendor, app, part = i // 400, (i // 20) % 20, i % 20
    emit(f"[{root}\\SOFTWARE\\Vendor{vendor}\\Application{app}\\Settings\\Part{part}]")
    emit(f'"Name"="Some setting text of key {i}, with \\"quotes\\" and C:\\\\paths"')
    emit(f'"Count"=dword:{i & 0xFFFFFFFF:08x}')
    emit(f'"Mixed Case Name {i % 7}"="{i}"')
    hex_lines("Path", 2, "%SystemRoot%\\x\0".encode("utf-16-le"))
    hex_lines("Blob", 3, bytes((i + k) & 0xFF for k in range(48)))
    emit("")
    i += 1
with open(path, "w", encoding="utf-8", newline="") as f:
    f.write("\r\n".join(out) + "\r\n")
