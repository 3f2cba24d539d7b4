#!/usr/bin/env python3
"""The copy that scripts/print-dxf.sh hands to LibreCAD, read back with
ezdxf for each drawing (LibreCAD itself is not needed):

  * declared in millimetres, its page ($PLIMMAX) the one asked for;
  * every entity of the drawing is there, moved by one offset, with the
    frame (four lines) and the title added;
  * everything, labels at a width of 0.6 letter heights per character
    included, lies inside the frame, and the frame at the scale printed
    fits the page inside its margins; the title names the coordinate system
    ($PROJECTNAME) and the scale;
  * a scale asked for that does not fit is refused.

    print_copy_test.py --host PROGRAM --work DIR FILE.gpx...
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ among the sources
from testsupport import run_captured  # noqa: E402

try:
    import ezdxf
except ImportError:
    sys.exit("ezdxf is missing (Debian package python3-ezdxf)")

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "print_copy.py")
# (page, margin): A4 landscape with the script's default margin, A3 with a wide one.
PAGES = [("297x210", 15), ("420x297", 25)]


def positions(doc):
    """(type, x, y) of every drawn position of model space, with the
    extents a label needs at 0.6 letter heights per character."""
    found = []
    for e in doc.modelspace():
        kind = e.dxftype()
        if kind == "POLYLINE":
            found += [("VERTEX", v[0], v[1]) for v in e.points()]
        elif kind in ("POINT", "CIRCLE", "MTEXT"):
            where = e.dxf.location if kind == "POINT" else (
                e.dxf.center if kind == "CIRCLE" else e.dxf.insert)
            found.append((kind, where[0], where[1]))
            if kind == "MTEXT":
                h = e.dxf.char_height
                found.append(("MTEXT-END", where[0] + 0.6 * h * len(e.plain_text()),
                              where[1] + h / 2))
            if kind == "CIRCLE":
                r = e.dxf.radius
                found.append(("CIRCLE-EDGE", where[0] + r, where[1] + r))
                found.append(("CIRCLE-EDGE", where[0] - r, where[1] - r))
    return found


def check(source, copy, page, margin, output, problems):
    original, printed = ezdxf.readfile(source), ezdxf.readfile(copy)
    factor, frame_w, frame_h, ratio = output.split()
    factor, frame_w, frame_h = float(factor), float(frame_w), float(frame_h)
    page_w, page_h = (float(v) for v in page.split("x"))
    if printed.header.get("$INSUNITS") != 4:
        problems.append("the copy is not declared in millimetres")
    if tuple(printed.header.get("$PLIMMAX"))[:2] != (page_w, page_h):
        problems.append(f"page {printed.header.get('$PLIMMAX')}, expected {page}")
    if frame_w > page_w - 2 * margin + 1e-6 or frame_h > page_h - 2 * margin + 1e-6:
        problems.append(f"frame {frame_w} x {frame_h} mm does not fit inside the margins")
    lines = [e for e in printed.modelspace() if e.dxftype() == "LINE"]
    if len(lines) != 4:
        problems.append(f"{len(lines)} frame lines")
        return
    xs = [c for line in lines for c in (line.dxf.start[0], line.dxf.end[0])]
    ys = [c for line in lines for c in (line.dxf.start[1], line.dxf.end[1])]
    box = (min(xs), min(ys), max(xs), max(ys))
    if abs((box[2] - box[0]) * factor - frame_w) > 0.1 or abs((box[3] - box[1]) * factor -
                                                               frame_h) > 0.1:
        problems.append(f"frame lines {box} differ from the frame reported")
    before, after = positions(original), positions(printed)
    texts = [e for e in printed.modelspace() if e.dxftype() == "MTEXT"]
    title = texts[-1].plain_text() if texts else ""
    # The title, added last, is an MTEXT and its end more than the drawing.
    if len(after) != len(before) + 2 or after[-2][0] != "MTEXT":
        problems.append(f"{len(after)} positions in the copy, {len(before)} + 2 expected")
        return
    if before:
        dx, dy = after[0][1] - before[0][1], after[0][2] - before[0][2]
        for (k0, x0, y0), (k1, x1, y1) in zip(before, after):
            if k0 != k1 or abs(x1 - x0 - dx) > 1e-6 * max(1, abs(x0)) or \
                    abs(y1 - y0 - dy) > 1e-6 * max(1, abs(y0)):
                problems.append(f"{k0} at ({x0}, {y0}) is not moved like the others")
                break
    for kind, x, y in after:
        if not (box[0] <= x <= box[2] and box[1] <= y <= box[3]):
            problems.append(f"{kind} at ({x}, {y}) lies outside the frame {box}")
            break
    system = original.header.get("$PROJECTNAME", "")
    scale = "nothing to draw" if ratio == "no-scale" else ratio
    if system not in title or scale.replace(" ", "") not in title.replace(" ", ""):
        problems.append(f"title {title!r} lacks {system!r} or {scale!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    failures, total = 0, 0
    for gpx in args.files:
        stem = os.path.join(os.path.abspath(args.work), os.path.splitext(os.path.basename(gpx))[0])
        code, _, err = run_captured([args.host, gpx, "-o", stem + ".dxf"], 300)
        if code != 0 and b"the plug-in could not read it" in err:
            print(f"skip {os.path.basename(gpx)}: not well-formed, no drawing to print")
            continue
        if code != 0:
            print(f"FAIL {gpx}: gpx-import: {err!r}")
            failures += 1
            total += 1
            continue
        for page, margin in PAGES:
            total += 1
            problems = []
            copy = f"{stem}-{page}.dxf"
            run = subprocess.run([sys.executable, SCRIPT, stem + ".dxf", copy, "--page", page,
                                  "--margin", str(margin)], capture_output=True, text=True)
            if run.returncode != 0:
                problems.append(f"print_copy.py: {run.stderr.strip()}")
            else:
                check(stem + ".dxf", copy, page, margin, run.stdout, problems)
                # Ten times finer than the fit cannot fit.
                ratio = run.stdout.split()[3]
                if re.fullmatch(r"1:[0-9.]+", ratio) and float(ratio[2:]) >= 10:
                    refused = subprocess.run(
                        [sys.executable, SCRIPT, stem + ".dxf", copy, "--page", page,
                         "--margin", str(margin), "--scale", str(float(ratio[2:]) / 10)],
                        capture_output=True, text=True)
                    if refused.returncode == 0 or "needs a page of" not in refused.stderr:
                        problems.append(f"a scale too large was not refused: {refused.stderr!r}")
            name = f"{os.path.basename(gpx)} on {page}"
            if problems:
                failures += 1
                print(f"FAIL {name}")
                for p in problems:
                    print(f"    {p}")
            else:
                print(f"ok   {name}: {run.stdout.strip()}")
    print(f"{total - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
