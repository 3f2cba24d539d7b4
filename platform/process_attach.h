// The process-attach notification. `PDGPX_ON_PROCESS_ATTACH(fn);` defines the
// library's entry notification so that `fn` runs once when the library is
// attached to a process; every notification answers success. A use ends
// with a semicolon, as a declaration does (the expansion's last declaration
// needs it), so that tag and index tools read the code after it.
//
// On Windows, when a host frees the library (not at the end of the process,
// whose heap goes anyway), the statically linked C++ runtime's emergency
// exception pool is given back: the runtime takes it from the process heap
// when the library is loaded and never frees it itself, so every load and
// free of the library would leave about 18 KB behind.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#if defined(__GLIBCXX__)
namespace __gnu_cxx {
void __freeres() noexcept;  // libstdc++: frees the emergency exception pool
}
#define PDGPX_RELEASE_CXX_RUNTIME() __gnu_cxx::__freeres()
#else
#define PDGPX_RELEASE_CXX_RUNTIME() ((void)0)
#endif
#define PDGPX_ON_PROCESS_ATTACH(fn)                                          \
  extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) { \
    if (reason == DLL_PROCESS_ATTACH) fn();                                  \
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {               \
      PDGPX_RELEASE_CXX_RUNTIME();                                           \
    }                                                                        \
    return TRUE;                                                             \
  }                                                                          \
  static_assert(true, "PDGPX_ON_PROCESS_ATTACH is used as a declaration")
#else
#define PDGPX_ON_PROCESS_ATTACH(fn)                                       \
  __attribute__((constructor)) static void PdgpxProcessAttach() { fn(); } \
  static_assert(true, "PDGPX_ON_PROCESS_ATTACH is used as a declaration")
#endif
