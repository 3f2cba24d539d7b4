// The writers' number text against std::to_chars (shortest round trip,
// fixed notation) on the kind of numbers a DXF file of tracks is made of:
// UTM eastings and northings of full precision and elevations of one
// decimal, as the projection and a GPX file give them.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "standin/export/dxf_writer.h"
#include "standin/export/text_format.h"
#include "tests/support/splitmix64.h"

namespace {

std::vector<double> TrackNumbers(int vertices = 100000) {
  test_support::Random random(0x7AC5);
  std::vector<double> numbers;
  for (int i = 0; i < vertices; ++i) {
    numbers.push_back(random.Uniform(166000, 834000));  // easting
    numbers.push_back(random.Uniform(0, 9330000));      // northing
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

// The same numbers as the vertices of one track saved as DXF into a sink
// that keeps nothing: the writer's own work per number, without the
// system's. Pinned to one processor the tracks are formatted as a pinned
// save formats them, straight into the blocks that go to the file.
// The sink: with state.range(1) at 1 it copies each block into a space of
// 64 MiB, in turn, as the system copies it into the file's pages; at 2 it
// writes each block to a temporary file (without waiting for the disk):
// what that does to the caches falls on the writer as in a save.
class DiscardingSink final : public standin::TextSink {
 public:
  DiscardingSink(std::vector<char>* pages, std::FILE* file) : pages_(pages), file_(file) {}
  void Write(std::string_view text) override {
    if (pages_ != nullptr) {
      if (at_ + text.size() > pages_->size()) at_ = 0;
      std::memcpy(pages_->data() + at_, text.data(), text.size());
      at_ += text.size();
    }
    if (file_ != nullptr && ::write(fileno(file_), text.data(), text.size()) < 0) std::abort();
    bytes_ += text.size();
  }
  std::size_t bytes() const { return bytes_; }

 private:
  std::vector<char>* pages_;
  std::FILE* file_;
  std::size_t at_ = 0;
  std::size_t bytes_ = 0;
};

// The elevations of a track: from one point to the next a step of up to
// 0.6 m either way, recorded to a tenth of a metre, as the project's
// generator of GPX files makes them (about one in twelve repeats the one
// before it).
void WalkElevations(std::vector<double>& numbers) {
  test_support::Random random(0xE1E7);
  double elevation = 1034;
  for (std::size_t i = 2; i < numbers.size(); i += 3) {
    elevation = std::clamp(elevation + random.Uniform(-0.6, 0.6), 200.0, 3800.0);
    numbers[i] = std::round(elevation * 10) / 10;
  }
}

void BM_WriteDxfTrack(benchmark::State& state) {
  std::vector<double> numbers = TrackNumbers(static_cast<int>(state.range(0)));
  WalkElevations(numbers);
  std::vector<char> pages(state.range(1) == 1 ? std::size_t{64} << 20 : 0);
  standin::Drawing drawing;
  drawing.polylines.emplace_back();
  for (std::size_t i = 0; i + 2 < numbers.size(); i += 3) {
    drawing.polylines.back().vertices.push_back(
        standin::Vertex{numbers[i], numbers[i + 1], numbers[i + 2], true});
  }
  for (auto _ : state) {
    std::FILE* file = state.range(1) == 2 ? std::tmpfile() : nullptr;
    if (state.range(1) == 2 && file == nullptr) std::abort();
    DiscardingSink sink(state.range(1) == 1 ? &pages : nullptr, file);
    standin::WriteDxf(drawing, sink);
    benchmark::DoNotOptimize(sink.bytes());
    if (file != nullptr) std::fclose(file);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(numbers.size()));
}

BENCHMARK(BM_ToChars);
BENCHMARK(BM_WriteExactDecimal);
BENCHMARK(BM_WriteDxfTrack)
    ->Args({100000, 0})
    ->Args({771000, 0})
    ->Args({771000, 1})
    ->Args({771000, 2});
BENCHMARK(BM_WriteExactDecimalInBuffer)->Arg(1 << 16)->Arg(1 << 18)->Arg(1 << 20)->Arg(1 << 24);

}  // namespace

BENCHMARK_MAIN();
