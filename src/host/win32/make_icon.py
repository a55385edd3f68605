#!/usr/bin/env python3
"""Draws the Ferncove program icon and writes it as a Windows .ico file.

Usage: make_icon.py OUT.ico [--png-dir DIR]

The icon is a rounded fern-green tile holding a small treemap -- the picture of
a disk's space split into blocks -- whose largest block carries a fern frond.
Every size is drawn on its own (not scaled down from the largest), with the
treemap's edges put on whole pixels at the small sizes so that they stay sharp.
Edges are anti-aliased from signed distances; the background is transparent.

Entries: 16, 24, 32, 48 and 64 pixels as 32-bit BGRA bitmaps (with the 1-bit
mask), 256 pixels as PNG. Python standard library only.
"""

from __future__ import annotations

import argparse
import math
import os
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 256)
PNG_MIN_SIZE = 256  # entries this large are stored as PNG, smaller ones as bitmaps


def hex_rgb(value: str) -> tuple[float, float, float]:
    value = value.lstrip("#")
    return tuple(int(value[i:i + 2], 16) / 255.0 for i in (0, 2, 4))  # type: ignore[return-value]


# Palette.
TILE_EDGE = hex_rgb("#1d5128")
TILE_TOP = hex_rgb("#5fae4e")
TILE_BOTTOM = hex_rgb("#2f7d3b")
CELL_BIG = hex_rgb("#f3f1dc")     # the largest block: cream, carries the frond
CELL_LIME = hex_rgb("#bfe28f")
CELL_AMBER = hex_rgb("#f3b63f")
CELL_TEAL = hex_rgb("#84d0bd")
CELL_PALE = hex_rgb("#e2f0c4")
FERN = hex_rgb("#2f7d3b")
FERN_DARK = hex_rgb("#24652f")


# ---------------------------------------------------------------------------
# Signed distances (negative inside), in pixels.

def sd_round_rect(px: float, py: float, x0: float, y0: float, x1: float, y1: float, r: float) -> float:
    cx, cy = (x0 + x1) * 0.5, (y0 + y1) * 0.5
    hx, hy = (x1 - x0) * 0.5 - r, (y1 - y0) * 0.5 - r
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    ox, oy = max(qx, 0.0), max(qy, 0.0)
    return math.hypot(ox, oy) + min(max(qx, qy), 0.0) - r


def sd_segment(px: float, py: float, ax: float, ay: float, bx: float, by: float, r: float) -> float:
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot(px - ax - t * dx, py - ay - t * dy) - r


def sd_leaf(px: float, py: float, ax: float, ay: float, bx: float, by: float, w: float) -> float:
    """A pointed leaflet from a (base) to b (tip), widest (half-width w) at a third of its length."""
    dx, dy = bx - ax, by - ay
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    lx, ly = px - ax, py - ay
    u = lx * ux + ly * uy          # along the leaflet
    v = abs(-lx * uy + ly * ux)    # across it
    if u <= 0:
        return math.hypot(u, v) - w * 0.35
    if u >= length:
        return math.hypot(u - length, v)
    t = u / length
    # Half-width profile: rounded base, widest near 0.35, tapering to a point.
    half = w * math.sin(math.pi * min(1.0, (t + 0.12) / 1.12) ** 0.75)
    half = max(half, 0.0)
    return (v - half) * 0.85  # slightly compressed: the profile is not a true distance


# ---------------------------------------------------------------------------

class Canvas:
    """Premultiplied RGBA floats, row-major."""

    def __init__(self, size: int) -> None:
        self.size = size
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]

    def fill(self, sdf, bbox, color, opacity: float = 1.0, soft: float = 1.0) -> None:
        """Composites a shape over the canvas. sdf(x, y) is evaluated at pixel centres;
        coverage ramps over `soft` pixels around the edge. color is an (r, g, b) tuple
        or a function of (x, y) returning one."""
        x0, y0, x1, y1 = bbox
        n = self.size
        ix0, iy0 = max(0, int(math.floor(x0 - soft))), max(0, int(math.floor(y0 - soft)))
        ix1, iy1 = min(n, int(math.ceil(x1 + soft)) + 1), min(n, int(math.ceil(y1 + soft)) + 1)
        flat = None if callable(color) else color
        for y in range(iy0, iy1):
            cy = y + 0.5
            row = y * n
            for x in range(ix0, ix1):
                cx = x + 0.5
                d = sdf(cx, cy)
                a = 0.5 - d / soft
                if a <= 0.0:
                    continue
                a = (1.0 if a >= 1.0 else a) * opacity
                r, g, b = flat if flat is not None else color(cx, cy)
                p = self.px[row + x]
                k = 1.0 - a
                p[0] = r * a + p[0] * k
                p[1] = g * a + p[1] * k
                p[2] = b * a + p[2] * k
                p[3] = a + p[3] * k

    def rgba_bytes(self) -> list[tuple[int, int, int, int]]:
        out = []
        for r, g, b, a in self.px:
            if a <= 0.0:
                out.append((0, 0, 0, 0))
                continue
            ai = min(255, int(round(a * 255)))
            if ai == 0:
                out.append((0, 0, 0, 0))
                continue
            out.append((min(255, int(round(r / a * 255))),
                        min(255, int(round(g / a * 255))),
                        min(255, int(round(b / a * 255))),
                        ai))
        return out


def mix(c0, c1, t: float):
    t = max(0.0, min(1.0, t))
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


# Per-size layout, in pixels: tile margin, outline width, padding inside the
# tile, gap between blocks, tile and block corner radii, whether block edges
# are put on whole pixels, and whether the frond and the shadow are drawn.
LAYOUT = {
    16: dict(margin=0.0, edge=1.0, pad=3.0, gap=1.0, radius=3.5, cell_r=0.0, snap=True, fern=False, shadow=False),
    24: dict(margin=1.0, edge=1.0, pad=4.0, gap=1.0, radius=5.0, cell_r=0.6, snap=True, fern=False, shadow=False),
    32: dict(margin=1.0, edge=1.0, pad=5.0, gap=2.0, radius=6.5, cell_r=1.0, snap=True, fern=True, shadow=False),
    48: dict(margin=2.0, edge=1.5, pad=7.0, gap=2.0, radius=9.5, cell_r=1.5, snap=True, fern=True, shadow=True),
    64: dict(margin=3.0, edge=2.0, pad=9.0, gap=3.0, radius=12.5, cell_r=2.0, snap=True, fern=True, shadow=True),
    256: dict(margin=10.0, edge=5.0, pad=34.0, gap=9.0, radius=50.0, cell_r=8.0, snap=False, fern=True, shadow=True),
}

# The treemap, as fractions of the space being split.
SPLIT_BIG = 0.56      # width of the big block (left)
SPLIT_RIGHT = 0.55    # height of the lime block (right, top)
SPLIT_BOTTOM = 0.52   # width of the amber block (right, bottom)
SPLIT_SMALL = 0.50    # height of the teal block (bottom right corner, top)


def split(lo: float, hi: float, frac: float, gap: float, snap: bool) -> tuple[float, float]:
    """Splits [lo, hi] at frac, leaving gap between the parts: returns (end of first, start of second)."""
    at = lo + frac * (hi - lo - gap)
    if snap:
        at = float(round(at))
    return at, at + gap


def draw_fern_small(c: Canvas, x0: float, y0: float, x1: float, y1: float) -> None:
    """The frond for small sizes: a straight one-pixel stem and herringbone leaflets."""
    w, h = x1 - x0, y1 - y0
    sx = math.floor((x0 + x1) / 2) + 0.5  # the middle of a pixel column
    top, bottom = y0 + 0.5, y1 - 0.5
    c.fill(lambda x, y: sd_segment(x, y, sx, top, sx, bottom, 0.5), (sx - 1, top - 1, sx + 1, bottom + 1), FERN_DARK)
    pairs = 4
    reach0 = w / 2 - 0.3
    for i in range(pairs):
        by = y0 + h * (0.30 + 0.58 * (pairs - 1 - i) / (pairs - 1))
        reach = reach0 * (1.0 - 0.45 * i / (pairs - 1))  # shorter toward the tip
        for side in (-1, 1):
            ex, ey = sx + side * reach, by - reach * 0.75
            c.fill(lambda x, y, ex=ex, ey=ey, by=by: sd_segment(x, y, sx, by, ex, ey, 0.62),
                   (min(sx, ex) - 1, ey - 1, max(sx, ex) + 1, by + 1), FERN)


def draw_fern(c: Canvas, x0: float, y0: float, x1: float, y1: float) -> None:
    """A fern frond standing in the box: a curved stem with paired leaflets that shrink toward the tip."""
    w, h = x1 - x0, y1 - y0
    n = c.size
    # Stem: quadratic Bezier from the bottom, leaning right, curling slightly left at the top.
    p0 = (x0 + 0.40 * w, y0 + 0.97 * h)
    p1 = (x0 + 0.62 * w, y0 + 0.52 * h)
    p2 = (x0 + 0.42 * w, y0 + 0.06 * h)

    def bez(t: float) -> tuple[float, float]:
        a = (1 - t) * (1 - t)
        b = 2 * (1 - t) * t
        cc = t * t
        return (a * p0[0] + b * p1[0] + cc * p2[0], a * p0[1] + b * p1[1] + cc * p2[1])

    def tangent(t: float) -> tuple[float, float]:
        dx = 2 * (1 - t) * (p1[0] - p0[0]) + 2 * t * (p2[0] - p1[0])
        dy = 2 * (1 - t) * (p1[1] - p0[1]) + 2 * t * (p2[1] - p1[1])
        length = math.hypot(dx, dy)
        return dx / length, dy / length

    small = n < 40
    stem_r = max(0.55, 0.022 * w) if not small else 0.5
    pairs = 4 if small else (6 if n < 100 else 8)
    leaf_len0 = 0.46 * w
    leaf_w0 = (0.085 if not small else 0.11) * w
    leaves = []
    for i in range(pairs):
        t = 0.16 + 0.78 * i / pairs
        bx, by = bez(t)
        tx, ty = tangent(t)
        scale = 1.0 - 0.72 * (i / pairs)
        length = leaf_len0 * scale
        lw = max(leaf_w0 * scale, 0.75 if small else 0.9)
        for side in (-1, 1):
            # Normal to the stem on this side, swept upward along the stem.
            nx, ny = -ty * side, tx * side
            sweep = 0.62
            dx, dy = nx + tx * sweep, ny + ty * sweep
            dl = math.hypot(dx, dy)
            dx, dy = dx / dl, dy / dl
            leaves.append((bx, by, bx + dx * length, by + dy * length, lw))
    # The tip leaflet continues the stem.
    tx, ty = tangent(1.0)
    tip = p2
    leaves.append((tip[0] - tx * 0.02 * h, tip[1] - ty * 0.02 * h,
                   tip[0] + tx * 0.11 * h, tip[1] + ty * 0.11 * h, max(leaf_w0 * 0.4, 0.7)))

    for ax, ay, bx, by, lw in leaves:
        bbox = (min(ax, bx) - lw, min(ay, by) - lw, max(ax, bx) + lw, max(ay, by) + lw)
        c.fill(lambda x, y, ax=ax, ay=ay, bx=bx, by=by, lw=lw: sd_leaf(x, y, ax, ay, bx, by, lw), bbox, FERN)

    # Stem drawn over the leaflet bases, as a polyline of capsules.
    steps = 12 if small else 24
    pts = [bez(i / steps) for i in range(steps + 1)]
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        bbox = (min(ax, bx) - stem_r, min(ay, by) - stem_r, max(ax, bx) + stem_r, max(ay, by) + stem_r)
        c.fill(lambda x, y, ax=ax, ay=ay, bx=bx, by=by: sd_segment(x, y, ax, ay, bx, by, stem_r), bbox, FERN_DARK)


def render(size: int) -> Canvas:
    L = LAYOUT[size]
    c = Canvas(size)
    m = L["margin"]
    t0, t1 = m, size - m
    radius = L["radius"]

    if L["shadow"]:
        off = max(1.0, size / 96.0)
        blur = max(1.5, size / 40.0)
        c.fill(lambda x, y: sd_round_rect(x, y - off, t0, t0, t1, t1, radius) + blur * 0.5,
               (t0, t0, t1, t1 + off), (0.0, 0.0, 0.0), opacity=0.28, soft=blur)

    # Tile: a dark outline, then the body in a top-to-bottom gradient with a soft top light.
    c.fill(lambda x, y: sd_round_rect(x, y, t0, t0, t1, t1, radius), (t0, t0, t1, t1), TILE_EDGE)
    e = L["edge"]

    def body_color(x: float, y: float):
        return mix(TILE_TOP, TILE_BOTTOM, (y - t0) / (t1 - t0))

    c.fill(lambda x, y: sd_round_rect(x, y, t0 + e, t0 + e, t1 - e, t1 - e, radius - e),
           (t0, t0, t1, t1), body_color)

    # Treemap.
    snap = L["snap"]
    gap = L["gap"]
    ix0 = iy0 = t0 + L["pad"]
    ix1 = iy1 = t1 - L["pad"]
    if snap:
        ix0, iy0, ix1, iy1 = (float(round(v)) for v in (ix0, iy0, ix1, iy1))
    a_end, r_start = split(ix0, ix1, SPLIT_BIG, gap, snap)
    b_end, bottom_start = split(iy0, iy1, SPLIT_RIGHT, gap, snap)
    c_end, d_start = split(r_start, ix1, SPLIT_BOTTOM, gap, snap)
    d1_end, d2_start = split(bottom_start, iy1, SPLIT_SMALL, gap, snap)
    cells = [
        ((ix0, iy0, a_end, iy1), CELL_BIG),
        ((r_start, iy0, ix1, b_end), CELL_LIME),
        ((r_start, bottom_start, c_end, iy1), CELL_AMBER),
    ]
    if d1_end - bottom_start >= 2 and iy1 - d2_start >= 2:
        cells += [((d_start, bottom_start, ix1, d1_end), CELL_TEAL), ((d_start, d2_start, ix1, iy1), CELL_PALE)]
    else:  # too small to split again: one block
        cells.append(((d_start, bottom_start, ix1, iy1), CELL_TEAL))
    cr = L["cell_r"]
    for (x0, y0, x1, y1), color in cells:
        r = min(cr, (x1 - x0) / 2, (y1 - y0) / 2)
        c.fill(lambda x, y, x0=x0, y0=y0, x1=x1, y1=y1, r=r: sd_round_rect(x, y, x0, y0, x1, y1, r),
               (x0, y0, x1, y1), color)

    if L["fern"]:
        inset = max(1.0, (a_end - ix0) * 0.08)
        (draw_fern_small if size < 40 else draw_fern)(c, ix0 + inset, iy0 + inset, a_end - inset, iy1 - inset)
    return c


# ---------------------------------------------------------------------------
# Encoders.

def png_bytes(size: int, pixels: list[tuple[int, int, int, int]]) -> bytes:
    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = bytearray()
    for y in range(size):
        raw.append(0)  # filter: none
        for r, g, b, a in pixels[y * size:(y + 1) * size]:
            raw += bytes((r, g, b, a))
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def dib_bytes(size: int, pixels: list[tuple[int, int, int, int]]) -> bytes:
    """A 32-bit icon bitmap: BITMAPINFOHEADER (height doubled for the mask), BGRA rows bottom-up, 1-bit AND mask."""
    mask_stride = ((size + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        row = pixels[y * size:(y + 1) * size]
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x >> 3] |= 0x80 >> (x & 7)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def ico_bytes(images: list[tuple[int, bytes]]) -> bytes:
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    return bytes(out)


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description="Draws the Ferncove program icon as a .ico file.")
    parser.add_argument("out", help="the .ico file to write")
    parser.add_argument("--png-dir", help="also write each size as icon-SIZE.png into this folder")
    args = parser.parse_args(argv)

    images = []
    for size in SIZES:
        pixels = render(size).rgba_bytes()
        data = png_bytes(size, pixels) if size >= PNG_MIN_SIZE else dib_bytes(size, pixels)
        images.append((size, data))
        if args.png_dir:
            os.makedirs(args.png_dir, exist_ok=True)
            with open(os.path.join(args.png_dir, f"icon-{size}.png"), "wb") as f:
                f.write(png_bytes(size, pixels))

    out_dir = os.path.dirname(os.path.abspath(args.out))
    os.makedirs(out_dir, exist_ok=True)
    tmp = args.out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(ico_bytes(images))
    os.replace(tmp, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
