#!/usr/bin/env python3
"""Draws the program's icon for the desktop's menu, in the hicolor theme.

The icon is the one the window shows in its title bar: a picture cut into a
grid of two rows and three columns, blue tiles above and amber ones below.
It is written as an SVG (scalable/apps) and as PNG files of the usual sizes
(16 to 256 pixels, <size>x<size>/apps), each drawn at its own size with the
window's proportions: a margin of a sixteenth of the size, gaps of a 24th
(at least one pixel), and softly rounded corners from 32 pixels up. Below
32 pixels the tiles lie on whole pixels, so their edges stay sharp; larger
edges are smoothed with 8 x 8 supersampling.

Needs nothing beyond Python 3. Run from anywhere:
    python3 scripts/make-icon.py [output-folder]
The default output folder is dist/icons/ of this repository; the file name
is the program's desktop id.
"""

import os
import struct
import sys
import zlib

APP_ID = "example.tessarine.Tessarine"
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
SAMPLES = 8  # per axis

# Row by row, as the window draws them.
COLOURS = ((0x2b, 0x6c, 0xb0), (0x3c, 0x8d, 0xd8), (0x5d, 0xa9, 0xe9),
           (0xe0, 0x8a, 0x1e), (0xf0, 0xa8, 0x3c), (0xf6, 0xc2, 0x62))


def tiles(size):
    """The six tiles as (x0, y0, x1, y1, corner radius, colour)."""
    margin = size / 16.0
    gap = max(1.0, size / 24.0)
    width = (size - 2 * margin - 2 * gap) / 3
    height = (size - 2 * margin - gap) / 2
    radius = size / 40.0 if size >= 32 else 0.0
    left = top = margin
    if size < 32:
        # Small icons keep sharp edges: whole pixels, the rest shared out
        # as margin.
        gap = max(1, round(size / 24))
        width, height = int(width), int(height)
        left = (size - 3 * width - 2 * gap) // 2
        top = (size - 2 * height - gap) // 2
    result = []
    for row in range(2):
        for column in range(3):
            x0 = left + column * (width + gap)
            y0 = top + row * (height + gap)
            result.append((x0, y0, x0 + width, y0 + height, radius, COLOURS[row * 3 + column]))
    return result


def inside(tile, x, y):
    x0, y0, x1, y1, r, _ = tile
    if not (x0 <= x < x1 and y0 <= y < y1):
        return False
    if r <= 0:
        return True
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def render(size):
    shapes = tiles(size)
    offsets = [(i + 0.5) / SAMPLES for i in range(SAMPLES)]
    n = SAMPLES * SAMPLES
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            # Only tiles whose box touches the pixel can cover it.
            near = [t for t in shapes if t[0] < px + 1 and t[2] > px and t[1] < py + 1 and t[3] > py]
            r = g = b = hits = 0
            for oy in offsets:
                for ox in offsets:
                    for tile in near:
                        if inside(tile, px + ox, py + oy):
                            c = tile[5]
                            r, g, b, hits = r + c[0], g + c[1], b + c[2], hits + 1
                            break
            if hits:
                row += bytes((round(r / hits), round(g / hits), round(b / hits),
                              round(255 * hits / n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg():
    size = 256
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
             f'viewBox="0 0 {size} {size}">',
             '  <title>Tessarine</title>']
    for x0, y0, x1, y1, r, (cr, cg, cb) in tiles(size):
        lines.append(f'  <rect x="{x0:.3f}" y="{y0:.3f}" width="{x1 - x0:.3f}" '
                     f'height="{y1 - y0:.3f}" rx="{r:.3f}" fill="#{cr:02x}{cg:02x}{cb:02x}"/>')
    lines.append('</svg>')
    return "\n".join(lines) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "dist", "icons")
    for size in SIZES:
        folder = os.path.join(out, "hicolor", f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, APP_ID + ".png")
        with open(path, "wb") as f:
            f.write(png(size, render(size)))
        print(f"{path}: {size}x{size}")
    folder = os.path.join(out, "hicolor", "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, APP_ID + ".svg")
    with open(path, "w", encoding="utf-8") as f:
        f.write(svg())
    print(f"{path}: scalable")


if __name__ == "__main__":
    main()
