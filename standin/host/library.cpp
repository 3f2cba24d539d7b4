#include "standin/host/library.h"

#include <cstring>

#include "platform/text16.h"
#include "standin/host/host_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#endif

namespace host {

#if defined(_WIN32)

namespace {

const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

std::string LastErrorText() {
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0 && text != nullptr) {
    message =
        platform::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
      message.pop_back();
    }
  }
  if (text != nullptr) LocalFree(text);
  return message.empty() ? "error " + std::to_string(code) : message;
}

// What the plug-in's message box shows, on standard error instead.
int WINAPI PrintMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT) {
  Err(std::string(caption != nullptr ? caption : "") + ": " + (text != nullptr ? text : "") + "\n");
  return IDOK;
}

}  // namespace

Library::~Library() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

bool Library::Open(const std::u16string& path) {
  // No "cannot find the DLL" dialog for a missing dependency.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  handle_ = LoadLibraryW(Wide(path));
  // The reason is fetched before the error mode is put back, as that call too could change the
  // last error.
  if (handle_ == nullptr) error_ = LastErrorText();
  // The error mode belongs to the whole process, so it is restored whether or not the load
  // succeeded.
  SetErrorMode(previous);
  return handle_ != nullptr;
}

void* Library::Address(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::u16string ProgramDirectory() {
  std::u16string path(32768, u'\0');
  const DWORD length = GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(path.data()),
                                          static_cast<DWORD>(path.size()));
  // A failed call gives length 0, so the path becomes empty, no separator is found and the result
  // is empty.
  path.resize(length);
  const std::size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

std::u16string DefaultLibraryPath(const std::u16string& name) { return ProgramDirectory() + name; }

std::u16string ResourceString(const Library& library, unsigned id) {
  // With a length of 0, LoadStringW hands out a pointer to the text in the
  // resource itself, so a text of any length is read whole.
  const wchar_t* text = nullptr;
  const int length =
      LoadStringW(static_cast<HMODULE>(library.handle()), id, reinterpret_cast<wchar_t*>(&text), 0);
  if (length <= 0 || text == nullptr) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(text), static_cast<std::size_t>(length));
}

bool RedirectMessageBoxes(const Library& library) {
  auto* base = static_cast<BYTE*>(library.handle());
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return false;
  bool redirected = false;
  for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       module->Name != 0; ++module) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + module->Name), "user32.dll") != 0) continue;
    // The names stand in the original thunks; the addresses in use, in the
    // thunks the loader filled in.
    const DWORD namesAt =
        module->OriginalFirstThunk != 0 ? module->OriginalFirstThunk : module->FirstThunk;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "MessageBoxA") != 0) continue;
      DWORD protection = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                          &protection)) {
        continue;
      }
      slots->u1.Function = reinterpret_cast<decltype(slots->u1.Function)>(&PrintMessageBox);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      redirected = true;
    }
  }
  return redirected;
}

#else

Library::~Library() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool Library::Open(const std::u16string& path) {
  const std::string name = platform::Utf16ToUtf8(LoaderPath(path));
  // RTLD_NOW makes an unresolved symbol fail here instead of at some later call; RTLD_LOCAL keeps
  // the library's symbols from serving libraries loaded afterwards.
  handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // dlerror forgets its message once read, so it is called a single time and the result kept.
    const char* why = dlerror();
    error_ = why != nullptr ? why : "cannot be loaded";
    // dlerror names the file first; the caller names it already.
    if (error_.starts_with(name + ": ")) error_.erase(0, name.size() + 2);
  }
  return handle_ != nullptr;
}

void* Library::Address(const char* name) const { return dlsym(handle_, name); }

std::u16string ProgramDirectory() {
  std::vector<char> path(4096);
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  std::u16string text =
      platform::Utf8ToUtf16(std::string_view(path.data(), static_cast<std::size_t>(length)));
  const std::size_t slash = text.find_last_of(u'/');
  return slash == std::u16string::npos ? std::u16string() : text.substr(0, slash + 1);
}

std::u16string DefaultLibraryPath(const std::u16string& name) {
  const std::u16string here = ProgramDirectory();
  std::u16string beside = here + name;
  struct stat status {};
  if (stat(platform::Utf16ToUtf8(beside).c_str(), &status) == 0 || here.empty()) return beside;
  return here + u"../lib/" + name;
}

std::u16string ResourceString(const Library&, unsigned) { return {}; }

bool RedirectMessageBoxes(const Library&) { return true; }

#endif

std::u16string LoaderPath(const std::u16string& path) {
#if defined(_WIN32)
  return path;
#else
  // "libx.so" becomes "./libx.so", while "sub/libx.so" has a slash already and stays as it is.
  return path.find(u'/') == std::u16string::npos ? u"./" + path : path;
#endif
}

}  // namespace host
