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

}  // namespace gpx
