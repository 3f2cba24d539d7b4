// Imports GPX files through the plug-in library into the stand-in core, as a
// host does, and writes what the core was asked to do: per file a header
// line, the import's result, and the core's record of calls. Built natively
// and for Windows from this one source, so the differential test can compare
// the two builds' outputs.
//
// Usage: core_import_trace [--whole-tree] <plug-in library> <core library> <output file>
//        <gpx file or folder>...
// A folder stands for its .gpx files, in name order. The core library is
// loaded here first and kept loaded, so its records outlive the plug-in's own
// load and free of it around each import.
//
// --whole-tree: each file is imported instead by the import code linked into
// this program, reading the whole element tree first and walking it then
// (the plug-in still answers its marker and name), so that the plug-in's own
// import, which walks as it reads, can be compared with it.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/core_binding.h"
#include "platform/abi.h"
#include "platform/dynlib.h"
#include "platform/text16.h"
#include "plugin/core_dll_name.h"
#include "plugin/import_driver.h"
#include "tests/support/reference_import.h"
#include "tests/wine/core_records.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using ImportFn = std::int32_t(PD_STDCALL*)(std::int32_t, void*, const char16_t*, std::uintptr_t,
                                           std::uintptr_t);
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

// The files named, each folder by its .gpx files in name order.
std::vector<std::u16string> GpxFiles(const std::vector<std::u16string>& names) {
  namespace fs = std::filesystem;
  std::vector<std::u16string> files;
  for (const std::u16string& name : names) {
    const fs::path path(name);
    std::error_code error;
    if (!fs::is_directory(path, error)) {
      files.push_back(name);
      continue;
    }
    std::vector<std::u16string> inFolder;
    for (const auto& entry : fs::directory_iterator(path, error)) {
      if (entry.path().extension() == ".gpx") inFolder.push_back(entry.path().u16string());
    }
    std::sort(inFolder.begin(), inFolder.end());
    files.insert(files.end(), inFolder.begin(), inFolder.end());
  }
  return files;
}

// The import code of this program, whole tree first, with the core bound by
// name as the plug-in binds it.
std::int32_t PD_STDCALL ImportWholeTree(std::int32_t iface, void* drawing, const char16_t* fileName,
                                        std::uintptr_t, std::uintptr_t) {
  if (iface != 0) return 0;
  std::int32_t result = 0;
  if (LoadCoreLibrary(coreDllName) == 1) result = ImportGpxFileWholeTree(fileName, drawing);
  FreeCoreLibrary();
  return result;
}

int Trace(const std::vector<std::u16string>& args, bool wholeTree) {
  const std::u16string& pluginName = args[0];
  const std::u16string& coreName = args[1];
  platform::ModuleHandle plugin = platform::OpenLibrary(pluginName.c_str());
  platform::ModuleHandle core = platform::OpenLibrary(coreName.c_str());
  if (plugin == nullptr || core == nullptr) {
    std::fprintf(stderr, "cannot load the plug-in or the core library\n");
    return 2;
  }
  const auto import = wholeTree ? &ImportWholeTree : Lookup<ImportFn>(plugin, "PdPlug_Import");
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
  plugin::SetCoreDllName(coreName.c_str());
  std::vector<char> line;
  const std::vector<std::u16string> files =
      GpxFiles(std::vector<std::u16string>(args.begin() + 3, args.end()));
  for (const std::u16string& file : files) {
    reset();
    setRecording(1);
    void* drawing = createDrawing();
    const std::int32_t result = import(0, drawing, file.c_str(), 0, 0);
    std::fprintf(out, "# %s\nresult %d\n", BaseName(file).c_str(), static_cast<int>(result));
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
  const bool wholeTree = !args.empty() && args[0] == u"--whole-tree";
  if (wholeTree) args.erase(args.begin());
  if (args.size() < 3) {
    std::fprintf(stderr,
                 "usage: core_import_trace [--whole-tree] <plug-in library> <core library> "
                 "<output file> <gpx file or folder>...\n");
    return 2;
  }
  return Trace(args, wholeTree);
}
