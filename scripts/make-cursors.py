#!/usr/bin/env python3
"""Draws the two pointer files that live beside the program.

    HAND-M.CUR  a pointing hand, 32 x 32, hot spot on the tip of the index finger
    drag.ico    a four-way move symbol, 32 x 32, hot spot in the middle

Both are drawn from simple shapes (capsules, polygons) with 4 x 4
supersampling, white with a dark outline and a soft shadow, and written as
32-bit images with an alpha channel and an AND mask. HAND-M.CUR is a cursor
file (resource type 2), which carries its hot spot in its directory entry;
drag.ico is written the same way, so the drag pointer knows its hot spot too
(Windows and Qt read both).

Needs nothing beyond Python 3. Run from anywhere:
    python3 scripts/make-cursors.py [output-folder]
The default output folder is assets/beside/ of this repository.
"""

import math
import os
import struct
import sys

SIZE = 32
SAMPLES = 4  # per axis

OUTLINE = (32, 36, 44)       # dark slate
FILL = (255, 255, 255)
SHADOW_ALPHA = 0.28
OUTLINE_WIDTH = 1.0


# ---- shapes as signed distances (negative inside) -------------------------

def capsule(ax, ay, bx, by, r):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy or 1.0)))
        return math.hypot(px - vx * t, py - vy * t) - r
    return d


def rounded_rect(x0, y0, x1, y1, r):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r
    return d


def polygon(points):
    n = len(points)
    def d(x, y):
        best = float("inf")
        inside = False
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            vx, vy, px, py = bx - ax, by - ay, x - ax, y - ay
            t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
            best = min(best, math.hypot(px - vx * t, py - vy * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * vx / vy:
                inside = not inside
        return -best if inside else best
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


# ---- rendering -------------------------------------------------------------

def render(body, inner_lines=()):
    """body: the outline shape; inner_lines: shapes whose edges are drawn as
    thin lines inside the body (the gaps between fingers)."""
    pixels = []
    offsets = [(i + 0.5) / SAMPLES for i in range(SAMPLES)]
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            r = g = b = a = 0.0
            for oy in offsets:
                for ox in offsets:
                    x, y = px + ox, py + oy
                    d = body(x, y)
                    if d <= 0.0:
                        line = d > -OUTLINE_WIDTH or any(
                            abs(s(x, y)) < 0.45 for s in inner_lines)
                        c = OUTLINE if line else FILL
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1.0
                    elif body(x - 1.0, y - 1.0) <= 0.0:  # shadow, down and right
                        a += SHADOW_ALPHA
            n = SAMPLES * SAMPLES
            coverage = a / n
            if coverage == 0.0:
                row.append((0, 0, 0, 0))
                continue
            # The shadow adds alpha but no colour: colours are averaged over
            # the samples that hit the body, alpha over all of them.
            solid = sum(1 for oy in offsets for ox in offsets
                        if body(px + ox, py + oy) <= 0.0)
            if solid:
                row.append((round(r / solid), round(g / solid), round(b / solid),
                            round(255 * coverage)))
            else:
                row.append((0, 0, 0, round(255 * coverage)))
        pixels.append(row)
    return pixels


# ---- file format -----------------------------------------------------------

def cursor_file(pixels, hot_x, hot_y):
    """A one-image cursor file: directory, then a 32-bit DIB with AND mask."""
    height, width = len(pixels), len(pixels[0])
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0,
                         width * height * 4, 0, 0, 0, 0)
    colour = bytearray()
    for row in reversed(pixels):           # bottom-up rows
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    mask_stride = ((width + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:                      # transparent: AND bit set
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    image = header + colour + mask
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0,
                        hot_x, hot_y, len(image), 6 + 16)
    return directory + entry + image


# ---- the two pointers --------------------------------------------------------

def hand():
    r = 2.45
    index = capsule(11.0, 3.6, 11.0, 17.0, r)
    middle = capsule(15.9, 12.0, 15.9, 18.0, r)
    ring = capsule(20.8, 13.0, 20.8, 18.5, r)
    little = capsule(25.4, 15.0, 25.4, 19.5, 2.2)
    palm = rounded_rect(8.6, 15.5, 27.6, 29.2, 4.5)
    thumb = capsule(9.8, 23.5, 4.3, 17.6, 2.35)
    body = union(index, middle, ring, little, palm, thumb)

    def above_palm(shape, top):
        return lambda x, y: shape(x, y) if y < top else 99.0
    lines = (above_palm(middle, 18.8), above_palm(ring, 18.8), above_palm(little, 19.6),
             lambda x, y: thumb(x, y) if x < 9.4 and y > 18.0 else 99.0)
    # Half a pixel to the right, so the finger tip is centred on pixel 11.
    def shifted(shape):
        return lambda x, y: shape(x - 0.5, y)
    return render(shifted(body), [shifted(line) for line in lines]), (11, 1)


def move():
    c = 16.0
    w, head, reach, tip = 3.0, 7.0, 8.0, 15.0  # shaft half-width, head half-width
    arrows = []
    for dx, dy in ((0, -1), (0, 1), (-1, 0), (1, 0)):
        # one arrow from the centre outwards, in local (along, across) terms
        def pt(along, across, dx=dx, dy=dy):
            return (c + dx * along - dy * across, c + dy * along + dx * across)
        arrows.append(polygon([pt(0, -w), pt(reach, -w), pt(reach, -head),
                               pt(tip, 0), pt(reach, head), pt(reach, w), pt(0, w)]))
    body = union(*arrows, rounded_rect(c - w, c - w, c + w, c + w, 0.2))
    return render(body), (16, 16)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "beside")
    os.makedirs(out, exist_ok=True)
    for name, (pixels, (hx, hy)) in (("HAND-M.CUR", hand()), ("drag.ico", move())):
        path = os.path.join(out, name)
        with open(path, "wb") as f:
            f.write(cursor_file(pixels, hx, hy))
        print(f"{path}: {SIZE}x{SIZE}, hot spot {hx},{hy}")


if __name__ == "__main__":
    main()
