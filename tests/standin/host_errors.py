#!/usr/bin/env python3
"""Error handling of gpx-import, one table of cases: for each, the exit code
and what standard output and standard error must (and must not) say: usage
errors, files that cannot be read or written (and why), files with nothing
to draw, libraries that cannot be used.

    host_errors.py --bin DIR [--wine RUNNER] --work DIR

--bin is the folder with gpx-import (or gpx-import.exe with --wine, which
names the script that runs a Windows program under Wine).
"""
import argparse
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import threading

sys.dont_write_bytecode = True  # no __pycache__ among the sources
from testsupport import run_captured  # noqa: E402

EXAMPLE = """<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test">
  <wpt lat="47.5" lon="8.5"><ele>400</ele><name>Hill</name></wpt>
  <trk><trkseg>
    <trkpt lat="47.50" lon="8.50"><ele>400</ele></trkpt>
    <trkpt lat="47.51" lon="8.52"><ele>410</ele></trkpt>
  </trkseg></trk>
</gpx>
"""
# The outermost element is never closed: the reader refuses it.
UNCLOSED = '<gpx><wpt lat="1" lon="2"><name>x</name></wpt>'
# Read, but nothing to draw: only a route, or text that is not XML.
ROUTES_ONLY = '<gpx><rte><name>r</name><rtept lat="1" lon="2"/><rtept lat="1" lon="3"/></rte></gpx>'
NOT_XML = "a list of places\nwritten by hand\n"

SUMMARY = r"good\.gpx: 1 waypoint, 1 track segment, 2 vertices, extents [0-9.]+ x [0-9.]+ m"
USAGE_HINT = r"Try 'gpx-import --help'"

# name, arguments, exit code, stdout pattern, stderr pattern, files that must
# exist afterwards (a name, or a name and the bytes it must start with), files
# that must not. Patterns are regular expressions
# searched for; None means the stream must be empty.
CASES = [
    ("help", ["--help"], 0, r"^Usage: gpx-import .*Exit status:.*  3  ", None, [], []),
    ("version", ["--version"], 0, r"^gpx-import .* \d+\.\d+\.\d+\n$", None, [], []),
    ("about", ["--about"], 0,
     r"Interface: +Read GPX file\nDescription: +Allows to read a file of GPX format\n"
     r"Author: +.+ \(.+@.+\)\nExtension: +gpx\nFilter: +GPS eXchange Format \(\*\.gpx\)\n$",
     None, [], []),
    ("no input", [], 2, None, r"no input file\n" + USAGE_HINT, [], []),
    ("unknown option", ["--frobnicate", "good.gpx"], 2, None,
     r"unknown option --frobnicate\n" + USAGE_HINT, [], ["good.dxf"]),
    ("output of unknown format", ["good.gpx", "-o", "out.pdf"], 2, None,
     r"cannot tell the format of out\.pdf", [], ["out.pdf", "good.dxf"]),
    ("-o with two inputs", ["good.gpx", "good2.gpx", "-o", "out.dxf"], 2, None,
     r"-o names the output of a single input file", [], ["out.dxf"]),
    ("unknown type", ["-t", "pdf", "good.gpx"], 2, None, r"unknown type pdf", [], []),
    ("option without its value", ["good.gpx", "--plugin"], 2, None,
     r"option --plugin needs a value", [], []),
    ("-d with -o", ["-d", "outdir", "-o", "x.dxf", "good.gpx"], 2, None,
     r"-d goes with -t, not with -o", [], []),
    ("-o with -t", ["good.gpx", "-o", "a.dxf", "-t", "svg"], 2, None,
     r"^gpx-import: -o and -t do not go together: -o names the output, -t writes beside the "
     r"input\n" + USAGE_HINT, [], ["a.dxf", "good.svg"]),
    ("two inputs of one name into one folder", ["-d", "outdir", "good.gpx", "sub/good.gpx"], 2,
     None, r"^gpx-import: good\.gpx and sub/good\.gpx would both be written to "
     r"outdir/good\.dxf\n" + USAGE_HINT, [], ["outdir"]),
    ("names that differ only in case count as one", ["-d", "outdir", "-t", "svg", "good.gpx",
                                                     "sub/GOOD.gpx"], 2, None,
     r"good\.gpx and sub/GOOD\.gpx would both be written to outdir/GOOD\.svg", [], ["outdir"]),
    ("one input twice", ["good.gpx", "good.gpx"], 2, None, r"good\.gpx is given twice", [],
     ["good.dxf"]),
    ("one output named twice", ["good.gpx", "-t", "dxf", "-t", "DXF"], 2, None,
     r"good\.dxf is named twice as an output", [], ["good.dxf"]),

    ("good file", ["good.gpx"], 0, SUMMARY + r".*; wrote good\.dxf\n$", None, ["good.dxf"], []),
    ("an existing output is replaced", ["good.gpx", "-o", "old.dxf"], 0, r"; wrote old\.dxf\n$",
     None, [("old.dxf", b"  0\r\nSECTION\r\n  2\r\nHEADER\r\n")], []),
    ("both formats", ["good.gpx", "-o", "a.dxf", "-o", "A.SVG"], 0,
     r"; wrote a\.dxf, A\.SVG\n$", None, ["a.dxf", "A.SVG"], []),
    ("type and folder", ["-t", "svg", "-t", "dxf", "-d", "outdir", "good.gpx"], 0,
     r"; wrote outdir/good\.svg, outdir/good\.dxf\n$", None,
     ["outdir/good.svg", "outdir/good.dxf"], ["good.dxf"]),
    ("empty file is a drawing with nothing in it", ["empty.gpx"], 0,
     r"^empty\.gpx: 0 waypoints, 0 track segments, 0 vertices, no extents, ",
     r"^gpx-import: empty\.gpx: note: no waypoints or track segments found\n$",
     ["empty.dxf"], []),
    ("a file of routes only", ["routes.gpx"], 0, r"^routes\.gpx: 0 waypoints, 0 track segments",
     r"^gpx-import: routes\.gpx: note: no waypoints or track segments found; its routes \(rte\) "
     r"are not imported\n$", ["routes.dxf"], []),
    ("a text that is not XML", ["words.txt", "-o", "words.svg"], 0, r"^words\.txt: 0 waypoints",
     r"^gpx-import: words\.txt: note: no waypoints or track segments found\n$", ["words.svg"],
     []),
    ("several files, one with nothing to draw", ["good.gpx", "empty.gpx", "good2.gpx"], 0,
     SUMMARY + r".*\nempty\.gpx: 0 waypoints.*\ngood2\.gpx: 1 waypoint",
     r"^gpx-import: empty\.gpx: note: no waypoints or track segments found\n$",
     ["good.dxf", "empty.dxf", "good2.dxf"], []),
    ("trace", ["--trace", "good.gpx", "-o", "t.dxf"], 0,
     r"^pdDrwNew\(h1, \"good\.gpx\", 0\) -> 1\npdDrwGetFirstObject\(h1, 10\) -> h2\n"
     r"pdBlockAddPoint\(h2, [0-9.]+, [0-9.]+\) -> h3\n.*pdPlineEnd\(h\d+\) -> 1\n" + SUMMARY,
     None, ["t.dxf"], []),

    ("missing file", ["missing.gpx"], 1, None,
     r"^gpx-import: missing\.gpx: cannot read the file: No such file or directory\n$",
     [], ["missing.dxf"]),
    ("folder as input", ["folder.gpx"], 1, None,
     r"^gpx-import: folder\.gpx: cannot read the file: is a directory\n$", [], []),
    ("refused file", ["unclosed.gpx"], 1, None,
     r"^gpx-import: unclosed\.gpx: the plug-in could not read it: not well-formed, or too "
     r"large for memory\n$", [], ["unclosed.dxf"]),
    ("output would overwrite the input", ["same.dxf"], 1, None,
     r"same\.dxf: the output would overwrite the input", [], []),
    ("output in a folder that does not exist", ["good.gpx", "-o", "nowhere/out.dxf", "-o",
                                                "ok.svg"], 1,
     SUMMARY + r".*; wrote ok\.svg\n$",
     r"^gpx-import: good\.gpx: cannot write nowhere/out\.dxf: no such folder\n$", ["ok.svg"], []),
    ("output below a file", ["good.gpx", "-o", "good2.gpx/out.dxf"], 1, SUMMARY,
     r"^gpx-import: good\.gpx: cannot write good2\.gpx/out\.dxf: a file is in the way\n$", [],
     []),
    ("output folder that cannot be made", ["-d", "good2.gpx/out", "good.gpx"], 1, None,
     r"^gpx-import: cannot create the folder good2\.gpx/out: .+\n$", [], []),
    ("output over a folder", ["good.gpx", "-o", "taken.dxf"], 1, SUMMARY,
     r"^gpx-import: good\.gpx: cannot write taken\.dxf: a folder is in the way\n$", [], []),
    ("several files, some failing", ["missing.gpx", "good.gpx", "unclosed.gpx", "good2.gpx"], 1,
     SUMMARY + r".*\ngood2\.gpx: 1 waypoint",
     r"missing\.gpx: cannot read.*\n.*unclosed\.gpx: the plug-in could not read it.*\n"
     r"gpx-import: 2 of 4 files failed\n$",
     ["good.dxf", "good2.dxf"], ["unclosed.dxf", "missing.dxf"]),

    ("plug-in missing", ["--plugin", "nothing/pdgpx.dll", "good.gpx"], 3, None,
     r"^gpx-import: cannot load the plug-in nothing/pdgpx\.dll: .+\n$", [], ["good.dxf"]),
    ("plug-in lacking an entry point", ["--plugin", "{partial_plugin}", "good.gpx"], 3, None,
     r"^gpx-import: the plug-in .*pdgpx_partial.* lacks the entry point PdPlug_Import\n$",
     [], ["good.dxf"]),
    ("core library missing", ["--core", "nothing/Pandrel.dll", "good.gpx"], 3, None,
     r"^gpx-import: cannot load the core library nothing/Pandrel\.dll: .+\n$", [], ["good.dxf"]),
    ("core library without the host's names", ["--core", "{plugin}", "good.gpx"], 3, None,
     r"^gpx-import: the core library .* lacks pdCreateDrawing: this command needs the "
     r"stand-in core library\n$", [], ["good.dxf"]),
    ("core library lacking a bound name", ["--core", "{core_no134}", "good.gpx", "good2.gpx"], 3,
     None,
     r"^Not found: pdDrwNew\ngpx-import: the core library .*PdCoreNo134.* lacks pdDrwNew, "
     r"which the plug-in needs; nothing can be imported\n$", [], ["good.dxf", "good2.dxf"]),
    ("core library lacking the first bound name", ["--core", "{core_no_first}", "good.gpx"], 3,
     None, r"^Not found: pdEventSetProc\n.* lacks pdEventSetProc, which the plug-in needs", [],
     []),
]

PLATFORM_CASES = {
    # The Windows host reads the marker string before anything else.
    "windows": [
        ("library without the marker as plug-in", ["--plugin", "{core}", "good.gpx"], 3, None,
         r"^gpx-import: .*Pandrel\.dll is not a Pandrel plug-in: its string 11 is not "
         r"\"PANDREL_PLUGIN\"\n$", [], []),
    ],
    "native": [
        ("core library as plug-in", ["--plugin", "{core}", "good.gpx"], 3, None,
         r"^gpx-import: the plug-in .*libPandrel\.so lacks the entry point PdPlug_CountIfaces\n$",
         [], []),
        # Even the superuser may not make files there.
        ("output where writing is not permitted", ["good.gpx", "-o", "/sys/gpx-import-test.dxf"],
         1, SUMMARY,
         r"^gpx-import: good\.gpx: cannot write /sys/gpx-import-test\.dxf: permission denied\n$",
         [], []),
        # The file size limit (see LIMITS) stops the writing half-way.
        ("output larger than the file size limit", ["good.gpx", "-o", "big.dxf"], 1, SUMMARY,
         r"^gpx-import: good\.gpx: cannot write big\.dxf: file too large\n$", [], ["big.dxf"]),
        ("/dev/null as input", ["/dev/null", "-o", "null.svg"], 0, r"^/dev/null: 0 waypoints",
         r"^gpx-import: /dev/null: note: no waypoints or track segments found\n$", ["null.svg"],
         []),
    ],
}


def limit_file_size():
    """Files of at most 2 KB, a write past that failing with EFBIG rather
    than ending the process."""
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (2048, 2048))


# Cases run with a change to the process before the program starts.
LIMITS = {"output larger than the file size limit": limit_file_size}


def library_names(bin_dir, windows):
    def lib(name):
        return os.path.join(bin_dir, name + ".dll" if windows else "lib" + name + ".so")
    return {
        "plugin": lib("pdgpx"),
        "core": lib("Pandrel"),
        "partial_plugin": lib("pdgpx_partial"),
        "core_no134": lib("PdCoreNo134"),
        "core_no_first": lib("PdCoreNoFirst"),
    }


def prepare(work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "folder.gpx"))
    os.makedirs(os.path.join(work, "taken.dxf", "inside"))
    os.makedirs(os.path.join(work, "sub"))
    for name, text in [("good.gpx", EXAMPLE), ("good2.gpx", EXAMPLE), ("same.dxf", EXAMPLE),
                       ("sub/good.gpx", EXAMPLE), ("sub/GOOD.gpx", EXAMPLE),
                       ("unclosed.gpx", UNCLOSED), ("empty.gpx", ""),
                       ("routes.gpx", ROUTES_ONLY), ("words.txt", NOT_XML),
                       ("old.dxf", "an older file, longer than nothing\n" * 1000)]:
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(text)


def check_inputs_read_once(host, work):
    """A pipe given as /dev/stdin and a FIFO given by its name: the host
    leaves them to the plug-in, which reads them once, whole, with what a
    file of the same bytes gives; a hang is a failure. Native only."""
    failures = 0
    expected = r"1 waypoint, 1 track segment, 2 vertices, extents [0-9.]+ x [0-9.]+ m"
    for name in ["/dev/stdin, a pipe", "a FIFO by its name"]:
        case_dir = os.path.join(work, re.sub(r"[^a-z0-9]+", "_", name.lower()))
        prepare(case_dir)
        problems = []
        try:
            if name.startswith("/dev/stdin"):
                proc = subprocess.run([host, "/dev/stdin", "-o", "out.dxf"], cwd=case_dir,
                                      input=EXAMPLE.encode(), capture_output=True, timeout=60)
            else:
                fifo = os.path.join(case_dir, "fifo.gpx")
                os.mkfifo(fifo)
                def write():
                    with open(fifo, "w", encoding="utf-8") as writer:  # waits for the reader
                        writer.write(EXAMPLE)
                threading.Thread(target=write, daemon=True).start()
                host_proc = subprocess.Popen([host, "fifo.gpx", "-o", "out.dxf"], cwd=case_dir,
                                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    out, err = host_proc.communicate(timeout=60)
                except subprocess.TimeoutExpired:
                    host_proc.kill()
                    host_proc.communicate()
                    raise
                proc = subprocess.CompletedProcess(host_proc.args, host_proc.returncode, out, err)
        except subprocess.TimeoutExpired:
            print(f"FAIL {name}: no answer within 60 s")
            failures += 1
            continue
        if proc.returncode != 0:
            problems.append(f"exit code {proc.returncode}, expected 0")
        check_stream("stdout", proc.stdout.decode("utf-8", "replace"), expected, problems)
        check_stream("stderr", proc.stderr.decode("utf-8", "replace"), None, problems)
        if not os.path.isfile(os.path.join(case_dir, "out.dxf")):
            problems.append("out.dxf was not written")
        if problems:
            failures += 1
            print(f"FAIL {name}")
            for p in problems:
                print(f"    {p}")
        else:
            print(f"ok   {name}")
    return failures


def check_stream(label, text, pattern, problems):
    if pattern is None:
        if text:
            problems.append(f"{label} should be empty, is {text!r}")
    elif not re.search(pattern, text, re.S):
        problems.append(f"{label} {text!r} does not match {pattern!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--wine")
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    windows = args.wine is not None
    names = library_names(os.path.abspath(args.bin), windows)
    host = os.path.join(os.path.abspath(args.bin), "gpx-import.exe" if windows else "gpx-import")
    command = [args.wine, host] if windows else [host]
    cases = CASES + PLATFORM_CASES["windows" if windows else "native"]

    failures = 0
    for name, arguments, code, out_pattern, err_pattern, present, absent in cases:
        case_dir = os.path.join(args.work, re.sub(r"[^a-z0-9]+", "_", name.lower()))
        prepare(case_dir)
        argv = command + [a.format(**names) for a in arguments]
        try:
            returncode, out, err = run_captured(argv, 120, cwd=case_dir,
                                                preexec_fn=LIMITS.get(name))
        except subprocess.TimeoutExpired:
            print(f"FAIL {name}: no answer within 120 s")
            failures += 1
            continue
        out = out.decode("utf-8", "replace")
        err = err.decode("utf-8", "replace")
        problems = []
        if returncode != code:
            problems.append(f"exit code {returncode}, expected {code}")
        check_stream("stdout", out, out_pattern, problems)
        check_stream("stderr", err, err_pattern, problems)
        for path in present:
            path, start = path if isinstance(path, tuple) else (path, b"")
            full = os.path.join(case_dir, path)
            if not os.path.isfile(full):
                problems.append(f"{path} was not written")
                continue
            with open(full, "rb") as f:
                if not f.read().startswith(start):
                    problems.append(f"{path} does not start with {start!r}")
        for path in absent:
            if os.path.exists(os.path.join(case_dir, path)):
                problems.append(f"{path} should not exist")
        # A save never leaves its temporary file behind, whatever happened.
        for folder, _, files in os.walk(case_dir):
            for f in files:
                if ".tmp" in f:
                    problems.append(f"temporary {os.path.join(folder, f)} left behind")
        if problems:
            failures += 1
            print(f"FAIL {name}: {' '.join(argv)}")
            for p in problems:
                print(f"    {p}")
        else:
            print(f"ok   {name}")
    total = len(cases)
    if not windows:
        failures += check_inputs_read_once(host, args.work)
        total += 2
    print(f"{total - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
