// The binding of the host's core CAD library: loading it by the file name
// it is given, looking up its 595 entry points in a fixed order, and the eight
// operations the plug-in calls through their slots.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/abi.h"
#include "platform/dynlib.h"

inline constexpr std::size_t kCoreEntryPointCount = 595;

// The loaded core library; null when none is loaded.
extern platform::ModuleHandle coreModule;

// One slot per entry point, in binding order (core/core_entry_points.inc).
// Null until bound; freeing the library leaves the addresses in place.
extern void* coreEntryPoints[kCoreEntryPointCount];

// The entry-point names in binding order, parallel to coreEntryPoints.
extern const char* const coreEntryPointNames[kCoreEntryPointCount];

// Loads the library of that file name (or path) and binds every entry point
// in list order, storing each address before testing it. 1 when every entry
// point was bound; 0 when the library could not be loaded (no message) or a
// name is missing (the first missing name is shown in a "Not found" message,
// and the library stays loaded until FreeCoreLibrary).
std::int32_t LoadCoreLibrary(const char16_t* fileName);

// Frees the core library if one is loaded; coreModule is null afterwards.
void FreeCoreLibrary();

// The eight operations, called through their slots. Valid only between a
// successful binding and the next FreeCoreLibrary.
namespace core {

using Handle = void*;

std::int32_t DrwNew(Handle drawing, const char16_t* fileName, std::int32_t zero);
Handle DrwGetFirstObject(Handle drawing, std::int32_t kind);
Handle BlockAddPoint(Handle block, double x, double y);
Handle BlockAddPolyline(Handle block, std::int32_t, std::int32_t, std::int32_t);
Handle PlineAddVer(Handle pline, std::int32_t zero, double x, double y);
std::int32_t PlineEnd(Handle pline);
std::int32_t PropPutFloat(Handle object, std::int32_t id, double value);
std::int32_t PropPutStr(Handle object, std::int32_t id, const char16_t* text);

// The C signatures of the eight, as the core library exports them.
using DrwNewFn = std::int32_t(PD_STDCALL*)(Handle, const char16_t*, std::int32_t);
using DrwGetFirstObjectFn = Handle(PD_STDCALL*)(Handle, std::int32_t);
using BlockAddPointFn = Handle(PD_STDCALL*)(Handle, double, double);
using BlockAddPolylineFn = Handle(PD_STDCALL*)(Handle, std::int32_t, std::int32_t, std::int32_t);
using PlineAddVerFn = Handle(PD_STDCALL*)(Handle, std::int32_t, double, double);
using PlineEndFn = std::int32_t(PD_STDCALL*)(Handle);
using PropPutFloatFn = std::int32_t(PD_STDCALL*)(Handle, std::int32_t, double);
using PropPutStrFn = std::int32_t(PD_STDCALL*)(Handle, std::int32_t, const char16_t*);

}  // namespace core
