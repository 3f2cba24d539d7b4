// Decimal numbers in GPX text (latitude, longitude, elevation).
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace gpx
