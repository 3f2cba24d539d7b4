// The stand-in core library's save: pdDrwSave and pdsiDrwSaveWith hand the core's
// drawing to the DXF and SVG writers, and pdsiLastSaveError tells why the last save
// failed. This unit is where the library joins its two parts, so that the
// core (standin/core) knows nothing of the writers (standin/export) that sit
// on top of its drawing model; it is compiled into every core library.

#include <algorithm>
#include <string>

#include "standin/core/core_state.h"
#include "standin/core/pandrel_core.h"
#include "standin/export/save_drawing.h"

namespace {

// Why the last pdDrwSave failed ("" if it did not).
std::string& LastSaveError() {
  static std::string error;
  return error;
}

// The save with the host's settings (null: none); an exception (only out of
// memory can occur) answers 0 instead of crossing the library's boundary.
std::int32_t SaveWith(void* drawing, const char16_t* fileName,
                      const PdsiSaveSettings* settings) noexcept {
  try {
    std::string& error = LastSaveError();
    error.clear();
    const standin::Drawing* d = standin::State().FindDrawing(drawing);
    if (d == nullptr) {
      error = "no such drawing";
      return 0;
    }
    standin::DrawingNotes notes;
    std::int32_t format = kPdsiFormatByName;
    if (settings != nullptr) {
      if (!(settings->textHeight >= 0) || settings->zoneCount < 0 ||
          (settings->zoneCount > 0 && settings->zones == nullptr)) {
        error = "invalid settings";
        return 0;
      }
      notes.textHeight = settings->textHeight;
      for (std::int32_t i = 0; i < settings->zoneCount; ++i) {
        const PdsiZone& zone = settings->zones[i];
        notes.zones.push_back({zone.number, zone.south != 0, zone.numbered != 0});
      }
      format = settings->format;
    }
    // A file takes the format of its extension.
    if (fileName != nullptr) return standin::SaveDrawing(*d, fileName, notes, error) ? 1 : 0;
    if (format != kPdsiFormatDxf && format != kPdsiFormatSvg) {
      error = "no format given for standard output";
      return 0;
    }
    const auto as =
        format == kPdsiFormatDxf ? standin::DrawingFormat::kDxf : standin::DrawingFormat::kSvg;
    return standin::WriteDrawingToStandardOutput(*d, as, notes, error) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

extern "C" {

#if !defined(PDSI_OMIT_pdDrwSave)
std::int32_t PD_STDCALL pdDrwSave(void* drawing, const char16_t* fileName) {
  if (fileName == nullptr) {
    LastSaveError() = "no file name";
    return 0;
  }
  return SaveWith(drawing, fileName, nullptr);
}
#endif

std::int32_t PD_STDCALL pdsiDrwSaveWith(void* drawing, const char16_t* fileName,
                                        const PdsiSaveSettings* settings) {
  return SaveWith(drawing, fileName, settings);
}

std::int32_t PD_STDCALL pdsiLastSaveError(char* buffer, std::int32_t size) {
  const std::string& text = LastSaveError();
  if (buffer != nullptr && size > 0) {
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
  }
  return static_cast<std::int32_t>(text.size());
}

}  // extern "C"
