#!/usr/bin/env python3
"""Writes a small four-component JPEG test fixture of flat 8 x 8 blocks.

Baseline, four components without subsampling, quantisation 1, DC coefficients only. The kinds:
  adobe  APP14 "Adobe" with transform 0: inverted CMYK as Adobe applications store it; 16 x 8,
         no ink and full cyan (the default)
  ycck   APP14 "Adobe" with transform 2: the inverted CMY stored as YCbCr of their complements,
         K as is; 24 x 8, no ink, full cyan and a mixed colour
  plain  no APP14 marker: CMYK stored as ink amounts; the same three blocks

Usage: make_cmyk_jpeg.py OUTPUT [adobe|ycck|plain]
"""
import struct
import sys

# Stored (inverted) CMYK of each 8 x 8 block: left no ink, right pure cyan.
BLOCKS = [(255, 255, 255, 255), (0, 255, 255, 255)]
# Inverted CMYK (255 = no ink) of the three blocks of the other kinds: no ink, full cyan, and
# 20 % cyan, 40 % magenta, 10 % yellow, 10 % black.
INVERTED_THREE = [(255, 255, 255, 255), (0, 255, 255, 255), (204, 153, 230, 230)]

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


def ycck_of(inverted):
    """Y, Cb, Cr of the complements of the inverted C, M, Y (the RGB an Adobe writer converts)."""
    r, g, b = (255 - v for v in inverted[:3])
    y = 0.299 * r + 0.587 * g + 0.114 * b
    cb = -0.168736 * r - 0.331264 * g + 0.5 * b + 128
    cr = 0.5 * r - 0.418688 * g - 0.081312 * b + 128
    return tuple(max(0, min(255, round(v))) for v in (y, cb, cr)) + (inverted[3],)


def main(path, kind="adobe"):
    if kind == "adobe":
        blocks, transform = BLOCKS, 0
    elif kind == "ycck":
        blocks, transform = [ycck_of(b) for b in INVERTED_THREE], 2
    elif kind == "plain":
        blocks, transform = [tuple(255 - v for v in b) for b in INVERTED_THREE], None
    else:
        sys.exit(f"make_cmyk_jpeg: unknown kind {kind}")
    width, height = 8 * len(blocks), 8
    dc_codes = canonical_codes(DC_BITS, DC_VALUES)
    ac_codes = canonical_codes(AC_BITS, AC_VALUES)
    bits = []

    def put(value, length):
        bits.extend((value >> (length - 1 - i)) & 1 for i in range(length))

    previous = [0, 0, 0, 0]
    for block in blocks:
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
    if transform is not None:
        out += segment(0xFFEE, b"Adobe" + struct.pack(">HHHB", 100, 0, 0, transform))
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
    main(*sys.argv[1:3])
