#include "standin/export/svg_writer.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "standin/core/path_text.h"
#include "standin/export/coordinate_note.h"
#include "standin/export/extents.h"
#include "standin/export/simplify.h"
#include "standin/export/text_format.h"

namespace standin {

namespace {

constexpr double kContentSize = 1000;  // pixels for the larger side of the extents
constexpr double kMargin = 40;
// The narrowest the drawing's part of the picture gets, so that a drawing
// of one point or one north-south line still has room for the scale bar.
constexpr double kMinContentWidth = 320;
constexpr double kScaleBarSpace = 40;   // below the drawing
constexpr double kMaxScaleBar = 200;    // pixels
constexpr double kScaleLabelRoom = 70;  // right of the bar, for "2000 km"
constexpr double kDotRadius = 4;
constexpr double kLabelGap = 7;  // from the dot's centre to the label
constexpr double kFontSize = 12;
constexpr double kAscent = 12, kDescent = 3;  // of the 12-pixel font's line, rounded up
constexpr double kEdge = 2;                   // labels keep this far from the picture's edge

std::string Px(double value) { return RoundedDecimal(value, 2); }

// Drawing metres to picture pixels: x to the right, y flipped so north is up.
// The scale depends on the extents only; the drawing stands centred in a
// part of the picture at least kMinContentWidth wide.
class PixelMap {
 public:
  explicit PixelMap(const Extents& box)
      : box_(box),
        scale_((kContentSize / 2) / std::max({box.HalfWidth(), box.HalfHeight(), 0.5})),
        left_(kMargin + std::max(0.0, (kMinContentWidth - box.HalfWidth() * (2 * scale_)) / 2)) {}

  // In halves, the same numbers as whole, and finite where a distance
  // between coordinates near the largest double is not.
  double X(double easting) const { return left_ + (easting / 2 - box_.minX / 2) * (2 * scale_); }
  double Y(double northing) const {
    return kMargin + (box_.maxY / 2 - northing / 2) * (2 * scale_);
  }
  double scale() const { return scale_; }
  double contentWidth() const {
    return std::max(box_.HalfWidth() * (2 * scale_), kMinContentWidth);
  }
  double contentHeight() const { return box_.HalfHeight() * (2 * scale_); }
  double pictureWidth() const { return 2 * kMargin + contentWidth(); }
  double pictureHeight() const { return 2 * kMargin + contentHeight() + kScaleBarSpace; }

 private:
  Extents box_;
  double scale_;  // pixels per metre
  double left_;   // where the extents' west edge is drawn
};

bool HasShownLabel(const Point& p) { return p.hasLabel && !p.label.empty(); }

std::size_t VertexCount(const Drawing& drawing) {
  std::size_t count = 0;
  for (const Polyline& line : drawing.polylines) count += line.vertices.size();
  return count;
}

// "1 waypoint", "2 waypoints": the count and the noun for it.
std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

struct Box {
  double left, top, right, bottom;
  bool Overlaps(const Box& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
  bool Inside(const Box& outer) const {
    return left >= outer.left && right <= outer.right && top >= outer.top && bottom <= outer.bottom;
  }
};

// The boxes taken so far (dots, labels, the scale bar, the north arrow), in
// a grid of cells so that a picture of many thousands of waypoints is
// placed quickly.
class TakenSpace {
 public:
  TakenSpace(double width, double height)
      : columns_(Cell(width) + 1), rows_(Cell(height) + 1), cells_(columns_ * rows_) {}

  bool IsFree(const Box& box) const {
    bool free = true;
    ForCells(box, [&](std::size_t cell) {
      for (std::size_t i : cells_[cell]) free = free && !boxes_[i].Overlaps(box);
    });
    return free;
  }
  void Take(const Box& box) {
    boxes_.push_back(box);
    ForCells(box, [&](std::size_t cell) { cells_[cell].push_back(boxes_.size() - 1); });
  }

 private:
  static constexpr double kCellSize = 64;
  static std::size_t Cell(double at) {
    return at <= 0 ? 0 : static_cast<std::size_t>(at / kCellSize);
  }
  template <typename Visit>
  void ForCells(const Box& box, Visit visit) const {
    const std::size_t lastColumn = std::min(Cell(box.right), columns_ - 1);
    const std::size_t lastRow = std::min(Cell(box.bottom), rows_ - 1);
    for (std::size_t row = std::min(Cell(box.top), rows_ - 1); row <= lastRow; ++row)
      for (std::size_t column = std::min(Cell(box.left), columns_ - 1); column <= lastColumn;
           ++column)
        visit(row * columns_ + column);
  }

  std::size_t columns_, rows_;
  std::vector<std::vector<std::size_t>> cells_;
  std::vector<Box> boxes_;
};

enum class Anchor { kStart, kMiddle, kEnd };

// Where a label goes: its text position and the box its letters take.
struct LabelPlace {
  double x, y;  // of the text's base line
  Anchor anchor;
  Box box;
};

// The places tried for a label, best first: right of the dot, left of it,
// above and below it.
std::vector<LabelPlace> LabelPlaces(double x, double y, double width) {
  auto place = [&](double tx, double ty, Anchor anchor) {
    const double left = anchor == Anchor::kStart ? tx
                        : anchor == Anchor::kEnd ? tx - width
                                                 : tx - width / 2;
    return LabelPlace{tx, ty, anchor, Box{left, ty - kAscent, left + width, ty + kDescent}};
  };
  return {place(x + kLabelGap, y + 4, Anchor::kStart), place(x - kLabelGap, y + 4, Anchor::kEnd),
          place(x, y - kLabelGap - kDescent, Anchor::kMiddle),
          place(x, y + kLabelGap + kAscent, Anchor::kMiddle)};
}

// The boxes of the scale bar with its text, and of the north arrow.
Box ScaleBarBox(const PixelMap& map, double length);
Box NorthArrowBox(const PixelMap& map);
double ScaleBarMetres(const PixelMap& map);

// For each waypoint, where its label goes, or nothing: a label is left out
// where it would cover another label, a dot, the scale bar or the north
// arrow, or stick out of the picture.
std::vector<std::optional<LabelPlace>> PlaceLabels(const Drawing& drawing, const PixelMap& map,
                                                   bool withScaleBar) {
  const Box picture{kEdge, kEdge, map.pictureWidth() - kEdge, map.pictureHeight() - kEdge};
  TakenSpace taken(map.pictureWidth(), map.pictureHeight());
  if (withScaleBar) {
    taken.Take(ScaleBarBox(map, ScaleBarMetres(map) * map.scale()));
    taken.Take(NorthArrowBox(map));
  }
  const double r = kDotRadius + 1;  // with its outline
  for (const Point& p : drawing.points) {
    if (!IsPlaceable(p.x, p.y)) continue;
    const double x = map.X(p.x), y = map.Y(p.y);
    taken.Take(Box{x - r, y - r, x + r, y + r});
  }
  std::vector<std::optional<LabelPlace>> places(drawing.points.size());
  for (std::size_t i = 0; i < drawing.points.size(); ++i) {
    const Point& p = drawing.points[i];
    if (!IsPlaceable(p.x, p.y) || !HasShownLabel(p)) continue;
    const double width = LabelWidth(p.label);
    for (const LabelPlace& place : LabelPlaces(map.X(p.x), map.Y(p.y), width)) {
      if (place.box.Inside(picture) && taken.IsFree(place.box)) {
        taken.Take(place.box);
        places[i] = place;
        break;
      }
    }
  }
  return places;
}

void WriteHead(TextOut& svg, const Drawing& drawing, const DrawingNotes& notes, const Extents& box,
               double width, double height) {
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << Px(width)
      << "\" height=\"" << Px(height) << "\" viewBox=\"0 0 " << Px(width) << ' ' << Px(height)
      << "\">\n"
      << "<title>" << XmlText(BaseName(drawing.name)) << "</title>\n"
      << "<desc>" << Counted(drawing.points.size(), "waypoint", "waypoints") << ", "
      << Counted(drawing.polylines.size(), "track segment", "track segments") << ", "
      << Counted(VertexCount(drawing), "vertex", "vertices");
  if (!box.empty) {
    svg << "; UTM easting " << RoundedDecimal(box.minX, 1) << " to " << RoundedDecimal(box.maxX, 1)
        << " m, northing " << RoundedDecimal(box.minY, 1) << " to " << RoundedDecimal(box.maxY, 1)
        << " m";
  }
  svg << "; " << CoordinateSystemName(notes.zones) << ": " << CoordinateSystemComment(notes.zones)
      << "</desc>\n"
      << "<style>\n"
      << ".track{fill:none;stroke:#1f5fbf;stroke-width:2;stroke-linejoin:round;"
         "stroke-linecap:round}\n"
      << ".wpt{fill:#d62828;stroke:#ffffff;stroke-width:1}\n"
      << ".label{font-family:sans-serif;font-size:12px;fill:#222222}\n"
      << ".scale{fill:none;stroke:#222222;stroke-width:2}\n"
      << "</style>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
}

// Each track thinned for the picture: every vertex left out is within a
// quarter pixel of the line drawn (the tolerance leaves room for the 0.01
// pixel rounding of the coordinates written), so a file of millions of
// track points gives a picture that a browser draws at once. The DXF keeps
// every vertex.
constexpr double kTrackTolerance = 0.25 - 0.01;

void WriteTracks(TextOut& svg, const Drawing& drawing, const PixelMap& map) {
  svg << "<g id=\"tracks\">\n";
  std::vector<PlanePoint> line;
  for (const Polyline& polyline : drawing.polylines) {
    line.clear();
    for (const Vertex& v : polyline.vertices) {
      if (IsPlaceable(v.x, v.y)) line.push_back({map.X(v.x), map.Y(v.y)});
    }
    if (line.empty()) continue;
    const std::vector<bool> kept = KeptPoints(line, kTrackTolerance);
    svg << "<polyline class=\"track\" points=\"";
    bool first = true;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (!kept[i]) continue;
      if (!first) svg << ' ';
      svg << Px(line[i].x) << ',' << Px(line[i].y);
      first = false;
    }
    svg << "\"/>\n";
  }
  svg << "</g>\n";
}

// Each waypoint a dot, with its label as the dot's title (shown when the
// pointer rests on it) and, where there is room, as text beside it.
void WriteWaypoints(TextOut& svg, const Drawing& drawing, const PixelMap& map,
                    const std::vector<std::optional<LabelPlace>>& places) {
  static constexpr const char* kAnchors[] = {"", " text-anchor=\"middle\"", " text-anchor=\"end\""};
  const std::string radius = RoundedDecimal(kDotRadius, 0);
  svg << "<g id=\"waypoints\">\n";
  for (std::size_t i = 0; i < drawing.points.size(); ++i) {
    const Point& p = drawing.points[i];
    if (!IsPlaceable(p.x, p.y)) continue;
    svg << "<circle class=\"wpt\" cx=\"" << Px(map.X(p.x)) << "\" cy=\"" << Px(map.Y(p.y))
        << "\" r=\"" << radius << '"';
    if (!HasShownLabel(p)) {
      svg << "/>\n";
      continue;
    }
    const std::string text = XmlText(p.label);
    svg << "><title>" << text << "</title></circle>\n";
    if (!places[i]) continue;
    const LabelPlace& place = *places[i];
    svg << "<text class=\"label\" x=\"" << Px(place.x) << "\" y=\"" << Px(place.y) << '"'
        << kAnchors[static_cast<int>(place.anchor)] << '>' << text << "</text>\n";
  }
  svg << "</g>\n";
}

std::string LengthText(double metres) {
  if (metres >= 1000) return RoundedDecimal(metres / 1000, metres >= 10000 ? 0 : 1) + " km";
  return RoundedDecimal(metres, metres >= 1 ? 0 : 2) + " m";
}

// The bar's length: a round number of metres that spans at most 200 pixels
// and leaves room for its text within the picture.
double ScaleBarMetres(const PixelMap& map) {
  const double room = std::min(kMaxScaleBar, map.contentWidth() - kScaleLabelRoom);
  return NiceStep(room / map.scale(), 0.01);
}

double ScaleBarY(const PixelMap& map) {
  return kMargin + map.contentHeight() + kScaleBarSpace - 10;
}

Box ScaleBarBox(const PixelMap& map, double length) {
  const double y = ScaleBarY(map);
  return Box{kMargin - 1, y - kAscent, kMargin + length + kScaleLabelRoom, y + kDescent + 1};
}

void WriteScaleBar(TextOut& svg, const PixelMap& map) {
  const double metres = ScaleBarMetres(map);
  const double length = metres * map.scale();
  const double x = kMargin, y = ScaleBarY(map);
  svg << "<g id=\"scale-bar\">\n"
      << "<polyline class=\"scale\" points=\"" << Px(x) << ',' << Px(y - 6) << ' ' << Px(x) << ','
      << Px(y) << ' ' << Px(x + length) << ',' << Px(y) << ' ' << Px(x + length) << ',' << Px(y - 6)
      << "\"/>\n"
      << "<text class=\"label\" x=\"" << Px(x + length + 6) << "\" y=\"" << Px(y + 4) << "\">"
      << LengthText(metres) << "</text>\n"
      << "</g>\n";
}

constexpr double kNorthTop = 18;

Box NorthArrowBox(const PixelMap& map) {
  const double x = map.pictureWidth() - kMargin / 2;
  return Box{x - 6, kNorthTop - 3 - kAscent, x + 6, kNorthTop + 15};
}

// An arrow pointing up with an N above it, in the top right corner.
void WriteNorthArrow(TextOut& svg, const PixelMap& map) {
  const double x = map.pictureWidth() - kMargin / 2, top = kNorthTop;
  svg << "<g id=\"north\">\n"
      << "<polygon points=\"" << Px(x) << ',' << Px(top) << ' ' << Px(x + 5) << ',' << Px(top + 14)
      << ' ' << Px(x) << ',' << Px(top + 10) << ' ' << Px(x - 5) << ',' << Px(top + 14)
      << "\" fill=\"#222222\"/>\n"
      << "<text class=\"label\" x=\"" << Px(x) << "\" y=\"" << Px(top - 3)
      << "\" text-anchor=\"middle\">N</text>\n"
      << "</g>\n";
}

}  // namespace

std::string XmlText(std::u16string_view text) {
  std::string out;
  ForEachCodePoint(text, [&](char32_t c) {
    switch (c) {
      case '&':
        out += "&amp;";
        return;
      case '<':
        out += "&lt;";
        return;
      case '>':
        out += "&gt;";
        return;
      case '"':
        out += "&quot;";
        return;
      case '\t':
      case '\n':
      case '\r':
        out.push_back(' ');
        return;
      default:
        break;
    }
    const bool allowed = c >= 0x20 && c != 0xFFFE && c != 0xFFFF;
    AppendUtf8(out, allowed ? c : char32_t{0xFFFD});
  });
  return out;
}

double LabelWidth(std::u16string_view text) {
  double width = 0;
  ForEachCodePoint(text, [&](char32_t c) {
    if (c >= 0x300 && c < 0x370) return;  // combining marks
    const bool wide = (c >= 0x1100 && c < 0x1200) || (c >= 0x2E80 && c < 0xA4D0) ||
                      (c >= 0xAC00 && c < 0xD7A4) || (c >= 0xF900 && c < 0xFB00) ||
                      (c >= 0xFE30 && c < 0xFE70) || (c >= 0xFF00 && c < 0xFF61) ||
                      (c >= 0xFFE0 && c < 0xFFE7) || c >= 0x1F000;
    const bool broad = c == 'm' || c == 'w' || c == 'M' || c == 'W' || c == '@' || c == '%' ||
                       (c >= 0x2000 && c < 0x2E80);
    const bool capital =
        (c >= 'A' && c <= 'Z') || (c >= 0x400 && c < 0x530) || (c >= 0xC0 && c < 0x250);
    width += wide ? kFontSize : broad ? 11.0 : capital ? 9.0 : 7.0;
  });
  return width;
}

void WriteSvg(const Drawing& drawing, TextSink& sink) { WriteSvg(drawing, DrawingNotes{}, sink); }

void WriteSvg(const Drawing& drawing, const DrawingNotes& notes, TextSink& sink) {
  const Extents box = DrawingExtents(drawing);
  const PixelMap map(box);
  const std::vector<std::optional<LabelPlace>> places = PlaceLabels(drawing, map, !box.empty);
  TextOut svg(sink);
  WriteHead(svg, drawing, notes, box, map.pictureWidth(), map.pictureHeight());
  WriteTracks(svg, drawing, map);
  WriteWaypoints(svg, drawing, map, places);
  if (!box.empty) {
    WriteScaleBar(svg, map);
    WriteNorthArrow(svg, map);
  }
  svg << "</svg>\n";
  svg.Flush();
}

}  // namespace standin
