// Decimal numbers in GPX text (latitude, longitude, elevation).
#pragma once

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

// The same reading of a short number that fills [begin, end) exactly, in a
// few vector steps: an optional '-', then digits with at most one point, at
// least one digit, at most 15 bytes in all. The 16 bytes before `end` must
// be readable (those before `begin` are looked at, never used). True with
// the value ReadPlainNumber gives for the text; false for any other text,
// which ReadPlainNumber is to read.
bool ReadShortPlainNumber(const unsigned char* begin, const unsigned char* end,
                          double& value) noexcept;

}  // namespace gpx
