#include "standin/export/text_format.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "standin/export/shortest_decimal.h"

namespace standin {

namespace {

// Fixed notation of any finite double: up to 309 integer digits, and the
// shortest round-trip form of a tiny value needs up to about 330 characters.
constexpr std::size_t kNumberSpace = kDecimalSpace;

}  // namespace

char* WriteExactDecimal(char* out, double value) {
  // Coordinates, elevations and sizes take the fast road; the rare value it
  // leaves (tiny, huge, subnormal) goes to the library, with the same text.
  if (char* end = WriteShortestFixed(out, value, true); end != nullptr) return end;
  // Two places stay free for the ".0" of a whole number.
  const auto [end, error] =
      std::to_chars(out, out + kDecimalSpace - 2, value, std::chars_format::fixed);
  if (error != std::errc{}) return out;
  if (std::find(out, end, '.') != end) return end;
  end[0] = '.';
  end[1] = '0';
  return end + 2;
}

std::string ExactDecimal(double value) {
  char text[kDecimalSpace];
  return std::string(text, WriteExactDecimal(text, value));
}

std::string RoundedDecimal(double value, int decimals) {
  char text[kNumberSpace];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  std::string out(text, error == std::errc{} ? end : text);
  // "-0.00" for a tiny negative value: the sign says nothing.
  if (out.starts_with('-') && out.find_first_not_of("0.", 1) == std::string::npos) {
    out.erase(0, 1);
  }
  return out;
}

}  // namespace standin
