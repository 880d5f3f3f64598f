#!/usr/bin/env python3
"""Counts the pixels of a PNG (8-bit RGBA, as the headless driver writes it)
near an expected colour and near the same colour with red and blue swapped.
Passes when the expected colour shows and its swapped twin does not.
Usage: check_colour.py FILE RRGGBB"""
import struct
import sys
import zlib


def rgba_rows(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        sys.exit(f'{path}: not a PNG')
    pos, idat = 8, b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', chunk[:10])
            if depth != 8 or colour != 6:
                sys.exit(f'{path}: not 8-bit RGBA')
        elif kind == b'IDAT':
            idat += chunk
    raw, stride = zlib.decompress(idat), width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = previous[x]
            c = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    return width, rows


def count_near(width, rows, rgb, tolerance=24):
    return sum(1 for row in rows for x in range(width)
               if all(abs(row[4 * x + i] - rgb[i]) <= tolerance for i in range(3)))


def main():
    path, hexcolour = sys.argv[1], sys.argv[2]
    rgb = tuple(int(hexcolour[i:i + 2], 16) for i in (0, 2, 4))
    width, rows = rgba_rows(path)
    expected = count_near(width, rows, rgb)
    swapped = count_near(width, rows, (rgb[2], rgb[1], rgb[0]))
    print(f'{expected} pixels of #{hexcolour}, {swapped} with red and blue swapped')
    if expected < 50 or swapped > expected // 10:
        sys.exit(1)


if __name__ == '__main__':
    main()
