// The writers' number text against std::to_chars (shortest round trip,
// fixed notation) on the kind of numbers a DXF file of tracks is made of:
// UTM eastings and northings of full precision and elevations of one
// decimal, as the projection and a GPX file give them.

#include <benchmark/benchmark.h>

#include <charconv>
#include <vector>

#include "standin/export/text_format.h"
#include "tests/support/splitmix64.h"

namespace {

std::vector<double> TrackNumbers() {
  test_support::Random random(0x7AC5);
  std::vector<double> numbers;
  for (int i = 0; i < 100000; ++i) {
    numbers.push_back(random.Uniform(166000, 834000));    // easting
    numbers.push_back(random.Uniform(0, 9330000));        // northing
    numbers.push_back(static_cast<double>(static_cast<int>(random.Uniform(0, 30000))) / 10);
  }
  return numbers;
}

void BM_ToChars(benchmark::State& state) {
  const std::vector<double> numbers = TrackNumbers();
  char text[standin::kDecimalSpace];
  for (auto _ : state) {
    for (double v : numbers) {
      char* end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed).ptr;
      benchmark::DoNotOptimize(end);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(numbers.size()));
}

void BM_WriteExactDecimal(benchmark::State& state) {
  const std::vector<double> numbers = TrackNumbers();
  char text[standin::kDecimalSpace];
  for (auto _ : state) {
    for (double v : numbers) {
      char* end = standin::WriteExactDecimal(text, v);
      benchmark::DoNotOptimize(end);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(numbers.size()));
}

// As the save writes them: one after another into a buffer of
// state.range(0) bytes (started again when full), so that where a number
// goes depends on how long the one before was, and the buffer is as large
// against the caches as the save's.
void BM_WriteExactDecimalInBuffer(benchmark::State& state) {
  const std::vector<double> numbers = TrackNumbers();
  std::vector<char> buffer(static_cast<std::size_t>(state.range(0)));
  char* const last = buffer.data() + buffer.size() - standin::kDecimalSpace - 2;
  char* p = buffer.data();
  for (auto _ : state) {
    for (double v : numbers) {
      if (p > last) p = buffer.data();
      p = standin::WriteExactDecimal(p, v);
      *p++ = '\n';
    }
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(numbers.size()));
}

BENCHMARK(BM_ToChars);
BENCHMARK(BM_WriteExactDecimal);
BENCHMARK(BM_WriteExactDecimalInBuffer)->Arg(1 << 16)->Arg(1 << 18)->Arg(1 << 20)->Arg(1 << 24);

}  // namespace

BENCHMARK_MAIN();
