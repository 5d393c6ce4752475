#!/usr/bin/env python3
"""Draws the program's icon, assets/icon.png: a kestrel in amber over a winding rally road on a
dark rounded tile, in the colours of the interface. 256x256 RGBA, 8 bits per channel, not
interlaced, one image data chunk. Plain Python: run it with no argument to rewrite the asset, or
with a path to write elsewhere."""

import math
import struct
import sys
import zlib
from pathlib import Path

SIZE = 256

TILE_TOP = (34, 40, 52)       # raised background
TILE_BOTTOM = (14, 17, 22)    # top bar fill
TILE_STROKE = (60, 70, 89)    # strong border
ROAD = (60, 70, 89)
ROAD_EDGE = (125, 135, 153)   # muted text
ACCENT = (229, 169, 60)
ACCENT_DARK = (112, 83, 31)   # warning stroke

# The kestrel seen from below, wings swept back to pointed tips and the tail fanned.
KESTREL = [
    (128, 58), (136, 66), (140, 78), (166, 74), (196, 70), (228, 60), (204, 80), (178, 92),
    (150, 100), (142, 108), (148, 140), (136, 134), (128, 142), (120, 134), (108, 140),
    (114, 108), (106, 100), (78, 92), (52, 80), (28, 60), (60, 70), (90, 74), (116, 78), (120, 66),
]
# The dark bands across the wings and tail that mark a kestrel's flight feathers.
WING_BANDS = [
    [(196, 70), (228, 60), (204, 80), (190, 84)],
    [(52, 80), (28, 60), (60, 70), (66, 84)],
    [(136, 134), (148, 140), (142, 128), (114, 128), (108, 140), (120, 134), (128, 142)],
]


def clamp01(x):
    return 0.0 if x < 0.0 else 1.0 if x > 1.0 else x


def rounded_box_distance(x, y, cx, cy, half, radius):
    qx = abs(x - cx) - half + radius
    qy = abs(y - cy) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def segment_distance(px, py, ax, ay, bx, by):
    """Distance from p to segment ab and the position (0..1) of the nearest point along it."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = clamp01(((px - ax) * dx + (py - ay) * dy) / length2) if length2 else 0.0
    return math.hypot(px - ax - t * dx, py - ay - t * dy), t


def polygon_distance(x, y, points):
    """Signed distance to a polygon: negative inside (even-odd rule)."""
    best = float("inf")
    inside = False
    n = len(points)
    for i in range(n):
        ax, ay = points[i]
        bx, by = points[(i + 1) % n]
        best = min(best, segment_distance(x, y, ax, ay, bx, by)[0])
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            inside = not inside
    return -best if inside else best


def bezier(t, p0, p1, p2, p3):
    u = 1.0 - t
    return tuple(u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d
                 for a, b, c, d in zip(p0, p1, p2, p3))


# The road runs from the bottom edge to a vanishing point below the bird, bending twice.
ROAD_STEPS = 96
ROAD_PATH = [bezier(i / ROAD_STEPS, (150, 262), (20, 214), (236, 176), (128, 150)) for i in range(ROAD_STEPS + 1)]


def road_width(t):
    return 62.0 * (1.0 - t) ** 1.4 + 3.0


def road_position(x, y):
    """Distance to the road's centre line and the position along it (0 at the bottom)."""
    best, best_t = float("inf"), 0.0
    for i in range(ROAD_STEPS):
        (ax, ay), (bx, by) = ROAD_PATH[i], ROAD_PATH[i + 1]
        d, t = segment_distance(x, y, ax, ay, bx, by)
        if d < best:
            best, best_t = d, (i + t) / ROAD_STEPS
    return best, best_t


def over(base, colour, alpha):
    return tuple(b + (c - b) * alpha for b, c in zip(base, colour))


def shade(x, y):
    """Colour and coverage of the pixel whose centre is (x, y)."""
    tile = rounded_box_distance(x, y, 128, 128, 122, 54)
    coverage = clamp01(0.5 - tile)
    if coverage == 0.0:
        return (0, 0, 0), 0.0
    colour = over(TILE_TOP, TILE_BOTTOM, clamp01((y - 20) / 220))

    centre, t = road_position(x, y)
    half = road_width(t) / 2
    colour = over(colour, ROAD_EDGE, clamp01(half + 0.5 - centre))
    colour = over(colour, ROAD, clamp01(half * 0.86 + 0.5 - centre))
    if (t * 7.0) % 1.0 < 0.5:
        colour = over(colour, ACCENT, clamp01(half * 0.09 + 0.5 - centre) * (1.0 - t * 0.6))

    colour = over(colour, ACCENT, clamp01(0.5 - polygon_distance(x, y, KESTREL)))
    for band in WING_BANDS:
        colour = over(colour, ACCENT_DARK, clamp01(0.5 - polygon_distance(x, y, band)) * 0.85)

    colour = over(colour, TILE_STROKE, clamp01(1.5 - abs(tile + 1.5)))
    return colour, coverage


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def filtered_rows(rows):
    """Each row with the filter of the smallest absolute sum, as encoders usually choose."""
    previous = bytes(len(rows[0]))
    for row in rows:
        candidates = []
        for kind in range(5):
            out = bytearray([kind])
            for i, value in enumerate(row):
                left = row[i - 4] if i >= 4 else 0
                up = previous[i]
                upper_left = previous[i - 4] if i >= 4 else 0
                predictor = (0, left, up, (left + up) // 2, paeth(left, up, upper_left))[kind]
                out.append((value - predictor) & 0xFF)
            candidates.append(out)
        yield min(candidates, key=lambda c: sum(v if v < 128 else 256 - v for v in c[1:]))
        previous = row


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "assets" / "icon.png"
    rows = []
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            colour, alpha = shade(x + 0.5, y + 0.5)
            row += bytes(round(c) for c in colour) + bytes([round(alpha * 255)])
        rows.append(bytes(row))
    image_data = zlib.compress(b"".join(filtered_rows(rows)), 9)
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", image_data)
           + chunk(b"IEND", b""))
    target.write_bytes(png)
    print(f"{target}: {len(png)} bytes")


if __name__ == "__main__":
    main()
