#!/usr/bin/env python3
"""How much gpx-import holds whole: for each count given, a generated file of
that many track vertices (segments of 50000 points) or waypoints (each with
a 250-character label) is imported and saved, and the line says whether the
drawing was imported and saved whole (exit 0) or why not.

    bench/host_capacity.py [--limit-kib N] [--windows] [--format dxf|svg]
        [--work DIR] vertices|waypoints COUNT... -- HOST [ARG...]

--limit-kib runs the host under an address-space limit (as ulimit -v N);
--windows gives the host Windows names of the files (Z:\\...), for
gpx-import.exe under Wine (HOST: tests/wine/wine-run.sh with WINEPREFIX set,
then the program). --bisect LOW HIGH STEP instead of counts: the largest
count that holds, to STEP, LOW known to hold and HIGH not.
"""
import argparse
import os
import resource
import subprocess
import sys


def write(path, kind, count):
    with open(path, "w", encoding="ascii") as f:
        f.write("<gpx>")
        if kind == "vertices":
            left = count
            while left > 0:
                k = min(left, 50000)
                f.write("<trk><trkseg>" + '<trkpt lat="47.1" lon="8.1"/>' * k + "</trkseg></trk>\n")
                left -= k
        else:
            label = "W" * 250
            for i in range(count):
                f.write(f'<wpt lat="47.{i % 100000:05d}" lon="8.5"><name>{label}</name></wpt>\n')
        f.write("</gpx>")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--limit-kib", type=int)
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("--format", choices=["dxf", "svg"], default="svg")
    parser.add_argument("--work", default=".")
    parser.add_argument("--bisect", type=int, nargs=3, metavar=("LOW", "HIGH", "STEP"))
    parser.add_argument("kind", choices=["vertices", "waypoints"])
    parser.add_argument("counts", type=int, nargs="*")
    if "--" not in sys.argv:
        parser.error("the host command follows --")
    split = sys.argv.index("--")
    args = parser.parse_args(sys.argv[1:split])
    counts = args.counts
    host = sys.argv[split + 1:]
    path = os.path.abspath(os.path.join(args.work, f"capacity-{args.kind}.gpx"))
    out = path[:-4] + "." + args.format

    def name(p):
        return "Z:" + p.replace("/", "\\") if args.windows else p

    def limit():
        if args.limit_kib:
            resource.setrlimit(resource.RLIMIT_AS, (args.limit_kib << 10, args.limit_kib << 10))

    def holds(count):
        write(path, args.kind, count)
        r = subprocess.run(host + [name(path), "-o", name(out)], capture_output=True, text=True,
                           preexec_fn=limit)
        ok = r.returncode == 0 and os.path.isfile(out)
        print(count, "whole" if ok else "not: " + (r.stderr.strip()[-200:] or f"exit {r.returncode}"),
              flush=True)
        if os.path.exists(out):
            os.remove(out)
        return ok

    try:
        if args.bisect:
            low, high, step = args.bisect
            while high - low > step:
                mid = max(low + step, (low + high) // 2 // step * step)
                if holds(mid):
                    low = mid
                else:
                    high = mid
            print("holds", low, "not", high)
        for count in counts:
            holds(count)
    finally:
        if os.path.exists(path):
            os.remove(path)


if __name__ == "__main__":
    sys.exit(main())
