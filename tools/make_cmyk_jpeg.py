#!/usr/bin/env python3
"""Writes a small Adobe CMYK JPEG test fixture: 16 x 8 pixels, two flat 8 x 8 blocks.

Baseline, four components without subsampling, APP14 "Adobe" with transform 0 (inverted CMYK
as Adobe applications store it), quantisation 1, DC coefficients only.

Usage: make_cmyk_jpeg.py OUTPUT
"""
import struct
import sys

# Stored (inverted) CMYK of each 8 x 8 block: left no ink, right pure cyan.
BLOCKS = [(255, 255, 255, 255), (0, 255, 255, 255)]

DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
DC_VALUES = list(range(12))
AC_BITS = [1] + [0] * 15
AC_VALUES = [0x00]  # end of block only


def canonical_codes(bits, values):
    codes, code, k = {}, 0, 0
    for length, count in enumerate(bits, start=1):
        for _ in range(count):
            codes[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


def segment(marker, payload):
    return struct.pack(">HH", marker, len(payload) + 2) + payload


def main(path):
    width, height = 8 * len(BLOCKS), 8
    dc_codes = canonical_codes(DC_BITS, DC_VALUES)
    ac_codes = canonical_codes(AC_BITS, AC_VALUES)
    bits = []

    def put(value, length):
        bits.extend((value >> (length - 1 - i)) & 1 for i in range(length))

    previous = [0, 0, 0, 0]
    for block in BLOCKS:
        for c in range(4):
            dc = 8 * (block[c] - 128)
            diff = dc - previous[c]
            previous[c] = dc
            size = abs(diff).bit_length()
            put(*dc_codes[size])
            if size:
                put(diff if diff > 0 else diff + (1 << size) - 1, size)
            put(*ac_codes[0x00])
    bits.extend([1] * (-len(bits) % 8))
    scan = bytearray()
    for i in range(0, len(bits), 8):
        byte = int("".join(map(str, bits[i:i + 8])), 2)
        scan.append(byte)
        if byte == 0xFF:
            scan.append(0x00)

    out = b"\xFF\xD8"
    out += segment(0xFFEE, b"Adobe" + struct.pack(">HHHB", 100, 0, 0, 0))
    out += segment(0xFFDB, b"\x00" + b"\x01" * 64)
    out += segment(0xFFC0, struct.pack(">BHHB", 8, height, width, 4) +
                   b"".join(bytes([i + 1, 0x11, 0]) for i in range(4)))
    out += segment(0xFFC4, b"\x00" + bytes(DC_BITS) + bytes(DC_VALUES))
    out += segment(0xFFC4, b"\x10" + bytes(AC_BITS) + bytes(AC_VALUES))
    out += segment(0xFFDA, bytes([4]) + b"".join(bytes([i + 1, 0x00]) for i in range(4)) +
                   b"\x00\x3F\x00")
    out += bytes(scan) + b"\xFF\xD9"
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1])
