/*
 * Wraps the system's library loader behind four functions, written once per platform: the handle
 * from OpenLibrary goes to LookupSymbol and finally to CloseLibrary.
 */
#include "platform/dynlib.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>

#include "platform/text16.h"
#endif

namespace platform {

#if defined(_WIN32)

ModuleHandle OpenLibrary(const char16_t* fileName) {
  return reinterpret_cast<ModuleHandle>(LoadLibraryW(reinterpret_cast<const wchar_t*>(fileName)));
}

void* LookupSymbol(ModuleHandle module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void CloseLibrary(ModuleHandle module) { FreeLibrary(static_cast<HMODULE>(module)); }

bool IsLibraryLoaded(const char16_t* fileName) {
  return GetModuleHandleW(reinterpret_cast<const wchar_t*>(fileName)) != nullptr;
}

#else

ModuleHandle OpenLibrary(const char16_t* fileName) {
  // RTLD_NOW makes unresolved functions fail the load here, not a later call.
  return dlopen(Utf16ToUtf8(fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* LookupSymbol(ModuleHandle module, const char* name) { return dlsym(module, name); }

void CloseLibrary(ModuleHandle module) { dlclose(module); }

bool IsLibraryLoaded(const char16_t* fileName) {
  // RTLD_NOLOAD finds only a library already loaded, but success adds a reference, which the
  // dlclose below gives back.
  void* handle = dlopen(Utf16ToUtf8(fileName).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

#endif

}  // namespace platform
