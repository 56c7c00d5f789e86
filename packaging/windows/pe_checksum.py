#!/usr/bin/env python3
"""Writes the PE checksum into each Windows program named (as Microsoft's CheckSumMappedFile
computes it): drivers and some scanners check it, and GNU ld leaves it 0."""
import struct
import sys


def pe_checksum(data: bytes, checksum_offset: int) -> int:
    total = 0
    padded = data + b"\0" * (len(data) % 2)
    for i in range(0, len(padded), 2):
        if i == checksum_offset or i == checksum_offset + 2:
            continue
        total += padded[i] | (padded[i + 1] << 8)
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def main() -> None:
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            data = bytearray(f.read())
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            sys.exit(f"pe_checksum: {path} is no PE file")
        # The optional header follows the 4-byte signature and the 20-byte file header; the
        # checksum lies 64 bytes into it for PE32 and PE32+ alike.
        offset = pe + 24 + 64
        struct.pack_into("<I", data, offset, 0)
        struct.pack_into("<I", data, offset, pe_checksum(bytes(data), offset))
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
