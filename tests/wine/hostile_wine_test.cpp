// The hostile and broken files of tests/hostile/hostile_cases.h through the
// real pdgpx.dll and the stand-in core (recording off), under Wine: each
// gives its result and its entities, in time linear in its size, and the
// process goes on. Also every prefix of a small file, and names that name no
// readable file: a folder, a deleted file, a file locked by another handle
// (Windows's way of making a file unreadable), and a 300-character name.
//
// Usage: hostile_wine_test.exe [--large | --small]  (default: all)
// Prints one line per import and one per failed check; exits with 1 if any
// check failed.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/hostile/hostile_cases.h"
#include "tests/hostile/hostile_check.h"
#include "tests/support/check_report.h"
#include "tests/wine/plugin_host_support.h"

namespace {

using namespace plugin_host;

test_support::TestReport report;

std::u16string U16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

using ImportFn = std::int32_t(WINAPI*)(std::int32_t, void*, const wchar_t*, std::uintptr_t,
                                       std::uintptr_t);
using SetCoreDllFn = void(WINAPI*)(const wchar_t*);

// The plug-in and the stand-in core, both held by this program as a host
// holds them.
class Host {
 public:
  bool Load() {
    plugin_ = LoadLibraryW(L"pdgpx.dll");
    core_.emplace(L"Pandrel.dll");
    if (plugin_ == nullptr || !core_->loaded()) return false;
    import_ = ProcAddress<ImportFn>(plugin_, "PdPlug_Import");
    auto setCoreDll = ProcAddress<SetCoreDllFn>(plugin_, "PdPlug_SetCoreDLL");
    if (import_ == nullptr || setCoreDll == nullptr) return false;
    setCoreDll(L"Pandrel.dll");
    core_->StartAfresh(false);
    return readback_.Bind([this](const char* name) { return core_->Symbol(name); });
  }

  const hostile::CoreReadback& readback() const { return readback_; }
  void* NewDrawing() const { return core_->CreateDrawing(); }
  void DeleteDrawing(void* drawing) const { core_->DeleteDrawing(drawing); }
  std::int32_t Misuses() const { return core_->Misuses(); }

  std::int32_t Import(void* drawing, const wchar_t* fileName) const {
    return import_(0, drawing, fileName, 0, 0);
  }

 private:
  HMODULE plugin_ = nullptr;
  std::optional<StandinCore> core_;
  ImportFn import_ = nullptr;
  hostile::CoreReadback readback_{};
};

Host host;

double Seconds() {
  LARGE_INTEGER now;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// A folder of this process's own (tests run side by side), removed at the end.
std::wstring Folder() { return ProcessFolder(L"pdgpx-hostile-"); }

// Removes `folder` (ending in a backslash) and everything in it; the
// long-path form, so that deep folders go too.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(folder + name + L"\\");
      } else {
        DeleteFileW((folder + name).c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

template <typename Generate>
bool Write(const std::wstring& path, Generate generate) {
  std::FILE* file = _wfopen(path.c_str(), L"wb");
  if (file == nullptr) return false;
  bool written = false;
  {
    hostile::FileSink sink(file);
    generate(sink);
    written = sink.Flush();
  }
  return std::fclose(file) == 0 && written;
}

std::wstring WriteBytes(const std::wstring& name, const std::string& bytes) {
  const std::wstring path = Folder() + name;
  report.Check(Write(path, [&bytes](hostile::Sink& sink) { sink.Put(bytes); }), "fixture written");
  return path;
}

std::uint64_t FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

constexpr double kSlowdown = 3.0;  // emulation, and a 32-bit build

// Imports `fileName` into a new drawing and checks the result against
// `expected`; `quiet` prints only failures.
void ImportAndCheck(const std::string& what, const std::wstring& fileName,
                    const hostile::Expectation& expected, std::uint64_t bytes, bool quiet = false) {
  void* drawing = host.NewDrawing();
  const std::int32_t misuses = host.Misuses();
  const double start = Seconds();
  const std::int32_t result = host.Import(drawing, fileName.c_str());
  const double elapsed = Seconds() - start;
  if (!quiet) {
    std::printf("%-36s %10.1f MB  result %d  %8.3f s\n", what.c_str(),
                static_cast<double>(bytes) / 1e6, result, elapsed);
    std::fflush(stdout);
  }
  report.CheckNoProblem(
      hostile::CheckImport(expected, result, host.readback(), drawing, U16(fileName)), what);
  const double limit = hostile::TimeLimitSeconds(bytes, kSlowdown);
  report.Check(elapsed < limit,
               what + ": " + std::to_string(elapsed) + " s, within " + std::to_string(limit));
  report.Check(host.Misuses() == misuses, what + ": the walk called the core with no bad handle");
  host.DeleteDrawing(drawing);
}

void Fixtures(bool large) {
  for (const hostile::Case& c : hostile::Cases()) {
    if (c.large != large) continue;
    const std::wstring path = Folder() + Wide(c.name) + L".gpx";
    if (!report.Check(Write(path, c.generate), std::string(c.name) + ": fixture written")) continue;
    ImportAndCheck(c.name, path, c.expect(), FileSize(path));
    DeleteFileW(path.c_str());
  }
}

// Thirty million nested elements, every one ended: as a tree some 2.6 GB,
// more than a 32-bit process has (an element of 64 bytes and a child list
// of 24, each), and refused for want of memory when the import held its open
// elements so. An open element not acted on holds only its name (some 3
// bytes here): the file is read whole, and the next import of the same kind
// works.
void ThirtyMillionOpenElements() {
  const std::wstring path = Folder() + L"too-deep.gpx";
  const auto tooDeep = [](hostile::Sink& sink) {
    hostile::NestedClosedOf(sink, 30 * hostile::kMillion);
  };
  if (!report.Check(Write(path, tooDeep), "too-deep: fixture written")) return;
  ImportAndCheck("thirty million open elements", path, hostile::DeepWaypoint(), FileSize(path));
  DeleteFileW(path.c_str());
  const std::wstring small = Folder() + L"deep.gpx";
  Write(small, [](hostile::Sink& sink) { hostile::NestedClosedOf(sink, 1000); });
  ImportAndCheck("then a small deep file", small, hostile::DeepWaypoint(), FileSize(small));
  DeleteFileW(small.c_str());
}

void EveryPrefix() {
  const std::string whole = hostile::SmallGpx();
  const int before = report.failed();
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    const std::wstring path = WriteBytes(L"prefix.gpx", whole.substr(0, length));
    ImportAndCheck("prefix of " + std::to_string(length) + " bytes", path,
                   hostile::PrefixExpectation(length), length, true);
    DeleteFileW(path.c_str());
    if (report.failed() != before) break;
  }
  std::printf("%-36s %zu cuts%s\n", "every prefix of a small file", whole.size() + 1,
              report.failed() == before ? "" : ": FAILED");
}

// A name of exactly `length` characters in the long-path form: \\?\ and an
// absolute path through nested folders (created here), ending in f.gpx.
std::wstring LongPath(std::size_t length) {
  std::wstring path = L"\\\\?\\" + Folder();
  path.pop_back();  // no trailing backslash
  const std::wstring leaf = L"\\f.gpx";
  std::size_t remaining = length - path.size() - leaf.size();
  while (remaining > 0) {
    std::size_t segment = remaining < 101 ? remaining : 101;
    if (remaining - segment == 1) --segment;
    path += L"\\" + std::wstring(segment - 1, L'd');
    remaining -= segment;
    CreateDirectoryW(path.c_str(), nullptr);
  }
  return path + leaf;
}

void Names() {
  const std::string valid = hostile::SmallGpx();
  const std::wstring folder = Folder();

  const std::wstring deleted = WriteBytes(L"deleted.gpx", valid);
  DeleteFileW(deleted.c_str());
  const std::wstring locked = WriteBytes(L"locked.gpx", valid);
  // Held open without any sharing: no one else may open it, not even to read.
  HANDLE lock = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  report.Check(lock != INVALID_HANDLE_VALUE, "the file is locked");

  struct NameCase {
    const char* what;
    std::wstring name;
  };
  const NameCase refused[] = {
      {"the temporary folder", folder},
      {"the folder without its backslash", folder.substr(0, folder.size() - 1)},
      {"an empty name", L""},
      {"a deleted file", deleted},
      {"a file locked by another handle", locked},
      {"a file in a missing folder", folder + L"no\\such\\folder\\x.gpx"},
      {"a last name of 300 characters", folder + std::wstring(296, L'f') + L".gpx"},
  };
  for (const NameCase& c : refused) ImportAndCheck(c.what, c.name, hostile::Refused(), 0);
  if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);

  // Read once the lock is gone.
  ImportAndCheck("the same file, unlocked", locked, hostile::PrefixExpectation(valid.size()),
                 valid.size());
  DeleteFileW(locked.c_str());

  // 300 characters in all, beyond MAX_PATH: the long-path form names it.
  const std::wstring longPath = LongPath(300);
  report.Check(longPath.size() == 300, "the long path is 300 characters");
  report.Check(WriteWholeFile(longPath, valid), "the 300-character file is written");
  ImportAndCheck("a name of 300 characters (\\\\?\\)", longPath,
                 hostile::PrefixExpectation(valid.size()), valid.size());
  DeleteFileW(longPath.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (!host.Load()) {
    std::printf("FAILED: pdgpx.dll or Pandrel.dll could not be loaded\n");
    return 1;
  }
  if (mode != L"--small") {
    Fixtures(true);
    ThirtyMillionOpenElements();
  }
  if (mode != L"--large") {
    Fixtures(false);
    EveryPrefix();
    Names();
  }
  RemoveTree(L"\\\\?\\" + Folder());
  std::printf("%s\n", report.AllPassed() ? "all as expected" : "FAILED");
  return report.Finish();
}
