// The twelve entry points through which the host discovers and drives the
// plug-in. Interface 0, the GPX reader, is the only one.

#include "platform/process_attach.h"
#include "plugin/core_dll_name.h"
#include "plugin/import_entry.h"
#include "plugin/pdhost.h"
#include "plugin/pdplug.h"

namespace {

using plugin::PdHandle;
using plugin::PdWord;

constexpr std::int32_t kGpxInterface = 0;

// Writes `text` with its NUL; the host's buffer is large enough for it.
void CopyWithNul(char16_t* out, const char16_t* text) {
  std::size_t i = 0;
  // The test looks at the character just copied, so the NUL is written before the loop stops, also
  // for an empty text.
  do {
    out[i] = text[i];
  } while (text[i++] != 0);
}

}  // namespace

// Gives coreDllName a name to load even if the host never calls PdPlug_SetCoreDLL.
PDGPX_ON_PROCESS_ATTACH(plugin::ResetCoreDllName);

extern "C" {

std::int32_t PD_STDCALL PdPlug_CountIfaces() { return 1; }

std::int32_t PD_STDCALL PdPlug_GetIType(std::int32_t iface) {
  return iface == kGpxInterface ? plugin::kImportInterfaceType : 0;
}

void PD_STDCALL PdPlug_GetIName(std::int32_t iface, char16_t* name, char16_t* description,
                                char16_t* author) {
  // For another index the three buffers stay unwritten.
  if (iface != kGpxInterface) return;
  CopyWithNul(name, u"Read GPX file");
  CopyWithNul(description, u"Allows to read a file of GPX format");
  CopyWithNul(author, PDGPX_AUTHOR_TEXT);
}

void PD_STDCALL PdPlug_GetFileExt(std::int32_t iface, char16_t* extension, char16_t* description) {
  if (iface != kGpxInterface) return;
  CopyWithNul(extension, u"gpx");
  CopyWithNul(description, u"GPS eXchange Format (*.gpx)");
}

// The name is copied, so the host's string need only last for this call; it must not be null. It
// holds for later imports until it is set again.
void PD_STDCALL PdPlug_SetCoreDLL(const char16_t* fileName) { plugin::SetCoreDllName(fileName); }

std::int32_t PD_STDCALL PdPlug_Import(std::int32_t iface, PdHandle drawing,
                                      const char16_t* fileName, PdWord, PdWord) {
  if (iface != kGpxInterface) return 0;
  // 1 when the file was read; 0 also when the core library could not be loaded and bound.
  return plugin::ImportThroughCore(drawing, fileName);
}

// This and the entry points below ignore their arguments and keep nothing, so an option that is
// set has no effect.
std::int32_t PD_STDCALL PdPlug_Export(PdWord, PdWord, PdWord, PdWord, PdWord, PdWord, PdWord) {
  return 0;
}

std::int32_t PD_STDCALL PdPlug_GetPreview(PdWord, PdWord, PdWord) { return 0; }

std::int32_t PD_STDCALL PdPlug_SetOption(PdWord, PdWord, PdWord) { return 0; }

std::int32_t PD_STDCALL PdPlug_GetOption(PdWord, PdWord) { return 0; }

void PD_STDCALL PdPlug_DlgOptions(PdWord, PdWord, PdWord) {}

void PD_STDCALL PdPlug_LoadOptions(PdWord) {}

}  // extern "C"
