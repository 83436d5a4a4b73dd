#!/usr/bin/python3
"""Probes of a newcomer's inputs, checked by this probe's own reading: answers the prompts of the console's
and the modules' commands cannot take (each refusal names the answer, the command and a prompt that reads
as words), offered options chosen by keyword, outputs every program is told to write where it cannot, the
picture program's names, marked and CR LF scripts, and the model-exchange roundabout import's labels of
half the inscribed diameter against the record's own sizes (round values, turned, far out, in feet).

Usage: check_prompt_output_import_probe.py <group> <bin folder> <examples folder>
Exit code 0 when everything holds, 1 with the failures listed.
"""
import errno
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
HOME = ("AppData", "ProgramData", "Public", "Documents", "Temp")


class Probe:
    def __init__(self, bin_folder, examples, folder):
        self.bin, self.examples, self.folder = bin_folder, examples, folder
        self.failures = []

    def expect(self, what, got, want):
        if got != want:
            self.failures.append(f"{what}: expected {want!r}, got {got!r}")

    def write(self, name, data, mode="w"):
        path = os.path.join(self.folder, name)
        with open(path, mode) as f:
            f.write(data)
        return path

    def run(self, program, *arguments, cwd=None):
        cwd = cwd or self.folder
        env = dict(os.environ, OSTR_FOLDER_ROOT=cwd)
        done = subprocess.run([os.path.join(self.bin, program), *arguments], cwd=cwd, env=env,
                              capture_output=True, text=True, timeout=300)
        return done.returncode, done.stdout + done.stderr


def said(output):
    return [line for line in output.splitlines() if not NOISE.match(line) and not line.startswith("   ")]


def library(p):
    p.run("drive_library", os.path.join(p.folder, "DriveLibrary.osl"))


# ---- answers a prompt cannot take ------------------------------------------------------------------------

# A refusal of this probe's reading: the answer quoted, then the command and its prompt in words.
REFUSAL = re.compile(r'^"(?P<answer>.*)" .*\((?P<command>\w+): "(?P<prompt>[A-Za-z][^"<>]*)"\)\.$')

CONSOLE = (
    ("NEW\nLINE\n1;2\n3,4\nLIST\n", "1;2", "LINE"),
    ("NEW\nLINE\n0,0\n3,4,zz\nLIST\n", "3,4,zz", "LINE"),
    ("NEW\nLINE\n0,0\ninf,0\nLIST\n", "inf,0", "LINE"),
    ("NEW\nCIRCLE\n0,0\n-3\nLIST\n", "-3", "CIRCLE"),
    ("NEW\nCIRCLE\n0,0\nnan\nLIST\n", "nan", "CIRCLE"),
    ("NEW\nCIRCLE\n0,0\n5m\nLIST\n", "5m", "CIRCLE"),
    ("NEW\nSETVAR\nVIEWSIZE\ninf\nLIST\n", "inf", "SETVAR"),
    ("NEW\nSETVAR\nOSMODE\nxyz\nLIST\n", "xyz", "SETVAR"),
)

# Refusals that name neither the command nor its prompt.
CONSOLE_UNNAMED = (
    # the variable's name is the answer of SETVAR's first prompt
    ("NEW\nSETVAR\nNOSUCHVAR\n1\nLIST\n", "NOSUCHVAR", "SETVAR"),
    ("NEW\nSETVAR\n\n1\nLIST\n", "", "SETVAR"),
    # neither a point nor a handle (hex digits after #)
    ("NEW\nLINE\n0,0\n5,5\nSELECT\n#last,abc\nLIST\n", "#last,abc", "SELECT"),
    ("NEW\nLINE\n0,0\n5,5\nSELECT\n#ZZZ\nLIST\n", "#ZZZ", "SELECT"),
)

PLACE = "NEW\nquroDriveAuto\n@SelectVehicle DriveLibrary.osl Tractor with semitrailer\n"
# Placed at the origin heading north, driven 30 m north and on to (-20, 50).
DRIVEN = PLACE + "0,0\n<90\n0,30\n-20,50\n\n"

# An angle is no location of the vehicle, nor a position on the path: read as a point a unit from the origin
# in its direction it places the vehicle there or trims the path to nothing.
ANGLES = (
    (PLACE + "<45\n<90\n0,30\n\nLIST\n", "<45", "quroDriveAuto"),
    (DRIVEN + "quroPathTrimToEnd\n<0\nLIST\n", "<0", "quroPathTrimToEnd"),
    (DRIVEN + "quroPathTrimToStart\n<90\nLIST\n", "<90", "quroPathTrimToStart"),
)

MODULE = (
    (PLACE + "zz\n<90\n0,30\n\nLIST\n", "zz", "quroDriveAuto"),
    (PLACE + "0,0\n<abc\n0,30\n\nLIST\n", "<abc", "quroDriveAuto"),
    (PLACE + "0,0\n<90\n0,30\n12\nLIST\n", "12", "quroDriveAuto"),
    (PLACE + "0,0\n<90\n0,30\nLeave\nLIST\n", "Leave", "quroDriveAuto"),
    (DRIVEN + "quroPathTrimToStart\nfoo\nLIST\n", "foo", "quroPathTrimToStart"),
    (DRIVEN + "quroPathTrimToEnd\n1e999,0\nLIST\n", "1e999,0", "quroPathTrimToEnd"),
    (DRIVEN + "quroPathEdit\nfoo\nLIST\n", "foo", "quroPathEdit"),
    (DRIVEN + "quroPathEdit\nArticulation\nabc\nLIST\n", "abc", "quroPathEdit"),
)

# The path edit's options that ask on.
MODULE_UNNAMED = (
    (DRIVEN + "quroPathEdit\nMove\nabc\nLIST\n", "abc", "quroPathEdit"),
    (DRIVEN + "quroPathEdit\nMove\n0,0\nabc\nLIST\n", "abc", "quroPathEdit"),
    (DRIVEN + "quroPathEdit\nCopy\nabc\nLIST\n", "abc", "quroPathEdit"),
    (DRIVEN + "quroPathEdit\nGrip\nabc\nLIST\n", "abc", "quroPathEdit"),
    (DRIVEN + "quroPathEdit\nLocation\nabc\nLIST\n", "abc", "quroPathEdit"),
    (DRIVEN + "quroPathEdit\nHeading\nabc\nLIST\n", "abc", "quroPathEdit"),
    (DRIVEN + "quroPathEdit\nSteering\nabc\nLIST\n", "abc", "quroPathEdit"),
)


def answers(p, cases):
    library(p)
    for text, answer, command in cases:
        code, out = p.run("vendrak", "--script", p.write("a.scr", text))
        last = (said(out) or [""])[-1]
        m = REFUSAL.match(last)
        p.expect(f"{command} {answer!r}", (code, m and m.group("answer"), m and m.group("command")),
                 (2, answer, command))
        if not m:
            p.failures.append(f"  said: {last!r}")


def group_console_answers(p):
    answers(p, CONSOLE)


def group_module_answers(p):
    answers(p, MODULE)


def group_console_answers_unnamed(p):
    answers(p, CONSOLE_UNNAMED)


def group_module_answers_unnamed(p):
    answers(p, MODULE_UNNAMED)


def group_angles_as_positions(p):
    answers(p, ANGLES)


def group_prompts_in_words(p):
    """A script that ends while a command asks names the prompt in words, not a text number."""
    library(p)
    for option in ("Move", "Copy", "Grip", "Location", "Heading", "Steering", "TrimToEnd", "Articulation"):
        code, out = p.run("vendrak", "--script", p.write("w.scr", DRIVEN + f"quroPathEdit\n{option}\n"))
        last = (said(out) or [""])[-1]
        m = re.match(r'^The script ended while quroPathEdit was still asking "([A-Za-z][^"<>]*)"\.$', last)
        p.expect(f"quroPathEdit {option} cut short", (code, bool(m)), (2, True))
        if not m:
            p.failures.append(f"  said: {last!r}")


# ---- options by keyword ----------------------------------------------------------------------------------

def path_lengths(out):
    return [f"{float(v):.2f}" for v in re.findall(r"Path Length: ([0-9.]+)m", out)]


def group_options(p):
    """Offered options act as they say. By this probe's geometry the drive runs 30 m straight north, so a
    position at (0, 12) lies 12 m along; trimming there leaves 12 m (to the end) or the full length less 12
    (to the start); the full length is read from the same drawing without the edit."""
    library(p)
    code, out = p.run("vendrak", "--script", p.write("o.scr", DRIVEN + "LIST\n"))
    full = float(path_lengths(out)[-1])
    rest = f"{full - 12:.2f}"
    for name, text, want in (
            ("place Exit, script goes on", PLACE + "Exit\nCIRCLE\n3,3\n2\nLIST\n",
             (0, [], ["Class: VdDbCircle", "1 objects in model space."])),
            ("place exit (any case)", PLACE + "exit\nCIRCLE\n3,3\n2\nLIST\n",
             (0, [], ["Class: VdDbCircle", "1 objects in model space."])),
            ("start trim Accept unpicked", DRIVEN + "quroPathTrimToStart\nAccept\nLIST\n",
             (2, [], ["Nothing to accept: no position on the path has been picked yet."])),
            ("end trim ZoomOut then Accept unpicked", DRIVEN + "quroPathTrimToEnd\nZoomOut\nAccept\nLIST\n",
             (2, [], ["Nothing to accept: no position on the path has been picked yet."])),
            ("edit TrimToStart", DRIVEN + "quroPathEdit\nTrimToStart\n0,12\nExit\nLIST\n",
             (0, [rest], ["1 objects in model space."])),
            ("edit TrimToEnd", DRIVEN + "quroPathEdit\nTrimToEnd\n0,12\nExit\nLIST\n",
             (0, ["12.00"], ["1 objects in model space."])),
            ("edit Delete", DRIVEN + "quroPathEdit\nDelete\nLIST\n", (0, [], ["0 objects in model space."])),
            ("edit Copy", DRIVEN + "quroPathEdit\nCopy\n0,0\n100,0\nExit\nLIST\n",
             (0, [f"{full:.2f}"], ["2 objects in model space."]))):
        code, out = p.run("vendrak", "--script", p.write("o.scr", text))
        lines = said(out)
        classes = [l for l in lines if l.startswith("Class: VdDbCircle")]
        lengths = path_lengths(out)
        p.expect(name, (code, lengths[-len(want[1]):] if want[1] else [], classes + lines[-1:]), want)


# ---- outputs that cannot be written ----------------------------------------------------------------------

def system_reason(path):
    """Why the system will not make path a file, by trying it with this probe's own call (removed at once)."""
    folder = os.path.dirname(path) or "."
    part = folder
    while part and not os.path.exists(part):
        part = os.path.dirname(part)
    if part and not os.path.isdir(part):
        return f"{part} is a file, not a folder"
    if not os.path.isdir(folder):
        return f"the folder {folder} does not exist"
    if os.path.isdir(path):
        return "it is a folder"
    try:
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    except OSError as e:
        return os.strerror(e.errno)
    os.close(fd)
    os.unlink(path)
    return None


def unwritable(p):
    out = os.path.join(p.folder, "out")
    os.mkdir(out)
    open(os.path.join(out, "plain"), "w").close()
    cases = ["/proc/self/x.dxf", "/proc/1/x.dxf", "/sys/x.dxf", os.path.join(out, "q" * 256 + ".dxf"),
             os.path.join(out, "plain", "a", "b.dxf"), os.path.join(out, "none", "deeper", "x.dxf"),
             os.path.join(out, "") + os.sep]
    return out, [(c, system_reason(c)) for c in cases]


def files_programs(p, path):
    e = p.examples
    return (("swept_path", (os.path.join(e, "sample_path.txt"), os.path.join(e, "drive_script.txt"),
                            os.path.join(e, "corridor.txt"), path)),
            ("swept_path", ("--template", path)),
            ("parking_layout", (path,)), ("airport_stand", (path,)), ("roundabout", (path,)),
            ("roundabout_drive", (path,)), ("drive_library", (path,)),
            ("vdcoreconsole", ("--dxf", path)), ("vdcoreconsole", ("--library", path)))


# A pseudo file system's folder takes no file; which of these reasons the system gives depends on the call
# that tries it, so any of them is its reason.
PSEUDO = {os.strerror(e) for e in (errno.EPERM, errno.EACCES, errno.ENOENT, errno.EROFS)}


def check_refused(p, what, code, out, path, reason, out_folder, before):
    lines = said(out)
    if path.startswith(("/proc/", "/sys/")) and lines and lines[-1].startswith(f"{path}: cannot be written: "):
        reason = lines[-1].split(": cannot be written: ", 1)[1] if lines[-1].split(": cannot be written: ", 1)[1] in PSEUDO else reason
    p.expect(f"{what} -> {path[:60]}", (code, lines[-1:]), (1, [f"{path}: cannot be written: {reason}"]))
    p.expect(f"{what} -> {path[:60]}: left behind", sorted(os.listdir(out_folder)), before)


def group_unwritable_files(p):
    out, cases = unwritable(p)
    for path, reason in cases:
        for program, arguments in files_programs(p, path):
            work = tempfile.mkdtemp(dir=p.folder)
            code, text = p.run(program, *arguments, cwd=work)
            check_refused(p, program, code, text, path, reason, out, ["plain"])
            p.expect(f"{program} work folder", [f for f in os.listdir(work) if f not in HOME], [])


def group_unwritable_folders(p):
    """The programs given a folder: one that cannot be made is refused before any work."""
    out, _ = unwritable(p)
    for path, reason in (("/proc/self/pool", "Operation not permitted"),
                         (os.path.join(out, "q" * 256), "File name too long"),
                         (os.path.join(out, "plain", "pool"), f"{os.path.join(out, 'plain')} is a file, not a folder"),
                         (os.path.join(out, "plain"), f"{os.path.join(out, 'plain')} is a file, not a folder"),
                         ("", "no folder name was given")):
        for program in ("junction_pool", "civil_assemblies"):
            work = tempfile.mkdtemp(dir=p.folder)
            code, text = p.run(program, path, cwd=work)
            lines = said(text)
            p.expect(f"{program} {path[:60]!r}", (code, bool(lines) and lines[-1].startswith(f"{path}: cannot be written: ")),
                     (1, True))
            if lines and not lines[-1].startswith(f"{path}: cannot be written: {reason}"):
                p.failures.append(f"  {program} {path[:40]!r} said: {lines[-1][:200]!r} (reason {reason!r})")
            p.expect(f"{program} {path[:60]!r}: left behind", sorted(os.listdir(out)), ["plain"])
            p.expect(f"{program} {path[:60]!r}: work folder", [f for f in os.listdir(work) if f not in HOME], [])


def group_kept_file(p):
    """An existing file named as the output of a run that fails for another reason keeps every byte."""
    e = p.examples
    kept = p.write("kept.dxf", "precious\n" * 100)
    for arguments in ((os.path.join(p.folder, "nothere.txt"), os.path.join(e, "drive_script.txt"),
                       os.path.join(e, "corridor.txt"), kept),
                      (os.path.join(p.folder, "nothere.txt"), kept)):
        code, _ = p.run("swept_path", *arguments)
        p.expect(f"swept_path {len(arguments)} arguments: code", code != 0, True)
        p.expect(f"swept_path {len(arguments)} arguments: kept file", open(kept).read(), "precious\n" * 100)


# ---- the picture program's names -------------------------------------------------------------------------

def group_render_names(p):
    render = os.path.join(p.examples, "render_dxf.py")
    dxf = os.path.join(p.folder, "r.dxf")
    p.run("parking_layout", dxf)
    os.mkdir(os.path.join(p.folder, "pics"))
    open(os.path.join(p.folder, "plain"), "w").close()
    ok = os.path.join(p.folder, "pics", "ok.png")
    for name, arguments, reason in (
            ("jpg", [dxf, os.path.join(p.folder, "pics", "a.jpg")], "a picture is written as a PNG file, its name must end in .png"),
            ("no extension", [dxf, os.path.join(p.folder, "pics", "a")], "a picture is written as a PNG file, its name must end in .png"),
            ("folder named .png", [dxf, os.path.join(p.folder, "pics")], "it is a folder"),
            ("missing folder", [dxf, os.path.join(p.folder, "none", "a.png")], f"the folder {os.path.join(p.folder, 'none')} does not exist"),
            ("under a file", [dxf, os.path.join(p.folder, "plain", "a.png")], f"{os.path.join(p.folder, 'plain')} is a file, not a folder"),
            ("close-up not png", ["--close-up", os.path.join(p.folder, "pics", "c.gif") + "=0,0,10,10", dxf, ok],
             "a picture is written as a PNG file, its name must end in .png"),
            ("close-up missing folder", ["--close-up", os.path.join(p.folder, "x", "c.png") + "=0,0,10,10", dxf, ok],
             f"the folder {os.path.join(p.folder, 'x')} does not exist")):
        bad = [a for a in arguments if a not in (dxf, ok) and not a.startswith("--")]
        target = bad[0].split("=")[0]
        # an unreadable DXF: the name is said before the drawing is read
        for source in (dxf, os.path.join(p.folder, "nothere.dxf")):
            args = [source if a == dxf else a for a in arguments]
            done = subprocess.run(["/usr/bin/python3", render, *args], capture_output=True, text=True, timeout=300)
            lines = (done.stdout + done.stderr).strip().splitlines()
            p.expect(f"render {name} ({os.path.basename(source)})", (done.returncode, lines),
                     (1, [f"{target}: cannot be written: {reason}"]))
        p.expect(f"render {name}: pictures", sorted(os.listdir(os.path.join(p.folder, "pics"))), [])


def group_render_unwritable(p):
    """Pictures the system will not take (a pseudo file system's folder, a 300-character name), main or
    close-up: said with the system's reason before the drawing is read (a missing drawing is not reached),
    and no picture written."""
    render = os.path.join(p.examples, "render_dxf.py")
    dxf = os.path.join(p.folder, "r.dxf")
    p.run("parking_layout", dxf)
    pics = os.path.join(p.folder, "pics")
    os.mkdir(pics)
    ok = os.path.join(pics, "ok.png")
    long_name = os.path.join(pics, "p" * 300 + ".png")
    for name, arguments, target, reasons in (
            ("/proc", ["/proc/x.png"], "/proc/x.png", PSEUDO),
            ("/sys", ["/sys/x.png"], "/sys/x.png", PSEUDO),
            ("300 characters", [long_name], long_name, {"File name too long"}),
            ("close-up in /proc", ["--close-up", "/proc/c.png=0,0,10,10", ok], "/proc/c.png", PSEUDO)):
        for source in (dxf, os.path.join(p.folder, "nothere.dxf")):
            args = arguments[:-1] + [source, arguments[-1]]
            done = subprocess.run(["/usr/bin/python3", render, *args], capture_output=True, text=True, timeout=300)
            lines = (done.stdout + done.stderr).strip().splitlines()
            reason = lines[-1].split(": cannot be written: ", 1)[-1] if lines else ""
            p.expect(f"render {name} ({os.path.basename(source)})",
                     (done.returncode, len(lines), lines[-1].startswith(f"{target}: cannot be written: ") if lines else False,
                      reason in reasons), (1, 1, True, True))
            if lines and reason not in reasons:
                p.failures.append(f"  said: {lines[-1][:160]!r}")
            p.expect(f"render {name}: pictures", os.listdir(pics), [])
            for f in os.listdir(pics):
                os.unlink(os.path.join(pics, f))


def group_text_across_lines(p):
    """A text inside a grid of lines 0.3 m apart (texts 1 m high) that it cannot leave is counted as across
    lines; one in a small grid with clear paper beside it is moved off the lines and not counted."""
    import ezdxf  # the picture program's reader, present wherever the picture program runs
    render = os.path.join(p.examples, "render_dxf.py")
    for extent, texts, across in ((60, [(30, 30)], 1), (60, [(30, 30), (30, 31.5)], 2), (6, [(3, 3)], 0)):
        doc = ezdxf.new()
        msp = doc.modelspace()
        n = int(round(extent / 0.3))
        for i in range(n + 1):
            msp.add_line((0, i * 0.3), (n * 0.3, i * 0.3))
            msp.add_line((i * 0.3, 0), (i * 0.3, n * 0.3))
        msp.add_line((-40, -40), (-39, -40))
        for k, (x, y) in enumerate(texts):
            msp.add_text(f"LABEL{k}", dxfattribs={"height": 1.0}).set_placement((x, y))
        dxf = os.path.join(p.folder, "grid.dxf")
        doc.saveas(dxf)
        done = subprocess.run(["/usr/bin/python3", render, dxf, os.path.join(p.folder, "grid.png")],
                              capture_output=True, text=True, timeout=300)
        m = re.search(r"(\d+) texts drawn", done.stdout)
        a = re.search(r"(\d+) across lines", done.stdout)
        p.expect(f"grid {extent} m, {len(texts)} texts", (done.returncode, m and int(m.group(1)), int(a.group(1)) if a else 0),
                 (0, len(texts), across))


# ---- marked and CR LF scripts ----------------------------------------------------------------------------

def group_scripts(p):
    body = "NEW\r\nCIRCLE\r\n0,0\r\n2.5\r\nLINE\r\n0,0\r\n4,0\r\nLIST\r\n"
    bom = b"\xef\xbb\xbf"
    for name, data, want in (
            ("one mark, CR LF", bom + body.encode(), (0, "2 objects in model space.")),
            ("one mark, CR", bom + body.replace("\r\n", "\r").encode(), (0, "2 objects in model space.")),
            # a second mark is text of the first line: that line is no command, and the mark is said
            ("two marks", bom + bom + body.encode(),
             (2, 'Unknown command "<U+FEFF>NEW": it holds a byte-order mark (U+FEFF), which editors do not show.'))):
        path = p.write("m.scr", data, "wb")
        code, out = p.run("vendrak", "--script", path)
        p.expect(name, (code, (said(out) or [""])[-1]), want)
    missing = os.path.join(p.folder, "no", "modules")
    plain = p.write("plain", "")
    for program in ("vendrak", "vdcoreconsole"):
        for folder, reason in ((missing, "No such file or directory"), (plain, "it is a file, not a folder")):
            code, out = p.run(program, "--modules", folder, "--script", p.write("s.scr", "NEW\nLIST\n"))
            p.expect(f"{program} --modules {folder}", (code, said(out)), (2, [f"{folder}: cannot be read: {reason}"]))


def group_example_inputs_marked(p):
    """The example program's three inputs saved with CR LF and one byte-order mark draw what the plain files
    draw, byte for byte; with two marks each file is refused or left out naming the mark."""
    e = p.examples
    names = ("sample_path", "drive_script", "corridor")

    def marked(marks):
        paths = []
        for name in names:
            data = open(os.path.join(e, name + ".txt"), "rb").read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
            paths.append(p.write(f"{name}_{marks}.txt", b"\xef\xbb\xbf" * marks + data, "wb"))
        return paths
    plain = [os.path.join(e, n + ".txt") for n in names]
    code, _ = p.run("swept_path", *plain, os.path.join(p.folder, "plain.dxf"))
    code1, _ = p.run("swept_path", *marked(1), os.path.join(p.folder, "one.dxf"))
    p.expect("one mark, CR LF", (code, code1, open(os.path.join(p.folder, "one.dxf"), "rb").read() ==
                                 open(os.path.join(p.folder, "plain.dxf"), "rb").read()), (0, 0, True))
    two = marked(2)
    for at, name in enumerate(names):
        files = list(plain)
        files[at] = two[at]
        code, out = p.run("swept_path", *files, os.path.join(p.folder, "two.dxf"))
        told = [l for l in out.splitlines() if os.path.basename(two[at]) in l]
        p.expect(f"two marks in {name}: the mark named", (code, any("byte-order mark" in l for l in told)), (1, True))
        if not any("byte-order mark" in l for l in told):
            p.failures.append(f"  said: {told}")


# ---- the model-exchange import -----------------------------------------------------------------------------

def kmx_record(examples, scale, place, **changes):
    """The example record with the given keys changed, lengths scaled and its points placed by place."""
    text = open(os.path.join(examples, "kmx", "roundabout.kmx"), encoding="utf-8").read()
    for key, value in changes.items():
        text = re.sub(rf"(?m)^{key}=.*$", f"{key}={value}", text)
    for key in ("CentreIslandDiameter", "ApronWidth", "KerbOffset", "ApproachLaneWidth", "ExitLaneWidth"):
        text = re.sub(rf"(?m)^{key}=(\S+)$", lambda m: f"{key}={float(m.group(1)) * scale:.6f}", text)
    cx, cy = place(200, 200)
    text = re.sub(r"(?m)^CentreX=.*$", f"CentreX={cx:.6f}", text)
    text = re.sub(r"(?m)^CentreY=.*$", f"CentreY={cy:.6f}", text)
    text = re.sub(r"(?m)^Origin[XY]=.*$", lambda m: m.group(0).split("=")[0] + "=0", text)

    def blend(m):
        x, y = place(float(m.group(1)), float(m.group(2)))
        return f"BlendPointX={x:.6f}\nBlendPointY={y:.6f}"
    return re.sub(r"(?m)^BlendPointX=(\S+)\nBlendPointY=(\S+)$", blend, text)


def kmx_civil(p, name, scale, place, units):
    civil = open(os.path.join(p.examples, "kmx", "crossroads.civil")).read()
    civil = civil.replace("settings 2 185 0", f"settings {units} 185 0")

    def line(m):
        v = [float(t) for t in m.group(1).split()]
        a, b = place(v[0], v[1]), place(v[2], v[3])
        return "line " + " ".join(f"{t:.6f}" for t in (*a, *b))
    civil = re.sub(r"(?m)^line (.*)$", line, civil)
    civil = re.sub(r"(?m)^tangent (\S+) (\S+) (\S+) (\S+)$",
                   lambda m: f"tangent {float(m.group(1)) * scale:.6f} {m.group(2)} {float(m.group(3)) * scale:.6f} {m.group(4)}",
                   civil)
    corners = [place(x, y) for x, y in ((-600, -600), (1000, -600), (1000, 1000), (-600, 1000))]
    p.write(name + ".mesh", "".join(f"v {x:.6f} {y:.6f} 52\n" for x, y in corners) + "f 1 2 3\nf 1 3 4\n")
    return p.write(name + ".civil", civil.replace("ground.mesh", name + ".mesh"))


def placement(turn, shift, scale, mirror=False):
    c, s = math.cos(math.radians(turn)), math.sin(math.radians(turn))

    def place(x, y):
        x = 400 - x if mirror else x
        return (shift[0] + scale * (200 + (x - 200) * c - (y - 200) * s),
                shift[1] + scale * (200 + (x - 200) * s + (y - 200) * c))
    return place


def keep_arms(text, kept):
    """The record with only the arms whose identities end in the letters kept, numbered afresh."""
    parts = re.split(r"(?m)^(?=\[Arm\d\])", text)
    arms = [a for a in parts[1:] if re.search(rf"(?m)^Identity=KMX-ARM-[{kept}]$", a)]
    return parts[0] + "".join(re.sub(r"^\[Arm\d\]", f"[Arm{i}]", a) for i, a in enumerate(arms, 1))


def check_kmx(p, cases, turn=0.0, shift=(0.0, 0.0), feet=False, mirror=False, kept="NESW"):
    """Half the inscribed diameter by this probe's rule: half the island + apron + lanes x the 5 m lane + kerb
    offset, in metres; drawn in feet it is that over 0.3048, each to the millimetre of the drawing's unit."""
    unit = FOOT if feet else 1.0
    scale = 1 / unit
    place = placement(turn, shift, scale, mirror)
    arms = len(kept)
    for island, apron, kerb, lanes in cases:
        name = f"i{island}_a{apron}_k{kerb}_l{lanes}_t{turn:g}_{kept}" + ("_ft" if feet else "") + ("_m" if mirror else "")
        rec = keep_arms(kmx_record(p.examples, scale, place, CentreIslandDiameter=island, ApronWidth=apron,
                                   KerbOffset=kerb, CirculatoryLanes=lanes), kept)
        # no count given: the standard's one lane, or the widest entry's (the north arm's two)
        lanes = lanes or (2 if "N" in kept else 1)
        civil = kmx_civil(p, name, scale, place, "30" if feet else "2")
        kmx_path = p.write(name + ".kmx", rec)
        svg = os.path.join(p.folder, name + ".svg")
        code, out = p.run("vdcoreconsole", "--civil", "--script", p.write(name + ".scr", (
            f"NEW\nCIVILLOAD\n{civil}\nJUNCTIONSTANDARD\n{GUID}\nKMXIMPORT\n{kmx_path}\nSVGOUT\n{svg}\n")))
        want = (island / 2 + apron + lanes * 5.0 + kerb) / unit
        labels = re.findall(r"ICD/2: ([0-9.]+)", open(svg).read()) if os.path.exists(svg) else []
        p.expect(f"{name}: answered", (code, f"kpnInterOp_handleRoundabout: true, {arms} arm records" in out), (0, True))
        p.expect(f"{name}: ICD/2", labels, [f"{want:.3f}"] * arms)
        p.expect(f"{name}: warnings", [l for l in out.splitlines() if re.search(r"(?i)yield|warning|ERROR", l)], [])


def group_kmx_metres(p):
    check_kmx(p, ((16, 3, 1, 4), (18, 2, 0.5, 1), (22, 1.5, 0.25, 1), (30, 2.5, 0.75, 2), (40, 0, 1, 3)))


def group_kmx_placed(p):
    far = 10_000_000.0
    check_kmx(p, ((18, 2, 0.5, 1), (30, 2.5, 0.75, 2)), turn=90, shift=(-far, far))
    check_kmx(p, ((18, 2, 0.5, 1), (24, 1, 1, 3)), turn=33.3)
    check_kmx(p, ((16, 3, 0.25, 1), (25, 1.5, 1, 1)), turn=33.3, shift=(far, far), mirror=True)


def group_kmx_arms(p):
    check_kmx(p, ((20, 2, 0.5, 0), (28, 1, 0, 0)), kept="NS")
    check_kmx(p, ((20, 2, 0.5, 0), (24, 3, 1, 2)), kept="ESW")
    check_kmx(p, ((30, 0, 0.5, 0), (18, 2, 0.5, 1)), kept="E")
    check_kmx(p, ((22, 2, 1, 0),), kept="NE", mirror=True, turn=45)
    check_kmx(p, ((40, 0, 1, 4), (36, 3, 0, 0)), kept="NESW", mirror=True, turn=270, shift=(1e7 / FOOT, 1e7 / FOOT), feet=True)


def group_kmx_feet(p):
    far = 10_000_000 / FOOT
    check_kmx(p, ((18, 2, 0.5, 1), (20, 3, 0, 2)), feet=True)
    check_kmx(p, ((18, 2, 0.5, 1), (36, 1, 1, 4)), turn=180, shift=(far, -far), feet=True)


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
