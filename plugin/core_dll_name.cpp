/*
 * Keeps the core library's name in one shared buffer, whose last element stays zero to end a cut
 * name.
 */
#include "plugin/core_dll_name.h"

char16_t coreDllName[plugin::kCoreDllNameSize] = {};

namespace plugin {

void SetCoreDllName(const char16_t* name) {
  for (char16_t& c : coreDllName) c = 0;
  for (std::size_t i = 0; i + 1 < kCoreDllNameSize && name[i] != 0; ++i) {
    coreDllName[i] = name[i];
  }
}

void ResetCoreDllName() { SetCoreDllName(u"Pandrel.dll"); }

}  // namespace plugin
