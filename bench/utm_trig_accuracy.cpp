// The long accuracy check of gpx::Sin, gpx::Cos and gpx::Tan, run by hand
// (the unit test samples two million arguments; this takes a minute or so):
//
//   utm_trig_accuracy [--step DEGREES] [--random COUNT] [--threads N]
//
//  - every latitude from -90 to 90 degrees in steps of DEGREES (default 1e-6,
//    180 million latitudes; GPX files rarely carry more decimals), with the
//    arguments the projection makes of it: phi, 2 phi, 4 phi and 6 phi;
//  - COUNT (default 100 million) arguments uniform in the exponent up to the
//    exact reduction's limit.
// The reference is the 64-bit-mantissa long double functions; the worst case
// of each function is computed again in quadruple precision where the
// compiler has it. Prints the largest error in ulps and the share of
// correctly rounded results per function; exits 1 if a documented bound is
// exceeded.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#if defined(__SIZEOF_FLOAT128__) && !defined(__clang__)
#include <quadmath.h>
#define PDGPX_HAVE_QUADMATH 1
#endif

#include "gpx/trig.h"
#include "tests/support/splitmix64.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kSinCosBound = 0.517;
constexpr double kTanBound = 0.538;

double UlpError(double got, long double exact) {
  int exponent = 0;
  std::frexp(exact, &exponent);
  return static_cast<double>(std::fabs(static_cast<long double>(got) - exact) /
                             std::ldexp(1.0L, exponent - 53));
}

struct Tally {
  double worst = 0;
  double worstAt = 0;
  std::uint64_t count = 0;
  std::uint64_t nearest = 0;

  void Add(double x, double got, long double exact) {
    const double error = UlpError(got, exact);
    if (error > worst) {
      worst = error;
      worstAt = x;
    }
    ++count;
    nearest += got == static_cast<double>(exact);
  }

  void Merge(const Tally& other) {
    if (other.worst > worst) {
      worst = other.worst;
      worstAt = other.worstAt;
    }
    count += other.count;
    nearest += other.nearest;
  }
};

struct Tallies {
  Tally sin, cos, tan;

  void Check(double x) {
    const long double xl = x;
    sin.Add(x, gpx::Sin(x), std::sin(xl));
    cos.Add(x, gpx::Cos(x), std::cos(xl));
    tan.Add(x, gpx::Tan(x), std::tan(xl));
  }

  void Merge(const Tallies& other) {
    sin.Merge(other.sin);
    cos.Merge(other.cos);
    tan.Merge(other.tan);
  }
};

using test_support::SplitMix64;
using test_support::UnitInterval;

// Runs work(begin, end, tallies) over [0, total) on `threads` threads.
template <typename Work>
Tallies InParallel(std::uint64_t total, unsigned threads, Work work) {
  std::vector<Tallies> parts(threads);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] { work(total * t / threads, total * (t + 1) / threads, parts[t]); });
  }
  for (std::thread& thread : pool) thread.join();
  Tallies all;
  for (const Tallies& part : parts) all.Merge(part);
  return all;
}

#ifdef PDGPX_HAVE_QUADMATH
double QuadUlpError(double got, __float128 exact) {
  int exponent = 0;
  frexpq(exact, &exponent);
  return static_cast<double>(fabsq(static_cast<__float128>(got) - exact) /
                             ldexpq(static_cast<__float128>(1.0), exponent - 53));
}
#endif

bool Report(const char* what, const Tallies& t) {
  std::printf("%s\n", what);
  bool within = true;
  const struct {
    const char* name;
    const Tally& tally;
    double bound;
    double (*ours)(double);
  } rows[] = {{"sin", t.sin, kSinCosBound, gpx::Sin},
              {"cos", t.cos, kSinCosBound, gpx::Cos},
              {"tan", t.tan, kTanBound, gpx::Tan}};
  for (const auto& row : rows) {
    std::printf(
        "  %s: max %.4f ulp at %a; %.4f %% of %llu correctly rounded", row.name, row.tally.worst,
        row.tally.worstAt,
        100.0 * static_cast<double>(row.tally.nearest) / static_cast<double>(row.tally.count),
        static_cast<unsigned long long>(row.tally.count));
#ifdef PDGPX_HAVE_QUADMATH
    const double x = row.tally.worstAt;
    const std::string_view name = row.name;
    const __float128 exact = name == "sin" ? sinq(x) : name == "cos" ? cosq(x) : tanq(x);
    std::printf(" (%.4f ulp in quadruple precision)", QuadUlpError(row.ours(x), exact));
#endif
    std::printf("\n");
    if (row.tally.worst > row.bound + 0.001) within = false;  // the reference's own error
  }
  return within;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::numeric_limits<long double>::digits < 64) {
    std::fprintf(stderr, "long double has no 64-bit mantissa here\n");
    return 2;
  }
  double step = 1e-6;
  std::uint64_t randomCount = 100000000;
  unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--step")
      step = std::atof(argv[i + 1]);
    else if (option == "--random")
      randomCount = std::strtoull(argv[i + 1], nullptr, 10);
    else if (option == "--threads")
      threads = static_cast<unsigned>(std::atoi(argv[i + 1]));
    else {
      std::fprintf(stderr, "usage: %s [--step DEGREES] [--random COUNT] [--threads N]\n", argv[0]);
      return 2;
    }
  }

  bool within = true;
  const auto latitudes = static_cast<std::uint64_t>(std::llround(180.0 / step)) + 1;
  const Tallies projection =
      InParallel(latitudes, threads, [step](std::uint64_t begin, std::uint64_t end, Tallies& t) {
        for (std::uint64_t i = begin; i < end; ++i) {
          const double phi = (-90.0 + static_cast<double>(i) * step) * kDegToRad;
          for (double x : {phi, 2.0 * phi, 4.0 * phi, 6.0 * phi}) t.Check(x);
        }
      });
  char what[160];
  std::snprintf(what, sizeof what, "phi, 2 phi, 4 phi, 6 phi for %llu latitudes %g degrees apart",
                static_cast<unsigned long long>(latitudes), step);
  within &= Report(what, projection);

  const double logLimit = std::log2(gpx::kTrigReductionLimit);
  const Tallies wide = InParallel(
      randomCount, threads, [logLimit](std::uint64_t begin, std::uint64_t end, Tallies& t) {
        for (std::uint64_t i = begin; i < end; ++i) {
          const std::uint64_t bits = SplitMix64(i);
          const double x = std::fmin(std::exp2(-30.0 + (logLimit + 30.0) * UnitInterval(bits)),
                                     gpx::kTrigReductionLimit);
          t.Check((bits & 1) != 0 ? -x : x);
        }
      });
  std::snprintf(what, sizeof what, "%llu arguments from 2^-30 to %g, uniform in the exponent",
                static_cast<unsigned long long>(randomCount), gpx::kTrigReductionLimit);
  within &= Report(what, wide);
  return within ? 0 : 1;
}
