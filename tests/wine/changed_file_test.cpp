// Under Wine, the Windows build of the import (linked in, so that the test
// can change the file between two blocks of its reading, the same hook as
// the native tests): a file rewritten, appended to or truncated while it is
// read gives 0 and no core call, in both walks; a file left alone imports
// whole; so does one rewritten with its time of last write put back, which
// only the change time tells. The file's identity, size, time of last write
// and change time come from the open handle (GetFileInformationByHandle and
// GetFileInformationByHandleEx).
//
// Usage: changed_file_test.exe; prints one line per failed check and exits
// with 1 if any failed.

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "plugin/import_driver.h"
#include "tests/support/call_recorder.h"
#include "tests/support/check_report.h"
#include "tests/support/file_changes.h"
#include "tests/support/random_gpx.h"
#include "tests/support/reference_import.h"

namespace {

using test_support::CallRecorder;
using test_support::Calls;
using test_support::kDrawing;

test_support::TestReport report;

void Check(bool ok, const std::string& what, const char* file = __builtin_FILE(),
           int line = __builtin_LINE()) {
  report.Check(ok, what, file, line);
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("pdgpx-changed-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(folder);
  const std::string gpx = random_gpx::LongSegment(3000);  // several blocks
  Check(gpx.size() > 2 * platform::TextModeFile::kDefaultBlockSize,
        "the fixture spans several blocks");
  using Import = std::int32_t (*)(const char16_t*, void*);
  const Import walks[] = {ImportGpxFile, ImportGpxFileWholeTree};
  int index = 0;
  for (const file_changes::Row& row : file_changes::kRows) {
    for (Import import : walks) {
      const std::string what =
          std::string(row.what) + (import == ImportGpxFile ? ", streaming" : ", whole tree");
      const fs::path path = folder / ("changed" + std::to_string(index++) + ".gpx");
      Check(WriteFile(path, gpx), what + ": fixture written");
      const std::u16string name = path.u16string();
      Calls unchanged;
      {
        CallRecorder core;
        Check(import(name.c_str(), kDrawing) == 1, what + ": read before the change");
        unchanged = core.calls();
      }
      CallRecorder core;
      file_changes::Planned change(path, row.change);
      const std::int32_t result = import(name.c_str(), kDrawing);
      Check(change.done(), what + ": the change was made");
      if (row.readWhole) {
        Check(result == 1 && core.calls() == unchanged, what + ": imported whole");
      } else {
        Check(result == 0, what + ": result 0");
        Check(core.calls().empty(), what + ": no core call");
      }
      std::printf("%s: %s\n", what.c_str(), result == 1 ? "read" : "not read");
    }
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  std::printf("changed files: %s\n", report.AllPassed() ? "ok" : "FAILED");
  return report.Finish();
}
