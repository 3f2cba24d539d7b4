// Imports GPX files through the plug-in library into the stand-in core, as a
// host does, and writes what the core was asked to do: per file a header
// line, the import's result, and the core's record of calls. Built natively
// and for Windows from this one source, so the differential test can compare
// the two builds' outputs.
//
// Usage: core_import_trace <plug-in library> <core library> <output file> <gpx file>...
// The core library is loaded here first and kept loaded, so its records
// outlive the plug-in's own load and free of it around each import.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/abi.h"
#include "platform/dynlib.h"
#include "platform/text16.h"
#include "tests/wine/core_records.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using ImportFn = std::int32_t(PD_STDCALL*)(std::int32_t, void*, const char16_t*,
                                           std::uintptr_t, std::uintptr_t);
using SetCoreDllFn = void(PD_STDCALL*)(const char16_t*);

template <typename Fn>
Fn Lookup(platform::ModuleHandle module, const char* name) {
  return reinterpret_cast<Fn>(platform::LookupSymbol(module, name));
}

std::string BaseName(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"/\\");
  const std::u16string base = slash == std::u16string::npos ? path : path.substr(slash + 1);
  return platform::Utf16ToUtf8(base.c_str());
}

int Trace(const std::vector<std::u16string>& args) {
  const std::u16string& pluginName = args[0];
  const std::u16string& coreName = args[1];
  platform::ModuleHandle plugin = platform::OpenLibrary(pluginName.c_str());
  platform::ModuleHandle core = platform::OpenLibrary(coreName.c_str());
  if (plugin == nullptr || core == nullptr) {
    std::fprintf(stderr, "cannot load the plug-in or the core library\n");
    return 2;
  }
  const auto import = Lookup<ImportFn>(plugin, "PdPlug_Import");
  const auto setCoreDll = Lookup<SetCoreDllFn>(plugin, "PdPlug_SetCoreDLL");
  const auto createDrawing = Lookup<void*(PD_STDCALL*)()>(core, "pdCreateDrawing");
  const auto deleteDrawing = Lookup<std::int32_t(PD_STDCALL*)(void*)>(core, "pdDeleteDrawing");
  const auto reset = Lookup<void(PD_STDCALL*)()>(core, "pdsiReset");
  const auto setRecording = Lookup<void(PD_STDCALL*)(std::int32_t)>(core, "pdsiSetRecording");
  const auto recordCount = Lookup<std::int32_t(PD_STDCALL*)()>(core, "pdsiRecordCount");
  const auto getRecord =
      Lookup<std::int32_t(PD_STDCALL*)(std::int32_t, char*, std::int32_t)>(core, "pdsiGetRecord");
  const auto misuses = Lookup<std::int32_t(PD_STDCALL*)()>(core, "pdsiMisuseCount");
  if (import == nullptr || setCoreDll == nullptr || createDrawing == nullptr ||
      getRecord == nullptr) {
    std::fprintf(stderr, "an entry point is missing\n");
    return 2;
  }

  std::FILE* out = std::fopen(platform::Utf16ToUtf8(args[2].c_str()).c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write the output file\n");
    return 2;
  }
  setCoreDll(coreName.c_str());
  std::vector<char> line;
  for (std::size_t i = 3; i < args.size(); ++i) {
    reset();
    setRecording(1);
    void* drawing = createDrawing();
    const std::int32_t result = import(0, drawing, args[i].c_str(), 0, 0);
    std::fprintf(out, "# %s\nresult %d\n", BaseName(args[i]).c_str(), static_cast<int>(result));
    for (std::int32_t r = 0; r < recordCount(); ++r) {
      line.resize(static_cast<std::size_t>(getRecord(r, nullptr, 0)) + 1);
      getRecord(r, line.data(), static_cast<std::int32_t>(line.size()));
      std::fprintf(out, "%s\n", core_records::WithoutFileName(line.data()).c_str());
    }
    std::fprintf(out, "misuses %d\n", static_cast<int>(misuses()));
    deleteDrawing(drawing);
  }
  const bool written = std::fclose(out) == 0;
  platform::CloseLibrary(plugin);
  platform::CloseLibrary(core);
  return written ? 0 : 2;
}

}  // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
#else
int main(int argc, char** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(platform::Utf8ToUtf16(argv[i]));
#endif
  if (args.size() < 3) {
    std::fprintf(stderr,
                 "usage: core_import_trace <plug-in library> <core library> <output file> "
                 "<gpx file>...\n");
    return 2;
  }
  return Trace(args);
}
