#include "gpx/number_text.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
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

// Where the decimal number at the start of a text lies, after its sign.
struct NumberSpan {
  const char16_t* digits = nullptr;  // first character after the sign
  const char16_t* end = nullptr;     // one past the last character of the number
  bool negative = false;
  // Decimal exponent of the first significant digit, plus one: positive for
  // values of 1 and more, zero or negative for smaller ones. Tells an overflow
  // from an underflow when the conversion reports a value out of range.
  std::int64_t magnitude = 0;
  // The significant digits as an integer, while there are at most 19 of
  // them, and the power of ten that scales it to the value then.
  std::uint64_t mantissa = 0;
  int significantDigits = 0;
  std::int64_t exponent10 = 0;
};

// Adds the digits [p, end) to the mantissa, at most 19 significant ones
// (more only count). The first nine go through 32-bit arithmetic, which is
// what short numbers need and what a 32-bit target does fast.
void TakeDigits(NumberSpan& span, const char16_t* p, const char16_t* end) {
  if (span.significantDigits < 9) {
    auto value = static_cast<std::uint32_t>(span.mantissa);
    for (; p != end && span.significantDigits < 9; ++p) {
      value = value * 10 + static_cast<std::uint32_t>(*p - u'0');
      ++span.significantDigits;
    }
    span.mantissa = value;
  }
  for (; p != end; ++p) {
    if (span.significantDigits >= 19) {
      span.significantDigits += static_cast<int>(end - p);  // too many: no shortcut
      return;
    }
    span.mantissa = span.mantissa * 10 + static_cast<std::uint64_t>(*p - u'0');
    ++span.significantDigits;
  }
}

const char16_t* SkipDigits(const char16_t* p) {
  while (IsDigit(*p)) ++p;
  return p;
}

// Finds the number with the syntax of the "C" locale. False when the text
// does not begin with one.
bool ScanNumber(const char16_t* p, NumberSpan& span) {
  while (IsCSpace(*p)) ++p;
  if (*p == u'+' || *p == u'-') {
    span.negative = *p == u'-';
    ++p;
  }
  span.digits = p;

  const char16_t* integerBegin = p;
  const char16_t* integerEnd = SkipDigits(p);
  const char16_t* fractionBegin = integerEnd;
  const char16_t* fractionEnd = integerEnd;
  if (*integerEnd == u'.') {
    fractionBegin = integerEnd + 1;
    fractionEnd = SkipDigits(fractionBegin);
  }
  if (integerBegin == integerEnd && fractionBegin == fractionEnd) return false;
  p = fractionEnd;

  std::int64_t exponent = 0;
  if (*p == u'e' || *p == u'E') {
    const char16_t* q = p + 1;
    bool negativeExponent = false;
    if (*q == u'+' || *q == u'-') {
      negativeExponent = *q == u'-';
      ++q;
    }
    if (IsDigit(*q)) {  // otherwise the "e" does not belong to the number
      for (; IsDigit(*q); ++q) {
        if (exponent < kExponentCap) exponent = exponent * 10 + (*q - u'0');
      }
      if (negativeExponent) exponent = -exponent;
      p = q;
    }
  }
  span.end = p;

  // Leading zeros are not significant, in the integer part or, when that
  // has no other digit, at the start of the fraction.
  const char16_t* significant = integerBegin;
  while (significant != integerEnd && *significant == u'0') ++significant;
  const std::int64_t integerDigits = integerEnd - significant;
  std::int64_t fractionZeros = 0;  // zeros after the point before the first other digit
  const char16_t* fractionSignificant = fractionBegin;
  if (integerDigits == 0) {
    while (fractionSignificant != fractionEnd && *fractionSignificant == u'0') {
      ++fractionSignificant;
    }
    fractionZeros = fractionSignificant - fractionBegin;
  }
  TakeDigits(span, significant, integerEnd);
  TakeDigits(span, fractionSignificant, fractionEnd);
  // Used only while every digit is in the mantissa.
  span.exponent10 = exponent - (fractionEnd - fractionBegin);
  span.magnitude = exponent + (integerDigits > 0 ? integerDigits : -fractionZeros);
  return true;
}

// Converts the characters of a scanned number (all ASCII) to a double.
// Out of memory for a very long number counts as no number.
bool ConvertDigits(const char16_t* begin, const char16_t* end, double& value, std::errc& error) {
  constexpr std::size_t kInline = 128;
  char inlineBuffer[kInline];
  std::unique_ptr<char[]> heapBuffer;
  const auto length = static_cast<std::size_t>(end - begin);
  char* ascii = inlineBuffer;
  if (length > kInline) {
    heapBuffer.reset(new (std::nothrow) char[length]);
    if (!heapBuffer) return false;
    ascii = heapBuffer.get();
  }
  for (std::size_t i = 0; i < length; ++i) ascii[i] = static_cast<char>(begin[i]);
  const auto result = std::from_chars(ascii, ascii + length, value, std::chars_format::general);
  error = result.ec;
  return result.ptr == ascii + length || result.ec == std::errc::result_out_of_range;
}

using number_text::kPowersOfTen;

// The usual short numbers without the general conversion: when the digits
// form an integer of at most 2^53 and the power of ten is exact (at most
// 10^22), the value is one multiplication or division of two exact doubles,
// which IEEE arithmetic rounds correctly.
bool ConvertExactly(const NumberSpan& span, double& value) {
  if (span.significantDigits == 0) {
    value = 0.0;
    return true;
  }
  constexpr std::uint64_t kExactIntegers = std::uint64_t{1} << 53;
  if (span.significantDigits > 19 || span.mantissa > kExactIntegers) return false;
  if (span.exponent10 < -22 || span.exponent10 > 22) return false;
  // Through a signed integer: the 32-bit target converts that directly.
  const auto mantissa = static_cast<double>(static_cast<std::int64_t>(span.mantissa));
  value = span.exponent10 < 0 ? mantissa / kPowersOfTen[-span.exponent10]
                              : mantissa * kPowersOfTen[span.exponent10];
  return true;
}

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
// exact power of ten, as ConvertExactly computes it (leading zeros change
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

// Every number ReadPlainDecimal leaves: scanned apart, then converted
// exactly or by the general conversion. False when the text gives no finite
// number.
[[gnu::noinline]] bool ReadGeneralNumber(const char16_t* text, double& result) noexcept {
  NumberSpan span;
  if (!ScanNumber(text, span)) return false;
  double value = 0.0;
  if (ConvertExactly(span, value)) {
    result = span.negative ? -value : value;
    return true;
  }
  std::errc error{};
  if (!ConvertDigits(span.digits, span.end, value, error)) return false;
  if (error == std::errc::result_out_of_range) {
    // Too large to be finite: no number. Too small to be told from zero:
    // zero, with its sign, as the nearest double.
    if (span.magnitude > 0) return false;
    result = span.negative ? -0.0 : 0.0;
    return true;
  }
  if (error != std::errc{} || !std::isfinite(value)) return false;
  result = span.negative ? -value : value;
  return true;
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

double ReadNumber(const char16_t* text) noexcept {
  double value = 0.0;
  return ReadFiniteNumber(text, value) ? value : 0.0;
}

}  // namespace gpx
