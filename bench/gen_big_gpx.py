#!/usr/bin/env python3
"""Writes a large, realistic GPX file for benchmarks: waypoints with names and
elevations, and tracks of several segments in southern Germany (UTM zone 32),
each point with an elevation and a time, as a GPS receiver logs them.

    gen_big_gpx.py OUT.gpx [SIZE_MB]    (default 100 MB)
"""
import math
import random
import sys

POINTS_PER_SEGMENT = 4000     # well under the plug-in's 50000 per segment
SEGMENTS_PER_TRACK = 5


def main():
    out, size_mb = sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else 100.0
    target = int(size_mb * 1_000_000)
    rng = random.Random(20240914)
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        written = f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                          '<gpx version="1.1" creator="bench/gen_big_gpx.py" '
                          'xmlns="http://www.topografix.com/GPX/1/1">\n'
                          "  <metadata><name>Benchmark tracks</name>"
                          "<time>2024-09-14T06:00:00Z</time></metadata>\n")
        for i in range(500):
            lat, lon = 47.5 + rng.random() * 1.5, 7.0 + rng.random() * 4.0
            written += f.write(f'  <wpt lat="{lat:.7f}" lon="{lon:.7f}"><ele>{300 + rng.random() * 1500:.1f}'
                               f"</ele><name>Punkt {i} Höhe</name><sym>Flag</sym></wpt>\n")
        track = 0
        while written < target:
            track += 1
            written += f.write(f"  <trk><name>Track {track}</name>\n")
            lat, lon, ele = 47.5 + rng.random() * 1.5, 7.0 + rng.random() * 4.0, 500.0
            heading, seconds = rng.random() * 2 * math.pi, track * 86400
            for _ in range(SEGMENTS_PER_TRACK):
                lines = ["    <trkseg>\n"]
                for _ in range(POINTS_PER_SEGMENT):
                    heading += rng.gauss(0, 0.15)
                    lat += math.cos(heading) * 0.00004
                    lon += math.sin(heading) * 0.00006
                    ele = max(100.0, ele + rng.gauss(0, 1.5))
                    seconds += 3
                    day, rest = divmod(seconds, 86400)
                    lines.append(f'      <trkpt lat="{lat:.7f}" lon="{lon:.7f}"><ele>{ele:.1f}</ele>'
                                 f"<time>2024-{1 + day // 28 % 12:02d}-{1 + day % 28:02d}T"
                                 f"{rest // 3600:02d}:{rest // 60 % 60:02d}:{rest % 60:02d}Z"
                                 "</time></trkpt>\n")
                lines.append("    </trkseg>\n")
                written += f.write("".join(lines))
            written += f.write("  </trk>\n")
        f.write("</gpx>\n")


if __name__ == "__main__":
    main()
