// Locale-independent number text and Unicode conversion for the writers.
// std::to_chars gives the same characters on every platform and in every
// locale, which keeps the native and the Windows outputs byte-identical.
#pragma once

#include <string>
#include <string_view>

namespace standin {

// The shortest decimal text that reads back as exactly `value`, in fixed
// notation, always with a decimal point ("500000.0", "-0.25"). `value` must be
// finite.
std::string ExactDecimal(double value);

// Writes ExactDecimal(value) into `out` (room for kDecimalSpace characters)
// and returns the end; for writers that format millions of numbers.
inline constexpr std::size_t kDecimalSpace = 400;
char* WriteExactDecimal(char* out, double value);

// `value` rounded to `decimals` places in fixed notation ("12.35"); a result
// of zero is written without a sign. `value` must be finite.
std::string RoundedDecimal(double value, int decimals);

// The Unicode code points of UTF-16 text, unpaired surrogates as U+FFFD.
// Calls `emit(char32_t)` for each.
template <typename Emit>
void ForEachCodePoint(std::u16string_view text, Emit emit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    emit(c);
  }
}

void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace standin
