/*
 * Overwrites slots in the import address table of a loaded 32-bit module, so that its calls to
 * three system functions reach recorders that append to the shared `observed`. Only that module's
 * table changes, so the recorders' own LoadLibraryW and FreeLibrary calls still reach the system.
 * RecordPluginCalls must therefore run before the plug-in calls whose traces a test reads. Two
 * file helpers give the tests a folder and its contents.
 */
#include "tests/wine/plugin_host_support.h"

#include <cstring>

namespace plugin_host {
namespace {

int WINAPI RecordMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  observed.messages.push_back(MessageCall{owner, GetActiveWindow(), text ? text : "(null)",
                                          caption ? caption : "(null)", type});
  return IDOK;
}

HMODULE WINAPI RecordLoadLibraryW(LPCWSTR name) {
  observed.loadNames.emplace_back(name ? name : L"(null)");
  HMODULE module = LoadLibraryW(name);
  // A failed load is stored too, as null, so each result keeps the same index as its name in
  // loadNames.
  observed.loadResults.push_back(module);
  return module;
}

BOOL WINAPI RecordFreeLibrary(HMODULE module) {
  observed.frees.push_back(module);
  return FreeLibrary(module);
}

}  // namespace

bool RedirectImport(HMODULE module, const char* dll, const char* function,
                    const void* replacement) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return false;
  for (auto* descriptor =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       descriptor->Name != 0; ++descriptor) {
    if (_stricmp(reinterpret_cast<const char*>(base + descriptor->Name), dll) != 0) continue;
    // Loading overwrites the FirstThunk entries with function addresses, so the names are read
    // from the separate lookup table when there is one.
    const DWORD namesRva = descriptor->OriginalFirstThunk != 0 ? descriptor->OriginalFirstThunk
                                                               : descriptor->FirstThunk;
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + namesRva);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + descriptor->FirstThunk);
    // Both tables advance together because the nth name belongs to the nth slot: the third name's
    // slot lies at FirstThunk + 8.
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An entry imported by ordinal holds a number, not the RVA of a name.
      if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
      DWORD previous = 0;
      // The table's page may be read-only once the module is loaded, and writing to it would then
      // fault.
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                          &previous)) {
        return false;
      }
      slots->u1.Function = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(replacement));
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, previous, &previous);
      return true;
    }
  }
  return false;
}

bool RecordPluginCalls(HMODULE plugin) {
  // The chain stops at the first import not found; redirections made before it stay in place.
  return RedirectImport(plugin, "USER32.dll", "MessageBoxA",
                        reinterpret_cast<const void*>(&RecordMessageBoxA)) &&
         RedirectImport(plugin, "KERNEL32.dll", "LoadLibraryW",
                        reinterpret_cast<const void*>(&RecordLoadLibraryW)) &&
         RedirectImport(plugin, "KERNEL32.dll", "FreeLibrary",
                        reinterpret_cast<const void*>(&RecordFreeLibrary));
}

std::wstring ProcessFolder(const wchar_t* prefix) {
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, buffer);
  std::wstring folder(buffer, n);
  folder += prefix + std::to_wstring(GetCurrentProcessId()) + L"\\";
  // The result is ignored because creation fails when an earlier call already made the folder.
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

bool WriteWholeFile(const std::wstring& path, std::string_view bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
      written == bytes.size();
  // CloseHandle comes first in the condition, so the handle is closed even after a failed or short
  // write.
  return CloseHandle(file) != 0 && ok;
}

}  // namespace plugin_host
