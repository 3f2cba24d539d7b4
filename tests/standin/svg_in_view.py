#!/usr/bin/env python3
"""Every SVG that gpx-import writes keeps its whole picture inside its view
box, and its labels apart: for each input file, every dot, track point,
polygon point and text (its box by the writer's rule for text widths: 12
pixels for a wide character, 11 for the broadest Latin letters, 9 for
capitals, 7 for others) lies within the view box; no two texts overlap, no
waypoint label covers a dot; the picture is never wider or taller than the
drawing's 1000 pixels and its margins, whatever its labels.

    svg_in_view.py --host PROGRAM --work DIR FILE.gpx...
"""
import argparse
import os
import re
import shutil
import sys
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # no __pycache__ among the sources
from testsupport import run_captured  # noqa: E402

NS = "{http://www.w3.org/2000/svg}"
ASCENT, DESCENT = 12, 3
# 1000 pixels for the drawing's larger side, margins of 40, 40 more for the
# scale bar below.
MAX_WIDTH, MAX_HEIGHT = 1080, 1120


def char_width(c):
    o = ord(c)
    if 0x300 <= o < 0x370:
        return 0
    if (0x1100 <= o < 0x1200 or 0x2E80 <= o < 0xA4D0 or 0xAC00 <= o < 0xD7A4 or
            0xF900 <= o < 0xFB00 or 0xFE30 <= o < 0xFE70 or 0xFF00 <= o < 0xFF61 or
            0xFFE0 <= o < 0xFFE7 or o >= 0x1F000):
        return 12
    if c in "mwMW@%" or 0x2000 <= o < 0x2E80:
        return 11
    if "A" <= c <= "Z" or 0x400 <= o < 0x530 or 0xC0 <= o < 0x250:
        return 9
    return 7


def text_box(element):
    x, y = float(element.get("x")), float(element.get("y"))
    width = sum(char_width(c) for c in element.text or "")
    anchor = element.get("text-anchor", "start")
    left = x if anchor == "start" else x - width if anchor == "end" else x - width / 2
    return (left, y - ASCENT, left + width, y + DESCENT)


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def points_of(element):
    numbers = [float(n) for n in re.split(r"[ ,]+", element.get("points").strip())]
    return list(zip(numbers[0::2], numbers[1::2]))


def check(path):
    problems = []
    root = ET.parse(path).getroot()
    width, height = float(root.get("width")), float(root.get("height"))
    if root.get("viewBox").split() != ["0", "0", root.get("width"), root.get("height")]:
        problems.append(f"view box {root.get('viewBox')} is not the picture's size")
    if width > MAX_WIDTH or height > MAX_HEIGHT:
        problems.append(f"the picture is {width} x {height} pixels")

    def inside(box, what):
        if box[0] < 0 or box[1] < 0 or box[2] > width or box[3] > height:
            problems.append(f"{what} at {tuple(round(v, 2) for v in box)} leaves the view box "
                            f"0 0 {width} {height}")

    dots = []
    for c in root.iter(f"{NS}circle"):
        x, y, r = float(c.get("cx")), float(c.get("cy")), float(c.get("r")) + 0.5
        dots.append((x - r, y - r, x + r, y + r))
        inside(dots[-1], "a dot")
    for shape in list(root.iter(f"{NS}polyline")) + list(root.iter(f"{NS}polygon")):
        for x, y in points_of(shape):
            inside((x - 1, y - 1, x + 1, y + 1), f"a point of a {shape.tag[len(NS):]}")
    texts = [(t, text_box(t)) for t in root.iter(f"{NS}text")]
    for t, box in texts:
        inside(box, f"the text {t.text!r}")
    labels = [box for t, box in texts if t.get("class") == "label"]
    for i, a in enumerate(labels):
        if any(overlap(a, b) for b in labels[i + 1:]):
            problems.append(f"texts overlap at {a}")
            break
    waypoint_labels = [text_box(t) for t in root.findall(f".//{NS}g[@id='waypoints']/{NS}text")]
    for a in waypoint_labels:
        if any(overlap(a, d) for d in dots):
            problems.append(f"a label covers a dot at {a}")
            break
    return problems, len(waypoint_labels), len(dots)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # Files the plug-in refuses give no picture; the others each give one.
    run_captured([args.host, "-t", "svg", "-d", work] + args.files, 1200)
    failures = checked = 0
    for gpx in args.files:
        svg = os.path.join(work, os.path.splitext(os.path.basename(gpx))[0] + ".svg")
        if not os.path.exists(svg):
            continue
        checked += 1
        problems, shown, dots = check(svg)
        name = os.path.basename(gpx)
        if problems:
            failures += 1
            print(f"FAIL {name}")
            for p in problems[:5]:
                print(f"    {p}")
        else:
            print(f"ok   {name}: {shown} of {dots} dots labelled")
    if checked == 0:
        print("FAIL no picture was written")
        failures += 1
    print(f"{checked - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
