#include "standin/host/file_identity.h"

#include "platform/text16.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace host {

namespace {

#if defined(_WIN32)

struct Identity {
  DWORD volume = 0, indexHigh = 0, indexLow = 0;
  bool operator==(const Identity&) const = default;
};

// Opened with no access at all, which reads no byte and is allowed even
// while another program has the file open; FILE_FLAG_BACKUP_SEMANTICS lets
// it open a folder too.
bool IdentityOf(const std::u16string& path, Identity& identity) {
  const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(handle, &information) != 0;
  CloseHandle(handle);
  if (!known) return false;
  identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
              information.nFileIndexLow};
  return true;
}

#else

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

bool IdentityOf(const std::u16string& path, Identity& identity) {
  struct stat status {};
  if (stat(platform::Utf16ToUtf8(path).c_str(), &status) != 0) return false;
  identity = {status.st_dev, status.st_ino};
  return true;
}

#endif

}  // namespace

bool SameFile(const std::u16string& first, const std::u16string& second) {
  Identity a, b;
  return IdentityOf(first, a) && IdentityOf(second, b) && a == b;
}

}  // namespace host
