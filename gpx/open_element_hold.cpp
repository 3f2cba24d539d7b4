#include "gpx/open_element_hold.h"

#include <iterator>

#include "xml/xml_parser.h"

namespace gpx {

namespace {

// 0 for a name that compares equal to "lat" as the tree's names do (up to
// the first NUL of either), 1 for "lon", -1 for any other.
int CoordinateNamed(const char16_t* name, std::size_t length) noexcept {
  if (length < 3 || name[0] != u'l' || (length > 3 && name[3] != 0)) return -1;
  if (name[1] == u'a' && name[2] == u't') return static_cast<int>(Coordinate::kLatitude);
  if (name[1] == u'o' && name[2] == u'n') return static_cast<int>(Coordinate::kLongitude);
  return -1;
}

}  // namespace

bool HoldFirstCoordinates(CXmlParser& parser, std::uint8_t& held,
                          PlainStack<char16_t>& values) noexcept {
  constexpr std::uint8_t kBoth = 3;
  const char16_t* position = parser.attrText;
  while (held != kBoth) {
    xml::AttrSpan span;
    const std::int32_t consumed = CXmlParser::FindAttr(position, span);
    if (consumed == 0) return true;
    const char16_t* name = span.name;
    std::size_t nameLen = static_cast<std::size_t>(span.nameLen);
    char16_t decoded[CXmlParser::kTokNameSize];
    if (!span.plain) {
      // As the tree's attributes are decoded: the name, then the value.
      parser.NextAttr(position);
      nameLen = static_cast<std::size_t>(Utf8ToWide(parser.tokName));
      nameLen = nameLen < std::size(decoded) - 1 ? nameLen : std::size(decoded) - 1;
      std::memcpy(decoded, convBuffer, nameLen * sizeof(char16_t));
      name = decoded;
    }
    const int which = CoordinateNamed(name, nameLen);
    if (which >= 0 && (held & (1u << which)) == 0) {
      const char16_t* value = span.value;
      auto valueLen = static_cast<std::uint32_t>(span.valueLen);
      if (!span.plain) {
        valueLen = static_cast<std::uint32_t>(Utf8ToWide(parser.tokValue));
        value = convBuffer;
      }
      if (valueLen > kValueHeld) valueLen = kValueHeld;
      char16_t* const into = values.Extend(3 + std::size_t{valueLen});
      if (into == nullptr) return false;
      into[0] = static_cast<char16_t>(which);
      into[1] = static_cast<char16_t>(valueLen);
      for (std::uint32_t k = 0; k != valueLen; ++k) into[2 + k] = value[k];
      into[2 + valueLen] = 0;
      held = static_cast<std::uint8_t>(held | (1u << which));
    }
    position += consumed;
  }
  return true;
}

bool HeldElement::Number(double& value) const noexcept {
  if (number != nullptr) return number->Finite(value);
  if (numberText == nullptr) return false;
  // The usual number as the usual track point reads it; any other as its
  // text would arrive, in one piece.
  if (ReadPlainNumber(numberText, value)) return true;
  NumberInPieces text;
  text.Take(numberText, numberText + numberLength);
  return text.Finite(value);
}

}  // namespace gpx
