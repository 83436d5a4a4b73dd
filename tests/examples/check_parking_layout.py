#!/usr/bin/python3
"""The example program's parking drawing read back by an independent reader (python3-ezdxf).

Runs parking_layout in a scratch folder of its own (every folder the engine uses lies there) and checks
the DXF it writes: no audit errors; every entity on a parking layer of layering convention 1 that is in
the layer table, as many on each layer as the program printed; the bay numbers decimal and the kerb
numbers upper-case Roman numerals that number every bay of each row once (1 to the row's printed count); the curved row's
definition line an arc of the kerb (bulge 0.25 from (0, -20) to (40, -20)); the accessible-bay symbols in
the straight row's first two bays on its left.

Usage: check_parking_layout.py <parking_layout program>
The exit code is 0 when everything holds, 1 with the failures listed.
"""
import math
import os
import re
import subprocess
import sys
import tempfile

import ezdxf

LAYERS = {"BaySafetyZones", "Bays", "BaySidelines", "BayBaselines", "BayEntranceLines", "BayTBars", "BaySymbols",
          "BayText", "RowFlowDirection", "RowAisleWidthLines", "RowDefinitionLines", "BayNumbers", "BayKerbNumbers",
          "BayWheelStops", "BayPrivacyPosts", "BaySafetyPosts", "BayParkingMeters", "RowEndIslands", "RowBendIslands"}
ROMAN = {"M": 1000, "D": 500, "C": 100, "L": 50, "X": 10, "V": 5, "I": 1}


def roman_value(text):
    """The value of an upper-case Roman numeral written in the subtractive form, or None."""
    if not text or any(c not in ROMAN for c in text):
        return None
    total = 0
    for c, d in zip(text, text[1:] + " "):
        v = ROMAN[c]
        total += -v if d in ROMAN and ROMAN[d] > v else v
    return total


def points_of(e):
    kind = e.dxftype()
    if kind == "LWPOLYLINE":
        return [(x, y) for x, y in e.get_points("xy")]
    if kind == "POLYLINE":
        return [(v.dxf.location.x, v.dxf.location.y) for v in e.vertices]
    if kind == "LINE":
        return [(e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y)]
    if kind in ("CIRCLE", "ARC"):
        c, r = e.dxf.center, e.dxf.radius
        return [(c.x - r, c.y - r), (c.x + r, c.y + r)]
    return []


def main(program):
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        dxf = os.path.join(scratch, "Parking.dxf")
        run = subprocess.run([program, dxf], capture_output=True, text=True,
                             env=dict(os.environ, OSTR_FOLDER_ROOT=scratch), timeout=600)
        if run.returncode != 0:
            print(f"parking_layout failed ({run.returncode}):\n{run.stdout}{run.stderr}")
            return 1
        doc = ezdxf.readfile(dxf)
        auditor = doc.audit()
        if auditor.has_errors:
            failures.append(f"{len(auditor.errors)} audit errors")
        out = run.stdout

    printed = {m.group(1): int(m.group(2)) for m in re.finditer(r"^  layer (\S+): (\d+)$", out, re.M)}
    per_row = [int(m.group(1)) for m in re.finditer(r"^Row \w+: \d+ bays, (\d+) numbered", out, re.M)]
    entities = list(doc.modelspace())
    table = {layer.dxf.name for layer in doc.layers}
    counts = {}
    for e in entities:
        layer = e.dxf.layer
        counts[layer] = counts.get(layer, 0) + 1
        if layer not in LAYERS:
            failures.append(f"{e.dxftype()} {e.dxf.handle} on layer {layer!r}, not a parking layer")
        if layer not in table:
            failures.append(f"layer {layer!r} is not in the layer table")
    if counts != printed:
        failures.append(f"entities per layer {counts} differ from the printed {printed}")

    texts = [e for e in entities if e.dxftype() == "TEXT"]
    for e in texts:
        if e.dxf.layer == "BayNumbers" and not e.dxf.text.isdigit():
            failures.append(f"bay number {e.dxf.text!r} is not decimal")
    kerb = sorted(roman_value(e.dxf.text) or 0 for e in texts if e.dxf.layer == "BayKerbNumbers")
    wanted = sorted(n for count in per_row for n in range(1, count + 1))
    if not wanted or kerb != wanted:
        failures.append(f"kerb numbers {kerb} do not number each row's {per_row} bays once each")

    # The curved kerb: chord 40 m, sweep 4 atan(0.25), centre above the chord's middle (the arc dips).
    sweep = 4 * math.atan(0.25)
    radius = 20 / math.sin(sweep / 2)
    centre = (20, -20 + radius * math.cos(sweep / 2))
    arcs = [e for e in entities if e.dxftype() == "ARC" and e.dxf.layer == "RowDefinitionLines"]
    if not any(abs(a.dxf.radius - radius) < 1e-6 and math.dist((a.dxf.center.x, a.dxf.center.y), centre) < 1e-6
               for a in arcs):
        failures.append(f"no row definition arc of radius {radius:.6f} about {centre}")

    symbols = [p for e in entities if e.dxf.layer == "BaySymbols" for p in points_of(e)]
    if not symbols or not all(0 < x < 4.8 and 0 < y < 6.0 for x, y in symbols):
        failures.append("the accessible symbols do not lie in the first two bays on the left of the straight row")

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
