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

bool IsCSpace(char16_t c) {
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
};

// Finds the number with the syntax of the "C" locale. False when the text
// does not begin with one.
bool ScanNumber(const char16_t* p, NumberSpan& span) {
  while (IsCSpace(*p)) ++p;
  if (*p == u'+' || *p == u'-') {
    span.negative = *p == u'-';
    ++p;
  }
  span.digits = p;

  std::int64_t integerDigits = 0;  // significant ones, leading zeros not counted
  std::int64_t fractionZeros = 0;  // zeros after the point before the first other digit
  bool anyDigit = false;
  for (; IsDigit(*p); ++p) {
    anyDigit = true;
    if (integerDigits > 0 || *p != u'0') ++integerDigits;
  }
  if (*p == u'.') {
    ++p;
    bool leading = integerDigits == 0;
    for (; IsDigit(*p); ++p) {
      anyDigit = true;
      if (leading && *p == u'0') {
        ++fractionZeros;
      } else {
        leading = false;
      }
    }
  }
  if (!anyDigit) return false;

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
  span.magnitude = exponent + (integerDigits > 0 ? integerDigits : -fractionZeros);
  return true;
}

// Converts the characters of a scanned number (all ASCII) to a double.
// Out of memory for a very long number counts as no number.
bool ConvertDigits(const char16_t* begin, const char16_t* end, double& value,
                   std::errc& error) {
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

}  // namespace

double ReadNumber(const char16_t* text) noexcept {
  if (text == nullptr) return 0.0;
  NumberSpan span;
  if (!ScanNumber(text, span)) return 0.0;
  double value = 0.0;
  std::errc error{};
  if (!ConvertDigits(span.digits, span.end, value, error)) return 0.0;
  if (error == std::errc::result_out_of_range) {
    // Too large to be finite: no number. Too small to be told from zero:
    // zero, with its sign, as the nearest double.
    if (span.magnitude > 0) return 0.0;
    return span.negative ? -0.0 : 0.0;
  }
  if (error != std::errc{} || !std::isfinite(value)) return 0.0;
  return span.negative ? -value : value;
}

}  // namespace gpx
