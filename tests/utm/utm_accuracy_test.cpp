// Accuracy of the UTM series against GeographicLib's transverse Mercator
// (Krüger's series to 6th order, within 5 nm of the exact projection up to
// 35 degrees from the central meridian), with the same central meridian.
//
// Our result differs from it for three reasons, each bounded below:
//  - the meridian arc series stops at e^6: up to 0.96 mm in the northing,
//    largest near 70 degrees of latitude, at every offset;
//  - the series in A = (lambda - lambda0) cos(phi) stops at A^5 (easting) and
//    A^6 (northing): the first omitted terms, N k0 A^7 / 5040 (61 - 479T +
//    179T^2 - T^3) and N k0 tan(phi) A^8 / 40320 (1385 - 3111T + 543T^2 - T^3),
//    describe the error well from about 3 degrees on;
//  - e^2 is the rounded 0.00669438 instead of WGS 84's 0.0066943799901...:
//    under 0.04 mm anywhere here.
// The envelope is the sum of those, each omitted-term polynomial taken with
// all its parts positive so it never vanishes, times 1.5 (the measured ratio
// stays below 1.2). A wrong coefficient, sign or term order breaks it.

#include <gtest/gtest.h>

#include <GeographicLib/Constants.hpp>
#include <GeographicLib/TransverseMercator.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "gpx/utm.h"

namespace {

using gpx::kUtmZoneNotAnInteger;
using gpx::LatLonToUtmInZone;
using gpx::UtmZone;

constexpr double kDegToRad = 0.017453292519943295;

struct Envelope {
  double easting;
  double northing;
};

// The allowed difference from the exact projection at a latitude and an
// offset from the central meridian, both in degrees.
Envelope AllowedDifference(double latitude, double offset) {
  const double phi = latitude * kDegToRad;
  const double a = std::fabs(offset * kDegToRad * std::cos(phi));
  const double t = std::tan(phi) * std::tan(phi);
  const double nk0 =
      6378137.0 / std::sqrt(1.0 - 0.00669438 * std::sin(phi) * std::sin(phi)) * 0.9996;
  const double a7 = std::pow(a, 7.0) / 5040.0 * (61.0 + 479.0 * t + 179.0 * t * t + t * t * t);
  const double a8 = std::fabs(std::tan(phi)) * std::pow(a, 8.0) / 40320.0 *
                    (1385.0 + 3111.0 * t + 543.0 * t * t + t * t * t);
  constexpr double kMeridianArc = 1.0e-3;  // e^8 terms of the arc series, 0.96 mm at most
  constexpr double kRounding = 1.0e-6;     // ellipsoid and rounding in the easting, 0.2 um measured
  return {kRounding + 1.5 * nk0 * a7, kMeridianArc + 1.5 * nk0 * a8};
}

// Offset bands, with the largest difference measured in each over the grids
// below (written down once; the bounds round them up).
struct Band {
  double maxOffset;       // degrees from the central meridian, inclusive
  double eastingBound;    // metres
  double northingBound;   // metres
  double maxEasting = 0;  // measured in this run
  double maxNorthing = 0;
};

class UtmAccuracy : public ::testing::Test {
 protected:
  // Compares one position, projected in `zone`, with the reference.
  void Compare(double lat, double lon, double zone,
               const std::function<void(double&, double&)>& project) {
    const double centralMeridian = (zone - 1) * 6 - 177;
    double x = 0, y = 0;
    reference_.Forward(centralMeridian, lat, lon, x, y);
    const double expectE = x + 500000.0;
    const double expectN = lat < 0 ? y + 10000000.0 : y;
    double e = 0, n = 0;
    project(e, n);
    const double dE = std::fabs(e - expectE), dN = std::fabs(n - expectN);
    const double offset = std::fabs(lon - centralMeridian);
    const Envelope allowed = AllowedDifference(lat, offset);
    ++compared_;
    if (dE > allowed.easting || dN > allowed.northing) {
      if (++failures_ <= 10) {
        ADD_FAILURE() << "lat " << lat << " lon " << lon << " zone " << zone << ": |dE| " << dE
                      << " (allowed " << allowed.easting << "), |dN| " << dN << " (allowed "
                      << allowed.northing << ")";
      }
    }
    for (Band& band : bands_) {
      if (offset <= band.maxOffset + 1e-9) {
        band.maxEasting = std::max(band.maxEasting, dE);
        band.maxNorthing = std::max(band.maxNorthing, dN);
        break;
      }
    }
  }

  void CheckBands() {
    EXPECT_EQ(failures_, 0) << "of " << compared_ << " positions";
    for (const Band& band : bands_) {
      std::printf("offset up to %4.1f deg: max |dE| %.3e m, max |dN| %.3e m\n", band.maxOffset,
                  band.maxEasting, band.maxNorthing);
      EXPECT_LE(band.maxEasting, band.eastingBound) << "band up to " << band.maxOffset;
      EXPECT_LE(band.maxNorthing, band.northingBound) << "band up to " << band.maxOffset;
    }
  }

  const GeographicLib::TransverseMercator reference_{GeographicLib::Constants::WGS84_a(),
                                                     GeographicLib::Constants::WGS84_f(), 0.9996};
  // Measured: 9.9e-5 / 9.2e-4 m; 0.19 / 0.015 m; 949 / 244 m.
  Band bands_[3] = {{3.0, 1.2e-4, 1.0e-3}, {9.0, 0.25, 0.02}, {30.0, 1100.0, 300.0}};
  long compared_ = 0;
  long failures_ = 0;
};

// Every position in its own zone, from 80 S to 84 N and from 192 W (west of
// 180 W the zone stays 1, then 0, up to 9 degrees off) to 180 E (zone 61);
// the Norway and Svalbard zones put positions up to 6 degrees off.
TEST_F(UtmAccuracy, EveryPositionInItsOwnZone) {
  for (double lat = -80.0; lat <= 84.0; lat += 0.5) {
    for (double lon = -192.0; lon <= 180.0; lon += 0.25) {
      const int zone = UtmZone(lat, lon);
      ASSERT_NE(zone, kUtmZoneNotAnInteger);
      Compare(lat, lon, zone, [&](double& e, double& n) { LatLonToUtm(lat, lon, e, n); });
    }
  }
  EXPECT_GT(bands_[1].maxEasting, 0.0) << "the grid reaches beyond 3 degrees";
  CheckBands();
}

// One zone, offsets up to 30 degrees either side of its central meridian.
TEST_F(UtmAccuracy, FarFromTheCentralMeridian) {
  const double zone = 31.0, centralMeridian = 3.0;
  for (double lat = -80.0; lat <= 84.0; lat += 0.5) {
    for (int step = -600; step <= 600; ++step) {
      const double lon = centralMeridian + step * 0.05;
      Compare(lat, lon, zone,
              [&](double& e, double& n) { LatLonToUtmInZone(lat, lon, zone, e, n); });
    }
  }
  CheckBands();
}

}  // namespace
