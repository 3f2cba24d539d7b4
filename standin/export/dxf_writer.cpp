#include "standin/export/dxf_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "standin/export/coordinate_note.h"
#include "standin/export/extents.h"
#include "standin/export/ordered_pieces.h"
#include "standin/export/text_format.h"

namespace standin {

namespace {

// Release 2007: text in UTF-8, so that every label goes whole, in any
// script. Its code page in the name CAD programs use for UTF-8.
constexpr char kDxfVersion[] = "AC1021";
constexpr char kCodePage[] = "ANSI_65001";
// A label's text goes in strings of at most 250 bytes (readers' limit for
// the pieces of a multi-line text), 4096 bytes at most in all: far more than
// the 256 characters the plug-in gives.
constexpr std::size_t kTextPieceBytes = 250;
constexpr std::size_t kMaxLabelBytes = 4096;
constexpr char kEol[] = "\r\n";  // DXF's own line end, whatever the platform

// Layer names and their colour numbers (the standard colour index).
constexpr char kWaypointLayer[] = "WAYPOINTS";
constexpr char kLabelLayer[] = "LABELS";
constexpr char kTrackLayer[] = "TRACKS";
constexpr int kRed = 1, kBlue = 5, kWhite = 7;
constexpr char kContinuous[] = "CONTINUOUS";
constexpr char kModelSpace[] = "*Model_Space";
constexpr char kPaperSpace[] = "*Paper_Space";
constexpr char kLabelFont[] = "txt";
// A block, inserted nowhere, that a user can place as a legend: the
// coordinate system in words.
constexpr char kLegendBlockName[] = "COORDINATE_SYSTEM";
constexpr int kTopLeft = 1;  // MTEXT attachment point

constexpr int kPolyline3d = 8;       // POLYLINE flag: a 3D polyline
constexpr int kVertex3d = 32;        // VERTEX flag: a vertex of a 3D polyline
constexpr int kCircleAndCross = 34;  // $PDMODE: points shown as a circle with a cross
constexpr int kMiddleLeft = 4;       // MTEXT attachment point
constexpr int kLeftToRight = 1;      // MTEXT drawing direction
constexpr int kMetres = 6;           // $INSUNITS
constexpr int kMetric = 1;           // $MEASUREMENT

constexpr double kSpanPerLabelHeight = 60;
constexpr double kSmallestLabelHeight = 0.1;
constexpr double kMarkRadius = 0.3;  // of the label height

bool HasLabel(const Point& point) { return point.hasLabel && !point.label.empty(); }

struct VertexFrame;

// One group: the code right-aligned in three columns, as CAD programs write
// it, then the value on its own line. Groups are put straight into a buffer;
// with a sink, the buffer goes to it in blocks, without one it collects a
// piece's text.
class GroupWriter {
 public:
  explicit GroupWriter(TextSink& sink) : sink_(&sink), buffer_(own_) {}
  explicit GroupWriter(PieceText& piece) : buffer_(piece) {}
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
  // A handle in upper-case hexadecimal; 0 for none.
  void Handle(int code, std::uint64_t value) {
    char* p = Code(Room(kCodeSpace + kHexadecimalSpace), code);
    Done(EndLine(WriteHexadecimal(p, value)));
  }
  // Only the line of a group's code, its value to follow.
  void CodeLine(int code) { Done(Code(Room(kCodeSpace), code)); }
  // Only the end of a value's line.
  void LineEnd() { Done(EndLine(Room(2))); }
  // A track vertex, its groups those of `frame` with the handle and the
  // coordinates between them: one copy per fixed stretch of text, where
  // group after group would take most of the time of a large drawing.
  void Vertex(const VertexFrame& frame, std::uint64_t handle, double x, double y, double z);
  void Point2(int firstCode, double x, double y) {
    Real(firstCode, x);
    Real(firstCode + 10, y);
  }
  // Text made elsewhere, in order after everything written so far: a large
  // one goes to the sink as it is.
  void Append(std::string_view text) {
    if (sink_ != nullptr && text.size() >= kBlock) {
      Flush();
      sink_->Write(text);
      return;
    }
    Done(std::copy(text.begin(), text.end(), Room(text.size())));
  }
  void Flush() {
    if (sink_ == nullptr) return;
    if (buffer_.size() != 0) sink_->Write(buffer_.view());
    buffer_.Clear();
  }

 private:
  static constexpr std::size_t kCodeSpace = 5;  // three columns and the line end
  // Blocks of 1 MiB: the system takes them with less work per byte than
  // smaller ones (about a quarter less processor time than at 256 KiB).
  static constexpr std::size_t kBlock = 1 << 20;

  char* Room(std::size_t bytes) { return buffer_.Room(bytes); }
  void Done(char* end) {
    buffer_.Done(end);
    if (sink_ != nullptr && buffer_.size() >= kBlock) Flush();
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

  TextSink* sink_ = nullptr;
  PieceText own_;
  PieceText& buffer_;
};

// Handles of the file's objects, in hexadecimal. The fixed objects (tables,
// their records, the blocks, the dictionaries) take the first ones; the
// entities follow in the order they are written.
enum FixedHandle : std::uint64_t {
  kVportTable = 1,
  kActiveVport,
  kLtypeTable,
  kByBlockLtype,
  kByLayerLtype,
  kContinuousLtype,
  kLayerTable,
  kLayer0,
  kWaypointLayerRecord,
  kLabelLayerRecord,
  kTrackLayerRecord,
  kStyleTable,
  kStandardStyle,
  kViewTable,
  kUcsTable,
  kAppIdTable,
  kAcadAppId,
  kDimStyleTable,
  kStandardDimStyle,
  kBlockRecordTable,
  kModelSpaceRecord,
  kPaperSpaceRecord,
  kModelSpaceBlock,
  kModelSpaceEnd,
  kPaperSpaceBlock,
  kPaperSpaceEnd,
  kLegendRecord,
  kLegendBlock,
  kLegendText,
  kLegendEnd,
  kRootDictionary,
  kGroupDictionary,
  kDrawingProperties,
  kFirstEntityHandle,
};

struct Layout {
  Extents box;
  double labelHeight;  // also the size of the point marks
  std::string coordinateSystem, coordinateComment;
};

// Labels as the host asks, or else read at the whole-drawing zoom: about a
// sixtieth of the drawing's larger side, a round number of metres (or of
// centimetres, for a small drawing), at least 10 cm.
Layout LayoutOf(const Drawing& drawing, const DrawingNotes& notes) {
  Layout layout;
  layout.box = DrawingExtents(drawing);
  const double halfSpan = std::max(layout.box.HalfWidth(), layout.box.HalfHeight());
  layout.labelHeight = notes.textHeight > 0
                           ? notes.textHeight
                           : NiceStep(halfSpan / (kSpanPerLabelHeight / 2), kSmallestLabelHeight);
  layout.coordinateSystem = CoordinateSystemName(notes.zones);
  layout.coordinateComment = CoordinateSystemComment(notes.zones);
  return layout;
}

// The group that opens an object of the tables, blocks or objects: its
// type, its handle and its owner.
void Head(GroupWriter& dxf, std::string_view type, std::uint64_t handle, std::uint64_t owner,
          int handleCode = 5) {
  dxf.Text(0, type);
  dxf.Handle(handleCode, handle);
  dxf.Handle(330, owner);
}

// An entity's common groups: type, handle, owner, layer.
void EntityHead(GroupWriter& dxf, std::string_view type, std::uint64_t handle, std::uint64_t owner,
                std::string_view layer) {
  Head(dxf, type, handle, owner);
  dxf.Text(100, "AcDbEntity");
  dxf.Text(8, layer);
}

void WriteHeader(GroupWriter& dxf, const Layout& layout, std::uint64_t handleSeed) {
  const Extents& box = layout.box;
  dxf.Text(0, "SECTION");
  dxf.Text(2, "HEADER");
  dxf.Text(9, "$ACADVER");
  dxf.Text(1, kDxfVersion);
  dxf.Text(9, "$DWGCODEPAGE");
  dxf.Text(3, kCodePage);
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
  dxf.Text(9, "$HANDSEED");
  dxf.Handle(5, handleSeed);
  // Drawing units metres, metric measurement.
  dxf.Text(9, "$INSUNITS");
  dxf.Int(70, kMetres);
  dxf.Text(9, "$MEASUREMENT");
  dxf.Int(70, kMetric);
  // The coordinate system where CAD programs show a drawing's properties:
  // its project name and two custom properties.
  dxf.Text(9, "$PROJECTNAME");
  dxf.Text(1, layout.coordinateSystem);
  dxf.Text(9, "$CUSTOMPROPERTYTAG");
  dxf.Text(1, "Coordinate system");
  dxf.Text(9, "$CUSTOMPROPERTY");
  dxf.Text(1, layout.coordinateSystem);
  dxf.Text(9, "$CUSTOMPROPERTYTAG");
  dxf.Text(1, "Coordinates");
  dxf.Text(9, "$CUSTOMPROPERTY");
  dxf.Text(1, layout.coordinateComment);
  dxf.Text(0, "ENDSEC");
}

void OpenTable(GroupWriter& dxf, std::string_view name, std::uint64_t handle, int entries) {
  dxf.Text(0, "TABLE");
  dxf.Text(2, name);
  dxf.Handle(5, handle);
  dxf.Handle(330, 0);
  dxf.Text(100, "AcDbSymbolTable");
  dxf.Int(70, entries);
}

// The head of a table record: type, handle, owning table, subclass markers
// and name.
void RecordHead(GroupWriter& dxf, std::string_view type, std::uint64_t handle, std::uint64_t table,
                std::string_view subclass, std::string_view name, int handleCode = 5) {
  Head(dxf, type, handle, table, handleCode);
  dxf.Text(100, "AcDbSymbolTableRecord");
  dxf.Text(100, subclass);
  dxf.Text(2, name);
  dxf.Int(70, 0);
}

// The active viewport, centred on the drawing, so that a CAD program opens it
// showing everything rather than the region around the origin.
void WriteViewportTable(GroupWriter& dxf, const Layout& layout) {
  const Extents& box = layout.box;
  // At most the largest double: a view of coordinates near it shows as much
  // as a number can say.
  const double height =
      std::min(2 * std::max({box.HalfHeight() * 1.1, box.HalfWidth() * 1.1 / 1.5, 0.5}),
               std::numeric_limits<double>::max());
  OpenTable(dxf, "VPORT", kVportTable, 1);
  RecordHead(dxf, "VPORT", kActiveVport, kVportTable, "AcDbViewportTableRecord", "*ACTIVE");
  dxf.Point2(10, 0, 0);
  dxf.Point2(11, 1, 1);
  dxf.Point2(12, box.MiddleX(), box.MiddleY());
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

void WriteLinetype(GroupWriter& dxf, std::uint64_t handle, std::string_view name,
                   std::string_view description) {
  RecordHead(dxf, "LTYPE", handle, kLtypeTable, "AcDbLinetypeTableRecord", name);
  dxf.Text(3, description);
  dxf.Int(72, 65);
  dxf.Int(73, 0);
  dxf.Real(40, 0);
}

void WriteLinetypeTable(GroupWriter& dxf) {
  OpenTable(dxf, "LTYPE", kLtypeTable, 3);
  WriteLinetype(dxf, kByBlockLtype, "ByBlock", "");
  WriteLinetype(dxf, kByLayerLtype, "ByLayer", "");
  WriteLinetype(dxf, kContinuousLtype, kContinuous, "Solid line");
  dxf.Text(0, "ENDTAB");
}

void WriteLayer(GroupWriter& dxf, std::uint64_t handle, std::string_view name, int colour) {
  RecordHead(dxf, "LAYER", handle, kLayerTable, "AcDbLayerTableRecord", name);
  dxf.Int(62, colour);
  dxf.Text(6, kContinuous);
}

void WriteLayerTable(GroupWriter& dxf) {
  OpenTable(dxf, "LAYER", kLayerTable, 4);
  WriteLayer(dxf, kLayer0, "0", kWhite);
  WriteLayer(dxf, kWaypointLayerRecord, kWaypointLayer, kRed);
  WriteLayer(dxf, kLabelLayerRecord, kLabelLayer, kWhite);
  WriteLayer(dxf, kTrackLayerRecord, kTrackLayer, kBlue);
  dxf.Text(0, "ENDTAB");
}

void WriteStyleTable(GroupWriter& dxf, const Layout& layout) {
  OpenTable(dxf, "STYLE", kStyleTable, 1);
  RecordHead(dxf, "STYLE", kStandardStyle, kStyleTable, "AcDbTextStyleTableRecord", "STANDARD");
  dxf.Real(40, 0);
  dxf.Real(41, 1);
  dxf.Real(50, 0);
  dxf.Int(71, 0);
  dxf.Real(42, layout.labelHeight);
  dxf.Text(3, kLabelFont);
  dxf.Text(4, "");
  dxf.Text(0, "ENDTAB");
}

void WriteEmptyTable(GroupWriter& dxf, std::string_view name, std::uint64_t handle) {
  OpenTable(dxf, name, handle, 0);
  dxf.Text(0, "ENDTAB");
}

void WriteAppIdTable(GroupWriter& dxf) {
  OpenTable(dxf, "APPID", kAppIdTable, 1);
  RecordHead(dxf, "APPID", kAcadAppId, kAppIdTable, "AcDbRegAppTableRecord", "ACAD");
  dxf.Text(0, "ENDTAB");
}

void WriteDimStyleTable(GroupWriter& dxf) {
  OpenTable(dxf, "DIMSTYLE", kDimStyleTable, 1);
  dxf.Text(100, "AcDbDimStyleTable");
  // A dimension style record carries its handle in group 105.
  RecordHead(dxf, "DIMSTYLE", kStandardDimStyle, kDimStyleTable, "AcDbDimStyleTableRecord",
             "STANDARD", 105);
  dxf.Text(0, "ENDTAB");
}

void WriteBlockRecordTable(GroupWriter& dxf) {
  OpenTable(dxf, "BLOCK_RECORD", kBlockRecordTable, 3);
  RecordHead(dxf, "BLOCK_RECORD", kModelSpaceRecord, kBlockRecordTable, "AcDbBlockTableRecord",
             kModelSpace);
  RecordHead(dxf, "BLOCK_RECORD", kPaperSpaceRecord, kBlockRecordTable, "AcDbBlockTableRecord",
             kPaperSpace);
  RecordHead(dxf, "BLOCK_RECORD", kLegendRecord, kBlockRecordTable, "AcDbBlockTableRecord",
             kLegendBlockName);
  dxf.Text(0, "ENDTAB");
}

void WriteTables(GroupWriter& dxf, const Layout& layout) {
  dxf.Text(0, "SECTION");
  dxf.Text(2, "TABLES");
  WriteViewportTable(dxf, layout);
  WriteLinetypeTable(dxf);
  WriteLayerTable(dxf);
  WriteStyleTable(dxf, layout);
  WriteEmptyTable(dxf, "VIEW", kViewTable);
  WriteEmptyTable(dxf, "UCS", kUcsTable);
  WriteAppIdTable(dxf);
  WriteDimStyleTable(dxf);
  WriteBlockRecordTable(dxf);
  dxf.Text(0, "ENDSEC");
}

// A block's head and its end; the two layout blocks are empty (the entities
// of model space stand in the ENTITIES section).
void WriteBlockBegin(GroupWriter& dxf, std::string_view name, std::uint64_t record,
                     std::uint64_t begin, bool paperSpace) {
  Head(dxf, "BLOCK", begin, record);
  dxf.Text(100, "AcDbEntity");
  if (paperSpace) dxf.Int(67, 1);
  dxf.Text(8, "0");
  dxf.Text(100, "AcDbBlockBegin");
  dxf.Text(2, name);
  dxf.Int(70, 0);
  dxf.Point(10, 0, 0, 0);
  dxf.Text(3, name);
  dxf.Text(1, "");
}

void WriteBlockEnd(GroupWriter& dxf, std::uint64_t record, std::uint64_t end, bool paperSpace) {
  Head(dxf, "ENDBLK", end, record);
  dxf.Text(100, "AcDbEntity");
  if (paperSpace) dxf.Int(67, 1);
  dxf.Text(8, "0");
  dxf.Text(100, "AcDbBlockEnd");
}

// `text` (ASCII) as multi-line text: \ { } escaped, a caret followed by a
// blank.
std::string MTextOfAscii(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '{' || c == '}') out += '\\';
    out += c;
    if (c == '^') out += ' ';
  }
  return out;
}

// The legend: the coordinate system's name, and on a second line how its
// coordinates are read, in letters of the labels' height, its top left
// corner at the block's origin, on layer 0 (it takes the layer it is
// inserted on).
void WriteLegend(GroupWriter& dxf, const Layout& layout) {
  WriteBlockBegin(dxf, kLegendBlockName, kLegendRecord, kLegendBlock, false);
  EntityHead(dxf, "MTEXT", kLegendText, kLegendRecord, "0");
  dxf.Text(100, "AcDbMText");
  dxf.Point(10, 0, 0, 0);
  dxf.Real(40, layout.labelHeight);
  dxf.Real(41, 0);  // no wrapping
  dxf.Int(71, kTopLeft);
  dxf.Int(72, kLeftToRight);
  const std::vector<std::string> pieces = DxfTextPieces(
      MTextOfAscii(layout.coordinateSystem) + "\\P" + MTextOfAscii(layout.coordinateComment));
  for (std::size_t i = 0; i < pieces.size(); ++i)
    dxf.Text(i + 1 < pieces.size() ? 3 : 1, pieces[i]);
  WriteBlockEnd(dxf, kLegendRecord, kLegendEnd, false);
}

void WriteBlocks(GroupWriter& dxf, const Layout& layout) {
  dxf.Text(0, "SECTION");
  dxf.Text(2, "BLOCKS");
  WriteBlockBegin(dxf, kModelSpace, kModelSpaceRecord, kModelSpaceBlock, false);
  WriteBlockEnd(dxf, kModelSpaceRecord, kModelSpaceEnd, false);
  WriteBlockBegin(dxf, kPaperSpace, kPaperSpaceRecord, kPaperSpaceBlock, true);
  WriteBlockEnd(dxf, kPaperSpaceRecord, kPaperSpaceEnd, true);
  WriteLegend(dxf, layout);
  dxf.Text(0, "ENDSEC");
}

// The drawing's summary information (title, subject, comments, keywords) in
// the record that CAD programs show as the drawing's properties: the
// coordinate system.
void WriteDrawingProperties(GroupWriter& dxf, const Layout& layout) {
  dxf.Text(0, "XRECORD");
  dxf.Handle(5, kDrawingProperties);
  dxf.Text(102, "{ACAD_REACTORS");
  dxf.Handle(330, kRootDictionary);
  dxf.Text(102, "}");
  dxf.Handle(330, kRootDictionary);
  dxf.Text(100, "AcDbXrecord");
  dxf.Int(280, 1);
  dxf.Text(1, "DWGPROPS COOKIE");
  dxf.Text(2, layout.coordinateSystem);
  // No subject: the drawing of a file is the same whatever name it was read
  // under (a pipe, a compressed file).
  dxf.Text(3, "");
  dxf.Text(4, "");
  dxf.Text(6, layout.coordinateComment);
  dxf.Text(7, "GPX, UTM, WGS 84");
  dxf.Text(8, "");
  dxf.Text(9, "");
  // Ten custom fields, "name=value", all empty.
  for (int code = 300; code < 310; ++code) dxf.Text(code, "=");
}

void WriteObjects(GroupWriter& dxf, const Layout& layout) {
  dxf.Text(0, "SECTION");
  dxf.Text(2, "OBJECTS");
  Head(dxf, "DICTIONARY", kRootDictionary, 0);
  dxf.Text(100, "AcDbDictionary");
  dxf.Int(281, 1);
  dxf.Text(3, "ACAD_GROUP");
  dxf.Handle(350, kGroupDictionary);
  dxf.Text(3, "DWGPROPS");
  dxf.Handle(350, kDrawingProperties);
  Head(dxf, "DICTIONARY", kGroupDictionary, kRootDictionary);
  dxf.Text(100, "AcDbDictionary");
  dxf.Int(281, 1);
  WriteDrawingProperties(dxf, layout);
  dxf.Text(0, "ENDSEC");
}

// A waypoint: its POINT, a small circle around it for the programs that do
// not draw points in the $PDMODE style, and its label as MTEXT beside it.
// Three handles from `handle` on.
void WriteWaypoint(GroupWriter& dxf, const Point& point, const Layout& layout,
                   std::uint64_t handle) {
  const double z = ShownElevation(point.hasElevation, point.elevation);
  const double h = layout.labelHeight;
  EntityHead(dxf, "POINT", handle, kModelSpaceRecord, kWaypointLayer);
  dxf.Text(100, "AcDbPoint");
  dxf.Point(10, point.x, point.y, z);
  EntityHead(dxf, "CIRCLE", handle + 1, kModelSpaceRecord, kWaypointLayer);
  dxf.Text(100, "AcDbCircle");
  dxf.Point(10, point.x, point.y, z);
  dxf.Real(40, kMarkRadius * h);
  if (!HasLabel(point)) return;
  // Multi-line text, since its text may be longer than one string: left of
  // it at the point's height, the letters standing to its right.
  EntityHead(dxf, "MTEXT", handle + 2, kModelSpaceRecord, kLabelLayer);
  dxf.Text(100, "AcDbMText");
  // Beside a point at the largest double, the label starts on the point.
  const double labelX = std::min(point.x + 0.8 * h, std::numeric_limits<double>::max());
  dxf.Point(10, labelX, point.y, z);
  dxf.Real(40, h);
  dxf.Real(41, 0);  // no wrapping
  dxf.Int(71, kMiddleLeft);
  dxf.Int(72, kLeftToRight);
  const std::vector<std::string> pieces = DxfTextPieces(DxfText(point.label));
  for (std::size_t i = 0; i < pieces.size(); ++i)
    dxf.Text(i + 1 < pieces.size() ? 3 : 1, pieces[i]);
}

std::uint64_t WaypointHandles(const Point& point) {
  if (!IsPlaceable(point.x, point.y)) return 0;
  return HasLabel(point) ? 3 : 2;
}

bool IsDrawable(const Polyline& line) {
  return std::any_of(line.vertices.begin(), line.vertices.end(),
                     [](const Vertex& v) { return IsPlaceable(v.x, v.y); });
}

// A run of the vertices of one drawable polyline, with the POLYLINE head
// before the first of them and the SEQEND after the last, and the handles
// it takes: the polyline's own, and its first one (for the first piece, the
// polyline's).
struct TrackPiece {
  const Polyline* line;
  std::size_t begin, end;
  std::uint64_t polylineHandle, firstHandle;
};

// Vertices per piece: large enough that a piece is worth a thread, small
// enough that a few pieces in flight take little memory.
constexpr std::size_t kPieceVertices = 1 << 13;
constexpr std::size_t kMaxWorkers = 8;

std::size_t PlaceableVertices(const std::vector<Vertex>& vertices, std::size_t begin,
                              std::size_t end) {
  return static_cast<std::size_t>(
      std::count_if(vertices.begin() + static_cast<std::ptrdiff_t>(begin),
                    vertices.begin() + static_cast<std::ptrdiff_t>(end),
                    [](const Vertex& v) { return IsPlaceable(v.x, v.y); }));
}

// The pieces of every drawable polyline, their handles given from `handle`
// on; `handle` is left after the last.
std::vector<TrackPiece> TrackPieces(const Drawing& drawing, std::uint64_t& handle) {
  std::vector<TrackPiece> pieces;
  for (const Polyline& line : drawing.polylines) {
    if (!IsDrawable(line)) continue;
    const std::size_t count = line.vertices.size();
    const std::uint64_t polylineHandle = handle;
    for (std::size_t begin = 0; begin < count; begin += kPieceVertices) {
      const std::size_t end = std::min(count, begin + kPieceVertices);
      pieces.push_back(TrackPiece{&line, begin, end, polylineHandle, handle});
      handle += PlaceableVertices(line.vertices, begin, end);
      if (begin == 0) ++handle;    // the POLYLINE
      if (end == count) ++handle;  // the SEQEND
    }
  }
  return pieces;
}

// The text of a track vertex's groups between its handle and coordinates,
// the same for every vertex of a polyline, made with the writer's own groups:
//   0 VERTEX, 5 <handle>, 330 <polyline>, 100 AcDbEntity, 8 TRACKS,
//   100 AcDbVertex, 100 AcDb3dPolylineVertex, 10 <x>, 20 <y>, 30 <z>, 70 32.
// A stretch of it is kept with zeros after it up to `Blocks` blocks of 16
// bytes, which are copied whole, each in one instruction and without a loop
// (a longer stretch, which the stretches here never are, in as many blocks
// as it takes); what goes past its end is overwritten by what follows it.
template <std::size_t Blocks>
class FrameText {
 public:
  static constexpr std::size_t kBlock = 16;
  static constexpr std::size_t kSpan = Blocks * kBlock;

  FrameText() = default;
  explicit FrameText(std::string_view text) : size_(text.size()) {
    if (size_ <= kSpan) {
      std::copy(text.begin(), text.end(), inline_.begin());
    } else {
      long_.assign(text);
      long_.resize((size_ + kBlock - 1) / kBlock * kBlock);
    }
  }
  std::size_t size() const { return size_; }
  char* CopyTo(char* p) const {
    if (size_ <= kSpan) [[likely]] {
      CopyBlocks(p, inline_.data(), std::make_index_sequence<Blocks>());
    } else {
      for (std::size_t at = 0; at < long_.size(); at += kBlock)
        std::memcpy(p + at, long_.data() + at, kBlock);
    }
    return p + size_;
  }

 private:
  template <std::size_t... Block>
  static void CopyBlocks(char* p, const char* from, std::index_sequence<Block...>) {
    (std::memcpy(p + Block * kBlock, from + Block * kBlock, kBlock), ...);
  }

  std::size_t size_ = 0;
  std::array<char, kSpan> inline_{};
  std::string long_;
};

// The most a frame writes past its end: a longer stretch than its span
// spills less than a block.
constexpr std::size_t kFrameSpill = 7 * 16;

struct VertexFrame {
  // "  0\r\nVERTEX\r\n  5\r\n" is 18 bytes; the groups before x, with a
  // polyline handle of up to 16 digits, at most 104; the others 7 and 11.
  FrameText<2> beforeHandle;
  FrameText<7> beforeX;
  FrameText<1> beforeY, beforeZ, after;
  std::size_t size() const {
    return beforeHandle.size() + beforeX.size() + beforeY.size() + beforeZ.size() + after.size();
  }
  // What a vertex asks for before it is written: its text at the longest
  // and what the frames write past their ends.
  std::size_t room = 0;
};

// The text that groups(writer) writes.
template <std::size_t Blocks, typename Groups>
FrameText<Blocks> GroupText(Groups groups) {
  PieceText text;
  {
    GroupWriter writer(text);
    groups(writer);
  }
  return FrameText<Blocks>(text.view());
}

VertexFrame FrameOfVertices(std::uint64_t polylineHandle) {
  VertexFrame frame;
  frame.beforeHandle = GroupText<2>([](GroupWriter& dxf) {
    dxf.Text(0, "VERTEX");
    dxf.CodeLine(5);
  });
  frame.beforeX = GroupText<7>([&](GroupWriter& dxf) {
    dxf.LineEnd();
    dxf.Handle(330, polylineHandle);
    dxf.Text(100, "AcDbEntity");
    dxf.Text(8, kTrackLayer);
    dxf.Text(100, "AcDbVertex");
    dxf.Text(100, "AcDb3dPolylineVertex");
    dxf.CodeLine(10);
  });
  frame.beforeY = GroupText<1>([](GroupWriter& dxf) {
    dxf.LineEnd();
    dxf.CodeLine(20);
  });
  frame.beforeZ = GroupText<1>([](GroupWriter& dxf) {
    dxf.LineEnd();
    dxf.CodeLine(30);
  });
  frame.after = GroupText<1>([](GroupWriter& dxf) {
    dxf.LineEnd();
    dxf.Int(70, kVertex3d);
  });
  frame.room = frame.size() + kFrameSpill + kHexadecimalSpace + 3 * kDecimalSpace;
  return frame;
}

void GroupWriter::Vertex(const VertexFrame& frame, std::uint64_t handle, double x, double y,
                         double z) {
  char* p = Room(frame.room);
  p = WriteHexadecimal(frame.beforeHandle.CopyTo(p), handle);
  p = WriteExactDecimal(frame.beforeX.CopyTo(p), x);
  p = WriteExactDecimal(frame.beforeY.CopyTo(p), y);
  p = WriteShortDecimal(frame.beforeZ.CopyTo(p), z);
  Done(frame.after.CopyTo(p));
}

void WriteTrackPiece(GroupWriter& dxf, const TrackPiece& piece) {
  const std::vector<Vertex>& vertices = piece.line->vertices;
  std::uint64_t handle = piece.firstHandle;
  if (piece.begin == 0) {
    EntityHead(dxf, "POLYLINE", handle++, kModelSpaceRecord, kTrackLayer);
    dxf.Text(100, "AcDb3dPolyline");
    dxf.Int(66, 1);  // vertices follow
    dxf.Point(10, 0, 0, 0);
    dxf.Int(70, kPolyline3d);
  }
  const VertexFrame frame = FrameOfVertices(piece.polylineHandle);
  for (std::size_t i = piece.begin; i < piece.end; ++i) {
    const Vertex& v = vertices[i];
    if (!IsPlaceable(v.x, v.y)) continue;
    dxf.Vertex(frame, handle++, v.x, v.y, ShownElevation(v.hasElevation, v.elevation));
  }
  if (piece.end == vertices.size()) {
    EntityHead(dxf, "SEQEND", handle, piece.polylineHandle, kTrackLayer);
  }
}

// The room a piece's text takes: its vertices with the longest handles and
// with numbers as long as a shortest round-trip decimal of a double gets
// ("-2.2250738585072014e-308"), the POLYLINE before them and the SEQEND
// after them, and the spare room a vertex asks for before it is written.
std::size_t PieceRoom() {
  constexpr std::size_t kLongestDecimal = 24;
  constexpr std::size_t kHeadAndEnd = 4096;
  const std::size_t vertex = FrameOfVertices(~std::uint64_t{0}).size() + 16 + 3 * kLongestDecimal;
  return kPieceVertices * vertex + kHeadAndEnd + kFrameSpill + kHexadecimalSpace +
         3 * kDecimalSpace;
}

// The tracks are most of a large drawing's text, and turning coordinates
// into shortest decimals is most of that work: with more than one processor
// their pieces are formatted on worker threads and written in order; with
// one, straight into the file's blocks.
void WriteTracks(GroupWriter& dxf, const std::vector<TrackPiece>& pieces) {
  const std::size_t workers = WorkerThreads(kMaxWorkers);
  if (workers == 1) {
    for (const TrackPiece& piece : pieces) WriteTrackPiece(dxf, piece);
    return;
  }
  WriteInOrder(
      pieces.size(), workers,
      [&pieces](std::size_t i, PieceText& text) {
        GroupWriter piece(text);
        WriteTrackPiece(piece, pieces[i]);
      },
      [&dxf](std::string_view text) { dxf.Append(text); }, PieceRoom());
}

void WriteEntities(GroupWriter& dxf, const Drawing& drawing, const Layout& layout,
                   const std::vector<TrackPiece>& pieces) {
  dxf.Text(0, "SECTION");
  dxf.Text(2, "ENTITIES");
  std::uint64_t handle = kFirstEntityHandle;
  for (const Point& point : drawing.points) {
    if (!IsPlaceable(point.x, point.y)) continue;
    WriteWaypoint(dxf, point, layout, handle);
    handle += WaypointHandles(point);
  }
  WriteTracks(dxf, pieces);
  dxf.Text(0, "ENDSEC");
}

}  // namespace

std::string DxfText(std::u16string_view label) {
  std::string out;
  bool full = false;  // once a character does not fit, the rest is dropped
  ForEachCodePoint(label, [&](char32_t c) {
    if (full) return;
    const std::size_t before = out.size();
    // The characters that multi-line text gives a meaning: \ { }.
    if (c == '\\' || c == '{' || c == '}') out.push_back('\\');
    // A string is one line of the file.
    AppendUtf8(out, c < 0x20 || c == 0x7F ? char32_t{' '} : c);
    // A caret followed by a character stands for a control character; a
    // caret itself is followed by a blank.
    if (c == '^') out.push_back(' ');
    full = out.size() > kMaxLabelBytes;
    if (full) out.resize(before);
  });
  return out;
}

std::vector<std::string> DxfTextPieces(std::string_view text) {
  std::vector<std::string> pieces;
  while (text.size() > kTextPieceBytes) {
    std::size_t cut = kTextPieceBytes;
    // Not inside a UTF-8 sequence, nor between a backslash and what it escapes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    std::size_t backslashes = 0;
    while (backslashes < cut && text[cut - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 1) --cut;
    pieces.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
  }
  pieces.emplace_back(text);
  return pieces;
}

void WriteDxf(const Drawing& drawing, TextSink& sink) { WriteDxf(drawing, DrawingNotes{}, sink); }

void WriteDxf(const Drawing& drawing, const DrawingNotes& notes, TextSink& sink) {
  const Layout layout = LayoutOf(drawing, notes);
  // Every handle is known before the first is written: the waypoints take
  // theirs first, then the tracks.
  std::uint64_t handle = kFirstEntityHandle;
  for (const Point& point : drawing.points) handle += WaypointHandles(point);
  const std::vector<TrackPiece> pieces = TrackPieces(drawing, handle);
  GroupWriter dxf(sink);
  WriteHeader(dxf, layout, handle);
  WriteTables(dxf, layout);
  WriteBlocks(dxf, layout);
  WriteEntities(dxf, drawing, layout, pieces);
  WriteObjects(dxf, layout);
  dxf.Text(0, "EOF");
  dxf.Flush();
}

}  // namespace standin
