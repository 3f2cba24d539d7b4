// The plug-in's own memory and time for one import, without any core
// library: counting core functions sit in the entry-point slots and keep
// nothing, so everything the process holds beyond its start is the
// plug-in's (reader buffers, open elements, the drawing record, segment
// buffers). One import per process, since the peak is the process's
// high-water mark (VmHWM).
//
// Usage: import_memory [--whole-tree | --expat] <file.gpx>
// Prints: bytes, vertices, seconds, peak bytes and peak bytes per byte of the
// file. --expat parses the file with libexpat instead, with no handlers (its
// bare parse, the yardstick of import_bench), so that the two can be timed
// as whole processes side by side.

#include <expat.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/text16.h"
#include "plugin/import_driver.h"
#include "tests/support/fake_core.h"
#include "tests/support/reference_import.h"

namespace {

// A figure of /proc/self/status in bytes ("VmHWM", "VmRSS").
long long StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0 && line[length] == ':') {
      return std::stoll(line.substr(length + 1)) * 1024;
    }
  }
  return -1;
}

// Expat's bare parse, read in blocks of 64 KB as the import reads.
bool ExpatParse(const char* path) {
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr) return false;
  static char block[64 * 1024];
  XML_Parser parser = XML_ParserCreate(nullptr);
  bool ok = true;
  for (;;) {
    const std::size_t got = std::fread(block, 1, sizeof block, in);
    const bool last = got < sizeof block;
    if (XML_Parse(parser, block, static_cast<int>(got), last) != XML_STATUS_OK) {
      ok = false;
      break;
    }
    if (last) break;
  }
  XML_ParserFree(parser);
  std::fclose(in);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool wholeTree = argc > 1 && std::strcmp(argv[1], "--whole-tree") == 0;
  const bool expat = argc > 1 && std::strcmp(argv[1], "--expat") == 0;
  if (wholeTree || expat) ++first;
  if (first != argc - 1) {
    std::fprintf(
        stderr,
        "usage: import_memory [--whole-tree | --expat] <file.gpx>   (one file per process)\n");
    return 2;
  }
  if (expat) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = ExpatParse(argv[first]);
    std::printf("%s (expat bare parse): %s, %.3f s\n", argv[first], ok ? "well-formed" : "refused",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return ok ? 0 : 1;
  }
  const test_support::CountingCore core;
  const std::u16string path = platform::Utf8ToUtf16(argv[first]);
  struct stat info {};
  if (stat(argv[first], &info) != 0) {
    std::fprintf(stderr, "cannot read %s\n", argv[first]);
    return 1;
  }
  const long long before = StatusBytes("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  const std::int32_t result = wholeTree
                                  ? ImportGpxFileWholeTree(path.c_str(), test_support::kDrawing)
                                  : ImportGpxFile(path.c_str(), test_support::kDrawing);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long long peak = StatusBytes("VmHWM") - before;
  const double bytes = static_cast<double>(info.st_size);
  std::printf(
      "%s %s: result %d, %.0f bytes, %llu vertices, %.3f s, plug-in peak %.1f MB, %.3f bytes per "
      "byte\n",
      argv[first], wholeTree ? "(whole tree)" : "(streaming)", static_cast<int>(result), bytes,
      static_cast<unsigned long long>(test_support::tally.vertices), seconds, peak / 1e6,
      peak / bytes);
  return result == 1 ? 0 : 1;
}
