#include "plugin/import_entry.h"

#include "core/core_binding.h"
#include "plugin/core_dll_name.h"
#include "plugin/import_driver.h"

namespace plugin {

std::int32_t ImportThroughCore(void* drawing, const char16_t* fileName) {
  std::int32_t result = 0;
  try {
    // A library that cannot be loaded or lacks an entry point (the message
    // has been shown) ends the import with 0.
    if (LoadCoreLibrary(coreDllName) == 1) result = ImportGpxFile(fileName, drawing);
  } catch (...) {
    // Nothing below is meant to throw; if anything does, the host still gets
    // an answer and the library is still freed.
    result = 0;
  }
  FreeCoreLibrary();  // also after a failed binding; nothing when nothing was loaded
  return result;
}

}  // namespace plugin
