#include "standin/export/dxf_writer.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "standin/export/extents.h"
#include "standin/export/ordered_pieces.h"
#include "standin/export/text_format.h"

namespace standin {

namespace {

constexpr std::size_t kMaxStringBytes = 255;
constexpr char kEol[] = "\r\n";  // DXF's own line end, whatever the platform

// Layer names and their colour numbers (the standard colour index).
constexpr char kWaypointLayer[] = "WAYPOINTS";
constexpr char kLabelLayer[] = "LABELS";
constexpr char kTrackLayer[] = "TRACKS";
constexpr int kRed = 1, kBlue = 5, kWhite = 7;

constexpr int kPolyline3d = 8;      // POLYLINE flag: a 3D polyline
constexpr int kVertex3d = 32;       // VERTEX flag: a vertex of a 3D polyline
constexpr int kCircleAndCross = 34; // $PDMODE: points shown as a circle with a cross

// One group: the code right-aligned in three columns, as CAD programs write
// it, then the value on its own line. Groups are put straight into a buffer;
// with a sink, the buffer goes to it in blocks, without one it collects all.
class GroupWriter {
 public:
  explicit GroupWriter(TextSink* sink) : sink_(sink) {}
  GroupWriter(const GroupWriter&) = delete;
  GroupWriter& operator=(const GroupWriter&) = delete;

  void Text(int code, std::string_view value) {
    char* p = Room(kCodeSpace + value.size() + 2);
    p = Code(p, code);
    p = std::copy(value.begin(), value.end(), p);
    Done(EndLine(p));
  }
  void Int(int code, int value) {
    char* p = Code(Room(kCodeSpace + 16), code);
    Done(EndLine(std::to_chars(p, p + 14, value).ptr));
  }
  void Real(int code, double value) {
    char* p = Code(Room(kCodeSpace + kDecimalSpace + 2), code);
    Done(EndLine(WriteExactDecimal(p, value)));
  }
  void Point(int firstCode, double x, double y, double z) {
    Real(firstCode, x);
    Real(firstCode + 10, y);
    Real(firstCode + 20, z);
  }
  void Point2(int firstCode, double x, double y) {
    Real(firstCode, x);
    Real(firstCode + 10, y);
  }
  // Text collected elsewhere, in order after everything written so far.
  void Append(std::string_view text) {
    if (sink_ != nullptr && text.size() >= kBlock) {
      Flush();
      sink_->Write(text);
      return;
    }
    Done(std::copy(text.begin(), text.end(), Room(text.size())));
  }
  // What was collected (without a sink), handed over whole.
  std::string TakeCollected() {
    buffer_.resize(used_);
    used_ = 0;
    return std::move(buffer_);
  }
  void Flush() {
    if (sink_ != nullptr && used_ != 0) sink_->Write(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

 private:
  static constexpr std::size_t kCodeSpace = 5;  // three columns and the line end
  static constexpr std::size_t kBlock = 1 << 16;

  // Room for `bytes` more at the end of the buffer.
  char* Room(std::size_t bytes) {
    if (buffer_.size() - used_ < bytes) {
      buffer_.resize(std::max(buffer_.size() * 2, used_ + bytes));
    }
    return buffer_.data() + used_;
  }
  void Done(char* end) {
    used_ = static_cast<std::size_t>(end - buffer_.data());
    if (sink_ != nullptr && used_ >= kBlock) Flush();
  }
  // Group codes of the entities written here are below 1000.
  static char* Code(char* p, int code) {
    p[0] = p[1] = ' ';
    for (int i = 2; i >= 0; --i) {
      p[i] = static_cast<char>('0' + code % 10);
      code /= 10;
      if (code == 0) break;
    }
    return EndLine(p + 3);
  }
  static char* EndLine(char* p) {
    p[0] = kEol[0];
    p[1] = kEol[1];
    return p + 2;
  }

  TextSink* sink_;
  std::string buffer_;
  std::size_t used_ = 0;
};

struct Layout {
  Extents box;
  double labelHeight;  // also the size of the point marks
};

Layout LayoutOf(const Drawing& drawing) {
  Layout layout;
  layout.box = DrawingExtents(drawing);
  const double span = std::max(layout.box.Width(), layout.box.Height());
  layout.labelHeight = NiceStep(span / 150, 1.0);
  return layout;
}

void WriteHeader(GroupWriter& dxf, const Layout& layout) {
  const Extents& box = layout.box;
  dxf.Text(0, "SECTION");
  dxf.Text(2, "HEADER");
  dxf.Text(9, "$ACADVER");
  dxf.Text(1, "AC1009");
  dxf.Text(9, "$DWGCODEPAGE");
  dxf.Text(3, "ANSI_1252");
  dxf.Text(9, "$INSBASE");
  dxf.Point(10, 0, 0, 0);
  dxf.Text(9, "$EXTMIN");
  dxf.Point(10, box.minX, box.minY, box.minZ);
  dxf.Text(9, "$EXTMAX");
  dxf.Point(10, box.maxX, box.maxY, box.maxZ);
  dxf.Text(9, "$LIMMIN");
  dxf.Point2(10, box.minX, box.minY);
  dxf.Text(9, "$LIMMAX");
  dxf.Point2(10, box.maxX, box.maxY);
  dxf.Text(9, "$CLAYER");
  dxf.Text(8, "0");
  dxf.Text(9, "$TEXTSIZE");
  dxf.Real(40, layout.labelHeight);
  dxf.Text(9, "$TEXTSTYLE");
  dxf.Text(7, "STANDARD");
  dxf.Text(9, "$PDMODE");
  dxf.Int(70, kCircleAndCross);
  dxf.Text(9, "$PDSIZE");
  dxf.Real(40, layout.labelHeight);
  dxf.Text(0, "ENDSEC");
}

// The active viewport, centred on the drawing, so that a CAD program opens it
// showing everything rather than the region around the origin.
void WriteViewportTable(GroupWriter& dxf, const Layout& layout) {
  const Extents& box = layout.box;
  const double height = std::max({box.Height() * 1.1, box.Width() * 1.1 / 1.5, 1.0});
  dxf.Text(0, "TABLE");
  dxf.Text(2, "VPORT");
  dxf.Int(70, 1);
  dxf.Text(0, "VPORT");
  dxf.Text(2, "*ACTIVE");
  dxf.Int(70, 0);
  dxf.Point2(10, 0, 0);
  dxf.Point2(11, 1, 1);
  dxf.Point2(12, box.minX + box.Width() / 2, box.minY + box.Height() / 2);
  dxf.Point2(13, 0, 0);
  dxf.Point2(14, 1, 1);
  dxf.Point2(15, 0, 0);
  dxf.Point(16, 0, 0, 1);
  dxf.Point(17, 0, 0, 0);
  dxf.Real(40, height);
  dxf.Real(41, 1.5);
  dxf.Real(42, 50);
  dxf.Real(43, 0);
  dxf.Real(44, 0);
  dxf.Real(50, 0);
  dxf.Real(51, 0);
  dxf.Int(71, 0);
  dxf.Int(72, 100);
  dxf.Int(73, 1);
  dxf.Int(74, 3);
  dxf.Int(75, 0);
  dxf.Int(76, 0);
  dxf.Int(77, 0);
  dxf.Int(78, 0);
  dxf.Text(0, "ENDTAB");
}

void WriteLinetypeTable(GroupWriter& dxf) {
  dxf.Text(0, "TABLE");
  dxf.Text(2, "LTYPE");
  dxf.Int(70, 1);
  dxf.Text(0, "LTYPE");
  dxf.Text(2, "CONTINUOUS");
  dxf.Int(70, 0);
  dxf.Text(3, "Solid line");
  dxf.Int(72, 65);
  dxf.Int(73, 0);
  dxf.Real(40, 0);
  dxf.Text(0, "ENDTAB");
}

void WriteLayer(GroupWriter& dxf, std::string_view name, int colour) {
  dxf.Text(0, "LAYER");
  dxf.Text(2, name);
  dxf.Int(70, 0);
  dxf.Int(62, colour);
  dxf.Text(6, "CONTINUOUS");
}

void WriteLayerTable(GroupWriter& dxf) {
  dxf.Text(0, "TABLE");
  dxf.Text(2, "LAYER");
  dxf.Int(70, 4);
  WriteLayer(dxf, "0", kWhite);
  WriteLayer(dxf, kWaypointLayer, kRed);
  WriteLayer(dxf, kLabelLayer, kWhite);
  WriteLayer(dxf, kTrackLayer, kBlue);
  dxf.Text(0, "ENDTAB");
}

void WriteStyleTable(GroupWriter& dxf, const Layout& layout) {
  dxf.Text(0, "TABLE");
  dxf.Text(2, "STYLE");
  dxf.Int(70, 1);
  dxf.Text(0, "STYLE");
  dxf.Text(2, "STANDARD");
  dxf.Int(70, 0);
  dxf.Real(40, 0);
  dxf.Real(41, 1);
  dxf.Real(50, 0);
  dxf.Int(71, 0);
  dxf.Real(42, layout.labelHeight);
  dxf.Text(3, "txt");
  dxf.Text(4, "");
  dxf.Text(0, "ENDTAB");
}

void WriteAppIdTable(GroupWriter& dxf) {
  dxf.Text(0, "TABLE");
  dxf.Text(2, "APPID");
  dxf.Int(70, 1);
  dxf.Text(0, "APPID");
  dxf.Text(2, "ACAD");
  dxf.Int(70, 0);
  dxf.Text(0, "ENDTAB");
}

void WriteTables(GroupWriter& dxf, const Layout& layout) {
  dxf.Text(0, "SECTION");
  dxf.Text(2, "TABLES");
  WriteViewportTable(dxf, layout);
  WriteLinetypeTable(dxf);
  WriteLayerTable(dxf);
  WriteStyleTable(dxf, layout);
  WriteAppIdTable(dxf);
  dxf.Text(0, "ENDSEC");
  dxf.Text(0, "SECTION");
  dxf.Text(2, "BLOCKS");
  dxf.Text(0, "ENDSEC");
}

void WriteWaypoint(GroupWriter& dxf, const Point& point, const Layout& layout) {
  if (!IsPlaceable(point.x, point.y)) return;
  const double z = ShownElevation(point.hasElevation, point.elevation);
  dxf.Text(0, "POINT");
  dxf.Text(8, kWaypointLayer);
  dxf.Point(10, point.x, point.y, z);
  if (!point.hasLabel || point.label.empty()) return;
  // Left-aligned on a base line a little below the point, so that the
  // letters stand to its right, level with it.
  const double h = layout.labelHeight;
  dxf.Text(0, "TEXT");
  dxf.Text(8, kLabelLayer);
  dxf.Point(10, point.x + 0.8 * h, point.y - 0.35 * h, z);
  dxf.Real(40, h);
  dxf.Text(1, DxfText(point.label));
}

bool IsDrawable(const Polyline& line) {
  return std::any_of(line.vertices.begin(), line.vertices.end(),
                     [](const Vertex& v) { return IsPlaceable(v.x, v.y); });
}

// A run of the vertices of one drawable polyline, with the POLYLINE head
// before the first of them and the SEQEND after the last.
struct TrackPiece {
  const Polyline* line;
  std::size_t begin, end;
};

// Vertices per piece: large enough that a piece is worth a thread, small
// enough that a few pieces in flight take little memory.
constexpr std::size_t kPieceVertices = 1 << 13;
constexpr std::size_t kMaxWorkers = 8;

std::vector<TrackPiece> TrackPieces(const Drawing& drawing) {
  std::vector<TrackPiece> pieces;
  for (const Polyline& line : drawing.polylines) {
    if (!IsDrawable(line)) continue;
    const std::size_t count = line.vertices.size();
    for (std::size_t begin = 0; begin < count; begin += kPieceVertices)
      pieces.push_back(TrackPiece{&line, begin, std::min(count, begin + kPieceVertices)});
  }
  return pieces;
}

void WriteTrackPiece(GroupWriter& dxf, const TrackPiece& piece) {
  const std::vector<Vertex>& vertices = piece.line->vertices;
  if (piece.begin == 0) {
    dxf.Text(0, "POLYLINE");
    dxf.Text(8, kTrackLayer);
    dxf.Int(66, 1);  // vertices follow
    dxf.Point(10, 0, 0, 0);
    dxf.Int(70, kPolyline3d);
  }
  for (std::size_t i = piece.begin; i < piece.end; ++i) {
    const Vertex& v = vertices[i];
    if (!IsPlaceable(v.x, v.y)) continue;
    dxf.Text(0, "VERTEX");
    dxf.Text(8, kTrackLayer);
    dxf.Point(10, v.x, v.y, ShownElevation(v.hasElevation, v.elevation));
    dxf.Int(70, kVertex3d);
  }
  if (piece.end == vertices.size()) {
    dxf.Text(0, "SEQEND");
    dxf.Text(8, kTrackLayer);
  }
}

// The tracks are most of a large drawing's text, and turning coordinates
// into shortest decimals is most of that work: their pieces are formatted on
// worker threads and written in order.
void WriteTracks(GroupWriter& dxf, const Drawing& drawing) {
  const std::vector<TrackPiece> pieces = TrackPieces(drawing);
  WriteInOrder(
      pieces.size(), WorkerThreads(kMaxWorkers),
      [&pieces](std::size_t i) {
        GroupWriter text(nullptr);
        WriteTrackPiece(text, pieces[i]);
        return text.TakeCollected();
      },
      [&dxf](std::string_view text) { dxf.Append(text); });
}

void WriteEntities(GroupWriter& dxf, const Drawing& drawing, const Layout& layout) {
  dxf.Text(0, "SECTION");
  dxf.Text(2, "ENTITIES");
  for (const Point& point : drawing.points) WriteWaypoint(dxf, point, layout);
  WriteTracks(dxf, drawing);
  dxf.Text(0, "ENDSEC");
}

void AppendEscape(std::string& out, char16_t unit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\U+";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
}

}  // namespace

std::string DxfText(std::u16string_view label) {
  std::string out;
  std::string piece;
  bool full = false;  // once a character does not fit, the rest is dropped
  ForEachCodePoint(label, [&](char32_t c) {
    if (full) return;
    piece.clear();
    if (c < 0x20 || c == 0x7F) {
      piece.push_back(' ');
    } else if (c < 0x7F && c != '\\') {
      piece.push_back(static_cast<char>(c));
    } else if (c < 0x10000) {
      AppendEscape(piece, static_cast<char16_t>(c));
    } else {
      // Outside the Basic Multilingual Plane: its two UTF-16 units.
      const char32_t v = c - 0x10000;
      AppendEscape(piece, static_cast<char16_t>(0xD800 + (v >> 10)));
      AppendEscape(piece, static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
    full = out.size() + piece.size() > kMaxStringBytes;
    if (!full) out += piece;
  });
  return out;
}

void WriteDxf(const Drawing& drawing, TextSink& sink) {
  const Layout layout = LayoutOf(drawing);
  GroupWriter dxf(&sink);
  WriteHeader(dxf, layout);
  WriteTables(dxf, layout);
  WriteEntities(dxf, drawing, layout);
  dxf.Text(0, "EOF");
  dxf.Flush();
}

}  // namespace standin
