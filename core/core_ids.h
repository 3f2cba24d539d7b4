// The core library's numbers that the drawing work passes: the kind of the
// model block and the property identifiers. What the CAD application's core
// fixes; the plug-in's walk and replay and the stand-in core use them alike.
#pragma once

#include <cstdint>

namespace core {

// The object kind whose first object (pdDrwGetFirstObject) is the drawing's
// model block, the block that receives the entities.
inline constexpr std::int32_t kModelBlockKind = 10;

// Property identifiers of pdPropPutFloat and pdPropPutStr.
inline constexpr std::int32_t kPropPointElevation = 5051;    // a point's elevation
inline constexpr std::int32_t kPropPointLabel = 5110;        // a point's label text
inline constexpr std::int32_t kPropVertexElevation = 10003;  // a polyline vertex's elevation

}  // namespace core
