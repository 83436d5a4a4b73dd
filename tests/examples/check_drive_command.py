#!/usr/bin/python3
"""The drive command end to end, checked against the script's picks and read back by python3-ezdxf.

Runs drive_library in a scratch folder of its own (a vehicle library with a tractor and semitrailer),
then the stand-in full host vendrak with examples/drive.scr there: the drive command chooses the vehicle,
places it by the two picks after the vehicle line and drives it by the cursor samples ("~x,y") and picks
that follow, up to the empty line (Enter). Checks the listed path against the script: one manoeuvre per
pick; a length no shorter than the straight line from the placement through the picks and not much
longer; at least a step per metre. Checks the DXF (no audit errors, the path as one entity of the
program's class) and that the SVG draws the path, and that the animation that follows left references.

Usage: check_drive_command.py <drive_library program> <vendrak program> <script>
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


def picks_of(script):
    """The placement point and the driving picks of the script, in order."""
    lines = [line.rstrip("\n") for line in script.splitlines()]
    start = next(i for i, line in enumerate(lines) if line.startswith("@SelectVehicle")) + 1
    place = tuple(float(v) for v in lines[start].split(","))
    picks = []
    for line in lines[start + 2:]:
        if line == "":
            break
        if not line.startswith("~"):
            picks.append(tuple(float(v) for v in line.split(",")))
    return place, picks


def main(drive_library, vendrak, script):
    drive_library, vendrak, script = (os.path.abspath(p) for p in (drive_library, vendrak, script))
    with open(script, encoding="utf-8") as f:
        place, picks = picks_of(f.read())
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        env = dict(os.environ, OSTR_FOLDER_ROOT=scratch)
        run = subprocess.run([drive_library, os.path.join(scratch, "DriveLibrary.osl")], capture_output=True,
                             text=True, env=env, timeout=600)
        if run.returncode != 0:
            print(f"drive_library failed ({run.returncode}):\n{run.stdout}{run.stderr}")
            return 1
        shutil.copy(script, os.path.join(scratch, "drive.scr"))
        host = subprocess.run([vendrak, "--script", "drive.scr"], capture_output=True, text=True, env=env,
                              cwd=scratch, timeout=600)
        if host.returncode != 0:
            print(f"vendrak failed ({host.returncode}):\n{host.stdout}{host.stderr}")
            return 1
        doc = ezdxf.readfile(os.path.join(scratch, "DrivePath.dxf"))
        animated = ezdxf.readfile(os.path.join(scratch, "Drive.dxf"))
        with open(os.path.join(scratch, "DrivePath.svg"), encoding="utf-8") as f:
            svg = f.read()

    listed = {key: float(value) for key, value in re.findall(
        r"(Number of Maneuvers|Number of Steps|Path Length)\s*:\s*([\d.]+)", host.stdout)}
    if len(listed) != 3:
        print(f"the path was not listed:\n{host.stdout}")
        return 1
    if listed["Number of Maneuvers"] != len(picks):
        failures.append(f"{listed['Number of Maneuvers']:g} manoeuvres for {len(picks)} picks")
    straight = sum(math.dist(a, b) for a, b in zip([place] + picks, picks))
    if not straight - 1e-6 <= listed["Path Length"] <= 1.1 * straight:
        failures.append(f"path length {listed['Path Length']} m, the picks' straight line {straight:.3f} m")
    if listed["Number of Steps"] < listed["Path Length"]:
        failures.append(f"{listed['Number of Steps']:g} steps over {listed['Path Length']} m")
    auditor = doc.audit()
    if auditor.has_errors:
        failures.append(f"{len(auditor.errors)} audit errors")
    kinds = [e.dxftype() for e in doc.modelspace()]
    if kinds != ["PelorinPath"]:
        failures.append(f"model space holds {kinds}")
    if svg.count("<polyline") == 0:
        failures.append("the SVG draws no path")
    if not any(e.dxftype() == "INSERT" for e in animated.modelspace()):
        failures.append("the animation left no references")

    for failure in failures:
        print(failure)
    print(f"{len(picks)} picks, {listed['Number of Maneuvers']:g} manoeuvres, {listed['Path Length']} m: " +
          ("checked" if not failures else "FAILED"))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
