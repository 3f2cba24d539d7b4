// A double v is c * 2^q (c a 53-bit integer). The decimals that read back as
// v fill the interval from the midpoint with its lower neighbour to the
// midpoint with its upper one, ends included when c is even (a tie reads
// back as the even neighbour). Scaled by 10^m, with m chosen so that the
// interval is between 1 and 10 units wide, the shortest decimal is the one
// multiple of 10 inside it if there is one, and otherwise the integer inside
// it nearest to v * 10^m: floor or ceiling of it.
//
// Every value handled here has q in [-80, 0], where 10^m * 4c is an exact
// product of two 64-bit numbers and everything after it fits 64 bits: no
// rounding anywhere, so the choice is exact by construction. (The 32-bit
// road for most values splits the places with a division of doubles, whose
// truncation is exact there.)

#include "standin/export/shortest_decimal.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

// The fraction's digits are split with the 16-bit lanes of SSE2.
#include "platform/simd.h"

// The steps of a 32-bit processor: 64-bit arithmetic in 32-bit pieces, and
// the usual road below, which there takes about half the work of the
// general road (natively the general road is the quicker). Defined as 1 on
// the command line, a 64-bit build takes the same steps, so that they are
// checked natively too, with the sanitizers.
#if !defined(STANDIN_SHORTEST_32_BIT_STEPS)
#if UINTPTR_MAX <= 0xFFFFFFFFu
#define STANDIN_SHORTEST_32_BIT_STEPS 1
#else
#define STANDIN_SHORTEST_32_BIT_STEPS 0
#endif
#endif

namespace standin {

namespace {

using std::int64_t;
using std::uint32_t;
using std::uint64_t;

constexpr int kLowestExponent = -80;  // q of 2^-28
constexpr int kMostScale = 26;        // m never exceeds this in that range

struct Wide {
  uint64_t high, low;
};

// a * b exactly: one multiplication where the compiler has 128-bit numbers;
// from 32-bit halves elsewhere, four single multiplications on a 32-bit
// processor, where the compiler would call a routine for 64 bits.
#if !STANDIN_SHORTEST_32_BIT_STEPS
constexpr Wide Multiply(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return {static_cast<uint64_t>(product >> 64), static_cast<uint64_t>(product)};
}
#else
constexpr Wide Multiply(uint64_t a, uint64_t b) {
  const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
  const uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
}
#endif

constexpr std::array<uint64_t, kMostScale + 1> kPowersOf5 = [] {
  std::array<uint64_t, kMostScale + 1> powers{};
  powers[0] = 1;
  for (int m = 1; m <= kMostScale; ++m) powers[m] = powers[m - 1] * 5;
  return powers;
}();

// The scale for v = c * 2^-p: the smallest m with 10^m * 2^-p >= 1, or, for
// c = 2^52 (whose lower neighbour is half as far), with 10^m * 2^-p * 3/4 >= 1:
// then the interval is at least one unit wide, and below 10.
// 10^m >= 2^p is 5^m >= 2^(p-m); 3 * 10^m >= 2^(p+2) is 3 * 5^m >= 2^(p+2-m).
constexpr int ScaleFor(int p, bool lopsided) {
  for (int m = 0; m <= kMostScale; ++m) {
    const int twos = lopsided ? p + 2 - m : p - m;
    const uint64_t fives = lopsided ? 3 * kPowersOf5[m] : kPowersOf5[m];
    if (twos < 0 || (twos < 64 && (uint64_t{1} << twos) <= fives)) return m;
  }
  return -1;
}

struct Scale {
  uint64_t power;  // 5^m
  int fives;       // m
  int shift;       // 2 + p - m: 4c * 5^m / 2^shift is v * 10^m
};

using ScaleTable = std::array<Scale, 1 - kLowestExponent>;

constexpr ScaleTable MakeScales(bool lopsided) {
  ScaleTable table{};
  for (int p = 0; p < 1 - kLowestExponent; ++p) {
    const int m = ScaleFor(p, lopsided);
    table[p] = Scale{m < 0 ? 0 : kPowersOf5[m], m, 2 + p - m};
  }
  return table;
}

// The scales of the even-spaced binades, then of the lopsided ones.
constexpr std::array<ScaleTable, 2> kScales = {MakeScales(false), MakeScales(true)};

// What the arithmetic below relies on: m found, a right shift of 1 to 58
// bits, 5^m below 2^61 and the product below 2^128 (4c < 2^55).
constexpr bool ScalesFit(const ScaleTable& table) {
  for (const Scale& s : table) {
    if (s.fives < 0 || s.shift < 1 || s.shift > 58) return false;
    if (kPowersOf5[s.fives] >= (uint64_t{1} << 61)) return false;
  }
  return true;
}
static_assert(ScalesFit(kScales[0]) && ScalesFit(kScales[1]));

constexpr uint32_t kHundredMillion = 100000000;

#if STANDIN_SHORTEST_32_BIT_STEPS
// floor(2^e / d) by long division, for results below 2^64.
constexpr uint64_t PowerOf2Over(int e, uint64_t d) {
  uint64_t quotient = 0, remainder = 1;
  for (int i = 0; i < e; ++i) {
    remainder <<= 1;
    quotient <<= 1;
    if (remainder >= d) {
      remainder -= d;
      quotient |= 1;
    }
  }
  return quotient;
}
#endif

// The digits below 10^8 and above, of a number below 2^57.
struct Halves {
  uint32_t high, low;
};
constexpr Halves SplitAtHundredMillion(uint64_t x) {
#if !STANDIN_SHORTEST_32_BIT_STEPS
  const uint32_t high = static_cast<uint32_t>(x / kHundredMillion);  // one multiplication
#else
  // x / 10^8 = (x * ceil(2^90 / 10^8)) >> 90 for every x below 2^57 (the
  // error of the rounded-up factor stays below 2^57 / 2^90 < 10^-8).
  constexpr uint64_t kHundredMillionth = PowerOf2Over(90, kHundredMillion) + 1;
  const uint32_t high = static_cast<uint32_t>(Multiply(x, kHundredMillionth).high >> 26);
#endif
  return {high, static_cast<uint32_t>(x - uint64_t{high} * kHundredMillion)};
}

// x % 10, in 32-bit steps where 64-bit division would call a routine
// (2^32 is 6 modulo 10).
constexpr int64_t LastDigit(uint64_t x) {
#if !STANDIN_SHORTEST_32_BIT_STEPS
  return static_cast<int64_t>(x % 10);
#else
  const uint32_t high = static_cast<uint32_t>(x >> 32), low = static_cast<uint32_t>(x);
  return (high % 10 * 6 + low % 10) % 10;
#endif
}

constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Eight digits of x (below 10^8), zeros in front, as characters in one
// 64-bit number, the first in its lowest byte: each step splits every part
// at once (4 + 4 digits, then 2 + 2 in each half, then 1 + 1 in each
// quarter), with multiplications whose products stay inside their part.
constexpr uint64_t EightDigitCharacters(uint32_t x) {
  const uint64_t halves = (x / 10000) | (uint64_t{x % 10000} << 32);
  const uint64_t hundreds = ((halves * 5243) >> 19) & 0x0000007F0000007Fu;  // n / 100
  const uint64_t quarters = hundreds | ((halves - hundreds * 100) << 16);
  const uint64_t tens = ((quarters * 103) >> 10) & 0x000F000F000F000Fu;  // n / 10
  return (tens | ((quarters - tens * 10) << 8)) + 0x3030303030303030u;
}

// n * 5243 >> 19 is n / 100 below 10^4, n * 103 >> 10 is n / 10 below 100.
constexpr bool QuotientsHold() {
  for (uint64_t n = 0; n < 10000; ++n)
    if (((n * 5243) >> 19) != n / 100) return false;
  for (uint64_t n = 0; n < 100; ++n)
    if (((n * 103) >> 10) != n / 10) return false;
  return true;
}
static_assert(QuotientsHold());
static_assert(std::endian::native == std::endian::little, "digits are stored lowest byte first");

void EightDigits(char* out, uint32_t x) {
  const uint64_t characters = EightDigitCharacters(x);
  std::memcpy(out, &characters, 8);
}

constexpr uint64_t kZeroCharacters = 0x3030303030303030u;

// The eight digits of x as numbers 0 to 9, one per byte, the first lowest.
constexpr uint64_t EightDigitValues(uint32_t x) {
  return EightDigitCharacters(x) - kZeroCharacters;
}

constexpr std::array<uint64_t, 17> kPowersOf10Wide = [] {
  std::array<uint64_t, 17> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

// The digits of x (1 to 10^8 - 1) without zeros in front, in one store of
// eight bytes: the zeros in front are the lowest zero bytes of its digit
// values, shifted out. Returns the end of the digits.
char* DigitsUpToEight(char* out, uint32_t x) {
  const uint64_t values = EightDigitValues(x);
  const int zerosInFront = std::countr_zero(values) / 8;
  const uint64_t characters = (values + kZeroCharacters) >> (8 * zerosInFront);
  std::memcpy(out, &characters, 8);
  return out + 8 - zerosInFront;
}

// The digits of a whole number from 1 to below 10^16.
char* WholeDigits(char* out, uint64_t x) {
  if (x < kHundredMillion) return DigitsUpToEight(out, static_cast<uint32_t>(x));
  const Halves halves = SplitAtHundredMillion(x);
  out = DigitsUpToEight(out, halves.high);
  EightDigits(out, halves.low);
  return out + 8;
}

// n / 100 for n below 10^4 and n / 10 for n below 100 as the high half of a
// 16-bit product (then shifted right by 6 for the first):
// n * 41944 >> 22 and n * 6592 >> 16.
constexpr uint16_t kHundredthFactor = 41944;
constexpr int kHundredthShift = 6;
constexpr uint16_t kTenthFactor = 6592;

constexpr bool HalfwordQuotientsHold() {
  for (uint32_t n = 0; n < 10000; ++n)
    if ((((n * kHundredthFactor) >> 16) >> kHundredthShift) != n / 100) return false;
  for (uint32_t n = 0; n < 100; ++n)
    if (((n * kTenthFactor) >> 16) != n / 10) return false;
  return true;
}
static_assert(HalfwordQuotientsHold());

// `factor` in all eight 16-bit lanes, hidden from the compiler, which would
// otherwise multiply by it in shifts and additions (five instructions for
// one multiplication).
__m128i Factors(short factor) {
  __m128i factors = _mm_set1_epi16(factor);
  __asm__("" : "+x"(factors));
  return factors;
}

// The sixteen digits of x (below 10^16, split at 10^8), zeros in front, as
// numbers 0 to 9 in the bytes of one vector, the first lowest: x in four
// groups of four digits, each group in two of two digits, each of those in
// two digits, all groups at once.
__m128i SixteenDigitValues(Halves halves) {
  const __m128i eights = _mm_unpacklo_epi64(_mm_cvtsi32_si128(static_cast<int>(halves.high)),
                                            _mm_cvtsi32_si128(static_cast<int>(halves.low)));
  // 32-bit lanes: the first and the last four digits of each half (x *
  // 0xD1B71759 >> 45 is x / 10^4 for any 32-bit x).
  const __m128i firstFours =
      _mm_srli_epi64(_mm_mul_epu32(eights, _mm_set1_epi32(static_cast<int>(0xD1B71759u))), 45);
  const __m128i lastFours = _mm_sub_epi32(eights, _mm_mul_epu32(firstFours, _mm_set1_epi32(10000)));
  const __m128i fours = _mm_or_si128(firstFours, _mm_slli_epi64(lastFours, 32));
  // 16-bit lanes: two digits each.
  const __m128i hundreds =
      _mm_srli_epi16(_mm_mulhi_epu16(fours, _mm_set1_epi16(static_cast<short>(kHundredthFactor))),
                     kHundredthShift);
  const __m128i belowHundred = _mm_sub_epi16(fours, _mm_mullo_epi16(hundreds, Factors(100)));
  const __m128i twos = _mm_or_si128(hundreds, _mm_slli_epi32(belowHundred, 16));
  // Bytes: one digit each.
  const __m128i tens = _mm_mulhi_epu16(twos, _mm_set1_epi16(static_cast<short>(kTenthFactor)));
  const __m128i units = _mm_sub_epi16(twos, _mm_mullo_epi16(tens, Factors(10)));
  return _mm_or_si128(tens, _mm_slli_epi16(units, 8));
}

// Bit i set where byte i of `values` is zero.
unsigned ZeroBytes(__m128i values) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(values, _mm_setzero_si128())));
}

// A fraction's sixteen places (its digits followed by zeros, split at 10^8)
// after the whole part, without the zeros that end it: "." and its digits,
// or ".0" or nothing when it is zero. One store of sixteen digits; the zeros
// at the end are found in one comparison.
char* FractionDigits(char* out, Halves sixteenPlaces, bool pointAfterWhole) {
  const __m128i values = SixteenDigitValues(sixteenPlaces);
  const unsigned zeros = ZeroBytes(values);
  const int zerosAtEnd = std::countl_one(static_cast<uint16_t>(zeros));
  out[0] = '.';
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1), _mm_add_epi8(values, _mm_set1_epi8('0')));
  // A whole number keeps the ".0" just written, or nothing; chosen without
  // a jump, since whole and not whole follow no pattern.
  const int wholeLength = pointAfterWhole ? 2 : 0;
  return out + (zerosAtEnd == 16 ? wholeLength : 17 - zerosAtEnd);
}

// The whole part (1 to below 10^8) and a fraction's sixteen places (split at
// 10^8) in one go: the whole part's eight digits and the fraction's sixteen
// split side by side in the same vector steps. The whole part without zeros
// in front in one store of eight bytes, then the fraction as FractionDigits
// writes it.
[[gnu::always_inline]] inline char* WholeAndFractionDigits(char* out, uint32_t whole,
                                                           Halves fraction, bool pointAfterWhole) {
  // 64-bit lanes: the whole part and the fraction's first eight digits, then
  // nothing and its last eight.
  const __m128i eightsA = _mm_unpacklo_epi64(_mm_cvtsi32_si128(static_cast<int>(whole)),
                                             _mm_cvtsi32_si128(static_cast<int>(fraction.high)));
  const __m128i eightsB = _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(fraction.low)), 8);
  // 32-bit lanes: the first and the last four digits of each eight (x *
  // 0xD1B71759 >> 45 is x / 10^4 for any 32-bit x).
  const auto fours = [](__m128i eights) {
    const __m128i first =
        _mm_srli_epi64(_mm_mul_epu32(eights, _mm_set1_epi32(static_cast<int>(0xD1B71759u))), 45);
    const __m128i last = _mm_sub_epi32(eights, _mm_mul_epu32(first, _mm_set1_epi32(10000)));
    return _mm_or_si128(first, _mm_slli_epi64(last, 32));
  };
  // 16-bit lanes, all eight groups of four in one vector (below 10^4, they
  // pack without saturating); then two digits each, in two vectors.
  const __m128i groups = _mm_packs_epi32(fours(eightsA), fours(eightsB));
  const __m128i hundreds =
      _mm_srli_epi16(_mm_mulhi_epu16(groups, _mm_set1_epi16(static_cast<short>(kHundredthFactor))),
                     kHundredthShift);
  const __m128i belowHundred = _mm_sub_epi16(groups, _mm_mullo_epi16(hundreds, Factors(100)));
  // Bytes: one digit each.
  const auto digitsOf = [](__m128i twos) {
    const __m128i tens = _mm_mulhi_epu16(twos, _mm_set1_epi16(static_cast<short>(kTenthFactor)));
    const __m128i units = _mm_sub_epi16(twos, _mm_mullo_epi16(tens, Factors(10)));
    return _mm_or_si128(tens, _mm_slli_epi16(units, 8));
  };
  const __m128i valuesA = digitsOf(_mm_unpacklo_epi16(hundreds, belowHundred));
  const __m128i valuesB = digitsOf(_mm_unpackhi_epi16(hundreds, belowHundred));

  const __m128i zero = _mm_set1_epi8('0');
  const unsigned zerosA = ZeroBytes(valuesA);
  const int zerosInFront = std::countr_one(zerosA);  // at most 7: whole >= 1
  const __m128i wholeCharacters =
      _mm_srl_epi64(_mm_add_epi8(valuesA, zero), _mm_cvtsi32_si128(8 * zerosInFront));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), wholeCharacters);
  out += 8 - zerosInFront;

  const __m128i values = _mm_unpackhi_epi64(valuesA, valuesB);
  const int zerosAtEnd = std::countl_one(static_cast<uint16_t>(ZeroBytes(values)));
  out[0] = '.';
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1), _mm_add_epi8(values, zero));
  // A whole number keeps the ".0" just written, or nothing.
  const int wholeLength = pointAfterWhole ? 2 : 0;
  return out + (zerosAtEnd == 16 ? wholeLength : 17 - zerosAtEnd);
}

constexpr std::array<uint32_t, 10> kPowersOf10 = {1,      10,      100,      1000,      10000,
                                                  100000, 1000000, 10000000, 100000000, 1000000000};

// The whole part (at least 1) and a fraction's sixteen places after it.
[[gnu::always_inline]] inline char* WholeAndFraction(char* out, uint64_t whole,
                                                     Halves sixteenPlaces, bool pointAfterWhole) {
  if (whole < kHundredMillion) {
    return WholeAndFractionDigits(out, static_cast<uint32_t>(whole), sixteenPlaces,
                                  pointAfterWhole);
  }
  return FractionDigits(WholeDigits(out, whole), sixteenPlaces, pointAfterWhole);
}

#if STANDIN_SHORTEST_32_BIT_STEPS
// The usual road: values from 2^9 to below 2^51 (q from -43 to -2), every
// UTM easting and northing and most elevations. Only the fraction is
// scaled: v = w + f / 2^p (w = c >> p), and with f placed as a number of
// 32 + m bits, f * 2^(32 - p + m), one product by 5^m (below 2^32, since m
// is at most 13 here) is frac(v) * 10^m * 2^32: its bits above the lowest
// 32 are the fraction's decimal digits at the scale, the lowest 32 what is
// left, in units of 2^-32. On a 32-bit processor that product is two
// single multiplications (f's high word is below 2^13), and what is left
// is one register.
constexpr int kFewestUsualFractionBits = 2;  // the smallest p of the usual road
constexpr int kMostUsualFractionBits = 43;   // the largest

struct UsualScale {
  uint64_t halfWidth;  // half the rounding interval, 2^-p-1 * 10^m * 2^32
  uint64_t width;      // the whole interval
  uint32_t five;       // 5^m
  uint32_t highMask;   // the bits of f's high word: 2^m - 1
  uint32_t following;  // 10^(m - 8) beyond eight places, else 10^m
  uint32_t firstMask;  // all ones beyond eight places, else 0
  uint32_t spread;     // the places after the first eight to eight digits:
                       // 10^(16 - m) beyond eight places, else 10^(8 - m)
  int shift;           // 32 - p + m
  int split;           // m - 8 beyond eight places, else 0
  int places;          // m
};

constexpr std::array<UsualScale, kMostUsualFractionBits + 1> kUsualScales = [] {
  std::array<UsualScale, kMostUsualFractionBits + 1> table{};
  for (int p = kFewestUsualFractionBits; p <= kMostUsualFractionBits; ++p) {
    const Scale& scale = kScales[0][p];
    const int m = scale.fives;
    table[p] = UsualScale{scale.power << (31 - p + m),
                          scale.power << (32 - p + m),
                          static_cast<uint32_t>(scale.power),
                          (uint32_t{1} << m) - 1,
                          m > 8 ? kPowersOf10[m - 8] : kPowersOf10[m],
                          m > 8 ? ~uint32_t{0} : 0,
                          m > 8 ? kPowersOf10[16 - m] : kPowersOf10[8 - m],
                          32 - p + m,
                          m > 8 ? m - 8 : 0,
                          m};
  }
  return table;
}();

// What the usual road relies on: m from 1 to 13 (5^m below 2^32, and the
// last digit of w * 10^m + the fraction's digits is the last of those), f
// placed in at most 45 bits with a shift of 2 to 31 (of each word on its
// own), the interval between 1 and 10 units wide.
constexpr bool UsualScalesFit() {
  for (int p = kFewestUsualFractionBits; p <= kMostUsualFractionBits; ++p) {
    const UsualScale& s = kUsualScales[p];
    if (s.places < 1 || s.places > 13 || s.shift < 2 || s.shift > 31) return false;
    if (kPowersOf5[s.places] >= (uint64_t{1} << 32)) return false;
    if (s.halfWidth < (uint64_t{1} << 31) || s.halfWidth >= (uint64_t{5} << 32)) return false;
    if (s.width != 2 * s.halfWidth) return false;
  }
  return true;
}
static_assert(UsualScalesFit());

#endif  // STANDIN_SHORTEST_32_BIT_STEPS

// Digits of x > 0: from its bit length (1233 / 4096 is just above log10 2),
// one less when below that power of ten.
int DigitCount(uint32_t x) {
  const int guess = (std::bit_width(x) * 1233) >> 12;
  return guess + 1 - (x < kPowersOf10[guess] ? 1 : 0);
}

// How many zeros end x (x > 0).
int TrailingZeros(uint32_t x) {
  int zeros = 0;
  for (; x % 10 == 0; x /= 10) ++zeros;
  return zeros;
}

// The decimal high * 10^8 + low (not zero, at most 18 digits, at most 16
// before the point), scaled by 10^-scale, in fixed notation without the
// zeros that end its fraction. All 18 places are written, and moves of a
// fixed size place the digits around the decimal point; they may write past
// the end (kShortestFixedSpace).
char* PlaceDigits(char* out, Halves digits, int scale, bool pointAfterWhole) {
  char text[48];
  const uint32_t top = digits.high / kHundredMillion;  // 0 to 14
  std::memcpy(text, &kDigitPairs[2 * top], 2);
  EightDigits(text + 2, digits.high % kHundredMillion);
  EightDigits(text + 10, digits.low);
  std::memset(text + 18, '0', sizeof text - 18);
  const int count = digits.high != 0 ? DigitCount(digits.high) + 8 : DigitCount(digits.low);
  const char* const first = text + 18 - count;
  const int zeros = digits.low == 0 ? 8 + TrailingZeros(digits.high) : TrailingZeros(digits.low);
  const int point = count - scale;  // digits before the decimal point
  if (point <= 0) {
    // 0.000ddd: at most kMostScale places, of which 16 or more are digits.
    std::memcpy(out, "0.0000000000000000", 18);
    out += 2 - point;
    std::memcpy(out, first, 24);
    return out + count - zeros;
  }
  std::memcpy(out, first, 16);
  const int fraction = count - zeros - point;
  if (fraction <= 0) {  // a whole number
    if (!pointAfterWhole) return out + point;
    std::memcpy(out + point, ".0", 2);
    return out + point + 2;
  }
  out[point] = '.';
  std::memcpy(out + point + 1, first + point, 24);
  return out + point + 1 + fraction;
}

#if STANDIN_SHORTEST_32_BIT_STEPS

// The fraction's decimal digits of v = c * 2^-p on the usual road, at the
// scale of `scale` (kUsualScales[p]), chosen as on the general road below,
// as sixteen places split at 10^8; a first half of 10^8 or more (never
// reached: the next whole number is a double of its own, outside v's
// interval) leaves v to the general road. Beyond eight places the first
// eight come from f on their own, with the digits, so that no 64-bit
// quotient is needed: what follows them (below 10^5) is a 32-bit number,
// into which the choice's step goes, carrying into the first eight.
[[gnu::always_inline]] inline Halves UsualSixteenPlaces(uint64_t c, const UsualScale& scale) {
  // f * 2^(32 - p + m) in two words, the whole part's bits shifted out of
  // the high one's mask (the shift is 2 to 31).
  const uint32_t cHigh = static_cast<uint32_t>(c >> 32), cLow = static_cast<uint32_t>(c);
  const int shift = scale.shift;
  const uint32_t placedHigh = ((cHigh << shift) | (cLow >> (32 - shift))) & scale.highMask;
  const uint32_t placedLow = cLow << shift;
  const uint64_t lowProduct = uint64_t{placedLow} * scale.five;
  const uint32_t truncatedLow =
      placedHigh * scale.five + static_cast<uint32_t>(lowProduct >> 32);  // modulo 2^32
  const uint32_t rest = static_cast<uint32_t>(lowProduct);
  // The first eight places, floor(f * 10^8 / 2^p): the placed fraction
  // times 5^8 (below 2^64), less its lowest 32 + m - 8 bits; and the
  // places after them, below 10^(m - 8), from the low words. Up to eight
  // places there is no first part.
  constexpr uint32_t kFivePower8 = 390625;
  const uint64_t eightProduct = uint64_t{placedLow} * kFivePower8;
  const uint32_t first =
      ((placedHigh * kFivePower8 + static_cast<uint32_t>(eightProduct >> 32)) >> scale.split) &
      scale.firstMask;
  const uint32_t following = truncatedLow - first * scale.following;
  // A candidate truncated + step is inside the interval when its distance
  // from v, step * 2^32 - rest, is at most the half width either way: when
  // halfWidth - rest + step * 2^32 is at most the width, unsigned, where the
  // step only adds to the high word. The ends never matter (as below).
  // In words: with fromBelow = high * 2^32 + low, that is high + step below
  // the width's high word, or equal to it with low at most the width's low
  // word: high + step below one limit, unsigned (a negative sum is never
  // inside), in one comparison per candidate.
  const uint64_t fromBelow = scale.halfWidth - rest;
  const uint32_t fromBelowHigh = static_cast<uint32_t>(fromBelow >> 32);
  const uint32_t highLimit =
      static_cast<uint32_t>(scale.width >> 32) +
      (static_cast<uint32_t>(fromBelow) <= static_cast<uint32_t>(scale.width));
  const auto inside = [&](int32_t step) {
    return fromBelowHigh + static_cast<uint32_t>(step) < highLimit;
  };
  // The last digit, that of the places after the first eight (10^(m - 8)
  // is a multiple of 10).
  const auto units = static_cast<int32_t>(following % 10);
  constexpr uint32_t kHalf = uint32_t{1} << 31;
  const int32_t nearest =
      (rest > kHalf) | ((rest == kHalf) & static_cast<int32_t>(truncatedLow & 1));
  // Chosen with masks: the compiler turns the choices written as such into
  // jumps, whose outcome follows no pattern.
  const int32_t belowMask = -static_cast<int32_t>(inside(-units));
  const int32_t aboveMask = -static_cast<int32_t>(inside(10 - units));
  const int32_t belowOrNearest = (-units & belowMask) | (nearest & ~belowMask);
  const int32_t step = ((10 - units) & aboveMask) | (belowOrNearest & ~aboveMask);
  // following + step is not negative (following is at least its last
  // digit) and at most 10^(m - 8) + 9: one carry at most.
  const uint32_t stepped = following + static_cast<uint32_t>(step);
  const uint32_t carry = stepped >= scale.following ? 1u : 0u;
  const uint32_t places = stepped - (scale.following & (0u - carry));
  // A carry up to eight places is the next whole number: refused.
  if (scale.split == 0) return {carry != 0 ? kHundredMillion : stepped * scale.spread, 0};
  return {first + carry, places * scale.spread};
}

#endif

// Every value but those of the usual road: on its own where there is one,
// so that the usual road does not save the registers this one needs.
#if STANDIN_SHORTEST_32_BIT_STEPS
[[gnu::noinline]]
#else
[[gnu::always_inline]] inline
#endif
char* WriteOtherShortestFixed(char* out, uint64_t bits, bool pointAfterWhole) {
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0 && fraction == 0) {
    if (negative) *out++ = '-';
    *out++ = '0';
    if (pointAfterWhole) {
      std::memcpy(out, ".0", 2);
      out += 2;
    }
    return out;
  }
  // Zero biased exponents (subnormals) and all ones (infinities, NaNs) fall
  // outside too.
  const int q = biased - 1075;
  if (q > 0 || q < kLowestExponent) return nullptr;

  const uint64_t c = fraction | (uint64_t{1} << 52);
  const bool lopsided = fraction == 0;
  // Chosen with a conditional move: an index by `lopsided` makes the load
  // wait for it and measured at half the speed.
  const Scale& scale = (lopsided ? kScales[1] : kScales[0])[-q];
  const int64_t five = static_cast<int64_t>(scale.power);
  // v * 10^m * 2^shift = 4c * 5^m: its whole part s and the rest.
  const Wide scaled = Multiply(c << 2, static_cast<uint64_t>(five));
  const int shift = scale.shift;
  const uint64_t whole = (scaled.high << (64 - shift)) | (scaled.low >> shift);
  const int64_t rest = static_cast<int64_t>(scaled.low & ((uint64_t{1} << shift) - 1));
  // The interval, as offsets from s * 2^shift. Whether its ends belong to it
  // (they do when c is even) never matters here: an end, (2c +- 1) * 2^(q-1),
  // has 1 - q decimal places, more than the m of any decimal tried.
  const int64_t unit = int64_t{1} << shift;
  const int64_t lower = rest - (lopsided ? 1 : 2) * five;
  const int64_t upper = rest + 2 * five;
  // lower <= at <= upper in one unsigned comparison (no jump).
  const auto inside = [&](int64_t step) {
    const int64_t at = step << shift;
    return static_cast<uint64_t>(at - lower) <= static_cast<uint64_t>(upper - lower);
  };

  const int64_t units = LastDigit(whole);
  // The decimal is s + step. A multiple of 10 inside is the shortest (there
  // is at most one). Otherwise the integer nearest v * 10^m, which is inside
  // when the interval reaches at least half a unit to each side of it, as
  // it does unless c = 2^52; of two equally near, the even one. Chosen
  // without jumps: which one it is follows no pattern.
  const int64_t half = unit / 2;
  const int64_t nearest = (rest > half) | ((rest == half) & static_cast<int64_t>(whole & 1));
  const bool tenBelow = inside(-units);
  const bool tenAbove = inside(10 - units);
  int64_t step = tenBelow ? -units : nearest;
  step = tenAbove ? 10 - units : step;
  if (lopsided) [[unlikely]] {
    if (!tenBelow && !tenAbove && !inside(nearest)) {
      step = 1 - nearest;                 // the floor or the ceiling, whichever is inside
      if (!inside(step)) return nullptr;  // not reached: the interval is a unit wide or more
    }
  }
  const uint64_t decimal = whole + static_cast<uint64_t>(step);  // step may be negative
  if (negative) *out++ = '-';
  // At 1 and above (m at most 16), the whole part is v's own, floor(v) =
  // c / 2^-q, and the fraction's digits are what is left of the decimal:
  // no decimal inside the interval reaches the next whole number or falls
  // below this one, which the test below only confirms.
  if (q >= -52) {
    const uint64_t wholePart = c >> -q;
    const uint64_t fractionDigits = decimal - wholePart * kPowersOf10Wide[scale.fives];
    if (fractionDigits < kPowersOf10Wide[scale.fives]) {
      return WholeAndFraction(
          out, wholePart, SplitAtHundredMillion(fractionDigits * kPowersOf10Wide[16 - scale.fives]),
          pointAfterWhole);
    }
  }
  return PlaceDigits(out, SplitAtHundredMillion(decimal), scale.fives, pointAfterWhole);
}

}  // namespace

char* WriteShortestFixed(char* out, double value, bool pointAfterWhole) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
#if STANDIN_SHORTEST_32_BIT_STEPS
  // The usual road first.
  const int p = 1075 - static_cast<int>((bits >> 52) & 0x7FF);
  if (p >= kFewestUsualFractionBits && p <= kMostUsualFractionBits) [[likely]] {
    const UsualScale& usual = kUsualScales[p];
    const uint64_t c = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const Halves places = UsualSixteenPlaces(c, usual);
    if (places.high < kHundredMillion) [[likely]] {
      *out = '-';  // kept for a negative value only
      out += bits >> 63;
      return WholeAndFraction(out, c >> p, places, pointAfterWhole);
    }
  }
#endif
  return WriteOtherShortestFixed(out, bits, pointAfterWhole);
}

// The whole part (1 to below 10^8) without zeros in front, then "." and
// three places (`thousandths`, below 1000) without the zeros that end them,
// ".0" for none: both split in one vector, the whole part's eight digits
// and the places' first eight. Stores of eight bytes.
char* WholeAndThreePlaces(char* out, uint32_t whole, uint32_t thousandths) {
  const __m128i eights =
      _mm_unpacklo_epi64(_mm_cvtsi32_si128(static_cast<int>(whole)),
                         _mm_cvtsi32_si128(static_cast<int>(thousandths * 100000)));
  // 32-bit lanes: the first and the last four digits of each eight.
  const __m128i first =
      _mm_srli_epi64(_mm_mul_epu32(eights, _mm_set1_epi32(static_cast<int>(0xD1B71759u))), 45);
  const __m128i last = _mm_sub_epi32(eights, _mm_mul_epu32(first, _mm_set1_epi32(10000)));
  const __m128i groups =
      _mm_packs_epi32(_mm_or_si128(first, _mm_slli_epi64(last, 32)), _mm_setzero_si128());
  // 16-bit lanes: two digits each; then bytes, one digit each.
  const __m128i hundreds =
      _mm_srli_epi16(_mm_mulhi_epu16(groups, _mm_set1_epi16(static_cast<short>(kHundredthFactor))),
                     kHundredthShift);
  const __m128i twos =
      _mm_unpacklo_epi16(hundreds, _mm_sub_epi16(groups, _mm_mullo_epi16(hundreds, Factors(100))));
  const __m128i tens = _mm_mulhi_epu16(twos, _mm_set1_epi16(static_cast<short>(kTenthFactor)));
  const __m128i values = _mm_or_si128(
      tens, _mm_slli_epi16(_mm_sub_epi16(twos, _mm_mullo_epi16(tens, Factors(10))), 8));
  const int zerosInFront = std::countr_one(ZeroBytes(values));  // at most 7: whole >= 1
  const __m128i characters = _mm_add_epi8(values, _mm_set1_epi8('0'));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                   _mm_srl_epi64(characters, _mm_cvtsi32_si128(8 * zerosInFront)));
  out += 8 - zerosInFront;
  out[0] = '.';
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 1), _mm_unpackhi_epi64(characters, characters));
  return out + (thousandths % 10 != 0 ? 4 : thousandths % 100 != 0 ? 3 : 2);
}

// v is d / 1000 for the integer d nearest v * 1000 exactly when d / 1000,
// a correctly rounded division of exact doubles, gives v back: then that
// decimal reads back as v. Below the limit a unit in v's last place is below
// 2^-31, so no decimal of fewer places is within half of one of v (its
// places' last digit is at least 10^-3 from them), nor another of as many:
// the decimal, its zeros at the end dropped, is the shortest, and the only
// one of its length. 32-bit arithmetic on both builds.
char* WriteFewPlaces(char* out, double value) {
  constexpr double kLimit = 2147483.0;                                 // |value| * 1000 below 2^31
  if (!(value > -kLimit && value < kLimit)) return nullptr;            // NaN too
  const int thousandths = _mm_cvtsd_si32(_mm_set_sd(value * 1000.0));  // to nearest
  if (static_cast<double>(thousandths) / 1000.0 != value) return nullptr;
  *out = '-';  // kept for a negative value, or -0, only
  out += std::bit_cast<uint64_t>(value) >> 63;
  const uint32_t magnitude = thousandths < 0 ? 0u - static_cast<uint32_t>(thousandths)
                                             : static_cast<uint32_t>(thousandths);
  const uint32_t whole = magnitude / 1000, fraction = magnitude % 1000;
  if (whole != 0) return WholeAndThreePlaces(out, whole, fraction);
  *out++ = '0';
  // ".", then the three places, of which the zeros at the end are dropped;
  // ".0" for a whole number.
  const uint32_t characters = '.' | ('0' + fraction / 100) << 8 | ('0' + fraction / 10 % 10) << 16 |
                              ('0' + fraction % 10) << 24;
  std::memcpy(out, &characters, 4);
  return out + (fraction % 10 != 0 ? 4 : fraction % 100 != 0 ? 3 : 2);
}

}  // namespace standin
