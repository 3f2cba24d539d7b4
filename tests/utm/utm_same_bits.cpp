// The projection gives the same bits in every build. This program, built
// natively and for 32-bit Windows, computes LatLonToUtm over a fixed grid of
// 100000 positions and gpx::Sin, gpx::Cos, gpx::Tan over 100000 arguments up
// to the exact reduction's limit, and
//
//   utm_same_bits --write FILE     writes every result's bits to FILE;
//   utm_same_bits --compare FILE   compares its own results with FILE's,
//                                  lists the first differences with their
//                                  inputs, and fails on any.
//
// The Windows build writes (under Wine), the native build compares. Inputs
// come from integer arithmetic and exact scalings only, so they are the same
// doubles everywhere; the output is written through a file, not a pipe.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gpx/trig.h"
#include "gpx/utm.h"
#include "tests/support/splitmix64.h"

namespace {

constexpr int kPositions = 100000;
constexpr int kArguments = 100000;

using test_support::SplitMix64;
using test_support::UnitInterval;

struct Position {
  double latitude, longitude;
};

// Latitudes from pole to pole (one in ten far beyond, up to 5000 degrees)
// and longitudes from -200 to 200.
Position PositionAt(int i) {
  const double u = UnitInterval(SplitMix64(static_cast<std::uint64_t>(i)));
  const double v = UnitInterval(SplitMix64(static_cast<std::uint64_t>(i) + 0x100000000u));
  const double latitude = i % 10 == 9 ? -5000.0 + 10000.0 * u : -90.0 + 180.0 * u;
  return {latitude, -200.0 + 400.0 * v};
}

// Half from -10 to 10, half of every size from 2^-30 to 2^20.
double ArgumentAt(int i) {
  const std::uint64_t bits = SplitMix64(static_cast<std::uint64_t>(i) + 0x200000000u);
  if (i % 2 == 0) return -10.0 + 20.0 * UnitInterval(bits);
  const double x = std::ldexp(UnitInterval(bits), -29 + static_cast<int>(bits % 50));
  return (bits & 0x400) != 0 ? -x : x;
}

std::uint64_t Bits(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

void AppendHex(std::string& line, double x) {
  static const char kDigits[] = "0123456789abcdef";
  const std::uint64_t bits = Bits(x);
  line += ' ';
  for (int shift = 60; shift >= 0; shift -= 4) line += kDigits[(bits >> shift) & 0xf];
}

// The results, one line per position or argument.
std::vector<std::string> ResultLines() {
  std::vector<std::string> lines;
  lines.reserve(kPositions + kArguments);
  for (int i = 0; i < kPositions; ++i) {
    const Position p = PositionAt(i);
    double easting = 0, northing = 0;
    LatLonToUtm(p.latitude, p.longitude, easting, northing);
    std::string line = "P " + std::to_string(i);
    AppendHex(line, easting);
    AppendHex(line, northing);
    lines.push_back(line);
  }
  for (int i = 0; i < kArguments; ++i) {
    const double x = ArgumentAt(i);
    std::string line = "T " + std::to_string(i);
    AppendHex(line, gpx::Sin(x));
    AppendHex(line, gpx::Cos(x));
    AppendHex(line, gpx::Tan(x));
    lines.push_back(line);
  }
  return lines;
}

int Write(const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 2;
  }
  bool ok = true;
  for (const std::string& line : ResultLines()) {
    ok &= std::fputs(line.c_str(), file) >= 0 && std::fputc('\n', file) != EOF;
  }
  ok &= std::fputs("end\n", file) >= 0;
  ok &= std::fclose(file) == 0;
  if (!ok) std::fprintf(stderr, "cannot write %s\n", path);
  return ok ? 0 : 2;
}

std::vector<std::string> ReadLines(const char* path, bool& ok) {
  std::vector<std::string> lines;
  std::FILE* file = std::fopen(path, "rb");
  ok = file != nullptr;
  if (!file) return lines;
  std::string line;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  std::fclose(file);
  return lines;
}

void DescribeInput(const std::string& line) {
  const int i = std::atoi(line.c_str() + 2);
  if (line[0] == 'P') {
    const Position p = PositionAt(i);
    std::printf("    latitude %.17g (%a), longitude %.17g (%a)\n", p.latitude, p.latitude,
                p.longitude, p.longitude);
  } else {
    const double x = ArgumentAt(i);
    std::printf("    argument %.17g (%a)\n", x, x);
  }
}

int Compare(const char* path) {
  bool readable = false;
  const std::vector<std::string> theirs = ReadLines(path, readable);
  if (!readable) {
    std::printf("cannot read %s\n", path);
    return 1;
  }
  std::vector<std::string> ours = ResultLines();
  ours.push_back("end");
  int differences = 0;
  const std::size_t common = ours.size() < theirs.size() ? ours.size() : theirs.size();
  for (std::size_t i = 0; i < common; ++i) {
    if (ours[i] == theirs[i]) continue;
    if (++differences <= 10) {
      std::printf("differs:\n  here:  %s\n  there: %s\n", ours[i].c_str(), theirs[i].c_str());
      if (ours[i].size() > 2 && (ours[i][0] == 'P' || ours[i][0] == 'T')) DescribeInput(ours[i]);
    }
  }
  if (ours.size() != theirs.size()) {
    std::printf("%zu lines here, %zu in %s\n", ours.size(), theirs.size(), path);
    return 1;
  }
  std::printf("%d of %d positions and %d arguments differ\n", differences, kPositions, kArguments);
  return differences == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) return Write(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--compare") == 0) return Compare(argv[2]);
  std::fprintf(stderr, "usage: %s --write FILE | --compare FILE\n", argv[0]);
  return 2;
}
