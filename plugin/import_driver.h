// One import from a GPX file to a drawing: read the whole file into an element
// tree, and only if that succeeded, prepare the drawing and walk the tree.
#pragma once

#include <cstdint>

struct CXmlElemList;

// 1 if the file was read, 0 if not (it cannot be opened, the reader refused
// it, or the reader's buffers could not be allocated). The result depends on
// the reading alone, not on what the core operations answer or the walk
// finds. Until the file has been read, neither the drawing nor the walker's
// state is touched. Needs the core library bound.
std::int32_t ImportGpxFile(const char16_t* fileName, void* drawing);

// The part of an import after a successful read: resets the walker's state,
// prepares the drawing, takes its model block, and walks every top-level
// element of `rootList` in document order.
void DrawGpxTree(const CXmlElemList& rootList, const char16_t* fileName, void* drawing);
