#!/usr/bin/python3
"""The example roundabout's tables of design values read back by an independent reader (python3-ezdxf).

Runs the roundabout example in a scratch folder of its own and checks, on the tables' layer (the layer
whose name ends in "HUD"): every text stands in one cell frame (a closed four-sided polyline) and its box,
measured by ezdxf from its font, height and width factor, lies inside that frame; and no line of any other
layer (kerbs, lane lines, markings, paths, crown lines, signs) crosses a table, a table being the box
round frames that touch one another.

Usage: check_roundabout_tables.py <roundabout program>
The exit code is 0 when everything holds, 1 with the failures listed.
"""
import logging
import math
import os
import subprocess
import sys
import tempfile

import ezdxf
from ezdxf import path as dxfpath
from ezdxf.tools.text_size import text_size

# The texts' fonts are measured through matplotlib, which says once per text when a font is not installed.
logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)
SLACK = 1e-6  # metres


def text_corners(text):
    """The corners of a left-aligned TEXT's box, baseline to cap height."""
    size = text_size(text)
    a = math.radians(text.dxf.get("rotation", 0.0))
    x, y = text.dxf.insert.x, text.dxf.insert.y
    return [(x + s * math.cos(a) - h * math.sin(a), y + s * math.sin(a) + h * math.cos(a))
            for s, h in ((0.0, 0.0), (size.width, 0.0), (size.width, size.cap_height), (0.0, size.cap_height))]


def inside(point, frame):
    """Whether point lies inside the convex outline frame (either winding), within SLACK."""
    sides = []
    for (x0, y0), (x1, y1) in zip(frame, frame[1:] + frame[:1]):
        length = math.hypot(x1 - x0, y1 - y0)
        sides.append(((x1 - x0) * (point[1] - y0) - (y1 - y0) * (point[0] - x0)) / length)
    return all(s >= -SLACK for s in sides) or all(s <= SLACK for s in sides)


def crosses(p, q, box):
    """Whether the segment pq passes through the inside of the axis-aligned box (x0, y0, x1, y1)."""
    t0, t1 = 0.0, 1.0
    dx, dy = q[0] - p[0], q[1] - p[1]
    for d, lo, hi, start in ((dx, box[0], box[2], p[0]), (dy, box[1], box[3], p[1])):
        if abs(d) < 1e-15:
            if not lo + SLACK < start < hi - SLACK:
                return False
            continue
        a, b = (lo + SLACK - start) / d, (hi - SLACK - start) / d
        t0, t1 = max(t0, min(a, b)), min(t1, max(a, b))
    return t0 < t1


def main(program):
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        dxf = os.path.join(scratch, "Roundabout.dxf")
        run = subprocess.run([program, dxf], capture_output=True, text=True, cwd=scratch,
                             env=dict(os.environ, OSTR_FOLDER_ROOT=scratch), timeout=600)
        if run.returncode != 0:
            print(f"roundabout failed ({run.returncode}):\n{run.stdout}{run.stderr}")
            return 1
        doc = ezdxf.readfile(dxf)
    msp = doc.modelspace()
    hud = [e for e in msp if e.dxf.layer.upper().endswith("HUD")]
    frames = [[(p[0], p[1]) for p in e.get_points("xy")] for e in hud
              if e.dxftype() == "LWPOLYLINE" and e.closed and len(e) == 4]
    texts = [e for e in hud if e.dxftype() == "TEXT" and e.dxf.text.strip()]
    if len(texts) < 4 or len(frames) < len(texts):
        print(f"{len(texts)} table texts and {len(frames)} cell frames: not the four arms' tables")
        return 1
    for t in texts:
        home = [f for f in frames if inside((t.dxf.insert.x, t.dxf.insert.y), f)]
        if len(home) != 1:
            failures.append(f"the text {t.dxf.text!r} stands in {len(home)} cell frames")
            continue
        if not all(inside(c, home[0]) for c in text_corners(t)):
            failures.append(f"the text {t.dxf.text!r} runs out of its cell {home[0]}")

    # The tables: frames grouped by touching boxes.
    boxes = [(min(x for x, _ in f), min(y for _, y in f), max(x for x, _ in f), max(y for _, y in f)) for f in frames]
    tables = []
    for b in boxes:
        touching = [t for t in tables if b[0] <= t[2] + SLACK and t[0] <= b[2] + SLACK and
                    b[1] <= t[3] + SLACK and t[1] <= b[3] + SLACK]
        merged = b
        for t in touching:
            tables.remove(t)
            merged = (min(merged[0], t[0]), min(merged[1], t[1]), max(merged[2], t[2]), max(merged[3], t[3]))
        tables.append(merged)
    if len(tables) != 4:
        failures.append(f"{len(tables)} tables, not one per arm")
    for e in msp:
        if e.dxf.layer.upper().endswith("HUD") or e.dxftype() not in ("LINE", "LWPOLYLINE", "POLYLINE", "ARC", "CIRCLE"):
            continue
        points = [(v.x, v.y) for v in dxfpath.make_path(e).flattening(0.01)]
        for table in tables:
            if any(crosses(p, q, table) for p, q in zip(points, points[1:])):
                failures.append(f"a {e.dxftype()} of layer {e.dxf.layer} crosses the table {table}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
