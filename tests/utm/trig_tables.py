#!/usr/bin/env python3
"""Derives the constants of gpx/trig.h and the table of gpx/trig.cpp in
300-bit arithmetic, and checks that the sources hold exactly those values.

    trig_tables.py            check the sources (exit 1 on a difference)
    trig_tables.py --print    print the constants and the table as C++

Also reports the doubles in the exact reduction's range that lie closest to
a multiple of pi/2 (the reduction's worst cancellation). Needs mpmath.
"""
import argparse
import os
import re
import sys

import mpmath
from mpmath import mp, mpf

mp.prec = 300
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCES = os.path.join(HERE, "..", "..", "gpx")
TABLE_SIZE = 102          # i = 0 .. round(128 (pi/4 + 2^-32)) = 101
REDUCTION_LIMIT = 1647099.0


def truncated(v, bits):
    """v > 0 cut to its leading `bits` significant bits."""
    m, e = mpmath.frexp(v)
    return mpmath.ldexp(mpmath.floor(m * 2**bits), e - bits)


def exact_double(v):
    d = float(v)
    assert mpf(d) == v, "not a double"
    return d


def constants():
    half_pi = mp.pi / 2
    p1 = truncated(half_pi, 33)
    p2 = truncated(half_pi - p1, 33)
    p3 = truncated(half_pi - p1 - p2, 33)
    values = {
        "kHalfPi1": exact_double(p1),
        "kHalfPi2": exact_double(p2),
        "kHalfPi2Tail": float(half_pi - p1 - p2),
        "kHalfPi3": exact_double(p3),
        "kHalfPi3Tail": float(half_pi - p1 - p2 - p3),
        "kTwoOverPi": float(2 / mp.pi),
    }
    for n in (3, 5, 7, 9, 11):
        values[f"kS{n}"] = float(mpf(-1) ** ((n - 1) // 2) / mpmath.factorial(n))
    for n in (2, 4, 6):
        values[f"kC{n}"] = float(mpf(-1) ** (n // 2) / mpmath.factorial(n))
    left2 = half_pi - p1 - p2 - mpf(values["kHalfPi2Tail"])
    left3 = half_pi - p1 - p2 - p3 - mpf(values["kHalfPi3Tail"])
    return values, left2, left3


def table():
    rows = []
    for i in range(TABLE_SIZE):
        x = mpf(i) / 128
        row = []
        for f in (mpmath.sin, mpmath.cos):
            v = f(x)
            hi = float(v)
            row += [hi, float(v - mpf(hi))]
        rows.append(row)
    return rows


def closest_to_multiples(count=6):
    """The doubles x <= REDUCTION_LIMIT nearest to k pi/2, by |x - k pi/2|."""
    bits = 380
    scaled_half_pi = int(mpmath.floor(mp.pi / 2 * mpf(2) ** bits))
    found = []
    for k in range(1, int(REDUCTION_LIMIT / float(mp.pi / 2)) + 1):
        v = k * scaled_half_pi
        exponent = v.bit_length() - 1 - bits
        unit = 1 << (bits + exponent - 52)
        rest = v & (unit - 1)
        found.append((min(rest, unit - rest), k, rest < unit - rest))
    found.sort()
    out = []
    for distance, k, below in found[:count]:
        x = mpf(k) * mp.pi / 2
        out.append((k, float(x), float(mpf(distance) / mpf(2) ** bits)))
    return out


def hex_literals(text):
    return [float.fromhex(h) for h in re.findall(r"-?0x[0-9a-f.]+p[+-]?\d+", text)]


def check():
    values, _, _ = constants()
    problems = []
    with open(os.path.join(SOURCES, "trig.h")) as f:
        header = f.read()
    for name, value in values.items():
        m = re.search(r"constexpr double " + name + r" = (-?0x[0-9a-f.]+p[+-]?\d+|-?[0-9.]+);", header)
        if not m:
            problems.append(f"{name} not found in trig.h")
            continue
        text = m.group(1)
        written = float.fromhex(text) if "0x" in text else float(text)
        if written != value:
            problems.append(f"{name} is {text}, should be {value.hex()}")
    with open(os.path.join(SOURCES, "trig.cpp")) as f:
        written = hex_literals(f.read())
    expected = [v for row in table() for v in row]
    if written != expected:
        problems.append(f"the table in trig.cpp differs ({len(written)} values, {len(expected)} expected)")
    for p in problems:
        print("FAIL", p)
    return not problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--print", action="store_true")
    args = parser.parse_args()
    if args.print:
        values, left2, left3 = constants()
        for name, value in values.items():
            print(f"inline constexpr double {name} = {value.hex()};")
        print(f"// pi/2 - P1 - P2 - P2t = {mpmath.nstr(left2, 5)}, pi/2 - P1 - P2 - P3 - P3t = {mpmath.nstr(left3, 5)}")
        for i, row in enumerate(table()):
            print("    {" + ", ".join(v.hex() for v in row) + f"}},  // {i}/128")
        for k, x, distance in closest_to_multiples():
            print(f"// k = {k}: x = {x.hex()}, |x - k pi/2| = {distance:.4g}")
        return 0
    ok = check()
    for k, x, distance in closest_to_multiples(3):
        print(f"closest to a multiple of pi/2: k = {k}, x = {x.hex()}, |x - k pi/2| = {distance:.4g}")
    print("constants and table as derived" if ok else "sources differ from the derivation")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
