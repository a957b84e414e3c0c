#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the application icon (icon.png beside this script) with ImageMagick.

A camera aperture of six blades around an amber opening, on a dark rounded
tile: 256x256, RGBA, transparent outside the tile. Run it again after changing
the artwork; the PNG is committed so the build does not need ImageMagick.
"""
import math
import os
import subprocess
import sys

SIZE = 256
C = SIZE / 2
OPENING = 34  # radius of the hexagonal opening
BLADES = 86   # radius the blades reach (hidden under the ring)
RING = 88     # radius of the lens ring's centre line


def pt(x, y):
    return f"{x:.2f},{y:.2f}"


def ray_to_circle(px, py, dx, dy, r):
    # The point where the ray p + t*d (t > 0) leaves the circle of radius r.
    fx, fy = px - C, py - C
    a = dx * dx + dy * dy
    b = 2 * (fx * dx + fy * dy)
    c = fx * fx + fy * fy - r * r
    t = (-b + math.sqrt(b * b - 4 * a * c)) / (2 * a)
    return px + t * dx, py + t * dy


def arc(p, q, r, steps=24):
    # Points along the circle from p to q, the short way round.
    a0 = math.atan2(p[1] - C, p[0] - C)
    a1 = math.atan2(q[1] - C, q[0] - C)
    d = (a1 - a0 + math.pi) % (2 * math.pi) - math.pi
    return [(C + r * math.cos(a0 + d * i / steps), C + r * math.sin(a0 + d * i / steps)) for i in range(steps + 1)]


def opening():
    rot = math.radians(-15)
    return [(C + OPENING * math.cos(rot + k * math.pi / 3), C + OPENING * math.sin(rot + k * math.pi / 3)) for k in range(6)]


def blades():
    # Each blade is the wedge between the extensions of two neighbouring
    # edges of the opening, closed by the outer circle; six of them tile the
    # ring around the opening.
    v = opening()
    out = []
    for k in range(6):
        prev_edge = (v[k][0] - v[k - 1][0], v[k][1] - v[k - 1][1])
        edge = (v[(k + 1) % 6][0] - v[k][0], v[(k + 1) % 6][1] - v[k][1])
        p_start = ray_to_circle(v[k][0], v[k][1], *prev_edge, BLADES)
        p_end = ray_to_circle(v[(k + 1) % 6][0], v[(k + 1) % 6][1], *edge, BLADES)
        out.append([v[k], p_start] + arc(p_start, p_end, BLADES) + [p_end])
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, "icon.png")
    shades = ["#4a5a6c", "#3e4c5c", "#56687c", "#445365", "#5e7186", "#3a4756"]
    draw = [
        # Lens body.
        f"fill #10141a stroke none circle {pt(C, C)} {pt(C + RING + 10, C)}",
    ]
    for k, blade in enumerate(blades()):
        draw.append(f"fill {shades[k]} stroke #141a21 stroke-width 2.5 polygon " + " ".join(pt(*p) for p in blade))
    draw += [
        # The light through the opening, with a small highlight.
        "fill #f4b63c stroke #141a21 stroke-width 2.5 polygon " + " ".join(pt(*p) for p in opening()),
        f"fill #ffe3a3 stroke none circle {pt(C - 9, C - 9)} {pt(C - 1, C - 9)}",
        # Lens ring over the blades' outer ends.
        f"fill none stroke #cfd6df stroke-width 9 circle {pt(C, C)} {pt(C + RING, C)}",
        f"fill none stroke #8a96a5 stroke-width 2 circle {pt(C, C)} {pt(C + RING + 6, C)}",
    ]
    # The tile: a top-to-bottom shade cut to a rounded square.
    cmd = [
        "convert", "-size", f"{SIZE}x{SIZE}", "gradient:#2c3642-#12161b", "-alpha", "set",
        "(", "-size", f"{SIZE}x{SIZE}", "xc:none", "-fill", "white", "-draw", "roundrectangle 12,12 244,244 48,48", ")",
        "-compose", "DstIn", "-composite", "-compose", "Over",
    ]
    for d in draw:
        cmd += ["-draw", d]
    # No timestamps or other text chunks: the same script gives the same bytes.
    cmd += ["-strip", "-define", "png:exclude-chunks=date,time", f"PNG32:{target}"]
    subprocess.run(cmd, check=True)
    print(target)


if __name__ == "__main__":
    sys.exit(main())
