// Loading a library by a 16-bit file name and binding its entry points.
// On Windows: LoadLibraryW, GetProcAddress, FreeLibrary, GetModuleHandleW.
// Elsewhere: dlopen with the name converted to UTF-8.
#pragma once

namespace platform {

using ModuleHandle = void*;

// Loads the library; null when it cannot be loaded. A plain name is searched
// for in the system's usual order.
ModuleHandle OpenLibrary(const char16_t* fileName);

// Address of the named entry point, or null.
void* LookupSymbol(ModuleHandle module, const char* name);

// Releases one reference taken by OpenLibrary.
void CloseLibrary(ModuleHandle module);

// Whether the library is loaded in this process now (takes no reference).
bool IsLibraryLoaded(const char16_t* fileName);

}  // namespace platform
