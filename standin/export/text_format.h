// Locale-independent number text and Unicode conversion for the writers.
// std::to_chars gives the same characters on every platform and in every
// locale, which keeps the native and the Windows outputs byte-identical;
// the drawing's own numbers take a faster path with the same text
// (shortest_decimal.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/text16.h"
#include "standin/export/shortest_decimal.h"

namespace standin {

// The shortest decimal text that reads back as exactly `value`, in fixed
// notation, always with a decimal point ("500000.0", "-0.25"). `value` must be
// finite.
std::string ExactDecimal(double value);

// Writes ExactDecimal(value) into `out` (room for kDecimalSpace characters)
// and returns the end; for writers that format millions of numbers, which
// take the fast path here, without a call in between.
inline constexpr std::size_t kDecimalSpace = 400;
// The same text from std::to_chars, for any finite value.
char* WriteLibraryDecimal(char* out, double value);
inline char* WriteExactDecimal(char* out, double value) {
  // Coordinates, elevations and sizes take the fast path; the rare value it
  // leaves (tiny, huge, subnormal) goes to the library, with the same text.
  if (char* end = WriteShortestFixed(out, value, true); end != nullptr) return end;
  return WriteLibraryDecimal(out, value);
}
// The same text, for a value that is most often a decimal of few places
// (an elevation read from a file), tried first on a shorter path.
inline char* WriteShortDecimal(char* out, double value) {
  if (char* end = WriteFewPlaces(out, value); end != nullptr) return end;
  return WriteExactDecimal(out, value);
}

// `value` in upper-case hexadecimal without zeros in front ("0" for 0),
// written in whole blocks of eight characters: room for kHexadecimalSpace.
inline constexpr std::size_t kHexadecimalSpace = 24;
char* WriteHexadecimal(char* out, std::uint64_t value);

// `value` rounded to `decimals` places in fixed notation ("12.35"); a result
// of zero is written without a sign. `value` must be finite.
std::string RoundedDecimal(double value, int decimals);

// The text helpers shared with the plug-in.
using platform::AppendUtf8;
using platform::ForEachCodePoint;

}  // namespace standin
