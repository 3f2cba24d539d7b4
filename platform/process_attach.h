// The process-attach notification. PDGPX_ON_PROCESS_ATTACH(fn) defines the
// library's entry notification so that `fn` runs once when the library is
// attached to a process; every notification answers success.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#define PDGPX_ON_PROCESS_ATTACH(fn)                                          \
  extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {         \
    if (reason == DLL_PROCESS_ATTACH) fn();                                  \
    return TRUE;                                                             \
  }
#else
#define PDGPX_ON_PROCESS_ATTACH(fn) \
  __attribute__((constructor)) static void PdgpxProcessAttach() { fn(); }
#endif
