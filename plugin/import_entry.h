// The import behind PdPlug_Import: load and bind the core library, run the
// import driver, free the library. Never throws.
#pragma once

#include <cstdint>

namespace plugin {

std::int32_t ImportThroughCore(void* drawing, const char16_t* fileName);

}  // namespace plugin
