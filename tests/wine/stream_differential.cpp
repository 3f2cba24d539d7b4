// The differential test of the two ways to import, natively and through the
// real pdgpx.dll under Wine: the plug-in's own import (walking as it reads)
// and the whole-tree import linked into core_import_trace (--whole-tree)
// must give the same records of core calls, byte for byte, on the corpus,
// the hostile seeds, the constructs of tests/support/stream_constructs.h and
// tests/support/held_content.h,
// random documents and segments longer than one polyline of 50000 vertices.
//
// Usage: stream_differential <native bin> <win32 bin> <wine-run.sh> <work folder>
//        <gpx folder>...
// (WINEPREFIX names the Wine prefix, as for the other Wine tests).

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/hostile/hostile_cases.h"
#include "tests/support/held_content.h"
#include "tests/support/random_gpx.h"
#include "tests/support/stream_constructs.h"
#include "tests/wine/shell_words.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRandomDocuments = 400;

using shell_words::Quote;
using shell_words::WinePath;

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The generated inputs, one file each, in a folder of their own.
bool WriteCases(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  bool ok = true;
  int n = 0;
  for (const auto& c : stream_constructs::kConstructs) {
    ok = ok && WriteFile(folder / ("construct-" + std::to_string(++n) + ".gpx"), c.bytes);
  }
  n = 0;
  for (const held_content::Case& c : held_content::Cases()) {
    ok = ok && WriteFile(folder / ("held-" + std::to_string(++n) + ".gpx"), c.bytes);
  }
  for (int seed = 1; seed <= kRandomDocuments; ++seed) {
    ok = ok && WriteFile(folder / ("random-" + std::to_string(seed) + ".gpx"),
                         random_gpx::Writer(static_cast<std::uint64_t>(seed)).Document());
  }
  for (const hostile::Case& c : hostile::Cases()) {
    if (c.large) continue;
    hostile::StringSink sink;
    c.generate(sink);
    ok = ok && WriteFile(folder / (std::string("hostile-") + c.name + ".gpx"), sink.bytes);
  }
  return ok && WriteFile(folder / "segment-50010.gpx", random_gpx::LongSegment(50010)) &&
         WriteFile(folder / "segment-100000.gpx", random_gpx::LongSegment(100000));
}

bool Run(const std::string& command) {
  std::printf("%s\n", command.c_str());
  std::fflush(stdout);
  return std::system(command.c_str()) == 0;
}

// Compares two traces; prints the first line where they part.
bool SameTrace(const fs::path& a, const fs::path& b, const char* what) {
  const std::string left = ReadFile(a);
  const std::string right = ReadFile(b);
  if (left.empty()) {
    std::printf("%s: no trace\n", what);
    return false;
  }
  if (left == right) {
    std::printf("%s: the same %zu bytes\n", what, left.size());
    return true;
  }
  std::size_t at = 0;
  while (at < left.size() && at < right.size() && left[at] == right[at]) ++at;
  const std::size_t line = left.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = line == std::string::npos ? 0 : line + 1;
  std::printf("%s: the traces part at byte %zu:\n  streamed:   %s\n  whole tree: %s\n", what, at,
              left.substr(from, left.find('\n', at) - from).c_str(),
              right.substr(from, right.find('\n', at) - from).c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: stream_differential <native bin> <win32 bin> <wine-run.sh> <work folder> "
                 "<gpx folder>...\n");
    return 2;
  }
  const fs::path nativeBin = argv[1];
  const fs::path winBin = argv[2];
  const std::string wineRun = argv[3];
  const fs::path work = fs::absolute(argv[4]);
  fs::create_directories(work);
  const fs::path cases = work / "cases";
  if (!WriteCases(cases)) {
    std::fprintf(stderr, "cannot write the cases to %s\n", cases.string().c_str());
    return 1;
  }
  std::vector<fs::path> folders = {cases};
  for (int i = 5; i < argc; ++i) folders.push_back(fs::absolute(argv[i]));

  bool ok = true;
  for (const char* mode : {"", "--whole-tree "}) {
    const std::string tag = *mode == 0 ? "streamed" : "whole";
    std::string native = "cd " + Quote(nativeBin.string()) + " && ./core_import_trace " + mode +
                         "./libpdgpx.so ./libPandrel.so " +
                         Quote((work / ("native-" + tag + ".txt")).string());
    std::string wine = "cd " + Quote(winBin.string()) + " && " + Quote(wineRun) +
                       " core_import_trace.exe " + mode + "pdgpx.dll Pandrel.dll " +
                       Quote(WinePath(work / ("wine-" + tag + ".txt")));
    for (const fs::path& folder : folders) {
      native += " " + Quote(folder.string());
      wine += " " + Quote(WinePath(folder));
    }
    ok = Run(native + " </dev/null") && ok;
    ok = Run(wine + " </dev/null") && ok;
  }
  ok = SameTrace(work / "native-streamed.txt", work / "native-whole.txt", "native") && ok;
  ok = SameTrace(work / "wine-streamed.txt", work / "wine-whole.txt", "pdgpx.dll under Wine") && ok;
  // The two builds agree to the bit as well.
  ok = SameTrace(work / "wine-streamed.txt", work / "native-streamed.txt", "Wine against native") &&
       ok;
  return ok ? 0 : 1;
}
