#!/usr/bin/env python3
"""Compares two PNG pictures by their pixels, not their bytes (zlib and libpng versions
may pack the same picture differently). Exit code 0 when both have the same size and
every pixel the same colour, 1 when they differ, 2 when a file cannot be read.

Reads what qlproof writes: 8-bit palette or RGB/RGBA/grey pictures, not interlaced.
Usage: png_same.py A.png B.png
"""
import struct
import sys
import zlib


def pixels(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, palette = 8, b"", None
    width = height = depth = colour = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace != 0:
                raise ValueError("only 8-bit pictures without interlace are read")
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(bytes(line))
        previous = line
    if colour == 3:
        rows = [b"".join(bytes(palette[v]) for v in row) for row in rows]
    return width, height, rows


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1])
        return 2
    try:
        a, b = pixels(sys.argv[1]), pixels(sys.argv[2])
    except (OSError, ValueError, KeyError, zlib.error, struct.error) as e:
        print("cannot read the pictures:", e)
        return 2
    if a[:2] != b[:2]:
        print("%s is %dx%d, %s is %dx%d" % (sys.argv[1], a[0], a[1], sys.argv[2], b[0], b[1]))
        return 1
    for y, (ra, rb) in enumerate(zip(a[2], b[2])):
        if ra != rb:
            print("%s and %s differ in row %d" % (sys.argv[1], sys.argv[2], y))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
