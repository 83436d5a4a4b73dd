#!/usr/bin/python3
"""The example program's swept-path drawing read back by an independent reader (python3-ezdxf).

Runs swept_path on the sample polyline, the drive script and the sample corridor in a scratch folder of its own (every folder the engine uses lies
there) and checks the DXF it writes: every path entity on a layer of the engine's own (by layering convention
1: base name "OST01", report number, element word, direction word), each layer in the layer table, no
two identical entities, the followed line drawn on the path's own layer along the polyline (measured
against the polyline's own straight and arc segments), the vehicle named, no "-0" or "(Unnamed)" label, the envelope extents printed lying inside the drawing, the script run ending with result 1 and its path drawn beside the
swept path (beyond its envelope), the corridor drive reported with a path length, the parking row's bays printed and drawn on its own layers west of the
swept path, and the drawing in metres ($INSUNITS 6) once the writer writes the
variable.

Usage: check_swept_path.py <swept_path program> <polyline file> <script file> <corridor file> [insunits]
The exit code is 0 when everything holds, 1 with the failures listed, 77 (skipped) for "insunits" while
the writer does not write $INSUNITS yet.
"""
import math
import os
import re
import subprocess
import sys
import tempfile

import ezdxf

SKIPPED = 77
# The element words of the path's sub-reports and the direction words (the object enabler's tables).
ELEMENTS = ("Bodies|VerticalClearance|Load|JetTemp|JetVel|Noise|Visibility|Pantograph|Servicing|UserDef1|"
            "UserDef2|UserDef3|Chassis|Symbols|Text|Profile|Graph|Safety|SightLines|Clearance")
LAYER = re.compile(rf"^OST01(R\d\d(({ELEMENTS})(Fwd|Rev)?)?)?$")
PATH_LAYER = "OST01"
# The parking row's layers under layering convention 3: its bays and fittings, its construction lines.
PARKING_LAYERS = ("Bays", "BayConstruction")


def read_polyline(file):
    vertices = []
    with open(file, encoding="ascii") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                vertices.append(tuple(float(v) for v in line.replace(",", " ").split()))
    return vertices


def distance_to_segment(p, a, b, bulge):
    """Plan distance from p to the segment from a to b, straight or (bulge) a circular arc."""
    (ax, ay), (bx, by) = a, b
    if bulge == 0.0:
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((p[0] - ax) * dx + (p[1] - ay) * dy) / (dx * dx + dy * dy)))
        return math.dist(p, (ax + t * dx, ay + t * dy))
    # The arc's centre lies on the chord's perpendicular bisector; its sweep is 4 atan(bulge).
    chord = math.dist(a, b)
    sweep = 4.0 * math.atan(bulge)
    radius = chord / (2.0 * math.sin(abs(sweep) / 2.0))
    mx, my = (ax + bx) / 2.0, (ay + by) / 2.0
    off = radius * math.cos(abs(sweep) / 2.0) * (1 if bulge > 0 else -1)
    ux, uy = (bx - ax) / chord, (by - ay) / chord
    cx, cy = mx - uy * off, my + ux * off
    start = math.atan2(ay - cy, ax - cx)
    angle = (math.atan2(p[1] - cy, p[0] - cx) - start) * (1 if sweep > 0 else -1) % (2 * math.pi)
    if angle <= abs(sweep):
        return abs(math.dist(p, (cx, cy)) - radius)
    return min(math.dist(p, a), math.dist(p, b))


def distance_to_polyline(p, vertices):
    return min(distance_to_segment(p, v[:2], w[:2], v[2]) for v, w in zip(vertices, vertices[1:]))


def rounded(values):
    return tuple(round(v, 6) + 0.0 for v in values)


def geometry(e):
    """The entity's kind and shape, the same for the same entity drawn either way round."""
    kind = e.dxftype()
    if kind == "LINE":
        ends = sorted([rounded(e.dxf.start), rounded(e.dxf.end)])
        return (kind, *ends)
    if kind == "LWPOLYLINE":
        points = [rounded(p) for p in e.get_points("xyb")]
        # Reversed, a bulge changes sign and moves to the vertex before.
        reverse = [(x, y, -b) for (x, y, _), (_, _, b) in zip(points[::-1], points[::-1][1:] + [(0, 0, 0)])]
        reverse = [(x, y, b + 0.0) for x, y, b in reverse]
        return (kind, bool(e.closed), min(tuple(points), tuple(reverse)))
    if kind in ("POLYLINE",):
        points = [rounded(v.dxf.location) for v in e.vertices]
        return (kind, bool(e.is_closed), min(tuple(points), tuple(points[::-1])))
    if kind == "CIRCLE":
        return (kind, rounded(e.dxf.center), round(e.dxf.radius, 6))
    if kind == "ARC":
        return (kind, rounded(e.dxf.center), round(e.dxf.radius, 6), round(e.dxf.start_angle, 6),
                round(e.dxf.end_angle, 6))
    if kind in ("TEXT", "MTEXT"):
        return (kind, e.dxf.text if kind == "TEXT" else e.text, rounded(e.dxf.insert), round(e.dxf.char_height if
                kind == "MTEXT" else e.dxf.height, 6), round(e.dxf.rotation, 6))
    return (kind, e.dxf.handle)


def vertices_of(e):
    if e.dxftype() == "LWPOLYLINE":
        return [(x, y) for x, y in e.get_points("xy")]
    if e.dxftype() == "POLYLINE":
        return [(v.dxf.location.x, v.dxf.location.y) for v in e.vertices]
    if e.dxftype() == "LINE":
        return [(e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y)]
    return []


def main(program, polyline, script, corridor, insunits_only):
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        dxf = os.path.join(scratch, "SweptPath.dxf")
        run = subprocess.run([program, polyline, script, corridor, dxf], capture_output=True, text=True,
                             env=dict(os.environ, OSTR_FOLDER_ROOT=scratch), timeout=600)
        if run.returncode != 0:
            print(f"swept_path failed ({run.returncode}):\n{run.stdout}{run.stderr}")
            return 1
        doc = ezdxf.readfile(dxf)
        if insunits_only:
            if "$INSUNITS" not in doc.header:
                print("$INSUNITS is not written yet")
                return SKIPPED
            units = doc.header["$INSUNITS"]
            return 0 if units == 6 else print(f"$INSUNITS {units}, not 6 (metres)") or 1
        auditor = doc.audit()
        if auditor.has_errors:
            failures.append(f"{len(auditor.errors)} audit errors")
        out = run.stdout

    if "Vehicle: tractor with semitrailer, followed: 1" not in out:
        failures.append("the vehicle is not named in the program's output")
    entities = list(doc.modelspace())
    if len(entities) < 50:
        failures.append(f"only {len(entities)} entities")
    layers = {layer.dxf.name for layer in doc.layers}
    seen = {}
    parking = [e for e in entities if e.dxf.layer in PARKING_LAYERS]
    for e in entities:
        layer = e.dxf.layer
        if layer in PARKING_LAYERS:
            # Neighbouring bays share a side line, each drawing its own: repeats are the row's way.
            if layer not in layers:
                failures.append(f"layer {layer!r} of {e.dxftype()} {e.dxf.handle} is not in the layer table")
            continue
        if layer == "0" or not LAYER.match(layer):
            failures.append(f"{e.dxftype()} {e.dxf.handle} on layer {layer!r}, not one of the engine's")
        if layer not in layers:
            failures.append(f"layer {layer!r} of {e.dxftype()} {e.dxf.handle} is not in the layer table")
        key = (layer, e.dxf.color, e.dxf.linetype, geometry(e))
        if key in seen:
            failures.append(f"{e.dxftype()} {e.dxf.handle} repeats {seen[key]} on {layer!r}")
        seen.setdefault(key, e.dxf.handle)
    for word in ("Bodies", "Graph", "SightLines"):
        if not any(re.match(rf"^OST01R\d\d{word}", layer) for layer in layers):
            failures.append(f"no {word} layer among {sorted(layers)}")
    if any("-0" == t or re.search(r"(^|[^0-9.])-0(\.0+)?(?![0-9.])", t) for t in
           (e.dxf.text for e in entities if e.dxftype() == "TEXT")):
        failures.append("a label shows -0")
    if any("(Unnamed)" in e.dxf.text for e in entities if e.dxftype() == "TEXT"):
        failures.append("a label shows (Unnamed)")

    # The followed line: one entity on the path's own layer from the polyline's start to within a step
    # (0.25 m) of its end, every vertex on the polyline.
    wanted = read_polyline(polyline)
    drawn = [vertices_of(e) for e in entities if e.dxf.layer == PATH_LAYER]
    if not any(len(line) > 2 and math.dist(line[0], wanted[0][:2]) < 1e-3 and
               math.dist(line[-1], wanted[-1][:2]) <= 0.25 + 1e-3 and
               all(distance_to_polyline(p, wanted) < 1e-3 for p in line) for line in drawn):
        failures.append(f"no line on {PATH_LAYER!r} follows the polyline from its start to its end")

    # The printed envelope extents: a box inside the drawing, not the drawing's box.
    match = re.search(r"Envelope extents: \(([-0-9.]+), ([-0-9.]+)\) to \(([-0-9.]+), ([-0-9.]+)\)", out)
    envelope = None
    if not match:
        failures.append("no envelope extents printed")
    else:
        x0, y0, x1, y1 = envelope = tuple(float(v) for v in match.groups())
        graph = [p for e in entities if e.dxf.layer.endswith("Graph") for p in vertices_of(e)]
        if not (x0 < x1 and y0 < y1):
            failures.append(f"envelope extents {match.group(0)} are no box")
        if graph and min(y for _, y in graph) >= y0:
            failures.append("the envelope extents take in the steering graph")
        # The scripted path: its run ended with 1 and it is drawn beside the swept path.
        if not re.search(r"^Script .*: run result 1, ", out, re.M):
            failures.append("the script run did not end with result 1")
        beside = [p for e in entities if not e.dxf.layer.endswith("Graph") for p in vertices_of(e) if p[0] > x1 + 5.0]
        if len(beside) < 10:
            failures.append("no path drawn beside the swept path")

    # The parking row: its bays printed, drawn on its own layers west of the swept path (beyond its
    # envelope).
    match = re.search(r"^Corridor .*: .* path length (\d+\.\d+) m$", out, re.M)
    if not match or float(match.group(1)) <= 0.0:
        failures.append("no corridor drive with a path length printed")
    match = re.search(r"^Parking bays: (\d+)$", out, re.M)
    if not match or int(match.group(1)) == 0:
        failures.append("no parking bays printed")
    elif len(parking) < int(match.group(1)):
        failures.append(f"{len(parking)} parking entities for {match.group(1)} bays")
    elif envelope:
        west = envelope[0] - 1.0
        if any(x >= west for e in parking for x, _ in vertices_of(e)):
            failures.append("the parking row is not drawn beside the swept path")

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) not in (5, 6) or (len(sys.argv) == 6 and sys.argv[5] != "insunits"):
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], len(sys.argv) == 6))
