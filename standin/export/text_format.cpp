#include "standin/export/text_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <system_error>

#include "platform/simd.h"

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

// The eight hexadecimal digits of x as characters in the low eight bytes of
// a vector, the first lowest: the bytes of x, most significant first, split
// into their two nibbles each, and 0 to 9 and 10 to 15 turned into their
// characters all at once (from 10 up, 7 more: the step from '9' + 1 to
// 'A'). In vector steps, which a 32-bit processor takes as one where its
// 64-bit arithmetic would take two.
__m128i HexCharacters(std::uint32_t x) {
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(__builtin_bswap32(x)));
  const __m128i nibbleMask = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibbleMask);
  const __m128i nibbles = _mm_unpacklo_epi8(high, _mm_and_si128(bytes, nibbleMask));
  const __m128i letters =
      _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '9' - 1));
  return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
}

// The digits of x without zeros in front, or "0"; one store of eight bytes.
char* HexDigitsUpToEight(char* out, std::uint32_t x) {
  const int zerosInFront = std::min(std::countl_zero(x) / 4, 7);
  const __m128i characters = _mm_srl_epi64(HexCharacters(x), _mm_cvtsi32_si128(8 * zerosInFront));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), characters);
  return out + 8 - zerosInFront;
}

}  // namespace

char* WriteHexadecimal(char* out, std::uint64_t value) {
  const auto high = static_cast<std::uint32_t>(value >> 32);
  const auto low = static_cast<std::uint32_t>(value);
  if (high == 0) return HexDigitsUpToEight(out, low);
  out = HexDigitsUpToEight(out, high);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), HexCharacters(low));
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
