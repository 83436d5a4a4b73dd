#!/usr/bin/python3
"""The lorry driven through the example roundabout, read back by an independent reader (python3-ezdxf).

Runs roundabout_drive in a scratch folder of its own and checks what it says of the lorry's overruns
against the DXF it writes: at least one place is named; every place named lies on one of the junction's
edges of the carriageway (the junction's own layer, beside its kerbs); wherever a line of the path's
drawing (its swept envelope and outlines) crosses such an edge, a named place lies within a vehicle length
of it, so that no overrun goes unsaid; and each warning marker is drawn beside a place named.

Usage: check_roundabout_drive.py <roundabout_drive program>
The exit code is 0 when everything holds, 1 with the failures listed.
"""
import math
import os
import re
import subprocess
import sys
import tempfile

import ezdxf

VEHICLE_LENGTH = 16.5  # metres: the tractor with semitrailer


def points_of(e):
    """The plan points of a lightweight polyline, closed ones closed again; bulges by their chords."""
    p = [(x, y) for x, y, *_ in e.get_points()]
    if e.closed and p:
        p.append(p[0])
    return p


def arc_points(e):
    """The plan points of an arc, stepped at most a quarter of a metre apart."""
    c, r = e.dxf.center, e.dxf.radius
    a0 = math.radians(e.dxf.start_angle)
    sweep = math.radians((e.dxf.end_angle - e.dxf.start_angle) % 360.0)
    n = max(1, math.ceil(sweep * r / 0.25))
    return [(c[0] + r * math.cos(a0 + sweep * i / n), c[1] + r * math.sin(a0 + sweep * i / n)) for i in range(n + 1)]


def crossing(a, b, c, d):
    """Where segment a-b crosses segment c-d, or None."""
    rx, ry, sx, sy = b[0] - a[0], b[1] - a[1], d[0] - c[0], d[1] - c[1]
    den = rx * sy - ry * sx
    if den == 0:
        return None
    qx, qy = c[0] - a[0], c[1] - a[1]
    t, u = (qx * sy - qy * sx) / den, (qx * ry - qy * rx) / den
    return (a[0] + t * rx, a[1] + t * ry) if 0 <= t <= 1 and 0 <= u <= 1 else None


def distance_to(p, line):
    best = math.inf
    for a, b in zip(line, line[1:]):
        l2 = (b[0] - a[0]) ** 2 + (b[1] - a[1]) ** 2
        t = 0 if l2 == 0 else max(0, min(1, ((p[0] - a[0]) * (b[0] - a[0]) + (p[1] - a[1]) * (b[1] - a[1])) / l2))
        best = min(best, math.dist(p, (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))))
    return best


def main():
    program = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        dxf = os.path.join(scratch, "RoundaboutDrive.dxf")
        run = subprocess.run([program, dxf], capture_output=True, text=True,
                             env=dict(os.environ, OSTR_FOLDER_ROOT=scratch), timeout=600)
        if run.returncode != 0:
            print(run.stdout, run.stderr)
            return 1
        said = re.search(r"^Swept envelope leaves the carriageway: (\d+) warnings(.*)$", run.stdout, re.M)
        if not said:
            print("no line on where the swept envelope leaves the carriageway:\n" + run.stdout)
            return 1
        places = [(float(x), float(y)) for x, y in re.findall(r"\((-?[\d.]+), (-?[\d.]+)\)", said.group(2))]
        if int(said.group(1)) != len(places) or not places:
            failures.append(f"{said.group(1)} warnings said, {len(places)} places named")
        doc = ezdxf.readfile(dxf)
        # The carriageway's edges lie on the junction's own layer, the one its kerb layer is named after.
        base = {e.dxf.layer[:-len("KERBS")] for e in doc.modelspace() if e.dxf.layer.upper().endswith("KERBS")}
        # The central island: the smallest circle on the kerb layer; lines reaching into it (the arms'
        # alignments) are no edges.
        circles = [e for e in doc.modelspace().query("CIRCLE") if e.dxf.layer.upper().endswith("KERBS")]
        island = min(circles, key=lambda c: c.dxf.radius) if circles else None
        kerbs = [points_of(e) for e in doc.modelspace().query("LWPOLYLINE") if e.dxf.layer in base]
        kerbs += [arc_points(e) for e in doc.modelspace().query("ARC") if e.dxf.layer in base]
        if island is None:
            failures.append("no central island on the kerb layer")
        else:
            centre = (island.dxf.center[0], island.dxf.center[1])
            kerbs = [k for k in kerbs if min(math.dist(p, centre) for p in k) > island.dxf.radius]
        path = [points_of(e) for e in doc.modelspace().query("LWPOLYLINE") if e.dxf.layer.upper().startswith("OST")]
        if not kerbs or not path:
            failures.append(f"{len(kerbs)} kerb lines and {len(path)} path lines in the drawing")
        # Each warning marker (a closed triangle on the path's layer) stands by a place named, not at
        # the drawing's origin: the markers are placed where their warnings are.
        markers = [line for line in path if len(line) == 4 and line[0] == line[-1]]
        if len(markers) < len(places):
            failures.append(f"{len(markers)} warning markers drawn for {len(places)} places named")
        for m in markers:
            c = (sum(x for x, _ in m[:3]) / 3, sum(y for _, y in m[:3]) / 3)
            if min((math.dist(c, p) for p in places), default=math.inf) > 10.0:
                failures.append(f"a warning marker at ({c[0]:.1f}, {c[1]:.1f}) stands by no place named")
        for p in places:
            # The places are printed to a decimetre.
            if min((distance_to(p, k) for k in kerbs), default=math.inf) > 0.1:
                failures.append(f"the place {p} named lies on no edge of the carriageway")
        for line in path:
            for a, b in zip(line, line[1:]):
                for kerb in kerbs:
                    for c, d in zip(kerb, kerb[1:]):
                        x = crossing(a, b, c, d)
                        if x and min((math.dist(x, p) for p in places), default=math.inf) > VEHICLE_LENGTH:
                            failures.append(f"the path's drawing crosses a kerb at ({x[0]:.1f}, {x[1]:.1f}), "
                                            "far from every place named")
    for f in sorted(set(failures)):
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
