// The host's numbers: what the CAD application fixes for its plug-ins and
// the plug-in and the stand-in host use: the marker, the interface type, the
// limit of the core library's name. (The core library's own numbers are in
// core/core_ids.h.) The resource compiler reads it too (for the marker
// string): the numbers it needs are macros, the rest is hidden from it.
#pragma once

// String PDHOST_MARKER_STRING_ID of a library's string table is
// PDHOST_MARKER_TEXT when the library is a plug-in.
#define PDHOST_MARKER_STRING_ID 11
#define PDHOST_MARKER_TEXT "PANDREL_PLUGIN"

#if !defined(RC_INVOKED)

#include <cstddef>
#include <cstdint>

namespace plugin {

inline constexpr unsigned kMarkerStringId = PDHOST_MARKER_STRING_ID;
inline constexpr char16_t kMarkerText[] = u"" PDHOST_MARKER_TEXT;

// What PdPlug_GetIType answers for an interface that imports files.
inline constexpr std::int32_t kImportInterfaceType = 2;

// The most characters of the core library's file name (PdPlug_SetCoreDLL)
// that a plug-in keeps, not counting the terminator.
inline constexpr std::size_t kCoreNameLimit = 63;

}  // namespace plugin

#endif  // !RC_INVOKED
