/*
 * Turns one list of entry-point names into two parallel things, slot numbers and name strings, by
 * including it twice under different macro definitions. Loading opens the library and fills the
 * address table by walking the names in order. The functions in namespace core then pick a slot by
 * its number, cast it to its C signature and pass their arguments on unchanged. They test nothing
 * themselves, so a successful load must come first.
 */
#include "core/core_binding.h"

#include "platform/message.h"

namespace {

// Positions in the binding list, as enumerators kEntry_<name>.
enum CoreEntry : std::size_t {
#define PD_CORE_ENTRY(name) kEntry_##name,
#include "core/core_entry_points.inc"
#undef PD_CORE_ENTRY
  // Follows the last list entry, so its value equals the number of names.
  kEntryCount
};

static_assert(kEntryCount == kCoreEntryPointCount);
// These pin positions at compile time: one name inserted ahead of pdPropPutFloat would make it 21
// and stop the build.
static_assert(kEntry_pdEventSetProc == 0);
static_assert(kEntry_pdPropPutFloat == 20);
static_assert(kEntry_pdPropPutStr == 21);
static_assert(kEntry_pdDrwNew == 133);
static_assert(kEntry_pdDrwGetFirstObject == 169);
static_assert(kEntry_pdBlockAddPoint == 208);
static_assert(kEntry_pdBlockAddPolyline == 218);
static_assert(kEntry_pdPlineAddVer == 341);
static_assert(kEntry_pdPlineEnd == 344);
static_assert(kEntry_pdPaint_FontSelect == 594);

// The bound address of one of the eight operations, as its C signature.
template <typename Fn>
Fn Slot(CoreEntry entry) {
  // The cast is unchecked, so Fn must match the export's parameters and calling convention.
  return reinterpret_cast<Fn>(coreEntryPoints[entry]);
}

}  // namespace

platform::ModuleHandle coreModule = nullptr;

void* coreEntryPoints[kCoreEntryPointCount] = {};

const char* const coreEntryPointNames[kCoreEntryPointCount] = {
#define PD_CORE_ENTRY(name) #name,
#include "core/core_entry_points.inc"
#undef PD_CORE_ENTRY
};

namespace {

// Looks up every name in order, storing each result before testing it; the
// first missing name is shown in a "Not found" message and ends the binding
// with 0. 1 when all were found.
std::int32_t BindCoreLibrary() {
  for (std::size_t i = 0; i < kCoreEntryPointCount; ++i) {
    // If name 20 is missing, slots 0 to 19 hold new addresses, slot 20 is null and later slots
    // keep their previous contents.
    coreEntryPoints[i] = platform::LookupSymbol(coreModule, coreEntryPointNames[i]);
    if (coreEntryPoints[i] == nullptr) {
      platform::ShowModalMessage(coreEntryPointNames[i], "Not found");
      return 0;
    }
  }
  return 1;
}

}  // namespace

std::int32_t LoadCoreLibrary(const char16_t* fileName) {
  coreModule = platform::OpenLibrary(fileName);
  if (coreModule == nullptr) return 0;
  return BindCoreLibrary();
}

void FreeCoreLibrary() {
  if (coreModule == nullptr) return;
  platform::CloseLibrary(coreModule);
  // Makes a repeated call return early instead of closing the same handle twice.
  coreModule = nullptr;
}

namespace core {

std::int32_t DrwNew(Handle drawing, const char16_t* fileName, std::int32_t zero) {
  return Slot<DrwNewFn>(kEntry_pdDrwNew)(drawing, fileName, zero);
}

Handle DrwGetFirstObject(Handle drawing, std::int32_t kind) {
  return Slot<DrwGetFirstObjectFn>(kEntry_pdDrwGetFirstObject)(drawing, kind);
}

Handle BlockAddPoint(Handle block, double x, double y) {
  return Slot<BlockAddPointFn>(kEntry_pdBlockAddPoint)(block, x, y);
}

Handle BlockAddPolyline(Handle block, std::int32_t a, std::int32_t b, std::int32_t c) {
  return Slot<BlockAddPolylineFn>(kEntry_pdBlockAddPolyline)(block, a, b, c);
}

Handle PlineAddVer(Handle pline, std::int32_t zero, double x, double y) {
  return Slot<PlineAddVerFn>(kEntry_pdPlineAddVer)(pline, zero, x, y);
}

std::int32_t PlineEnd(Handle pline) { return Slot<PlineEndFn>(kEntry_pdPlineEnd)(pline); }

std::int32_t PropPutFloat(Handle object, std::int32_t id, double value) {
  return Slot<PropPutFloatFn>(kEntry_pdPropPutFloat)(object, id, value);
}

std::int32_t PropPutStr(Handle object, std::int32_t id, const char16_t* text) {
  return Slot<PropPutStrFn>(kEntry_pdPropPutStr)(object, id, text);
}

}  // namespace core
