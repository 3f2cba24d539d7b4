// A GPX plug-in look-alike that draws what its input file lists, through the
// core library it is given, so that the host's handling of any drawing can be
// tried: coordinates no GPX reading would give, and a file that changes
// while it is read. One command a line (lines that start with markup, < or
// -, are skipped: the commands stand in a comment of a GPX file):
//
//   point X Y LABEL     a point with that label
//   line X Y X Y ...    a polyline of those vertices
//   append              writes a line at the end of the file named by
//                       PDGPX_SCRIPTED_HOLD, after the file has been read
//
// A number is anything strtod reads, or inf, -inf, nan. The file named by
// PDGPX_SCRIPTED_HOLD is opened for appending when the core is set, before
// the host opens its input, as another program writing the file would hold
// it: a Windows host can then share it for writing, as it must to read it.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dynlib.h"
#include "platform/text16.h"
#include "plugin/pdplug.h"
#include "tests/standin/fixed_plugin_face.h"

namespace {

using DrwNew = std::int32_t(PD_STDCALL*)(void*, const char16_t*, std::int32_t);
using GetFirstObject = void*(PD_STDCALL*)(void*, std::int32_t);
using AddPoint = void*(PD_STDCALL*)(void*, double, double);
using AddPolyline = void*(PD_STDCALL*)(void*, std::int32_t, std::int32_t, std::int32_t);
using AddVertex = void*(PD_STDCALL*)(void*, std::int32_t, double, double);
using EndPolyline = std::int32_t(PD_STDCALL*)(void*);
using PutString = std::int32_t(PD_STDCALL*)(void*, std::int32_t, const char16_t*);

constexpr std::int32_t kModelBlock = 10;
constexpr std::int32_t kPointLabel = 5110;

struct CoreCalls {
  DrwNew drwNew = nullptr;
  GetFirstObject firstObject = nullptr;
  AddPoint addPoint = nullptr;
  AddPolyline addPolyline = nullptr;
  AddVertex addVertex = nullptr;
  EndPolyline endPolyline = nullptr;
  PutString putString = nullptr;

  bool Complete() const {
    return drwNew != nullptr && firstObject != nullptr && addPoint != nullptr &&
           addPolyline != nullptr && addVertex != nullptr && endPolyline != nullptr &&
           putString != nullptr;
  }
};

CoreCalls core;
std::FILE* held = nullptr;

template <typename Function>
void Bind(platform::ModuleHandle library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(platform::LookupSymbol(library, name));
}

std::FILE* OpenFile(const std::u16string& name, const char* mode) {
#if defined(_WIN32)
  const std::u16string wideMode(mode, mode + std::strlen(mode));
  return _wfopen(reinterpret_cast<const wchar_t*>(name.c_str()),
                 reinterpret_cast<const wchar_t*>(wideMode.c_str()));
#else
  return std::fopen(platform::Utf16ToNameBytes(name).c_str(), mode);
#endif
}

bool ReadWhole(const char16_t* fileName, std::string& text) {
  std::FILE* file = OpenFile(fileName, "rb");
  if (file == nullptr) return false;
  char block[4096];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
  const bool read = std::ferror(file) == 0;
  std::fclose(file);
  return read;
}

bool ParseNumber(const std::string& word, double& value) {
  if (word == "inf" || word == "-inf") {
    value = std::numeric_limits<double>::infinity() * (word[0] == '-' ? -1 : 1);
    return true;
  }
  if (word == "nan") {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  return !word.empty() && *end == 0;
}

bool DrawPoint(void* block, std::istringstream& words) {
  std::string x, y, label;
  double px = 0, py = 0;
  if (!(words >> x >> y >> label) || !ParseNumber(x, px) || !ParseNumber(y, py)) return false;
  void* point = core.addPoint(block, px, py);
  const std::u16string label16 = platform::Utf8ToUtf16(label);
  return point != nullptr && core.putString(point, kPointLabel, label16.c_str()) == 1;
}

bool DrawLine(void* block, std::istringstream& words) {
  void* line = core.addPolyline(block, 0, 0, 0);
  if (line == nullptr) return false;
  std::string x, y;
  while (words >> x >> y) {
    double vx = 0, vy = 0;
    if (!ParseNumber(x, vx) || !ParseNumber(y, vy) || core.addVertex(line, 0, vx, vy) == nullptr) {
      return false;
    }
  }
  return core.endPolyline(line) == 1;
}

bool Append() {
  return held != nullptr && std::fputs("<!-- written while it was read -->\n", held) >= 0 &&
         std::fflush(held) == 0;
}

bool Draw(void* block, const std::string& script) {
  std::istringstream lines(script);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string command;
    // The script stands in a comment of a GPX file, whose markup is no command.
    if (!(words >> command) || command[0] == '<' || command[0] == '-') continue;
    const bool done = command == "point"    ? DrawPoint(block, words)
                      : command == "line"   ? DrawLine(block, words)
                      : command == "append" ? Append()
                                            : false;
    if (!done) return false;
  }
  return true;
}

}  // namespace

extern "C" {

void PD_STDCALL PdPlug_SetCoreDLL(const char16_t* fileName) {
  // The library stays loaded as long as this one: the host's own copy.
  platform::ModuleHandle library = platform::OpenLibrary(fileName);
  if (library != nullptr) {
    Bind(library, "pdDrwNew", core.drwNew);
    Bind(library, "pdDrwGetFirstObject", core.firstObject);
    Bind(library, "pdBlockAddPoint", core.addPoint);
    Bind(library, "pdBlockAddPolyline", core.addPolyline);
    Bind(library, "pdPlineAddVer", core.addVertex);
    Bind(library, "pdPlineEnd", core.endPolyline);
    Bind(library, "pdPropPutStr", core.putString);
  }
  if (const char* hold = std::getenv("PDGPX_SCRIPTED_HOLD"); hold != nullptr && held == nullptr) {
    held = OpenFile(platform::Utf8ToUtf16(hold), "ab");
  }
}

std::int32_t PD_STDCALL PdPlug_Import(std::int32_t, plugin::PdHandle drawing,
                                      const char16_t* fileName, plugin::PdWord, plugin::PdWord) {
  std::string script;
  if (!core.Complete() || !ReadWhole(fileName, script)) return 0;
  if (core.drwNew(drawing, fileName, 0) != 1) return 0;
  void* block = core.firstObject(drawing, kModelBlock);
  return block != nullptr && Draw(block, script) ? 1 : 0;
}

}  // extern "C"
