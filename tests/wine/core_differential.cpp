// The differential test: every GPX file of a folder is imported by the native
// build (libpdgpx.so into libPandrel.so) and by the Windows build under Wine
// (pdgpx.dll into Pandrel.dll), each through core_import_trace; the records
// of the core's calls must agree: coordinates within 1e-6 m, everything else
// (results, order of calls, handles, elevations, texts, ids) exactly.
//
// Usage: core_differential <native bin> <win32 bin> <wine-run.sh> <gpx folder>
// (WINEPREFIX names the Wine prefix, as for the other Wine tests).

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/check_report.h"
#include "tests/wine/core_records.h"
#include "tests/wine/shell_words.h"

namespace {

namespace fs = std::filesystem;

constexpr double kCoordinateTolerance = 1e-6;

using shell_words::Quote;
using shell_words::WinePath;

struct FileTrace {
  std::vector<std::string> lines;  // result, records and misuses, in order
};

std::map<std::string, FileTrace> ReadTrace(const fs::path& path) {
  std::map<std::string, FileTrace> traces;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  FileTrace* current = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("# ", 0) == 0) {
      current = &traces[line.substr(2)];
    } else if (current != nullptr) {
      current->lines.push_back(line);
    }
  }
  return traces;
}

bool Run(const std::string& command) {
  std::printf("$ %s\n",
              command.size() > 300 ? (command.substr(0, 300) + " ...").c_str() : command.c_str());
  std::fflush(stdout);
  return std::system(command.c_str()) == 0;
}

void PrintLog(const fs::path& log) {
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) std::printf("  | %s\n", line.c_str());
}

// Largest difference of the coordinates of two records that agree otherwise.
double CoordinateDifference(const std::string& a, const std::string& b) {
  const auto x = core_records::SplitRecord(a);
  const auto y = core_records::SplitRecord(b);
  double largest = 0;
  for (std::size_t i = 1; i + 1 < x.size() && i + 1 < y.size(); ++i) {
    double u = 0;
    double v = 0;
    if (core_records::IsCoordinate(x[0], i - 1) && core_records::ReadNumber(x[i], u) &&
        core_records::ReadNumber(y[i], v)) {
      largest = std::max(largest, std::fabs(u - v));
    }
  }
  return largest;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: core_differential <native bin> <win32 bin> <wine-run.sh> <gpx folder>\n");
    return 2;
  }
  const fs::path nativeBin = argv[1];
  const fs::path winBin = argv[2];
  const std::string wineRun = argv[3];
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(argv[4])) {
    if (entry.is_regular_file() && entry.path().extension() == ".gpx") {
      files.push_back(fs::absolute(entry.path()));
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::printf("FAILED: no .gpx file in %s\n", argv[4]);
    return 1;
  }

  char folderTemplate[] = "/tmp/pdsi-differential-XXXXXX";
  if (mkdtemp(folderTemplate) == nullptr) return 2;
  const fs::path work = folderTemplate;

  std::string native = "cd " + Quote(nativeBin.string()) +
                       " && ./core_import_trace ./libpdgpx.so ./libPandrel.so " +
                       Quote((work / "native.txt").string());
  std::string wine = "cd " + Quote(winBin.string()) + " && " + Quote(wineRun) +
                     " core_import_trace.exe pdgpx.dll Pandrel.dll " +
                     Quote(WinePath(work / "wine.txt"));
  for (const fs::path& file : files) {
    native += " " + Quote(file.string());
    wine += " " + Quote(WinePath(file));
  }
  // Output to files, not to our pipe, which a Wine server started now would
  // keep open.
  const fs::path nativeLog = work / "native.log";
  const fs::path wineLog = work / "wine.log";
  const bool nativeRan = Run(native + " >" + Quote(nativeLog.string()) + " 2>&1 </dev/null");
  const bool wineRan = Run(wine + " >" + Quote(wineLog.string()) + " 2>&1 </dev/null");
  if (!nativeRan || !wineRan) {
    std::printf("FAILED: a trace program failed\nnative:\n");
    PrintLog(nativeLog);
    std::printf("wine:\n");
    PrintLog(wineLog);
    return 1;
  }

  const auto nativeTraces = ReadTrace(work / "native.txt");
  const auto wineTraces = ReadTrace(work / "wine.txt");
  test_support::TestReport report;
  std::size_t records = 0;
  std::size_t imported = 0;
  double largest = 0;
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    const auto n = nativeTraces.find(name);
    const auto w = wineTraces.find(name);
    if (!report.Check(n != nativeTraces.end() && w != wineTraces.end(),
                      name + ": in the native and the Windows trace")) {
      continue;
    }
    const auto& a = n->second.lines;
    const auto& b = w->second.lines;
    if (!a.empty() && a[0] == "result 1") ++imported;
    std::size_t i = 0;
    for (; i < a.size() && i < b.size(); ++i) {
      const bool same = a[i] == b[i] || core_records::SameRecord(a[i], b[i], kCoordinateTolerance);
      if (!same) break;
      largest = std::max(largest, CoordinateDifference(a[i], b[i]));
    }
    records += i;
    const bool whole = i == a.size() && i == b.size();
    if (!report.Check(whole, name + ": the native and the Windows trace agree")) {
      std::printf("  at line %zu:\n  native:  %s\n  Windows: %s\n", i + 1,
                  i < a.size() ? a[i].c_str() : "(end)", i < b.size() ? b[i].c_str() : "(end)");
    }
  }
  std::printf("%zu files (%zu read), %zu lines compared, largest coordinate difference %.3g m\n",
              files.size(), imported, records, largest);
  if (report.AllPassed()) fs::remove_all(work);
  return report.Finish();
}
