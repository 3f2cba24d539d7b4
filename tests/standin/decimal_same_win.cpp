// The writers' number text on 32-bit Windows, where its own formatting runs
// in 32-bit arithmetic: every edge value and a pseudo-random sample must be
// written exactly as this platform's std::to_chars writes them (the native
// tests check the same values against the native library).
//
// Usage: decimal_same.exe [count]   (default 3000000 pseudo-random values)
// Prints the number of values checked; exit code 1 on any difference, with
// the first few printed.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "standin/export/text_format.h"
#include "tests/standin/decimal_cases.h"

namespace {

struct Tally {
  std::uint64_t values = 0;
  std::uint64_t differ = 0;

  void Check(double value) {
    ++values;
    char text[standin::kDecimalSpace];
    const std::string ours(text, standin::WriteExactDecimal(text, value));
    const std::string library = test_support::LibraryDecimal(value);
    if (ours == library) return;
    if (differ++ < 10) {
      std::printf("bits 0x%016llx: wrote %s, the library writes %s\n",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)),
                  ours.c_str(), library.c_str());
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 3000000;
  Tally tally;
  test_support::ForEachEdgeDouble([&](double v) { tally.Check(v); });
  test_support::ForEachSampleDouble(0xD0C5A11u, count, [&](double v) { tally.Check(v); });
  std::printf("%llu values, %llu written differently\n",
              static_cast<unsigned long long>(tally.values),
              static_cast<unsigned long long>(tally.differ));
  return tally.differ == 0 && tally.values > count ? 0 : 1;
}
