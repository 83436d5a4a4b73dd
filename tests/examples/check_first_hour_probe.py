#!/usr/bin/python3
"""Probes of what a first user meets: cancels and bad answers at the hosts' prompts, the example programs'
output folders, the picture program's pictures (measured on the PNG itself) and the size limit of a
model-exchange roundabout record. Each group runs in a scratch folder of its own (OSTR_FOLDER_ROOT there).

Usage: check_first_hour_probe.py <group> <bin folder> <examples folder>
Groups (kept as tests):
  cancel_drive, cancel_row, cancel_prompts  Esc before anything is made (the drive's first placement, a
                     kerb of fewer than two distinct points) stops the script (exit code 2); after something
                     is made the script goes on; Esc at a host prompt's value is a plain cancel.
  folders            junction_pool and civil_assemblies refuse a folder they cannot make before any work.
  picture_measured   render_dxf.py: a folder as the picture refused before the drawing is read, the size said
                     is the file's, the scale said is the one measured between drawn lines, the band below a
                     window holds nothing of the drawing, a text turned upside down comes out upright.
  record_size        a roundabout record of exactly 8 MiB is read; one byte more, or a 10 GiB sparse file,
                     is refused for its size.
  bad_number_names_prompt, bad_value_names_prompt  an answer a console prompt cannot take (not a point, not
                     a positive radius, not a pick; not a value for the variable, a view size that is not
                     positive) is said with the answer, the command and its prompt, and stops the script.
  empty_folder_name  junction_pool and civil_assemblies refuse an empty folder name (exit 1).
  text_over_lines    render_dxf.py on a 0.4 m grid of lines with a 0.5 m text in it: no place is clear of the
                     lines, and the summary counts the text across lines; in an open grid it is clear.
  picture_name       render_dxf.py refuses a picture name (main or close-up) that does not end in ".png", is a
                     folder or lies in no folder, before anything is drawn or written.
Exit code 0 when everything holds, 1 with the failures listed.
"""
import os
import re
import subprocess
import sys
import tempfile

PY = "/usr/bin/python3"
GUID = "{5C0F1E2A-7B3D-4E8F-9A61-2D4C8B7E0F13}"
NOISE = re.compile(r"^(Loading |Pelorin|ostr220|ostc220|Drawing closed|engine shut down|DLLSettings|block:|"
                   r"version:|product:|CLAY details|DB details|text 10568|\s*$)")


class Probe:
    def __init__(self, bin_folder, examples, folder):
        self.bin, self.examples, self.folder = bin_folder, examples, folder
        self.failures = []

    def expect(self, what, got, want):
        if got != want:
            self.failures.append(f"{what}: expected {want!r}, got {got!r}")

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return self.path(name)

    def run(self, argv, timeout=300):
        env = dict(os.environ, OSTR_FOLDER_ROOT=self.folder)
        r = subprocess.run(argv, cwd=self.folder, env=env, capture_output=True, text=True, timeout=timeout)
        return r.returncode, r.stdout + r.stderr

    def program(self, name, *arguments):
        return self.run([os.path.join(self.bin, name), *arguments])

    def script(self, text, program="vendrak", *options):
        code, out = self.program(program, *options, "--script", self.write("probe.scr", text))
        return code, [line for line in out.splitlines() if not NOISE.match(line)]


DRIVE = "NEW\nquroDriveAuto\n@SelectVehicle DriveLibrary.osl Tractor with semitrailer\n"
ROW = "NEW\nquroNewParkingRow\n@ParkingLayoutExplorer 1\n"


def cancels(p, cases, program="vendrak", *options):
    """Each (script, exit code, last line said); LIST after a kept object lists it."""
    for script, code, last in cases:
        got_code, said = p.script(script, program, *options)
        p.expect(script.replace("\n", "|"), (got_code, said[-1:]), (code, [last]))


def group_cancel_drive(p):
    p.program("drive_library", p.path("DriveLibrary.osl"))
    cancels(p, ((DRIVE + "*CANCEL*\nLIST\n", 2, "quroDriveAuto cancelled."),
                (DRIVE + "0,0\n<0\n25,0\n*CANCEL*\nLIST\n", 0, "1 objects in model space.")))


def group_cancel_row(p):
    cancels(p, ((ROW + "0,-6\n*CANCEL*\nLIST\n", 2, "quroNewParkingRow cancelled."),
                (ROW + "0,-6\n0,-6\n*CANCEL*\nLIST\n", 2, "quroNewParkingRow cancelled."),
                (ROW + "0,-6\n20,-6\n*CANCEL*\nLIST\n", 0, "1 objects in model space.")))


def group_cancel_prompts(p):
    cancels(p, (("NEW\nSETVAR\nVIEWSIZE\n*CANCEL*\nLIST\n", 2, "SETVAR cancelled."),
                ("NEW\nCIRCLE\n0,0\n*CANCEL*\nLIST\n", 2, "CIRCLE cancelled.")))
    cancels(p, (("NEW\nKMXIMPORT\n*CANCEL*\nLIST\n", 2, "KMXIMPORT cancelled."),), "vdcoreconsole", "--civil")


def group_bad_number_names_prompt(p):
    for script, want in (
            ("NEW\nLINE\nabc\n10,0\nLIST\n", '"abc" is not a point (LINE: "From point").'),
            ("NEW\nCIRCLE\nabc\n5\nLIST\n", '"abc" is not a point (CIRCLE: "Centre point").'),
            # The same rule for the answers that must be numbers or picks, and for a number the prompt
            # cannot take.
            ("NEW\nCIRCLE\n0,0\nabc\nLIST\n", '"abc" is not a positive number (CIRCLE: "Radius").'),
            ("NEW\nCIRCLE\n0,0\n#last\nLIST\n", '"#last" is not a positive number (CIRCLE: "Radius").'),
            ("NEW\nCIRCLE\n0,0\n1e999\nLIST\n", '"1e999" is not a positive number (CIRCLE: "Radius").'),
            ("NEW\nCIRCLE\n0,0\n0\nLIST\n", '"0" is not a positive number (CIRCLE: "Radius").'),
            ("NEW\nSELECT\nabc\nLIST\n", '"abc" is not a point or an object handle (SELECT: "Select objects").')):
        code, said = p.script(script)
        p.expect(script.replace("\n", "|"), (code, said[-1:]), (2, [want]))


def group_bad_value_names_prompt(p):
    for script, want in (
            ("NEW\nSETVAR\nVIEWSIZE\nabc\nLIST\n", '"abc" is not a value for VIEWSIZE (SETVAR: "New value").'),
            ("NEW\nSETVAR\nVIEWSIZE\n\nLIST\n", '"" is not a value for VIEWSIZE (SETVAR: "New value").'),
            ("NEW\nSETVAR\nVIEWSIZE\n-5\nGETVAR\nVIEWSIZE\n",
             '"-5" is not a value for VIEWSIZE (SETVAR: "New value").'),
            ("NEW\nSETVAR\nVIEWSIZE\n0\nGETVAR\nVIEWSIZE\n", '"0" is not a value for VIEWSIZE (SETVAR: "New value").'),
            ("NEW\nSETVAR\nGRIPSIZE\n2.5\nLIST\n", '"2.5" is not a value for GRIPSIZE (SETVAR: "New value").')):
        code, said = p.script(script)
        p.expect(script.replace("\n", "|"), (code, said[-1:]), (2, [want]))
    # What the prompts take goes on: the value is kept and the script runs on.
    for script, want in (("NEW\nCIRCLE\n0,0\n0.5\nLIST\n", "1 objects in model space."),
                         ("NEW\nSETVAR\nVIEWSIZE\n25\nGETVAR\nVIEWSIZE\n", "VIEWSIZE = 25")):
        code, said = p.script(script)
        p.expect(script.replace("\n", "|"), (code, said[-1:]), (0, [want]))


def group_folders(p):
    blocker = p.write("afile", "not a folder")
    for program in ("junction_pool", "civil_assemblies"):
        for target, message in ((os.path.join(blocker, "out"), f"{os.path.join(blocker, 'out')}: cannot be written: "
                                 f"{blocker} is a file, not a folder"),
                                (blocker, f"{blocker}: cannot be written: {blocker} is a file, not a folder")):
            code, out = p.program(program, target)
            p.expect(f"{program} {target}", (code, out.strip().splitlines()), (1, [message]))
        # A folder several levels down is made.
        deep = p.path(f"{program}/a/b")
        code, _ = p.program(program, deep)
        p.expect(f"{program} makes {deep}", (code, os.path.isdir(deep) and len(os.listdir(deep)) > 0), (0, True))


def group_empty_folder_name(p):
    for program in ("junction_pool", "civil_assemblies"):
        code, out = p.program(program, "")
        p.expect(f"{program} \"\"", (code, out.strip().splitlines()[-1:]),
                 (1, [": cannot be written: no folder name was given"]))


def grid_drawing(p, name, step, count, texts):
    """A red grid of lines `step` apart, `count` each way, and blue texts (text, x, y, height, rotation)."""
    code = (
        "import ezdxf, sys\n"
        "doc = ezdxf.new('R2010'); msp = doc.modelspace()\n"
        f"step, n = {step}, {count}\n"
        "for i in range(n + 1):\n"
        "    msp.add_line((i * step, 0), (i * step, n * step), dxfattribs={'color': 1})\n"
        "    msp.add_line((0, i * step), (n * step, i * step), dxfattribs={'color': 1})\n"
        f"for t, x, y, h, r in {texts!r}:\n"
        "    msp.add_text(t, dxfattribs={'height': h, 'rotation': r, 'color': 5}).set_placement((x, y))\n"
        f"doc.saveas({p.path(name)!r})\n")
    subprocess.run([PY, "-c", code], check=True)
    return p.path(name)


def pixels(path):
    from PIL import Image
    import numpy
    return numpy.asarray(Image.open(path).convert("RGB")).astype(int)


def line_positions(mask):
    """Centres of the runs of columns of mask that are set in most of their rows."""
    import numpy
    cols = numpy.nonzero(mask.mean(axis=0) > 0.9)[0]
    runs = []
    for c in cols:
        if runs and c - runs[-1][-1] <= 1:
            runs[-1].append(c)
        else:
            runs.append([c])
    return [sum(r) / len(r) for r in runs]


def group_picture_measured(p):
    render = os.path.join(p.examples, "render_dxf.py")
    dxf = grid_drawing(p, "grid.dxf", 2.0, 50, [("UPSIDE", 51.0, 11.0, 0.5, 180.0)])
    os.mkdir(p.path("adir"))
    code, out = p.run([PY, render, p.path("nothere.dxf"), p.path("adir")])
    p.expect("folder as the picture", (code, out.strip()), (1, f"{p.path('adir')}: cannot be written: it is a folder"))
    for window, name in (("20,5,60,25", "window.png"),):
        code, out = p.run([PY, render] + (["--window", window] if window else []) + [dxf, p.path(name)])
        m = re.search(r": (\d+) x (\d+) pixels, ([0-9.]+) pixels per m; (\d+) texts drawn.*?(\d+) turned upright", out)
        p.expect(f"{name} said", (code, m is not None), (0, True))
        if not m:
            continue
        a = pixels(p.path(name))
        height, width = a.shape[:2]
        p.expect(f"{name} size said is the file's", (int(m.group(1)), int(m.group(2))), (width, height))
        red = (a[:, :, 0] > 150) & (a[:, :, 1] < 120) & (a[:, :, 2] < 120)
        centres = line_positions(red[height // 4: height // 2])
        gaps = [b - c for c, b in zip(centres, centres[1:])]
        # 2 m between the lines: the scale said (to its one decimal) is the one drawn.
        measured = sum(gaps) / len(gaps) / 2.0
        p.expect(f"{name} scale said against measured", abs(measured - float(m.group(3))) <= 0.05, True)
        p.expect(f"{name} lines evenly spaced (whole pixels)", max(gaps) - min(gaps) <= 1.0, True)
        # The band below holds the scale bar only: nothing red in its 90 rows.
        p.expect(f"{name} band clear of the drawing", int(red[height - 90:].sum()), 0)
        p.expect(f"{name} upside-down text turned", (int(m.group(4)), int(m.group(5))), (1, 1))


def group_text_over_lines(p):
    render = os.path.join(p.examples, "render_dxf.py")
    dxf = grid_drawing(p, "dense.dxf", 0.4, 40, [("LABEL", 8.0, 8.0, 0.5, 0.0)])
    code, out = p.run([PY, render, dxf, p.path("dense.png")])
    a = pixels(p.path("dense.png"))
    import numpy
    blue = (a[:, :, 2] > 150) & (a[:, :, 0] < 100) & (a[:, :, 1] < 100)
    red = (a[:, :, 0] > 150) & (a[:, :, 1] < 100) & (a[:, :, 2] < 100)
    # A text pixel with a line pixel within 1 pixel of it.
    near = numpy.zeros_like(red)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            near |= numpy.roll(numpy.roll(red, dy, axis=0), dx, axis=1)
    touching = int((blue & near).sum())
    # No place within reach of the text is clear of a grid 0.4 m fine: it is drawn across the lines, and the
    # summary says so.
    said = re.search(r"(\d+) moved clear of others, \d+ widened to read, (\d+) over a symbol, (\d+) across lines,",
                     out)
    p.expect("text across lines, said", (code, touching > 0, said and said.groups()), (0, True, ("0", "0", "1")))
    # A text in a grid 2 m wide is drawn clear of the lines, and the summary names no text across them.
    dxf = grid_drawing(p, "open.dxf", 2.0, 8, [("LABEL", 8.0, 8.0, 0.5, 0.0)])
    code, out = p.run([PY, render, dxf, p.path("open.png")])
    p.expect("text in an open grid", (code, "across lines" in out, " 0 over a symbol, 0 too small left out" in out),
             (0, False, True))


def group_picture_name(p):
    render = os.path.join(p.examples, "render_dxf.py")
    dxf = grid_drawing(p, "grid.dxf", 2.0, 10, [])
    os.mkdir(p.path("adir"))
    png = "a picture is written as a PNG file, its name must end in .png"
    # Every picture's name, the main one's and each close-up's, is checked before anything is drawn.
    for arguments, name, reason in (
            ([], "picture", png), ([], "picture.svg", png), ([], "picture.jpg", png), ([], "picture.tif", png),
            ([], "adir", "it is a folder"),
            (["--close-up", p.path("adir") + "=0,0,10,10"], "main.png", None),
            (["--close-up", p.path("near") + "=0,0,10,10"], "main.png", None),
            (["--close-up", p.path("nodir/near.png") + "=0,0,10,10"], "main.png", None)):
        wrong = {"adir": "it is a folder", "near": png, "nodir/near.png": f"the folder {p.path('nodir')} does not exist"}
        close_up = arguments[1].partition("=")[0] if arguments else None
        said = f"{close_up or p.path(name)}: cannot be written: " + (reason or wrong[os.path.relpath(close_up, p.folder)])
        code, out = p.run([PY, render, *arguments, dxf, p.path(name)])
        p.expect(f"picture named {name} {arguments}", (code, out.strip(), sorted(os.listdir(p.folder))),
                 (1, said, ["adir", "grid.dxf"]))
    # A name in capitals is a PNG name too.
    code, out = p.run([PY, render, dxf, p.path("UPPER.PNG")])
    p.expect("picture named UPPER.PNG", (code, os.path.exists(p.path("UPPER.PNG"))), (0, True))


def group_record_size(p):
    base = open(os.path.join(p.examples, "kmx", "roundabout.kmx"), "rb").read()
    limit = 8 << 20
    records = {}
    for name, size in (("exact", limit), ("over", limit + 1)):
        data = base + b"\n;" + b"x" * (size - len(base) - 3) + b"\n"
        records[name] = p.write(name + ".kmx", data)
    sparse = p.path("sparse.kmx")
    with open(sparse, "wb") as f:
        f.truncate(10 << 30)
    records["sparse"] = sparse
    civil = os.path.join(p.examples, "kmx", "crossroads.civil")
    for name, ok in (("exact", True), ("over", False), ("sparse", False)):
        code, said = p.script(f"NEW\nCIVILLOAD\n{civil}\nJUNCTIONSTANDARD\n{GUID}\nKMXIMPORT\n{records[name]}\n",
                              "vdcoreconsole", "--civil")
        refusal = f'Cannot read the roundabout "{records[name]}": the file is larger than 8 MiB, more than a record can be.'
        p.expect(f"record {name}", (code, refusal in said), (0, False) if ok else (2, True))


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
