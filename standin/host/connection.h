// The plug-in and the core library as the host holds them: loaded, checked,
// and their entry points typed (Windows API calling convention on Windows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/pdplug.h"
#include "standin/core/pandrel_core.h"
#include "standin/host/library.h"

namespace host {

// The plug-in's description of interface 0.
struct PluginAbout {
  std::u16string name, description, author, extension, filter;
};

class Plugin {
 public:
  // Loads and checks: the marker string (Windows), the twelve entry points,
  // an import interface 0 for ".gpx" files. False with `error` set.
  bool Open(const std::u16string& path, std::string& error);

  PluginAbout About() const;
  void SetCoreLibrary(const std::u16string& name) const { setCoreDll_(name.c_str()); }
  std::int32_t Import(void* drawing, const std::u16string& file) const {
    return import_(0, drawing, file.c_str(), 0, 0);
  }

 private:
  Library library_;
  decltype(&PdPlug_CountIfaces) countIfaces_ = nullptr;
  decltype(&PdPlug_GetIType) getIType_ = nullptr;
  decltype(&PdPlug_GetIName) getIName_ = nullptr;
  decltype(&PdPlug_GetFileExt) getFileExt_ = nullptr;
  decltype(&PdPlug_SetCoreDLL) setCoreDll_ = nullptr;
  decltype(&PdPlug_Import) import_ = nullptr;
};

// What the host hands the core's writers with a drawing.
struct SaveSettings {
  std::vector<PdsiZone> zones;  // of the drawing's positions, in zone order
  double textHeight = 0;        // metres; 0: by the drawing's size
  std::int32_t format = kPdsiFormatByName;
};

// A drawing's content as the summary shows it.
struct DrawingFigures {
  std::int64_t waypoints = 0, segments = 0, vertices = 0;
  bool hasExtents = false;
  // Points and vertices whose coordinates are no finite numbers: the core
  // holds them, and no file can place them.
  std::int64_t unplaceable = 0;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

class Core {
 public:
  // Loads the library and finds the host's names and the pdsi extras. False
  // with `error` set.
  bool Open(const std::u16string& path, std::string& error);

  // The name under which the plug-in is to load this same library: the path
  // itself if the plug-in can hold it, else its file name, which the loader
  // matches with the library already loaded.
  std::u16string NameForPlugin() const;

  // The first name of the plug-in's binding list that the library lacks, or "".
  std::string FirstMissingBinding() const;

  void* CreateDrawing() const { return createDrawing_(); }
  void DeleteDrawing(void* drawing) const { deleteDrawing_(drawing); }
  // Saves to `path` (the format by its extension), or with an empty path to
  // standard output in `format`; with the drawing's zones and text height.
  bool Save(void* drawing, const std::u16string& path, const SaveSettings& settings) const;
  // Why the last Save failed, in words.
  std::string LastSaveError() const;
  DrawingFigures Figures(void* drawing) const;
  std::int32_t CallCount(const char* operation) const { return callCount_(operation); }
  // Calls of all eight operations since ResetCounters.
  std::int32_t CallCount() const { return callCount_(nullptr); }
  // Of those, the calls that could not be carried out for want of memory.
  std::int32_t OutOfMemoryCount() const { return outOfMemoryCount_(); }
  void ResetCounters() const { resetCounters_(); }
  // Gives the drawing another name than the one the plug-in passed to
  // pdDrwNew; false when the core could not.
  bool RenameDrawing(void* drawing, const std::u16string& name) const {
    return setDrawingName_(drawing, name.c_str()) == 1;
  }

  void StartRecording() const;
  std::vector<std::string> StopRecording() const;  // the records, and clears them

 private:
  Library library_;
  std::u16string path_;
  decltype(&pdCreateDrawing) createDrawing_ = nullptr;
  decltype(&pdDeleteDrawing) deleteDrawing_ = nullptr;
  decltype(&pdsiDrwSaveWith) save_ = nullptr;
  decltype(&pdsiLastSaveError) lastSaveError_ = nullptr;
  decltype(&pdsiPointCount) pointCount_ = nullptr;
  decltype(&pdsiPolylineCount) polylineCount_ = nullptr;
  decltype(&pdsiVertexCount) vertexCount_ = nullptr;
  decltype(&pdsiGetPoint) getPoint_ = nullptr;
  decltype(&pdsiGetVertices) getVertices_ = nullptr;
  decltype(&pdsiCallCount) callCount_ = nullptr;
  decltype(&pdsiOutOfMemoryCount) outOfMemoryCount_ = nullptr;
  decltype(&pdsiResetCounters) resetCounters_ = nullptr;
  decltype(&pdsiSetDrawingName) setDrawingName_ = nullptr;
  decltype(&pdsiSetRecording) setRecording_ = nullptr;
  decltype(&pdsiClearRecords) clearRecords_ = nullptr;
  decltype(&pdsiRecordCount) recordCount_ = nullptr;
  decltype(&pdsiGetRecord) getRecord_ = nullptr;
};

}  // namespace host
