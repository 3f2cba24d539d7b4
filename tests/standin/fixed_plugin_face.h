// The entry points of a test plug-in that answer with fixed results: one
// interface of the import type, named nothing, reading "gpx", with no
// export, preview or options. Included by exactly one source of each test
// plug-in library, which adds PdPlug_SetCoreDLL and, where it has one,
// PdPlug_Import.
#pragma once

#include "plugin/pdplug.h"

extern "C" {

std::int32_t PD_STDCALL PdPlug_CountIfaces() { return 1; }
std::int32_t PD_STDCALL PdPlug_GetIType(std::int32_t iface) { return iface == 0 ? 2 : 0; }
void PD_STDCALL PdPlug_GetIName(std::int32_t, char16_t* name, char16_t* description,
                                char16_t* author) {
  name[0] = description[0] = author[0] = 0;
}
void PD_STDCALL PdPlug_GetFileExt(std::int32_t, char16_t* extension, char16_t* description) {
  const char16_t gpx[] = u"gpx";
  for (int i = 0; i < 4; ++i) extension[i] = gpx[i];
  description[0] = 0;
}
std::int32_t PD_STDCALL PdPlug_Export(plugin::PdWord, plugin::PdWord, plugin::PdWord,
                                      plugin::PdWord, plugin::PdWord, plugin::PdWord,
                                      plugin::PdWord) {
  return 0;
}
std::int32_t PD_STDCALL PdPlug_GetPreview(plugin::PdWord, plugin::PdWord, plugin::PdWord) {
  return 0;
}
std::int32_t PD_STDCALL PdPlug_SetOption(plugin::PdWord, plugin::PdWord, plugin::PdWord) {
  return 0;
}
std::int32_t PD_STDCALL PdPlug_GetOption(plugin::PdWord, plugin::PdWord) { return 0; }
void PD_STDCALL PdPlug_DlgOptions(plugin::PdWord, plugin::PdWord, plugin::PdWord) {}
void PD_STDCALL PdPlug_LoadOptions(plugin::PdWord) {}

}  // extern "C"
