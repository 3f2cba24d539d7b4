// How records of calls spell their arguments.
#pragma once

#include <string>

namespace standin {

// The shortest decimal form that reads back as exactly `value`: plain
// ("500000", "0.30000000000000004") up to 24 characters, else with an
// exponent ("5e-324", "1.7976931348623157e+308").
std::string DoubleText(double value);

// `text` in double quotes; ", \ and UTF-16 units outside U+0020..U+007E are
// escaped (\" \\ \uXXXX). A null pointer gives "null".
std::string QuotedText(const char16_t* text);

}  // namespace standin
