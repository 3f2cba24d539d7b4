#!/usr/bin/env python3
"""The install: `cmake --install` of the build tree into a fresh prefix,
and the Debian package that CPack makes of it, each run from another
folder than its own:

  * bin/gpx-import finds the plug-in and the core library in ../lib (a
    program copied without them said "cannot load the plug-in"), imports a
    file and writes its drawing; --about answers from the installed plug-in;
  * with --wine, lib/pdgpx/win32/gpx-import.exe does the same under Wine
    with the DLLs beside it, and its drawing is the native one, byte for
    byte;
  * the package holds the same files under /usr, and its gpx-import runs
    from where the package was unpacked.

    install_test.py --build DIR --work DIR [--wine RUNNER] [--package]
"""
import argparse
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ among the sources
from testsupport import run_captured  # noqa: E402

EXAMPLE = """<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test">
  <wpt lat="-33.9" lon="18.4"><ele>12</ele><name>Kaap</name></wpt>
  <trk><trkseg>
    <trkpt lat="-33.90" lon="18.40"><ele>10</ele></trkpt>
    <trkpt lat="-33.91" lon="18.42"><ele>20</ele></trkpt>
  </trkseg></trk>
</gpx>
"""
NATIVE_FILES = ["bin/gpx-import", "lib/libpdgpx.so", "lib/libPandrel.so"]
WINDOWS_FILES = ["lib/pdgpx/win32/gpx-import.exe", "lib/pdgpx/win32/pdgpx.dll",
                 "lib/pdgpx/win32/Pandrel.dll"]


def import_with(command, folder, output, problems, label):
    """Runs the installed host in `folder` (not its own) on the example;
    answers the drawing's bytes, or None."""
    code, out, err = run_captured(command + ["walk.gpx", "-o", output], 120, cwd=folder)
    if code != 0 or b"wrote " + output.encode() not in out:
        problems.append(f"{label}: exit code {code}: {out!r} {err!r}")
        return None
    code, out, err = run_captured(command + ["--about"], 120, cwd=folder)
    if code != 0 or not out.startswith(b"Interface:"):
        problems.append(f"{label} --about: exit code {code}: {err!r}")
    with open(os.path.join(folder, output), "rb") as f:
        return f.read()


def check_prefix(prefix, work, wine, problems, label):
    for name in NATIVE_FILES + (WINDOWS_FILES if wine else []):
        if not os.path.isfile(os.path.join(prefix, name)):
            problems.append(f"{label}: {name} is not installed")
    # Nothing of ours beside the program: it must look in ../lib.
    beside = sorted(os.listdir(os.path.join(prefix, "bin")))
    if beside != ["gpx-import"]:
        problems.append(f"{label}: bin/ holds {beside}")
    elsewhere = os.path.join(work, label + "-elsewhere")
    os.makedirs(elsewhere)
    with open(os.path.join(elsewhere, "walk.gpx"), "w", encoding="utf-8") as f:
        f.write(EXAMPLE)
    native = import_with([os.path.join(prefix, "bin", "gpx-import")], elsewhere, "walk.dxf",
                         problems, label)
    if wine:
        windows = import_with([wine, os.path.join(prefix, WINDOWS_FILES[0])], elsewhere,
                              "walk-win.dxf", problems, label + " (Windows)")
        if native is not None and windows is not None and native != windows:
            problems.append(f"{label}: the Windows drawing differs from the native one")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--wine")
    parser.add_argument("--package", action="store_true", help="also make and try the .deb")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    problems = []

    prefix = os.path.join(work, "prefix")
    code, out, err = run_captured(["cmake", "--install", args.build, "--prefix", prefix], 300)
    if code != 0:
        problems.append(f"cmake --install: exit code {code}: {err!r}")
    else:
        check_prefix(prefix, work, args.wine, problems, "install")

    if args.package:
        packages = os.path.join(work, "packages")
        code, out, err = run_captured(
            ["cpack", "--config", os.path.join(args.build, "CPackConfig.cmake"), "-B", packages],
            600)
        debs = [f for f in os.listdir(packages) if f.endswith(".deb")] if code == 0 else []
        if len(debs) != 1:
            problems.append(f"cpack: exit code {code}, packages {debs}: {err!r}")
        else:
            unpacked = os.path.join(work, "unpacked")
            code, _, err = run_captured(["dpkg-deb", "-x", os.path.join(packages, debs[0]),
                                         unpacked], 120)
            if code != 0:
                problems.append(f"dpkg-deb -x: {err!r}")
            else:
                check_prefix(os.path.join(unpacked, "usr"), work, args.wine, problems, "package")

    for p in problems:
        print(f"FAIL {p}")
    print(f"{0 if problems else 1} passed, {1 if problems else 0} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
