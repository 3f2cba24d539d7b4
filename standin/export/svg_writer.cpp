#include "standin/export/svg_writer.h"

#include <algorithm>
#include <cstddef>

#include "standin/core/path_text.h"
#include "standin/export/extents.h"
#include "standin/export/text_format.h"

namespace standin {

namespace {

constexpr double kContentSize = 1000;  // pixels for the larger side of the extents
constexpr double kMargin = 40;
constexpr double kScaleBarSpace = 40;  // below the drawing
constexpr double kMaxScaleBar = 200;   // pixels
constexpr double kLabelGap = 7;        // from the dot to the label
constexpr double kCharWidth = 7;       // a rough width of one 12-pixel character

std::string Px(double value) { return RoundedDecimal(value, 2); }

// Drawing metres to picture pixels: x to the right, y flipped so north is up.
class PixelMap {
 public:
  explicit PixelMap(const Extents& box)
      : box_(box), scale_(kContentSize / std::max({box.Width(), box.Height(), 1.0})) {}

  double X(double easting) const { return kMargin + (easting - box_.minX) * scale_; }
  double Y(double northing) const { return kMargin + (box_.maxY - northing) * scale_; }
  double scale() const { return scale_; }
  double contentWidth() const { return box_.Width() * scale_; }
  double contentHeight() const { return box_.Height() * scale_; }

 private:
  Extents box_;
  double scale_;  // pixels per metre
};

std::size_t CodePointCount(std::u16string_view text) {
  std::size_t count = 0;
  ForEachCodePoint(text, [&](char32_t) { ++count; });
  return count;
}

bool HasShownLabel(const Point& p) { return p.hasLabel && !p.label.empty(); }

double PictureWidth(const Drawing& drawing, const PixelMap& map) {
  double width = 2 * kMargin + map.contentWidth();
  for (const Point& p : drawing.points) {
    if (!IsPlaceable(p.x, p.y) || !HasShownLabel(p)) continue;
    const double labelEnd =
        map.X(p.x) + kLabelGap + kCharWidth * static_cast<double>(CodePointCount(p.label));
    width = std::max(width, labelEnd + kMargin);
  }
  return width;
}

std::size_t VertexCount(const Drawing& drawing) {
  std::size_t count = 0;
  for (const Polyline& line : drawing.polylines) count += line.vertices.size();
  return count;
}

void WriteHead(TextOut& svg, const Drawing& drawing, const Extents& box, double width,
               double height) {
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << Px(width)
      << "\" height=\"" << Px(height) << "\" viewBox=\"0 0 " << Px(width) << ' '
      << Px(height) << "\">\n"
      << "<title>" << XmlText(BaseName(drawing.name)) << "</title>\n"
      << "<desc>" << std::to_string(drawing.points.size()) << " waypoints, "
      << std::to_string(drawing.polylines.size()) << " track segments, "
      << std::to_string(VertexCount(drawing)) << " vertices";
  if (!box.empty) {
    svg << "; UTM easting " << RoundedDecimal(box.minX, 1) << " to "
        << RoundedDecimal(box.maxX, 1) << " m, northing " << RoundedDecimal(box.minY, 1)
        << " to " << RoundedDecimal(box.maxY, 1) << " m";
  }
  svg << "</desc>\n"
      << "<style>\n"
      << ".track{fill:none;stroke:#1f5fbf;stroke-width:2;stroke-linejoin:round;"
         "stroke-linecap:round}\n"
      << ".wpt{fill:#d62828;stroke:#ffffff;stroke-width:1}\n"
      << ".label{font-family:sans-serif;font-size:12px;fill:#222222}\n"
      << ".scale{fill:none;stroke:#222222;stroke-width:2}\n"
      << "</style>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
}

void WriteTracks(TextOut& svg, const Drawing& drawing, const PixelMap& map) {
  svg << "<g id=\"tracks\">\n";
  for (const Polyline& line : drawing.polylines) {
    bool first = true;
    for (const Vertex& v : line.vertices) {
      if (!IsPlaceable(v.x, v.y)) continue;
      svg << (first ? "<polyline class=\"track\" points=\"" : " ") << Px(map.X(v.x)) << ','
          << Px(map.Y(v.y));
      first = false;
    }
    if (!first) svg << "\"/>\n";
  }
  svg << "</g>\n";
}

void WriteWaypoints(TextOut& svg, const Drawing& drawing, const PixelMap& map) {
  svg << "<g id=\"waypoints\">\n";
  for (const Point& p : drawing.points) {
    if (!IsPlaceable(p.x, p.y)) continue;
    const double x = map.X(p.x), y = map.Y(p.y);
    svg << "<circle class=\"wpt\" cx=\"" << Px(x) << "\" cy=\"" << Px(y) << "\" r=\"4\"/>\n";
    if (!HasShownLabel(p)) continue;
    svg << "<text class=\"label\" x=\"" << Px(x + kLabelGap) << "\" y=\"" << Px(y + 4)
        << "\">" << XmlText(p.label) << "</text>\n";
  }
  svg << "</g>\n";
}

std::string LengthText(double metres) {
  if (metres >= 1000) return RoundedDecimal(metres / 1000, metres >= 10000 ? 0 : 1) + " km";
  return RoundedDecimal(metres, metres >= 1 ? 0 : 2) + " m";
}

void WriteScaleBar(TextOut& svg, const PixelMap& map) {
  const double metres = NiceStep(kMaxScaleBar / map.scale(), 0.01);
  const double length = metres * map.scale();
  const double x = kMargin, y = kMargin + map.contentHeight() + kScaleBarSpace - 10;
  svg << "<g id=\"scale-bar\">\n"
      << "<polyline class=\"scale\" points=\"" << Px(x) << ',' << Px(y - 6) << ' ' << Px(x)
      << ',' << Px(y) << ' ' << Px(x + length) << ',' << Px(y) << ' ' << Px(x + length)
      << ',' << Px(y - 6) << "\"/>\n"
      << "<text class=\"label\" x=\"" << Px(x + length + 6) << "\" y=\"" << Px(y + 4)
      << "\">" << LengthText(metres) << "</text>\n"
      << "</g>\n";
}

// An arrow pointing up with an N above it, in the top right corner.
void WriteNorthArrow(TextOut& svg, double width) {
  const double x = width - kMargin / 2, top = 18;
  svg << "<g id=\"north\">\n"
      << "<polygon points=\"" << Px(x) << ',' << Px(top) << ' ' << Px(x + 5) << ','
      << Px(top + 14) << ' ' << Px(x) << ',' << Px(top + 10) << ' ' << Px(x - 5) << ','
      << Px(top + 14) << "\" fill=\"#222222\"/>\n"
      << "<text class=\"label\" x=\"" << Px(x) << "\" y=\"" << Px(top - 3)
      << "\" text-anchor=\"middle\">N</text>\n"
      << "</g>\n";
}

}  // namespace

std::string XmlText(std::u16string_view text) {
  std::string out;
  ForEachCodePoint(text, [&](char32_t c) {
    switch (c) {
      case '&': out += "&amp;"; return;
      case '<': out += "&lt;"; return;
      case '>': out += "&gt;"; return;
      case '"': out += "&quot;"; return;
      case '\t': case '\n': case '\r': out.push_back(' '); return;
      default: break;
    }
    const bool allowed = c >= 0x20 && c != 0xFFFE && c != 0xFFFF;
    AppendUtf8(out, allowed ? c : char32_t{0xFFFD});
  });
  return out;
}

void WriteSvg(const Drawing& drawing, TextSink& sink) {
  const Extents box = DrawingExtents(drawing);
  const PixelMap map(box);
  const double width = PictureWidth(drawing, map);
  const double height = 2 * kMargin + map.contentHeight() + kScaleBarSpace;
  TextOut svg(sink);
  WriteHead(svg, drawing, box, width, height);
  WriteTracks(svg, drawing, map);
  WriteWaypoints(svg, drawing, map);
  if (!box.empty) {
    WriteScaleBar(svg, map);
    WriteNorthArrow(svg, width);
  }
  svg << "</svg>\n";
  svg.Flush();
}

}  // namespace standin
