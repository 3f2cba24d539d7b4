/*
 * Loads the plug-in and the core library, finds their entry points by name, and turns their C
 * interface of buffers, counts and integer results into strings, vectors and bools. Both Open
 * methods bind every name first and then fail with the first one missing. The other methods call
 * through the bound pointers without testing them, so an Open that returned true has to come
 * first. Drawings pass through as opaque pointers, and records are kept by the core library
 * itself, which is why methods that change such state can still be const.
 */
#include "standin/host/connection.h"

#include <algorithm>
#include <cmath>

#include "plugin/pdhost.h"
#include "standin/core/path_text.h"
#include "standin/host/host_text.h"
#include "standin/host/shown_name.h"

namespace host {

namespace {

// The names that the plug-in binds in the core library, in binding order.
constexpr const char* kBindingList[] = {
#define PD_CORE_ENTRY(name) #name,
#include "core/core_entry_points.inc"
#undef PD_CORE_ENTRY
};

// A text that the plug-in wrote into a buffer of ours.
std::u16string TextIn(const std::vector<char16_t>& buffer) {
  // Without a terminator the search ends at the buffer's end, so the text is the whole buffer and
  // nothing past it is read.
  const auto end = std::find(buffer.begin(), buffer.end(), u'\0');
  return std::u16string(buffer.begin(), end);
}

// Stores the typed address, or null with the name added to `missing`. The Open methods ignore the
// result and test the list once after their last Bind.
template <typename Function>
bool Bind(const Library& library, const char* name, Function& function,
          std::vector<std::string>& missing) {
  function = library.Find<Function>(name);
  if (function == nullptr) missing.push_back(name);
  return function != nullptr;
}

}  // namespace

bool Plugin::Open(const std::u16string& path, std::string& error) {
  const std::string shown = ShownName(path);
  if (!library_.Open(path)) {
    error = "cannot load the plug-in " + shown + ": " + ShownText(library_.error());
    return false;
  }
#if defined(_WIN32)
  if (ResourceString(library_, kMarkerStringId) != kMarkerText) {
    error = shown + " is not a Pandrel plug-in: its string 11 is not \"PANDREL_PLUGIN\"";
    return false;
  }
#endif
  std::vector<std::string> missing;
  Bind(library_, "PdPlug_CountIfaces", countIfaces_, missing);
  Bind(library_, "PdPlug_GetIType", getIType_, missing);
  Bind(library_, "PdPlug_GetIName", getIName_, missing);
  Bind(library_, "PdPlug_GetFileExt", getFileExt_, missing);
  Bind(library_, "PdPlug_SetCoreDLL", setCoreDll_, missing);
  Bind(library_, "PdPlug_Import", import_, missing);
  // The host binds the other six too, though this command calls none of them.
  for (const char* name : {"PdPlug_Export", "PdPlug_GetPreview", "PdPlug_SetOption",
                           "PdPlug_GetOption", "PdPlug_DlgOptions", "PdPlug_LoadOptions"}) {
    // Only their presence is checked; no pointer to them is kept.
    if (library_.Address(name) == nullptr) missing.push_back(name);
  }
  // Past this point the six bound pointers are not null, which the calls below, and About, rely
  // on.
  if (!missing.empty()) {
    error = "the plug-in " + shown + " lacks the entry point " + missing.front();
    return false;
  }
  // Comes before the questions about interface 0, which need that interface to exist.
  if (countIfaces_() < 1) {
    error = "the plug-in " + shown + " offers no interface";
    return false;
  }
  const std::int32_t type = getIType_(0);
  if (type != kImportInterfaceType) {
    error = "interface 0 of the plug-in " + shown + " is not an import interface (type " +
            std::to_string(type) + ")";
    return false;
  }
  // The extension is compared in lower case and without a dot, so "GPX" passes and ".gpx" does
  // not.
  const std::u16string extension = About().extension;
  if (standin::AsciiLower(extension) != u"gpx") {
    error = "the plug-in " + shown + " imports ." + ShownName(extension) + " files, not .gpx";
    return false;
  }
  // Reached only when every check has passed; a plug-in that is turned away is not redirected.
  RedirectMessageBoxes(library_);
  return true;
}

PluginAbout Plugin::About() const {
  // The plug-in is told no sizes; these are far larger than any of its texts.
  constexpr std::size_t kSize = 4096;
  // The vectors start out filled with zeros, so a text that the plug-in leaves unwritten comes
  // back empty.
  std::vector<char16_t> name(kSize), description(kSize), author(kSize), extension(kSize),
      filter(kSize);
  getIName_(0, name.data(), description.data(), author.data());
  getFileExt_(0, extension.data(), filter.data());
  return {TextIn(name), TextIn(description), TextIn(author), TextIn(extension), TextIn(filter)};
}

bool Core::Open(const std::u16string& path, std::string& error) {
  const std::string shown = ShownName(path);
  if (!library_.Open(path)) {
    error = "cannot load the core library " + shown + ": " + ShownText(library_.error());
    return false;
  }
  // Kept for NameForPlugin, which has to name this same library to the plug-in's own loader.
  path_ = LoaderPath(path);
  std::vector<std::string> missing;
  Bind(library_, "pdCreateDrawing", createDrawing_, missing);
  Bind(library_, "pdDeleteDrawing", deleteDrawing_, missing);
  Bind(library_, "pdsiDrwSaveWith", save_, missing);
  Bind(library_, "pdsiLastSaveError", lastSaveError_, missing);
  Bind(library_, "pdsiPointCount", pointCount_, missing);
  Bind(library_, "pdsiPolylineCount", polylineCount_, missing);
  Bind(library_, "pdsiVertexCount", vertexCount_, missing);
  Bind(library_, "pdsiGetPoint", getPoint_, missing);
  Bind(library_, "pdsiGetVertices", getVertices_, missing);
  Bind(library_, "pdsiCallCount", callCount_, missing);
  Bind(library_, "pdsiOutOfMemoryCount", outOfMemoryCount_, missing);
  Bind(library_, "pdsiResetCounters", resetCounters_, missing);
  Bind(library_, "pdsiSetDrawingName", setDrawingName_, missing);
  Bind(library_, "pdsiSetRecording", setRecording_, missing);
  Bind(library_, "pdsiClearRecords", clearRecords_, missing);
  Bind(library_, "pdsiRecordCount", recordCount_, missing);
  Bind(library_, "pdsiGetRecord", getRecord_, missing);
  if (!missing.empty()) {
    error = "the core library " + shown + " lacks " + missing.front() +
            ": this command needs the stand-in core library";
    return false;
  }
  return true;
}

std::u16string Core::NameForPlugin() const {
  // A path of exactly kCoreNameLimit UTF-16 units still goes out whole; one unit more and only the
  // file name is given.
  return path_.size() <= kCoreNameLimit ? path_ : std::u16string(standin::BaseName(path_));
}

std::string Core::FirstMissingBinding() const {
  for (const char* name : kBindingList)
    if (library_.Address(name) == nullptr) return name;
  return {};
}

bool Core::Save(void* drawing, const std::u16string& path, const SaveSettings& settings) const {
  // The braces zero every field, also any that is not set below. The zones are not copied here:
  // the pointer leads into `settings`, which has to stay unchanged during the call.
  PdsiSaveSettings given{};
  given.textHeight = settings.textHeight;
  given.zones = settings.zones.data();
  given.zoneCount = static_cast<std::int32_t>(settings.zones.size());
  given.format = settings.format;
  // A null path, not an empty string, is what selects standard output. Any result other than 1
  // counts as a failure.
  return save_(drawing, path.empty() ? nullptr : path.c_str(), &given) == 1;
}

std::string Core::LastSaveError() const {
  std::vector<char> buffer(256);
  const std::int32_t length =
      lastSaveError_(buffer.data(), static_cast<std::int32_t>(buffer.size()));
  if (length <= 0) return "unknown error";
  // The length does not include the terminator, so a text as long as the buffer is already too
  // long. With 300 characters the first call cannot fit them into 256, the buffer grows to 301,
  // and a second call fetches the text whole.
  if (static_cast<std::size_t>(length) >= buffer.size()) {
    buffer.resize(static_cast<std::size_t>(length) + 1);
    lastSaveError_(buffer.data(), static_cast<std::int32_t>(buffer.size()));
  }
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

DrawingFigures Core::Figures(void* drawing) const {
  DrawingFigures figures;
  auto include = [&](double x, double y) {
    // One bad coordinate drops the whole pair. An infinity would stretch the extents without
    // limit, and a NaN as the first value would stay in them, since no comparison with it is true.
    if (!std::isfinite(x) || !std::isfinite(y)) {
      ++figures.unplaceable;
      return;
    }
    // The first finite pair sets both ends. Starting from the zeros of DrawingFigures would pull
    // the origin into the box: a single point at x = 500000 would give 0 to 500000.
    if (!figures.hasExtents) {
      figures.minX = figures.maxX = x;
      figures.minY = figures.maxY = y;
      figures.hasExtents = true;
    }
    figures.minX = std::min(figures.minX, x);
    figures.maxX = std::max(figures.maxX, x);
    figures.minY = std::min(figures.minY, y);
    figures.maxY = std::max(figures.maxY, y);
  };
  figures.waypoints = std::max(pointCount_(drawing), 0);
  for (std::int32_t i = 0; i < figures.waypoints; ++i) {
    PdsiPoint point{};
    // A point that the core does not hand over still counts as a waypoint but adds nothing to the
    // extents.
    if (getPoint_(drawing, i, &point) == 1) include(point.x, point.y);
  }
  figures.segments = std::max(polylineCount_(drawing), 0);
  // A drawing of millions of vertices: fetched in runs, not one by one.
  constexpr std::int32_t kRun = 4096;
  std::vector<PdsiVertex> run(kRun);
  for (std::int32_t line = 0; line < figures.segments; ++line) {
    const std::int32_t count = std::max(vertexCount_(drawing, line), 0);
    figures.vertices += count;
    // 10000 vertices are fetched from 0, 4096 and 8192. Each call offers room for a full run, and
    // `got` tells how many entries are valid, so leftovers of an earlier run are not read.
    for (std::int32_t first = 0; first < count; first += kRun) {
      const std::int32_t got = getVertices_(drawing, line, first, kRun, run.data());
      // Ends this line only, and keeps the loop from going on without data; `vertices` already
      // holds the line's full count.
      if (got <= 0) break;
      for (std::int32_t i = 0; i < got; ++i) include(run[i].x, run[i].y);
    }
  }
  return figures;
}

void Core::StartRecording() const {
  // Cleared before recording is switched on, so that StopRecording returns nothing from an earlier
  // time.
  clearRecords_();
  setRecording_(1);
}

std::vector<std::string> Core::StopRecording() const {
  // Switched off before the count is taken, so that the records are read after recording has
  // ended.
  setRecording_(0);
  std::vector<std::string> records;
  std::vector<char> buffer(256);
  const std::int32_t count = recordCount_();
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t length = getRecord_(i, buffer.data(), static_cast<std::int32_t>(buffer.size()));
    // A record that cannot be read is left out, so the result may be shorter than `count`.
    if (length < 0) continue;
    // The same growth as in LastSaveError; the larger buffer then serves the records that follow.
    if (static_cast<std::size_t>(length) >= buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length) + 1);
      length = getRecord_(i, buffer.data(), static_cast<std::int32_t>(buffer.size()));
    }
    records.emplace_back(buffer.data(), static_cast<std::size_t>(length));
  }
  clearRecords_();
  return records;
}

}  // namespace host
