// The stand-in core library's save: pdDrwSave hands the core's drawing to
// the DXF and SVG writers, and pdsiLastSaveError tells why the last save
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

// The save; an exception (only out of memory can occur) answers 0 instead
// of crossing the library's boundary.
std::int32_t Save(void* drawing, const char16_t* fileName) noexcept {
  try {
    std::string& error = LastSaveError();
    error.clear();
    const standin::Drawing* d = standin::State().FindDrawing(drawing);
    if (d == nullptr || fileName == nullptr) {
      error = "no such drawing";
      return 0;
    }
    return standin::SaveDrawing(*d, fileName, error) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

extern "C" {

#if !defined(PDSI_OMIT_pdDrwSave)
std::int32_t PD_STDCALL pdDrwSave(void* drawing, const char16_t* fileName) {
  return Save(drawing, fileName);
}
#endif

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
