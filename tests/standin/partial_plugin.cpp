// A library that looks like a GPX plug-in (marker string, eleven of the twelve
// entry points) but lacks PdPlug_Import: the host must refuse it.

#include "tests/standin/fixed_plugin_face.h"

extern "C" {

void PD_STDCALL PdPlug_SetCoreDLL(const char16_t*) {}

}  // extern "C"
