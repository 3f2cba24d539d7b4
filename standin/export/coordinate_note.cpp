/*
 * Turns a drawing's list of UTM zones into a short name and a reading note; both take their zone
 * text from one helper, so they list the zones alike, in the vector's order.
 */
#include "standin/export/coordinate_note.h"

namespace standin {

namespace {

std::string ZoneList(const std::vector<UtmZone>& zones, bool withHemisphere) {
  std::string text;
  for (const UtmZone& zone : zones) {
    if (!text.empty()) text += ", ";
    text += ZoneName(zone);
    // A zone without a number stays a bare "none", with no hemisphere after it even when asked
    // for.
    if (!withHemisphere || !zone.numbered) continue;
    text += zone.south ? " (southern hemisphere, false northing 10 000 000 m)"
                       : " (northern hemisphere)";
  }
  return text;
}

}  // namespace

std::string ZoneName(const UtmZone& zone) {
  if (!zone.numbered) return "none";
  return std::to_string(zone.number) + (zone.south ? "S" : "N");
}

std::string CoordinateSystemName(const std::vector<UtmZone>& zones) {
  if (zones.empty()) return "WGS 84 / UTM";
  // Entries are counted, not compared: 32N given twice yields "UTM zones 32N, 32N". The + joins
  // text because ZoneList returns a std::string; the chosen literal is only a pointer.
  return (zones.size() == 1 ? "WGS 84 / UTM zone " : "WGS 84 / UTM zones ") +
         ZoneList(zones, false);
}

std::string CoordinateSystemComment(const std::vector<UtmZone>& zones) {
  const std::string units =
      "X is the easting and Y the northing in metres, on the WGS 84 ellipsoid; Z is the "
      "elevation in metres as the GPX file gives it.";
  if (zones.empty()) return "No positions. " + units;
  if (zones.size() == 1) return "UTM zone " + ZoneList(zones, true) + ". " + units;
  return "Each position in its own UTM zone: " + ZoneList(zones, true) +
         "; positions of different zones are not comparable. " + units;
}

}  // namespace standin
