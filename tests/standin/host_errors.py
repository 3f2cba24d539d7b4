#!/usr/bin/env python3
"""Error handling of gpx-import, one table of cases: for each, the exit code
and what standard output and standard error must (and must not) say: usage
errors, files that cannot be read or written (and why), files with nothing
to draw, libraries that cannot be used. A second table (INPUT_CASES) feeds
the program through standard input, pipes and FIFOs and gives it gzip data,
and checks the notes of zones, routes, positions not drawn for want of a valid lat and lon, and
prefixed GPX elements.

    host_errors.py --bin DIR [--wine RUNNER] --work DIR

--bin is the folder with gpx-import (or gpx-import.exe with --wine, which
names the script that runs a Windows program under Wine).
"""
import argparse
import gzip
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # no __pycache__ among the sources
from testsupport import run_captured  # noqa: E402

try:
    import ezdxf
except ImportError:
    sys.exit("ezdxf is missing (Debian package python3-ezdxf)")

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
# The start of a JPEG file: no gpx element.
PHOTO = bytes.fromhex("ffd8ffe000104a46494600010100000100010000ffdb004300") + bytes(range(256))
SHORT_SEGMENTS = ('<gpx><trk><trkseg><trkpt lat="47.3" lon="8.5"/></trkseg><trkseg></trkseg>'
                  '</trk></gpx>')
# 50001 points: a second polyline that begins with the first one's last vertex.
ONE_LONG_SEGMENT = ("<gpx><trk><trkseg>" + '<trkpt lat="47.3" lon="8.5"/>' * 50001 +
                    "</trkseg></trk></gpx>")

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
    # Not GPX: said so, exit 1, nothing written (an empty drawing was written
    # beside "no waypoints or track segments found", exit 0).
    ("an empty file is no GPX file", ["empty.gpx"], 1, "^$",
     r"^gpx-import: empty\.gpx: not a GPX file: it is empty; nothing is written\n$",
     [], ["empty.dxf", "empty.svg"]),
    ("a file of routes only", ["routes.gpx"], 0, r"^routes\.gpx: 0 waypoints, 0 track segments",
     r"^gpx-import: routes\.gpx: note: no waypoints or track segments found; its routes \(rte\) "
     r"are not imported\n$", ["routes.dxf"], []),
    ("a text that is not XML is no GPX file", ["words.txt", "-o", "words.svg"], 1, "^$",
     r"^gpx-import: words\.txt: not a GPX file: it has no gpx element; nothing is written\n$",
     [], ["words.svg"]),
    ("a picture named .gpx is no GPX file", ["photo.gpx"], 1, "^$",
     r"^gpx-import: photo\.gpx: not a GPX file: it has no gpx element; nothing is written\n$",
     [], ["photo.dxf"]),
    ("segments too short to draw are noted", ["short.gpx"], 0,
     r"^short\.gpx: 0 waypoints, 0 track segments, 0 vertices, no extents",
     r"^gpx-import: short\.gpx: note: 2 track segments of fewer than two points are not drawn\n$",
     ["short.dxf"], []),
    ("a segment past one polyline is counted as one", ["long.gpx"], 0,
     r"^long\.gpx: 0 waypoints, 1 track segment drawn as 2 polylines, 50002 vertices", "^$",
     ["long.dxf"], []),
    ("longitude 180 is zone 1", ["dateline.gpx"], 0, r"^dateline\.gpx: 1 waypoint, .*UTM zone 1N,",
     "^$", ["dateline.dxf"], []),
    ("several files, one of them empty", ["good.gpx", "empty.gpx", "good2.gpx"], 1,
     SUMMARY + r".*\ngood2\.gpx: 1 waypoint",
     r"^gpx-import: empty\.gpx: not a GPX file: it is empty; nothing is written\n"
     r"gpx-import: 1 of 3 files failed\n$",
     ["good.dxf", "good2.dxf"], ["empty.dxf"]),
    ("trace", ["--trace", "good.gpx", "-o", "t.dxf"], 0,
     r"^pdDrwNew\(h1, \"good\.gpx\", 0\) -> 1\npdDrwGetFirstObject\(h1, 10\) -> h2\n"
     r"pdBlockAddPoint\(h2, [0-9.]+, [0-9.]+\) -> h3\n.*pdPlineEnd\(h\d+\) -> 1\n" + SUMMARY,
     None, ["t.dxf"], []),

    ("missing file", ["missing.gpx"], 1, None,
     r"^gpx-import: missing\.gpx: cannot read the file: No such file or directory\n$",
     [], ["missing.dxf"]),
    ("folder as input", ["folder.gpx"], 1, None,
     r"^gpx-import: folder\.gpx: cannot read the file: is a directory\n$", [], []),
    # Refused files say where the reader stopped and why (it said "not
    # well-formed, or too large for memory" of every one).
    ("refused file", ["unclosed.gpx"], 1, None,
     r"^gpx-import: unclosed\.gpx: the plug-in could not read it: line 1, column 46: the file "
     r"ends with gpx from line 1 still open\n$", [], ["unclosed.dxf"]),
    ("a refused file says where the reader stopped and why", ["space.gpx"], 1, None,
     r"^gpx-import: space\.gpx: the plug-in could not read it: line 3, column 8: an end tag "
     r"has a space after its name\n$", [], ["space.dxf"]),
    ("output would overwrite the input", ["same.dxf"], 2, None,
     r"^gpx-import: same\.dxf: the output same\.dxf would overwrite the input\n$",
     [("same.dxf", EXAMPLE.encode())], []),
    # Refused before the import: nothing is read, nothing written.
    ("output in a folder that does not exist", ["good.gpx", "-o", "nowhere/out.dxf", "-o",
                                                "ok.svg"], 2, None,
     r"^gpx-import: cannot write nowhere/out\.dxf: no such folder\n$", [], ["ok.svg", "nowhere"]),
    ("output below a file", ["good.gpx", "-o", "good2.gpx/out.dxf"], 2, None,
     r"^gpx-import: cannot write good2\.gpx/out\.dxf: a file is in the way\n$", [],
     []),
    ("output in a folder that does not exist, of one input of several",
     ["-t", "svg", "good.gpx", "nowhere/good.gpx"], 1, SUMMARY + r".*; wrote good\.svg\n$",
     r"^gpx-import: nowhere/good\.gpx: cannot read the file: No such file or directory\n"
     r"gpx-import: 1 of 2 files failed\n$", ["good.svg"], []),

    # --text-height: the DXF's labels and marks in metres (CONTAINS checks
    # the file), any other value refused.
    ("text height", ["good.gpx", "--text-height", "25", "-o", "t.dxf", "-o", "t.svg"], 0,
     SUMMARY + r".*; wrote t\.dxf, t\.svg\n$", None, ["t.dxf", "t.svg"], []),
    ("text height of a fraction of a metre", ["good.gpx", "--text-height=0.25", "-o", "t.dxf"], 0,
     SUMMARY, None, ["t.dxf"], []),
] + [
    (f"text height {value!r} refused", ["good.gpx", "--text-height", value, "-o", "t.dxf"], 2,
     None, r"^gpx-import: --text-height takes a height in metres above 0 and at most 1000000, "
     r"such as 2\.5 or 25, not .*\n" + USAGE_HINT, [], ["t.dxf"])
    for value in ["0", "-2.5", "abc", "2,5", "1e3", "nan", "inf", "25m", " 25", "1000001", ""]
] + [
    ("text height without a value", ["good.gpx", "--text-height"], 2, None,
     r"option --text-height needs a value", [], ["good.dxf"]),

    # -o -: the drawing on standard output (STDOUT_AS_FILE checks its bytes),
    # the report on standard error.
    ("drawing to standard output as DXF", ["good.gpx", "-o", "-", "-t", "dxf"], 0,
     r"^  0\r\nSECTION\r\n  2\r\nHEADER\r\n.*\r\n  0\r\nEOF\r\n$",
     "^" + SUMMARY + r".*; wrote standard output\n", [], ["good.dxf", "-"]),
    ("drawing to standard output as SVG", ["good.gpx", "-o", "-", "-t", "SVG"], 0,
     r"^<\?xml version=.*</svg>\n$", "^" + SUMMARY + r".*; wrote standard output\n", [],
     ["good.svg", "-"]),
    ("trace with the drawing on standard output", ["--trace", "good.gpx", "-o", "-", "-t", "svg"],
     0, r"^<\?xml version=.*</svg>\n$",
     r"^pdDrwNew\(h1, \"good\.gpx\", 0\) -> 1\n.*pdPlineEnd\(h\d+\) -> 1\n" + SUMMARY, [],
     []),
    ("standard output without a format", ["good.gpx", "-o", "-"], 2, None,
     r"^gpx-import: -o - writes the drawing to standard output: give its format with one -t dxf "
     r"or -t svg\n" + USAGE_HINT, [], ["good.dxf"]),
    ("standard output with two formats", ["good.gpx", "-o", "-", "-t", "dxf", "-t", "svg"], 2,
     None, r"give its format with one -t dxf or -t svg", [], ["good.dxf", "good.svg"]),
    ("standard output and a file", ["good.gpx", "-o", "-", "-o", "a.dxf"], 2, None,
     r"^gpx-import: -o - writes the drawing to standard output, and goes with no other -o\n",
     [], ["a.dxf"]),
    ("standard output of two inputs", ["good.gpx", "good2.gpx", "-o", "-", "-t", "dxf"], 2, None,
     r"-o names the output of a single input file", [], []),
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
    # A file written between the plug-in's read and the host's survey: the
    # drawing is not that of the file, and nothing is saved (the survey read
    # the file again by name and vouched for the new bytes).
    ("a file written while it was read is refused", ["--plugin", "{scripted_plugin}",
                                                      "changing.gpx", "-o", "c.dxf", "-o",
                                                      "c.svg"], 1, "^$",
     r"^gpx-import: changing\.gpx: cannot read the file: it changed while it was read; "
     r"nothing is written\n$", [], ["c.dxf", "c.svg"]),
    # Coordinates no GPX reading gives: the save ends (a coordinate of 1.5e303
    # kept the scale's step growing for ever), every finite point and vertex
    # is in both files (READ_BACK; a waypoint at 1e305 vanished from the DXF)
    # and those no file can place are reported.
    ("coordinates of any size: every finite entity is written", ["--plugin",
                                                                  "{scripted_plugin}", "far.gpx",
                                                                  "-o", "far.dxf", "-o",
                                                                  "far.svg"], 0,
     r"^far\.gpx: 6 waypoints, .*, 11 vertices, .*; wrote far\.dxf, far\.svg\n$",
     r"gpx-import: far\.gpx: warning: 6 positions of the drawing have coordinates that are no "
     r"finite numbers and are left out of the files written\n$", ["far.dxf", "far.svg"], []),
    # Extents wider than the largest double: the SVG's scale was 0, its
    # pixels no numbers, and the save crashed; the DXF's view and labels
    # were written as inf.0, which no reader takes.
    ("coordinates near the largest double: every entity is written", ["--plugin",
                                                                       "{scripted_plugin}",
                                                                       "edge.gpx", "-o",
                                                                       "edge.dxf", "-o",
                                                                       "edge.svg"], 0,
     r"^edge\.gpx: 3 waypoints, .*, 4 vertices, .*; wrote edge\.dxf, edge\.svg\n$",
     r"^(gpx-import: edge\.gpx: note: [^\n]*\n)*$", ["edge.dxf", "edge.svg"], []),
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
        ("/dev/null as input is no GPX file", ["/dev/null", "-o", "null.svg"], 1, "^$",
         r"^gpx-import: /dev/null: not a GPX file: it is empty; nothing is written\n$", [],
         ["null.svg"]),
        # Its number was taken by the host's own pipe, which it then read: a
        # deadlock.
        ("standard input closed", ["-", "-o", "in.dxf"], 1, "^$",
         r"^gpx-import: -: cannot read the file: standard input is closed\n$", [], ["in.dxf"]),
    ],
}


# ---- Outputs that must not harm any file, and names that must not harm
# the terminal ----

# A track long enough that its save takes a while (the plug-in keeps at most
# 50 000 points of a segment, so it is cut into segments).
LONG_TRACK = ("<gpx><trk>" +
              ("<trkseg>" + '<trkpt lat="47.1" lon="8.5"/>' * 40000 + "</trkseg>") * 25 +
              "</trk></gpx>")
ESCAPED_INPUT = "e\x1b[31mred.gpx"


def write_file(case_dir, name, text):
    path = os.path.join(case_dir, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


# Files that some cases need beyond those of prepare().
SETUP = {
    "a name that is no UTF-8 is carried whole and shown escaped":
        lambda d: write_file(d, "lat\udce9in1.gpx", EXAMPLE),
    "a read-only output is refused": lambda d: os.chmod(os.path.join(d, "old.dxf"), 0o444),
    "an output that is another input of the run":
        lambda d: (write_file(d, "same.gpx", EXAMPLE),
                   os.symlink("same.dxf", os.path.join(d, "l.gpx"))),
    "an input that is a link to its output":
        lambda d: os.symlink("same.dxf", os.path.join(d, "link.dxf")),
    "an output that is a link is replaced, its target untouched":
        lambda d: (write_file(d, "victim.txt", "someone else's file\n"),
                   os.symlink("victim.txt", os.path.join(d, "linked.dxf"))),
    "a name with control characters is printed escaped":
        lambda d: write_file(d, ESCAPED_INPUT, EXAMPLE),
    "SIGTERM during a save leaves the older file and no temporary":
        lambda d: write_file(d, "long.gpx", LONG_TRACK),
    "SIGINT during a save leaves the older file and no temporary":
        lambda d: write_file(d, "long.gpx", LONG_TRACK),
    "Ctrl+C during a save leaves the older file and no temporary":
        lambda d: write_file(d, "long.gpx", LONG_TRACK),
    "wildcards with a folder":
        lambda d: (write_file(d, "maps/b.gpx", EXAMPLE), write_file(d, "maps/a.gpx", EXAMPLE)),
    "a pattern matches long names of files only":
        lambda d: (write_file(d, "pick/a.gpx", EXAMPLE), write_file(d, "pick/c.gpxold", EXAMPLE),
                   os.makedirs(os.path.join(d, "pick", "d.gpx"))),
    "a device name written beside the input is refused":
        lambda d: write_file(d, "nul.txt", EXAMPLE),
    "a file written while it was read is refused":
        lambda d: write_file(d, "changing.gpx", script("point 500000 5000000 here", "append")),
    "coordinates of any size: every finite entity is written":
        lambda d: write_file(d, "far.gpx", FAR),
    "coordinates near the largest double: every entity is written":
        lambda d: write_file(d, "edge.gpx", EDGE),
}

# Drawings of the scripted plug-in (tests/standin/scripted_plugin.cpp): its
# commands in a comment of a GPX file, which the host's survey reads as one.
def script(*commands):
    return "<gpx><!--\n" + "\n".join(commands) + "\n--></gpx>\n"


# Points (x, y, label) and polylines of every size of coordinate, and what
# of them a file can place: the finite ones.
FAR_POINTS = [(500000.0, 5000000.0, "ordinary"), (1e305, -1e305, "far"),
              (-1.5e303, 1.5e303, "farther"), (-1e305, 1.5e303, "corner")]
NOT_FINITE_POINTS = [("inf", "0", "infinite"), ("0", "nan", "unknown")]
FAR_LINES = [[(500000.0, 5000000.0), (500100.0, 5000100.0)],
             [(1e305, 1e305), ("-inf", "5"), (-1e305, -1e305), ("nan", "nan"),
              (1.5e303, -1.5e303)],
             [("-inf", "-inf"), ("nan", "1")],
             [(-1.5e303, 1e305), (1e305, -1.5e303)]]
FAR = script(*[f"point {x!r} {y!r} {label}" for x, y, label in FAR_POINTS] +
             [f"point {x} {y} {label}" for x, y, label in NOT_FINITE_POINTS] +
             ["line " + " ".join(f"{x} {y}" for x, y in line) for line in FAR_LINES])
LARGEST = 1.7976931348623157e308
EDGE_POINTS = [(500000.0, 5000000.0, "ordinary"), (LARGEST, -LARGEST, "eastmost"),
               (-LARGEST, LARGEST, "westmost")]
EDGE_LINES = [[(1.7e308, 0.0), (-1.7e308, 0.0)], [(-LARGEST, -LARGEST), (LARGEST, LARGEST)]]
EDGE = script(*[f"point {x!r} {y!r} {label}" for x, y, label in EDGE_POINTS] +
              ["line " + " ".join(f"{x!r} {y!r}" for x, y in line) for line in EDGE_LINES])
FINITE_LINES = [[v for v in line if all(isinstance(c, float) for c in v)] for line in FAR_LINES]
# The output, the points and the polylines (of at least two vertices) it must hold.
READ_BACK = {"coordinates of any size: every finite entity is written":
             [("far.dxf", FAR_POINTS, [line for line in FINITE_LINES if len(line) > 1]),
              ("far.svg", FAR_POINTS, [line for line in FINITE_LINES if len(line) > 1])],
             "coordinates near the largest double: every entity is written":
             [("edge.dxf", EDGE_POINTS, EDGE_LINES), ("edge.svg", EDGE_POINTS, EDGE_LINES)]}
# Cases run with more in their environment.
ENVIRONMENT = {"a file written while it was read is refused":
               {"PDGPX_SCRIPTED_HOLD": "changing.gpx"}}


def check_read_back(path, points, lines, problems):
    """The DXF read by ezdxf, the SVG by ElementTree: each of `points` with
    its label, each of `lines` as a polyline of as many vertices, and no
    other; in the DXF at their places, in the SVG within its picture."""
    name = os.path.basename(path)
    if not os.path.isfile(path):
        problems.append(f"{name} was not written")
        return
    if path.endswith(".dxf"):
        try:
            msp = ezdxf.readfile(path).modelspace()
        except ezdxf.DXFError as error:
            problems.append(f"ezdxf cannot read {name}: {error}")
            return
        found = sorted((e.dxf.location.x, e.dxf.location.y) for e in msp.query("POINT"))
        if found != sorted((x, y) for x, y, _ in points):
            problems.append(f"{name} has the points {found}")
        labels = sorted(e.text for e in msp.query("MTEXT"))
        drawn = [[(v.dxf.location.x, v.dxf.location.y) for v in e.vertices]
                 for e in msp.query("POLYLINE")]
        wanted = lines
    else:
        ns = "{http://www.w3.org/2000/svg}"
        try:
            root = ET.parse(path).getroot()
        except ET.ParseError as error:
            problems.append(f"{name} is not well-formed: {error}")
            return
        circles = root.findall(f".//{ns}circle[@class='wpt']")
        labels = sorted(c.findtext(f"{ns}title") for c in circles)
        drawn = [[tuple(map(float, pair.split(","))) for pair in e.get("points").split()]
                 for e in root.findall(f".//{ns}polyline[@class='track']")]
        width, height = float(root.get("width")), float(root.get("height"))
        for x, y in [v for line in drawn for v in line] + [
                (float(c.get("cx")), float(c.get("cy"))) for c in circles]:
            if not (0 <= x <= width and 0 <= y <= height):
                problems.append(f"{name} places something at {x}, {y}, outside its picture")
        # Pixels: only the number of vertices is compared.
        drawn = [len(line) for line in drawn]
        wanted = [len(line) for line in lines]
    if labels != sorted(label for _, _, label in points):
        problems.append(f"{name} has the labels {labels}")
    if sorted(drawn) != sorted(wanted):
        problems.append(f"{name} has the polylines {drawn}, expected {wanted}")


# Texts that a written file must hold: the DXF's text height in its header,
# its labels and its marks (a circle of 0.3 times the height).
CONTAINS = {
    "text height": [("t.dxf", b"$TEXTSIZE\r\n 40\r\n25.0\r\n"), ("t.dxf", b"$PDSIZE\r\n 40\r\n25.0\r\n"),
                    ("t.dxf", b" 40\r\n25.0\r\n 41\r\n0.0\r\n"), ("t.dxf", b" 40\r\n7.5\r\n"),
                    ("t.svg", b"<svg")],
    "text height of a fraction of a metre": [("t.dxf", b"$TEXTSIZE\r\n 40\r\n0.25\r\n"),
                                             ("t.dxf", b" 40\r\n0.25\r\n 41\r\n0.0\r\n"),
                                             ("t.dxf", b" 40\r\n0.075\r\n")],
}

# Cases that write the drawing to standard output, and the arguments that
# write it to a file instead: the two must be the same bytes.
STDOUT_AS_FILE = {
    "drawing to standard output as DXF": (["good.gpx", "-o", "file.dxf"], "file.dxf"),
    "drawing to standard output as SVG": (["good.gpx", "-o", "file.svg"], "file.svg"),
}

OLDER = ("old.dxf", b"an older file, longer than nothing\n")
INPUT_INTACT = ("same.dxf", EXAMPLE.encode())

OUTPUT_SAFETY_CASES = [
    ("the output is the input by another name", ["same.dxf", "-o", "./same.dxf"], 2, None,
     r"^gpx-import: same\.dxf: the output \./same\.dxf would overwrite the input\n$",
     [INPUT_INTACT], []),
    ("the output is the input by its absolute name", ["same.dxf", "-o", "{here}/same.dxf"], 2,
     None, r"^gpx-import: same\.dxf: the output .+same\.dxf would overwrite the input\n$",
     [INPUT_INTACT], []),
    ("the output is the input, written into its own folder", ["-t", "dxf", "-d", ".", "same.dxf"],
     2, None, r"^gpx-import: same\.dxf: the output \./same\.dxf would overwrite the input\n$",
     [INPUT_INTACT], []),
    ("an input that is a link to its output", ["link.dxf", "-o", "same.dxf"], 2, None,
     r"^gpx-import: link\.dxf: the output same\.dxf would overwrite the input\n$",
     [INPUT_INTACT], []),
    # One input's output is another input: it was written over the second
    # input, which was then imported as the first one's drawing.
    ("an output that is another input of the run", ["same.gpx", "l.gpx"], 2, None,
     r"^gpx-import: same\.gpx: the output same\.dxf would overwrite the input l\.gpx\n$",
     [INPUT_INTACT], []),
    # gpx-import -o same.dxf - < same.dxf replaced its own standard input.
    ("the output is the file behind standard input", ["-o", "same.dxf", "-"], 2, None,
     r"^gpx-import: -: the output same\.dxf would overwrite the file behind standard input\n$",
     [INPUT_INTACT], []),
    # A read-only output was replaced without a word, where cp refuses it.
    ("a read-only output is refused", ["good.gpx", "-o", "old.dxf"], 1, SUMMARY + r"[^;]*\n$",
     r"^gpx-import: good\.gpx: cannot write old\.dxf: permission denied: the file is "
     r"read-only\n$", [OLDER], []),
    # The temporary's suffix made a name of 235 to 255 bytes too long.
    ("an output name of 250 bytes", ["good.gpx", "-o", "n" * 246 + ".dxf"], 0, SUMMARY, None,
     ["n" * 246 + ".dxf"], []),
    # Refused before anything is read: the first file is not imported either.
    ("an output over its input among several inputs", ["good.gpx", "same.dxf"], 2, None,
     r"^gpx-import: same\.dxf: the output same\.dxf would overwrite the input\n$",
     [INPUT_INTACT], ["good.dxf"]),
    # Writing through the link would overwrite a file the command never named.
    ("an output that is a link is replaced, its target untouched", ["good.gpx", "-o", "linked.dxf"],
     0, SUMMARY + r".*; wrote linked\.dxf\n$", None,
     [("victim.txt", b"someone else's file\n"), ("linked.dxf", b"  0\r\nSECTION\r\n")], []),
    ("a missing name with control characters is printed escaped", ["gone\n\x1b[1m\u009b.gpx"],
     1, None,
     r"^gpx-import: \$'gone\\n\\x1b\[1m\\u009b\.gpx': cannot read the file: No such file or "
     r"directory\n$", [], []),
    ("control characters in a usage error are escaped", ["-t", "d\txf\x07", "good.gpx"], 2, None,
     r"^gpx-import: unknown type \$'d\\txf\\x07' \(dxf or svg\)\n", [], []),
    # An escape must not read as a Windows folder's backslash: within the
    # quotes a backslash is doubled; without controls a name is as it is.
    ("a backslash beside an escape is doubled", ["wmany\\n\nomatch.gpx"], 1, None,
     r"^gpx-import: \$'wmany\\\\n\\nomatch\.gpx': cannot read the file", [], []),
    ("a name with a backslash and no control is shown as it is", ["wmany\\nomatch.gpx"], 1,
     None, r"^gpx-import: wmany\\nomatch\.gpx: cannot read the file", [], []),
]

OUTPUT_SAFETY_PLATFORM_CASES = {
    "windows": [
        ("the output is the input in other letter case", ["-t", "dxf", "-d", ".", "SAME.DXF"], 2,
         None, r"^gpx-import: SAME\.DXF: the output \./SAME\.dxf would overwrite the input\n$",
         [INPUT_INTACT], []),
        ("the output names the input in other letter case", ["same.dxf", "-o", "Same.Dxf"], 2,
         None, r"^gpx-import: same\.dxf: the output Same\.Dxf would overwrite the input\n$",
         [INPUT_INTACT], []),
        ("wildcards are expanded", ["good*.gpx"], 0, SUMMARY + r".*\ngood2\.gpx: 1 waypoint",
         None, ["good.dxf", "good2.dxf"], []),
        ("wildcards with a folder", ["maps\\?.gpx", "-t", "svg"], 0,
         r"^maps\\a\.gpx: 1 waypoint.*; wrote maps\\a\.svg\nmaps\\b\.gpx: 1 waypoint.*"
         r"; wrote maps\\b\.svg\n$", None, ["maps/a.svg", "maps/b.svg"], []),
        ("a wildcard without a match stays as it is", ["none*.gpx"], 1, None,
         r"^gpx-import: none\*\.gpx: cannot read the file: No such file or directory\n$", [],
         []),
        ("wildcards are expanded before the options are checked", ["good*.gpx", "-o", "x.dxf"],
         2, None, r"-o names the output of a single input file", [], ["x.dxf"]),
        ("Ctrl+C during a save leaves the older file and no temporary",
         ["long.gpx", "-o", "old.dxf"], 0xC000013A & 0xFF, None, None, [OLDER], []),
        # It ended the run with 0 and no word, as if all had gone well.
        ("Ctrl+C during the import ends the run with the Ctrl+C status",
         ["-", "-o", "old.dxf"], 0xC000013A & 0xFF, "^$", None, [OLDER], []),
        # The system matches short names too (c.gpxold's is C~1.GPX), and
        # folders: neither is taken.
        ("a pattern matches long names of files only", ["pick\\*.gpx", "-t", "svg"], 0,
         r"^pick\\a\.gpx: 1 waypoint.*; wrote pick\\a\.svg\n$", None, ["pick/a.svg"],
         ["pick/c.svg", "pick/c.gpxold.svg"]),
        # A device's name opens the device, not a file, in any folder.
        ("a device name as output is refused", ["good.gpx", "-o", "con.svg"], 2, None,
         r"^gpx-import: cannot write con\.svg: its name is that of the device CON, not of a "
         r"file\n$", [], []),
        ("a device name with a folder and in capitals is refused",
         ["good.gpx", "-o", "sub\\AUX.dxf"], 2, None,
         r"^gpx-import: cannot write sub\\AUX\.dxf: its name is that of the device AUX", [], []),
        ("a device name written beside the input is refused", ["-d", "outdir", "-t", "dxf",
                                                               "nul.txt"], 2, None,
         r"^gpx-import: cannot write outdir/nul\.dxf: its name is that of the device NUL", [],
         ["outdir"]),
    ],
    "native": [
        ("a name with control characters is printed escaped", [ESCAPED_INPUT, "-o", "o\x07.svg"],
         0, r"^\$'e\\x1b\[31mred\.gpx': 1 waypoint.*; wrote \$'o\\x07\.svg'\n$", None,
         ["o\x07.svg"], []),
        # Only Windows keeps these names for its devices.
        ("a Windows device name is a file's name here", ["good.gpx", "-o", "con.svg", "-o",
                                                          "aux.dxf"], 0,
         SUMMARY + r".*; wrote con\.svg, aux\.dxf\n$", None, ["con.svg", "aux.dxf"], []),
        ("a file size limit stops the save, which says so", ["good.gpx", "-o", "big.dxf"], 1,
         SUMMARY, r"^gpx-import: good\.gpx: cannot write big\.dxf: file too large\n$", [],
         ["big.dxf"]),
        # Such a name could not be imported at all ("No such file or
        # directory", the name shown with U+FFFD).
        ("a name that is no UTF-8 is carried whole and shown escaped", ["lat\udce9in1.gpx"], 0,
         r"^\$'lat\\xe9in1\.gpx': 1 waypoint.*; wrote \$'lat\\xe9in1\.dxf'\n$", None,
         ["lat\udce9in1.dxf"], []),
        ("SIGINT during the import ends the run and writes nothing",
         ["-", "-o", "old.dxf"], -signal.SIGINT, "^$", None, [OLDER], []),
        ("SIGTERM during a save leaves the older file and no temporary",
         ["long.gpx", "-o", "old.dxf"], -signal.SIGTERM, None, None, [OLDER], []),
        ("SIGINT during a save leaves the older file and no temporary",
         ["long.gpx", "-o", "old.dxf"], -signal.SIGINT, None, None, [OLDER], []),
        # The shell expands them here; the program takes the name as it is.
        ("wildcards are left to the shell", ["good*.gpx"], 1, None,
         r"^gpx-import: good\*\.gpx: cannot read the file: No such file or directory\n$", [],
         []),
    ],
}


def limit_file_size_only():
    """Files of at most 2 KB, and SIGXFSZ as a process has it by default,
    which ends the process unless the program sees to it."""
    signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_FSIZE, (2048, 2048))


# Cases whose program gets this signal as soon as its temporary file exists.
INTERRUPTED = {
    "SIGTERM during a save leaves the older file and no temporary": signal.SIGTERM,
    "SIGINT during a save leaves the older file and no temporary": signal.SIGINT,
    # Wine turns SIGINT into the console's Ctrl+C event.
    "Ctrl+C during a save leaves the older file and no temporary": signal.SIGINT,
}


# Signals sent while the import reads standard input, which is held open.
INTERRUPTED_IMPORT = {
    "SIGINT during the import ends the run and writes nothing": signal.SIGINT,
    "Ctrl+C during the import ends the run with the Ctrl+C status": signal.SIGINT,
}


def run_interrupted_import(argv, timeout, cwd, signal_number):
    """Runs `argv` with a pipe as its standard input, writes the start of a
    large GPX file into it and, once the program has taken it (a pipe holds
    far less), sends `signal_number` with the pipe still open. Returns (exit
    code, stdout bytes, stderr bytes)."""
    start = ("<gpx>" + '<wpt lat="47.5" lon="8.5"><name>p</name></wpt>' * 40000).encode()
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=out, stderr=err, cwd=cwd,
                                   preexec_fn=lambda: signal.signal(signal_number, signal.SIG_DFL))
        try:
            process.stdin.write(start)
            process.stdin.flush()
            process.send_signal(signal_number)
            code = process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise
        finally:
            try:
                process.stdin.close()
            except BrokenPipeError:
                pass
        out.seek(0)
        err.seek(0)
        return code, out.read(), err.read()


def has_temporary(folder):
    return any(".tmp" in f for _, _, files in os.walk(folder) for f in files)


def run_interrupted(argv, timeout, cwd, signal_number):
    """Runs `argv` and sends it `signal_number` once a temporary file shows up
    in `cwd`. Returns (exit code, stdout bytes, stderr bytes); the code is
    what the program ended with, even if no temporary ever showed up."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        # A program started in the background by a shell ignores SIGINT, and
        # is right to keep ignoring it; this one must have it as by default.
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                   cwd=cwd, preexec_fn=lambda: signal.signal(signal_number,
                                                                             signal.SIG_DFL))
        deadline = time.monotonic() + timeout
        while process.poll() is None and time.monotonic() < deadline:
            if has_temporary(cwd):
                process.send_signal(signal_number)
                break
            time.sleep(0.001)
        try:
            code = process.wait(max(deadline - time.monotonic(), 1))
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise
        out.seek(0)
        err.seek(0)
        return code, out.read(), err.read()
# Inputs other than a file read by name, and what the host says of a file
# beyond its figures (zones, routes, positions lacking lat or lon, prefixed
# GPX elements). "many.gpx" is larger than one stdio buffer: a check that
# read the start of a pipe before the plug-in lost its first 4 KB.
def many_waypoints(count):
    rows = "".join(f'  <wpt lat="{47 + i * 0.001:.4f}" lon="{8.5 + i * 0.001:.4f}"><ele>{400 + i}</ele>'
                   f'<name>Place number {i}</name></wpt>\n' for i in range(count))
    return f'<?xml version="1.0"?>\n<gpx version="1.1" creator="test">\n{rows}</gpx>\n'


MANY = many_waypoints(200)
MANY_GZ = gzip.compress(MANY.encode("utf-8"), mtime=0)
# The same bytes in two gzip members, as `cat a.gz b.gz` makes them, and then
# padding of zero bytes, which gzip leaves aside too.
MANY_MEMBERS = (gzip.compress(MANY[:5000].encode("utf-8"), mtime=0) +
                gzip.compress(MANY[5000:].encode("utf-8"), mtime=0) + bytes(512))
# A track from 11.98 to 12.02 E: zone 32 on one side of the line, 33 on the other.
ZONES = ('<gpx><trk><trkseg><trkpt lat="47.3" lon="11.98"/><trkpt lat="47.3" lon="11.99"/>'
         '<trkpt lat="47.3" lon="12.01"/><trkpt lat="47.3" lon="12.02"/></trkseg></trk></gpx>')
ROUTES_AND_TRACKS = EXAMPLE.replace(
    "</gpx>", '<rte><rtept lat="47.6" lon="8.6"/></rte><rte><name>r</name></rte></gpx>')
LACKING = ('<gpx><wpt lon="8.5"><name>no lat</name></wpt><wpt lat="47.5" lon="8.5"/>'
           '<trk><trkseg><trkpt lat="47.5"/><trkpt lat="47.5" lon="8.6"/></trkseg></trk></gpx>')
PREFIXED = ('<gpx:gpx xmlns:gpx="http://www.topografix.com/GPX/1/1">'
            '<gpx:wpt lat="47.5" lon="8.5"/><gpx:wpt lat="47.6" lon="8.5"/></gpx:gpx>')
INPUT_FIXTURES = {"many.gpx": MANY, "many.gpx.gz": MANY_GZ, "cut.gpx.gz": MANY_GZ[:len(MANY_GZ) // 2],
                  "members.gpx.gz": MANY_MEMBERS, "packed.gpx": MANY_GZ,
                  "garbage.gpx.gz": MANY_GZ + b"not gzip data\n",
                  "zones.gpx": ZONES, "routes_tracks.gpx": ROUTES_AND_TRACKS,
                  "lacking.gpx": LACKING, "prefixed.gpx": PREFIXED,
                  "equator.gpx": '<gpx><wpt lat="0.01" lon="8.5"/><wpt lat="-0.01" lon="8.5"/></gpx>'}
# The file of the bytes that a compressed fixture holds.
UNPACKED = {"many.gpx.gz": "many.gpx", "members.gpx.gz": "many.gpx", "packed.gpx": "many.gpx",
            "garbage.gpx.gz": "many.gpx"}
MANY_SUMMARY = r"200 waypoints, 0 track segments, 0 vertices, extents [0-9.]+ x [0-9.]+ m"

# name, how the input arrives ("name": by name; "pipe": cat FILE | gpx-import;
# "fifo": a FIFO that a writer fills with FILE), FILE, arguments, exit code,
# stdout and stderr patterns (as in CASES), the outputs that must hold the
# very bytes that FILE (unpacked: UNPACKED) imported by name gives, and files
# that must not exist. NATIVE_INPUT_CASES need FIFOs and /dev/stdin.
INPUT_CASES = [
    ("standard input through a pipe", "pipe", "many.gpx", ["-", "-o", "in.dxf"], 0,
     r"^-: " + MANY_SUMMARY + r".*; wrote in\.dxf\n$", None, ["in.dxf"], []),
    ("standard input's outputs are named after stdin", "pipe", "many.gpx", ["-", "-t", "dxf"], 0,
     r"^-: 200 waypoints.*; wrote stdin\.dxf\n$", None, ["stdin.dxf"], ["-.dxf"]),
    # A pipe in and a pipe out: the drawing on standard output, the report
    # on standard error.
    ("standard input to standard output", "pipe", "many.gpx", ["-", "-o", "-", "-t", "svg"], 0,
     r"^<\?xml version=.*<title>stdin</title>.*</svg>\n$",
     r"^-: " + MANY_SUMMARY + r".*; wrote standard output\n$", [], ["stdin.svg", "-"]),
    ("empty standard input is no GPX file", "pipe", "empty.gpx", ["-", "-o", "in.dxf"], 1, "^$",
     r"^gpx-import: -: not a GPX file: it is empty; nothing is written\n$", [], ["in.dxf"]),
    ("a gzip-compressed file", "name", "many.gpx.gz", ["many.gpx.gz"], 0,
     r"^many\.gpx\.gz: " + MANY_SUMMARY + r".*; wrote many\.dxf\n$", None, ["many.dxf"], []),
    ("gzip members one after the other, then padding", "name", "members.gpx.gz",
     ["members.gpx.gz", "-o", "in.dxf"], 0, r"^members\.gpx\.gz: " + MANY_SUMMARY,
     r"^gpx-import: members\.gpx\.gz: note: trailing zero bytes after the compressed data "
     r"ignored\n$", ["in.dxf"], []),
    ("gzip data with trailing garbage is noted", "name", "garbage.gpx.gz",
     ["garbage.gpx.gz", "-o", "in.dxf"], 0, r"^garbage\.gpx\.gz: " + MANY_SUMMARY,
     r"^gpx-import: garbage\.gpx\.gz: note: trailing garbage after the compressed data "
     r"ignored\n$", ["in.dxf"], []),
    ("gzip data under a name without .gz", "name", "packed.gpx", ["packed.gpx", "-o", "in.dxf"], 0,
     r"^packed\.gpx: " + MANY_SUMMARY, None, ["in.dxf"], []),
    ("gzip-compressed standard input", "pipe", "many.gpx.gz", ["-", "-o", "in.dxf"], 0,
     r"^-: " + MANY_SUMMARY, None, ["in.dxf"], []),
    ("standard input's drawing is titled stdin", "pipe", "many.gpx", ["-", "-o", "in.svg"], 0,
     r"^-: " + MANY_SUMMARY + r".*; wrote in\.svg\n$", None, [], []),
    ("a gzip-compressed file's drawing is titled by its name without .gz", "name", "many.gpx.gz",
     ["many.gpx.gz", "-o", "in.svg"], 0, r"^many\.gpx\.gz: " + MANY_SUMMARY, None, [], []),
    ("a file read by name keeps the title the plug-in gave", "name", "many.gpx",
     ["many.gpx", "-o", "in.svg"], 0, r"^many\.gpx: " + MANY_SUMMARY, None, [], []),
    ("compressed data cut short", "name", "cut.gpx.gz", ["cut.gpx.gz"], 1, None,
     r"^gpx-import: cut\.gpx\.gz: cannot read the file: the compressed data ends early; nothing "
     r"is written\n$", [], ["cut.dxf"]),
    ("a pipe into a core the plug-in cannot use", "pipe", "many.gpx",
     ["--core", "{core_no134}", "-", "-o", "in.dxf"], 3, None,
     r"lacks pdDrwNew, which the plug-in needs; nothing can be imported\n$", [], ["in.dxf"]),
    ("one zone", "name", "good.gpx", ["good.gpx"], 0, r"extents .* m \(.*\), UTM zone 32N, import",
     None, [], []),
    ("a track across a zone line", "name", "zones.gpx", ["zones.gpx"], 0,
     r"^zones\.gpx: 0 waypoints, 1 track segment, 4 vertices, .*, UTM zones 32N, 33N, import",
     r"^gpx-import: zones\.gpx: warning: its positions lie in 2 UTM zones \(32N, 33N\); each "
     r"position is projected in its own zone, so positions of different zones are not comparable "
     r"in one drawing, and a track that crosses a zone line jumps by hundreds of kilometres "
     r"there\n$", ["zones.dxf"], []),
    ("positions on both sides of the equator", "name", "equator.gpx", ["equator.gpx"], 0,
     r"^equator\.gpx: 2 waypoints, .*, UTM zones 32N, 32S, import",
     r"^gpx-import: equator\.gpx: warning: its positions lie in 2 UTM zones \(32N, 32S\); .* "
     r"jumps by hundreds of kilometres there, one that crosses the equator by 10 000 km\n$",
     ["equator.dxf"], []),
    ("routes beside tracks", "name", "routes_tracks.gpx", ["routes_tracks.gpx"], 0,
     r"^routes_tracks\.gpx: 1 waypoint, 1 track segment, 2 vertices",
     r"^gpx-import: routes_tracks\.gpx: note: its routes \(rte\) are not imported: 2 routes\n$",
     ["routes_tracks.dxf"], []),
    # Positions without a valid lat and lon are not drawn, and counted (they
    # were drawn at 0 and counted in zone 31N).
    ("positions lacking lat or lon", "name", "lacking.gpx", ["lacking.gpx"], 0,
     r"^lacking\.gpx: 1 waypoint, 0 track segments, 0 vertices, .*, UTM zone 32N, import",
     r"^gpx-import: lacking\.gpx: note: 1 track segment of fewer than two points is not drawn\n"
     r"gpx-import: lacking\.gpx: note: 2 positions are not drawn for want of a valid latitude "
     r"and longitude \(the first on line 1\)\n$", ["lacking.dxf"], []),
    ("GPX elements with a namespace prefix", "name", "prefixed.gpx", ["prefixed.gpx"], 0,
     r"^prefixed\.gpx: 0 waypoints, 0 track segments, 0 vertices, no extents, import",
     r"^gpx-import: prefixed\.gpx: note: no waypoints or track segments found\n"
     r"gpx-import: prefixed\.gpx: note: its GPX elements carry a namespace prefix \(gpx:gpx\), so "
     r"they are not read as GPX and nothing of them is drawn: 3 elements\n$", ["prefixed.dxf"], []),
]
NATIVE_INPUT_CASES = [
    ("/dev/stdin through a pipe", "pipe", "many.gpx", ["/dev/stdin", "-o", "in.dxf"], 0,
     r"^/dev/stdin: " + MANY_SUMMARY, None, ["in.dxf"], []),
    ("a FIFO", "fifo", "many.gpx", ["in.fifo", "-o", "in.dxf"], 0,
     r"^in\.fifo: " + MANY_SUMMARY + r".*; wrote in\.dxf\n$", None, ["in.dxf"], []),
    ("gzip-compressed data from a FIFO", "fifo", "many.gpx.gz", ["in.fifo", "-o", "in.dxf"], 0,
     r"^in\.fifo: " + MANY_SUMMARY, None, ["in.dxf"], []),
    ("a FIFO's drawing is titled by the FIFO's name", "fifo", "many.gpx", ["in.fifo", "-o", "in.svg"],
     0, r"^in\.fifo: " + MANY_SUMMARY, None, [], []),
]

# The <title> of the SVG an input row writes: the name of the input, never that
# of the pipe through which the host handed a piped or compressed input to the
# plug-in ("/dev/fd/N", a named pipe on Windows).
INPUT_TITLES = {
    "standard input's drawing is titled stdin": ("in.svg", "stdin"),
    "a gzip-compressed file's drawing is titled by its name without .gz": ("in.svg", "many.gpx"),
    "a file read by name keeps the title the plug-in gave": ("in.svg", "many.gpx"),
    "a FIFO's drawing is titled by the FIFO's name": ("in.svg", "in.fifo"),
}


def check_title(case_dir, output, expected, problems):
    full = os.path.join(case_dir, output)
    if not os.path.isfile(full):
        problems.append(f"{output} was not written")
        return
    with open(full, encoding="utf-8") as f:
        found = re.search(r"<title>([^<]*)</title>", f.read())
    if found is None or found.group(1) != expected:
        problems.append(f"{output}'s title is {found.group(1) if found else None!r}, "
                        f"expected {expected!r}")


def fill_fifo(path, data, outcome):
    """Writes `data` into the FIFO `path` once a reader has opened it, and
    says in `outcome` how that went."""
    try:
        with open(path, "wb") as fifo:
            fifo.write(data)
        outcome.append("written")
    except BrokenPipeError:
        outcome.append("the reader closed the FIFO before the end")


def run_input_case(command, case_dir, row, names, problems):
    """Runs one row of INPUT_CASES; returns (exit code, stdout, stderr), or
    None when the program did not end in time."""
    _, how, source, arguments, _, _, _, same, _ = row
    for fixture, content in INPUT_FIXTURES.items():
        mode = "wb" if isinstance(content, bytes) else "w"
        with open(os.path.join(case_dir, fixture), mode) as f:
            f.write(content)
    if same:
        # The drawing of the same bytes read by name.
        plain = UNPACKED.get(source, source)
        code, _, err = run_captured(command + [plain, "-o", "reference.dxf"], 120, cwd=case_dir)
        if code != 0:
            problems.append(f"the reference import of {plain} failed: {err!r}")
    argv = command + [a.format(**names) for a in arguments]
    source_path = os.path.join(case_dir, source)
    writer, cat, outcome = None, None, []
    try:
        if how == "fifo":
            os.mkfifo(os.path.join(case_dir, "in.fifo"))
            with open(source_path, "rb") as f:
                data = f.read()
            writer = threading.Thread(target=fill_fifo, daemon=True,
                                      args=(os.path.join(case_dir, "in.fifo"), data, outcome))
            writer.start()
            result = run_captured(argv, 60, cwd=case_dir)
        elif how == "pipe":
            cat = subprocess.Popen(["cat", source_path], stdout=subprocess.PIPE)
            result = run_captured(argv, 120, stdin=cat.stdout, cwd=case_dir)
        else:
            result = run_captured(argv, 120, cwd=case_dir)
    except subprocess.TimeoutExpired:
        return None
    finally:
        if cat is not None:
            cat.stdout.close()
            cat.wait()
    if writer is not None:
        writer.join(10)
        if outcome != ["written"]:
            problems.append(f"the FIFO's writer: {outcome or 'still waiting'}")
    if same and os.path.isfile(os.path.join(case_dir, "reference.dxf")):
        with open(os.path.join(case_dir, "reference.dxf"), "rb") as f:
            reference = f.read()
        for output in same:
            full = os.path.join(case_dir, output)
            if not os.path.isfile(full):
                problems.append(f"{output} was not written")
                continue
            with open(full, "rb") as f:
                if f.read() != reference:
                    problems.append(f"{output} differs from the drawing of {source} read by name")
    return result
# ---- Under an address-space limit (native only) ----
# A drawing that fits is saved whole, however many processors the save may
# use. Under a tighter limit the plug-in reads a large file whole, but the
# core cannot hold the drawing. The host must not save what is left as if it
# were the file: it says the drawing is incomplete and why, writes nothing and
# fails. Not under Wine (the 32-bit host's memory is not quickly filled) nor
# with the sanitizers (their shadow memory does not fit under the limit).


def write_short_segments(path, count=400000):
    """Track segments of two points each, 34 MB of GPX: the plug-in holds
    them in about half the limit below, the core's drawing of their polylines
    needs several times that."""
    segment = ('<trk><trkseg><trkpt lat="47.1" lon="8.1"/><trkpt lat="47.2" lon="8.1"/>'
               "</trkseg></trk>")
    with open(path, "w", encoding="ascii") as f:
        f.write("<gpx>")
        f.write(segment * count)
        f.write("</gpx>")


def limit_address_space():
    """64 MB of address space: the host, the plug-in and its reader fit, the
    drawing of 400 000 polylines does not (100 000 do)."""
    resource.setrlimit(resource.RLIMIT_AS, (64 << 20, 64 << 20))


def write_long_segments(path, segments=2, points=50000):
    """Two track segments of 50 000 points each, 6.5 MB of GPX: the drawing
    and the import fit under the limit below many times over."""
    with open(path, "w", encoding="ascii") as f:
        f.write("<gpx>")
        for s in range(segments):
            f.write("<trk><trkseg>")
            for i in range(points):
                f.write('<trkpt lat="%.7f" lon="%.7f"><ele>%.1f</ele></trkpt>\n'
                        % (47 + s * 0.01 + i * 1e-5, 8 + i * 1.3e-5, 400 + (i % 700) * 0.1))
            f.write("</trkseg></trk>")
        f.write("</gpx>")


def limit_address_space_loosely():
    """100 000 KiB of address space (ulimit -v 100000). Worker threads with
    the system's default stacks (8 MiB each, reserved whole) and a text for
    each piece in flight took more than the drawing, and the DXF save of
    100 000 vertices failed with "out of memory" where one thread fits."""
    resource.setrlimit(resource.RLIMIT_AS, (100000 << 10, 100000 << 10))


OUT_OF_MEMORY_CASES = [
    ("a save under an address-space limit", ["long.gpx", "-o", "long.dxf", "-o", "long.svg"], 0,
     r"^long\.gpx: 0 waypoints, 2 track segments, 100000 vertices, .*; wrote long\.dxf, "
     r"long\.svg\n$", None,
     [("long.dxf", b"  0\r\nSECTION\r\n  2\r\nHEADER\r\n"), ("long.svg", b"<?xml")], []),
    ("the core out of memory", ["many.gpx", "-o", "many.dxf", "-o", "many.svg"], 1, None,
     # The plug-in may run out too, once the core has taken the memory.
     r"^gpx-import: many\.gpx: (the plug-in could not read it: out of memory; )?the drawing is incomplete, nothing written: [1-9][0-9]* of "
     r"[1-9][0-9]* operations failed: out of memory\n$", [], ["many.dxf", "many.svg"]),
]
# Input files too large to write for every case: made for the case that
# reads them, and removed after it.
LARGE_INPUTS = {"the core out of memory": ("many.gpx", write_short_segments),
                "a save under an address-space limit": ("long.gpx", write_long_segments)}


def limit_file_size():
    """Files of at most 2 KB, a write past that failing with EFBIG rather
    than ending the process."""
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (2048, 2048))


# Cases run with a change to the process before the program starts.
LIMITS = {"output larger than the file size limit": limit_file_size,
          "a file size limit stops the save, which says so": limit_file_size_only,
          "the core out of memory": limit_address_space,
          "a save under an address-space limit": limit_address_space_loosely,
          "standard input closed": lambda: os.close(0),
          "the output is the file behind standard input":
              lambda: os.dup2(os.open("same.dxf", os.O_RDONLY), 0)}


# Cases whose Windows program is started by cmd.exe with these words: a
# standard input redirected by a Windows parent is a file handle there,
# which a handle inherited from outside Wine is not.
THROUGH_CMD = {"the output is the file behind standard input": "-o same.dxf - < same.dxf"}


def windows_path(path):
    """The name under which a Windows program under Wine sees a file of
    ours: on drive Z:, which stands for the root folder."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def library_names(bin_dir, windows):
    def lib(name):
        return os.path.join(bin_dir, name + ".dll" if windows else "lib" + name + ".so")
    return {
        "plugin": lib("pdgpx"),
        "core": lib("Pandrel"),
        "partial_plugin": lib("pdgpx_partial"),
        "scripted_plugin": lib("pdgpx_scripted"),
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
                       ("old.dxf", "an older file, longer than nothing\n" * 1000),
                       ("short.gpx", SHORT_SEGMENTS), ("long.gpx", ONE_LONG_SEGMENT),
                       ("dateline.gpx", '<gpx><wpt lat="10" lon="180"/></gpx>'),
                       ("space.gpx", '<gpx>\n  <wpt lat="1" lon="2">\n  </wpt >\n</gpx>\n')]:
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(text)
    with open(os.path.join(work, "photo.gpx"), "wb") as f:
        f.write(PHOTO)


def check_stream(label, text, pattern, problems):
    if pattern is None:
        if text:
            problems.append(f"{label} should be empty, is {text!r}")
    elif not re.search(pattern, text, re.S):
        problems.append(f"{label} {text!r} does not match {pattern!r}")


def report(name, shown, case_dir, problems):
    """Prints the case's outcome and answers 1 for a failure. A save never
    leaves its temporary file behind, whatever happened."""
    for folder, _, files in os.walk(case_dir):
        for f in files:
            if ".tmp" in f:
                problems.append(f"temporary {os.path.join(folder, f)} left behind")
    if not problems:
        print(f"ok   {name}")
        return 0
    print(f"FAIL {name}: {shown}" if shown else f"FAIL {name}")
    for p in problems:
        print(f"    {p}")
    return 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--wine")
    parser.add_argument("--work", required=True)
    parser.add_argument("--sanitized", action="store_true",
                        help="the programs are built with the sanitizers")
    args = parser.parse_args()
    windows = args.wine is not None
    names = library_names(os.path.abspath(args.bin), windows)
    host = os.path.join(os.path.abspath(args.bin), "gpx-import.exe" if windows else "gpx-import")
    command = [args.wine, host] if windows else [host]
    platform = "windows" if windows else "native"
    cases = (CASES + PLATFORM_CASES[platform] + OUTPUT_SAFETY_CASES +
             OUTPUT_SAFETY_PLATFORM_CASES[platform])
    input_cases = INPUT_CASES + ([] if windows else NATIVE_INPUT_CASES)
    if windows or args.sanitized:
        for case in OUT_OF_MEMORY_CASES:
            print(f"skip {case[0]}: native programs without the sanitizers only")
    else:
        cases += OUT_OF_MEMORY_CASES

    failures = 0
    for name, arguments, code, out_pattern, err_pattern, present, absent in cases:
        case_dir = os.path.join(args.work, re.sub(r"[^a-z0-9]+", "_", name.lower()))
        prepare(case_dir)
        if name in SETUP:
            SETUP[name](case_dir)
        large = LARGE_INPUTS.get(name)
        if large:
            large[1](os.path.join(case_dir, large[0]))
        here = windows_path(case_dir) if windows else os.path.abspath(case_dir)
        argv = command + [a.format(here=here, **names) for a in arguments]
        if windows and name in THROUGH_CMD:
            argv = [args.wine, "cmd.exe", "/c", windows_path(host) + " " + THROUGH_CMD[name]]
        try:
            if name in INTERRUPTED_IMPORT:
                returncode, out, err = run_interrupted_import(argv, 120, case_dir,
                                                              INTERRUPTED_IMPORT[name])
            elif name in INTERRUPTED:
                returncode, out, err = run_interrupted(argv, 120, case_dir, INTERRUPTED[name])
            else:
                returncode, out, err = run_captured(argv, 120, cwd=case_dir,
                                                    preexec_fn=LIMITS.get(name),
                                                    env={**os.environ,
                                                         **ENVIRONMENT.get(name, {})})
        except subprocess.TimeoutExpired:
            print(f"FAIL {name}: no answer within 120 s")
            failures += 1
            continue
        raw_out = out
        out = out.decode("utf-8", "replace")
        err = err.decode("utf-8", "replace")
        problems = []
        for path, text in CONTAINS.get(name, []):
            full = os.path.join(case_dir, path)
            if os.path.isfile(full):
                with open(full, "rb") as f:
                    if text not in f.read():
                        problems.append(f"{path} does not hold {text!r}")
        for path, points, lines in READ_BACK.get(name, []):
            check_read_back(os.path.join(case_dir, path), points, lines, problems)
        if name in STDOUT_AS_FILE:
            file_args, file_name = STDOUT_AS_FILE[name]
            run_captured(command + file_args, 120, cwd=case_dir)
            full = os.path.join(case_dir, file_name)
            if not os.path.isfile(full):
                problems.append(f"{file_name} was not written")
            else:
                with open(full, "rb") as f:
                    if f.read() != raw_out:
                        problems.append(f"standard output differs from {file_name}")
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
        if large:
            os.remove(os.path.join(case_dir, large[0]))
        failures += report(name, " ".join(argv), case_dir, problems)
    for row in input_cases:
        name, _, _, _, code, out_pattern, err_pattern, _, absent = row
        case_dir = os.path.join(args.work, re.sub(r"[^a-z0-9]+", "_", name.lower()))
        prepare(case_dir)
        problems = []
        result = run_input_case(command, case_dir, row, names, problems)
        if result is None:
            print(f"FAIL {name}: no answer in time")
            failures += 1
            continue
        returncode, out, err = result
        if returncode != code:
            problems.append(f"exit code {returncode}, expected {code}")
        check_stream("stdout", out.decode("utf-8", "replace"), out_pattern, problems)
        check_stream("stderr", err.decode("utf-8", "replace"), err_pattern, problems)
        for path in absent:
            if os.path.exists(os.path.join(case_dir, path)):
                problems.append(f"{path} should not exist")
        if name in INPUT_TITLES:
            check_title(case_dir, *INPUT_TITLES[name], problems)
        failures += report(name, "", case_dir, problems)
    total = len(cases) + len(input_cases)
    print(f"{total - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
