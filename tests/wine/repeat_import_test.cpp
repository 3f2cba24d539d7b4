// A host's long session with the real pdgpx.dll, under Wine: 1000 imports in
// a row, cycling through a good file that leaves a label and an elevation
// behind, a refused file, a second good file that must start from a reset
// state, a missing file, and a core library that lacks its last entry point
// (PdCoreNoLast.dll), with the core library's name set and set again.
//
// Every import is checked the same way, from the first to the 1000th: its
// result; what the plug-in loaded (its imports of LoadLibraryW and
// FreeLibrary are redirected to recorders here) and that it freed all of it;
// that no core library is left in the process; the message box rule (its
// import of MessageBoxA is redirected too): exactly one "Not found" message
// naming pdPaint_FontSelect for the lacking core, none otherwise; and the
// entities of the good files. After a warm-up of 20 imports the process's
// private memory and working set must not grow by more than 2 MB.
//
// Prints the failed checks (each with its import number) and a summary;
// exits with 1 if any check failed.

#include <windows.h>
// The headers below need the types of windows.h.
#include <psapi.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "standin/core/pandrel_core.h"
#include "tests/support/check_report.h"
#include "tests/wine/plugin_host_support.h"

namespace {

using namespace plugin_host;

constexpr int kImports = 1000;
constexpr int kWarmUp = 20;
constexpr int kPluginReloads = 300;
constexpr double kAllowedGrowthMb = 2.0;

test_support::TestReport report;
int importNumber = 0;

// A check of the import under way: a failure names that import's number.
void Check(bool ok, const char* what, const char* file = __builtin_FILE(),
           int line = __builtin_LINE()) {
  if (ok) {
    report.Check(true, what, file, line);
    return;
  }
  report.Check(false, "import " + std::to_string(importNumber) + ": " + what, file, line);
}

// ---- the plug-in ----

using ImportFn = std::int32_t(WINAPI*)(std::int32_t, void*, const wchar_t*, std::uintptr_t,
                                       std::uintptr_t);
using SetCoreDllFn = void(WINAPI*)(const wchar_t*);

ImportFn pdImport = nullptr;
SetCoreDllFn pdSetCoreDll = nullptr;

bool LoadPlugin() {
  HMODULE plugin = LoadLibraryW(L"pdgpx.dll");
  if (plugin == nullptr) return false;
  pdImport = ProcAddress<ImportFn>(plugin, "PdPlug_Import");
  pdSetCoreDll = ProcAddress<SetCoreDllFn>(plugin, "PdPlug_SetCoreDLL");
  return pdImport != nullptr && pdSetCoreDll != nullptr && RecordPluginCalls(plugin);
}

// ---- fixtures ----

// A folder of this process's own (tests run side by side).
std::wstring Folder() { return ProcessFolder(L"pdgpx-repeat-"); }

std::wstring Write(const wchar_t* name, const char* content) {
  const std::wstring path = Folder() + name;
  WriteWholeFile(path, content);
  return path;
}

// A waypoint with its own label and elevation, then a name and an elevation
// after the last waypoint: the walker's state holds "leftover" and 7 when
// the import ends.
const char kLeavesState[] =
    "<gpx><wpt lat=\"1\" lon=\"3\"><ele>5</ele><name>first</name></wpt>"
    "<trk><name>leftover</name><trkseg><trkpt lat=\"0\" lon=\"3\"><ele>7</ele></trkpt>"
    "<trkpt lat=\"0.5\" lon=\"3\"/></trkseg></trk></gpx>";
// Refused (the document element is never ended); it must not reach the
// walker's state either.
const char kRefused[] = "<gpx><name>refused</name><ele>9</ele><wpt lat=\"1\" lon=\"1\"/>";
// A waypoint of neither label nor elevation: it must get none.
const char kBare[] = "<gpx><wpt lat=\"2\" lon=\"3\"/></gpx>";

struct Files {
  std::wstring leavesState, refused, bare, missing;
};

// ---- one import of each kind ----

bool NothingLoaded() {
  return GetModuleHandleW(L"Pandrel.dll") == nullptr &&
         GetModuleHandleW(L"PdCoreNoLast.dll") == nullptr;
}

// The plug-in loaded `name` exactly once and freed what it loaded.
void CheckLoadedOnce(const wchar_t* name, bool loads) {
  Check(observed.loadNames.size() == 1 && observed.loadNames[0] == name,
        "the core library's name as set");
  Check(observed.loadResults.size() == 1 && (observed.loadResults[0] != nullptr) == loads,
        "the core library loaded");
  Check(observed.frees == (loads ? observed.loadResults : std::vector<HMODULE>{}),
        "what was loaded was freed, once");
}

std::int32_t Import(void* drawing, const std::wstring& file) {
  observed = Observed{};
  ++importNumber;
  return pdImport(0, drawing, file.c_str(), 0, 0);
}

// A good file, imported with the core held (as a host holds its core while
// it works on a drawing), then the drawing read back.
void ImportGood(const Files& files, bool leavesState) {
  const wchar_t* coreName = leavesState ? L"Pandrel.dll" : L".\\Pandrel.dll";
  pdSetCoreDll(coreName);
  {
    StandinCore core;
    Check(core.loaded(), "the stand-in core could be loaded");
    if (!core.loaded()) return;
    void* drawing = core.CreateDrawing();
    Check(Import(drawing, leavesState ? files.leavesState : files.bare) == 1,
          "a good file gives 1");
    CheckLoadedOnce(coreName, true);
    Check(observed.messages.empty(), "no message for a good file");

    const auto pointCount = core.Fn<decltype(&pdsiPointCount)>("pdsiPointCount");
    const auto polylineCount = core.Fn<decltype(&pdsiPolylineCount)>("pdsiPolylineCount");
    const auto getPoint = core.Fn<decltype(&pdsiGetPoint)>("pdsiGetPoint");
    const auto getLabel = core.Fn<decltype(&pdsiGetPointLabel)>("pdsiGetPointLabel");
    Check(pointCount(drawing) == 1, "one point");
    Check(polylineCount(drawing) == (leavesState ? 1 : 0), "the polylines");
    PdsiPoint point{};
    Check(getPoint(drawing, 0, &point) == 1, "the point can be read back");
    char16_t label[32] = {};
    getLabel(drawing, 0, label, 32);
    if (leavesState) {
      Check(point.hasElevation == 1 && point.elevation == 5.0, "the waypoint's own elevation");
      Check(point.hasLabel == 1 && std::u16string(label) == u"first", "the waypoint's own label");
    } else {
      // Nothing of an earlier import (nor of the refused file) reaches it.
      Check(point.hasElevation == 0, "no elevation left over from an earlier import");
      Check(point.hasLabel == 0, "no label left over from an earlier import");
    }
    core.DeleteDrawing(drawing);
  }
  Check(NothingLoaded(), "no core library left loaded");
}

// A file that is refused or missing: 0, no message, the core loaded and
// freed, and no drawing operation (the drawing handle is not the core's:
// any call on it would count as a misuse in a held core; here nothing holds
// the core, so the check is that the import ends with nothing loaded).
void ImportUnread(const std::wstring& file) {
  pdSetCoreDll(L"Pandrel.dll");
  void* const notADrawing = reinterpret_cast<void*>(std::uintptr_t{0x40});
  Check(Import(notADrawing, file) == 0, "an unread file gives 0");
  CheckLoadedOnce(L"Pandrel.dll", true);
  Check(observed.messages.empty(), "no message for an unread file");
  Check(NothingLoaded(), "no core library left loaded");
}

void ImportWithLackingCore(const Files& files) {
  pdSetCoreDll(L"PdCoreNoLast.dll");
  void* const notADrawing = reinterpret_cast<void*>(std::uintptr_t{0x40});
  Check(Import(notADrawing, files.bare) == 0, "a core lacking a name gives 0");
  CheckLoadedOnce(L"PdCoreNoLast.dll", true);
  Check(observed.messages.size() == 1, "exactly one message");
  Check(!observed.messages.empty() && observed.messages[0].caption == "Not found" &&
            observed.messages[0].text == "pdPaint_FontSelect",
        "the message names the missing entry point");
  Check(!observed.messages.empty() && observed.messages[0].type == 0, "a plain OK box");
  Check(NothingLoaded(), "no core library left loaded");
}

// ---- memory ----

struct Memory {
  double privateMb, committedMb, workingSetMb;
};

// Private memory committed in the address space, summed region by region:
// what PrivateUsage counts, also where the system does not fill that in.
double CommittedPrivateMb() {
  double bytes = 0;
  MEMORY_BASIC_INFORMATION region{};
  for (auto* address = static_cast<const BYTE*>(nullptr);
       VirtualQuery(address, &region, sizeof region) == sizeof region;
       address = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      bytes += static_cast<double>(region.RegionSize);
    }
  }
  return bytes / (1024.0 * 1024.0);
}

Memory MemoryNow() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                       sizeof counters);
  return Memory{static_cast<double>(counters.PrivateUsage) / (1024.0 * 1024.0),
                CommittedPrivateMb(),
                static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0)};
}

}  // namespace

// A host may also load and free the plug-in itself again and again: that
// must not cost memory either.
void ReloadPlugin() {
  Memory warm{};
  for (int i = 1; i <= kPluginReloads; ++i) {
    HMODULE plugin = LoadLibraryW(L"pdgpx.dll");
    Check(plugin != nullptr, "pdgpx.dll loads");
    if (plugin != nullptr) FreeLibrary(plugin);
    if (i == kWarmUp) warm = MemoryNow();
  }
  Check(GetModuleHandleW(L"pdgpx.dll") == nullptr, "pdgpx.dll freed");
  const Memory last = MemoryNow();
  std::printf("after %d loads of the plug-in (after %d): committed private %.2f MB (%.2f)\n",
              kPluginReloads, kWarmUp, last.committedMb, warm.committedMb);
  Check(last.committedMb - warm.committedMb <= kAllowedGrowthMb / 2,
        "loading and freeing the plug-in costs memory");
}

int wmain(int argc, wchar_t** argv) {
  report.LimitPrintedFailures(50);  // a fault repeats in every import
  ReloadPlugin();
  if (!LoadPlugin()) {
    std::printf("FAILED: pdgpx.dll could not be loaded and its imports redirected\n");
    return 1;
  }
  Files files;
  files.leavesState = Write(L"leaves-state.gpx", kLeavesState);
  files.refused = Write(L"refused.gpx", kRefused);
  files.bare = Write(L"bare.gpx", kBare);
  files.missing = Folder() + L"no-such-file.gpx";
  DeleteFileW(files.missing.c_str());

  // The kinds of import in their order, repeated: 0 the good file that
  // leaves state behind, 1 the refused file, 2 the bare good file, 3 the
  // missing file, 4 the lacking core. Another order may be given, to find
  // which kind a failure belongs to.
  const std::wstring cycle = argc > 1 ? argv[1] : L"01234";
  Memory warm{};
  while (importNumber < kImports) {
    switch (cycle[static_cast<std::size_t>(importNumber) % cycle.size()]) {
      case L'0':
        ImportGood(files, true);
        break;
      case L'1':
        ImportUnread(files.refused);
        break;
      case L'2':
        ImportGood(files, false);
        break;
      case L'3':
        ImportUnread(files.missing);
        break;
      default:
        ImportWithLackingCore(files);
        break;
    }
    if (importNumber == kWarmUp) warm = MemoryNow();
  }
  const Memory last = MemoryNow();
  std::printf(
      "after %d imports (after %d): private %.2f MB (%.2f), committed private %.2f MB (%.2f), "
      "working set %.2f MB (%.2f)\n",
      importNumber, kWarmUp, last.privateMb, warm.privateMb, last.committedMb, warm.committedMb,
      last.workingSetMb, warm.workingSetMb);
  Check(last.privateMb - warm.privateMb <= kAllowedGrowthMb,
        "private memory grew by more than 2 MB");
  Check(last.committedMb - warm.committedMb <= kAllowedGrowthMb,
        "committed private memory grew by more than 2 MB");
  Check(last.workingSetMb - warm.workingSetMb <= kAllowedGrowthMb,
        "the working set grew by more than 2 MB");

  DeleteFileW(files.leavesState.c_str());
  DeleteFileW(files.refused.c_str());
  DeleteFileW(files.bare.c_str());
  RemoveDirectoryW(Folder().c_str());
  std::printf("%d imports\n", importNumber);
  return report.Finish();
}
