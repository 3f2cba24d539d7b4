// The host's numbers: what the CAD application and its core library fix and
// the plug-in and the stand-ins of both sides use. A leaf with no code, so
// every layer of the plug-in may include it. The resource compiler reads it
// too (for the marker string): the numbers it needs are macros, the rest is
// hidden from it.
#pragma once

// String PDHOST_MARKER_STRING_ID of a library's string table is
// PDHOST_MARKER_TEXT when the library is a plug-in.
#define PDHOST_MARKER_STRING_ID 11
#define PDHOST_MARKER_TEXT "PANDREL_PLUGIN"

#if !defined(RC_INVOKED)

#include <cstddef>
#include <cstdint>

inline constexpr unsigned kMarkerStringId = PDHOST_MARKER_STRING_ID;
inline constexpr char16_t kMarkerText[] = u"" PDHOST_MARKER_TEXT;

// What PdPlug_GetIType answers for an interface that imports files.
inline constexpr std::int32_t kImportInterfaceType = 2;

// The most characters of the core library's file name (PdPlug_SetCoreDLL)
// that a plug-in keeps, not counting the terminator.
inline constexpr std::size_t kCoreNameLimit = 63;

// The object kind whose first object (pdDrwGetFirstObject) is the drawing's
// model block, the block that receives the entities.
inline constexpr std::int32_t kModelBlockKind = 10;

// Property identifiers of pdPropPutFloat and pdPropPutStr.
inline constexpr std::int32_t kPropPointElevation = 5051;   // a point's elevation
inline constexpr std::int32_t kPropPointLabel = 5110;       // a point's label text
inline constexpr std::int32_t kPropVertexElevation = 10003; // a polyline vertex's elevation

#endif  // !RC_INVOKED
