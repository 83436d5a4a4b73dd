#!/usr/bin/python3
"""Probes of the hosts and example programs on a newcomer's inputs: options of a command's prompt chosen by
keyword in a script, the files the programs are told to write where they cannot, and the model-exchange
roundabout import on records of the probe's own (sizes, lanes, turned, moved, mirrored, in feet), checked by
the probe's own geometry of what is drawn.

Usage: check_host_claims_probe.py <group> <bin folder> <examples folder>
Exit code 0 when everything holds, 1 with the failures listed.
"""
import math
import os
import re
import subprocess
import sys
import tempfile

GUID = "{5C0F1E2A-7B3D-4E8F-9A61-2D4C8B7E0F13}"
FOOT = 0.3048
NOISE = re.compile(r"^(Loading |Pelorin|ostr220|ostc220|Drawing closed|engine shut down|DLLSettings|block:|"
                   r"version:|product:|CLAY details|DB details|text 10568|New drawing|\s*$)")


class Probe:
    def __init__(self, bin_folder, examples, folder):
        self.bin, self.examples, self.folder = bin_folder, examples, folder
        self.failures = []

    def expect(self, what, got, want):
        if got != want:
            self.failures.append(f"{what}: expected {want!r}, got {got!r}")

    def write(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(data)
        return path

    def run(self, program, *arguments, cwd=None):
        env = dict(os.environ, OSTR_FOLDER_ROOT=cwd or self.folder)
        done = subprocess.run([os.path.join(self.bin, program), *arguments], cwd=cwd or self.folder, env=env,
                              capture_output=True, text=True, timeout=300)
        return done.returncode, done.stdout + done.stderr


def said(output):
    return [line for line in output.splitlines() if not NOISE.match(line)]


# ---- options of a prompt by keyword ---------------------------------------------------------------------

PLACE = "NEW\nquroDriveAuto\n@SelectVehicle DriveLibrary.osl Tractor with semitrailer\n"
DRIVEN = PLACE + "0,0\n<0\n25,0\n45,8\n\n"
# Lengths of the path by this probe's geometry: 25 m straight, then the tractor's track from (25,0) heading
# east to (45,8) as the engine's drive turns it (46.82 m as driven without options, read once and kept).
FULL, FIRST = "46.82", "25.00"


def path_length(output):
    found = re.findall(r"Path Length: ([0-9.]+)m", output)
    return f"{float(found[-1]):.2f}" if found else None


def library(p):
    p.run("drive_library", os.path.join(p.folder, "DriveLibrary.osl"))


KEYWORDS = (
    # the drive's drag
    ("drag ZoomIn", PLACE + "0,0\n<0\n25,0\nZoomIn\n45,8\n\nLIST\n", FULL),
    ("drag ZoomOut AutoPan", PLACE + "0,0\n<0\n25,0\nZoomOut\nAutoPan\n45,8\n\nLIST\n", FULL),
    ("drag Click Bearing", PLACE + "0,0\n<0\n25,0\nBearing\nClick\n45,8\n\nLIST\n", FULL),
    ("drag Model Properties Reports", PLACE + "0,0\n<0\n25,0\nModel\nProperties\nReports\n45,8\n\nLIST\n", FULL),
    ("drag ClickUndo", PLACE + "0,0\n<0\n25,0\n45,8\nClickUndo\n\nLIST\n", FIRST),
    ("drag Exit", PLACE + "0,0\n<0\n25,0\n45,8\nExit\nLIST\n", FULL),
    # placing the vehicle
    ("place ZoomIn ZoomOut Location", PLACE + "ZoomIn\nZoomOut\nLocation\n0,0\n<0\n25,0\n\nLIST\n", FIRST),
    ("place Heading Steering Articulation Model", PLACE + "0,0\nHeading\nSteering\nArticulation\nModel\n<0\n25,0\n\nLIST\n", FIRST),
    # a position on the path (the trim's)
    ("trim EndOfPath", DRIVEN + "quroPathTrimToEnd\nEndOfPath\n25,0\nLIST\n", FULL),
    ("trim StartOfSection", DRIVEN + "quroPathTrimToEnd\nStartOfSection\n25,0\nLIST\n", FIRST),
    ("trim ZoomIn ZoomOut Pan", DRIVEN + "quroPathTrimToEnd\nZoomIn\nZoomOut\nPan\n25,0\nLIST\n", FIRST))


def keywords(p, prefixes):
    """Options each prompt offers, chosen by keyword: the script goes on and the path is what they made."""
    library(p)
    for name, text, length in KEYWORDS:
        if not name.startswith(prefixes):
            continue
        code, out = p.run("vendrak", "--script", p.write("k.scr", text))
        p.expect(name, (code, said(out)[-1:], path_length(out)), (0, ["1 objects in model space."], length))


def group_keywords_drag(p):
    keywords(p, ("drag",))


def group_keywords_place_trim(p):
    keywords(p, ("place", "trim"))


def group_keywords_said(p):
    """A keyword the prompt does not offer names the command and its prompt and stops the script; an offered
    option that leaves the command undone says so. Each stops the script (exit code 2)."""
    library(p)
    for name, text, line in (
            ("drag Leave", DRIVEN.replace("45,8\n\n", "Leave\n45,8\n\n") + "LIST\n",
             '"Leave" is not a point, an angle or an option of this prompt (quroDriveAuto: "Next point of the drive").'),
            ("place Bogus", PLACE + "Bogus\n0,0\n<0\n25,0\n\nLIST\n",
             '"Bogus" is not a point, an angle or an option of this prompt (quroDriveAuto: "Position the vehicle on the path").'),
            ("trim Bogus", DRIVEN + "quroPathTrimToEnd\nBogus\n25,0\nLIST\n",
             '"Bogus" is not a point, an angle or an option of this prompt (quroPathTrimToEnd: "New end of the path").')):
        code, out = p.run("vendrak", "--script", p.write("k.scr", text))
        p.expect(name, (code, said(out)[-1:]), (2, [line]))
    # Offered options that end the command undone: something must be said before exit code 2.
    for name, text in (("place Exit", PLACE + "Exit\nLINE\n0,5\n9,5\nLIST\n"),
                       ("trim Accept", DRIVEN + "quroPathTrimToEnd\nAccept\nLIST\n")):
        code, out = p.run("vendrak", "--script", p.write("k.scr", text))
        p.expect(f"{name} says why it stops", (code, said(out)[-1:] != ["Pelorin has set the host variables INDEXCTL=3."]),
                 (2, True))


def group_keywords_edit(p):
    """The path edit's options (Exit, TrimToEnd) chosen by keyword after quroPathEdit on the selected path, and
    after quroPathEditTarget's pick of a joint: the edit ends and the script goes on."""
    library(p)
    for name, text, length in (
            ("edit Exit", DRIVEN + "quroPathEdit\nExit\nLIST\n", FULL),
            ("edit TrimToEnd", DRIVEN + "quroPathEdit\nTrimToEnd\n25,0\nExit\nLIST\n", FIRST),
            ("edit target Exit", DRIVEN + "quroPathEditTarget\n25,0\nExit\nLIST\n", FULL)):
        code, out = p.run("vendrak", "--script", p.write("k.scr", text))
        p.expect(name, (code, said(out)[-1:], path_length(out)), (0, ["1 objects in model space."], length))


# ---- outputs that cannot be written ---------------------------------------------------------------------

def refused(p, what, code, out, path, reason, leftovers):
    lines = said(out)
    p.expect(f"{what} -> {path}", (code, lines[-1:] if lines else lines), (1, [f"{path}: cannot be written: {reason}"]))
    p.expect(f"{what} left nothing", sorted(os.listdir(leftovers)), [])


def outputs(p):
    long_name = os.path.join(p.folder, "out", "n" * 300 + ".dxf")
    return (("/proc/x.dxf", "No such file or directory"),
            ("/etc/hostname/x.dxf", "/etc/hostname is a file, not a folder"),
            (os.path.join(p.folder, "out", "none", "x.dxf"), f"the folder {os.path.join(p.folder, 'out', 'none')} does not exist"),
            (os.path.join(p.folder, "out"), "it is a folder"),
            ("/dev/full", "it is not a plain file")), long_name


def programs(p, path):
    e = p.examples
    return (("swept_path", (os.path.join(e, "sample_path.txt"), os.path.join(e, "drive_script.txt"),
                            os.path.join(e, "corridor.txt"), path)),
            ("parking_layout", (path,)), ("airport_stand", (path,)), ("roundabout", (path,)),
            ("roundabout_drive", (path,)), ("drive_library", (path,)),
            ("vdcoreconsole", ("--dxf", path)), ("vdcoreconsole", ("--library", path)))


def run_refused(p, cases):
    out_folder = os.path.join(p.folder, "out")
    os.mkdir(out_folder)
    for path, reason in cases:
        for program, arguments in programs(p, path):
            work = tempfile.mkdtemp(dir=p.folder)
            code, out = p.run(program, *arguments, cwd=work)
            refused(p, f"{program} {arguments[:-1]}", code, out, path, reason, out_folder)


def group_unwritable(p):
    cases, _ = outputs(p)
    run_refused(p, cases)


def group_unwritable_long_name(p):
    # A name longer than the system takes (300 characters) in a folder that takes files.
    _, long_name = outputs(p)
    run_refused(p, ((long_name, "File name too long"),))


# ---- the model-exchange import ----------------------------------------------------------------------------

def record(examples, **changes):
    text = open(os.path.join(examples, "kmx", "roundabout.kmx"), encoding="utf-8").read()
    for key, value in changes.items():
        text = re.sub(rf"(?m)^{key}=.*$", f"{key}={value}", text) if value is not None else \
            re.sub(rf"(?m)^{key}=.*\n", "", text)
    return text


def set_in_arm(text, arm, key, value):
    at = text.index(f"[Arm{arm}]")
    end = text.find("\n[", at + 1)
    end = len(text) if end < 0 else end
    return text[:at] + re.sub(rf"(?m)^{key}=.*$", f"{key}={value}", text[at:end]) + text[end:]


def transformed(p, name, turn_deg=0.0, shift=(0.0, 0.0), mirror=False, scale=1.0, units="2", rec=None):
    """The example's civil drawing, ground and record, each point x, y mapped by
    (mirror x about 200) -> turn about (200, 200) -> scale about the origin -> shift."""
    c, s = math.cos(math.radians(turn_deg)), math.sin(math.radians(turn_deg))

    def map_point(x, y):
        x, y = float(x), float(y)
        if mirror:
            x = 400 - x
        x, y = 200 + (x - 200) * c - (y - 200) * s, 200 + (x - 200) * s + (y - 200) * c
        return x * scale + shift[0], y * scale + shift[1]

    def fmt(v):
        return f"{v:.6f}"

    civil = open(os.path.join(p.examples, "kmx", "crossroads.civil")).read()
    civil = civil.replace("settings 2 185 0", f"settings {units} 185 0")

    def line(m):
        v = m.group(1).split()
        a, b = map_point(v[0], v[1]), map_point(v[2], v[3])
        return "line " + " ".join(fmt(t) for t in (*a, *b))
    civil = re.sub(r"(?m)^line (.*)$", line, civil)
    civil = re.sub(r"(?m)^tangent (\S+) (\S+) (\S+) (\S+)$",
                   lambda m: f"tangent {fmt(float(m.group(1)) * scale)} {m.group(2)} {fmt(float(m.group(3)) * scale)} {m.group(4)}", civil)
    # A level ground under the turned and mirrored roads: a larger square keeps them on it.
    corners = [map_point(x, y) for x, y in ((-400, -400), (800, -400), (800, 800), (-400, 800))]
    mesh = "".join(f"v {fmt(x)} {fmt(y)} 52\n" for x, y in corners) + "f 1 2 3\nf 1 3 4\n"
    p.write(name + ".mesh", mesh)
    civil_path = p.write(name + ".civil", civil.replace("ground.mesh", name + ".mesh"))
    text = rec if rec is not None else record(p.examples)
    cx, cy = map_point(200, 200)
    text = re.sub(r"(?m)^CentreX=.*$", f"CentreX={fmt(cx)}", text)
    text = re.sub(r"(?m)^CentreY=.*$", f"CentreY={fmt(cy)}", text)
    text = re.sub(r"(?m)^OriginX=.*$", "OriginX=0", text)
    text = re.sub(r"(?m)^OriginY=.*$", "OriginY=0", text)
    points = re.findall(r"(?m)^BlendPointX=(\S+)\nBlendPointY=(\S+)$", text)
    for x, y in points:
        bx, by = map_point(x, y)
        text = text.replace(f"BlendPointX={x}\nBlendPointY={y}\n", f"BlendPointX={fmt(bx)}\nBlendPointY={fmt(by)}\n", 1)
    for key in ("CentreIslandDiameter", "ApronWidth", "KerbOffset", "ApproachLaneWidth", "ExitLaneWidth"):
        text = re.sub(rf"(?m)^{key}=(\S+)$", lambda m: f"{key}={fmt(float(m.group(1)) * scale)}", text)
    return text, civil_path, (cx, cy)


def kmx(p, name, text, civil=None):
    path = p.write(name + ".kmx", text)
    svg = os.path.join(p.folder, name + ".svg")
    civil = civil or os.path.join(p.examples, "kmx", "crossroads.civil")
    code, out = p.run("vdcoreconsole", "--civil", "--script", p.write(
        name + ".scr", f"NEW\nCIVILLOAD\n{civil}\nJUNCTIONSTANDARD\n{GUID}\nKMXIMPORT\n{path}\nLIST\nSVGOUT\n{svg}\n"))
    return code, out, svg


def arcs(svg, cx, cy, tolerance):
    """Radii of the drawn polylines (of at least 8 points) that keep one distance from (cx, cy)."""
    radii = []
    for m in re.finditer(r'<polyline points="([^"]*)"', open(svg).read()):
        pts = [tuple(map(float, q.split(","))) for q in m.group(1).split()]
        if len(pts) < 8:
            continue
        r = [math.hypot(x - cx, -y - cy) for x, y in pts]
        if max(r) - min(r) < tolerance:
            radii.append(sum(r) / len(r))
    return radii


def check_roundabout(p, name, text, civil, centre, island, apron, lanes, kerb, unit=1.0, arms=4):
    """Half the inscribed diameter to the kerbs by this probe's rule: half the island, the apron, the
    standard's 5 m circulatory lanes and the kerb offset (all in the drawing's unit)."""
    code, out, svg = kmx(p, name, text, civil)
    icd2 = island / 2 + apron + lanes * 5.0 / unit + kerb
    outer = icd2 - kerb
    apron_edge = island / 2 + apron
    p.expect(f"{name}: answered", (code, f"kpnInterOp_handleRoundabout: true, {arms} arm records" in out), (0, True))
    p.expect(f"{name}: yield-line warnings", [l for l in out.splitlines() if "yield" in l.lower()], [])
    if code:
        return
    p.expect(f"{name}: ICD/2 labels", re.findall(r"ICD/2: [^<]*", open(svg).read()), [f"ICD/2: {icd2:.3f}"] * arms)
    radii = arcs(svg, *centre, 0.002 * max(1.0, icd2 / 20))
    tol = 0.005 / unit if unit != 1.0 else 0.005
    beyond = [round(r, 3) for r in radii if r > icd2 + tol]
    p.expect(f"{name}: circles beyond the kerb circle {icd2:.3f}", beyond, [])
    p.expect(f"{name}: carriageway edge {outer:.3f} drawn", any(abs(r - outer) < tol for r in radii), True)
    crowns = sorted({round(r, 3) for r in radii if apron_edge + tol < r < outer - 0.1 / unit})
    p.expect(f"{name}: a crown inside the carriageway ({apron_edge:.3f}, {outer:.3f}) (circles {sorted({round(r, 3) for r in radii})})",
             len(crowns) >= 1, True)


def kmx_sizes(p, cases):
    for name, island, apron, lanes, kerb in cases:
        changes = dict(CentreIslandDiameter=island, ApronWidth=apron, CirculatoryLanes=lanes, KerbOffset=kerb)
        text, civil, centre = transformed(p, name, rec=record(p.examples, **changes))
        check_roundabout(p, name, text, civil, centre, island, apron, lanes, kerb)


def group_kmx_sizes(p):
    kmx_sizes(p, (("apron0_lanes3_kerb0", 20, 0, 3, 0), ("island40_lanes4", 40, 2, 4, 0.5),
                  ("island24_apron1_lanes2", 24, 1, 2, 0.5), ("island36_lanes3", 36, 2, 3, 0.5)))


def group_kmx_sizes_one_lane(p):
    # One circulatory lane: half the inscribed diameter 12.5 + 1.5 + 5 + 1 = 20, 8 + 3 + 5 + 0.25 = 16.25 and
    # 9 + 2 + 5 + 0.5 = 16.5.
    kmx_sizes(p, (("island25_apron1.5_lanes1_kerb1", 25, 1.5, 1, 1), ("island16_apron3_lanes1_kerb0.25", 16, 3, 1, 0.25),
                  ("island18_lanes1", 18, 2, 1, 0.5)))


def group_kmx_entry_lanes(p):
    # CirculatoryLanes 0: the standard's two lanes raised to the widest entry's three.
    text, civil, centre = transformed(p, "entry3", rec=set_in_arm(record(p.examples), 2, "EntryLanes", 3))
    check_roundabout(p, "entry3", text, civil, centre, 20, 2, 3, 0.5)
    # Three arms: the west arm left out.
    rec = record(p.examples)
    rec = rec[:rec.index("[Arm4]")]
    text, civil, centre = transformed(p, "three", rec=rec)
    check_roundabout(p, "three", text, civil, centre, 20, 2, 2, 0.5, arms=3)


def group_kmx_arms(p):
    """Records of one, two and three of the example's arms: without the north arm's two entry lanes the
    standard's single circulatory lane is taken."""
    base = record(p.examples)
    parts = re.split(r"(?m)^(?=\[Arm\d\])", base)
    for keys in (("KMX-ARM-N", "KMX-ARM-S"), ("KMX-ARM-N", "KMX-ARM-E"), ("KMX-ARM-N",), ("KMX-ARM-E", "KMX-ARM-S", "KMX-ARM-W")):
        arms = [a for a in parts[1:] if any(f"Identity={k}\n" in a for k in keys)]
        rec = parts[0] + "".join(re.sub(r"^\[Arm\d\]", f"[Arm{i}]", a) for i, a in enumerate(arms, 1))
        name = "arms_" + "_".join(k[-1] for k in keys)
        text, civil, centre = transformed(p, name, rec=rec)
        check_roundabout(p, name, text, civil, centre, 20, 2, 2 if "KMX-ARM-N" in keys else 1, 0.5, arms=len(arms))


def group_kmx_placed(p):
    far = 10_000_000.0
    for name, kwargs in (("turned30_far", dict(turn_deg=30, shift=(far, -far))),
                         ("mirrored", dict(mirror=True)),
                         ("turned90_mirrored", dict(turn_deg=90, mirror=True, shift=(0.5, 0.5)))):
        text, civil, centre = transformed(p, name, **kwargs)
        check_roundabout(p, name, text, civil, centre, 20, 2, 2, 0.5)


def group_kmx_feet(p):
    # The example in a drawing in feet: every length of the drawing and the record in feet.
    far = 10_000_000 / FOOT
    for name, kwargs in (("feet", {}), ("feet_turned45_far", dict(turn_deg=45, shift=(far, far)))):
        text, civil, centre = transformed(p, name, scale=1 / FOOT, units="30", **kwargs)
        check_roundabout(p, name, text, civil, centre, 20 / FOOT, 2 / FOOT, 2, 0.5 / FOOT, unit=FOOT)


def junctions(out):
    return out.count("Class: ostrJunction")


def group_kmx_twice(p):
    base = record(p.examples)
    lines = base.split("\n")
    # a key twice in an arm, and a section twice (the later one with the same name)
    at = lines.index("EntryLanes=1")
    key_twice = "\n".join(lines[:at + 1] + ["EntryLanes=3"] + lines[at + 1:])
    key_line = at + 1
    section_twice = base + "\n[Arm2]\nIdentity=KMX-ARM-X\n"
    arm2_line = lines.index("[Arm2]") + 1
    last_line = len(base.split("\n")) + 1
    for name, text, message in (
            ("key", key_twice, f'[Arm2] EntryLanes: given twice, on lines {key_line} and {key_line + 1} (a record holds each value once).'),
            ("section", section_twice, f"[Arm2] given twice, on lines {arm2_line} and {last_line} (a record holds each section once).")):
        code, out, _ = kmx(p, "twice_" + name, text)
        path = os.path.join(p.folder, f"twice_{name}.kmx")
        bad = [l for l in out.splitlines() if l.startswith("Cannot read")]
        p.expect(f"{name} given twice", (code, len(bad) == 1 and message in bad[0] and path in bad[0]), (2, True))
        if not (len(bad) == 1 and message in bad[0]):
            p.failures.append(f"  said: {bad}")
        p.expect(f"{name} given twice: junctions", junctions(out), 0)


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
