// The host's Windows file handling, run under Wine: the save's temporary is
// created exclusively (CREATE_NEW) under a random name, wildcards in input
// names are expanded as Windows programs do, and two names are compared by
// the file they lead to, letter case included; an output's place is checked
// before an import (its folder, and names that open a device); a save of
// many megabytes, flushed by a thread of its own as it is written, is whole
// when committed and leaves nothing when abandoned.

#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "standin/export/atomic_file.h"
#include "standin/export/temporary_file.h"
#include "standin/host/file_identity.h"
#include "standin/host/files.h"
#include "standin/host/wildcards.h"
#include "tests/support/check_report.h"

using test_support::TestReport;

namespace {

std::u16string U16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }
const wchar_t* W(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// A failed open is silent here; it shows up in whichever check later needs the file.
void WriteFile(const std::u16string& path, const std::string& text) {
  std::FILE* file = _wfopen(W(path), L"wb");
  if (file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

std::string ReadFile(const std::u16string& path) {
  std::FILE* file = _wfopen(W(path), L"rb");
  if (file == nullptr) return "<missing>";
  std::string text;
  char buffer[256];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, got);
  std::fclose(file);
  return text;
}

// Cuts each unit down to one char, so only ASCII survives; used for report texts, never for
// opening files.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Texts run together by appending: mingw's g++ 12 warns falsely about
// "text" + string.
std::string Joined(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) text += part;
  return text;
}

// A folder of our own under the system's temporary folder.
std::u16string MakeFolder() {
  wchar_t base[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, base);
  std::u16string folder =
      U16(base) + u"host_files_wine_test_" + U16(std::to_wstring(GetCurrentProcessId())) + u"\\";
  CreateDirectoryW(W(folder), nullptr);
  CreateDirectoryW(W(folder + u"maps"), nullptr);
  return folder;
}

void RemoveFolder(const std::u16string& folder) {
  for (const char16_t* name :
       {u"planted.dxf", u"new.dxf", u"out.dxf", u"large.dxf", u"abandoned.dxf", u"in.gpx",
        u"other.gpx", u"b.gpx", u"a.gpx", u"ab.gpx", u"notes.txt", u"maps\\c.gpx", u"c.gpxold"})
    DeleteFileW(W(folder + name));
  RemoveDirectoryW(W(folder + u"d.gpx"));
  RemoveDirectoryW(W(folder + u"sub"));
  RemoveDirectoryW(W(folder + u"maps"));
  RemoveDirectoryW(W(folder));
}

void CheckExclusiveCreation(TestReport& report, const std::u16string& folder) {
  // Something under the name already: it is neither opened nor changed.
  WriteFile(folder + u"planted.dxf", "someone else's");
  int error = 0;
  std::FILE* file = standin::CreateExclusive(folder + u"planted.dxf", error);
  report.Check(file == nullptr && error == EEXIST, "an existing file is not opened");
  // An open handle would get in the way of the reading and deleting that follow.
  if (file != nullptr) std::fclose(file);
  report.Check(ReadFile(folder + u"planted.dxf") == "someone else's", "an existing file is kept");
  CreateDirectoryW(W(folder + u"sub"), nullptr);
  file = standin::CreateExclusive(folder + u"sub", error);
  report.Check(file == nullptr, "a folder is not opened");
  if (file != nullptr) std::fclose(file);

  file = standin::CreateExclusive(folder + u"new.dxf", error);
  report.Check(file != nullptr, "a new name is created");
  if (file != nullptr) {
    std::fputs("x\n", file);
    std::fclose(file);
  }
  // In text mode the newline would have been written as "\r\n", and this comparison would fail.
  report.Check(ReadFile(folder + u"new.dxf") == "x\n", "written in binary");
}

void CheckTemporaries(TestReport& report, const std::u16string& folder) {
  const std::u16string target = folder + u"out.dxf";
  standin::Temporary first, second;
  int error = 0;
  const bool made = standin::CreateTemporary(target, first, error) &&
                    standin::CreateTemporary(target, second, error);
  report.Check(made, "two temporaries of one target");
  if (!made) return;
  report.Check(first.path != second.path, "their names differ");
  const std::u16string prefix = target + u".tmp-";
  report.Check(
      first.path.compare(0, prefix.size(), prefix) == 0 &&
          first.path.size() == prefix.size() + standin::kTemporaryRandomLength,
      Joined({"the name is the target's, .tmp- and the random part: ", Narrow(first.path)}));
  std::fputs("drawing", first.file);
  std::fclose(first.file);
  first.file = nullptr;
  std::fclose(second.file);
  second.file = nullptr;
  report.Check(standin::MoveTemporary(first, target, error), "the first moves over the target");
  report.Check(ReadFile(target) == "drawing", "the target holds its text");
  const std::u16string secondPath = second.path;
  standin::RemoveTemporary(second);
  report.Check(GetFileAttributesW(W(secondPath)) == INVALID_FILE_ATTRIBUTES,
               "the second is removed");
}

// No file of the folder's but those listed: a temporary left behind would
// be another.
bool OnlyFiles(const std::u16string& folder, const std::vector<std::u16string>& names) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(W(folder + u"*.dxf*"), &found);
  if (search == INVALID_HANDLE_VALUE) return names.empty();
  std::vector<std::u16string> seen;
  do {
    seen.push_back(U16(found.cFileName));
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
  for (const std::u16string& name : seen) {
    bool listed = false;
    for (const std::u16string& expected : names) listed = listed || name == expected;
    if (!listed) return false;
  }
  return seen.size() == names.size();
}

// Past every 8 MiB written, the save flushes the file on a thread of its
// own: a file of 27 MiB in pieces of odd sizes is whole and exact once
// committed, and one abandoned after its flushes began (the thread ended
// before the file is closed and removed) leaves neither target nor
// temporary.
void CheckLargeSaves(TestReport& report, const std::u16string& folder) {
  std::string text;
  for (std::size_t i = 0; text.size() < (std::size_t{27} << 20); ++i)
    text += "  0\r\nVERTEX\r\n" + std::to_string(i * 7919) + "\r\n";
  const std::u16string target = folder + u"large.dxf";
  {
    standin::AtomicFile file;
    report.Check(file.Open(target.c_str()), "a large save opens");
    for (std::size_t at = 0; at < text.size(); at += 999983)
      file.Write(std::string_view(text).substr(at, 999983));
    report.Check(file.Commit(), Joined({"a large save commits: ", file.error()}));
  }
  report.Check(ReadFile(target) == text, "the large file holds every byte, in order");

  const std::u16string abandoned = folder + u"abandoned.dxf";
  {
    standin::AtomicFile file;
    report.Check(file.Open(abandoned.c_str()), "a save to abandon opens");
    for (std::size_t at = 0; at < (std::size_t{20} << 20); at += 999983)
      file.Write(std::string_view(text).substr(at, 999983));
  }
  report.Check(GetFileAttributesW(W(abandoned)) == INVALID_FILE_ATTRIBUTES,
               "an abandoned save makes no file");
  report.Check(OnlyFiles(folder, {u"large.dxf", u"out.dxf", u"new.dxf", u"planted.dxf"}),
               "no temporary is left");
}

void CheckWildcards(TestReport& report, const std::u16string& folder) {
  for (const char16_t* name : {u"b.gpx", u"a.gpx", u"ab.gpx", u"maps\\c.gpx"})
    WriteFile(folder + name, "<gpx/>");
  WriteFile(folder + u"notes.txt", "");
  // The system's search also matches a file's short name (c.gpxold's is
  // C~1.GPX or the like, which *.gpx matches) and finds folders: neither is
  // taken.
  WriteFile(folder + u"c.gpxold", "<gpx/>");
  CreateDirectoryW(W(folder + u"d.gpx"), nullptr);
  struct Case {
    std::u16string argument;
    std::vector<std::u16string> expanded;
  };
  const Case cases[] = {
      {folder + u"*.gpx", {folder + u"a.gpx", folder + u"ab.gpx", folder + u"b.gpx"}},
      {folder + u"?.gpx", {folder + u"a.gpx", folder + u"b.gpx"}},
      {folder + u"A*.GPX", {folder + u"a.gpx", folder + u"ab.gpx"}},
      {folder + u"*.gpx*",
       {folder + u"a.gpx", folder + u"ab.gpx", folder + u"b.gpx", folder + u"c.gpxold"}},
      {folder + u"d.*", {folder + u"d.*"}},
      {folder + u"maps/*.gpx", {folder + u"maps/c.gpx"}},
      {folder + u"m*s\\c.gpx", {folder + u"m*s\\c.gpx"}},  // only the last part may hold them
      {folder + u"*.none", {folder + u"*.none"}},
      {folder + u"a.gpx", {folder + u"a.gpx"}},
      {u"", {u""}},
  };
  for (const Case& c : cases) {
    const std::vector<std::u16string> got = host::ExpandWildcards(c.argument);
    std::string shown;
    for (const std::u16string& name : got) shown += Joined({" ", Narrow(name)});
    report.Check(got == c.expanded, Joined({"expanding ", Narrow(c.argument), " gave", shown}));
  }
}

void CheckOutputPlaces(TestReport& report, const std::u16string& folder) {
  WriteFile(folder + u"in.gpx", "<gpx/>");
  struct Case {
    std::u16string path;
    const char* reason;  // "" where a file can be made
  };
  const Case cases[] = {
      {folder + u"ok.dxf", ""},
      {folder + u"maps\\ok.svg", ""},
      {folder + u"maps/ok.svg", ""},
      {u"C:\\ok.dxf", ""},
      {folder + u"nowhere\\x.dxf", "no such folder"},
      {folder + u"in.gpx\\x.dxf", "a file is in the way"},
      {folder + u"con.svg", "its name is that of the device CON, not of a file"},
      {folder + u"maps\\Aux.Dxf", "its name is that of the device AUX, not of a file"},
      {u"nul.tar.svg", "its name is that of the device NUL, not of a file"},
      {u"com1 .dxf", "its name is that of the device COM1, not of a file"},
  };
  for (const Case& c : cases) {
    std::string reason;
    const bool can = host::CheckOutputPlace(c.path, reason);
    report.Check(can == (c.reason[0] == '\0') && reason == c.reason,
                 Joined({Narrow(c.path), ": ", can ? "can be made" : reason}));
  }
}

void CheckSameFile(TestReport& report, const std::u16string& folder) {
  // Both files hold the same text, so comparing contents instead of identity would fail the third
  // case.
  WriteFile(folder + u"in.gpx", "<gpx/>");
  WriteFile(folder + u"other.gpx", "<gpx/>");
  struct Case {
    std::u16string first, second;
    bool same;
  };
  const Case cases[] = {
      {folder + u"in.gpx", folder + u"IN.GPX", true},
      {folder + u"in.gpx", folder + u"maps\\..\\in.gpx", true},
      {folder + u"in.gpx", folder + u"other.gpx", false},
      {folder + u"in.gpx", folder + u"missing.gpx", false},
      {folder + u"maps", folder + u"in.gpx", false},
  };
  for (const Case& c : cases) {
    report.Check(host::SameFile(c.first, c.second) == c.same,
                 Joined({Narrow(c.first), " and ", Narrow(c.second)}));
  }
}

}  // namespace

int wmain() {
  TestReport report;
  const std::u16string folder = MakeFolder();
  CheckExclusiveCreation(report, folder);
  CheckTemporaries(report, folder);
  CheckLargeSaves(report, folder);
  CheckWildcards(report, folder);
  CheckSameFile(report, folder);
  CheckOutputPlaces(report, folder);
  RemoveFolder(folder);
  return report.Finish();
}
