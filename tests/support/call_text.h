// Core calls as text, "BlockAddPoint(B, 500000, 0)", spelled as the stand-in
// core spells its records: doubles in the shortest form that reads back
// exactly, texts quoted with \" \\ and \uXXXX escapes (standin/core/
// record_text.h), handles by the names the caller gives them.
#pragma once

#include <cstdint>
#include <string>

#include "standin/core/record_text.h"

namespace test_support {

inline std::string ArgumentText(const std::string& handleName) { return handleName; }
inline std::string ArgumentText(std::int32_t value) { return std::to_string(value); }
inline std::string ArgumentText(double value) { return standin::DoubleText(value); }
inline std::string ArgumentText(const char16_t* text) { return standin::QuotedText(text); }

// "operation(argument, argument, ...)".
template <typename... Arguments>
std::string CallText(const char* operation, const Arguments&... arguments) {
  std::string out = operation;
  out += '(';
  const char* separator = "";
  ((out += separator, out += ArgumentText(arguments), separator = ", "), ...);
  return out + ')';
}

}  // namespace test_support
