#!/usr/bin/env python3
"""Compares every PNG of a golden folder with the image of the same name in another folder, pixel
for pixel (8-bit grey, RGB, grey+alpha or RGBA images, not interlaced). Prints one line per image
that differs or is missing and exits 1 if any does.

An image matches its golden when it has the same size and no channel of any pixel differs by more
than one level. The drawing is the same on every run of one machine, but Dear ImGui places its
anti-aliased edges with the processor's approximate reciprocal square root (SSE rsqrtss), whose low
bits differ between processor makers, so an edge pixel may come out one level apart; every real
change of the drawing (a moved line, a recoloured area or pixel, another size) differs by more."""
import pathlib
import struct
import sys
import zlib

CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}
TOLERANCE = 1  # levels a channel may differ by


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(path):
    """Gives (width, height, RGBA bytes)."""
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, bytearray(), None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in CHANNELS or interlace:
        raise ValueError(f"unsupported form (depth {depth}, colour type {colour}, interlace {interlace})")
    bpp = CHANNELS[colour]
    stride = width * bpp
    raw = zlib.decompress(bytes(idat))
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - bpp] if i >= bpp else 0
            up = previous[i]
            corner = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + ((left + up) >> 1)) & 255
            elif kind == 4:
                row[i] = (row[i] + paeth(left, up, corner)) & 255
        rows.append(bytes(row))
        previous = row
    pixels = bytearray()
    for row in rows:
        for x in range(width):
            p = row[x * bpp:(x + 1) * bpp]
            if bpp == 1:
                pixels += bytes((p[0], p[0], p[0], 255))
            elif bpp == 2:
                pixels += bytes((p[0], p[0], p[0], p[1]))
            elif bpp == 3:
                pixels += p + b"\xff"
            else:
                pixels += p
    return width, height, bytes(pixels)


def difference(image, golden):
    """Gives (pixels that differ, largest difference of one channel in levels) of two decoded images
    of the same size."""
    width, _, pixels = image
    stride = width * 4
    differing, largest = 0, 0
    for start in range(0, len(pixels), stride):
        row, golden_row = pixels[start:start + stride], golden[2][start:start + stride]
        if row == golden_row:
            continue
        for x in range(0, stride, 4):
            levels = max(abs(a - b) for a, b in zip(row[x:x + 4], golden_row[x:x + 4]))
            differing += levels > 0
            largest = max(largest, levels)
    return differing, largest


def mismatch(image_path, golden_path):
    """Says how an image fails to match its golden, or gives None when it matches."""
    if image_path.read_bytes() == golden_path.read_bytes():
        return None
    image, golden = decode(image_path), decode(golden_path)
    if image[:2] != golden[:2]:
        return f"{image[0]}x{image[1]} pixels, the golden {golden[0]}x{golden[1]}"
    differing, largest = difference(image, golden)
    if largest <= TOLERANCE:
        return None
    pixels = "1 pixel differs" if differing == 1 else f"{differing} pixels differ"
    return f"{pixels} from the golden, by up to {largest} levels"


def main():
    goldens, images = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    names = sorted(p.name for p in goldens.glob("*.png"))
    differing = 0
    for name in names:
        image = images / name
        problem = "not written" if not image.exists() else mismatch(image, goldens / name)
        if problem:
            print(f"  {name}: {problem}")
            differing += 1
    extra = sorted(p.name for p in images.glob("*.png") if not (goldens / p.name).exists())
    for name in extra:
        print(f"  {name}: has no golden")
    print(f"  {len(names) - differing} of {len(names)} images match their goldens (no channel more than "
          f"{TOLERANCE} level apart)")
    return 1 if differing or extra else 0


if __name__ == "__main__":
    sys.exit(main())
