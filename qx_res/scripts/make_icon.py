#!/usr/bin/env python3
"""Draws the window icon (a page with a folded corner on a rounded blue square, with three text
lines) and writes it as an 8-bit RGBA PNG. Run from the repository root:
    python3 qx_res/scripts/make_icon.py qx_res/assets/icon.png
"""
import struct
import sys
import zlib

SIZE = 128
SAMPLES = 4  # per axis, for smooth edges


def rounded_square(x, y):
    r = 24.0
    cx = min(max(x, r + 4), SIZE - r - 4)
    cy = min(max(y, r + 4), SIZE - r - 4)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def page(x, y):
    left, top, right, bottom, fold = 34.0, 22.0, 94.0, 106.0, 20.0
    if not (left <= x <= right and top <= y <= bottom):
        return None
    if x - (right - fold) > y - top:  # cut-off corner
        return None
    if x >= right - fold and y <= top + fold:
        return "fold"
    return "page"


def line(x, y):
    for top, length in ((52, 44), (66, 44), (80, 30)):
        if top <= y <= top + 5 and 44 <= x <= 44 + length:
            return True
    return False


def colour(x, y):
    p = page(x, y)
    if p == "fold":
        return (190, 206, 230, 255)
    if p == "page":
        return (46, 84, 160, 255) if line(x, y) else (250, 251, 253, 255)
    if rounded_square(x, y):
        return (52, 112, 210, 255)
    return (0, 0, 0, 0)


def pixel(px, py):
    acc = [0, 0, 0, 0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            c = colour(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
            acc[0] += c[0] * c[3]
            acc[1] += c[1] * c[3]
            acc[2] += c[2] * c[3]
            acc[3] += c[3]
    n = SAMPLES * SAMPLES
    alpha = acc[3] / n
    if alpha == 0:
        return bytes((0, 0, 0, 0))
    return bytes(round(acc[i] / acc[3]) for i in range(3)) + bytes((round(alpha),))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = b"".join(b"\x00" + b"".join(pixel(x, y) for x in range(SIZE)) for y in range(SIZE))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
