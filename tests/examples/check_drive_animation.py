#!/usr/bin/python3
"""The 3D animation of a driven path, end to end, read back by an independent reader (python3-ezdxf).

Runs drive_drawing in a scratch folder of its own (a tractor with semitrailer follows the sample
polyline; the drawing is saved as Drive.vdwg; the program prints every unit's location, angle and body
stretch at the path's end), then the stand-in full host vendrak with examples/drive.scr there (the path
selected, the animation command played in twelve frames and kept, the drawing drawn as SVG and written as
DXF). Checks the DXF: no audit errors; one body reference per unit, whose block holds a polygon mesh (and
3D faces) spanning the unit's body along its length, placed at the unit's end location turned by its
angle; wheel references whose blocks hold 3D faces and circles, each standing inside its unit's body
stretch; every reference on one layer that is on, while the path's own layer is off; and a non-empty SVG.

Usage: check_drive_animation.py <drive_drawing program> <vendrak program> <polyline file> <script>
The exit code is 0 when everything holds, 1 with the failures listed, 77 when ezdxf is missing.
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

try:
    import ezdxf
except ImportError:
    print("python3-ezdxf missing")
    sys.exit(77)

TOLERANCE = 1e-6


def block_kinds(doc, name):
    kinds = {}
    for e in doc.blocks.get(name):
        kind = e.dxftype()
        if kind == "POLYLINE":
            kind = e.get_mode()
        kinds[kind] = kinds.get(kind, 0) + 1
    return kinds


def mesh_extents(doc, name):
    xs, ys, zs = [], [], []
    for e in doc.blocks.get(name):
        if e.dxftype() == "POLYLINE" and e.get_mode() == "AcDbPolygonMesh":
            for v in e.vertices:
                x, y, z = v.dxf.location
                xs.append(x), ys.append(y), zs.append(z)
    return (min(xs), max(xs), min(ys), max(ys), min(zs), max(zs)) if xs else None


def layer_of(e):
    """The layer of an entity, also of one the reader keeps as tags (the program's own entities)."""
    if e.dxf.is_supported("layer"):
        return e.dxf.layer
    for subclass in e.xtags.subclasses:
        for tag in subclass:
            if tag.code == 8:
                return tag.value
    return None


def angle_difference(a, b):
    d = math.fmod(a - b, 2 * math.pi)
    return min(abs(d), 2 * math.pi - abs(d))


def main(drive_drawing, vendrak, polyline, script):
    drive_drawing, vendrak, polyline, script = (os.path.abspath(p) for p in (drive_drawing, vendrak, polyline, script))
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        env = dict(os.environ, OSTR_FOLDER_ROOT=scratch)
        run = subprocess.run([drive_drawing, polyline, os.path.join(scratch, "Drive.vdwg")], capture_output=True,
                             text=True, env=env, timeout=600)
        if run.returncode != 0:
            print(f"drive_drawing failed ({run.returncode}):\n{run.stdout}{run.stderr}")
            return 1
        units = [tuple(float(v) for v in m.groups()) for m in re.finditer(
            r"Unit \d+ at the end: \((-?[\d.]+), (-?[\d.]+)\), angle (-?[\d.]+), body (-?[\d.]+) to (-?[\d.]+) m",
            run.stdout)]
        if not units:
            print(f"no unit lines in the output:\n{run.stdout}")
            return 1
        shutil.copy(script, os.path.join(scratch, "drive.scr"))
        host = subprocess.run([vendrak, "--script", "drive.scr"], capture_output=True, text=True, env=env,
                              cwd=scratch, timeout=600)
        if host.returncode != 0:
            print(f"vendrak failed ({host.returncode}):\n{host.stdout}{host.stderr}")
            return 1
        doc = ezdxf.readfile(os.path.join(scratch, "Drive.dxf"))
        with open(os.path.join(scratch, "Drive.svg"), encoding="utf-8") as f:
            svg = f.read()

    auditor = doc.audit()
    if auditor.has_errors:
        failures.append(f"{len(auditor.errors)} audit errors")
    inserts = [e for e in doc.modelspace() if e.dxftype() == "INSERT"]
    bodies = [e for e in inserts if block_kinds(doc, e.dxf.name).get("AcDbPolygonMesh")]
    wheels = [e for e in inserts if e not in bodies]
    if len(bodies) != len(units):
        failures.append(f"{len(bodies)} body references for {len(units)} units")
    for (x, y, angle, front, rear), body in zip(units, bodies):
        p = body.matrix44().transform((0, 0, 0))
        if math.dist((p.x, p.y, p.z), (x, y, 0.0)) > 2e-6:  # printed to six decimals
            failures.append(f"body at ({p.x}, {p.y}, {p.z}), its unit at ({x}, {y}, 0)")
        if angle_difference(math.radians(body.dxf.rotation), angle) > 1e-6 or tuple(body.dxf.extrusion) != (0, 0, 1):
            failures.append(f"body turned by {body.dxf.rotation} degrees about {tuple(body.dxf.extrusion)}, "
                            f"its unit by {math.degrees(angle)}")
        kinds = block_kinds(doc, body.dxf.name)
        if not kinds.get("3DFACE"):
            failures.append(f"body block {body.dxf.name} has no 3D faces (caps): {kinds}")
        extents = mesh_extents(doc, body.dxf.name)
        if not extents or abs(extents[0] - front) > 1e-3 or abs(extents[1] - rear) > 1e-3:
            failures.append(f"body mesh along {extents[:2] if extents else None}, the unit's body {front} to {rear}")
        elif not (extents[2] < 0 < extents[3] and 0 <= extents[4] < extents[5]):
            failures.append(f"body mesh across {extents[2:4]} and up {extents[4:6]}")
    if not wheels:
        failures.append("no wheel references")
    for wheel in wheels:
        kinds = block_kinds(doc, wheel.dxf.name)
        if kinds.get("3DFACE", 0) < 75 or kinds.get("CIRCLE", 0) < 3:
            failures.append(f"wheel block {wheel.dxf.name} holds {kinds}")
        # Inside some unit's body stretch: along its axis between front and rear, within 2 m of it.
        p = wheel.matrix44().transform((0, 0, 0))
        inside = False
        for x, y, angle, front, rear in units:
            along = (p.x - x) * math.cos(angle) + (p.y - y) * math.sin(angle)
            across = -(p.x - x) * math.sin(angle) + (p.y - y) * math.cos(angle)
            inside = inside or (front - 1e-6 <= along <= rear + 1e-6 and abs(across) <= 2.0)
        if not inside:
            failures.append(f"wheel at ({p.x:.3f}, {p.y:.3f}) outside every body")
        # Its axle (the block's y axis) level and square to its unit's heading (no wheel here steers at
        # the path's end by more than a few degrees).
        axle = wheel.matrix44().transform_direction((0, 1, 0)).normalize()
        headings = [abs(axle.x * math.cos(a) + axle.y * math.sin(a)) for _, _, a, _, _ in units]
        if abs(axle.z) > 1e-6 or min(headings) > 0.1:
            failures.append(f"wheel axle along {tuple(axle)}")
    layers = {e.dxf.layer for e in inserts}
    if len(layers) != 1:
        failures.append(f"references on layers {sorted(layers)}")
    elif doc.layers.get(layers.pop()).is_off():
        failures.append("the animation layer is off")
    # The parking row the script lays beside the path stays on the current layer.
    paths = [e for e in doc.modelspace() if e.dxftype() not in ("INSERT", "PelorinParkingRow")]
    if not paths or any(not doc.layers.get(layer_of(e)).is_off() for e in paths):
        failures.append("the path's layer is not off")
    if svg.count("<polygon") + svg.count("<polyline") + svg.count("<circle") == 0:
        failures.append("the SVG draws nothing")

    for failure in failures:
        print(failure)
    print(f"{len(bodies)} bodies, {len(wheels)} wheels on one layer: " + ("checked" if not failures else "FAILED"))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
