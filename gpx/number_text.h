// Decimal numbers in GPX text (latitude, longitude, elevation).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/simd.h"

namespace gpx {

// The number at the start of `text`, read with the "C" locale's syntax
// whatever locale the process runs in: leading white space, an optional sign,
// digits with an optional fraction (at least one digit in all), an optional
// exponent; the number ends at the first character that cannot continue it.
// Returns the nearest double (correct rounding). A text that does not begin
// with a number, a hexadecimal float, "nan", "inf", and a value too large to
// be finite all give 0. A null `text` reads as the empty text.
double ReadNumber(const char16_t* text) noexcept;

// The same reading, telling a number from none: true with the value when
// `text` begins with a number whose value is finite (one too small to be told
// from zero reads as zero); false, with `value` untouched, for a null text, a
// text that does not begin with a number, and a value too large to be finite.
bool ReadFiniteNumber(const char16_t* text, double& value) noexcept;

// The same reading, of a file's bytes (each one character), for the usual
// number of a GPX file: optional spaces and sign, digits with at most one
// point, at most 19 digits in all, no exponent, and an integer of at most
// 2^53 once the point is taken away. True with the value ReadNumber gives
// for it; false for any other number, which ReadNumber is to read. The bytes
// are read up to the first that cannot continue such a number, and the one
// after a digit is looked at: the text must end with a byte that is no digit,
// point or exponent letter (a NUL, a quotation mark, a '<').
bool ReadPlainNumber(const unsigned char* text, double& value) noexcept;

// The same reading of a text that arrives in pieces: fed the pieces in
// order, it gives for all of them what ReadFiniteNumber gives for the whole
// text, bit for bit, however long the text. It keeps only what the value can
// depend on: a double's correct rounding depends on at most 768 significant
// digits and on whether any digit after them is not 0, its magnitude on how
// many digits there are. A character that cannot continue the number ends
// it; what follows is not looked at. About 0.9 KB, and no allocation.
class NumberInPieces {
 public:
  static constexpr std::size_t kKeptDigits = 800;

  // The pieces in order; 16-bit characters, or a file's bytes.
  void Take(const char16_t* begin, const char16_t* end) noexcept;
  void Take(const unsigned char* begin, const unsigned char* end) noexcept;
  // Whether the number has ended: nothing taken from now on changes it.
  bool Ended() const noexcept { return phase_ == Phase::kEnded || phase_ == Phase::kNoNumber; }
  // ReadFiniteNumber of everything taken: true with the value when it
  // begins with a finite number, false (`value` untouched) otherwise.
  bool Finite(double& value) const noexcept;

  // One character; true while more can change the number.
  bool TakeChar(char16_t c) noexcept;

 private:
  enum class Phase : std::uint8_t {
    kStart,         // white space so far
    kSign,          // after the sign
    kInteger,       // in the digits before the point
    kBareFraction,  // a point with no digit before it
    kFraction,      // in the digits after the point
    kExponentLetter,
    kExponentSign,
    kExponent,
    kEnded,
    kNoNumber,
  };

  void IntegerDigit(char16_t c) noexcept;
  void FractionDigit(char16_t c) noexcept;
  void Significant(char16_t c) noexcept;
  bool Exactly(double& value) const noexcept;
  bool Converted(double& value) const noexcept;

  Phase phase_ = Phase::kStart;
  bool negative_ = false;
  bool negativeExponent_ = false;
  bool sticky_ = false;              // a digit after the kept ones is not 0
  std::int64_t integerDigits_ = 0;   // significant digits before the point
  std::int64_t fractionDigits_ = 0;  // every digit after the point
  std::int64_t fractionZeros_ = 0;   // zeros after the point before the first significant digit
  std::int64_t exponent_ = 0;        // as written, its sign apart
  std::int64_t significantDigits_ = 0;
  std::uint64_t mantissa_ = 0;  // the significant digits while there are at most 19
  // The first kKeptDigits significant digits.
  char digits_[kKeptDigits] = {};
};

namespace number_text {

// Exact powers of ten as doubles.
inline constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 0xFF lanes, then 0x00 lanes, then 0xFF lanes: sixteen bytes loaded from
// offset k give a mask of lanes that changes at lane 16 - k.
alignas(16) inline constexpr unsigned char kLaneRamp[48] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Lanes 0 to count - 1 set (count 0 to 16).
inline __m128i FirstLanes(std::size_t count) noexcept {
  return platform::simd::Load16(kLaneRamp + 16 - count);
}
// Lanes 16 - count to 15 set (count 0 to 16).
inline __m128i LastLanes(std::size_t count) noexcept {
  return platform::simd::Load16(kLaneRamp + 16 + count);
}

// The sixteen digit lanes as an integer of at most 15 digits, as a double
// (exact): pairs, then fours, then eights of digits joined by multiply-adds.
inline double DigitLanesValue(__m128i digits) noexcept {
  const __m128i zero = _mm_setzero_si128();
  const __m128i tens = _mm_set1_epi32(0x0001000A);  // 10, 1 in each pair of 16-bit lanes
  const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(digits, zero), tens);
  const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(digits, zero), tens);
  const __m128i hundreds = _mm_set1_epi32(0x00010064);
  const __m128i fours = _mm_madd_epi16(_mm_packs_epi32(low, high), hundreds);
  const __m128i tenThousands = _mm_set1_epi32(0x00012710);
  const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), tenThousands);
  // The upper eight digits times 10^8 and the lower eight: integers below
  // 2^53, so both products and the sum are exact.
  const __m128d halves = _mm_mul_pd(_mm_cvtepi32_pd(eights), _mm_set_pd(1.0, 1e8));
  return _mm_cvtsd_f64(_mm_add_sd(halves, _mm_unpackhi_pd(halves, halves)));
}

}  // namespace number_text

// ReadPlainNumber's reading of a short number that fills [begin, end)
// exactly, in a few vector steps: an optional '-', then digits with at most one point, at
// least one digit, at most 15 bytes in all. The 16 bytes before `end` must
// be readable (those before `begin` are looked at, never used). True with
// the value ReadPlainNumber gives for the text; false for any other text,
// which ReadPlainNumber is to read. Inline, as the match of a track point
// reads three such numbers.
inline bool ReadShortPlainNumber(const unsigned char* begin, const unsigned char* end,
                                 double& value) noexcept {
  namespace simd = platform::simd;
  const auto length = static_cast<std::size_t>(end - begin);
  if (length - 1 > 14) return false;  // none, or more than 15 bytes
  // The text in the last lanes.
  const __m128i bytes = simd::Load16(end - 16);
  const __m128i digits = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const unsigned digitBits =
      simd::Mask(_mm_cmpeq_epi8(_mm_min_epu8(digits, _mm_set1_epi8(9)), digits));
  const unsigned pointBits = simd::Mask(simd::Equal(bytes, '.'));
  const bool negative = *begin == '-';
  // Lanes from the text's first on, in the low bits: those that are no digit
  // and no point, and the points.
  const auto first = static_cast<unsigned>(16 - length);
  const unsigned others = (~(digitBits | pointBits) & 0xFFFFu) >> first;
  const unsigned points = pointBits >> first;
  if (others != (negative ? 1u : 0u)) return false;  // a '-' leads, or nothing else is there
  if ((points & (points - 1)) != 0) return false;    // two points
  const std::size_t count = length - (negative ? 1 : 0) - (points != 0 ? 1 : 0);
  if (count == 0) return false;  // a sign or a point alone
  // The integer part's digits move up one lane, onto the point, so that all
  // the digits lie side by side in the last lanes; the lanes before them
  // are cleared.
  const std::size_t fraction =
      points != 0 ? length - 1 - static_cast<std::size_t>(__builtin_ctz(points)) : 0;
  const __m128i moved = number_text::FirstLanes(points != 0 ? 16 - fraction : 0);
  const __m128i joined = _mm_or_si128(_mm_and_si128(moved, _mm_slli_si128(digits, 1)),
                                      _mm_andnot_si128(moved, digits));
  const double exact =
      number_text::DigitLanesValue(_mm_and_si128(joined, number_text::LastLanes(count)));
  // Divided by 10^0 too: exactly the integer.
  value = exact / number_text::kPowersOfTen[fraction];
  if (negative) value = -value;
  return true;
}

}  // namespace gpx
