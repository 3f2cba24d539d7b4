// The projection in lanes gives LatLonToUtm's bits. For every width this
// processor offers (gpx/utm_lanes.h), millions of positions of every region
// are projected with LatLonToUtmManyIn and compared bit for bit with
// LatLonToUtm, one position at a time. Built natively and for 32-bit
// Windows (run under Wine), so that both builds' lanes are held to it.
//
// The positions: scattered over the Norway and Svalbard boxes, the southern
// hemisphere, both sides of 180 degrees, the poles and beyond them, latitudes
// of millions of degrees (up to and past the trig functions' exact
// reduction); tracks of small steps that cross zone edges and the bounds of
// the zone exceptions, so that the zone kept from one position to the next
// is put to the test; and the rules' bounds themselves with their neighbour
// doubles, -0, nan, infinities and huge longitudes mixed among ordinary
// positions. Each region is projected in runs of 1 to 40 positions, so that
// every lane takes every kind of position and every run's tail is one by one.
//
// The trig functions themselves are compared too: gpx::Sin, Cos, Tan and
// SinCosTanOf in four and eight lanes against the one-argument functions,
// on arguments up to the exact reduction's limit chosen to take every lane
// down each side of every branch (quadrants and signs, the Taylor polynomial
// and the table, every table row and its edges, the extra reduction step
// next to multiples of pi/2, zeros and subnormals), mixed across the lanes.

// The lanes' functions take vectors wider than SSE2's, which the build's
// baseline passes differently; they are inlined into the function of their
// width.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "gpx/lanes.h"
#include "gpx/trig.h"
#include "gpx/utm.h"
#include "gpx/utm_lanes.h"
#include "tests/support/check_report.h"
#include "tests/support/splitmix64.h"

namespace {

using gpx::UtmLanes;
using test_support::Random;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Positions {
  std::vector<double> latitude, longitude;
  void Add(double lat, double lon) {
    latitude.push_back(lat);
    longitude.push_back(lon);
  }
};

struct Box {
  double latLow, latHigh, lonLow, lonHigh;
};

struct ScatteredRegion {
  const char* name;
  Box boxes[2];  // positions alternate between the two (the same box twice for one)
  int count;
};

// Degrees from which 6 phi is past the trig functions' exact reduction.
constexpr double kBeyondReductionDegrees = 15.8e6;

const ScatteredRegion kScattered[] = {
    {"Norway boxes", {{54.0, 64.5, 2.5, 13.5}, {55.5, 58.5, 7.5, 13.5}}, 1000000},
    {"Svalbard", {{71.5, 84.5, -0.5, 42.5}, {71.5, 84.5, 30.0, 45.0}}, 1000000},
    {"the south", {{-80.0, 0.0, -180.0, 180.0}, {-1e-3, 0.0, -180.0, 180.0}}, 1000000},
    {"both sides of 180", {{-80.0, 84.0, 174.0, 186.0}, {-80.0, 84.0, -186.0, -174.0}}, 1000000},
    {"the poles and beyond",
     {{84.0, 90.0, -180.0, 180.0}, {-400.0, -80.0, -200.0, 200.0}},
     1000000},
    {"the whole world", {{-90.0, 90.0, -180.0, 180.0}, {-90.0, 90.0, -180.0, 180.0}}, 1000000},
    {"millions of degrees",
     {{-kBeyondReductionDegrees, kBeyondReductionDegrees, -1e6, 1e6}, {-1e4, 1e4, -1e4, 1e4}},
     500000},
};

Positions Scattered(const ScatteredRegion& region, std::uint64_t seed) {
  Positions p;
  Random random(seed);
  for (int i = 0; i < region.count; ++i) {
    const Box& box = region.boxes[i % 2];
    const double lat = random.Uniform(box.latLow, box.latHigh);
    p.Add(lat, random.Uniform(box.lonLow, box.lonHigh));
  }
  return p;
}

// A track that starts at (lat, lon) and takes `count` steps of (dLat, dLon)
// with a little noise, crossing the line it is aimed at.
struct Track {
  const char* why;
  double lat, lon, dLat, dLon;
  int count;
};

const Track kTracks[] = {
    // Zone edges, regular and at the exceptions' longitudes.
    {"across 0 E at the equator", 0.5, -0.5, 0.0, 1e-6, 1000000},
    {"across 6 E in the north", 50.0, 5.9999995, 0.0, 1e-12, 1000000},
    {"across 180 E", -33.0, 179.9999, 1e-7, 2e-10, 1000000},
    {"across 180 W", 12.0, -180.00001, 0.0, 2e-11, 1000000},
    {"across 12 E at 60 N", 60.0, 11.9999, 1e-9, 2e-10, 1000000},
    {"across 13 E at 55 N", 55.0, 12.9999, 0.0, 2e-10, 1000000},
    {"across 42 E at 75 N", 75.0, 41.9999, 0.0, 2e-10, 1000000},
    // The exceptions' latitudes, inside and outside their longitudes.
    {"north across 54.5 N at 12.5 E", 54.4999, 12.5, 2e-10, 0.0, 1000000},
    {"north across 56 N at 5 E", 55.9999, 5.0, 2e-10, 1e-10, 1000000},
    {"north across 58 N at 10 E", 57.9999, 10.0, 2e-10, 0.0, 1000000},
    {"north across 64 N at 5 E", 63.9999, 5.0, 2e-10, 0.0, 1000000},
    {"north across 72 N at 10 E", 71.9999, 10.0, 2e-10, 0.0, 1000000},
    {"north across 84 N at 30 E", 83.9999, 30.0, 2e-10, 0.0, 1000000},
    {"north across 72 N at 50 E", 71.9999, 50.0, 2e-10, 1e-10, 1000000},
    {"south across the equator", 0.0001, 20.0, -2e-10, 0.0, 1000000},
    {"from Norway east into Sweden at 63 N", 63.0, 11.99, 0.0, 1e-7, 1000000},
};

Positions Walk(const Track& track, std::uint64_t seed) {
  Positions p;
  Random random(seed);
  double lat = track.lat;
  double lon = track.lon;
  for (int i = 0; i < track.count; ++i) {
    p.Add(lat, lon);
    lat += track.dLat * random.Uniform(0.5, 1.5);
    lon += track.dLon * random.Uniform(0.5, 1.5);
  }
  return p;
}

double Below(double x) { return std::nextafter(x, -kInf); }
double Above(double x) { return std::nextafter(x, kInf); }

// The rules' bounds, each with its neighbours, every latitude with every
// longitude; values that the lanes must leave to the one-position functions
// (nan, infinities, huge longitudes, latitudes past the exact reduction)
// among them.
Positions Bounds() {
  std::vector<double> lats = {0.0,   -0.0,  54.5,  56.0, 58.0,  64.0,   72.0,    84.0,
                              -80.0, 90.0,  -90.0, 45.0, -45.0, 1e-300, -1e-300, kNan,
                              kInf,  -kInf, 2e7,   -2e7, 1e300, 5e-324};
  std::vector<double> lons = {0.0,  -0.0, 3.0,   8.0,   9.0,    12.0,     13.0,
                              21.0, 33.0, 42.0,  180.0, -180.0, 186.0,    -186.0,
                              kNan, kInf, -kInf, 1e300, -1e300, 2.147e10, -2.147e10};
  for (int edge = -180; edge <= 180; edge += 6) lons.push_back(edge);
  const std::size_t latCount = lats.size();
  for (std::size_t i = 0; i < latCount; ++i) {
    if (std::isfinite(lats[i])) {
      lats.push_back(Below(lats[i]));
      lats.push_back(Above(lats[i]));
    }
  }
  const std::size_t lonCount = lons.size();
  for (std::size_t i = 0; i < lonCount; ++i) {
    if (std::isfinite(lons[i])) {
      lons.push_back(Below(lons[i]));
      lons.push_back(Above(lons[i]));
    }
  }
  Positions p;
  for (double lat : lats) {
    for (double lon : lons) p.Add(lat, lon);
  }
  return p;
}

std::uint64_t Bits(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

const char* WidthName(UtmLanes lanes) {
  switch (lanes) {
    case UtmLanes::kOne:
      return "one by one";
    case UtmLanes::kFour:
      return "4 lanes (AVX2)";
    case UtmLanes::kEight:
      return "8 lanes (AVX-512F)";
  }
  return "?";
}

// Projects `p` in `lanes`, in runs of 1 to 40 positions, and compares every
// result with LatLonToUtm's. Prints the first differences.
bool SameBits(const Positions& p, UtmLanes lanes, const std::string& what) {
  const std::size_t count = p.latitude.size();
  std::vector<double> easting(count), northing(count);
  Random runs(Bits(static_cast<double>(count)));
  for (std::size_t begin = 0; begin < count;) {
    std::size_t length = 1 + runs.Next() % 40;
    if (length > count - begin) length = count - begin;
    gpx::LatLonToUtmManyIn(lanes, &p.latitude[begin], &p.longitude[begin], length, &easting[begin],
                           &northing[begin]);
    begin += length;
  }
  int differences = 0;
  for (std::size_t i = 0; i < count; ++i) {
    double e = 0, n = 0;
    LatLonToUtm(p.latitude[i], p.longitude[i], e, n);
    if (Bits(e) == Bits(easting[i]) && Bits(n) == Bits(northing[i])) continue;
    if (++differences <= 5) {
      std::printf(
          "%s, %s: position %zu, latitude %.17g (%a), longitude %.17g (%a):\n"
          "  LatLonToUtm %a %a, lanes %a %a\n",
          what.c_str(), WidthName(lanes), i, p.latitude[i], p.latitude[i], p.longitude[i],
          p.longitude[i], e, n, easting[i], northing[i]);
    }
  }
  if (differences != 0) {
    std::printf("%s, %s: %d of %zu positions differ\n", what.c_str(), WidthName(lanes), differences,
                count);
  }
  return differences == 0;
}

// The trig functions' arguments: every kind of branch, shuffled so that
// neighbouring lanes take different sides.
std::vector<double> TrigArguments() {
  std::vector<double> x;
  Random random(0x7419);
  const double step = gpx::trig_detail::kTableStep;
  const double taylor = gpx::trig_detail::kSineTaylorLimit;
  for (int i = 0; i < 400000; ++i) x.push_back(random.Uniform(-10.0, 10.0));
  for (int i = 0; i < 400000; ++i) {
    const double magnitude = std::ldexp(random.Uniform(1.0, 2.0), -40 + static_cast<int>(i % 61));
    if (magnitude <= gpx::kTrigReductionLimit) x.push_back(i % 2 == 0 ? magnitude : -magnitude);
  }
  // Next to multiples of pi/2 (the extra reduction step) and to k pi/2 plus
  // the Taylor limit and the table rows' edges, in every quadrant.
  for (int i = 0; i < 100000; ++i) {
    const double k = static_cast<double>(random.Next() % (1u << 20));
    const double offsets[] = {0.0, taylor, -taylor, (static_cast<double>(i % 102) + 0.5) * step};
    const double centre = k * (std::numbers::pi / 2) + offsets[i % 4];
    double near = centre;
    for (int ulps = static_cast<int>(random.Next() % 8); ulps > 0; --ulps) {
      near = random.Next() % 2 == 0 ? Below(near) : Above(near);
    }
    if (std::fabs(near) <= gpx::kTrigReductionLimit) x.push_back(random.Next() % 2 ? near : -near);
  }
  const double specials[] = {0.0,
                             -0.0,
                             5e-324,
                             -5e-324,
                             2.2250738585072014e-308,
                             1e-300,
                             taylor,
                             Below(taylor),
                             Above(taylor),
                             std::numbers::pi / 4,
                             -std::numbers::pi / 4,
                             std::numbers::pi / 2,
                             std::numbers::pi,
                             29 * (std::numbers::pi / 2),
                             gpx::kTrigReductionLimit,
                             -gpx::kTrigReductionLimit,
                             Below(gpx::kTrigReductionLimit)};
  for (double special : specials) {
    for (int copy = 0; copy < 9; ++copy) x.push_back(special);
  }
  for (std::size_t i = x.size() - 1; i > 0; --i) {
    const std::size_t j = random.Next() % (i + 1);
    const double swapped = x[i];
    x[i] = x[j];
    x[j] = swapped;
  }
  return x;
}

// Sin, Cos, Tan and SinCosTanOf's three of x[i] in out[6 i] to out[6 i + 5].
constexpr std::size_t kTrigResults = 6;

template <class V>
[[gnu::always_inline]] inline void TrigInLanes(const double* x, std::size_t count, double* out) {
  constexpr auto kLanes = static_cast<std::size_t>(gpx::lanes::kLaneCount<V>);
  for (std::size_t i = 0; i + kLanes <= count; i += kLanes) {
    V lanes;
    std::memcpy(&lanes, x + i, sizeof lanes);
    const gpx::SinCosTanValues<V> three = gpx::SinCosTanOf(lanes);
    const V results[kTrigResults] = {gpx::Sin(lanes), gpx::Cos(lanes), gpx::Tan(lanes),
                                     three.sine,      three.cosine,    three.tangent};
    for (std::size_t lane = 0; lane != kLanes; ++lane) {
      for (std::size_t r = 0; r != kTrigResults; ++r)
        out[(i + lane) * kTrigResults + r] = results[r][lane];
    }
  }
}

[[gnu::target("avx2"), gnu::flatten]] void TrigInFour(const double* x, std::size_t count,
                                                      double* out) {
  TrigInLanes<gpx::lanes::Lanes4>(x, count, out);
}

[[gnu::target("avx512f"), gnu::flatten]] void TrigInEight(const double* x, std::size_t count,
                                                          double* out) {
  TrigInLanes<gpx::lanes::Lanes8>(x, count, out);
}

// The trig functions in `lanes` against the one-argument functions.
bool TrigSameBits(const std::vector<double>& x, UtmLanes lanes) {
  const std::size_t count = x.size() - x.size() % 8;
  std::vector<double> out(count * kTrigResults);
  if (lanes == UtmLanes::kFour) TrigInFour(x.data(), count, out.data());
  if (lanes == UtmLanes::kEight) TrigInEight(x.data(), count, out.data());
  static const char* const kNames[kTrigResults] = {
      "Sin", "Cos", "Tan", "SinCosTanOf sine", "SinCosTanOf cosine", "SinCosTanOf tangent"};
  int differences = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const gpx::SinCosTan three = gpx::SinCosTanOf(x[i]);
    const double expected[kTrigResults] = {gpx::Sin(x[i]), gpx::Cos(x[i]), gpx::Tan(x[i]),
                                           three.sine,     three.cosine,   three.tangent};
    for (std::size_t r = 0; r != kTrigResults; ++r) {
      if (Bits(expected[r]) == Bits(out[i * kTrigResults + r])) continue;
      if (++differences <= 5) {
        std::printf("%s of %.17g (%a), %s: one argument %a, lanes %a\n", kNames[r], x[i], x[i],
                    WidthName(lanes), expected[r], out[i * kTrigResults + r]);
      }
    }
  }
  if (differences != 0) {
    std::printf("trig in %s: %d of %zu results differ\n", WidthName(lanes), differences,
                count * kTrigResults);
  }
  return differences == 0;
}

}  // namespace

int main() {
  test_support::TestReport report;
  std::vector<UtmLanes> widths;
  for (UtmLanes lanes : gpx::kAllUtmLanes) {
    if (gpx::UtmLanesAvailable(lanes)) {
      widths.push_back(lanes);
    } else {
      std::printf("not on this processor: %s\n", WidthName(lanes));
    }
  }
  const UtmLanes chosen = gpx::ChosenUtmLanes();
  std::printf("chosen: %s\n", WidthName(chosen));
  report.Check(gpx::UtmLanesAvailable(chosen), "the chosen width is available");

  std::uint64_t seed = 1;
  auto compare = [&](const Positions& p, const std::string& what) {
    for (UtmLanes lanes : widths) {
      report.Check(SameBits(p, lanes, what),
                   what + ", " + WidthName(lanes) + ": LatLonToUtm's bits at every position");
    }
  };
  for (const ScatteredRegion& region : kScattered) compare(Scattered(region, ++seed), region.name);
  for (const Track& track : kTracks) compare(Walk(track, ++seed), track.why);
  compare(Bounds(), "the rules' bounds and wild values");

  const std::vector<double> arguments = TrigArguments();
  for (UtmLanes lanes : widths) {
    if (lanes == UtmLanes::kOne) continue;
    report.Check(TrigSameBits(arguments, lanes),
                 std::string("trig in ") + WidthName(lanes) + ": the one-argument functions' bits");
  }
  return report.Finish();
}
