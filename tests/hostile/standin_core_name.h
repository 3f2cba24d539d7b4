// The stand-in core library's name for PdPlug_SetCoreDLL, for the native
// programs that import through the plug-in with it (hostile files, valgrind,
// allocation failures).
#pragma once

#include <filesystem>
#include <string>

#include "plugin/core_dll_name.h"

namespace standin_core {

// `path` itself when the plug-in keeps it whole (63 characters). From a
// deep build folder, the working folder becomes the library's own and the
// name is given relative to it.
inline std::string NameWithinLimit(std::string path) {
  if (path.size() > plugin::kCoreDllNameSize - 1) {
    const std::filesystem::path full(path);
    std::filesystem::current_path(full.parent_path());
    path = "./" + full.filename().string();
  }
  return path;
}

}  // namespace standin_core
