#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "gpx/trig.h"
#include "gpx/utm.h"

namespace {

using gpx::kUtmZoneNotAnInteger;
using gpx::LatLonToUtmInZone;
using gpx::UtmZone;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

double Below(double x) { return std::nextafter(x, -kInf); }
double Above(double x) { return std::nextafter(x, kInf); }

struct ZoneCase {
  double latitude;
  double longitude;
  int zone;
  const char* why;
};

// Both sides of every bound of the zone rules. Where a bound is invisible in
// the zone (the regular zone there is the same number) the row still pins it.
const ZoneCase kZoneCases[] = {
    // Rule 1: 8 <= lon <= 13 and 54.5 < lat < 58 is zone 32.
    {55.0, 8.0, 32, "rule 1, lon 8 inclusive"},
    {55.0, Below(8.0), 32, "below lon 8: regular zone 32 as well"},
    {55.0, 13.0, 32, "rule 1, lon 13 inclusive"},
    {55.0, Above(13.0), 33, "above lon 13: regular zone 33"},
    {55.0, 17.9, 33, "lon below 18 stays 33"},
    {54.5, 12.5, 33, "rule 1, lat 54.5 exclusive"},
    {Above(54.5), 12.5, 32, "just above lat 54.5"},
    {Below(58.0), 12.5, 32, "just below lat 58"},
    {58.0, 12.5, 33, "rule 1, lat 58 exclusive (rule 2 excludes lon 12.5)"},
    // Rule 2: 56 <= lat < 64 and 3 <= lon < 12 is zone 32.
    {56.0, 5.0, 32, "rule 2, lat 56 inclusive"},
    {Below(56.0), 5.0, 31, "below lat 56: regular zone 31"},
    {Below(64.0), 5.0, 32, "just below lat 64"},
    {64.0, 5.0, 31, "rule 2, lat 64 exclusive"},
    {60.0, 3.0, 32, "rule 2, lon 3 inclusive"},
    {60.0, Below(3.0), 31, "below lon 3: regular zone 31"},
    {60.0, Below(12.0), 32, "just below lon 12"},
    {60.0, 12.0, 33, "rule 2, lon 12 exclusive"},
    // Rule 3: the regular zone, truncated toward zero.
    {0.0, -180.0, 1, "lon -180 is zone 1"},
    {0.0, 180.0, 61, "lon 180 is zone 61"},
    {0.0, 180.0 - 1e-9, 60, "just below lon 180"},
    {0.0, Below(180.0), 61, "the largest double below 180: lon + 180 rounds to 360"},
    {0.0, 0.0, 31, "lon 0 is zone 31"},
    {0.0, -1e-9, 30, "just west of lon 0"},
    {0.0, -183.0, 1, "west of -180 truncation gives 1, not 0"},
    {0.0, -186.0, 0, "quotient exactly 1"},
    {0.0, -192.0, -1, "quotient exactly 2"},
    {0.0, 186.0, 62, "east of 180, no normalisation"},
    {0.0, 540.0, 121, "far east, no normalisation"},
    {-89.0, 3.0, 31, "latitude plays no part outside the exceptions"},
    {95.0, 3.0, 31, "latitude beyond the pole"},
    // The 72 to 84 replacements, after rule 3.
    {72.0, 10.0, 33, "lat 72 inclusive"},
    {Below(72.0), 10.0, 32, "below lat 72: regular zone 32"},
    {Below(84.0), 10.0, 33, "just below lat 84"},
    {84.0, 10.0, 32, "lat 84 exclusive"},
    {72.0, 0.0, 31, "lon 0 inclusive"},
    {72.0, -0.0, 31, "lon -0 compares equal to 0"},
    {72.0, -1e-9, 30, "a longitude just below 0 keeps zone 30"},
    {72.0, Below(9.0), 31, "just below lon 9"},
    {72.0, 9.0, 33, "lon 9 starts 33"},
    {72.0, Below(21.0), 33, "just below lon 21"},
    {72.0, 21.0, 35, "lon 21 starts 35"},
    {72.0, Below(33.0), 35, "just below lon 33"},
    {72.0, 33.0, 37, "lon 33 starts 37"},
    {72.0, Below(42.0), 37, "just below lon 42"},
    {72.0, 42.0, 38, "lon 42 keeps its regular zone"},
    {78.0, 4.0, 31, "regular zone 31 stays 31"},
    {78.0, 19.0, 33, "regular zone 34 becomes 33"},
    {78.0, 25.0, 35, "regular zone 35 stays 35"},
    {78.0, 30.0, 35, "regular zone 36 west of 33 becomes 35"},
    {78.0, 35.0, 37, "regular zone 36 east of 33 becomes 37"},
    {78.0, 40.0, 37, "regular zone 37 stays 37"},
};

TEST(UtmZone, FollowsTheRulesOnBothSidesOfEveryBound) {
  for (const ZoneCase& c : kZoneCases) {
    EXPECT_EQ(UtmZone(c.latitude, c.longitude), c.zone)
        << c.why << " (lat " << c.latitude << ", lon " << c.longitude << ")";
  }
}

TEST(UtmZone, RegularZonesStartEverySixDegreesFrom180West) {
  for (int zone = 1; zone <= 61; ++zone) {
    const double start = -180.0 + 6.0 * (zone - 1);
    EXPECT_EQ(UtmZone(0.0, start), zone) << start;
    EXPECT_EQ(UtmZone(-45.0, start + 3.0), zone) << start + 3.0;
    if (zone > 1) {
      EXPECT_EQ(UtmZone(0.0, start - 1e-9), zone - 1) << start;
    }
  }
}

// Positions whose zone is no 32-bit integer: the zone is then 1 - trunc(q)
// in doubles, which UtmZone reports as kUtmZoneNotAnInteger.
TEST(UtmZone, OutOfIntegerRangeLongitudesHaveNoIntegerZone) {
  // (lon + 180) / -6 = q; the largest zone 2^31 - 1 comes from q in (-2^31 + 1, -2^31 + 2].
  const double lastIntZoneLon = 6.0 * 2147483646.0 - 180.0;  // q = -(2^31 - 2) exactly
  EXPECT_EQ(UtmZone(0.0, lastIntZoneLon), 2147483647);
  EXPECT_EQ(UtmZone(0.0, lastIntZoneLon + 6.0), kUtmZoneNotAnInteger);  // zone would be 2^31
  const double lowestZoneLon = -6.0 * 2147483647.0 - 180.0;             // q = 2^31 - 1
  EXPECT_EQ(UtmZone(0.0, lowestZoneLon), 1 - 2147483647);
  EXPECT_EQ(UtmZone(0.0, lowestZoneLon - 6.0), kUtmZoneNotAnInteger);  // q = 2^31
  for (double lon : {1e300, -1e300, kInf, -kInf, kNan, 1e11, -1e11}) {
    EXPECT_EQ(UtmZone(0.0, lon), kUtmZoneNotAnInteger) << lon;
    EXPECT_EQ(UtmZone(75.0, lon), kUtmZoneNotAnInteger) << lon;
  }
  EXPECT_EQ(UtmZone(kNan, 3.0), 31) << "a nan latitude takes no exception";
}

// A run of positions keeps the previous zone only where the rules give it:
// each row is a track of positions, each with the zone it must get, chosen
// so that a zone kept one step too long (past a band's edge, into an
// exception's latitudes, onto a nan) would show.
struct ZoneRunCase {
  const char* why;
  struct Step {
    double latitude, longitude;
    double zone;
  } steps[4];
  int count;
};

const ZoneRunCase kZoneRunCases[] = {
    // Just below 6 E, the sum longitude + 180 rounds up to 186: zone 32.
    {"east across 6 E",
     {{45.0, 5.9, 31}, {45.0, 6.0 - 1e-9, 31}, {45.0, Below(6.0), 32}, {45.0, 6.0, 32}},
     4},
    {"west across 6 E", {{45.0, 6.5, 32}, {45.0, Below(6.0), 32}, {45.0, 6.0 - 1e-9, 31}}, 3},
    {"north into the western Norway rule",
     {{50.0, 5.9, 31}, {55.9, 5.9, 31}, {56.0, 5.9, 32}, {64.0, 5.9, 31}},
     4},
    {"north into the south-west Norway rule",
     {{53.0, 12.5, 33}, {54.5, 12.5, 33}, {Above(54.5), 12.5, 32}, {58.0, 12.5, 33}},
     4},
    {"north into the Svalbard rules",
     {{71.0, 10.0, 32}, {Below(72.0), 10.0, 32}, {72.0, 10.0, 33}, {84.0, 10.0, 32}},
     4},
    {"south of the Svalbard rules into them", {{60.0, 20.0, 34}, {73.0, 20.0, 33}}, 2},
    {"Svalbard east to its last zone",
     {{75.0, 40.0, 37}, {75.0, Below(42.0), 37}, {75.0, 42.0, 38}},
     3},
    {"a band with no exception keeps any latitude",
     {{10.0, 100.0, 47}, {75.0, 100.0, 47}, {60.0, 100.0, 47}, {-89.0, 100.0, 47}},
     4},
    {"onto 180 E", {{10.0, 179.9, 60}, {10.0, 180.0 - 1e-9, 60}, {10.0, 180.0, 61}}, 3},
    {"from 180 W westwards", {{10.0, -179.9, 1}, {10.0, -180.0, 1}, {10.0, -180.5, 1}}, 3},
    {"onto a nan latitude", {{10.0, 3.0, 31}, {kNan, 3.0, 31}, {60.0, 5.0, 32}}, 3},
    {"onto a nan longitude", {{10.0, 3.0, 31}, {10.0, kNan, kNan}, {10.0, 3.0, 31}}, 3},
    {"onto a huge longitude", {{10.0, 3.0, 31}, {10.0, 1e300, 1.0 - std::trunc(1e300 / -6.0)}}, 2},
};

TEST(UtmZoneRun, KeepsAZoneOnlyWhereTheRulesGiveIt) {
  for (const ZoneRunCase& c : kZoneRunCases) {
    gpx::UtmZoneRun run;
    for (int i = 0; i < c.count; ++i) {
      const auto& step = c.steps[i];
      const double zone = run.ZoneOf(step.latitude, step.longitude);
      const double rules = gpx::UtmZoneAsDouble(step.latitude, step.longitude);
      if (std::isnan(step.zone)) {
        EXPECT_TRUE(std::isnan(zone) && std::isnan(rules)) << c.why << ", step " << i;
      } else {
        EXPECT_EQ(zone, step.zone) << c.why << ", step " << i;
        EXPECT_EQ(rules, step.zone) << c.why << ", step " << i;
      }
    }
  }
}

// Steps 1 to 10 of the projection transcribed one operation at a time, with
// the zone given as a double. Written independently of the implementation to
// pin the order and grouping of every double operation. Sine, cosine and
// tangent are the projection's own (gpx/trig.h), the square root the
// library's.
void ProjectStepByStep(double latDeg, double lonDeg, double zone, double& e, double& n) {
  const double d = 0.017453292519943295;
  const double a = 6378137;
  const double e2 = 0.00669438;
  const double ep2 = 0.006739496752268451;
  const double M1 = 0.9983242984503243, M2 = 0.002514607064228144;
  const double M3 = 2.6390466021299826e-6, M4 = 3.418046101696858e-9;
  const double K58 = 0.39089081163157013, K330 = 2.2240339282485886;

  const double phi = latDeg * d;
  const double lambda = lonDeg * d;
  double W = gpx::Sin(phi) * e2;
  W = W * gpx::Sin(phi);
  W = std::sqrt(1 - W);
  const double N = a / W;
  const double T = gpx::Tan(phi) * gpx::Tan(phi);
  const double C = (gpx::Cos(phi) * ep2) * gpx::Cos(phi);
  double lambda0 = zone - 1;
  lambda0 = lambda0 * 6;
  lambda0 = lambda0 - 180;
  lambda0 = lambda0 + 3;
  lambda0 = lambda0 * d;
  const double A = (lambda - lambda0) * gpx::Cos(phi);
  const double A2 = A * A;
  const double A4 = A2 * A2;

  double e5 = 5 - 18 * T;
  e5 = e5 + T * T;
  e5 = e5 + 72 * C;
  e5 = e5 - K58;
  e5 = e5 * A4;
  e5 = e5 * A;
  e5 = e5 / 120;
  double e3 = 1 - T;
  e3 = e3 + C;
  e3 = e3 * A2;
  e3 = e3 * A;
  e3 = e3 / 6;
  e3 = e3 + A;
  e = (e5 + e3) * (N * 0.9996) + 500000;

  double M = phi * M1;
  M = M - gpx::Sin(2 * phi) * M2;
  M = M + gpx::Sin(4 * phi) * M3;
  M = M - gpx::Sin(6 * phi) * M4;
  M = M * a;
  double n4 = 5 - T;
  n4 = n4 + 9 * C;
  n4 = n4 + (4 * C) * C;
  n4 = n4 * A4;
  n4 = n4 / 24;
  double n6 = 61 - 58 * T;
  n6 = n6 + T * T;
  n6 = n6 + 600 * C;
  n6 = n6 - K330;
  n6 = n6 * A4;
  n6 = n6 * A2;
  n6 = n6 / 720;
  double series = n4 + A2 * 0.5;
  series = series + n6;
  n = (M + (gpx::Tan(phi) * N) * series) * 0.9996;
  if (latDeg < 0) n = n + 10000000;
}

double ZoneOf(double lat, double lon) {
  const int zone = UtmZone(lat, lon);
  if (zone != kUtmZoneNotAnInteger) return zone;
  return 1 - std::trunc((lon + 180) / -6);
}

bool SameBits(double actual, double expected) {
  return std::isnan(expected) ? std::isnan(actual) : actual == expected;
}

// Compares LatLonToUtm (or LatLonToUtmInZone) with the transcription, bit
// for bit, at many positions; reports the first few differences only.
class AsWrittenCheck {
 public:
  AsWrittenCheck() = default;
  AsWrittenCheck(const AsWrittenCheck&) = delete;
  AsWrittenCheck& operator=(const AsWrittenCheck&) = delete;
  ~AsWrittenCheck() {
    EXPECT_EQ(differences_, 0) << "positions that differ from the written steps";
  }

  void Position(double lat, double lon) {
    double e = 0, n = 0;
    LatLonToUtm(lat, lon, e, n);
    Compare(lat, lon, ZoneOf(lat, lon), e, n);
  }

  void PositionInZone(double lat, double lon, double zone) {
    double e = 0, n = 0;
    LatLonToUtmInZone(lat, lon, zone, e, n);
    Compare(lat, lon, zone, e, n);
  }

 private:
  void Compare(double lat, double lon, double zone, double e, double n) {
    double expectE = 0, expectN = 0;
    ProjectStepByStep(lat, lon, zone, expectE, expectN);
    if (SameBits(e, expectE) && SameBits(n, expectN)) return;
    if (++differences_ <= 5) {
      ADD_FAILURE() << std::hexfloat << "lat " << lat << " lon " << lon << " zone " << zone
                    << ": easting " << e << " expected " << expectE << ", northing " << n
                    << " expected " << expectN;
    }
  }

  int differences_ = 0;
};

// Positions spread evenly (the R2 low-discrepancy sequence) over the given
// latitude and longitude ranges.
template <typename Visit>
void ForSpreadPositions(int count, double latLow, double latHigh, double lonLow, double lonHigh,
                        Visit visit) {
  double u = 0.5, v = 0.5;
  for (int k = 0; k < count; ++k) {
    u = std::fmod(u + 0.7548776662466927, 1.0);
    v = std::fmod(v + 0.5698402909980532, 1.0);
    visit(latLow + (latHigh - latLow) * u, lonLow + (lonHigh - lonLow) * v);
  }
}

// Many distinct latitudes, so that a changed grouping in the terms that
// depend on the latitude alone shows in the last bit somewhere.
TEST(LatLonToUtm, EveryStepInItsWrittenOrder) {
  AsWrittenCheck check;
  ForSpreadPositions(100000, -95.0, 95.0, -192.0, 200.0,
                     [&check](double lat, double lon) { check.Position(lat, lon); });
  for (double lat : {-90.0, -1e-9, -0.0, 0.0, 1e-9, 54.6, 60.0, 72.5, 83.99, 84.0, 90.0}) {
    for (double lon : {-180.0, -0.0, 0.0, 2.9, 8.5, 11.5, 12.9, 15.0, 37.5, 41.9, 179.9, 180.0}) {
      check.Position(lat, lon);
    }
  }
}

// Far from the central meridian every term of the series counts, so a changed
// grouping of the higher terms shows as well.
TEST(LatLonToUtmInZone, EveryStepInItsWrittenOrderFarFromTheCentralMeridian) {
  AsWrittenCheck check;
  int zone = 0;
  ForSpreadPositions(100000, -90.0, 90.0, -180.0, 180.0, [&](double lat, double lon) {
    zone = zone % 61 + 1;
    check.PositionInZone(lat, lon, zone);
  });
}

TEST(LatLonToUtm, EquatorOnACentralMeridianIsTheFalseOrigin) {
  for (double lon : {-177.0, -3.0, 3.0, 9.0, 177.0}) {
    double e = -1, n = -1;
    LatLonToUtm(0.0, lon, e, n);
    EXPECT_EQ(e, 500000.0) << lon;
    EXPECT_EQ(n, 0.0) << lon;
  }
}

TEST(LatLonToUtm, EquatorThreeDegreesWestOfTheCentralMeridian) {
  double e = 0, n = -1;
  LatLonToUtm(0.0, 0.0, e, n);
  // The well-known WGS 84 easting of (0, 0) in zone 31 is 166021.4431 m; the
  // series and the rounded eccentricity stay well within a millimetre there.
  EXPECT_NEAR(e, 166021.4431, 1e-3);
  EXPECT_LT(e, 500000.0);
  EXPECT_EQ(n, 0.0);
}

TEST(LatLonToUtm, OnlyLatitudesBelowZeroGetTheFalseNorthing) {
  for (double lon : {0.0, 3.0, 10.0, -120.0}) {
    double ePlus = 0, nPlus = 0, eMinus = 0, nMinus = 0;
    LatLonToUtm(0.0, lon, ePlus, nPlus);
    LatLonToUtm(-0.0, lon, eMinus, nMinus);
    EXPECT_EQ(nPlus, 0.0) << lon;
    EXPECT_EQ(nMinus, 0.0) << "-0 is north, lon " << lon;
    EXPECT_EQ(eMinus, ePlus) << lon;

    double e = 0, n = 0;
    LatLonToUtm(-std::numeric_limits<double>::denorm_min(), lon, e, n);
    EXPECT_EQ(n, 10000000.0) << "the smallest latitude below 0, lon " << lon;
  }
  // sin and tan are odd and cos even, so a southern latitude's northing is
  // exactly 10000000 minus the mirrored northern one, with the same easting.
  for (double lat : {1e-7, 0.5, 12.25, 45.0, 66.6, 80.0, 89.5}) {
    double eNorth = 0, nNorth = 0, eSouth = 0, nSouth = 0;
    LatLonToUtm(lat, 13.7, eNorth, nNorth);
    LatLonToUtm(-lat, 13.7, eSouth, nSouth);
    EXPECT_EQ(nSouth, 10000000.0 - nNorth) << lat;
    EXPECT_EQ(eSouth, eNorth) << lat;
  }
}

TEST(LatLonToUtm, Longitude180ProjectsLikeLongitudeMinus180) {
  for (double lat :
       {-90.0, -80.0, -33.3, -1e-9, -0.0, 0.0, 0.001, 45.0, 71.9, 78.0, 84.0, 90.0, 100.0}) {
    double eEast = 0, nEast = 0, eWest = 1, nWest = 1;
    LatLonToUtm(lat, 180.0, eEast, nEast);
    LatLonToUtm(lat, -180.0, eWest, nWest);
    EXPECT_EQ(eEast, eWest) << lat;
    EXPECT_EQ(nEast, nWest) << lat;
  }
}

TEST(LatLonToUtm, NeighboursAcrossAZoneBoundaryAreNotJoined) {
  double eWest = 0, nWest = 0, eEast = 0, nEast = 0;
  LatLonToUtm(47.0, 5.99999, eWest, nWest);  // zone 31, near its eastern edge
  LatLonToUtm(47.0, 6.00001, eEast, nEast);  // zone 32, near its western edge
  EXPECT_GT(eWest, 700000.0);
  EXPECT_LT(eEast, 300000.0);
  // Both lie 2.99999 degrees off their own central meridian: mirrored eastings.
  EXPECT_NEAR(eWest - 500000.0, 500000.0 - eEast, 1e-6);
  EXPECT_NEAR(nWest, nEast, 1e-6);
}

TEST(LatLonToUtm, WildInputsAreProjectedWithoutFailing) {
  const double wild[][2] = {
      {0, 1e300},
      {45, -1e300},
      {0, kInf},
      {0, -kInf},
      {10, kNan},
      {kNan, 10},
      {kNan, kNan},
      {75, 1e11},
      {1e300, 3},
      {-1e300, 3},
      {kInf, 3},
      {-kInf, 3},
      // The first positions whose zone leaves the int32 range, either way.
      {0, 6.0 * 2147483647.0 - 180.0},
      {0, -6.0 * 2147483648.0 - 180.0},
      // Here (zone - 1) * 6 - 180 + 3 rounds differently from (zone - 1) * 6 - 177.
      {30, 6.00000000000127e16}};
  AsWrittenCheck check;
  for (const auto& position : wild) check.Position(position[0], position[1]);
  double e = 0, n = 0;
  LatLonToUtm(10.0, kNan, e, n);
  EXPECT_TRUE(std::isnan(e));
  EXPECT_TRUE(std::isnan(n));
}

}  // namespace
