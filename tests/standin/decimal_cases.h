// Doubles that the writers' number text is checked on, the same on every
// platform (the native tests and the Windows program under Wine walk the
// same values), and the text the library's std::to_chars gives them, which
// the writers' own formatting must equal byte for byte.
#pragma once

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "tests/support/splitmix64.h"

namespace test_support {

// What WriteExactDecimal wrote when it left everything to std::to_chars:
// shortest round trip in fixed notation, ".0" after a whole number.
inline std::string LibraryDecimal(double value) {
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text - 2, value, std::chars_format::fixed);
  std::string out(text, result.ptr);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

// Calls visit(v) and visit(-v) for v and its `spread` neighbours on each side.
template <typename Visit>
void WithNeighbours(double v, int spread, Visit&& visit) {
  double below = v, above = v;
  visit(v);
  visit(-v);
  for (int i = 0; i < spread; ++i) {
    below = std::nextafter(below, 0.0);
    above = std::nextafter(above, std::numeric_limits<double>::infinity());
    for (double w : {below, above}) {
      if (!std::isfinite(w)) continue;
      visit(w);
      visit(-w);
    }
  }
}

// The values where shortest formatting goes wrong first, each with a few
// neighbours and both signs: zeros, subnormals and the smallest normals,
// powers of ten and of two (the latter with a lower neighbour half as far),
// the ends of the writers' fast range (2^-28, 2^53), decimals that end in 5
// at the 16th and 17th digit (halfway between two shorter decimals), short
// decimals, large and small exponents, the largest double.
template <typename Visit>
void ForEachEdgeDouble(Visit&& visit) {
  constexpr double kMin = std::numeric_limits<double>::min();
  constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();
  WithNeighbours(0.0, 3, visit);
  WithNeighbours(kMin, 3, visit);
  WithNeighbours(kMin - kDenormMin, 3, visit);
  for (double subnormal = kDenormMin; subnormal < kMin; subnormal *= 7)
    WithNeighbours(subnormal, 1, visit);
  WithNeighbours(std::numeric_limits<double>::max(), 3, visit);
  for (int e = -324; e <= 308; ++e) {
    const std::string text = "1e" + std::to_string(e);
    WithNeighbours(std::strtod(text.c_str(), nullptr), 3, visit);
  }
  for (int e = -1074; e <= 1023; ++e) WithNeighbours(std::ldexp(1.0, e), 3, visit);
  for (int e = -28; e <= 53; ++e) {
    WithNeighbours(std::ldexp(1.0, e) * 1.5, 2, visit);
    WithNeighbours(std::ldexp(1.0, e) * (2 - 0x1p-52), 2, visit);
  }
  // Halfway decimals: 16 or 17 digits ending in 5, at many scales.
  Random random(0x5EED0001);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t digits = random.Next() % 10000000000000000u / 10 * 10 + 5;
    const int exponent = static_cast<int>(random.Next() % 60) - 40;
    const std::string text = std::to_string(digits) + "e" + std::to_string(exponent);
    WithNeighbours(std::strtod(text.c_str(), nullptr), 2, visit);
  }
  // Short decimals: 1 to 6 digits, at many scales; and whole numbers.
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t digits = random.Next() % 1000000;
    const int exponent = static_cast<int>(random.Next() % 40) - 30;
    const std::string text = std::to_string(digits) + "e" + std::to_string(exponent);
    WithNeighbours(std::strtod(text.c_str(), nullptr), 1, visit);
  }
  for (std::uint64_t n = 1; n < (std::uint64_t{1} << 62); n = n * 3 + 1) {
    WithNeighbours(static_cast<double>(n), 1, visit);
  }
  // Every length of whole part (1 to 16 digits) with every length of
  // fraction beside it (0 to 17 - that), the last fraction digit not zero:
  // from 1 on, the writers write the whole part and the fraction apart.
  for (int wholeDigits = 1; wholeDigits <= 16; ++wholeDigits) {
    for (int fractionDigits = 0; wholeDigits + fractionDigits <= 17; ++fractionDigits) {
      for (int i = 0; i < 20; ++i) {
        std::string text(1, static_cast<char>('1' + random.Next() % 9));
        for (int k = 1; k < wholeDigits; ++k) text += static_cast<char>('0' + random.Next() % 10);
        if (fractionDigits > 0) text += '.';
        for (int k = 1; k < fractionDigits; ++k)
          text += static_cast<char>('0' + random.Next() % 10);
        if (fractionDigits > 0) text += static_cast<char>('1' + random.Next() % 9);
        WithNeighbours(std::strtod(text.c_str(), nullptr), 1, visit);
      }
    }
  }
}

// `count` pseudo-random doubles from `seed`, in turn: any bit pattern (every
// exponent, subnormals and all), any sign and fraction with an exponent
// where drawings' numbers lie (2^-40 to 2^60), UTM eastings and northings
// with elevations as a projection gives them, and decimals of up to 9
// digits as GPX files write them.
template <typename Visit>
void ForEachSampleDouble(std::uint64_t seed, std::uint64_t count, Visit&& visit) {
  Random random(seed);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t bits = random.Next();
    double v = 0;
    switch (i % 4) {
      case 0:
        v = std::bit_cast<double>(bits);
        if (!std::isfinite(v)) continue;
        break;
      case 1: {
        const std::uint64_t exponent = 1023 - 40 + (bits >> 52) % 101;
        v = std::bit_cast<double>((bits & 0x800FFFFFFFFFFFFFu) | (exponent << 52));
        break;
      }
      case 2:
        v = random.Uniform(-1e7, 1e7);
        break;
      default: {
        static constexpr double kScales[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
        v = static_cast<double>(bits % 1000000000u) / kScales[(bits >> 40) % 10];
        if ((bits >> 63) != 0) v = -v;
        break;
      }
    }
    visit(v);
  }
}

}  // namespace test_support
