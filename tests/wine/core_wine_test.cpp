// The real plug-in (pdgpx.dll) with the stand-in cores, under Wine: every
// failure path of the import and the binding, the core library's load and
// free around each import, and one import's records with the stack aligned
// and misaligned.
//
// The plug-in's imports of MessageBoxA, LoadLibraryW and FreeLibrary are
// redirected to recorders of this program, so the message box is observed
// as the plug-in really calls it, and every load and free is seen.
//
// Usage: core_wine_test.exe <scenario>; prints one line per failed check and
// exits with 1 if any failed.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/check_report.h"
#include "tests/wine/core_records.h"
#include "tests/wine/plugin_host_support.h"
#include "tests/wine/stdcall_call.h"

namespace {

using namespace plugin_host;

// The scenario's checks; each CHECK names its condition and its line.
test_support::TestReport report;
#define CHECK(condition) report.Check((condition), #condition)

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// ---- the plug-in, called as the host calls it ----

class Plugin {
 public:
  bool Load() {
    module_ = LoadLibraryW(L"pdgpx.dll");
    if (module_ == nullptr) return false;
    import_ = ProcAddress<const void*>(module_, "PdPlug_Import");
    setCoreDll_ = ProcAddress<const void*>(module_, "PdPlug_SetCoreDLL");
    return import_ != nullptr && setCoreDll_ != nullptr && RecordPluginCalls(module_);
  }

  std::uint32_t Import(std::uint32_t iface, void* drawing, const wchar_t* fileName,
                       int misalignBytes = 0) const {
    const std::uint32_t words[5] = {iface, Word(drawing), Word(fileName), 0xDEAD0004u, 0xDEAD0005u};
    int popped = -1;
    const std::uint32_t result = CallStdcall(import_, words, 5, &popped, misalignBytes);
    CHECK(popped == 20);
    return result;
  }

  void SetCoreDll(const wchar_t* name) const {
    const std::uint32_t words[1] = {Word(name)};
    int popped = -1;
    CallStdcall(setCoreDll_, words, 1, &popped);
    CHECK(popped == 4);
  }

 private:
  static std::uint32_t Word(const void* p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
  }
  HMODULE module_ = nullptr;
  const void* import_ = nullptr;
  const void* setCoreDll_ = nullptr;
};

// ---- the stand-in core, held by this program as the host holds its core ----

// Started afresh and recording, so that the plug-in's calls can be read back.
class HostCore : public StandinCore {
 public:
  explicit HostCore(const wchar_t* name = L"Pandrel.dll") : StandinCore(name) {
    if (loaded()) StartAfresh(true);
  }

  void ClearRecords() const { Fn<void(WINAPI*)()>("pdsiClearRecords")(); }
  std::vector<std::string> Records() const {
    const auto count = Fn<std::int32_t(WINAPI*)()>("pdsiRecordCount");
    const auto get = Fn<std::int32_t(WINAPI*)(std::int32_t, char*, std::int32_t)>("pdsiGetRecord");
    std::vector<std::string> records;
    for (std::int32_t i = 0; i < count(); ++i) {
      std::vector<char> line(static_cast<std::size_t>(get(i, nullptr, 0)) + 1);
      get(i, line.data(), static_cast<std::int32_t>(line.size()));
      records.emplace_back(line.data());
    }
    return records;
  }
};

// ---- fixtures ----

// Files this run made, removed when it ends.
std::vector<std::wstring> madeFiles;

// A folder of this process's own: the scenarios run in parallel.
std::wstring TempFolder() { return ProcessFolder(L"pdsi"); }

void RemoveMadeFiles() {
  for (const std::wstring& path : madeFiles) DeleteFileW(path.c_str());
  RemoveDirectoryW(TempFolder().c_str());
}

std::wstring WriteFixture(const wchar_t* name, const char* content) {
  const std::wstring path = TempFolder() + name;
  madeFiles.push_back(path);
  WriteWholeFile(path, content);
  return path;
}

// A waypoint and a two-point segment, each on the central meridian of its
// UTM zone at the equator (3, 9 and 15 degrees east), where the projection
// gives easting 500000 and northing 0.
const char kSample[] =
    "<?xml version=\"1.0\"?>\n"
    "<gpx version=\"1.1\">\n"
    "  <wpt lat=\"0\" lon=\"3\"><ele>12.5</ele><name>Origin</name></wpt>\n"
    "  <trk><trkseg>\n"
    "    <trkpt lat=\"0\" lon=\"9\"><ele>1</ele></trkpt>\n"
    "    <trkpt lat=\"0\" lon=\"15\"><ele>2.25</ele></trkpt>\n"
    "  </trkseg></trk>\n"
    "</gpx>\n";

// The outermost element is never closed: the reader refuses the file.
const char kUnclosed[] = "<gpx><wpt lat=\"1\" lon=\"2\"><name>x</name></wpt>\n";

std::string Quoted(const std::wstring& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
    } else {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    }
  }
  return out + "\"";
}

std::vector<std::string> SampleRecords(const std::wstring& path) {
  return {
      "pdDrwNew(h1, " + Quoted(path) + ", 0) -> 1",
      "pdDrwGetFirstObject(h1, 10) -> h2",
      "pdBlockAddPoint(h2, 500000, 0) -> h3",
      "pdPropPutFloat(h3, 5051, 12.5) -> 1",
      "pdPropPutStr(h3, 5110, \"Origin\") -> 1",
      "pdBlockAddPolyline(h2, 0, 0, 0) -> h4",
      "pdPlineAddVer(h4, 0, 500000, 0) -> h5",
      "pdPropPutFloat(h5, 10003, 1) -> 1",
      "pdPlineAddVer(h4, 0, 500000, 0) -> h6",
      "pdPropPutFloat(h6, 10003, 2.25) -> 1",
      "pdPlineEnd(h4) -> 1",
  };
}

bool SameRecords(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  bool same = actual.size() == expected.size();
  for (std::size_t i = 0; same && i < actual.size(); ++i) {
    same = core_records::SameRecord(actual[i], expected[i], 1e-6);
  }
  if (!same) {
    std::printf("records:\n");
    for (const std::string& line : actual) std::printf("  %s\n", line.c_str());
    std::printf("expected:\n");
    for (const std::string& line : expected) std::printf("  %s\n", line.c_str());
  }
  return same;
}

bool Loaded(const wchar_t* name) { return GetModuleHandleW(name) != nullptr; }

// A dummy drawing handle, for imports whose core this program does not hold.
void* const kNoDrawing = reinterpret_cast<void*>(std::uintptr_t{0x40});

// ---- scenarios ----

void NoSuchLibrary(Plugin& plugin) {
  plugin.SetCoreDll(L"NoSuchCore.dll");
  CHECK(plugin.Import(0, kNoDrawing, WriteFixture(L"sample.gpx", kSample).c_str()) == 0);
  CHECK(observed.messages.empty());
  CHECK(observed.loadNames == std::vector<std::wstring>{L"NoSuchCore.dll"});
  CHECK(observed.loadResults.size() == 1 && observed.loadResults[0] == nullptr);
  CHECK(observed.frees.empty());  // nothing to free
}

void RefusedLibrary(Plugin& plugin) {
  // A file of that name exists but is no library.
  const std::wstring path = WriteFixture(L"NotACore.dll", "this is not a library\r\n");
  CHECK(path.size() < 64);
  plugin.SetCoreDll(path.c_str());
  CHECK(plugin.Import(0, kNoDrawing, WriteFixture(L"sample.gpx", kSample).c_str()) == 0);
  CHECK(observed.messages.empty());
  CHECK(observed.loadNames == std::vector<std::wstring>{path});
  CHECK(observed.loadResults.size() == 1 && observed.loadResults[0] == nullptr);
  CHECK(observed.frees.empty());
}

void MissingName(Plugin& plugin, const wchar_t* library, const char* shownName) {
  plugin.SetCoreDll(library);
  CHECK(plugin.Import(0, kNoDrawing, WriteFixture(L"sample.gpx", kSample).c_str()) == 0);
  CHECK(observed.messages.size() == 1);
  if (!observed.messages.empty()) {
    const MessageCall& m = observed.messages[0];
    CHECK(m.text == shownName);
    CHECK(m.caption == "Not found");
    CHECK(m.type == 0);
    CHECK(m.owner == m.activeWindow);
  }
  // Loaded once and freed once: nothing is left loaded.
  CHECK(observed.loadNames == std::vector<std::wstring>{library});
  CHECK(observed.loadResults.size() == 1 && observed.loadResults[0] != nullptr);
  CHECK(observed.frees == observed.loadResults);
  CHECK(!Loaded(library));
}

void InterfaceOne(Plugin& plugin) {
  HostCore core;
  CHECK(core.loaded());
  void* drawing = core.CreateDrawing();
  CHECK(plugin.Import(1, drawing, WriteFixture(L"sample.gpx", kSample).c_str()) == 0);
  CHECK(observed.loadNames.empty());
  CHECK(observed.frees.empty());
  CHECK(observed.messages.empty());
  CHECK(core.Records().empty());
}

// A file that cannot be read: result 0, no message, and no core operation.
void UnreadableFile(Plugin& plugin, const std::wstring& path) {
  HostCore core;
  CHECK(core.loaded());
  void* drawing = core.CreateDrawing();
  CHECK(plugin.Import(0, drawing, path.c_str()) == 0);
  CHECK(observed.messages.empty());
  CHECK(core.Records().empty());
  // The core was still loaded (by its default name) and freed.
  CHECK(observed.loadNames == std::vector<std::wstring>{L"Pandrel.dll"});
  CHECK(observed.frees == observed.loadResults);
}

void FileMissing(Plugin& plugin) { UnreadableFile(plugin, TempFolder() + L"no-such-file.gpx"); }

void FileRefused(Plugin& plugin) {
  UnreadableFile(plugin, WriteFixture(L"unclosed.gpx", kUnclosed));
}

void TwoImports(Plugin& plugin) {
  const std::wstring sample = WriteFixture(L"sample.gpx", kSample);
  for (int round = 1; round <= 2; ++round) {
    // No reference of ours: the plug-in's load is the only one.
    CHECK(!Loaded(L"Pandrel.dll"));
    CHECK(plugin.Import(0, kNoDrawing, sample.c_str()) == 1);
    CHECK(!Loaded(L"Pandrel.dll"));
    CHECK(observed.loadNames.size() == static_cast<std::size_t>(round));
    CHECK(observed.frees.size() == static_cast<std::size_t>(round));
  }
  CHECK((observed.loadNames == std::vector<std::wstring>{L"Pandrel.dll", L"Pandrel.dll"}));
  CHECK(observed.loadResults.size() == 2 && observed.loadResults[0] != nullptr &&
        observed.loadResults[1] != nullptr);
  CHECK(observed.frees == observed.loadResults);
  CHECK(observed.messages.empty());
}

void NamedCore(Plugin& plugin) {
  // A copy of the stand-in under another name and folder: the import must
  // load exactly that file and never the default one.
  const std::wstring path = TempFolder() + L"OtherCore.dll";
  CHECK(CopyFileW(L"Pandrel.dll", path.c_str(), FALSE) != 0);
  madeFiles.push_back(path);
  CHECK(path.size() < 64);
  HostCore core(path.c_str());
  CHECK(core.loaded());
  void* drawing = core.CreateDrawing();
  plugin.SetCoreDll(path.c_str());
  const std::wstring sample = WriteFixture(L"sample.gpx", kSample);
  CHECK(plugin.Import(0, drawing, sample.c_str()) == 1);
  CHECK(observed.loadNames == std::vector<std::wstring>{path});
  CHECK(observed.frees == observed.loadResults);
  CHECK(!Loaded(L"Pandrel.dll"));
  CHECK(SameRecords(core.Records(), SampleRecords(sample)));
}

void Records(Plugin& plugin) {
  HostCore core;
  CHECK(core.loaded());
  const std::wstring sample = WriteFixture(L"sample.gpx", kSample);
  CHECK(plugin.Import(0, core.CreateDrawing(), sample.c_str()) == 1);
  CHECK(SameRecords(core.Records(), SampleRecords(sample)));
  CHECK(core.Misuses() == 0);

  // An empty file is read: the drawing is prepared, and nothing is added.
  core.ClearRecords();
  const std::wstring empty = WriteFixture(L"empty.gpx", "");
  CHECK(plugin.Import(0, core.CreateDrawing(), empty.c_str()) == 1);
  CHECK(SameRecords(core.Records(), {"pdDrwNew(h1, " + Quoted(empty) + ", 0) -> 1",
                                     "pdDrwGetFirstObject(h1, 10) -> h2"}));
  CHECK(observed.messages.empty());
}

void MisalignedStack(Plugin& plugin) {
  HostCore core;
  CHECK(core.loaded());
  const std::wstring sample = WriteFixture(L"sample.gpx", kSample);
  std::map<int, std::vector<std::string>> records;
  for (int misalign : {0, 4, 8}) {
    core.ClearRecords();
    CHECK(plugin.Import(0, core.CreateDrawing(), sample.c_str(), misalign) == 1);
    records[misalign] = core.Records();
  }
  // Exactly the same text, not merely close: the same code ran.
  CHECK(records[0] == records[4]);
  CHECK(records[0] == records[8]);
  CHECK(SameRecords(records[0], SampleRecords(sample)));
}

// The rules of the reading, each on a small file of its own, through the
// plug-in as the host calls it. Every position is on the central meridian
// of its zone at the equator: easting 500000, northing 0.
struct RuleRow {
  const char* what;
  const char* gpx;
  std::vector<std::string> walk;  // records after pdDrwNew and pdDrwGetFirstObject
};

void ReadingRules(Plugin& plugin) {
  const RuleRow rows[] = {
      {"a waypoint below sea level gets its elevation; one at 0 gets none",
       "<gpx><wpt lat=\"0\" lon=\"3\"><ele>-14.6</ele></wpt>"
       "<wpt lat=\"0\" lon=\"9\"><ele>-430</ele></wpt>"
       "<wpt lat=\"0\" lon=\"15\"><ele>0</ele></wpt></gpx>",
       {"pdBlockAddPoint(h2, 500000, 0) -> h3", "pdPropPutFloat(h3, 5051, -14.6) -> 1",
        "pdBlockAddPoint(h2, 500000, 0) -> h4", "pdPropPutFloat(h4, 5051, -430) -> 1",
        "pdBlockAddPoint(h2, 500000, 0) -> h5"}},
      {"a waypoint takes no label or elevation from before it",
       "<gpx><metadata><time>2014-05-01T10:00:00Z</time></metadata><trk><name>Ride</name><trkseg>"
       "<trkpt lat=\"0\" lon=\"9\"><ele>7</ele><time>t</time></trkpt></trkseg></trk>"
       "<wpt lat=\"0\" lon=\"3\"/><wpt lat=\"0\" lon=\"15\"><name>Own</name></wpt></gpx>",
       {"pdBlockAddPoint(h2, 500000, 0) -> h3", "pdBlockAddPoint(h2, 500000, 0) -> h4",
        "pdPropPutStr(h4, 5110, \"Own\") -> 1"}},
      {"an ele's text after a whole segment is the elevation of its vertices",
       "<gpx><ele>7<trkseg><trkpt lat=\"0\" lon=\"9\"/><trkpt lat=\"0\" lon=\"15\"/></trkseg>"
       ".5</ele></gpx>",
       {"pdBlockAddPolyline(h2, 0, 0, 0) -> h3", "pdPlineAddVer(h3, 0, 500000, 0) -> h4",
        "pdPropPutFloat(h4, 10003, 7.5) -> 1", "pdPlineAddVer(h3, 0, 500000, 0) -> h5",
        "pdPropPutFloat(h5, 10003, 7.5) -> 1", "pdPlineEnd(h3) -> 1"}},
      {"a track point's attributes after a '<' in its start tag, read in the one reading",
       "<gpx><trkseg><trkpt><x q='1' </x> lat=\"0\" lon=\"9\"><ele>2</ele></trkpt>"
       "<trkpt lat=\"0\" lon=\"15\"/></trkseg></gpx>",
       {"pdBlockAddPolyline(h2, 0, 0, 0) -> h3", "pdPlineAddVer(h3, 0, 500000, 0) -> h4",
        "pdPropPutFloat(h4, 10003, 2) -> 1", "pdPlineAddVer(h3, 0, 500000, 0) -> h5",
        "pdPropPutFloat(h5, 10003, 2) -> 1", "pdPlineEnd(h3) -> 1"}},
      {"a name around a whole segment labels its waypoint with its own text",
       "<gpx><wpt lat=\"0\" lon=\"3\"><name>a<trkseg><trkpt lat=\"0\" lon=\"9\"/>"
       "<trkpt lat=\"0\" lon=\"15\"/></trkseg>b</name></wpt></gpx>",
       {"pdBlockAddPolyline(h2, 0, 0, 0) -> h3", "pdPlineAddVer(h3, 0, 500000, 0) -> h4",
        "pdPropPutFloat(h4, 10003, 0) -> 1", "pdPlineAddVer(h3, 0, 500000, 0) -> h5",
        "pdPropPutFloat(h5, 10003, 0) -> 1", "pdPlineEnd(h3) -> 1",
        "pdBlockAddPoint(h2, 500000, 0) -> h6", "pdPropPutStr(h6, 5110, \"ab\") -> 1"}},
  };
  int index = 0;
  for (const RuleRow& row : rows) {
    std::printf("%s\n", row.what);
    HostCore core;
    CHECK(core.loaded());
    const std::wstring name = L"rule" + std::to_wstring(index++) + L".gpx";
    const std::wstring path = WriteFixture(name.c_str(), row.gpx);
    CHECK(plugin.Import(0, core.CreateDrawing(), path.c_str()) == 1);
    std::vector<std::string> expected = {"pdDrwNew(h1, " + Quoted(path) + ", 0) -> 1",
                                         "pdDrwGetFirstObject(h1, 10) -> h2"};
    expected.insert(expected.end(), row.walk.begin(), row.walk.end());
    CHECK(SameRecords(core.Records(), expected));
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::map<std::wstring, std::function<void(Plugin&)>> scenarios = {
      {L"no-library", NoSuchLibrary},
      {L"refused-library", RefusedLibrary},
      {L"missing-first", [](Plugin& p) { MissingName(p, L"PdCoreNoFirst.dll", "pdEventSetProc"); }},
      {L"missing-134", [](Plugin& p) { MissingName(p, L"PdCoreNo134.dll", "pdDrwNew"); }},
      {L"missing-last",
       [](Plugin& p) { MissingName(p, L"PdCoreNoLast.dll", "pdPaint_FontSelect"); }},
      {L"missing-stradd-drwnew",
       [](Plugin& p) { MissingName(p, L"PdCoreNoStrAddDrwNew.dll", "pdStrAdd"); }},
      {L"interface-1", InterfaceOne},
      {L"file-missing", FileMissing},
      {L"file-refused", FileRefused},
      {L"two-imports", TwoImports},
      {L"named-core", NamedCore},
      {L"records", Records},
      {L"misaligned-stack", MisalignedStack},
      {L"reading-rules", ReadingRules},
  };
  if (argc != 2 || scenarios.count(argv[1]) == 0) {
    std::printf("usage: core_wine_test.exe <scenario>; scenarios:\n");
    for (const auto& entry : scenarios) std::printf("  %s\n", Narrow(entry.first).c_str());
    return 2;
  }
  Plugin plugin;
  if (!plugin.Load()) {
    std::printf("FAILED: pdgpx.dll could not be loaded and its imports redirected\n");
    return 1;
  }
  observed = Observed{};
  scenarios.at(argv[1])(plugin);
  RemoveMadeFiles();
  std::printf("%s: %s\n", Narrow(argv[1]).c_str(), report.AllPassed() ? "ok" : "FAILED");
  return report.Finish();
}
