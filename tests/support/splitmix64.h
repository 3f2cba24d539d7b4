// splitmix64: the pseudo-random numbers of the tests and benchmarks, the
// same sequence on every platform and in every build, so that a run can be
// repeated and the native and Windows builds can be fed the same inputs.
#pragma once

#include <cstdint>

namespace test_support {

inline constexpr std::uint64_t kSplitMix64Step = 0x9E3779B97F4A7C15u;

// The output for counter `z`: SplitMix64(0), SplitMix64(1), ... is a
// stream of its own for each starting value, with no state to keep.
constexpr std::uint64_t SplitMix64(std::uint64_t z) {
  z += kSplitMix64Step;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// The top 53 bits of `bits` as a double in [0, 1).
constexpr double UnitInterval(std::uint64_t bits) {
  return static_cast<double>(bits >> 11) * 0x1p-53;
}

// The stream from `seed`, one output after the other.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    const std::uint64_t out = SplitMix64(state_);
    state_ += kSplitMix64Step;
    return out;
  }
  // Uniform in [low, high).
  double Uniform(double low, double high) { return low + (high - low) * UnitInterval(Next()); }

 private:
  std::uint64_t state_;
};

}  // namespace test_support
