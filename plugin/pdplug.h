// The plug-in's exported entry points, as the host calls them.
//
// Every argument and result is one 32-bit word on the 32-bit Windows build;
// arguments that the plug-in does not read are declared as PdWord so that
// each entry point removes the right number of words from the stack.
#pragma once

#include <cstdint>

#include "platform/abi.h"

namespace plugin {

using PdWord = std::uintptr_t;
using PdHandle = void*;

}  // namespace plugin

extern "C" {

PD_EXPORT std::int32_t PD_STDCALL PdPlug_CountIfaces();
PD_EXPORT std::int32_t PD_STDCALL PdPlug_GetIType(std::int32_t iface);
PD_EXPORT void PD_STDCALL PdPlug_GetIName(std::int32_t iface, char16_t* name, char16_t* description,
                                          char16_t* author);
PD_EXPORT void PD_STDCALL PdPlug_GetFileExt(std::int32_t iface, char16_t* extension,
                                            char16_t* description);
PD_EXPORT void PD_STDCALL PdPlug_SetCoreDLL(const char16_t* fileName);
PD_EXPORT std::int32_t PD_STDCALL PdPlug_Import(std::int32_t iface, plugin::PdHandle drawing,
                                                const char16_t* fileName, plugin::PdWord,
                                                plugin::PdWord);
PD_EXPORT std::int32_t PD_STDCALL PdPlug_Export(plugin::PdWord, plugin::PdWord, plugin::PdWord,
                                                plugin::PdWord, plugin::PdWord, plugin::PdWord,
                                                plugin::PdWord);
PD_EXPORT std::int32_t PD_STDCALL PdPlug_GetPreview(plugin::PdWord, plugin::PdWord, plugin::PdWord);
PD_EXPORT std::int32_t PD_STDCALL PdPlug_SetOption(plugin::PdWord, plugin::PdWord, plugin::PdWord);
PD_EXPORT std::int32_t PD_STDCALL PdPlug_GetOption(plugin::PdWord, plugin::PdWord);
PD_EXPORT void PD_STDCALL PdPlug_DlgOptions(plugin::PdWord, plugin::PdWord, plugin::PdWord);
PD_EXPORT void PD_STDCALL PdPlug_LoadOptions(plugin::PdWord);

}  // extern "C"
