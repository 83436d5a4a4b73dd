#!/usr/bin/python3
"""The headless self-test run, checked test by test against its expected lines.

Runs the console host stand-in with the self-test script on the test installation under ROOT (written
before by selftest_installation; the known folders go under ROOT/AppData/Installation, as there), takes
the lines of the SELFTEST command (after "Self tests: sub-folder ..." up to and including "Self tests
result: ...") and compares them with the expected file, one test at a time. A test starts at a line
"starting test N: NAME"; the module runners' "Starting/Finishing XXX Unit tests" lines and the result
line stand on their own. On a mismatch every differing test is shown as a diff, and the check fails.

Expected file format (UTF-8):
  - leading lines starting with "#" are comments; every line after them is one output line;
  - "<root>" stands for ROOT (the installation's paths differ from build to build);
  - a group "{A|B}" (two or more texts separated by "|") matches any of its texts; everything else must
    match exactly. A group is only for what the run itself chooses (a temporary file's name, say): one
    that would accept a failed outcome ("FAILED", or a result other than 1) is refused.

Every sub test and test is asserted: a FAILED line anywhere, or a result other than "Self tests result: 1",
fails the check whatever the expected file says.

Regenerating the expected file after the runners change (run from the worktree, after building):
    OSTR_SELFTEST_UPDATE=1 ctest --test-dir build/sanitize -R '^selftest_'
(or pass --update). The run's lines are written back with ROOT replaced by "<root>"; a "{...}" line of the
old file that still matches stays as it was, so groups added by hand survive an update.

Beside the lines the check asks that the host program ends with 0, that the run leaves the files of the
library folder as they were installed (no file rewritten, made or left behind), that it leaves no
temporary file (".TMP") anywhere under ROOT that was not there before, that the acceptance DXF
file reads back with the independent reader (ezdxf) as a line, a circle and a closed polyline, and,
when the run went through the acceptance files with the option OUTPUT, that each of them got its
results file beginning "FileName:   <name>".

Usage: check_selftest.py --console EXE --root ROOT --script SCRIPT --expected FILE [--update]
"""
import argparse
import difflib
import hashlib
import os
import re
import subprocess
import sys

INSTALLATION = os.path.join("AppData", "Installation")
LIBRARY = os.path.join(INSTALLATION, "ProgramData", "Korvenet", "Pelorin 2018", "Library")
ACCEPTANCE = os.path.join(INSTALLATION, "ProgramData", "Korvenet", "Test", "AcceptanceTest")
ROOT_PLACEHOLDER = "<root>"
SECTION_START = "Self tests: sub-folder "
RESULT_PREFIX = "Self tests result: "

TEST_START = re.compile(r"^starting test (\d+): (.*)$")
RUNNER_LINE = re.compile(r"^(Starting|Finishing) \w+ Unit tests$")
SUB_LINE = re.compile(r"^(sub test \d+\.\d+: (.*) finished test: )(PASSED|FAILED)$")
FINISH_LINE = re.compile(r"^finished test: (PASSED|FAILED)$")
GROUP = re.compile(r"\{([^{}|]*(?:\|[^{}|]*)+)\}")


def line_pattern(expected):
    parts, last = [], 0
    for m in GROUP.finditer(expected):
        parts.append(re.escape(expected[last:m.start()]))
        parts.append("(?:" + "|".join(re.escape(t) for t in m.group(1).split("|")) + ")")
        last = m.end()
    parts.append(re.escape(expected[last:]))
    return re.compile("".join(parts))


def line_matches(expected, actual):
    return line_pattern(expected).fullmatch(actual) is not None


def blocks(lines):
    """The lines cut into tests: [(key, [lines])]; the key names the test without its number."""
    result = []
    for line in lines:
        m = TEST_START.match(line)
        if m:
            result.append(["test: " + m.group(2), [line]])
        elif RUNNER_LINE.match(line) or line.startswith(RESULT_PREFIX):
            result.append([line if not line.startswith(RESULT_PREFIX) else "result", [line]])
        elif result and not RUNNER_LINE.match(result[-1][1][0]) and result[-1][0] != "result":
            result[-1][1].append(line)
        else:
            result.append(["(lines outside a test)", [line]])
    return result


def read_expected(path):
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
    except FileNotFoundError:
        return None
    if lines and lines[-1] == "":
        lines.pop()
    start = 0
    while start < len(lines) and lines[start].startswith("#"):
        start += 1
    return lines[start:]


def substitute_root(text, root):
    """ROOT (with "/" or "\\" separators) replaced where it stands as a whole folder."""
    for form in sorted({root, root.replace("/", "\\")}, key=len, reverse=True):
        text = re.sub(re.escape(form) + r"(?![^/\\\s\"'])", lambda _: ROOT_PLACEHOLDER, text)
    return text


def run_section(args, root):
    env = dict(os.environ)
    env["OSTR_FOLDER_ROOT"] = os.path.join(root, INSTALLATION)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
    proc = subprocess.run([args.console, "--script", args.script], env=env, cwd=root, capture_output=True,
                          timeout=1100)
    out = proc.stdout.decode("utf-8", errors="replace")
    lines = substitute_root(out, root).split("\n")
    start = next((i for i, l in enumerate(lines) if l.startswith(SECTION_START)), None)
    end = next((i for i, l in enumerate(lines) if l.startswith(RESULT_PREFIX)), None)
    problems = []
    if proc.returncode != 0:
        problems.append("the console host ended with %d" % proc.returncode)
    if start is None or end is None or end < start:
        problems.append("the output holds no SELFTEST run")
        section = None
    else:
        section = lines[start + 1:end + 1]
    if problems:
        sys.stdout.write(out)
        sys.stdout.write(proc.stderr.decode("utf-8", errors="replace"))
    return section, problems, lines[start] if start is not None else ""


def compare(expected, actual):
    """A report of the differing tests; empty when every line matches."""
    exp_blocks, act_blocks = blocks(expected), blocks(actual)
    matcher = difflib.SequenceMatcher(a=[k for k, _ in exp_blocks], b=[k for k, _ in act_blocks], autojunk=False)
    report = []
    for op, a1, a2, b1, b2 in matcher.get_opcodes():
        if op == "equal":
            for (key, exp), (_, act) in zip(exp_blocks[a1:a2], act_blocks[b1:b2]):
                if len(exp) == len(act) and all(line_matches(e, a) for e, a in zip(exp, act)):
                    continue
                report.append("== %s: lines differ" % key)
                report.extend("   " + d for d in difflib.unified_diff(exp, act, "expected", "actual", lineterm="", n=1))
            continue
        for key, lines in exp_blocks[a1:a2]:
            report.append("== %s: expected, missing from the run" % key)
            report.extend("   - " + l for l in lines)
        for key, lines in act_blocks[b1:b2]:
            report.append("== %s: in the run, not expected" % key)
            report.extend("   + " + l for l in lines)
    return report


def regenerate(actual, old):
    """The expected lines for this run (see the module comment)."""
    old_by_key = {}
    for key, lines in blocks(old or []):
        old_by_key.setdefault(key, lines)
    out = []
    for key, lines in blocks(actual):
        new = list(lines)
        previous = old_by_key.get(key, [])
        for i, line in enumerate(lines):
            if i < len(previous) and GROUP.search(previous[i]) and line_matches(previous[i], line) and \
                    not accepts_failure(previous[i]):
                new[i] = previous[i]
        out.extend(new)
    return out


def accepts_failure(expected):
    """Whether an expected line's groups let a failed outcome through: a group that offers "FAILED", or
    any group in the result line (its one passing text is "1")."""
    for m in GROUP.finditer(expected):
        texts = m.group(1).split("|")
        if any("FAILED" in t for t in texts) or expected.startswith(RESULT_PREFIX):
            return True
    return False


def failures(section):
    """What in the run itself says that a test failed."""
    found = [l for l in section if (SUB_LINE.match(l) or FINISH_LINE.match(l)) and l.endswith(": FAILED")]
    result = [l for l in section if l.startswith(RESULT_PREFIX)]
    if result != [RESULT_PREFIX + "1"]:
        found.append(result[-1] if result else "no result line")
    return found


def snapshot(folder):
    """Every file below folder with a digest of its bytes."""
    files = {}
    for d, _, names in os.walk(folder):
        for n in names:
            path = os.path.join(d, n)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return files


def temporary_files(folder):
    """Every file below folder named as the temporary-name service names its files (".TMP", any case)."""
    return {os.path.relpath(os.path.join(d, n), folder) for d, _, names in os.walk(folder) for n in names
            if n.lower().endswith(".tmp")}


def check_installation(root, ran_acceptance, option_output):
    problems = []
    folder = os.path.join(root, ACCEPTANCE)
    files = sorted(os.path.join(d, f) for d, _, fs in os.walk(folder) for f in fs
                   if os.path.splitext(f)[1].lower() in (".mlc", ".dxf", ".osx"))
    dxf = [f for f in files if f.lower().endswith(".dxf")]
    if len(files) != 3 or len(dxf) != 1:
        problems.append("the acceptance folder %s does not hold one .mlc, one .dxf and one .osx file" % folder)
    else:
        import ezdxf
        doc = ezdxf.readfile(dxf[0])
        kinds = sorted(e.dxftype() for e in doc.modelspace())
        polylines = [e for e in doc.modelspace() if e.dxftype() in ("LWPOLYLINE", "POLYLINE")]
        if len(kinds) != 3 or "LINE" not in kinds or "CIRCLE" not in kinds or len(polylines) != 1 or \
                not polylines[0].closed:
            problems.append("the acceptance DXF %s reads back as %s" % (dxf[0], kinds))
    if ran_acceptance and option_output:
        for f in files:
            try:
                with open(f + ".results.txt", encoding="utf-8") as r:
                    first = r.readline().rstrip("\n")
            except OSError:
                problems.append("no results file for %s" % f)
                continue
            if first != "FileName:   " + os.path.basename(f) and first != "FileName:   " + f:
                problems.append("the results file of %s begins %r" % (f, first))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--console", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--expected", required=True)
    parser.add_argument("--update", action="store_true")
    args = parser.parse_args()
    update = args.update or os.environ.get("OSTR_SELFTEST_UPDATE") == "1"
    root = os.path.abspath(args.root)
    args.console, args.script = os.path.abspath(args.console), os.path.abspath(args.script)

    # The run reads the installed libraries and standards and writes its own files elsewhere; a file of
    # the library folder changed, made or left behind (a lock file) is a fault.
    library_before = snapshot(os.path.join(root, LIBRARY))
    temporary_before = temporary_files(root)
    section, problems, header = run_section(args, root)
    library_after = snapshot(os.path.join(root, LIBRARY))
    for name in sorted(temporary_files(root) - temporary_before):
        problems.append("the run left a temporary file behind: %s" % name)
    for name in sorted(set(library_before) | set(library_after)):
        if library_before.get(name) != library_after.get(name):
            problems.append("the run changed the installation's library folder: %s %s" % (
                name, "made" if name not in library_before else "removed" if name not in library_after else "rewritten"))
    if section is not None:
        ran_acceptance = any(l.startswith("Checking old Format ") for l in section)
        problems += check_installation(root, ran_acceptance, "OUTPUT" in header.upper())
    if section is not None:
        expected = read_expected(args.expected)
        if update:
            lines = regenerate(section, expected)
            with open(args.expected, "w", encoding="utf-8") as f:
                f.write("# Expected lines of the headless self-test run; the format is described in\n"
                        "# tests/selftest/check_selftest.py (\"<root>\": the installation, \"{A|B}\": either text).\n")
                f.write("# Regenerate: OSTR_SELFTEST_UPDATE=1 ctest --test-dir build/sanitize -R '^selftest_'\n")
                f.write("\n".join(lines) + "\n")
            print("expected lines written to %s (%d lines)" % (args.expected, len(lines)))
        elif expected is None:
            problems.append("no expected file %s (make it with --update)" % args.expected)
        else:
            lax = [l for l in expected if accepts_failure(l)]
            if lax:
                problems.append("expected lines that would accept a failure:\n   " + "\n   ".join(lax))
            report = compare(expected, section)
            if report:
                problems.append("the run differs from %s in these tests:\n%s" % (args.expected, "\n".join(report)))
        failed = failures(section)
        if failed:
            problems.append("the run failed:\n   " + "\n   ".join(failed))
    for p in problems:
        print("FAIL: " + p)
    if not problems:
        print("headless self-test run: %d lines as expected" % len(section))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
