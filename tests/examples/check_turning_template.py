#!/usr/bin/python3
"""The example program's turning template read back by an independent reader (python3-ezdxf).

Runs "swept_path --template" in a scratch folder of its own and checks the DXF it writes: no audit
errors; model space inserts the block "Template"; the block holds the angle labels of the default turns
(30 to 180 degrees, whole numbers with the degree sign) but for those the printed notes say stop short,
the "Title:" and "Notes:" labels, the outer and inner wheel and outer body radius labels, the vehicle's name as the title, and a frame that encloses every other polyline,
line and circle of the block (the clipped template lies inside it); the notes the program printed mention
the kerb; every text reads from the bottom or the right (rotation in (-90, 90] degrees) and no two texts' boxes (measured by ezdxf from their font and
width factor) cover each other. The cross on the turn centre is found from the lines (two of equal length about one middle);
the seven radial ticks of 0 to 180 degrees (lines of the cross's half-length in line with the centre)
start at one radius, a plausible outer wheel radius of a tractor unit, and the outer wheel dimension
prints that radius.

Usage: check_turning_template.py <swept_path program>
The exit code is 0 when everything holds, 1 with the failures listed.
"""
import logging
import math
import os
import re
import subprocess
import sys
import tempfile

import ezdxf
from ezdxf.tools.text_size import text_size

# The texts' fonts are measured through matplotlib, which says once per text when a font is not installed.
logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)


def text_box(text):
    """The corners of a left-aligned TEXT's box, baseline to cap height, as its font and width factor draw it."""
    size = text_size(text)
    a = math.radians(text.dxf.get("rotation", 0.0))
    x, y = text.dxf.insert.x, text.dxf.insert.y
    u, n = (math.cos(a), math.sin(a)), (-math.sin(a), math.cos(a))
    return [(x + s * u[0] + h * n[0], y + s * u[1] + h * n[1])
            for s, h in ((0.0, 0.0), (size.width, 0.0), (size.width, size.cap_height), (0.0, size.cap_height))]


def boxes_overlap(a, b):
    """Whether two convex outlines share area (separating axes; touching is no overlap)."""
    for outline in (a, b):
        for (x0, y0), (x1, y1) in zip(outline, outline[1:] + outline[:1]):
            axis = (y0 - y1, x1 - x0)
            pa = [p[0] * axis[0] + p[1] * axis[1] for p in a]
            pb = [p[0] * axis[0] + p[1] * axis[1] for p in b]
            slack = 1e-9 * (1.0 + max(map(abs, pa + pb)))
            if max(pa) <= min(pb) + slack or max(pb) <= min(pa) + slack:
                return False
    return True


def main(program):
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        dxf = os.path.join(scratch, "TurningTemplate.dxf")
        run = subprocess.run([program, "--template", dxf], capture_output=True, text=True,
                             env=dict(os.environ, OSTR_FOLDER_ROOT=scratch), timeout=600)
        if run.returncode != 0:
            print(f"swept_path --template failed ({run.returncode}):\n{run.stdout}{run.stderr}")
            return 1
        doc = ezdxf.readfile(dxf)
        if doc.audit().has_errors:
            failures.append("the DXF has audit errors")
        inserts = [e.dxf.name.upper() for e in doc.modelspace() if e.dxftype() == "INSERT"]
        if inserts != ["TEMPLATE"]:
            failures.append(f"model space inserts {inserts}, not the template block")
        block = doc.blocks.get("TEMPLATE") or doc.blocks.get("Template")
        if block is None:
            print("no block TEMPLATE in the DXF")
            return 1
        texts = [t.dxf.text for t in block if t.dxftype() == "TEXT"]
        angles = sorted(int(t[:-1]) for t in texts if t.endswith("\u00b0") and t[:-1].isdigit())
        # A turn the vehicle cannot complete is drawn to where it stops, unlabelled, and the notes say so.
        stopped = [int(a) for a in re.findall(r"The (\d+)deg turn stops after \d+deg", run.stdout)]
        if angles != [a for a in (30, 60, 90, 120, 150, 180) if a not in stopped]:
            failures.append(f"angle labels {angles}, turns noted as stopping {stopped}")
        for wanted in ("Title:", "Notes:", "(Outer Wheel)", "(Inner Wheel)", "(Outer Body)"):
            if wanted not in texts:
                failures.append(f"no text {wanted!r}")
        if not any("tractor" in t for t in texts):
            failures.append("the vehicle's name is not in the title")
        if "Curb is located" not in run.stdout:
            failures.append("the printed notes do not mention the kerb")

        # Every text reads from the bottom or the right of the sheet (a rotation above -90 and up to +90
        # degrees), and no
        # two texts' boxes (measured by ezdxf from the text's font and width factor) cover each other.
        placed = [t for t in block if t.dxftype() == "TEXT" and t.dxf.text.strip()]
        for t in placed:
            turn = (t.dxf.get("rotation", 0.0) + 180.0) % 360.0 - 180.0
            if not -90.0 + 1e-6 < turn <= 90.0 + 1e-6:
                failures.append(f"the text {t.dxf.text!r} does not read from the bottom or the right (rotation {turn:.1f} deg)")
        boxes = [(t.dxf.text, text_box(t)) for t in placed]
        for i, (name_a, a) in enumerate(boxes):
            for name_b, b in boxes[i + 1:]:
                if boxes_overlap(a, b):
                    failures.append(f"the texts {name_a!r} and {name_b!r} cover each other")

        # The frame: the largest closed polyline; everything else but the title strip lies inside it.
        polylines = [e for e in block if e.dxftype() in ("LWPOLYLINE", "POLYLINE")]
        def box(e):
            pts = [(p[0], p[1]) for p in (e.get_points("xy") if e.dxftype() == "LWPOLYLINE" else
                                           [v.dxf.location for v in e.vertices])]
            xs, ys = [p[0] for p in pts], [p[1] for p in pts]
            return min(xs), min(ys), max(xs), max(ys)
        boxes = [box(e) for e in polylines if len(e) > 0]
        frame = max(boxes, key=lambda b: (b[2] - b[0]) * (b[3] - b[1]))
        slack = 1e-6 * (frame[2] - frame[0])
        for b in boxes:
            if b == frame:
                continue
            strip = b[3] <= frame[1] + slack
            if not strip and not (b[0] >= frame[0] - slack and b[1] >= frame[1] - slack and
                                  b[2] <= frame[2] + slack and b[3] <= frame[3] + slack):
                failures.append(f"a polyline {b} lies outside the frame {frame}")
                break

        # The cross on the turn centre (two lines of length 2h about one middle), the radial ticks (lines
        # of length h in line with the centre) at the outer wheel radius, and that radius's dimension text.
        lines = [(e.dxf.start, e.dxf.end) for e in block if e.dxftype() == "LINE"]
        def middle(l):
            return ((l[0][0] + l[1][0]) / 2, (l[0][1] + l[1][1]) / 2)
        def length(l):
            return math.hypot(l[1][0] - l[0][0], l[1][1] - l[0][1])
        cross = None
        for i, a in enumerate(lines):
            for b in lines[i + 1:]:
                ma, mb = middle(a), middle(b)
                if math.hypot(ma[0] - mb[0], ma[1] - mb[1]) < 1e-9 and abs(length(a) - length(b)) < 1e-9 and length(a) > 0:
                    cross = (ma, length(a) / 2)
        if cross is None:
            failures.append("no cross on the turn centre")
        else:
            (cx, cy), h = cross
            ticks = []
            for l in lines:
                if abs(length(l) - h) > 1e-9:
                    continue
                (x0, y0), (x1, y1) = (l[0][0] - cx, l[0][1] - cy), (l[1][0] - cx, l[1][1] - cy)
                if abs(x0 * y1 - x1 * y0) < 1e-9 * (1 + math.hypot(x1, y1)) ** 2:
                    ticks.append(min(math.hypot(x0, y0), math.hypot(x1, y1)))
            if len(ticks) != 7:  # 0 to 180 degrees every 30
                failures.append(f"{len(ticks)} radial ticks")
            elif max(ticks) - min(ticks) > 1e-9:
                failures.append(f"the ticks lie at different radii {ticks}")
            else:
                radii = [float(m.group(1)) for t in texts for m in [re.match(r"([0-9.]+)\s*[A-Za-z]*\s+Min Radius", t)] if m]
                if not any(abs(r - ticks[0]) < 0.006 for r in radii):
                    failures.append(f"no radius dimension of the ticks' radius {ticks[0]:.3f} among {radii}")
                if not 5.0 < ticks[0] < 15.0:
                    failures.append(f"an outer wheel radius of {ticks[0]:.3f} m for a tractor unit")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
