// The plug-in as a host meets it: pdgpx.dll is loaded from this program's
// folder, its string table and version resource are read through the
// resource API, and each of the twelve entry points is found by its plain
// name and called through its bare address, so that the result, the buffers
// it writes and the bytes it removes from the stack are all checked exactly.

#include <windows.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/check_report.h"
#include "tests/wine/stdcall_call.h"

#ifndef PDGPX_TEST_VERSION_TEXT
#error "PDGPX_TEST_VERSION_TEXT, _MAJOR, _MINOR and _PATCH give the expected version"
#endif

using test_support::TestReport;

namespace {

// On Windows wchar_t and char16_t are both 16 bits wide, so W and U only change the pointer's
// type. Nothing is copied, and the result is valid no longer than the text it came from.
const wchar_t* W(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
const char16_t* U(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }

// Works per UTF-16 unit: anything outside 0x20 to 0x7E becomes one '?', so control characters and
// untouched sentinel units cannot garble a report line, and the length still matches the buffer's.
std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  return out;
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

// The primary language goes in the low ten bits and the sublanguage above them: 0x09 and 1 give
// 0x0409.
constexpr WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr int kMarkerId = 11;
constexpr char16_t kMarker[] = u"PANDREL_PLUGIN";

// The folder of this program, with a trailing backslash.
std::u16string OwnFolder() {
  // Room for the longest path Windows can give, so a deep folder is not cut at MAX_PATH. If the
  // call fails, the length is 0 and the folder comes out empty.
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::u16string folder(U(path.data()), length);
  const std::size_t slash = folder.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
}

// ---------------------------------------------------------------- resources

// One string of a string table: its id, language and text.
struct TableString {
  int id;
  WORD language;
  std::u16string text;
};

// A string-table block holds strings 16 * (block - 1) to 16 * block - 1, each
// as a length word followed by that many characters.
bool ParseStringBlock(HMODULE module, int block, WORD language, std::vector<TableString>& out) {
  HRSRC found = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(block), language);
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const DWORD size = SizeofResource(module, found);
  const auto* data = static_cast<const char16_t*>(LockResource(loaded));
  if (data == nullptr) return false;
  // SizeofResource counts bytes; from here on every position and bound is in 16-bit words.
  const std::size_t words = size / 2;
  std::size_t at = 0;
  // All sixteen entries have to be there, since an unused id still takes a length word of 0. A
  // block that ends sooner is malformed.
  for (int i = 0; i < 16; ++i) {
    if (at >= words) return false;
    const std::size_t length = data[at++];
    // Compares with what is left instead of adding to `at`: `at` is at most `words` here, so the
    // subtraction cannot wrap.
    if (length > words - at) return false;
    if (length != 0) {
      // The id follows from block and position: block 1, entry 11 gives 16 * 0 + 11 = 11. Empty
      // entries are passed over, so `out` lists only strings that have text.
      out.push_back({16 * (block - 1) + i, language, std::u16string(data + at, length)});
    }
    at += length;
  }
  // Words after the sixteenth entry are not looked at, so padding is accepted. After a failure,
  // strings already added stay in `out`.
  return true;
}

// The enumeration hands `param` back unchanged, and it carries the address of the caller's vector;
// CollectLanguage works the same way. Returning TRUE keeps the enumeration going, so that a
// second, unexpected entry is collected too.
BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  // A string table's blocks are always numbered; a named one counts as block -1.
  const int block =
      IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<std::uintptr_t>(name)) : -1;
  reinterpret_cast<std::vector<int>*>(param)->push_back(block);
  return TRUE;
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
  reinterpret_cast<std::vector<WORD>*>(param)->push_back(language);
  return TRUE;
}

void CheckStringTable(TestReport& report, HMODULE module) {
  std::vector<int> blocks;
  EnumResourceNamesW(module, RT_STRING, &CollectName, reinterpret_cast<LONG_PTR>(&blocks));
  // Comparing the whole list checks number and count at once: id 11 lies in block 11 / 16 + 1 = 1,
  // and an extra, missing or named block makes the lists differ.
  report.Check(blocks == std::vector<int>{kMarkerId / 16 + 1},
               "the string table has exactly one block, number 1 (" +
                   std::to_string(blocks.size()) + " found)");

  std::vector<TableString> strings;
  for (int block : blocks) {
    // A named block has already failed the check above, and -1 is no resource number that could be
    // looked up.
    if (block < 0) continue;
    std::vector<WORD> languages;
    EnumResourceLanguagesW(module, RT_STRING, MAKEINTRESOURCEW(block), &CollectLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    report.Check(languages == std::vector<WORD>{kEnglishUs},
                 "string block " + std::to_string(block) + " exists in English (US) only");
    for (WORD language : languages) {
      report.Check(ParseStringBlock(module, block, language, strings),
                   "string block " + std::to_string(block) + " is well formed");
    }
  }
  // Needed besides the loop below, which would check nothing and so report no failure if the table
  // were empty.
  report.Check(strings.size() == 1,
               "the string table holds one string (" + std::to_string(strings.size()) + " found)");
  for (const TableString& s : strings) {
    report.Check(s.id == kMarkerId && s.language == kEnglishUs && s.text == kMarker,
                 "string " + std::to_string(s.id) + ", language " + Hex(s.language) + ": \"" +
                     Narrow(s.text) + "\"");
  }

  // The way a host most likely reads it.
  wchar_t text[64];
  // Filled beforehand so that the text compared below can only have come from LoadStringW.
  std::memset(text, 0x5A, sizeof text);
  const int length = LoadStringW(module, kMarkerId, text, 64);
  report.Check(length == 14 && std::u16string(U(text)) == kMarker,
               "LoadStringW(11) gives \"PANDREL_PLUGIN\" (" + std::to_string(length) + " chars)");
  const wchar_t* inPlace = nullptr;
  // With a size of 0, LoadStringW copies nothing: it stores a pointer to the resource's own
  // characters where the buffer argument points, and returns their number. Strings in the table
  // need no NUL, so the comparison takes exactly 14 characters. The pointer is good only while the
  // module stays loaded.
  const int inPlaceLength = LoadStringW(module, kMarkerId, reinterpret_cast<LPWSTR>(&inPlace), 0);
  report.Check(
      inPlaceLength == 14 && inPlace != nullptr && std::u16string(U(inPlace), 14) == kMarker,
      "LoadStringW(11) in place points at the 14 marker characters");
  // These ids share block 1 with the marker: its two neighbours and both ends of the block. Their
  // entries are empty, so a marker stored one place off would show here.
  for (int id : {0, 10, 12, 15}) {
    report.Check(LoadStringW(module, id, text, 64) == 0,
                 "LoadStringW(" + std::to_string(id) + ") finds no string");
  }
}

struct VersionText {
  const char16_t* key;
  std::optional<std::u16string> expected;  // nullopt: any non-empty text
};

// Works from the file's path, not the loaded module. Each step needs what the one before it found,
// so it returns early when the resource or its translation cannot be read; a bad fixed part only
// skips the checks on that part.
void CheckVersionResource(TestReport& report, const std::u16string& dllPath) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(W(dllPath.c_str()), &ignored);
  if (!report.Check(size != 0, "the DLL has a version resource")) return;
  // Every pointer VerQueryValueW gives below points into this block, so it must outlive them and
  // must not be resized.
  std::vector<unsigned char> info(size);
  if (!report.Check(GetFileVersionInfoW(W(dllPath.c_str()), 0, size, info.data()) != 0,
                    "GetFileVersionInfoW reads it")) {
    return;
  }

  void* value = nullptr;
  UINT length = 0;
  if (report.Check(VerQueryValueW(info.data(), L"\\", &value, &length) != 0 &&
                       length >= sizeof(VS_FIXEDFILEINFO),
                   "the version resource has its fixed part")) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    // MAKELONG takes the low word first. Version 1.2.3 gives 0x00010002 here and 0x00030000 in
    // `ls`, whose low word, the fourth number, must be 0.
    const DWORD ms = MAKELONG(PDGPX_TEST_VERSION_MINOR, PDGPX_TEST_VERSION_MAJOR);
    const DWORD ls = MAKELONG(0, PDGPX_TEST_VERSION_PATCH);
    report.Check(fixed->dwSignature == 0xFEEF04BD, "fixed version signature");
    report.Check(fixed->dwFileVersionMS == ms && fixed->dwFileVersionLS == ls,
                 "file version " + Hex(fixed->dwFileVersionMS) + " " + Hex(fixed->dwFileVersionLS));
    report.Check(
        fixed->dwProductVersionMS == ms && fixed->dwProductVersionLS == ls,
        "product version " + Hex(fixed->dwProductVersionMS) + " " + Hex(fixed->dwProductVersionLS));
    report.Check(fixed->dwFileType == VFT_DLL, "file type is a DLL");
  }

  // The language and code page under which the texts stand.
  const WORD* translation = nullptr;
  // The length is in bytes: 4 is one pair of language and code page. Only the first pair is used.
  if (!report.Check(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                                   reinterpret_cast<void**>(const_cast<WORD**>(&translation)),
                                   &length) != 0 &&
                        length >= 4,
                    "the version resource names its translation")) {
    return;
  }
  // Code page 1200 is UTF-16.
  report.Check(translation[0] == kEnglishUs && translation[1] == 1200,
               "translation " + Hex(translation[0]) + "/" + std::to_string(translation[1]) +
                   " is English (US), Unicode");
  char block[16];
  // The texts stand under a key of eight hex digits: 0x0409 and 1200 give "040904b0". It is built
  // from the pair the resource itself names, so the texts can still be looked up when that pair is
  // not the expected one.
  std::snprintf(block, sizeof block, "%04x%04x", translation[0], translation[1]);
  const std::u16string prefix = u"\\StringFileInfo\\" + std::u16string(block, block + 8) + u"\\";

  const VersionText texts[] = {
      {u"FileVersion", std::u16string(PDGPX_TEST_VERSION_TEXT)},
      {u"ProductVersion", std::u16string(PDGPX_TEST_VERSION_TEXT)},
      {u"FileDescription", std::nullopt},
      {u"ProductName", std::nullopt},
      {u"OriginalFilename", std::u16string(u"pdgpx.dll")},
  };
  for (const VersionText& t : texts) {
    const std::u16string query = prefix + t.key;
    wchar_t* text = nullptr;
    UINT chars = 0;
    const bool found = VerQueryValueW(info.data(), W(query.c_str()),
                                      reinterpret_cast<void**>(&text), &chars) != 0 &&
                       text != nullptr;
    const std::u16string got = found ? std::u16string(U(text)) : std::u16string();
    // A text that was not found fails in either case; `got` is then empty and only serves the
    // message.
    const bool ok = found && (t.expected ? got == *t.expected : !got.empty());
    report.Check(ok, "version text " + Narrow(t.key) + " = \"" + Narrow(got) + "\"");
  }
}

// ---------------------------------------------------------- entry points

// Four bytes per argument word, as the host pushes them.
struct EntryPoint {
  const char* name;
  int words;
};

// The word counts serve twice: for the decorated names that must not be exported and for the bytes
// each call must pop. PdPlug_GetIName has 4 words, hence "@16" and 16 bytes. An entry point whose
// arguments change must be changed here too.
constexpr EntryPoint kEntryPoints[] = {
    {"PdPlug_CountIfaces", 0}, {"PdPlug_GetIType", 1},   {"PdPlug_GetIName", 4},
    {"PdPlug_GetFileExt", 3},  {"PdPlug_SetCoreDLL", 1}, {"PdPlug_Import", 5},
    {"PdPlug_Export", 7},      {"PdPlug_GetPreview", 3}, {"PdPlug_SetOption", 3},
    {"PdPlug_GetOption", 2},   {"PdPlug_DlgOptions", 3}, {"PdPlug_LoadOptions", 1},
};

// A 32-bit Windows caller keeps the stack aligned to 4 bytes only. Code that counts on 16, as
// aligned SSE moves do, can work at one of these offsets and fault at another, so all four are
// tried.
constexpr int kMisalignments[] = {0, 4, 8, 12};

// Borrows both the report and the module: it neither loads nor frees the DLL, which must stay
// loaded for as long as the methods are called.
class Plugin {
 public:
  Plugin(TestReport& report, HMODULE module) : report_(report), module_(module) {}

  // Every entry point under its plain name, none under a decorated one.
  void CheckExports() {
    for (const EntryPoint& e : kEntryPoints) {
      report_.Check(GetProcAddress(module_, e.name) != nullptr,
                    std::string("export ") + e.name + " is found");
      // The stdcall decoration is the name, '@' and the argument bytes: five words make
      // PdPlug_Import@20, and with the leading underscore _PdPlug_Import@20.
      const std::string decorated = std::string(e.name) + "@" + std::to_string(4 * e.words);
      report_.Check(GetProcAddress(module_, decorated.c_str()) == nullptr,
                    "no decorated export " + decorated);
      const std::string underscored = "_" + decorated;
      report_.Check(GetProcAddress(module_, underscored.c_str()) == nullptr,
                    "no decorated export " + underscored);
    }
  }

  // Calls `name` with `args` at every stack misalignment; checks the bytes
  // popped (four per declared argument) and, when given, the result.
  void Call(const char* name, const std::vector<std::uint32_t>& args,
            std::optional<std::uint32_t> result, const std::string& what) {
    // Kept as a bare address: a typed function pointer would have the compiler fix the argument
    // count and take the pop for granted, which is the very thing measured here.
    const void* fn = reinterpret_cast<const void*>(GetProcAddress(module_, name));
    if (!report_.Check(fn != nullptr, std::string(name) + " exists for " + what)) return;
    const int expectedPop = 4 * WordsOf(name);
    for (int misalign : kMisalignments) {
      // Starts at a value no listed entry point expects, so a count that was never filled in
      // cannot pass, not even where 0 bytes are due.
      int popped = -1;
      const std::uint32_t got =
          CallStdcall(fn, args.data(), static_cast<int>(args.size()), &popped, misalign);
      const std::string where = what + " (stack at 16n+" + std::to_string(misalign) + ")";
      report_.Check(popped == expectedPop, where + ": popped " + std::to_string(popped) +
                                               " bytes, expected " + std::to_string(expectedPop));
      // For an entry point without a value the return register means nothing, so only the pop is
      // checked.
      if (result) {
        report_.Check(got == *result,
                      where + ": returned " + Hex(got) + ", expected " + Hex(*result));
      }
    }
  }

 private:
  static int WordsOf(const char* name) {
    for (const EntryPoint& e : kEntryPoints) {
      if (std::strcmp(e.name, name) == 0) return e.words;
    }
    // Makes the expected pop -4, so a name absent from the table is not mistaken for one without
    // arguments.
    return -1;
  }

  TestReport& report_;
  HMODULE module_;
};

// Keeps the bits as they are: -1 becomes 0xFFFFFFFF. A literal 0 picks this overload, being an
// exact match for an integer. The pointer overload loses nothing only where pointers are 32 bits
// wide.
std::uint32_t Word(std::int32_t value) { return static_cast<std::uint32_t>(value); }
std::uint32_t Word(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// Argument words that no entry point may read: a pointer there would fault.
constexpr std::uint32_t kJunk1 = 0xDEADBEEF;
constexpr std::uint32_t kJunk2 = 0xFFFFFFFF;
// Not null, yet in the lowest page, which is never mapped: a null check alone would let it through
// to a read.
constexpr std::uint32_t kJunk3 = 0x00000010;

// Both neighbours of 0 and both limits: the negative ones catch a test such as index <= 0, the
// positive ones a test such as index >= 0.
const std::int32_t kOtherIndexes[] = {1, -1, 2, INT_MIN, INT_MAX};

struct FixedCall {
  const char* name;
  std::vector<std::uint32_t> args;
  std::optional<std::uint32_t> result;  // nullopt: the entry point has no value
};

// Gives most entry points both zeros and junk words and expects the same result from each, so a
// result that depends on an argument, or a read through one, shows up.
void CheckFixedResults(Plugin& plugin) {
  std::vector<FixedCall> calls = {
      {"PdPlug_CountIfaces", {}, 1},
      {"PdPlug_GetIType", {Word(0)}, 2},
      {"PdPlug_Export", {0, 0, 0, 0, 0, 0, 0}, 0},
      {"PdPlug_Export", {kJunk1, kJunk2, kJunk3, kJunk1, kJunk2, kJunk3, kJunk1}, 0},
      {"PdPlug_GetPreview", {0, 0, 0}, 0},
      {"PdPlug_GetPreview", {kJunk1, kJunk2, kJunk3}, 0},
      {"PdPlug_SetOption", {0, 0, 0}, 0},
      {"PdPlug_SetOption", {kJunk3, kJunk1, kJunk2}, 0},
      {"PdPlug_GetOption", {0, 0}, 0},
      {"PdPlug_GetOption", {kJunk2, kJunk1}, 0},
      {"PdPlug_DlgOptions", {kJunk1, kJunk2, kJunk3}, std::nullopt},
      {"PdPlug_LoadOptions", {kJunk1}, std::nullopt},
      // Any index but 0 names no interface: nothing is read, loaded or shown.
      {"PdPlug_Import", {Word(1), kJunk1, kJunk2, kJunk3, kJunk1}, 0},
      {"PdPlug_Import", {Word(-1), kJunk1, kJunk2, kJunk3, kJunk1}, 0},
  };
  // Index 0 gives 2 in the table above; every other index must give 0.
  for (std::int32_t index : kOtherIndexes) {
    calls.push_back({"PdPlug_GetIType", {Word(index)}, 0});
  }
  for (const FixedCall& c : calls) {
    std::string what = std::string(c.name) + "(";
    for (std::size_t i = 0; i < c.args.size(); ++i) what += (i ? ", " : "") + Hex(c.args[i]);
    plugin.Call(c.name, c.args, c.result, what + ")");
  }
}

// Buffers that the host passes without a size: sentinel-filled, so that every
// character written, and every one beyond the text, shows.
constexpr char16_t kSentinel = 0xA5A5;
// Well beyond the longest text spelled out below: the description takes 36 characters with its
// NUL, which leaves 220 sentinels to show an overrun.
constexpr std::size_t kBufferChars = 256;

struct Buffer {
  Buffer() { data.fill(kSentinel); }
  std::array<char16_t, kBufferChars> data;
};

struct ExpectedText {
  const char* role;
  std::u16string text;
  std::size_t charsWithNul;  // counted by hand, independently of `text`
};

// The buffer holds exactly `expected` and its NUL, and nothing after it; or,
// with no expected text, was not touched at all.
void CheckBuffer(TestReport& report, const Buffer& buffer, const ExpectedText* expected,
                 const std::string& what) {
  // With no text expected this is 0, so the scan below covers the buffer from its first character.
  const std::size_t written = expected ? expected->charsWithNul : 0;
  bool ok = true;
  if (expected) {
    // The hand count is held against the text first. The buffer is then compared by length, not up
    // to its first NUL, so a NUL too early or too late fails.
    ok = expected->text.size() + 1 == written &&
         std::u16string(buffer.data.data(), written - 1) == expected->text &&
         buffer.data[written - 1] == 0;
  }
  // The buffer's size stands for "nothing touched", as no index in the buffer can equal it.
  std::size_t firstTouched = kBufferChars;
  for (std::size_t i = written; i < kBufferChars; ++i) {
    if (buffer.data[i] != kSentinel) {
      firstTouched = i;
      break;
    }
  }
  ok = ok && firstTouched == kBufferChars;
  // Quotes what the buffer really holds, not what was expected, so a failure shows the wrong text
  // itself.
  std::string detail =
      expected ? std::string(expected->role) + " \"" +
                     Narrow(std::u16string(buffer.data.data(), written ? written - 1 : 0)) +
                     "\", " + std::to_string(written) + " chars with NUL"
               : "untouched";
  if (firstTouched != kBufferChars) detail += "; written at " + std::to_string(firstTouched);
  report.Check(ok, what + ": " + detail);
}

// Calls through CallStdcall directly, because each call needs fresh buffers: Plugin::Call reuses
// one argument list for all four stack offsets, and text left by the first call would hide a later
// one that wrote nothing.
void CheckTexts(TestReport& report, HMODULE module) {
  const void* getIName = reinterpret_cast<const void*>(GetProcAddress(module, "PdPlug_GetIName"));
  const void* getFileExt =
      reinterpret_cast<const void*>(GetProcAddress(module, "PdPlug_GetFileExt"));
  if (!report.Check(getIName && getFileExt, "the text entry points exist")) return;

  const std::u16string author = PDGPX_AUTHOR_TEXT;
  const ExpectedText name{"name", u"Read GPX file", 14};
  const ExpectedText description{"description", u"Allows to read a file of GPX format", 36};
  const ExpectedText authorText{"author", author, author.size() + 1};
  const ExpectedText extension{"extension", u"gpx", 4};
  const ExpectedText filter{"filter", u"GPS eXchange Format (*.gpx)", 28};
  // The search has to come first: back() may not be called on an empty string, and a successful
  // search proves there is text.
  report.Check(
      author.find(u" (") != std::u16string::npos && author.back() == u')',
      "author text is a name and an e-mail address in parentheses: \"" + Narrow(author) + "\"");

  // Six indexes at four stack offsets make 24 calls of each of the two entry points. Only index 0
  // may write; the others must leave every buffer as it was.
  std::vector<std::int32_t> indexes = {0};
  indexes.insert(indexes.end(), std::begin(kOtherIndexes), std::end(kOtherIndexes));
  for (std::int32_t index : indexes) {
    const bool gpx = index == 0;
    const std::string at = "(" + std::to_string(index) + ")";
    for (int misalign : kMisalignments) {
      const std::string stack = " [stack 16n+" + std::to_string(misalign) + "]";
      {
        // Declared inside the loop so that each call starts from sentinels again.
        Buffer n, d, a;
        const std::uint32_t args[] = {Word(index), Word(n.data.data()), Word(d.data.data()),
                                      Word(a.data.data())};
        int popped = -1;
        CallStdcall(getIName, args, 4, &popped, misalign);
        report.Check(popped == 16, "PdPlug_GetIName" + at + stack + " popped " +
                                       std::to_string(popped) + " bytes, expected 16");
        CheckBuffer(report, n, gpx ? &name : nullptr, "PdPlug_GetIName" + at + stack + " name");
        CheckBuffer(report, d, gpx ? &description : nullptr,
                    "PdPlug_GetIName" + at + stack + " description");
        CheckBuffer(report, a, gpx ? &authorText : nullptr,
                    "PdPlug_GetIName" + at + stack + " author");
      }
      {
        Buffer e, f;
        const std::uint32_t args[] = {Word(index), Word(e.data.data()), Word(f.data.data())};
        int popped = -1;
        CallStdcall(getFileExt, args, 3, &popped, misalign);
        report.Check(popped == 12, "PdPlug_GetFileExt" + at + stack + " popped " +
                                       std::to_string(popped) + " bytes, expected 12");
        CheckBuffer(report, e, gpx ? &extension : nullptr,
                    "PdPlug_GetFileExt" + at + stack + " extension");
        CheckBuffer(report, f, gpx ? &filter : nullptr,
                    "PdPlug_GetFileExt" + at + stack + " filter");
      }
    }
  }
}

// What the name becomes is checked natively; here the calls must return and
// pop their one word, and an import must then fail quietly when the named
// core library does not exist.
void CheckCoreName(Plugin& plugin) {
  // The order matters: the name of the missing library comes last, so that it is the one in force
  // when the import below is made. The array also outlives that import, which keeps the pointers
  // passed valid.
  const std::u16string names[] = {
      std::u16string(63, u'c'),
      std::u16string(70, u'd'),
      u"x",
      u"",
      u"pdgpx_face_test_no_such_core.dll",
  };
  for (const std::u16string& name : names) {
    plugin.Call("PdPlug_SetCoreDLL", {Word(name.c_str())}, std::nullopt,
                "PdPlug_SetCoreDLL(" + std::to_string(name.size()) + " chars)");
  }
  const char16_t file[] = u"pdgpx_face_test_no_such_file.gpx";
  // The drawing is a junk address and the file does not exist either, so the import has to give 0
  // without using the drawing.
  plugin.Call("PdPlug_Import", {Word(0), kJunk3, Word(file), kJunk1, kJunk2}, 0,
              "PdPlug_Import(0) with a core library that does not exist");
}

}  // namespace

int main() {
  TestReport report;
  // The full path makes sure that the DLL beside this program is loaded, not another found on the
  // search path, and that the version check reads the same file.
  const std::u16string dllPath = OwnFolder() + u"pdgpx.dll";
  HMODULE module = LoadLibraryW(W(dllPath.c_str()));
  // The error number means something only when the load failed; after a success it is whatever was
  // left from before.
  if (!report.Check(module != nullptr, "LoadLibraryW(" + Narrow(dllPath) + "), error " +
                                           std::to_string(GetLastError()))) {
    return report.Finish();
  }

  CheckStringTable(report, module);
  CheckVersionResource(report, dllPath);
  Plugin plugin(report, module);
  plugin.CheckExports();
  CheckFixedResults(plugin);
  CheckTexts(report, module);
  CheckCoreName(plugin);

  // Comes after the last call into the DLL: `plugin` still holds the handle but is not used again.
  report.Check(FreeLibrary(module) != 0, "FreeLibrary");
  return report.Finish();
}
