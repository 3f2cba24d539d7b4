// The reference import: the whole element tree read first, then walked. The
// same calls reach the core as with the product's import (ImportGpxFile,
// which walks as it reads); this way costs memory in proportion to the
// file. Tests, benchmarks and fuzz targets hold the product's import against
// it; the plug-in itself does not carry it.
#pragma once

#include <cstddef>
#include <cstdint>

struct CXmlElemList;

// 1 if the file was read, 0 if not, as ImportGpxFile answers.
std::int32_t ImportGpxFileWholeTree(const char16_t* fileName, void* drawing);
std::int32_t ImportGpxBytesWholeTree(const unsigned char* data, std::size_t size,
                                     const char16_t* fileName, void* drawing);

// The part of a whole-tree import after a successful read: resets the
// walker's state, walks every top-level element of `rootList` in document
// order into a record, and then prepares the drawing, takes its model block
// and replays the record into it. False, with no core call made, when memory
// for the record could not be had.
bool DrawGpxTree(const CXmlElemList& rootList, const char16_t* fileName, void* drawing);
