#include "gpx/valid_position.h"

#include <cstddef>

#include "gpx/number_text.h"
#include "xml/xml_element.h"

namespace gpx {

namespace {

// A value the attribute look-up does not give: 64 characters or more.
bool TooLongToLookUp(const char16_t* value) {
  for (std::size_t length = 0; length != CXmlElement::kLookupValueLimit; ++length) {
    if (value[length] == 0) return false;
  }
  return true;
}

}  // namespace

bool ReadCoordinate(const char16_t* value, double& degrees) noexcept {
  if (value == nullptr || TooLongToLookUp(value)) return false;
  return ReadFiniteNumber(value, degrees);
}

}  // namespace gpx
