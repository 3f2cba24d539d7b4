#!/usr/bin/env python3
"""The native gpx-import and gpx-import.exe under Wine (with pdgpx.dll and
Pandrel.dll) import the same files into the same drawings: the same exit
code, the same summary lines (but for the time taken), the same files
written, and every DXF and SVG byte for byte the same.

    same_drawing.py --native PROGRAM --windows PROGRAM.exe --wine RUNNER
                    --work DIR [--ulps N] FILE.gpx...

With --ulps N, a DXF may differ from its twin in numbers only, each by at
most N units in the last place; every such difference is listed. The DXF
writer prints each double exactly (shortest round-trip form), so such a
difference would be one in the drawing itself. The projection computes its
own sine, cosine and tangent, so both builds give the same bits and the
test runs with --ulps 0.
"""
import argparse
import filecmp
import os
import re
import shutil
import struct
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ among the sources
from testsupport import run_captured  # noqa: E402

TIME = re.compile(r", import [0-9.]+ m?s, save [0-9.]+ m?s(;|$)")


def run(command, files, out_dir):
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    code, out, err = run_captured(command + ["-t", "dxf", "-t", "svg", "-d", out_dir] + files,
                                  1200)
    summaries = [TIME.sub(r"\1", line).replace(out_dir, "OUT")
                 for line in out.decode("utf-8").splitlines()]
    return code, summaries, err.decode("utf-8", "replace")


def ulps(a, b):
    """Distance of two doubles in units in the last place."""
    def ordered(x):
        bits = struct.unpack("<q", struct.pack("<d", x))[0]
        return bits if bits >= 0 else -(bits & 0x7FFFFFFFFFFFFFFF)
    return abs(ordered(a) - ordered(b))


def compare(native_file, windows_file):
    """How two files differ: (largest ulp distance of differing numbers, or
    None when something other than numbers differs; a description)."""
    with open(native_file, "rb") as f:
        a = f.read().decode("utf-8", "replace").splitlines()
    with open(windows_file, "rb") as f:
        b = f.read().decode("utf-8", "replace").splitlines()
    if len(a) != len(b):
        return None, f"{len(a)} and {len(b)} lines"
    pairs = [(x, y) for x, y in zip(a, b) if x != y]
    try:
        worst = max(ulps(float(x), float(y)) for x, y in pairs)
    except ValueError:
        return None, f"{len(pairs)} lines differ (first: {pairs[0][0]!r} / {pairs[0][1]!r})"
    return worst, (f"{len(pairs)} numbers differ, by up to {worst} ulp "
                   f"(first: {pairs[0][0]} / {pairs[0][1]})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--native", required=True)
    parser.add_argument("--windows", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--ulps", type=int, default=0)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    files = [os.path.abspath(f) for f in args.files]
    native_dir = os.path.join(os.path.abspath(args.work), "native")
    windows_dir = os.path.join(os.path.abspath(args.work), "windows")

    native = run([args.native], files, native_dir)
    windows = run([args.wine, args.windows], files, windows_dir)

    problems = []
    if native[0] != windows[0]:
        problems.append(f"exit codes {native[0]} (native) and {windows[0]} (Windows)")
    if native[1] != windows[1]:
        for a, b in zip(native[1], windows[1]):
            if a != b:
                problems.append(f"summaries differ:\n      {a}\n      {b}")
                break
        else:
            problems.append(f"{len(native[1])} and {len(windows[1])} summary lines")
    if native[2] != windows[2]:
        problems.append(f"messages differ:\n{native[2]}---\n{windows[2]}")
    written = sorted(os.listdir(native_dir))
    if written != sorted(os.listdir(windows_dir)):
        problems.append("not the same files written")
    if not written:
        problems.append("nothing written")
    _, mismatch, errors = filecmp.cmpfiles(native_dir, windows_dir, written, shallow=False)
    notes = []
    for name in mismatch:
        worst, what = compare(os.path.join(native_dir, name), os.path.join(windows_dir, name))
        if name.endswith(".dxf") and worst is not None and worst <= args.ulps:
            notes.append(f"{name}: {what}")
        else:
            problems.append(f"{name} differs: {what}")
    for name in errors:
        problems.append(f"{name} cannot be compared")

    identical = len(written) - len(mismatch) - len(errors)
    for n in notes:
        print(f"note {n}")
    for p in problems:
        print(f"FAIL {p}")
    print(f"{identical} files identical from {len(files)} inputs (exit code {native[0]})")
    print(f"{0 if problems else 1} passed, {1 if problems else 0} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
