#!/usr/bin/python3
"""The drive command end to end, checked against the script's picks and read back by python3-ezdxf.

Runs drive_library in a scratch folder of its own (a vehicle library with a tractor and semitrailer),
then the stand-in full host vendrak with examples/drive.scr there: the drive command chooses the vehicle,
places it by the two picks after the vehicle line and drives it by the cursor samples ("~x,y") and picks
that follow, up to the empty line (Enter). Checks the listed path against the script: one manoeuvre per
pick; a length no shorter than the straight line from the placement through the picks and not much
longer; at least a step per metre. Checks the DXF (no audit errors, the path as one entity of the
program's class) and that the SVG draws the path, and that the animation that follows left references.
When the script then trims the path to end at a pick ("quroPathTrimToEnd", the path's own pick, the new
end), checks the second listing: shorter, and the manoeuvres and length of the drive up to that pick.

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


def trim_of(script):
    """The new end the script trims the path to, or None."""
    lines = [line.rstrip("\n") for line in script.splitlines()]
    if "quroPathTrimToEnd" not in lines:
        return None
    return tuple(float(v) for v in lines[lines.index("quroPathTrimToEnd") + 2].split(","))


def main(drive_library, vendrak, script):
    drive_library, vendrak, script = (os.path.abspath(p) for p in (drive_library, vendrak, script))
    with open(script, encoding="utf-8") as f:
        text = f.read()
    place, picks = picks_of(text)
    trim = trim_of(text)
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

    listings = []
    for key, value in re.findall(r"(Number of Maneuvers|Number of Steps|Path Length)\s*:\s*([\d.]+)", host.stdout):
        if not listings or key in listings[-1]:
            listings.append({})
        listings[-1][key] = float(value)
    if not listings or len(listings[0]) != 3 or len(listings) != (2 if trim else 1):
        print(f"the path was not listed as expected:\n{host.stdout}")
        return 1
    listed = listings[0]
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

    if trim:
        trimmed = listings[1]
        if not trimmed.get("Path Length", math.inf) < listed["Path Length"]:
            failures.append(f"trimmed path {trimmed.get('Path Length')} m, not shorter than {listed['Path Length']} m")
        if trim in picks:
            kept = picks[:picks.index(trim) + 1]
            straight = sum(math.dist(a, b) for a, b in zip([place] + kept, kept))
            if trimmed.get("Number of Maneuvers") != len(kept):
                failures.append(f"trimmed path: {trimmed.get('Number of Maneuvers')} manoeuvres for {len(kept)} picks")
            if not straight - 1e-6 <= trimmed.get("Path Length", 0.0) <= 1.1 * straight:
                failures.append(f"trimmed path {trimmed.get('Path Length')} m, "
                                f"the picks' straight line {straight:.3f} m")

    for failure in failures:
        print(failure)
    print(f"{len(picks)} picks, {listed['Number of Maneuvers']:g} manoeuvres, {listed['Path Length']} m" +
          (f", trimmed to {listings[1].get('Path Length')} m" if trim else "") + ": " +
          ("checked" if not failures else "FAILED"))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
