// Random GPX-like documents for differential tests and the fuzz seeds: the
// six element names the walk acts on, nested in one another and among other
// names, with coordinates (missing, long, odd), text and mixed content,
// CDATA, comments, processing instructions, and the malformed markup the
// reader passes over or refuses: unclosed and mismatched tags, stray end
// tags, '<' inside attribute text, slashes, line breaks and control
// characters, documents cut anywhere.
//
// The same seed always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/splitmix64.h"

namespace random_gpx {

// splitmix64, with the draws the writer needs.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : random_(seed) {}
  std::uint64_t Next() { return random_.Next(); }
  // 0 .. n-1
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }
  bool OneIn(std::uint32_t n) { return Below(n) == 0; }

 private:
  test_support::Random random_;
};

class Writer {
 public:
  explicit Writer(std::uint64_t seed) : rng_(seed) {}

  std::string Document() {
    out_.clear();
    if (!rng_.OneIn(4)) out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::uint32_t tops = rng_.OneIn(5) ? 1 + rng_.Below(3) : 1;
    for (std::uint32_t k = 0; k < tops; ++k) Element(0);
    if (rng_.OneIn(3)) Text();
    if (rng_.OneIn(6)) out_.resize(rng_.Below(static_cast<std::uint32_t>(out_.size()) + 1));  // cut
    return out_;
  }

 private:
  static constexpr const char* kNames[] = {"trkpt", "ele", "trkseg", "wpt",     "time",
                                           "name",  "trk", "gpx",    "desc",    "rte",
                                           "rtept", "x",   "Wpt",    "gpx:wpt", "extensions"};
  static constexpr std::uint32_t kNameCount = sizeof kNames / sizeof kNames[0];

  const char* PickName() {
    // The six the walk acts on, more often than the others.
    static constexpr const char* kActed[] = {"trkpt", "ele", "trkseg", "wpt", "time", "name"};
    return rng_.OneIn(2) ? kActed[rng_.Below(6)] : kNames[rng_.Below(kNameCount)];
  }

  std::string Number() {
    static constexpr const char* kNumbers[] = {
        "48.1", "-33.8688", "16.3725", "0", "-0", "  12.5  ", "1e3", "abc", "", "181", "-90", "3.",
        ".5", "59.9398", "30.3146", "7,5", "nan",
        // On the bounds of the globe, past them, and no finite number.
        "90", "-180", "200", "1e400", "inf"};
    if (rng_.OneIn(20)) return std::string(64 + rng_.Below(4), '1');  // too long for a lookup
    return kNumbers[rng_.Below(sizeof kNumbers / sizeof kNumbers[0])];
  }

  void Attributes() {
    const std::uint32_t count = rng_.Below(4);
    for (std::uint32_t k = 0; k < count; ++k) {
      static constexpr const char* kAttrs[] = {"lat", "lon", "lat", "lon", "id", "lat ", "LAT"};
      out_ += rng_.OneIn(8) ? "\n  " : " ";
      out_ += kAttrs[rng_.Below(sizeof kAttrs / sizeof kAttrs[0])];
      out_ += rng_.OneIn(10) ? " = " : "=";
      const char quote = rng_.OneIn(4) ? '\'' : '"';
      out_ += quote;
      out_ += Number();
      if (rng_.OneIn(25)) out_ += "/>";  // a slash pair inside a value
      out_ += quote;
    }
    if (rng_.OneIn(30)) out_ += " <x>";  // '<' inside attribute text
    if (rng_.OneIn(40)) out_ += " a/b";
  }

  void Text() {
    switch (rng_.Below(12)) {
      case 0:
        out_ += "\n    ";
        break;
      case 1:
        out_ += Number();
        break;
      case 2:
        out_ += "Caf\xC3\xA9 &amp; Bar";
        break;
      case 3:
        out_ += "\xD0\x93\xD0\xBE\xD1\x81 \xF0\x9F\x97\xBC";
        break;
      case 4:
        out_ += "<![CDATA[a <b> & ]]]>";
        break;
      case 5:
        out_ += "<!-- a comment -- -->";
        break;
      case 6:
        out_ += "<?pi ?? ?>";
        break;
      case 7:
        out_ += "2024-06-01T08:00:00Z";
        break;
      case 8:
        out_ += "\r\n\t x\x01y";
        break;
      case 9:
        out_ += std::string(1 + rng_.Below(300), "a\xC3\xA9&"[rng_.Below(3)]);
        break;
      case 10:
        out_ += "&lt;&#233;&#x1F5FC;&bogus;";
        break;
      default:
        out_ += " text ";
        break;
    }
  }

  void Element(int depth) {
    const std::string name = PickName();
    if (rng_.OneIn(15)) {
      out_ += "<" + name + "/>";  // leaves no trace
      return;
    }
    out_ += "<" + name;
    const bool spaced = rng_.OneIn(2);
    if (spaced) Attributes();
    if (rng_.OneIn(10)) {
      out_ += spaced ? "/>" : " />";
      return;
    }
    out_ += ">";
    const std::uint32_t parts = depth > 7 ? 0 : rng_.Below(depth < 2 ? 6 : 4);
    for (std::uint32_t k = 0; k < parts; ++k) {
      if (rng_.OneIn(3)) {
        Text();
      } else {
        Element(depth + 1);
      }
    }
    if (rng_.OneIn(4)) Text();   // mixed content after the children
    if (rng_.OneIn(40)) return;  // never closed
    if (rng_.OneIn(40)) out_ += "</" + std::string(PickName()) + ">";  // stray or mismatched
    out_ += "</" + name + ">";
  }

  Rng rng_;
  std::string out_;
};

// A document of one segment of `points` track points, each with its ele.
inline std::string LongSegment(std::uint32_t points) {
  std::string out = "<gpx><trk><trkseg>\n";
  for (std::uint32_t k = 0; k < points; ++k) {
    out += "<trkpt lat=\"" + std::to_string(46.5 + k * 1e-5) + "\" lon=\"" +
           std::to_string(7.5 + k * 1e-5) + "\"><ele>" + std::to_string(k % 1000) +
           "</ele></trkpt>\n";
  }
  return out + "</trkseg></trk></gpx>\n";
}

}  // namespace random_gpx
