#!/usr/bin/env python3
"""The copy of a gpx-import DXF that scripts/print-dxf.sh prints.

LibreCAD 2.2's dxf2pdf takes its paper size in the drawing's units, picks
the page from $PLIMMIN/$PLIMMAX, and fits a drawing of six- and seven-digit
UTM coordinates badly (off the page, or a blank page for a small one). The
copy is therefore
  * declared in millimetres ($INSUNITS 4), its page set to $PLIMMAX;
  * moved to a local origin (the lower left corner of what it shows);
  * framed: a neat line around everything, labels included (their width
    reckoned generously), with a title line inside the frame below the
    drawing: the file, the coordinate system ($PROJECTNAME) and the scale;
  * at a round scale 1:N that fits the page inside the margins (or the one
    asked for), which this script prints for the dxf2pdf call.
Nothing else of the drawing changes: its layers, entities and heights.

    print_copy.py IN.dxf OUT.dxf --page 297x210 --margin 15 [--scale N]
prints "SCALE X Y" : the factor for dxf2pdf -s and the frame's size in mm.
"""
import argparse
import math
import os
import sys

SHIFTED_TYPES_SKIP = {"POLYLINE"}  # its 10/20 is an elevation point, 0 0
TITLE_MM = 3.0       # height of the title's letters on paper, at most
LETTER_WIDTH = 1.1   # a letter's width for its height, generously
TITLE_ROWS_MM = 2.5 * TITLE_MM
FRAME_GAP_MM = 4.0   # between the frame and what it holds


def read_groups(path):
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8").replace("\r\n", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if len(lines) % 2:
        sys.exit(f"{path}: not a DXF file of code and value lines")
    return [[int(lines[i]), lines[i + 1]] for i in range(0, len(lines), 2)]


def text_length(text):
    """Characters a multi-line text shows: escapes \\\\ \\{ \\} count once."""
    return len(text.replace("\\\\", "\\").replace("\\{", "{").replace("\\}", "}").replace("^ ", "^"))


class Box:
    def __init__(self):
        self.x0 = self.y0 = math.inf
        self.x1 = self.y1 = -math.inf

    def add(self, x, y):
        self.x0, self.y0 = min(self.x0, x), min(self.y0, y)
        self.x1, self.y1 = max(self.x1, x), max(self.y1, y)

    def empty(self):
        return self.x0 > self.x1


def entities(groups):
    """(first index, end index, type) of each entity of the ENTITIES section."""
    found, section, start, kind = [], None, None, None
    for i, (code, value) in enumerate(groups):
        if code == 0:
            if start is not None:
                found.append((start, i, kind))
                start = None
            if value == "SECTION":
                section = groups[i + 1][1]
            elif value == "ENDSEC":
                section = None
            elif section == "ENTITIES":
                start, kind = i, value
    return found


def extent(groups):
    """What the drawing shows: positions, marks, and labels at a width of
    one letter height per character (more than any font needs)."""
    box = Box()
    for start, end, kind in entities(groups):
        values = {}
        texts = []
        for code, value in groups[start + 1:end]:
            values.setdefault(code, value)
            if code in (1, 3):
                texts.append(value)
        if kind in SHIFTED_TYPES_SKIP or kind == "SEQEND" or 10 not in values:
            continue
        x, y = float(values[10]), float(values.get(20, 0))
        if kind == "CIRCLE":
            r = float(values.get(40, 0))
            box.add(x - r, y - r)
            box.add(x + r, y + r)
        elif kind == "MTEXT":
            h = float(values.get(40, 1))
            width = h * (LETTER_WIDTH * text_length("".join(texts)) + 1)
            box.add(x, y - h)
            box.add(x + width, y + h)
        else:
            box.add(x, y)
    return box


def nice_scale(n):
    """The round scale number at or above n, as maps have them: 1, 1.25, 1.5,
    2, 2.5, 3, 4, 5, 6 or 7.5 times a power of ten."""
    power = 10 ** math.floor(math.log10(n))
    for step in (1, 1.25, 1.5, 2, 2.5, 3, 4, 5, 6, 7.5, 10):
        if step * power >= n * (1 - 1e-12):
            return step * power
    return 10 * power


def ratio_text(number):
    """1:25 000; 2.5:1 for an enlargement."""
    if number < 1:
        return f"{1 / number:g}:1"
    whole = f"{number:,.0f}" if number == round(number) else f"{number:,g}"
    return "1:" + whole.replace(",", " ")


def shift(groups, dx, dy):
    """Every position by (dx, dy): the entities, the header's extents and
    limits, the view's centre."""
    header_var, section, kind = None, None, None
    for i, (code, value) in enumerate(groups):
        if code == 0:
            kind = value
            if value == "SECTION":
                section = groups[i + 1][1]
            header_var = None
            continue
        if code == 9:
            header_var = value
            continue
        if section == "HEADER" and header_var in ("$EXTMIN", "$EXTMAX", "$LIMMIN", "$LIMMAX"):
            moved = code in (10, 20)
        elif section == "TABLES" and kind == "VPORT":
            moved = code in (12, 22)
        elif section == "ENTITIES" and kind not in SHIFTED_TYPES_SKIP:
            moved = code in (10, 20) or (kind == "LINE" and code in (11, 21))
        else:
            moved = False
        if moved:
            groups[i][1] = repr(float(value) + (dx if code < 20 else dy))


def set_header(groups, name, pairs):
    """Header variable `name` with the groups `pairs`, replacing it if there."""
    start = next(i for i, g in enumerate(groups) if g == [2, "HEADER"]) + 1
    end = next(i for i in range(start, len(groups)) if groups[i] == [0, "ENDSEC"])
    for i in range(start, end):
        if groups[i] == [9, name]:
            k = i + 1
            while groups[k][0] not in (0, 9):
                k += 1
            groups[i:k] = [[9, name]] + pairs
            return
    groups[end:end] = [[9, name]] + pairs


def header_value(groups, name, code):
    for i, g in enumerate(groups):
        if g == [9, name]:
            for c, v in groups[i + 1:i + 4]:
                if c == code:
                    return v
    return None


def add_entities(groups, new):
    end = max(i for start, i, _ in entities(groups)) if entities(groups) else None
    if end is None:
        at = next(i for i, g in enumerate(groups) if g == [2, "ENTITIES"]) + 1
    else:
        at = end
    groups[at:at] = new


def frame_and_title(x0, y0, x1, y1, title, letter):
    """Four lines around the box and the title at its lower left, layer 0,
    without handles (a reader gives them)."""
    lines = []
    corners = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    for (ax, ay), (bx, by) in zip(corners, corners[1:] + corners[:1]):
        lines += [[0, "LINE"], [100, "AcDbEntity"], [8, "0"], [100, "AcDbLine"],
                  [10, repr(ax)], [20, repr(ay)], [30, "0.0"],
                  [11, repr(bx)], [21, repr(by)], [31, "0.0"]]
    lines += [[0, "MTEXT"], [100, "AcDbEntity"], [8, "0"], [100, "AcDbMText"],
              [10, repr(x0 + letter)], [20, repr(y0 + 1.2 * letter)], [30, "0.0"],
              [40, repr(letter)], [41, "0.0"], [71, "7"], [72, "1"], [1, title]]
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("copy")
    parser.add_argument("--page", default="297x210")
    parser.add_argument("--margin", type=float, default=15)
    parser.add_argument("--scale", type=float, help="print at 1:SCALE instead of the fit")
    args = parser.parse_args()
    page_w, page_h = (float(v) for v in args.page.lower().split("x"))
    groups = read_groups(args.source)
    if header_value(groups, "$INSUNITS", 70) != "6":
        sys.exit(f"{args.source}: not a drawing in metres ($INSUNITS 6)")

    box = extent(groups)
    drawn = not box.empty()
    if not drawn:
        box.add(0, 0)
    width, height = box.x1 - box.x0, box.y1 - box.y0
    # Room on paper inside the margins, less the frame's gaps and the title.
    room_w = page_w - 2 * args.margin - 2 * FRAME_GAP_MM
    room_h = page_h - 2 * args.margin - 2 * FRAME_GAP_MM - TITLE_ROWS_MM
    if room_w <= 0 or room_h <= 0:
        sys.exit("the margins leave no room on the page")
    # Paper millimetres per metre at 1:N are 1000 / N.
    fit = max(width * 1000 / room_w, height * 1000 / room_h, 1e-3)
    # Nothing to draw: the frame and its title at 1:1, a size LibreCAD draws.
    number = args.scale if args.scale else nice_scale(fit) if drawn else 1
    if number < fit * (1 - 1e-9):
        need = (width * 1000 / number + 2 * FRAME_GAP_MM + 2 * args.margin,
                height * 1000 / number + 2 * FRAME_GAP_MM + TITLE_ROWS_MM + 2 * args.margin)
        sys.exit(f"at 1:{number:g} the drawing needs a page of {need[0]:.0f} x {need[1]:.0f} mm")
    factor = 1000 / number  # drawing units (declared mm) to paper mm
    name = os.path.basename(args.source)
    system = header_value(groups, "$PROJECTNAME", 1) or "coordinate system not recorded"
    title = f"{name}   {system}   " + (ratio_text(number) if drawn else "nothing to draw")
    # Its letters smaller if need be, so that it fits the frame's room.
    letter_mm = min(TITLE_MM, room_w / (LETTER_WIDTH * (len(title) + 2)))

    # The local origin: the lower left corner of the frame.
    gap = FRAME_GAP_MM / factor
    title_room = TITLE_ROWS_MM / factor
    shift(groups, gap - box.x0, gap + title_room - box.y0)
    title_w = letter_mm * LETTER_WIDTH * (len(title) + 2) / factor
    frame_w = max(width, title_w) + 2 * gap
    frame_h = height + 2 * gap + title_room
    add_entities(groups, frame_and_title(0.0, 0.0, frame_w, frame_h, title, letter_mm / factor))

    set_header(groups, "$INSUNITS", [[70, "4"]])
    set_header(groups, "$PLIMMIN", [[10, "0.0"], [20, "0.0"]])
    set_header(groups, "$PLIMMAX", [[10, repr(page_w)], [20, repr(page_h)]])
    set_header(groups, "$EXTMIN", [[10, "0.0"], [20, "0.0"], [30, "0.0"]])
    set_header(groups, "$EXTMAX", [[10, repr(frame_w)], [20, repr(frame_h)], [30, "0.0"]])
    with open(args.copy, "wb") as f:
        for code, value in groups:
            f.write(f"{code:>3}\r\n{value}\r\n".encode("utf-8"))
    print(f"{factor!r} {frame_w * factor:.1f} {frame_h * factor:.1f} "
          f"{ratio_text(number).replace(' ', '') if drawn else 'no-scale'}")


if __name__ == "__main__":
    main()
