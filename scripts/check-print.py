#!/usr/bin/env python3
"""Checks a page that scripts/print-dxf.sh printed, as a person looking at
it would: one landscape page; everything inked lies inside the margins and
inside the frame (a label past it would show outside); the frame holds its
title and a drawing, not only the title (a blank page). Renders the page with pdftoppm.

    check-print.py [--margin MM] [--png OUT.png] [--empty] PRINT.pdf
--empty: the drawing has nothing to draw; only the frame and the title.
Prints one line, "ok ..." or "FAIL ...", and exits 1 on a failure.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

DPI = 100
INK = 160  # grey levels below this are ink (labels are thin and grey)


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    match = re.match(rb"P5\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(match.group(1)), int(match.group(2))
    return width, height, data[match.end():match.end() + width * height]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pdf")
    parser.add_argument("--margin", type=float, default=15)
    parser.add_argument("--png")
    parser.add_argument("--empty", action="store_true")
    args = parser.parse_args()
    problems = []
    info = subprocess.run(["pdfinfo", args.pdf], capture_output=True, text=True).stdout
    pages = int(re.search(r"Pages:\s+(\d+)", info).group(1))
    if pages != 1:
        problems.append(f"{pages} pages")
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["pdftoppm", "-r", str(DPI), "-gray", "-singlefile", args.pdf,
                        os.path.join(work, "page")], check=True)
        width, height, pixels = read_pgm(os.path.join(work, "page.pgm"))
        if args.png:
            subprocess.run(["pdftoppm", "-r", "60", "-png", "-singlefile", args.pdf,
                            args.png[:-4] if args.png.endswith(".png") else args.png],
                           check=True)
    if width <= height:
        problems.append(f"portrait page {width} x {height} px")
    rows = [pixels[y * width:(y + 1) * width] for y in range(height)]
    inked = [[x for x in range(width) if row[x] < INK] for row in rows]
    ys = [y for y in range(height) if inked[y]]
    if not ys:
        print(f"FAIL {args.pdf}: a blank page")
        return 1
    x0 = min(min(inked[y]) for y in ys)
    x1 = max(max(inked[y]) for y in ys)
    y0, y1 = ys[0], ys[-1]
    margin = args.margin / 25.4 * DPI - 2  # a pixel of rounding either way
    if min(x0, y0, width - 1 - x1, height - 1 - y1) < margin:
        problems.append(f"ink at ({x0}, {y0})-({x1}, {y1}) reaches into the margins")

    # The outermost ink must be the frame: full lines on all four sides.
    def full(cells):
        return sum(1 for c in cells if c < INK) >= 0.98 * len(cells)
    sides = {
        "top": full(rows[y0][x0:x1 + 1]) or full(rows[y0 + 1][x0:x1 + 1]),
        "bottom": full(rows[y1][x0:x1 + 1]) or full(rows[y1 - 1][x0:x1 + 1]),
        "left": full([rows[y][x0] for y in range(y0, y1 + 1)]) or
                full([rows[y][x0 + 1] for y in range(y0, y1 + 1)]),
        "right": full([rows[y][x1] for y in range(y0, y1 + 1)]) or
                 full([rows[y][x1 - 1] for y in range(y0, y1 + 1)]),
    }
    outside = [side for side, ok in sides.items() if not ok]
    if outside:
        problems.append(f"something lies outside the frame ({', '.join(outside)})")
    # The drawing: ink inside the frame above the title's band.
    title_band = int(2.5 * 3 / 25.4 * DPI) + 4
    inner = sum(1 for y in range(y0 + 4, y1 - title_band) for x in inked[y] if x0 + 3 < x < x1 - 3)
    title = sum(1 for y in range(max(y1 - title_band, y0 + 2), y1 - 2) for x in inked[y]
                if x0 + 3 < x < x1 - 3)
    if title == 0:
        problems.append("no title in the frame")
    if args.empty:
        if inner:
            problems.append(f"{inner} inked pixels in the frame of an empty drawing")
    elif inner == 0:
        problems.append("the frame is empty: a blank drawing")
    where = (f"frame {x1 - x0 + 1} x {y1 - y0 + 1} px of a {width} x {height} px page, "
             f"{inner} inked pixels inside")
    if problems:
        print(f"FAIL {args.pdf}: {'; '.join(problems)} ({where})")
        return 1
    print(f"ok   {args.pdf}: {where}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
