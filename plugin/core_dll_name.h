// The file name (or path) of the core library that each import loads.
#pragma once

#include <cstddef>

#include "plugin/pdhost.h"

namespace plugin {

inline constexpr std::size_t kCoreDllNameSize = kCoreNameLimit + 1;  // and a NUL

}  // namespace plugin

// Process-wide; all zero when the library is mapped.
extern char16_t coreDllName[plugin::kCoreDllNameSize];

namespace plugin {

// Sets coreDllName to the default, "Pandrel.dll".
void ResetCoreDllName();

// Clears coreDllName and copies `name` into it, cut to 63 characters.
void SetCoreDllName(const char16_t* name);

}  // namespace plugin
