#include "plugin/import_entry.h"

// Filled in by the import driver; until then every import fails.
std::int32_t ImportThroughCore(void*, const char16_t*) { return 0; }
