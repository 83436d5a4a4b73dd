#!/usr/bin/python3
"""Probes of the host programs on the mistakes a first user makes, and of the model-exchange roundabout import
on edited records, checked by this script's own reading of what the programs print and draw.

Each group runs in a scratch folder of its own (OSTR_FOLDER_ROOT there). The import groups read the drawing's
SVG (circles as polylines about the roundabout's centre) and measure the radii themselves.

Usage: check_host_mistakes_probe.py <group> <bin folder> <examples folder>
Groups: scripts, scripts_cut_short, scripts_cancel, drive_library, bad_answer_names_prompt, cancel_before_anything,
junction_pool_folder, kmx_example, kmx_lanes1, kmx_lanes3, kmx_lanes4, kmx_no_lanes_key, kmx_level, kmx_no_apron,
kmx_far_origin, kmx_far, kmx_refusals, kmx_record_refusals, kmx_unformed, kmx_oversized_record.
  bad_answer_names_prompt  a bad answer at a host prompt names its command and prompt and stops the script.
  cancel_before_anything   *CANCEL* at the first prompt of quroDriveAuto or quroNewParkingRow leaves the
      command undone: the script stops with exit code 2.
  junction_pool_folder     junction_pool given a folder it cannot make says why before any work (exit code 1).
  kmx_oversized_record     a roundabout record over 8 MiB is refused for its size.
Exit code 0 when everything holds, 1 with the failures listed.
"""
import math
import os
import re
import resource
import subprocess
import sys
import tempfile
import time

GUID = "{5C0F1E2A-7B3D-4E8F-9A61-2D4C8B7E0F13}"


class Probe:
    def __init__(self, bin_folder, examples, folder):
        self.bin, self.examples, self.folder = bin_folder, examples, folder
        self.failures = []

    def expect(self, what, got, want):
        if got != want:
            self.failures.append(f"{what}: expected {want!r}, got {got!r}")

    def write(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return path

    def host(self, program, *arguments, limit_memory=False):
        env = dict(os.environ, OSTR_FOLDER_ROOT=self.folder)

        # A sanitized build reserves its shadow memory up front: no address-space limit there.
        sanitized = "ASAN_OPTIONS" in os.environ

        def limit():
            if limit_memory and not sanitized:
                resource.setrlimit(resource.RLIMIT_AS, (3_000_000 * 1024, 3_000_000 * 1024))

        start = time.monotonic()
        run = subprocess.run([os.path.join(self.bin, program), *arguments], cwd=self.folder, env=env,
                             capture_output=True, text=True, timeout=120, preexec_fn=limit)
        return run.returncode, run.stdout + run.stderr, time.monotonic() - start

    def script(self, name, text, program="vendrak"):
        return self.host(program, "--script", self.write(name, text))


# Lines the hosts print around every script: loading, start-up and unloading.
NOISE = re.compile(r"^(Loading |Pelorin|ostr220|ostc220|Drawing closed|engine shut down|DLLSettings|block:|"
                   r"version:|product:|CLAY details|DB details|text 10568|\s*$)")


def said(output):
    return [line for line in output.splitlines() if not NOISE.match(line)]


def group_scripts(p):
    code, out, _ = p.host("vendrak", "--script", os.path.join(p.folder, "nothere.scr"))
    p.expect("missing script", (code, said(out)[-1:]),
             (2, [f'Cannot read the script "{os.path.join(p.folder, "nothere.scr")}": No such file or directory.']))
    os.mkdir(os.path.join(p.folder, "folder.scr"))
    code, out, _ = p.host("vendrak", "--script", os.path.join(p.folder, "folder.scr"))
    p.expect("folder script", (code, said(out)[-1:]),
             (2, [f'Cannot read the script "{os.path.join(p.folder, "folder.scr")}": it is a folder.']))
    # A byte-order mark and CR LF: the same lines as the plain script.
    plain = "NEW\nLINE\n0,0\n10,0\nLIST\nQUIT\n"
    _, want, _ = p.script("plain.scr", plain)
    for name, data in (("bom.scr", b"\xef\xbb\xbf" + plain.replace("\n", "\r\n").encode()),
                       ("cr.scr", plain.replace("\n", "\r").encode())):
        code, out, _ = p.script(name, data)
        p.expect(name, (code, said(out)), (0, said(want)))
    # A second mark (the script saved twice by an editor that adds one) is no part of the command: named.
    code, out, _ = p.script("bom2.scr", b"\xef\xbb\xbf\xef\xbb\xbf" + plain.encode())
    p.expect("two byte-order marks", (code, said(out)[-1:]),
             (2, ['Unknown command "<U+FEFF>NEW": it holds a byte-order mark (U+FEFF), which editors do not show.']))


def group_scripts_cut_short(p):
    code, out, _ = p.script("mid.scr", "NEW\nLINE\n0,0\n")
    p.expect("ended mid-command", (code, said(out)[-1]), (2, 'The script ended while LINE was still asking "To point".'))
    code, out, _ = p.script("select.scr", "NEW\nLINE\n0,0\n10,0\nSELECT\n#ffff\nLIST\n")
    p.expect("SELECT #ffff", (code, said(out)[-1]), (2, "No object has the handle ffff."))


def group_scripts_cancel(p):
    for command, answers in (("LINE", "0,0\n"), ("CIRCLE", "0,0\n"), ("SAVEAS", ""), ("SELECT", ""), ("OPEN", "")):
        code, out, _ = p.script("cancel.scr", f"NEW\n{command}\n{answers}*CANCEL*\nLIST\n")
        p.expect(f"{command} cancelled", (code, said(out)[-1]), (2, f"{command} cancelled."))


def group_drive_library(p):
    library = os.path.join(p.folder, "DriveLibrary.osl")
    subprocess.run([os.path.join(p.bin, "drive_library"), library], cwd=p.folder, capture_output=True,
                   env=dict(os.environ, OSTR_FOLDER_ROOT=p.folder), check=True)
    drive = "NEW\nquroDriveAuto\n@SelectVehicle {lib} {vehicle}\n0,0\n<0\n25,0\n\nLIST\n"
    for lib, vehicle, message in (
            ("NoLib.osl", "Tractor with semitrailer", '[Select Vehicle] The vehicle library "NoLib.osl" cannot be opened.'),
            ("DriveLibrary.osl", "Tractor with semitrailr",
             '[Select Vehicle] The vehicle library "DriveLibrary.osl" has no vehicle "Tractor with semitrailr".')):
        code, out, _ = p.script("drive.scr", drive.format(lib=lib, vehicle=vehicle))
        p.expect(f"drive from {lib} / {vehicle}", (code, said(out)[-1]), (2, message))
    # *CANCEL* after a step of the drive keeps the path and the script goes on.
    code, out, _ = p.script("keep.scr", drive.format(lib="DriveLibrary.osl", vehicle="Tractor with semitrailer")
                            .replace("\n\nLIST", "\n*CANCEL*\nLIST"))
    p.expect("drive cancelled after a step", (code, said(out)[-1]), (0, "1 objects in model space."))


def group_bad_answer_names_prompt(p):
    code, out, _ = p.script("bad.scr", "NEW\nLINE\nabc\n10,0\nLIST\n")
    p.expect("bad point names its command", (code, "LINE" in said(out)[-1] and "From point" in said(out)[-1]), (2, True))


def group_cancel_before_anything(p):
    library = os.path.join(p.folder, "DriveLibrary.osl")
    subprocess.run([os.path.join(p.bin, "drive_library"), library], cwd=p.folder, capture_output=True,
                   env=dict(os.environ, OSTR_FOLDER_ROOT=p.folder), check=True)
    for name, text in (("drive", "NEW\nquroDriveAuto\n@SelectVehicle DriveLibrary.osl Tractor with semitrailer\n*CANCEL*\nLIST\n"),
                       ("row", "NEW\nquroNewParkingRow\n@ParkingLayoutExplorer 1\n0,-6\n*CANCEL*\nLIST\n")):
        code, out, _ = p.script(name + ".scr", text)
        p.expect(f"{name} cancelled before anything", code, 2)


def group_junction_pool_folder(p):
    blocker = p.write("file", "not a folder")
    code, out, _ = p.host("junction_pool", os.path.join(blocker, "pool"))
    p.expect("junction_pool on a folder under a file", (code, said(out)[-1:]),
             (1, [f"{os.path.join(blocker, 'pool')}: cannot be written: {blocker} is a file, not a folder"]))


# The model-exchange import: the example record, edited.
def record(examples, **changes):
    text = open(os.path.join(examples, "kmx", "roundabout.kmx"), encoding="utf-8").read()
    for key, value in changes.items():
        text = re.sub(rf"(?m)^{key}=.*$", f"{key}={value}", text) if value is not None else \
            re.sub(rf"(?m)^{key}=.*\n", "", text)
    return text


def kmx(p, name, text, civil=None):
    path = p.write(name + ".kmx", text)
    svg = os.path.join(p.folder, name + ".svg")
    civil = civil or os.path.join(p.examples, "kmx", "crossroads.civil")
    code, out, seconds = p.host("vdcoreconsole", "--civil", "--script", p.write(
        name + ".scr", f"NEW\nCIVILLOAD\n{civil}\nJUNCTIONSTANDARD\n{GUID}\nKMXIMPORT\n{path}\nSVGOUT\n{svg}\n"),
        limit_memory=True)
    if seconds > (60 if "ASAN_OPTIONS" in os.environ else 10):
        p.failures.append(f"{name}: the import took {seconds:.1f} s")
    return code, out, svg


def circles(svg, cx, cy, colour="#ffffff"):
    """Radii of the drawn polylines of that colour that keep one distance from (cx, cy) within 10 mm."""
    radii = set()
    for m in re.finditer(r'<polyline points="([^"]*)"[^>]*stroke="([^"]*)"', open(svg).read()):
        if m.group(2) != colour:
            continue
        points = [tuple(map(float, q.split(","))) for q in m.group(1).split()]
        if len(points) < 20:
            continue
        r = [math.hypot(x - cx, -y - cy) for x, y in points]
        if max(r) - min(r) < 0.01:
            radii.add(round(sum(r) / len(r), 3))
    return sorted(radii)


def near(p, what, got, want, tolerance=0.005):
    """Each wanted radius among those drawn, and none beyond the outer one and its kerb offset (0.5)."""
    if any(all(abs(g - w) > tolerance for g in got) for w in want) or max(got, default=0) > max(want) + 0.5 + tolerance:
        p.failures.append(f"{what}: expected {[round(w, 3) for w in want]}, got {got}")


def kmx_sizes(p, cases):
    # Island 20 m, apron 2 m, 5 m circulatory lanes of the standard, kerb offset 0.5 m: the circles drawn beyond
    # the apron edge (12) include the crown two thirds across the circulatory carriageway and the outer edge
    # 12 + 5 n, and none lies beyond it and the kerb offset.
    for name, changes, lanes in cases:
        code, out, svg = kmx(p, name, record(p.examples, **changes))
        p.expect(f"{name} imported", (code, "kpnInterOp_handleRoundabout: true, 4 arm records" in out), (0, True))
        if code:
            continue
        apron = 0 if "ApronWidth" in changes else 2
        outer = 10 + apron + 5 * lanes
        crown = 10 + apron + 5 * lanes * 2 / 3
        near(p, f"{name} circles", circles(svg, 200, 200), [crown, float(outer)])
        labels(p, name, svg, outer + 0.5)


def labels(p, name, svg, inscribed):
    """Each arm's capacity-model label reads the half inscribed diameter to the kerbs: the outer edge of the
    circulatory lanes and the kerb offset (0.5)."""
    p.expect(f"{name} ICD/2 labels", re.findall(r"ICD/2: [^<]*", open(svg).read()), [f"ICD/2: {inscribed:.3f}"] * 4)


# One import a group: an import takes several seconds under the sanitizers, many more on a busy machine.
def group_kmx_example(p):
    kmx_sizes(p, (("example", {}, 2),))


def group_kmx_lanes1(p):
    kmx_sizes(p, (("lanes1", {"CirculatoryLanes": 1}, 1),))


def group_kmx_lanes3(p):
    kmx_sizes(p, (("lanes3", {"CirculatoryLanes": 3}, 3),))


def group_kmx_lanes4(p):
    kmx_sizes(p, (("lanes4", {"CirculatoryLanes": 4}, 4),))


def group_kmx_no_lanes_key(p):
    kmx_sizes(p, (("no_lanes_key", {"CirculatoryLanes": None}, 2),))


def group_kmx_level(p):
    kmx_sizes(p, (("level", {"Crossfall": 0}, 2),))


def group_kmx_no_apron(p):
    kmx_sizes(p, (("no_apron", {"ApronWidth": None}, 2),))


def group_kmx_far_origin(p):
    # The centre and origin both 10,000 km out (the same centre less origin): the same circles.
    kmx_sizes(p, (("far_origin", {"CentreX": 10001200, "CentreY": 10001200, "OriginX": 10001000,
                                  "OriginY": 10001000}, 2),))


def group_kmx_far(p):
    # Everything 10,000 km away: the same circles.
    far = 10_000_000
    civil = open(os.path.join(p.examples, "kmx", "crossroads.civil")).read()
    civil = re.sub(r"(?m)^line (.*)$", lambda m: "line " + " ".join(str(int(v) + far) for v in m.group(1).split()), civil)
    mesh = open(os.path.join(p.examples, "kmx", "ground.mesh")).read()
    mesh = re.sub(r"(?m)^v (\S+) (\S+) ", lambda m: f"v {int(m.group(1)) + far} {int(m.group(2)) + far} ", mesh)
    p.write("far.mesh", mesh)
    civil_path = p.write("far.civil", civil.replace("ground.mesh", "far.mesh"))
    text = record(p.examples, CentreX=far + 200, CentreY=far + 200, OriginX=0, OriginY=0)
    text = re.sub(r"(?m)^(BlendPoint[XY])=(\S+)$", lambda m: f"{m.group(1)}={int(m.group(2)) + far}", text)
    code, out, svg = kmx(p, "far", text, civil_path)
    p.expect("far imported", code, 0)
    if code == 0:
        near(p, "far circles", circles(svg, far + 200, far + 200), [12 + 10 * 2 / 3, 22.0])
        labels(p, "far", svg, 22.5)


def group_kmx_refusals(p):
    for name, changes, message in (
            ("island_neg", {"CentreIslandDiameter": -20}, "CentreIslandDiameter -20 is out of range (0 to 160)"),
            ("island_huge", {"CentreIslandDiameter": "1e300"}, "CentreIslandDiameter 1e+300 is out of range (0 to 160)"),
            ("apron_neg", {"ApronWidth": -2}, "ApronWidth -2 is out of range (0 to 80)"),
            ("lanes_neg", {"CirculatoryLanes": -1}, "CirculatoryLanes -1 is out of range (0 to 4)"),
            ("kerb_neg", {"KerbOffset": -0.5}, "KerbOffset -0.5 is out of range (0 to 80)"),
            ("crossfall", {"Crossfall": 2.5}, "Crossfall 2.5 is out of range (-1 to 1)"),
            ("no_island", {"CentreIslandDiameter": None}, "[Roundabout] CentreIslandDiameter: missing (a value is required)."),
            ("nan", {"CentreIslandDiameter": "nan"}, "[Roundabout] CentreIslandDiameter: not a finite number."),
            ("comma", {"CentreIslandDiameter": "20,5"}, "[Roundabout] CentreIslandDiameter: not a number.")):
        code, out, _ = kmx(p, name, record(p.examples, **changes))
        p.expect(f"{name} refused naming the field", (code, message in out), (2, True))


def error_line(out):
    return [line for line in out.splitlines() if line.startswith(("ERROR", "Cannot read"))]


def group_kmx_record_refusals(p):
    """Records the import refuses before it builds anything, each said in one line naming what is wrong."""
    text = record(p.examples)
    north_five = re.sub(r"(?m)^EntryLanes=2$", "EntryLanes=5", text)
    given_twice = text.replace("CentreY=1200\n", "CentreY=1200\nCentreX=1300\n")
    for name, data, said_line, summary in (
            ("no_arms", text[:text.index("[Arm1]")],
             'ERROR roundabout "Crossroads Roundabout" skipped: its record holds no arm: a roundabout needs at least '
             'one arm record', "kpnInterOp_handleRoundabout: false, 0 arm records"),
            ("lanes5", record(p.examples, CirculatoryLanes=5),
             'ERROR roundabout "Crossroads Roundabout" skipped: CirculatoryLanes 5 is out of range (0 to 4): a '
             "roundabout's kerb circle holds at most 4 circulatory lanes", "kpnInterOp_handleRoundabout: false"),
            ("entry5", north_five,
             'ERROR roundabout "Crossroads Roundabout" skipped: CirculatoryLanes 0 takes the 5 circulatory lanes that '
             "EntryLanes 5 of arm \"KMX-ARM-N\" asks for, more than the 4 a roundabout's kerb circle holds",
             "kpnInterOp_handleRoundabout: false"),
            ("twice", given_twice,
             f'Cannot read the roundabout "{os.path.join(p.folder, "twice.kmx")}": [Roundabout] CentreX: given twice, '
             "on lines 8 and 10 (a record holds each value once).", None)):
        code, out, _ = kmx(p, name, data)
        p.expect(f"{name} refused", (code, error_line(out)), (2, [said_line]))
        if summary:
            p.expect(f"{name} answered false", summary in out, True)


def group_kmx_unformed(p):
    """Records whose kerbs the standard's radii cannot lay along their circle: built, saved for the user and
    answered false, the circle said by the record's fields."""
    west = record(p.examples)
    at = west.index("[Arm4]")
    west = west[:at] + west[at:].replace("EntryLanes=1", "EntryLanes=4", 1)
    for name, data, said_line in (
            ("island0", record(p.examples, CentreIslandDiameter=0),
             'ERROR roundabout "Crossroads Roundabout" not formed: the entry kerbs of 4 arms do not reach its inscribed '
             "circle (the standard's kerb radii are too large for it): its kerb circle of radius 12.5 (half of "
             'CentreIslandDiameter 0; ApronWidth 2; EntryLanes 2 of arm "KMX-ARM-N": 2 circulatory lanes, 10 across; '
             "KerbOffset 0.5): a larger circle or smaller kerb radii let them reach it; the roundabout is left in the "
             "drawing for mending"),
            ("west4", west,
             'ERROR roundabout "Crossroads Roundabout" not formed: the kerbs of arm "Arm 1 - West Road" (EntryLanes 4, '
             "ExitLanes 1) come 31.562 from its centre, off its inscribed circle of radius 32.500 (the standard's kerb "
             'radii do not fit it): its kerb circle of radius 32.5 (half of CentreIslandDiameter 20; ApronWidth 2; '
             'EntryLanes 4 of arm "KMX-ARM-W": 4 circulatory lanes, 20 across; KerbOffset 0.5); the roundabout is '
             'left in the drawing for mending')):
        code, out, _ = kmx(p, name, data)
        p.expect(f"{name} not formed", (code, error_line(out)), (2, [said_line]))
        p.expect(f"{name} answered false", "kpnInterOp_handleRoundabout: false, 4 arm records" in out, True)


def group_kmx_oversized_record(p):
    code, out, _ = kmx(p, "big", record(p.examples, Name="x" * 20_000_000))
    p.expect("oversized record refused for its size", (code, "no [Roundabout] section" in out), (2, False))


def main():
    group, bin_folder, examples = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        p = Probe(bin_folder, examples, folder)
        globals()["group_" + group](p)
    for failure in p.failures:
        print(failure)
    return 1 if p.failures else 0


if __name__ == "__main__":
    sys.exit(main())
