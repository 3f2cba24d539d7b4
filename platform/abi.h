// Calling convention and export markers of the plug-in's boundary.
#pragma once

#if defined(_WIN32)
#define PD_STDCALL __stdcall
#define PD_EXPORT __declspec(dllexport)
#else
// 64-bit and Linux targets have one calling convention; the attribute would
// only be ignored with a warning.
#define PD_STDCALL
#define PD_EXPORT __attribute__((visibility("default")))
#endif
