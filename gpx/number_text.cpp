#include "gpx/number_text.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace gpx {

namespace {

// The characters are 16-bit, or the file's bytes (each one character).
template <class Char>
bool IsCSpace(Char c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Exponents beyond this are all alike: far outside the range of a double.
constexpr std::int64_t kExponentCap = 1'000'000'000;

using number_text::kPowersOfTen;

// The digits from p on, added to `value` in the arithmetic of Integer (which
// wraps once they are too many for it: the caller counts them and reads them
// again). Returns the end of the digits.
template <class Char, class Integer>
const Char* AccumulateDigits(const Char* p, Integer& value) {
  // Two digits a step (after a digit the text goes on, if only with its
  // terminator, so the second one may be looked at).
  for (;;) {
    const auto first = static_cast<std::uint32_t>(p[0]) - u'0';
    if (first >= 10) return p;
    const auto second = static_cast<std::uint32_t>(p[1]) - u'0';
    if (second >= 10) {
      value = value * 10 + first;
      return p + 1;
    }
    value = value * 100 + (first * 10 + second);
    p += 2;
  }
}

// The usual number of a GPX file in one pass: optional spaces and sign,
// digits with at most one point, at most 19 digits in all, no exponent, an
// integer of at most 2^53 once the point is taken away, and at most 22
// digits after the point. Its value is then that integer divided by an
// exact power of ten, as NumberInPieces::Exactly computes it (leading zeros change
// neither the integer nor the power). False for anything else, which the
// general reading takes. The integer part and the fraction are each taken in
// 32-bit arithmetic, which the 32-bit build does fast and which holds any
// nine digits, and joined: in 32 bits when they are nine digits together,
// else with one 32-by-32-bit multiplication into 64 bits, so that a number
// of ten to nineteen digits is read once. Only a part of more than nine
// digits is read again, in 64-bit arithmetic.
constexpr std::uint32_t kIntegerPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                                 100000, 1000000, 10000000, 100000000, 1000000000};

template <class Char>
bool ReadPlainDecimal(const Char* p, double& value) noexcept {
  while (IsCSpace(*p)) ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') {
    negative = *p == u'-';
    ++p;
  }
  const Char* const integerBegin = p;
  std::uint32_t integer = 0;
  p = AccumulateDigits(p, integer);
  const auto integerDigits = static_cast<std::size_t>(p - integerBegin);
  const Char* fractionBegin = p;
  std::uint32_t fractionValue = 0;
  if (*p == u'.') {
    fractionBegin = ++p;
    p = AccumulateDigits(p, fractionValue);
  }
  const auto fraction = static_cast<std::size_t>(p - fractionBegin);  // digits after the point
  const auto count = integerDigits + fraction;
  if (count == 0 || *p == u'e' || *p == u'E') return false;
  double exact = 0.0;
  if (count <= 9) {
    const std::uint32_t whole = integer * kIntegerPowersOfTen[fraction] + fractionValue;
    exact = static_cast<double>(static_cast<std::int32_t>(whole));
  } else {
    if (count > 19) return false;
    std::uint64_t large = 0;
    if (integerDigits <= 9 && fraction <= 9) {
      large = std::uint64_t{integer} * kIntegerPowersOfTen[fraction] + fractionValue;
    } else {
      AccumulateDigits(integerBegin, large);
      AccumulateDigits(fractionBegin, large);
    }
    if (large > (std::uint64_t{1} << 53)) return false;
    exact = static_cast<double>(static_cast<std::int64_t>(large));
  }
  value = fraction == 0 ? exact * kPowersOfTen[0] : exact / kPowersOfTen[fraction];
  if (negative) value = -value;
  return true;
}

// Every number ReadPlainDecimal leaves, read as it would arrive in pieces,
// in one. False when the text gives no finite number.
[[gnu::noinline]] bool ReadGeneralNumber(const char16_t* text, double& result) noexcept {
  NumberInPieces number;
  while (*text != 0 && number.TakeChar(*text)) ++text;
  return number.Finite(result);
}

// The digits of `value` at `out`; returns their count.
std::size_t WriteDecimal(std::uint64_t value, char* out) noexcept {
  char reversed[20];
  std::size_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (std::size_t k = 0; k != count; ++k) out[k] = reversed[count - 1 - k];
  return count;
}

}  // namespace

bool ReadPlainNumber(const unsigned char* text, double& value) noexcept {
  return ReadPlainDecimal(text, value);
}

bool ReadFiniteNumber(const char16_t* text, double& value) noexcept {
  if (text == nullptr) return false;
  if (ReadPlainDecimal(text, value)) return true;
  return ReadGeneralNumber(text, value);
}

bool NumberInPieces::TakeChar(char16_t c) noexcept {
  const bool digit = IsDigit(c);
  switch (phase_) {
    case Phase::kStart:
      if (IsCSpace(c)) return true;
      if (c == u'+' || c == u'-') {
        negative_ = c == u'-';
        phase_ = Phase::kSign;
        return true;
      }
      [[fallthrough]];
    case Phase::kSign:
      if (digit) {
        IntegerDigit(c);
        phase_ = Phase::kInteger;
      } else {
        phase_ = c == u'.' ? Phase::kBareFraction : Phase::kNoNumber;
      }
      break;
    case Phase::kInteger:
      if (digit) {
        IntegerDigit(c);
      } else if (c == u'.') {
        phase_ = Phase::kFraction;
      } else {
        phase_ = c == u'e' || c == u'E' ? Phase::kExponentLetter : Phase::kEnded;
      }
      break;
    case Phase::kBareFraction:
      if (digit) {
        FractionDigit(c);
        phase_ = Phase::kFraction;
      } else {
        phase_ = Phase::kNoNumber;
      }
      break;
    case Phase::kFraction:
      if (digit) {
        FractionDigit(c);
      } else {
        phase_ = c == u'e' || c == u'E' ? Phase::kExponentLetter : Phase::kEnded;
      }
      break;
    case Phase::kExponentLetter:
      if (c == u'+' || c == u'-') {
        negativeExponent_ = c == u'-';
        phase_ = Phase::kExponentSign;
        return true;
      }
      [[fallthrough]];
    case Phase::kExponentSign:
      // Without a digit the letter (and its sign) do not belong to the
      // number, which keeps the exponent 0 it has.
      phase_ = digit ? Phase::kExponent : Phase::kEnded;
      [[fallthrough]];
    case Phase::kExponent:
      if (!digit) {
        phase_ = Phase::kEnded;
      } else if (exponent_ < kExponentCap) {
        exponent_ = exponent_ * 10 + (c - u'0');
      }
      break;
    case Phase::kEnded:
    case Phase::kNoNumber:
      break;
  }
  return !Ended();
}

void NumberInPieces::Take(const char16_t* begin, const char16_t* end) noexcept {
  while (begin != end && TakeChar(*begin)) ++begin;
}

void NumberInPieces::Take(const unsigned char* begin, const unsigned char* end) noexcept {
  while (begin != end && TakeChar(*begin)) ++begin;
}

void NumberInPieces::IntegerDigit(char16_t c) noexcept {
  if (integerDigits_ == 0 && c == u'0') return;  // a leading zero
  ++integerDigits_;
  Significant(c);
}

void NumberInPieces::FractionDigit(char16_t c) noexcept {
  ++fractionDigits_;
  if (significantDigits_ == 0 && c == u'0') {
    ++fractionZeros_;  // before the first significant digit
    return;
  }
  Significant(c);
}

void NumberInPieces::Significant(char16_t c) noexcept {
  if (significantDigits_ < 19) mantissa_ = mantissa_ * 10 + static_cast<std::uint64_t>(c - u'0');
  if (significantDigits_ < static_cast<std::int64_t>(kKeptDigits)) {
    digits_[significantDigits_] = static_cast<char>(c);
  } else if (c != u'0') {
    sticky_ = true;
  }
  ++significantDigits_;
}

// The usual short numbers without the general conversion: when the digits
// form an integer of at most 2^53 and the power of ten is exact (at most
// 10^22), the value is one multiplication or division of two exact doubles,
// which IEEE arithmetic rounds correctly.
bool NumberInPieces::Exactly(double& value) const noexcept {
  if (significantDigits_ == 0) {
    value = 0.0;
    return true;
  }
  constexpr std::uint64_t kExactIntegers = std::uint64_t{1} << 53;
  if (significantDigits_ > 19 || mantissa_ > kExactIntegers) return false;
  const std::int64_t exponent10 = (negativeExponent_ ? -exponent_ : exponent_) - fractionDigits_;
  if (exponent10 < -22 || exponent10 > 22) return false;
  // Through a signed integer: the 32-bit target converts that directly.
  const auto mantissa = static_cast<double>(static_cast<std::int64_t>(mantissa_));
  value =
      exponent10 < 0 ? mantissa / kPowersOfTen[-exponent10] : mantissa * kPowersOfTen[exponent10];
  return true;
}

// Any other number, by the general conversion of a short text of the same
// value: its kept digits as a fraction (and a 1 after them when a later
// digit is not 0), with the exponent of its first significant digit.
// False, `value` untouched, when the number is too large to be finite.
bool NumberInPieces::Converted(double& value) const noexcept {
  const std::int64_t magnitude = (negativeExponent_ ? -exponent_ : exponent_) +
                                 (integerDigits_ > 0 ? integerDigits_ : -fractionZeros_);
  char text[kKeptDigits + 32];
  std::size_t length = 0;
  text[length++] = '0';
  text[length++] = '.';
  const auto kept = static_cast<std::size_t>(significantDigits_) < kKeptDigits
                        ? static_cast<std::size_t>(significantDigits_)
                        : kKeptDigits;
  std::memcpy(text + length, digits_, kept);
  length += kept;
  if (sticky_) text[length++] = '1';
  // Far beyond a double's range either way: the same result.
  constexpr std::int64_t kFar = 1000000;
  const std::int64_t written = magnitude > kFar ? kFar : (magnitude < -kFar ? -kFar : magnitude);
  text[length++] = 'e';
  if (written < 0) text[length++] = '-';
  length +=
      WriteDecimal(static_cast<std::uint64_t>(written < 0 ? -written : written), text + length);
  double converted = 0.0;
  const auto result = std::from_chars(text, text + length, converted, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large to be finite: no number. Too small to be told from zero:
    // zero, with its sign, as the nearest double.
    if (magnitude > 0) return false;
    value = negative_ ? -0.0 : 0.0;
    return true;
  }
  if (result.ec != std::errc{} || !std::isfinite(converted)) return false;
  value = negative_ ? -converted : converted;
  return true;
}

bool NumberInPieces::Finite(double& value) const noexcept {
  switch (phase_) {
    case Phase::kStart:
    case Phase::kSign:
    case Phase::kBareFraction:
    case Phase::kNoNumber:
      return false;
    default:
      break;
  }
  double exact = 0.0;
  if (Exactly(exact)) {
    value = negative_ ? -exact : exact;
    return true;
  }
  return Converted(value);
}

double ReadNumber(const char16_t* text) noexcept {
  double value = 0.0;
  return ReadFiniteNumber(text, value) ? value : 0.0;
}

}  // namespace gpx
