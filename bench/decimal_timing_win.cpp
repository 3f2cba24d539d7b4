// Timing program for the writers' number text, in the Windows tree (run
// under Wine) and natively: the numbers of a track's vertices as the DXF
// save writes them, eastings and northings through WriteExactDecimal and
// elevations of one decimal through WriteShortDecimal, one after another
// into a buffer, as decimal_bench's BM_WriteExactDecimalInBuffer does.
//
//   decimal_timing.exe [rounds] [--coordinates | --elevations]
//
// Prints the best round and the median as nanoseconds a number and the
// buffer's checksum (the bytes written, the same natively and under Wine).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "standin/export/text_format.h"
#include "tests/support/splitmix64.h"

namespace {

enum class Which { kAll, kCoordinates, kElevations };

// UTM eastings and northings of full precision and a walk of elevations
// recorded to a tenth of a metre, as the track numbers of decimal_bench.
std::vector<double> TrackNumbers(int vertices) {
  test_support::Random random(0x7AC5);
  test_support::Random walk(0xE1E7);
  double elevation = 1034;
  std::vector<double> numbers;
  for (int i = 0; i < vertices; ++i) {
    numbers.push_back(random.Uniform(166000, 834000));
    numbers.push_back(random.Uniform(0, 9330000));
    elevation = std::clamp(elevation + walk.Uniform(-0.6, 0.6), 200.0, 3800.0);
    numbers.push_back(std::round(elevation * 10) / 10);
  }
  return numbers;
}

struct Round {
  double seconds;
  std::uint64_t checksum;
  std::size_t numbers;
};

Round TimeOneRound(const std::vector<double>& numbers, std::vector<char>& buffer, Which which) {
  char* const last = buffer.data() + buffer.size() - standin::kDecimalSpace - 2;
  char* p = buffer.data();
  std::uint64_t checksum = 0;
  std::size_t count = 0;
  const auto flush = [&] {
    for (const char* c = buffer.data(); c < p; ++c)
      checksum = checksum * 31 + static_cast<unsigned char>(*c);
    p = buffer.data();
  };
  std::chrono::steady_clock::duration spent{};
  auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i + 2 < numbers.size(); i += 3) {
    if (p > last - 3 * standin::kDecimalSpace) {
      spent += std::chrono::steady_clock::now() - start;
      flush();
      start = std::chrono::steady_clock::now();
    }
    if (which != Which::kElevations) {
      p = standin::WriteExactDecimal(p, numbers[i]);
      *p++ = '\n';
      p = standin::WriteExactDecimal(p, numbers[i + 1]);
      *p++ = '\n';
      count += 2;
    }
    if (which != Which::kCoordinates) {
      p = standin::WriteShortDecimal(p, numbers[i + 2]);
      *p++ = '\n';
      ++count;
    }
  }
  spent += std::chrono::steady_clock::now() - start;
  flush();
  return {std::chrono::duration<double>(spent).count(), checksum, count};
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  Which which = Which::kAll;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--coordinates") == 0) {
      which = Which::kCoordinates;
    } else if (std::strcmp(argv[i], "--elevations") == 0) {
      which = Which::kElevations;
    } else {
      rounds = std::max(1, std::atoi(argv[i]));
    }
  }
  const std::vector<double> numbers = TrackNumbers(300000);
  std::vector<char> buffer(std::size_t{1} << 20);
  std::vector<double> nanoseconds;
  std::uint64_t checksum = 0;
  for (int r = 0; r < rounds; ++r) {
    const Round round = TimeOneRound(numbers, buffer, which);
    nanoseconds.push_back(round.seconds * 1e9 / static_cast<double>(round.numbers));
    checksum = round.checksum;
  }
  std::sort(nanoseconds.begin(), nanoseconds.end());
  std::printf("best %.2f ns a number, median %.2f ns, %d rounds, checksum %016llx\n",
              nanoseconds.front(), nanoseconds[nanoseconds.size() / 2], rounds,
              static_cast<unsigned long long>(checksum));
  return 0;
}
