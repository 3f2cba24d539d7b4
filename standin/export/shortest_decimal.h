// The shortest decimal that reads back as a given double, in fixed notation,
// worked out with exact integer arithmetic of at most 64 bits per step (one
// 64 x 64-bit product), and on a 32-bit processor, for most values, of 32
// bits (32 x 32-bit products into 64 bits, no 64-bit division).
//
// Of the decimals inside the double's rounding interval (the numbers that
// read back as it) it picks the one with the fewest significant digits, of
// those the one nearest the double, and of two equally near the one with an
// even last digit: the same text as std::to_chars in fixed notation.
#pragma once

namespace standin {

// Room WriteShortestFixed may use.
inline constexpr int kShortestFixedSpace = 64;

// Writes the text ("500000", "-0.25", "0.001", "-0") and returns its end, for
// zero and for values whose magnitude is at least 2^-28 and below 2^53;
// returns null, having written nothing, for every other value (subnormal,
// tiny, huge, infinite, NaN), which the caller formats another way. With
// `pointAfterWhole`, a whole number ends in ".0" ("500000.0", "-0.0").
char* WriteShortestFixed(char* out, double value, bool pointAfterWhole = false);

// The same text as WriteShortestFixed with `pointAfterWhole` ("1033.2",
// "-0.0", "12.125"), quicker, for a value that is a decimal of at most three
// places below 2147483 in magnitude, as the elevations of a GPX file mostly
// are; null, having written nothing, for any other. Room: kShortestFixedSpace.
char* WriteFewPlaces(char* out, double value);

}  // namespace standin
