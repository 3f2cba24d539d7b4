#!/usr/bin/env python3
"""Writes a realistic, deterministic GPX 1.1 file: a header with metadata,
waypoints, and one track of track points with elevation and time, indented
by two spaces per level, as GPS devices and route planners write them.

The same options always give the same bytes. Typical use:

    scripts/gen_gpx.py --points 1000000 --segments 4 --waypoints 20 -o big.gpx
"""

import argparse
import datetime
import random
import sys

HEADER = """<?xml version="1.0" encoding="UTF-8" standalone="no" ?>
<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="gen_gpx"
  xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
  xsi:schemaLocation="http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd">
  <metadata>
    <name>Generated track</name>
    <desc>Synthetic ride through the hills, for tests and benchmarks</desc>
    <time>{start}</time>
    <bounds minlat="{minlat:.7f}" minlon="{minlon:.7f}" maxlat="{maxlat:.7f}" maxlon="{maxlon:.7f}"/>
  </metadata>
"""

WAYPOINT = """  <wpt lat="{lat:.7f}" lon="{lon:.7f}">
    <ele>{ele:.1f}</ele>
    <time>{time}</time>
    <name>Waypoint {index:03d}</name>
    <desc>Rest stop {index} &amp; view point</desc>
    <sym>Flag, Blue</sym>
  </wpt>
"""

TRACK_POINT = """      <trkpt lat="{:.7f}" lon="{:.7f}">
        <ele>{:.1f}</ele>
        <time>{}</time>
      </trkpt>
"""

# The same point without indentation, one line each, as loggers that save
# space write them.
DENSE_TRACK_POINT = """<trkpt lat="{:.7f}" lon="{:.7f}"><ele>{:.1f}</ele><time>{}</time></trkpt>
"""


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--points", type=int, default=1000000,
                        help="track points in all (default 1000000)")
    parser.add_argument("--segments", type=int, default=4,
                        help="track segments the points are split into (default 4)")
    parser.add_argument("--segment-points", type=int, default=None,
                        help="at most this many track points per segment (instead of --segments)")
    parser.add_argument("--waypoints", type=int, default=20,
                        help="waypoints before the track (default 20)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the random walk (default 1)")
    parser.add_argument("--dense", action="store_true",
                        help="track points without indentation, one line each")
    parser.add_argument("--megabytes", type=float, default=None,
                        help="as many track points as make a file of about this size "
                             "(instead of --points)")
    parser.add_argument("-o", "--output", default="-", help="output file, - for stdout (default)")
    args = parser.parse_args(argv)
    if args.points < 0 or args.segments < 1 or args.waypoints < 0:
        parser.error("counts must not be negative and there is at least one segment")
    if args.megabytes is not None:
        per_point = len(DENSE_TRACK_POINT if args.dense else TRACK_POINT.format(0, 0, 0, "")) + 20
        args.points = int(args.megabytes * 1e6 / per_point)
    if args.segment_points is not None:
        if args.segment_points < 1:
            parser.error("a segment holds at least one point")
        args.segments = max(1, -(-args.points // args.segment_points))
    return args


class Walk:
    """A random walk of position, elevation and time, one step per second."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.lat = 46.5200000
        self.lon = 7.9100000
        self.ele = 1034.0
        self.time = datetime.datetime(2023, 6, 1, 8, 0, 0, tzinfo=datetime.timezone.utc)
        self.heading_lat = 0.00003
        self.heading_lon = 0.00004

    def step(self):
        rng = self.rng
        self.heading_lat += rng.uniform(-0.000004, 0.000004)
        self.heading_lon += rng.uniform(-0.000004, 0.000004)
        self.heading_lat = max(-0.00006, min(0.00006, self.heading_lat))
        self.heading_lon = max(-0.00006, min(0.00006, self.heading_lon))
        self.lat += self.heading_lat
        self.lon += self.heading_lon
        self.ele = max(200.0, min(3800.0, self.ele + rng.uniform(-0.6, 0.6)))
        self.time += datetime.timedelta(seconds=1)

    def time_text(self):
        return self.time.strftime("%Y-%m-%dT%H:%M:%SZ")


def write(out, args):
    track_point = DENSE_TRACK_POINT if args.dense else TRACK_POINT
    walk = Walk(args.seed)
    start = walk.time_text()
    out.write(HEADER.format(start=start, minlat=45.0, minlon=6.0, maxlat=48.0, maxlon=10.0))

    waypoints = Walk(args.seed + 1)
    for index in range(1, args.waypoints + 1):
        for _ in range(60):
            waypoints.step()
        out.write(WAYPOINT.format(lat=waypoints.lat, lon=waypoints.lon, ele=waypoints.ele,
                                  time=waypoints.time_text(), index=index))

    out.write("  <trk>\n    <name>Generated track</name>\n    <type>cycling</type>\n")
    per_segment, extra = divmod(args.points, args.segments)
    for segment in range(args.segments):
        count = per_segment + (1 if segment < extra else 0)
        out.write("    <trkseg>\n")
        chunk = []
        for _ in range(count):
            walk.step()
            chunk.append(track_point.format(walk.lat, walk.lon, walk.ele, walk.time_text()))
            if len(chunk) == 4096:
                out.write("".join(chunk))
                chunk.clear()
        out.write("".join(chunk))
        out.write("    </trkseg>\n")
    out.write("  </trk>\n</gpx>\n")


def main(argv):
    args = parse_args(argv)
    if args.output == "-":
        write(sys.stdout, args)
    else:
        with open(args.output, "w", encoding="utf-8", newline="\n") as out:
            write(out, args)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
