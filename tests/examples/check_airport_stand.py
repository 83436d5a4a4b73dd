#!/usr/bin/python3
"""The example program's airport stand read back by an independent reader (python3-ezdxf).

Runs airport_stand in a scratch folder of its own (every folder the engine uses lies there) and checks
the DXF it writes: no audit errors; every entity on one of the stand's layers (STAND1 for the origin and
labels, STAND1_BRIDGES, STAND1_DOCKED_BRIDGES, STAND1_STAND_LINES, STAND1_AIRCRAFT); the stand's origin
circle (2/3 m about (50, 0)) and its labels; the 6 m stop bar across the stand line; the aircraft's
plan outline closed; the telescoping leg's three nested tunnel boxes (2.4, 2.25 and 2.1 m wide) in both
the parked and the docked bridge; and a docked cab whose bellows start at the door point the program
printed, on the aircraft's left (west of the stand line, the nose facing the terminal), with the printed
cab-to-door distance below a millimetre.

Usage: check_airport_stand.py <airport_stand program>
The exit code is 0 when everything holds, 1 with the failures listed.
"""
import math
import os
import re
import subprocess
import sys
import tempfile

import ezdxf

TOLERANCE = 1e-6


def points_of(e):
    return [(x, y) for x, y in e.get_points("xy")]


def main(program):
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        dxf = os.path.join(scratch, "AirportStand.dxf")
        run = subprocess.run([program, dxf], capture_output=True, text=True,
                             env=dict(os.environ, OSTR_FOLDER_ROOT=scratch), timeout=600)
        if run.returncode != 0:
            print(f"airport_stand failed ({run.returncode}):\n{run.stdout}{run.stderr}")
            return 1
        doc = ezdxf.readfile(dxf)
        auditor = doc.audit()
        if auditor.has_errors:
            failures.append(f"{len(auditor.errors)} audit errors")
        out = run.stdout

    printed = re.search(r"docked at door L1 \((-?[\d.]+), (-?[\d.]+)\), cab to door ([\d.]+) m", out)
    if not printed:
        print(f"no docking line in the output:\n{out}")
        return 1
    door = (float(printed.group(1)), float(printed.group(2)))
    if float(printed.group(3)) >= 1e-3:
        failures.append(f"the cab is {printed.group(3)} m from the door")

    if door[0] >= 30:
        failures.append(f"door L1 at {door} is not west of the stand line (the aircraft's left)")

    entities = list(doc.modelspace())
    layers = {"STAND1", "STAND1_BRIDGES", "STAND1_DOCKED_BRIDGES", "STAND1_STAND_LINES", "STAND1_AIRCRAFT"}
    for e in entities:
        if e.dxf.layer not in layers:
            failures.append(f"{e.dxftype()} {e.dxf.handle} on layer {e.dxf.layer!r}")
    used = {e.dxf.layer for e in entities}
    if used != layers:
        failures.append(f"layers used {sorted(used)}, not {sorted(layers)}")
    if not any(e.dxftype() == "CIRCLE" and abs(e.dxf.radius - 2 / 3) < TOLERANCE and e.dxf.layer == "STAND1"
               and math.dist((e.dxf.center.x, e.dxf.center.y), (50, 0)) < TOLERANCE for e in entities):
        failures.append("no origin circle of 2/3 m about (50, 0) on STAND1")
    texts = {e.dxf.text for e in entities if e.dxftype() == "TEXT"}
    for wanted in ("Stand 12", "Code C", "L1"):
        if wanted not in texts:
            failures.append(f"no text {wanted!r} among {sorted(texts)}")

    polylines = [e for e in entities if e.dxftype() == "LWPOLYLINE"]
    # The stop bar: 6 m across the stand line (x = 30) at the stop point (30, -20).
    if not any(e.dxf.layer == "STAND1_STAND_LINES" and len(e) == 2
               and {tuple(round(c, 6) for c in p) for p in points_of(e)} == {(27.0, -20.0), (33.0, -20.0)}
               for e in polylines):
        failures.append("no 6 m stop bar across the stand line at (30, -20)")
    # The plan outline: the longest aircraft polyline, ending where it starts.
    outline = max((e for e in polylines if e.dxf.layer == "STAND1_AIRCRAFT"), key=len, default=None)
    if outline is None or not (outline.closed or math.dist(points_of(outline)[0], points_of(outline)[-1]) < TOLERANCE):
        failures.append("the aircraft's outline is not closed")
    widths = [math.dist(*(points_of(e)[i] for i in (0, 3))) for e in polylines if e.closed and len(e) == 4]
    for width in (2.4, 2.25, 2.1):
        if sum(abs(w - width) < TOLERANCE for w in widths) < 2:
            failures.append(f"fewer than two tunnel boxes {width} m wide (parked and docked)")

    # Bellows: closed zig-zags of 26 points whose first and last points are the cab end's two corners.
    bellows = [points_of(e) for e in polylines if e.closed and len(e) == 26]
    if not any(e.dxf.layer == "STAND1_DOCKED_BRIDGES" for e in polylines if e.closed and len(e) == 26):
        failures.append("no docked bellows on STAND1_DOCKED_BRIDGES")
    cabs = [((p[0][0] + p[-1][0]) / 2, (p[0][1] + p[-1][1]) / 2) for p in bellows]
    if len(bellows) != 2:
        failures.append(f"{len(bellows)} bellows, not the parked and the docked cab's")
    if not any(math.dist(cab, door) < 1e-3 for cab in cabs):
        failures.append(f"no bellows start at the door {door}: {cabs}")

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
