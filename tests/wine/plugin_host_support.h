// What the Windows test programs that host the real pdgpx.dll share: the
// plug-in's imports of MessageBoxA, LoadLibraryW and FreeLibrary redirected
// to recorders, so that its message boxes and every load and free of the
// core library are seen as the plug-in really makes them; a temporary folder
// of the process's own; and the stand-in core library, held by the program
// as a host holds its core.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plugin_host {

// ---- what the plug-in did, through its redirected imports ----

struct MessageCall {
  HWND owner;
  HWND activeWindow;  // GetActiveWindow() when the box was asked for
  std::string text, caption;
  UINT type;
};

struct Observed {
  std::vector<MessageCall> messages;
  std::vector<std::wstring> loadNames;
  std::vector<HMODULE> loadResults;  // what each LoadLibraryW gave
  std::vector<HMODULE> frees;
};

// Filled by the recorders that RecordPluginCalls installs; the programs
// clear it before each import they look at.
inline Observed observed;

// Points `module`'s import of dll!function at `replacement` (its import
// address table entry). False when the module does not import it by name.
bool RedirectImport(HMODULE module, const char* dll, const char* function, const void* replacement);

// Redirects the plug-in's MessageBoxA, LoadLibraryW and FreeLibrary to
// recorders that add to `observed` and then do what was asked (the message
// box answers IDOK without showing anything).
bool RecordPluginCalls(HMODULE plugin);

// An entry point of a loaded library as its own function type.
template <typename F>
F ProcAddress(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// ---- files ----

// A folder of this process's own in the temporary folder, named `prefix` and
// the process id (the test programs run side by side), created if it is not
// there. Ends in a backslash.
std::wstring ProcessFolder(const wchar_t* prefix);

// Writes `bytes` as the whole of the file `path`; false when that failed.
bool WriteWholeFile(const std::wstring& path, std::string_view bytes);

// ---- the stand-in core ----

// A stand-in core library (Pandrel.dll or one of its variants), loaded for
// the object's lifetime, with the accessors the tests read a drawing by.
class StandinCore {
 public:
  explicit StandinCore(const wchar_t* name = L"Pandrel.dll") : module_(LoadLibraryW(name)) {}
  ~StandinCore() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  StandinCore(const StandinCore&) = delete;
  StandinCore& operator=(const StandinCore&) = delete;

  bool loaded() const { return module_ != nullptr; }
  void* Symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(module_, name));
  }
  template <typename F>
  F Fn(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }

  // Forgets every drawing and record, and records the calls from now on or not.
  void StartAfresh(bool recording) const {
    Fn<void(WINAPI*)()>("pdsiReset")();
    Fn<void(WINAPI*)(std::int32_t)>("pdsiSetRecording")(recording ? 1 : 0);
  }
  void* CreateDrawing() const { return Fn<void*(WINAPI*)()>("pdCreateDrawing")(); }
  void DeleteDrawing(void* drawing) const {
    Fn<std::int32_t(WINAPI*)(void*)>("pdDeleteDrawing")(drawing);
  }
  // Calls on handles the core did not give out, or gave out and took back.
  std::int32_t Misuses() const { return Fn<std::int32_t(WINAPI*)()>("pdsiMisuseCount")(); }

 private:
  HMODULE module_;
};

}  // namespace plugin_host
