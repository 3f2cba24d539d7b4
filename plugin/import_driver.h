// One import from a GPX file to a drawing. The file is read once, with the
// GPX walk following the reader element by element (gpx/gpx_stream.h), and
// the entities it makes are recorded; only when the whole file has been read
// is the drawing prepared and the record replayed into it. A file that is
// not read leaves the drawing and the walker's state untouched.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 if the file was read, 0 if not (it cannot be opened, the reader refused
// it, or memory for the reader or the record could not be had). The result
// depends on the reading alone, not on what the core operations answer or
// the walk finds. Needs the core library bound.
std::int32_t ImportGpxFile(const char16_t* fileName, void* drawing);

namespace plugin {

// The same import of bytes in memory, read as if they were a file's;
// `fileName` is only passed on to the drawing.
std::int32_t ImportGpxBytes(const unsigned char* data, std::size_t size, const char16_t* fileName,
                            void* drawing);

// Prepares the drawing for the entities: pdDrwNew with `fileName`, and the
// model block, noted in gpxState and returned for the replay. Needs the core
// library bound.
void* PrepareGpxDrawing(const char16_t* fileName, void* drawing);

}  // namespace plugin
