#!/usr/bin/env python3
"""Reads the files that gpx-import writes back with other programs and
compares them with the core library's record of the import:

  * DXF: ezdxf opens and audits it (no error, nothing to fix); its POINT,
    CIRCLE, MTEXT and 3D POLYLINE entities, their layers, coordinates and
    labels, and the header's extents and units match the calls that the
    plug-in made (--trace);
  * DXF: GDAL's reader gives the same features: a point and a circle per
    waypoint, each label's text exactly, one 3D line string per drawn
    track segment with the record's vertices;
  * SVG: xmllint finds it well-formed; it draws one polyline per track
    segment and one dot per waypoint, whose title is the waypoint's label,
    and the labels shown beside the dots are theirs;
  * the host's summary line gives the same counts and extents;
  * the coordinate system: the zones of the summary line, with their
    hemispheres and WGS 84, are the DXF's $PROJECTNAME, its custom
    properties, its summary information's title and comments, and the text
    of its legend block COORDINATE_SYSTEM (ezdxf, and GDAL's reader of
    blocks, which shows neither the header nor the objects), and are in the
    SVG's desc;
  * the labels' height is about a sixtieth of the drawing's larger side.

    check_readback.py --host PROGRAM [--wine RUNNER] --work DIR FILE.gpx...
"""
import argparse
import math
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # no __pycache__ among the sources
from testsupport import run_captured  # noqa: E402

try:
    import ezdxf
except ImportError:
    sys.exit("ezdxf is missing (Debian package python3-ezdxf)")
try:
    from osgeo import gdal, ogr
except ImportError:
    sys.exit("GDAL's Python module is missing (Debian package python3-gdal)")

RECORD = re.compile(r"^(\w+)\((.*)\) -> (\S+)$")


def split_arguments(text):
    """The arguments of a record: numbers, handle names, null, quoted texts."""
    args, i = [], 0
    while i < len(text):
        if text[i] == '"':
            value, i = [], i + 1
            while text[i] != '"':
                if text[i] == "\\":
                    kind = text[i + 1]
                    if kind == "u":
                        value.append(chr(int(text[i + 2:i + 6], 16)))
                        i += 6
                        continue
                    value.append(kind)
                    i += 2
                    continue
                value.append(text[i])
                i += 1
            # UTF-16 units to characters, surrogate pairs joined.
            args.append("".join(value).encode("utf-16-le", "surrogatepass").decode(
                "utf-16-le", "replace"))
            i += 1
        else:
            end = text.find(",", i)
            end = len(text) if end < 0 else end
            args.append(text[i:end].strip())
            i = end
        while i < len(text) and text[i] in ", ":
            i += 1
    return args


class Expected:
    """The drawing as the records describe it."""

    def __init__(self):
        self.points, self.polylines = [], []
        self.objects = {}

    def apply(self, line):
        match = RECORD.match(line)
        if not match:
            raise ValueError(f"not a record: {line!r}")
        op, args, result = match.group(1), split_arguments(match.group(2)), match.group(3)
        if op == "pdDrwNew":
            self.__init__()
        elif op == "pdBlockAddPoint" and result != "null":
            point = {"x": float(args[1]), "y": float(args[2]), "z": 0.0, "label": None}
            self.points.append(point)
            self.objects[result] = point
        elif op == "pdBlockAddPolyline" and result != "null":
            line_ = []
            self.polylines.append(line_)
            self.objects[result] = line_
        elif op == "pdPlineAddVer" and result != "null":
            vertex = {"x": float(args[2]), "y": float(args[3]), "z": 0.0}
            self.objects[args[0]].append(vertex)
            self.objects[result] = vertex
        elif op == "pdPropPutFloat" and result == "1":
            self.objects[args[0]]["z"] = float(args[2])
        elif op == "pdPropPutStr" and result == "1":
            self.objects[args[0]]["label"] = args[2]


def shown_label(label):
    """What a reader shows: control characters as blanks."""
    return "".join(" " if ord(c) < 0x20 or ord(c) == 0x7F else c for c in label)


def check_dxf(path, expected, problems):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    for error in auditor.errors:
        problems.append(f"ezdxf audit error: {error.message}")
    for fix in auditor.fixes:
        problems.append(f"ezdxf audit fixed: {fix.message}")
    if doc.dxfversion != "AC1021":
        problems.append(f"DXF version {doc.dxfversion}, not AC1021 (R2007)")
    if doc.header.get("$INSUNITS") != 6 or doc.header.get("$MEASUREMENT") != 1:
        problems.append("the drawing is not declared in metres")
    msp = doc.modelspace()
    points = list(msp.query("POINT"))
    circles = list(msp.query("CIRCLE"))
    texts = list(msp.query("MTEXT"))
    polylines = list(msp.query("POLYLINE"))
    other = [e.dxftype() for e in msp
             if e.dxftype() not in ("POINT", "CIRCLE", "MTEXT", "POLYLINE")]
    if other:
        problems.append(f"unexpected entities {sorted(set(other))}")

    if len(points) != len(expected.points):
        problems.append(f"{len(points)} POINTs, expected {len(expected.points)}")
    if len(circles) != len(expected.points):
        problems.append(f"{len(circles)} CIRCLEs, expected {len(expected.points)}")
    for entity, point in zip(circles, expected.points):
        where = tuple(entity.dxf.center)
        if entity.dxf.layer != "WAYPOINTS" or where != (point["x"], point["y"], point["z"]):
            problems.append(f"CIRCLE {entity.dxf.layer} {where}, expected {point}")
            break
    labelled = [p for p in expected.points if p["label"]]
    if len(texts) != len(labelled):
        problems.append(f"{len(texts)} MTEXTs, expected {len(labelled)}")
    for entity, point in zip(points, expected.points):
        where = tuple(entity.dxf.location)
        if entity.dxf.layer != "WAYPOINTS" or where != (point["x"], point["y"], point["z"]):
            problems.append(f"POINT {entity.dxf.layer} {where}, expected {point}")
            break
    for entity, point in zip(texts, labelled):
        text = entity.plain_text()
        if (entity.dxf.layer != "LABELS" or text != shown_label(point["label"]) or
                entity.dxf.insert[2] != point["z"] or entity.dxf.insert[0] <= point["x"]):
            problems.append(f"MTEXT {entity.dxf.layer} {text!r} at {tuple(entity.dxf.insert)}, "
                            f"expected {point}")
            break

    drawn = [line for line in expected.polylines if line]
    if len(polylines) != len(drawn):
        problems.append(f"{len(polylines)} POLYLINEs, expected {len(drawn)}")
    for entity, line in zip(polylines, drawn):
        vertices = [tuple(v) for v in entity.points()]
        wanted = [(v["x"], v["y"], v["z"]) for v in line]
        if entity.dxf.layer != "TRACKS" or not entity.is_3d_polyline or vertices != wanted:
            problems.append(f"POLYLINE {entity.dxf.layer} 3d={entity.is_3d_polyline} "
                            f"with {len(vertices)} vertices differs from the record")
            break

    xs = [p["x"] for p in expected.points] + [v["x"] for l in drawn for v in l]
    ys = [p["y"] for p in expected.points] + [v["y"] for l in drawn for v in l]
    zs = [p["z"] for p in expected.points] + [v["z"] for l in drawn for v in l]
    if xs:
        lo, hi = tuple(doc.header["$EXTMIN"]), tuple(doc.header["$EXTMAX"])
        if lo != (min(xs), min(ys), min(zs)) or hi != (max(xs), max(ys), max(zs)):
            problems.append(f"header extents {lo} {hi} are not those of the entities")


class GdalMessages:
    """GDAL's warnings and errors while it reads a file. Its DXF reader names
    the code page of UTF-8 (ANSI_65001) CP65001, which iconv does not know:
    it warns once for each text and keeps the text as it is, which is right
    for this file. Those warnings are counted; any other is a problem."""
    RECODE = re.compile(r"^Recode from CP65001 to UTF-8 failed")

    def __init__(self):
        self.recode_warnings = 0
        self.others = []

    def __call__(self, level, number, message):
        if self.RECODE.match(message):
            self.recode_warnings += 1
        else:
            self.others.append(message)


def check_dxf_with_gdal(path, expected, problems):
    messages = GdalMessages()
    gdal.PushErrorHandler(messages)
    try:
        source = ogr.Open(path)
        if source is None:
            problems.append("GDAL cannot open the DXF")
            return
        layer = source.GetLayer(0)
        features = [(f.GetField("Layer"), f.GetField("SubClasses"), f.GetField("Text"),
                     f.GetGeometryRef().Clone()) for f in layer]
    finally:
        gdal.PopErrorHandler()
    for message in messages.others:
        problems.append(f"GDAL: {message}")

    def of(subclass):
        return [f for f in features if f[1] == "AcDbEntity:" + subclass]
    points, circles = of("AcDbPoint"), of("AcDbCircle")
    texts, tracks = of("AcDbMText"), of("AcDb3dPolyline")
    if len(points) + len(circles) + len(texts) + len(tracks) != len(features):
        problems.append(f"GDAL reads features of other kinds: "
                        f"{sorted(set(f[1] for f in features))}")
    if len(points) != len(expected.points) or len(circles) != len(expected.points):
        problems.append(f"GDAL reads {len(points)} points and {len(circles)} circles, "
                        f"expected {len(expected.points)} of each")
    for (layer_name, _, _, geometry), point in zip(points, expected.points):
        where = (geometry.GetX(), geometry.GetY(), geometry.GetZ())
        if layer_name != "WAYPOINTS" or where != (point["x"], point["y"], point["z"]):
            problems.append(f"GDAL point {layer_name} {where}, expected {point}")
            break
    wanted = [shown_label(p["label"]) for p in expected.points if p["label"]]
    read = [f[2] for f in texts]
    if read != wanted or any(f[0] != "LABELS" for f in texts):
        wrong = [(r, w) for r, w in zip(read, wanted) if r != w] or [(len(read), len(wanted))]
        problems.append(f"GDAL texts differ from the labels: {wrong[0]!r}")
    drawn = [line for line in expected.polylines if line]
    if len(tracks) != len(drawn):
        problems.append(f"GDAL reads {len(tracks)} tracks, expected {len(drawn)}")
    for (layer_name, _, _, geometry), line in zip(tracks, drawn):
        vertices = [geometry.GetPoint(i) for i in range(geometry.GetPointCount())]
        if layer_name != "TRACKS" or vertices != [(v["x"], v["y"], v["z"]) for v in line]:
            problems.append(f"GDAL track {layer_name} with {len(vertices)} vertices differs "
                            f"from the record")
            break
    return messages.recode_warnings


def check_svg(path, expected, problems):
    run = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
    if run.returncode != 0:
        problems.append(f"xmllint: {run.stderr.strip()}")
        return
    ns = "{http://www.w3.org/2000/svg}"
    root = ET.parse(path).getroot()
    tracks = root.findall(f".//{ns}polyline[@class='track']")
    dots = root.findall(f".//{ns}circle[@class='wpt']")
    if len(tracks) != len([l for l in expected.polylines if l]):
        problems.append(f"SVG has {len(tracks)} track polylines")
    if len(dots) != len(expected.points):
        problems.append(f"SVG has {len(dots)} waypoint dots")
    # Each dot's title is its label; a label shown beside it follows it.
    titles, shown, title = [], 0, None
    for element in root.find(f".//{ns}g[@id='waypoints']"):
        if element.tag == f"{ns}circle":
            found = element.find(f"{ns}title")
            title = found.text or "" if found is not None else None
            if title is not None:
                titles.append(title)
        elif element.tag == f"{ns}text":
            shown += 1
            if (element.text or "") != title:
                problems.append(f"SVG label {element.text!r} beside the dot of {title!r}")
    wanted = [p["label"] for p in expected.points if p["label"]]
    clean = [re.sub(r"[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]", "\ufffd",
                    re.sub(r"[\t\r\n]", " ", label)) for label in wanted]
    if titles != clean:
        problems.append(f"SVG dot titles {titles[:3]}... differ from {clean[:3]}...")
    return shown


def zones_of_summary(summary):
    """The zones the host names in its summary line: ["32N", "33N"], or []."""
    match = re.search(r", UTM zones? ([0-9A-Za-z, ]+?), import ", summary)
    return match.group(1).split(", ") if match else []


def coordinate_system(zones):
    """What the files must call it, and what their comment must say of each zone."""
    if not zones:
        return "WGS 84 / UTM", ["No positions"]
    name = ("WGS 84 / UTM zone " if len(zones) == 1 else "WGS 84 / UTM zones ") + ", ".join(zones)
    parts = []
    for zone in zones:
        if zone == "none":
            parts.append("none")
        elif zone.endswith("S"):
            parts.append(f"{zone} (southern hemisphere, false northing 10 000 000 m)")
        else:
            parts.append(f"{zone} (northern hemisphere)")
    return name, parts + ["WGS 84", "metres"]


def check_zones_in_dxf(path, zones, problems):
    doc = ezdxf.readfile(path)
    name, parts = coordinate_system(zones)
    if doc.header.get("$PROJECTNAME") != name:
        problems.append(f"$PROJECTNAME {doc.header.get('$PROJECTNAME')!r}, expected {name!r}")
    custom = dict(doc.header.custom_vars)
    if custom.get("Coordinate system") != name:
        problems.append(f"custom property 'Coordinate system' {custom.get('Coordinate system')!r}")
    comment = custom.get("Coordinates", "")
    missing = [p for p in parts if p not in comment]
    if missing:
        problems.append(f"custom property 'Coordinates' {comment!r} lacks {missing}")
    record = doc.rootdict.get("DWGPROPS")
    if record is None or record.dxftype() != "XRECORD":
        problems.append("no DWGPROPS record in the root dictionary")
        return
    tags = {tag.code: tag.value for tag in record.tags if tag.code not in tags_seen_twice(record)}
    if tags.get(2) != name or tags.get(6) != comment:
        problems.append(f"summary information title {tags.get(2)!r}, comments {tags.get(6)!r}")


def tags_seen_twice(record):
    codes = [tag.code for tag in record.tags]
    return {code for code in codes if codes.count(code) > 1}


def check_legend(path, zones, problems):
    """The legend block, read by ezdxf and by GDAL's layer of blocks (not
    inserted, it is no feature of the drawing's own layer)."""
    name, parts = coordinate_system(zones)
    block = ezdxf.readfile(path).blocks.get("COORDINATE_SYSTEM")
    texts = [e.plain_text() for e in block] if block is not None else []
    if len(texts) != 1 or not texts[0].startswith(name + "\n") or \
            any(p not in texts[0] for p in parts):
        problems.append(f"ezdxf: legend block {texts!r}, expected {name!r} and {parts}")
    messages = GdalMessages()
    gdal.PushErrorHandler(messages)
    gdal.SetConfigOption("DXF_INLINE_BLOCKS", "FALSE")
    try:
        source = ogr.Open(path)
        layer = source.GetLayerByName("blocks") if source is not None else None
        found = [(f.GetField("Block"), f.GetField("Text")) for f in layer] if layer else []
    finally:
        gdal.SetConfigOption("DXF_INLINE_BLOCKS", None)
        gdal.PopErrorHandler()
    for message in messages.others:
        problems.append(f"GDAL: {message}")
    if len(found) != 1 or found[0][0] != "COORDINATE_SYSTEM" or \
            not (found[0][1] or "").startswith(name + "\n") or \
            any(p not in found[0][1] for p in parts):
        problems.append(f"GDAL: legend {found!r}, expected {name!r} and {parts}")


def check_zones_in_svg(path, zones, problems):
    root = ET.parse(path).getroot()
    desc = root.find("{http://www.w3.org/2000/svg}desc")
    text = desc.text if desc is not None and desc.text else ""
    name, parts = coordinate_system(zones)
    missing = [p for p in [name] + parts if p not in text]
    if missing:
        problems.append(f"SVG desc {text!r} lacks {missing}")


def check_label_height(path, expected, problems):
    """A sixtieth of the larger side, rounded down to a round number; at
    least 10 cm."""
    drawn = [line for line in expected.polylines if line]
    xs = [p["x"] for p in expected.points] + [v["x"] for l in drawn for v in l]
    ys = [p["y"] for p in expected.points] + [v["y"] for l in drawn for v in l]
    texts = list(ezdxf.readfile(path).modelspace().query("MTEXT"))
    if not texts or not xs:
        return
    span = max(max(xs) - min(xs), max(ys) - min(ys))
    height = texts[0].dxf.char_height
    low, high = max(span / 60 / 5, 0.1) * 0.999, max(span / 60, 0.1) * 1.001
    if not low <= height <= high or any(t.dxf.char_height != height for t in texts):
        problems.append(f"label height {height} for a span of {span} m")


def check_summary(summary, expected, problems):
    match = re.search(r": (\d+) waypoints?, (\d+) track segments?, (\d+) vert(?:ex|ices), "
                      r"(?:extents ([\d.]+) x ([\d.]+) m \(easting ([\d.-]+) to ([\d.-]+), "
                      r"northing ([\d.-]+) to ([\d.-]+)\)|no extents)", summary)
    if not match:
        problems.append(f"no summary line in {summary!r}")
        return
    counts = tuple(int(match.group(k)) for k in (1, 2, 3))
    wanted = (len(expected.points), len(expected.polylines),
              sum(len(l) for l in expected.polylines))
    if counts != wanted:
        problems.append(f"summary counts {counts}, the record has {wanted}")
    xs = [p["x"] for p in expected.points] + [v["x"] for l in expected.polylines for v in l]
    ys = [p["y"] for p in expected.points] + [v["y"] for l in expected.polylines for v in l]
    if match.group(4) is None:
        if xs:
            problems.append("summary says no extents")
        return
    shown = [float(match.group(k)) for k in (6, 7, 8, 9)]
    actual = [min(xs), max(xs), min(ys), max(ys)]
    if any(abs(a - b) > 0.051 for a, b in zip(shown, actual)):
        problems.append(f"summary extents {shown}, the record has {actual}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--wine")
    parser.add_argument("--work", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    command = ([args.wine] if args.wine else []) + [args.host]

    failures = 0
    for gpx in args.files:
        stem = os.path.join(os.path.abspath(args.work),
                            os.path.splitext(os.path.basename(gpx))[0])
        dxf, svg = stem + ".dxf", stem + ".svg"
        returncode, out, err = run_captured(command + ["--trace", gpx, "-o", dxf, "-o", svg], 600)
        problems = []
        lines = out.decode("utf-8").splitlines()
        if returncode != 0 or not lines:
            problems.append(f"exit code {returncode}: {err.decode(errors='replace')}")
        else:
            expected = Expected()
            for line in lines[:-1]:
                expected.apply(line)
            check_summary(lines[-1], expected, problems)
            check_dxf(dxf, expected, problems)
            check_dxf_with_gdal(dxf, expected, problems)
            check_svg(svg, expected, problems)
            zones = zones_of_summary(lines[-1])
            check_zones_in_dxf(dxf, zones, problems)
            check_legend(dxf, zones, problems)
            check_zones_in_svg(svg, zones, problems)
            check_label_height(dxf, expected, problems)
        name = os.path.basename(gpx)
        if problems:
            failures += 1
            print(f"FAIL {name}")
            for p in problems:
                print(f"    {p}")
        else:
            print(f"ok   {name}: {len(expected.points)} waypoints, "
                  f"{len(expected.polylines)} segments")
    print(f"{len(args.files) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
