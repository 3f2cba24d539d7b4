#include "standin/export/text_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <system_error>

namespace standin {

namespace {

// Fixed notation of any finite double: up to 309 integer digits, and the
// shortest round-trip form of a tiny value needs up to about 330 characters.
constexpr std::size_t kNumberSpace = kDecimalSpace;

}  // namespace

char* WriteLibraryDecimal(char* out, double value) {
  // Two places stay free for the ".0" of a whole number.
  const auto [end, error] =
      std::to_chars(out, out + kDecimalSpace - 2, value, std::chars_format::fixed);
  if (error != std::errc{}) return out;
  if (std::find(out, end, '.') != end) return end;
  end[0] = '.';
  end[1] = '0';
  return end + 2;
}

namespace {

static_assert(std::endian::native == std::endian::little, "digits are stored lowest byte first");

// The eight hexadecimal digits of x as characters in one 64-bit number, the
// first in its lowest byte: the nibbles spread to one byte each, most
// significant first, and 0 to 9 and 10 to 15 turned into their characters
// all at once (a byte from 10 up gains 7 more, the step from '9' + 1 to 'A').
std::uint64_t HexCharacters(std::uint32_t x) {
  std::uint64_t spread = x;
  spread = (spread | spread << 16) & 0x0000FFFF0000FFFFu;
  spread = (spread | spread << 8) & 0x00FF00FF00FF00FFu;
  spread = (spread | spread << 4) & 0x0F0F0F0F0F0F0F0Fu;
  spread = __builtin_bswap64(spread);
  const std::uint64_t letters = ((spread + 0x0606060606060606u) >> 4) & 0x0101010101010101u;
  return spread + 0x3030303030303030u + letters * 7;
}

// The digits of x without zeros in front, or "0"; one store of eight bytes.
char* HexDigitsUpToEight(char* out, std::uint32_t x) {
  const int zerosInFront = std::min(std::countl_zero(x) / 4, 7);
  const std::uint64_t characters = HexCharacters(x) >> (8 * zerosInFront);
  std::memcpy(out, &characters, 8);
  return out + 8 - zerosInFront;
}

}  // namespace

char* WriteHexadecimal(char* out, std::uint64_t value) {
  const auto high = static_cast<std::uint32_t>(value >> 32);
  const auto low = static_cast<std::uint32_t>(value);
  if (high == 0) return HexDigitsUpToEight(out, low);
  out = HexDigitsUpToEight(out, high);
  const std::uint64_t characters = HexCharacters(low);
  std::memcpy(out, &characters, 8);
  return out + 8;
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
