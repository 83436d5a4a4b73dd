#!/usr/bin/python3
"""The example programs on inputs a newcomer gets wrong: missing, empty, folder and byte-order-marked files,
and a DXF that cannot be written.

Each group runs swept_path (or render_dxf.py) in a scratch folder of its own and checks the exact messages,
the exit code, and what the DXF holds against a run on the example inputs as they are, read back by an
independent reader (python3-ezdxf): an optional input that is missing or unusable leaves out its own path
and nothing else (every vertex of the shorter drawing is one of the full drawing's, and every vertex left
out lies where that path is driven), and inputs saved with a UTF-8 byte-order mark draw the same as
without.

Usage: check_example_inputs.py <group> <swept_path program> <examples folder>
Groups: path, marked, script_missing, script_folder, script_empty, corridor_missing, corridor_folder,
corridor_empty, unwritable, unwritable_others, unwritable_hosts, civil, render, picture, picture_legible, picture_symbols,
picture_texts, picture_clear. Exit code 0 when everything holds, 1 with the failures
listed.
"""
import math
import os
import subprocess
import sys
import tempfile

import ezdxf

BOM = b"\xef\xbb\xbf"
# Where the two optional paths are driven (metres, with their bodies): the scripted path north from
# (75, 0) with its turn and reversal, the car on the curved corridor about (200, 60).
SCRIPT_BOX = (60.0, -25.0, 120.0, 45.0)
CORRIDOR_BOX = (195.0, -5.0, 265.0, 65.0)


class Check:
    def __init__(self, program, examples, folder):
        self.program, self.examples, self.folder = program, examples, folder
        self.failures = []

    def example(self, name):
        return os.path.join(self.examples, name)

    def write(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def marked(self, name):
        with open(self.example(name), "rb") as f:
            return self.write("marked_" + name, BOM + f.read())

    def run(self, polyline, script, corridor, dxf):
        dxf = os.path.join(self.folder, dxf)
        env = dict(os.environ, OSTR_FOLDER_ROOT=self.folder)
        run = subprocess.run([self.program, polyline, script, corridor, dxf], capture_output=True, text=True,
                             cwd=self.folder, env=env, timeout=600)
        return run, dxf

    def expect(self, what, got, wanted):
        if got != wanted:
            self.failures.append(f"{what}: got {got!r}, wanted {wanted!r}")

    def lines(self, run):
        return [line for line in run.stdout.splitlines() if line.strip()]

    def full(self):
        run, dxf = self.run(self.example("sample_path.txt"), self.example("drive_script.txt"),
                            self.example("corridor.txt"), "full.dxf")
        self.expect("the example inputs: exit code", run.returncode, 0)
        return vertices(dxf)

    def left_out(self, what, script, corridor, message, part, box):
        """A run whose optional input is unusable: the message, the last line, the exit code, and the DXF."""
        reference = self.full()
        run, dxf = self.run(self.example("sample_path.txt"), script, corridor, what.replace(" ", "_") + ".dxf")
        lines = self.lines(run)
        self.expect(f"{what}: exit code", run.returncode, 1)
        if message not in lines:
            self.failures.append(f"{what}: no line {message!r} in {lines}")
        self.expect(f"{what}: the last lines", lines[-2:],
                    [f"DXF (format 2) {dxf} written: 1", f"Left out of the drawing: {part}"])
        if not os.path.isfile(dxf):
            self.failures.append(f"{what}: no DXF written")
            return
        made = vertices(dxf)
        extra = made - reference
        if extra:
            self.failures.append(f"{what}: {len(extra)} vertices that the full drawing does not have")
        missing = reference - made
        if not missing:
            self.failures.append(f"{what}: nothing was left out of the drawing")
        outside = [p for p in missing if not inside(p, box)]
        if outside:
            self.failures.append(f"{what}: {len(outside)} vertices left out away from {part}, e.g. {outside[0]}")


def vertices(dxf):
    """Every vertex of the drawing's polylines and every centre of its circles, to the millimetre."""
    found = set()
    for e in ezdxf.readfile(dxf).modelspace():
        if e.dxftype() == "LWPOLYLINE":
            found.update((round(x, 3) + 0.0, round(y, 3) + 0.0) for x, y in e.get_points("xy"))
        elif e.dxftype() == "CIRCLE":
            found.add((round(e.dxf.center.x, 3) + 0.0, round(e.dxf.center.y, 3) + 0.0))
    return found


def inside(p, box):
    return box[0] <= p[0] <= box[2] and box[1] <= p[1] <= box[3]


def group_path(c):
    """The polyline file is needed: a missing, empty or folder one stops the run before anything is made.
    drive_drawing, which reads the same polyline file, says the same."""
    empty = c.write("empty.txt", b"")
    missing = os.path.join(c.folder, "nothere.txt")
    folder = os.path.join(c.folder, "a_folder")
    os.mkdir(folder)
    for name, path, message in (("missing", missing, f"{missing}: cannot be read: No such file or directory"),
                                ("folder", folder, f"{folder}: cannot be read: it is a folder"),
                                ("empty", empty, f"{empty}: not a polyline of x, y and bulge lines"),
                                ("marked only", c.write("bom.txt", BOM), f"{c.folder}/bom.txt: not a polyline of x, y and bulge lines")):
        run, dxf = c.run(path, c.example("drive_script.txt"), c.example("corridor.txt"), name + ".dxf")
        c.expect(f"{name} polyline file: exit code", run.returncode, 1)
        c.expect(f"{name} polyline file: message", run.stderr.splitlines()[-1:], [message])
        c.expect(f"{name} polyline file: standard output", run.stdout, "")
        c.expect(f"{name} polyline file: a DXF", os.path.exists(dxf), False)
        drawing = os.path.join(c.folder, name + ".vdwg")
        run = subprocess.run([os.path.join(os.path.dirname(c.program), "drive_drawing"), path, drawing],
                             capture_output=True, text=True, cwd=c.folder, timeout=600)
        c.expect(f"drive_drawing on a {name} polyline file: exit code", run.returncode, 1)
        c.expect(f"drive_drawing on a {name} polyline file: message", run.stderr.splitlines()[-1:], [message])
        c.expect(f"drive_drawing on a {name} polyline file: a drawing", os.path.exists(drawing), False)


def group_marked(c):
    """All three inputs saved with a byte-order mark (and the script with CR LF) draw what the plain ones do."""
    reference = c.full()
    with open(c.example("drive_script.txt"), "rb") as f:
        script = c.write("marked_crlf_script.txt", BOM + f.read().replace(b"\n", b"\r\n"))
    run, dxf = c.run(c.marked("sample_path.txt"), script, c.marked("corridor.txt"), "marked.dxf")
    lines = c.lines(run)
    c.expect("marked inputs: exit code", run.returncode, 0)
    c.expect("marked inputs: the script's line",
             [line for line in lines if line.startswith(f"Script {script}:")],
             [f"Script {script}: run result 1, path length 64.196 m, steps 257"])
    c.expect("marked inputs: nothing left out", [line for line in lines if line.startswith("Left out")], [])
    if os.path.isfile(dxf):
        c.expect("marked inputs: the drawing's vertices", vertices(dxf) == reference, True)
    else:
        c.failures.append("marked inputs: no DXF written")


def group_script_missing(c):
    missing = os.path.join(c.folder, "noscript.txt")
    c.left_out("missing script", missing, c.example("corridor.txt"), f"Script {missing}: cannot be read: No such file or directory",
               "the scripted path", SCRIPT_BOX)


def group_script_folder(c):
    folder = os.path.join(c.folder, "script_folder")
    os.mkdir(folder)
    c.left_out("folder script", folder, c.example("corridor.txt"), f"Script {folder}: cannot be read: it is a folder",
               "the scripted path", SCRIPT_BOX)


def group_script_empty(c):
    empty = c.write("empty_script.txt", b"")
    c.left_out("empty script", empty, c.example("corridor.txt"), f"Script {empty}: run result -1, nothing driven",
               "the scripted path", SCRIPT_BOX)


def group_corridor_missing(c):
    missing = os.path.join(c.folder, "nothere_corr.txt")
    c.left_out("missing corridor", c.example("drive_script.txt"), missing, f"Corridor {missing}: cannot be read: No such file or directory",
               "the car on the corridor", CORRIDOR_BOX)


def group_corridor_folder(c):
    folder = os.path.join(c.folder, "corridor_folder")
    os.mkdir(folder)
    c.left_out("folder corridor", c.example("drive_script.txt"), folder, f"Corridor {folder}: cannot be read: it is a folder",
               "the car on the corridor", CORRIDOR_BOX)


def refusal(folder):
    """The system's reason for not making a file in folder, as this script's own attempt meets it (as root,
    every permission check passes, yet /proc takes no file)."""
    probe = os.path.join(folder, f"probe-{os.getpid()}")
    try:
        os.close(os.open(probe, os.O_CREAT | os.O_EXCL | os.O_WRONLY))
    except OSError as e:
        return e.strerror
    os.unlink(probe)
    raise RuntimeError(f"{folder} took a file")


def unwritable_outputs(c):
    """Output files that cannot be written, each with the reason said for it."""
    plain = c.write("plain.txt", b"")
    nodir = os.path.join(c.folder, "nodir")
    pipe = os.path.join(c.folder, "pipe.dxf")
    if not os.path.exists(pipe):
        os.mkfifo(pipe)
    return (("missing folder", os.path.join(nodir, "out.dxf"), f"the folder {nodir} does not exist"),
            ("folder the system takes no file in", "/proc/out.dxf", refusal("/proc")),
            ("pipe", pipe, "it is not a plain file"),
            ("under a file", os.path.join(plain, "out.dxf"), f"{plain} is a file, not a folder"),
            ("deeper under a file", os.path.join(plain, "sub", "out.dxf"), f"{plain} is a file, not a folder"),
            ("folder", c.folder, "it is a folder"))


def group_unwritable(c):
    """A DXF that cannot be written (its folder is not there or is a file, or it is a folder) is said with its
    path and the reason before anything is driven, and the run fails; so does the turning template's."""
    for name, dxf, reason in unwritable_outputs(c):
        run, _ = c.run(c.example("sample_path.txt"), c.example("drive_script.txt"), c.example("corridor.txt"), dxf)
        c.expect(f"DXF in a {name}: exit code", run.returncode, 1)
        c.expect(f"DXF in a {name}: standard output", run.stdout, "")
        c.expect(f"DXF in a {name}: message", run.stderr, f"{dxf}: cannot be written: {reason}\n")
        run = subprocess.run([c.program, "--template", dxf], capture_output=True, text=True, cwd=c.folder, timeout=600)
        c.expect(f"template DXF in a {name}: exit code", run.returncode, 1)
        c.expect(f"template DXF in a {name}: message", run.stderr, f"{dxf}: cannot be written: {reason}\n")


def group_unwritable_others(c):
    """The other example programs say an output file they cannot write the same way, before they start: exit
    code 1, nothing on standard output."""
    unwritable_by(c, lambda out: (["parking_layout", out], ["airport_stand", out], ["roundabout", out],
                                  ["roundabout_drive", out]))


def group_unwritable_hosts(c):
    """So do the library and drawing examples and the console host's demos."""
    unwritable_by(c, lambda out: (["drive_library", out], ["drive_drawing", c.example("sample_path.txt"), out],
                                  ["vdcoreconsole", "--dxf", out], ["vdcoreconsole", "--library", out]))


def unwritable_by(c, commands):
    folder = os.path.dirname(c.program)
    env = dict(os.environ, OSTR_FOLDER_ROOT=c.folder)
    for name, out, reason in unwritable_outputs(c):
        for args in commands(out):
            what = f"{' '.join(args[:-1])} to a {name}"
            run = subprocess.run([os.path.join(folder, args[0])] + args[1:], capture_output=True, text=True,
                                 cwd=c.folder, env=env, timeout=300)
            c.expect(f"{what}: exit code", run.returncode, 1)
            c.expect(f"{what}: standard output", run.stdout, "")
            c.expect(f"{what}: message", run.stderr, f"{out}: cannot be written: {reason}\n")


def group_civil(c):
    """civil_assemblies: a library folder that cannot be made or written into is said with the reason before
    anything is written, without a traceback of the file system's error; a folder that can be made gets the
    twelve files."""
    program = os.path.join(os.path.dirname(c.program), "civil_assemblies")
    plain = c.write("plain.txt", b"")
    # A library whose "assemblies" folder is a file.
    blocked = os.path.join(c.folder, "blocked")
    os.makedirs(blocked, exist_ok=True)
    c.write(os.path.join("blocked", "assemblies"), b"")
    for name, library, code, said in (
            ("under a file", os.path.join(plain, "lib"), 1, f"{plain}/lib: cannot be written: {plain} is a file, not a folder\n"),
            ("deeper under a file", os.path.join(plain, "a", "b"), 1,
             f"{plain}/a/b: cannot be written: {plain} is a file, not a folder\n"),
            ("that is a file", plain, 1, f"{plain}: cannot be written: {plain} is a file, not a folder\n"),
            ("whose assemblies folder is a file", blocked, 1,
             f"{blocked}: cannot be written: {blocked}/assemblies is a file, not a folder\n"),
            ("the system makes none in", "/proc/lib", 1, f"/proc/lib: cannot be written: {refusal('/proc')}\n"),
            ("new folder", os.path.join(c.folder, "new", "lib"), 0, "")):
        run = subprocess.run([program, library], capture_output=True, text=True, cwd=c.folder, timeout=300)
        c.expect(f"civil_assemblies in a folder {name}: exit code", run.returncode, code)
        c.expect(f"civil_assemblies in a folder {name}: message", run.stderr, said)
        c.expect(f"civil_assemblies in a folder {name}: standard output", run.stdout,
                 "12 assembly block files written\n" if code == 0 else "")
    folder = os.path.join(c.folder, "new", "lib", "assemblies", "Geodrin2018")
    made = os.listdir(folder) if os.path.isdir(folder) else []
    c.expect("civil_assemblies: the files made", sorted(f for f in made if f.endswith(".sab")),
             sorted(f"Pelorin {base}-{side}-{units}.sab" for base in ("Roundel", "Lane", "Cut Fill")
                    for side in ("LHD", "RHD") for units in ("Metric", "Imperial")))


def group_corridor_empty(c):
    empty = c.write("empty_corridor.txt", BOM)
    c.left_out("empty corridor", c.example("drive_script.txt"), empty,
               f"Corridor {empty}: not a corridor of lane, alignment and feature lines", "the car on the corridor",
               CORRIDOR_BOX)


def group_render(c):
    """render_dxf.py: a missing, empty or unreadable file is said in one line, without a traceback."""
    render = os.path.join(c.examples, "render_dxf.py")
    empty = c.write("empty.dxf", b"")
    garbage = c.write("garbage.dxf", b"hello\n")
    missing = os.path.join(c.folder, "nothere.dxf")
    for name, path, message in (("missing", missing, f"{missing}: cannot be read"),
                                ("folder", c.folder, f"{c.folder}: cannot be read"),
                                ("empty", empty, f"{empty}: nothing to draw in model space"),
                                ("not a DXF", garbage, f"{garbage}: not a DXF file")):
        png = os.path.join(c.folder, "out.png")
        run = subprocess.run([sys.executable, render, path, png], capture_output=True, text=True, timeout=300)
        c.expect(f"render_dxf.py on a {name} file: exit code", run.returncode, 1)
        c.expect(f"render_dxf.py on a {name} file: message", run.stderr, message + "\n")
        c.expect(f"render_dxf.py on a {name} file: a picture", os.path.exists(png), False)
    # A picture that cannot be written (its folder is not there, or is a file) is said in one line too.
    drawing = ezdxf.new()
    drawing.modelspace().add_line((0, 0), (10, 5))
    good = os.path.join(c.folder, "line.dxf")
    drawing.saveas(good)
    for name, png, reason in (
            ("missing folder", os.path.join(c.folder, "nodir", "out.png"),
             f"the folder {os.path.join(c.folder, 'nodir')} does not exist"),
            ("folder that is a file", os.path.join(garbage, "out.png"), f"{garbage} is a file, not a folder")):
        run = subprocess.run([sys.executable, render, good, png], capture_output=True, text=True, timeout=300)
        c.expect(f"render_dxf.py into a {name}: exit code", run.returncode, 1)
        c.expect(f"render_dxf.py into a {name}: message", run.stderr, f"{png}: cannot be written: {reason}\n")
    # A folder named as the picture is said before any work, and nothing is written beside it.
    pictures = c.folder + "/pictures"
    os.mkdir(pictures)
    run = subprocess.run([sys.executable, render, good, pictures], capture_output=True, text=True, timeout=300)
    c.expect("render_dxf.py into a folder: exit code", run.returncode, 1)
    c.expect("render_dxf.py into a folder: message", run.stderr, f"{pictures}: cannot be written: it is a folder\n")
    c.expect("render_dxf.py into a folder: a picture beside it", os.path.exists(pictures + ".png"), False)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def coloured_rows(png, colour):
    """The bands of picture rows (first, last) holding pixels close to colour, top to bottom."""
    import numpy
    from PIL import Image
    pixels = numpy.asarray(Image.open(png).convert("RGB"), dtype=int)
    rows = numpy.nonzero((numpy.abs(pixels - numpy.array(colour)).sum(axis=2) < 120).any(axis=1))[0]
    bands = []
    for row in rows:
        if bands and row == bands[-1][1] + 1:
            bands[-1][1] = int(row)
        else:
            bands.append([int(row), int(row)])
    return [tuple(b) for b in bands], pixels.shape[0]


def coloured_box(png, colour):
    """The pixel box (left, top, right, bottom) of the picture's pixels close to colour; None without any."""
    import numpy
    from PIL import Image
    pixels = numpy.asarray(Image.open(png).convert("RGB"), dtype=int)
    ys, xs = numpy.nonzero(numpy.abs(pixels - numpy.array(colour)).sum(axis=2) < 120)
    return (int(xs.min()), int(ys.min()), int(xs.max()), int(ys.max())) if len(xs) else None


def group_picture(c):
    """render_dxf.py's own checks: a picture at a scale where every text it draws is 12 pixels high or more,
    a text too small even at the largest picture left out and counted, a text on top of another moved clear,
    an upside-down one drawn upright, a text narrowed by its width factor drawn as narrow (inside the frame
    it fits in the DXF); texts that cannot be moved clear fail the picture."""
    render = os.path.join(c.examples, "render_dxf.py")
    doc = ezdxf.new()
    msp = doc.modelspace()
    msp.add_line((0, 0), (20, 10))
    msp.add_text("first", dxfattribs={"height": 1.0, "insert": (2, 2)})
    msp.add_text("second", dxfattribs={"height": 1.0, "insert": (2.2, 2.1)})
    msp.add_text("upside down", dxfattribs={"height": 1.0, "insert": (15, 5), "rotation": 180.0})
    msp.add_text("tiny", dxfattribs={"height": 0.001, "insert": (10, 8)})
    readable = os.path.join(c.folder, "readable.dxf")
    doc.saveas(readable)
    png, tiny_png = os.path.join(c.folder, "readable.png"), os.path.join(c.folder, "tiny.png")
    run = subprocess.run([sys.executable, render, "--pixels", "600", "--close-up", f"{tiny_png}=9.99,7.99,10.01,8.01",
                          readable, png], capture_output=True, text=True, timeout=300)
    # 20.8 x 10.8 units with the margin; the 1-unit texts at 12 pixels need 12 pixels a unit, the long side of
    # 600 pixels 28.8: the larger scale wins (600 x 312), and the scale bar's band of 90 pixels lies below.
    # The tiny text is left out and read on the close-up of its window (0.0208 units at 600 pixels). "first"
    # and "upside down" lie across the line and are moved clear of it, "second" clear of "first".
    c.expect("readable picture: exit code", run.returncode, 0)
    c.expect("readable picture: its lines", run.stdout,
             f"picture {png}: 600 x 402 pixels, 28.8 pixels per m; 3 texts drawn (at least 12 pixels high), "
             "1 turned upright, 3 moved clear of others, 0 widened to read, 0 over a symbol, 1 too small left out "
             "(shown in tiny.png 1)\n"
             f"picture {tiny_png}: 600 x 690 pixels, 28846.2 pixels per m; 1 texts drawn (at least 12 pixels high), "
             "0 turned upright, 0 moved clear of others, 0 widened to read, 0 over a symbol, 0 too small left out\n")
    if os.path.isfile(png):
        c.expect("readable picture: its size", png_size(png), (600, 402))
    # The size printed is the file's (read by PIL), and the long side is the pixels asked for, at sizes whose
    # pixels per unit fall between whole pixels.
    from PIL import Image
    for w, h, pixels in ((10, 5, 600), (10, 5, 1001), (13, 11, 1001), (9.3, 4.1, 777), (4.1, 9.3, 1001)):
        drawing = ezdxf.new()
        drawing.modelspace().add_line((0, 0), (w, h))
        line_dxf, line_png = os.path.join(c.folder, "sized.dxf"), os.path.join(c.folder, "sized.png")
        drawing.saveas(line_dxf)
        run = subprocess.run([sys.executable, render, "--pixels", str(pixels), line_dxf, line_png], capture_output=True,
                             text=True, timeout=300)
        what = f"a line {w} x {h} at {pixels} pixels"
        c.expect(f"{what}: exit code", run.returncode, 0)
        if os.path.isfile(line_png):
            size = Image.open(line_png).size
            c.expect(f"{what}: the size printed", run.stdout.split(",")[0], f"picture {line_png}: {size[0]} x {size[1]} pixels")
            c.expect(f"{what}: the long side of the drawing", max(size[0], size[1] - 90), pixels)
    # Without the close-up the tiny text is read nowhere: the picture fails and names it.
    run = subprocess.run([sys.executable, render, "--pixels", "600", readable, png], capture_output=True, text=True,
                         timeout=300)
    c.expect("readable picture without a close-up: exit code", run.returncode, 1)
    c.expect("readable picture without a close-up: message", run.stderr,
             f"{readable}: the text \"tiny\" at (10.000, 8.000) is too small to read and on no close-up\n")
    # A table cell as the junction tables draw it: a text narrowed by its width factor inside its frame. The
    # picture draws the text as narrow as the DXF has it, so its blue pixels lie inside the red frame's.
    cell = ezdxf.new()
    cell.modelspace().add_lwpolyline([(0, 0), (11.88, 0), (11.88, 1.5), (0, 1.5)], close=True,
                                     dxfattribs={"color": 1})
    cell.modelspace().add_text("R1 / V1 Max: 156.34 m / 60.64 km/h",
                               dxfattribs={"height": 0.975, "width": 0.37, "insert": (0.30, 0.39), "color": 5})
    cell_dxf, cell_png = os.path.join(c.folder, "cell.dxf"), os.path.join(c.folder, "cell.png")
    cell.saveas(cell_dxf)
    run = subprocess.run([sys.executable, render, "--pixels", "800", cell_dxf, cell_png], capture_output=True,
                         text=True, timeout=300)
    c.expect("table cell picture: exit code", run.returncode, 0)
    if os.path.isfile(cell_png):
        frame, text = coloured_box(cell_png, (255, 0, 0)), coloured_box(cell_png, (0, 0, 255))
        inside = frame and text and frame[0] < text[0] and text[2] < frame[2] and frame[1] < text[1] and \
            text[3] < frame[3]
        c.expect(f"table cell picture: the text's pixels {text} inside the frame's {frame}", bool(inside), True)
    # Lines of a paragraph as the template's notes set them, 1.2 heights apart, with descenders reaching into
    # the next line's box: drawn where the drawing has them (moving them pushed the last line out of its cell).
    notes = ezdxf.new()
    for k, text in enumerate(("gypsy quay jig", "Quiet gypsy jog", "jumpy quagga")):
        notes.modelspace().add_text(text, dxfattribs={"height": 1.0, "insert": (0, -1.2 * k)})
    notes_dxf, notes_png = os.path.join(c.folder, "notes.dxf"), os.path.join(c.folder, "notes.png")
    notes.saveas(notes_dxf)
    run = subprocess.run([sys.executable, render, "--pixels", "600", notes_dxf, notes_png], capture_output=True,
                         text=True, timeout=300)
    c.expect("paragraph picture: exit code", run.returncode, 0)
    c.expect("paragraph picture: nothing moved", "0 moved clear of others" in run.stdout, True)
    crowded = ezdxf.new()
    for i in range(40):
        crowded.modelspace().add_text(f"label {i}", dxfattribs={"height": 1.0, "insert": (0, 0)})
    crowded_dxf = os.path.join(c.folder, "crowded.dxf")
    crowded.saveas(crowded_dxf)
    run = subprocess.run([sys.executable, render, crowded_dxf, os.path.join(c.folder, "crowded.png")],
                         capture_output=True, text=True, timeout=300)
    c.expect("crowded picture: exit code", run.returncode, 1)
    if "overlaps another one" not in run.stderr:
        c.failures.append(f"crowded picture: no overlap said: {run.stderr!r}")


def group_picture_legible(c):
    """render_dxf.py's narrow texts: a text narrowed by its width factor sets a scale where it counts as
    12 pixels high at factor 0.6, and is widened where its characters would come out too narrow, unless it
    was drawn to fit a cell (a frame it would cross widened)."""
    render = os.path.join(c.examples, "render_dxf.py")
    # (case, text, width factor, text height, --max-pixels, the scale printed, texts widened, rotation, a
    # frame round it). The drawing is a line 20 x 10 units (20.8 with the margin, 600 pixels at the least:
    # 28.8 pixels a unit).
    cell = [(3.7, 5.6), (9.4, 5.6), (9.4, 7.2), (3.7, 7.2)]  # 0.35 units beyond the narrow text's ends
    for case, text, factor, height, largest, scale, widened, rotation, frame in (
            ("full width", "NARROW 123", 1.0, 0.5, 6000, "28.8", 0, 0, None),  # 12 / 0.5 = 24: the long side wins
            # 12 / (0.5 * 0.25 / 0.6); standing free, its characters of about 4 pixels are widened.
            ("narrow", "NARROW 123", 0.25, 0.5, 6000, "57.6", 1, 0, None),
            ("narrow beyond the largest", "NARROW 123", 0.25, 0.5, 1000, "28.8", 1, 0, None),  # 57.6 over 1000 / 20.8
            # 12 / (0.975 * 0.37 / 0.6): in its cell it stays as narrow; standing free it is widened.
            ("a table's cell", "R1 / V1 Max: 156.34 m", 0.37, 0.975, 6000, "28.8", 0, 0, cell),
            ("a table's text standing free", "R1 / V1 Max: 156.34 m", 0.37, 0.975, 6000, "28.8", 1, 0, None),
            # A door's name turned a quarter, of factor 1/3: 12 / (0.4 / 3 / 0.6) = 54, widened.
            ("turned door name", "L1", 1.0 / 3.0, 0.4, 6000, "54.0", 1, 90.0, None),
            # Kerb numbers fitted into a fixed width: "III" of factor 0.185 as high as the scale allows is
            # widened (its strokes ran into one another), as is "XXVIII" of factor 0.0926.
            ("narrow letters", "III", 0.185, 0.5, 1000, "28.8", 1, 0, None),
            ("many narrow letters", "XXVIII", 0.0926, 0.5, 1000, "28.8", 1, 0, None)):
        doc = ezdxf.new()
        doc.modelspace().add_line((0, 0), (20, 10))
        if frame:
            doc.modelspace().add_lwpolyline(frame, close=True)
        doc.modelspace().add_text(text, dxfattribs={"height": height, "width": factor, "insert": (4, 6),
                                                    "rotation": rotation})
        dxf, png = os.path.join(c.folder, "narrow.dxf"), os.path.join(c.folder, "narrow.png")
        doc.saveas(dxf)
        run = subprocess.run([sys.executable, render, "--pixels", "600", "--max-pixels", str(largest), dxf, png],
                             capture_output=True, text=True, timeout=300)
        c.expect(f"{case}: exit code", run.returncode, 0)
        c.expect(f"{case}: scale and widened", (f"{scale} pixels per m;" in run.stdout,
                                                f" {widened} widened to read," in run.stdout), (True, True))


def group_picture_symbols(c):
    """render_dxf.py's texts on small symbols: a text over a post (a closed outline) is moved off it, one
    inside a frame round it stays, one across a long line (the circulatory lane of a roundabout) is moved off it."""
    render = os.path.join(c.examples, "render_dxf.py")
    # A bay number on a post (a closed square of 0.4 units, red) is moved off it: its blue pixels clear of
    # the post's box; one in a cell frame (green) round it stays where it is, inside the frame.
    # A balloon's number (in a small frame) stays in it though a path runs through the balloon.
    for case, frame, moved, through in (
            ("on a post", [(9.8, 4.8), (10.2, 4.8), (10.2, 5.2), (9.8, 5.2)], 1, False),
            ("in its frame", [(8.5, 4.0), (12.5, 4.0), (12.5, 6.5), (8.5, 6.5)], 0, False),
            ("across a long line", [(0.5, 5.0), (19.5, 5.0)], 1, False),
            ("in a balloon on a path", [(9.4, 4.4), (10.6, 4.4), (10.6, 5.6), (9.4, 5.6)], 0, True)):
        doc = ezdxf.new()
        doc.modelspace().add_line((0, 0), (20, 3), dxfattribs={"color": 8})
        if through:
            doc.modelspace().add_line((0.5, 5.0), (19.5, 5.0), dxfattribs={"color": 8})
        if len(frame) == 2:  # a band 0.1 units wide, filled, along the line
            (ax, ay), (bx, by) = frame
            doc.modelspace().add_solid([(ax, ay - 0.05), (bx, by - 0.05), (ax, ay + 0.05), (bx, by + 0.05)],
                                       dxfattribs={"color": 1})
        else:
            doc.modelspace().add_lwpolyline(frame, close=True, dxfattribs={"color": 1 if moved else 3})
        doc.modelspace().add_text("17", dxfattribs={"height": 0.6, "insert": (10, 5), "color": 5,
                                                    "halign": 4, "align_point": (10, 5)})
        dxf, png = os.path.join(c.folder, "post.dxf"), os.path.join(c.folder, "post.png")
        doc.saveas(dxf)
        run = subprocess.run([sys.executable, render, "--pixels", "600", dxf, png], capture_output=True, text=True,
                             timeout=300)
        c.expect(f"text {case}: exit code", run.returncode, 0)
        c.expect(f"text {case}: moved", f" {moved} moved clear of others," in run.stdout, True)
        if not os.path.isfile(png):
            continue
        text = coloured_box(png, (0, 0, 255))
        box = coloured_box(png, (255, 0, 0) if moved else (0, 255, 0))
        if not text or not box:
            c.failures.append(f"text {case}: no pixels of the text {text} or the shape {box}")
            continue
        apart = text[2] < box[0] or box[2] < text[0] or text[3] < box[1] or box[3] < text[1]
        within = box[0] < text[0] and text[2] < box[2] and box[1] < text[1] and text[3] < box[3]
        c.expect(f"text {case}: its pixels {text} against the shape's {box}", apart if moved else within, True)
    # A long label (a warning symbol's) on a hatch of lines: the nearest place clear of them lies far along,
    # its far end more than its own length and the farthest move from its start, where a short line (red too)
    # stands. The label is moved clear of that line as well: no red pixel inside the blue text's box.
    import numpy
    from PIL import Image
    doc = ezdxf.new()
    for k in range(-18, 19):
        doc.modelspace().add_line((-25, 0.5 * k), (8, 0.5 * k), dxfattribs={"color": 1})
    doc.modelspace().add_line((23.5, -3), (23.5, 3), dxfattribs={"color": 1})
    doc.modelspace().add_text("Fastest Line Speed too large", dxfattribs={"height": 1.0, "insert": (0, 0), "color": 5})
    dxf, png = os.path.join(c.folder, "far.dxf"), os.path.join(c.folder, "far.png")
    doc.saveas(dxf)
    run = subprocess.run([sys.executable, render, "--pixels", "600", dxf, png], capture_output=True, text=True,
                         timeout=300)
    c.expect("label moved far along: exit code", run.returncode, 0)
    c.expect("label moved far along: moved", " 1 moved clear of others," in run.stdout, True)
    text = coloured_box(png, (0, 0, 255)) if os.path.isfile(png) else None
    if not text:
        c.failures.append("label moved far along: no pixels of the text")
    else:
        pixels = numpy.asarray(Image.open(png).convert("RGB"), dtype=int)
        # A thin line falls between two pixel columns in light red: any red tint counts.
        red = (pixels[:, :, 0] - numpy.maximum(pixels[:, :, 1], pixels[:, :, 2])) > 40
        crossing = int(red[text[1]:text[3] + 1, text[0]:text[2] + 1].sum())
        c.expect(f"label moved far along: red pixels inside the text's box {text}", crossing, 0)


def group_picture_texts(c):
    """render_dxf.py's texts where they are piled up or broken into lines."""
    render = os.path.join(c.examples, "render_dxf.py")
    # Three texts at one point, in red, green and blue: two are moved clear, and every one lies whole inside
    # the picture (a text moved out of the drawing's extent grows the picture), no two sharing a pixel row.
    # Then an MTEXT of two paragraph lines: drawn as two lines, one band of rows each (not one line with a
    # box for the break).
    colours = {1: (255, 0, 0), 3: (0, 255, 0), 5: (0, 0, 255)}
    for pixels in (600, 1600):
        same = ezdxf.new()
        for i, colour in enumerate(colours):
            same.modelspace().add_text(f"SAME PLACE {i}", dxfattribs={"height": 0.5, "insert": (2, 2), "color": colour})
        same_dxf, same_png = os.path.join(c.folder, "same.dxf"), os.path.join(c.folder, f"same{pixels}.png")
        same.saveas(same_dxf)
        run = subprocess.run([sys.executable, render, "--pixels", str(pixels), same_dxf, same_png], capture_output=True,
                             text=True, timeout=300)
        c.expect(f"same place picture ({pixels}): exit code", run.returncode, 0)
        c.expect(f"same place picture ({pixels}): moved", "3 texts drawn" in run.stdout and
                 "2 moved clear of others" in run.stdout, True)
        if not os.path.isfile(same_png):
            continue
        spans = []
        for colour in colours.values():
            bands, rows = coloured_rows(same_png, colour)
            if not bands:
                c.failures.append(f"same place picture ({pixels}): no pixels of {colour}")
                continue
            span = (bands[0][0], bands[-1][1])
            # Cut by the picture's edge: ink on its first row, or the text's rows much fewer than its height.
            c.expect(f"same place picture ({pixels}): {colour} whole inside the picture",
                     span[0] > 0 and span[1] < rows - 90, True)
            spans.append(span)
        spans.sort()
        for upper, lower in zip(spans, spans[1:]):
            c.expect(f"same place picture ({pixels}): rows {upper} and {lower} apart", upper[1] < lower[0], True)
        heights = sorted(s[1] - s[0] for s in spans)
        c.expect(f"same place picture ({pixels}): the texts equally high {heights}",
                 bool(heights) and heights[-1] - heights[0] <= 2, True)
    mtext = ezdxf.new()
    mtext.modelspace().add_line((0, 0), (10, 1))
    mtext.modelspace().add_mtext("FIRST LINE\\PSECOND LINE", dxfattribs={"char_height": 0.5, "insert": (2, 3), "color": 5})
    mtext_dxf, mtext_png = os.path.join(c.folder, "mtext.dxf"), os.path.join(c.folder, "mtext.png")
    mtext.saveas(mtext_dxf)
    run = subprocess.run([sys.executable, render, mtext_dxf, mtext_png], capture_output=True, text=True, timeout=300)
    c.expect("two-line MTEXT picture: exit code", run.returncode, 0)
    c.expect("two-line MTEXT picture: texts drawn", "2 texts drawn" in run.stdout, True)
    if os.path.isfile(mtext_png):
        bands, _ = coloured_rows(mtext_png, (0, 0, 255))
        c.expect(f"two-line MTEXT picture: two bands of rows {bands}", len(bands), 2)
        if len(bands) == 2:
            # Capitals alone: each band is one cap height, the baselines 5/3 of it apart.
            first, second = bands[0][1] - bands[0][0], bands[1][1] - bands[1][0]
            pitch = bands[1][1] - bands[0][1]
            c.expect(f"two-line MTEXT picture: line pitch {pitch} for cap heights {first}, {second}",
                     abs(first - second) <= 2 and abs(pitch - 5.0 / 3.0 * first) <= 3, True)


def group_picture_clear(c):
    """render_dxf.py keeps its own marks and the texts legible: the scale bar on a band of its own below a
    window (what the drawing has below the window not showing through it), a balloon masking the lines under
    it, a text that starts on a line moved off it."""
    import numpy
    from PIL import Image
    render = os.path.join(c.examples, "render_dxf.py")

    def pixels_of(png):
        return numpy.asarray(Image.open(png).convert("RGB"), dtype=int)

    def tinted(p, channel):  # any tint of a pure colour: a thin line falls between pixels in a light shade
        others = [k for k in range(3) if k != channel]
        return (p[:, :, channel] - numpy.maximum(p[:, :, others[0]], p[:, :, others[1]])) > 40

    # A window over the upper half of a drawing whose lower half is a red fill and red lines: no red pixel,
    # the scale bar's black ones in the band below the window.
    doc = ezdxf.new()
    msp = doc.modelspace()
    msp.add_solid([(0, -10), (20, -10), (0, -1), (20, -1)], dxfattribs={"color": 1})
    for k in range(11):
        msp.add_line((2 * k, -10), (2 * k, -1), dxfattribs={"color": 1})
    msp.add_line((0, 5), (20, 8), dxfattribs={"color": 5})
    dxf, png = os.path.join(c.folder, "band.dxf"), os.path.join(c.folder, "band.png")
    doc.saveas(dxf)
    run = subprocess.run([sys.executable, render, "--pixels", "600", "--window", "0,0,20,10", dxf, png],
                         capture_output=True, text=True, timeout=300)
    c.expect("scale bar below a window: exit code", run.returncode, 0)
    if os.path.isfile(png):
        p = pixels_of(png)
        c.expect("scale bar below a window: red pixels", int(tinted(p, 0).sum()), 0)
        black = numpy.nonzero((p.max(axis=2) < 60).any(axis=1))[0]
        c.expect("scale bar below a window: black pixels only in its band of 90 rows",
                 bool(len(black)) and int(black.min()) >= p.shape[0] - 90, True)
    # A balloon (a blue circle, its number in it) on a path (red) and a sight line (green) crossing it at every
    # turn: inside the circle no red or green pixel, outside it both lines drawn, the number not moved.
    for turn in (0, 30, 90, 135):
        doc = ezdxf.new()
        msp = doc.modelspace()
        a = math.radians(turn)
        for colour, angle in ((1, a), (3, a + math.radians(60))):
            msp.add_line((10 - 8 * math.cos(angle), 5 - 8 * math.sin(angle)),
                         (10 + 8 * math.cos(angle), 5 + 8 * math.sin(angle)), dxfattribs={"color": colour})
        msp.add_circle((10, 5), 1.0, dxfattribs={"color": 5})
        msp.add_text("1", dxfattribs={"height": 0.8, "insert": (10, 5), "color": 5, "halign": 4,
                                      "align_point": (10, 5)})
        dxf, png = os.path.join(c.folder, "balloon.dxf"), os.path.join(c.folder, "balloon.png")
        doc.saveas(dxf)
        run = subprocess.run([sys.executable, render, "--pixels", "600", dxf, png], capture_output=True, text=True,
                             timeout=300)
        what = f"balloon on lines turned {turn}"
        c.expect(f"{what}: exit code", run.returncode, 0)
        c.expect(f"{what}: not moved", " 0 moved clear of others," in run.stdout, True)
        if not os.path.isfile(png):
            continue
        p = pixels_of(png)
        blue = tinted(p, 2)
        ys, xs = numpy.nonzero(blue)
        # The circle's pixels are the blue ones' extent; the scale bar is black.
        cx, cy, r = (xs.min() + xs.max()) / 2.0, (ys.min() + ys.max()) / 2.0, (xs.max() - xs.min()) / 2.0
        rows, cols = numpy.mgrid[0:p.shape[0], 0:p.shape[1]]
        within = numpy.hypot(cols - cx, rows - cy) < r - 2.0
        for name, channel in (("red", 0), ("green", 1)):
            c.expect(f"{what}: {name} pixels inside the circle (centre {cx}, {cy}, radius {r})",
                     int((tinted(p, channel) & within).sum()), 0)
            c.expect(f"{what}: {name} line drawn outside the circle", int(tinted(p, channel).sum()) > 100, True)
    # A label starting on a frame's line (a steering graph's percentage at its right border), as the drawing
    # places it to rounding: moved clear of the line, its ink not touching the line's.
    doc = ezdxf.new()
    doc.modelspace().add_line((52.425, -31.55), (52.425, -13.55), dxfattribs={"color": 4})
    doc.modelspace().add_text("0.89%", dxfattribs={"height": 0.3, "insert": (52.425, -22.319643614001386),
                                                   "color": 3})
    dxf, png = os.path.join(c.folder, "frame.dxf"), os.path.join(c.folder, "frame.png")
    doc.saveas(dxf)
    run = subprocess.run([sys.executable, render, "--window", "40,-35,53.5,-12.4", dxf, png], capture_output=True,
                         text=True, timeout=300)
    c.expect("label on a frame line: exit code", run.returncode, 0)
    c.expect("label on a frame line: moved", " 1 moved clear of others," in run.stdout, True)
    if os.path.isfile(png):
        p = pixels_of(png)
        text_cols = numpy.nonzero(tinted(p, 1).any(axis=0))[0]
        cyan = (numpy.minimum(p[:, :, 1], p[:, :, 2]) - p[:, :, 0]) > 40
        line_cols = numpy.nonzero(cyan.any(axis=0))[0]
        c.expect("label on a frame line: pixel columns between the line's and the text's at least 3",
                 bool(len(text_cols)) and bool(len(line_cols)) and int(text_cols.min()) - int(line_cols.max()) > 3,
                 True)


GROUPS = {"path": group_path, "marked": group_marked, "script_missing": group_script_missing,
          "script_folder": group_script_folder, "script_empty": group_script_empty,
          "corridor_missing": group_corridor_missing, "corridor_folder": group_corridor_folder,
          "corridor_empty": group_corridor_empty, "unwritable": group_unwritable,
          "unwritable_others": group_unwritable_others, "unwritable_hosts": group_unwritable_hosts,
          "civil": group_civil,
          "render": group_render, "picture": group_picture, "picture_legible": group_picture_legible,
          "picture_symbols": group_picture_symbols,
          "picture_texts": group_picture_texts, "picture_clear": group_picture_clear}


def main(group, program, examples):
    with tempfile.TemporaryDirectory() as folder:
        check = Check(os.path.abspath(program), os.path.abspath(examples), folder)
        GROUPS[group](check)
    for failure in check.failures:
        print(failure)
    return 1 if check.failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in GROUPS:
        print(next(l for l in __doc__.splitlines() if l.startswith("Usage:")), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
