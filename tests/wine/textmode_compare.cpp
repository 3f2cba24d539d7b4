// Our text-mode input against the Windows C runtime's own: one file, read
// with _wfopen("rt") and fgetwc, and with platform::TextModeFile at several
// block sizes, must give the same characters. The file holds CR LF, CR CR LF,
// lone CRs, CR LF pairs on every side of the runtime's and our block
// boundaries, every byte value from 0x80 to 0xFF, and a Ctrl-Z followed by more
// bytes.
#include <windows.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text_file.h"
#include "tests/support/check_report.h"

using test_support::TestReport;

namespace {

std::string Content() {
  std::string bytes = "line\r\nnext\r\r\nlone\rcr\r\r\n\n\r";
  for (int b = 0x80; b <= 0xFF; ++b) bytes.push_back(static_cast<char>(b));
  bytes += "\t\x01\x7F";
  // CR LF pairs (and lone CRs) straddling the boundaries of the runtime's
  // buffer and of our blocks.
  for (std::size_t boundary : {512u, 4096u, 8192u, 65536u, 131072u}) {
    for (std::size_t offset = boundary - 3; offset <= boundary + 1; ++offset) {
      bytes.resize(offset, 'x');
      bytes += (offset % 2 == 0) ? "\r\n" : "\r";
    }
  }
  bytes +=
      "end\r\n\x1A"
      "after the end\r\n";
  return bytes;
}

std::wstring TempPath(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + name;
}

std::u32string ReadWithRuntime(const std::wstring& path) {
  std::u32string out;
  FILE* file = _wfopen(path.c_str(), L"rt");
  if (file == nullptr) return U"(cannot open)";
  for (wint_t c = fgetwc(file); c != WEOF; c = fgetwc(file)) out.push_back(c);
  fclose(file);
  return out;
}

std::u32string ReadWithOurs(const std::wstring& path, std::size_t blockSize) {
  std::u32string out;
  platform::TextModeFile input(blockSize);
  if (!input.Open(reinterpret_cast<const char16_t*>(path.c_str()))) return U"(cannot open)";
  for (char32_t c = input.Next(); c != platform::TextModeFile::kEnd; c = input.Next()) {
    out.push_back(c);
  }
  return out;
}

std::string FirstDifference(const std::u32string& a, const std::u32string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  char text[160];
  std::snprintf(text, sizeof text, "lengths %zu and %zu, first difference at %zu (0x%X vs 0x%X)",
                a.size(), b.size(), i, i < a.size() ? unsigned(a[i]) : 0u,
                i < b.size() ? unsigned(b[i]) : 0u);
  return text;
}

}  // namespace

int wmain() {
  TestReport report;
  const std::string bytes = Content();
  const std::wstring path = TempPath(L"pdgpx_textmode_compare.txt");
  FILE* out = _wfopen(path.c_str(), L"wb");
  if (!report.Check(out != nullptr, "write the fixture")) return report.Finish();
  fwrite(bytes.data(), 1, bytes.size(), out);
  fclose(out);

  const std::u32string runtime = ReadWithRuntime(path);
  // The runtime's view itself: CR LF became LF, the Ctrl-Z ended the file.
  report.Check(runtime.size() < bytes.size() && runtime.find(U'\x1A') == std::u32string::npos &&
                   runtime.substr(runtime.size() - 4) == U"end\n",
               "the runtime translates and stops at Ctrl-Z");
  for (std::size_t block : {1u, 2u, 3u, 511u, 512u, 4095u, 4096u, 65536u}) {
    const std::u32string ours = ReadWithOurs(path, block);
    report.Check(ours == runtime,
                 "block size " + std::to_string(block) + ": " + FirstDifference(ours, runtime));
  }
  // Bytes stay byte values whatever locale the process sets.
  std::setlocale(LC_ALL, ".1252");
  report.Check(ReadWithOurs(path, platform::TextModeFile::kDefaultBlockSize) == runtime,
               "same characters with a code-page locale set");
  std::setlocale(LC_ALL, "C");
  _wremove(path.c_str());
  return report.Finish();
}
