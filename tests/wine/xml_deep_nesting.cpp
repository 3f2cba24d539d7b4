// A million nested start tags, with and without their end tags, read and
// destroyed on a thread with the default 1 MiB stack of a 32-bit Windows
// thread: the reader and the tree's destructor must not recurse.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/support/check_report.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"

using test_support::TestReport;

namespace {

// With a 1 MiB stack this leaves about one byte per level (1048576 / 1000000), so even the
// smallest stack frame per level would overflow it.
constexpr std::size_t kDepth = 1000000;

// Filled in by the thread and read by wmain only after the wait, so it needs no lock.
struct Job {
  std::wstring path;
  bool ok = false;
  std::size_t depth = 0;
};

DWORD WINAPI ReadAndDestroy(void* arg) {
  auto* job = static_cast<Job*>(arg);
  auto* parser = new CXmlParser();
  job->ok = parser->ParseFile(reinterpret_cast<const char16_t*>(job->path.c_str()));
  // Each level holds a single element, so following the first child counts the depth, without
  // recursion here either.
  for (CZoObject* node = parser->rootList->items.head; node != nullptr;) {
    ++job->depth;
    auto* element = static_cast<CXmlElement*>(node);
    node = element->children != nullptr ? element->children->items.head : nullptr;
  }
  // Deleted on this thread, so that the destructor too runs on the small stack; the depth has to
  // be counted before.
  delete parser;
  return 0;
}

bool WriteFixture(const std::wstring& path, bool closed) {
  FILE* out = _wfopen(path.c_str(), L"wb");
  if (out == nullptr) return false;
  for (std::size_t i = 0; i < kDepth; ++i) fputs("<a>", out);
  if (closed) {
    for (std::size_t i = 0; i < kDepth; ++i) fputs("</a>", out);
  }
  return fclose(out) == 0;
}

}  // namespace

int wmain() {
  TestReport report;
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  for (const bool closed : {false, true}) {
    Job job;
    job.path = std::wstring(folder) + (closed ? L"pdgpx_deep_closed.xml" : L"pdgpx_deep_open.xml");
    const std::string what = closed ? "with end tags" : "without end tags";
    if (!report.Check(WriteFixture(job.path, closed), what + ": write the fixture")) continue;
    // Without the flag, 1 << 20 would be the initial commit, and the reserve would come from the
    // executable's header.
    HANDLE thread = CreateThread(nullptr, 1 << 20, ReadAndDestroy, &job,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    report.Check(thread != nullptr, what + ": start the thread");
    if (thread != nullptr) {
      WaitForSingleObject(thread, INFINITE);
      // Starts as a failure, so a failed GetExitCodeThread is not taken for a normal end.
      DWORD code = 1;
      GetExitCodeThread(thread, &code);
      CloseHandle(thread);
      report.Check(code == 0, what + ": the thread ended normally");
    }
    // Unclosed tags must make ParseFile return false, yet the tree must still hold all the levels
    // read.
    report.Check(job.ok == closed, what + ": result " + std::to_string(job.ok));
    report.Check(job.depth == kDepth, what + ": depth " + std::to_string(job.depth));
    _wremove(job.path.c_str());
  }
  return report.Finish();
}
