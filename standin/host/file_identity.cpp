/*
 * Reduces a file to a small identity that the file system gives it and compares identities instead
 * of names. One lookup starts from a path and the other from standard input, each written once for
 * Windows and once for POSIX. A failed lookup makes the answer false, except that for standard
 * input on Windows a second comparison by name follows.
 */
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

// The file index comes in two halves, and it tells files apart only within one volume, so all
// three numbers have to match.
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
  // Closed before the result is tested, so that both ways out release the handle.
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
  // stat follows symbolic links, so a link has the identity of the file it leads to.
  if (stat(platform::Utf16ToNameBytes(path).c_str(), &status) != 0) return false;
  identity = {status.st_dev, status.st_ino};
  return true;
}

#endif

#if defined(_WIN32)
bool StandardInputIdentity(Identity& identity) {
  // This handle belongs to the process and is not closed here, unlike the one that IdentityOf
  // opens.
  const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  BY_HANDLE_FILE_INFORMATION information{};
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      GetFileInformationByHandle(handle, &information) == 0) {
    return false;
  }
  identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
              information.nFileIndexLow};
  return true;
}
#else
bool StandardInputIdentity(Identity& identity) {
  struct stat status {};
  // Fails when descriptor 0 is closed, which then counts as no match.
  if (fstat(0, &status) != 0) return false;
  identity = {status.st_dev, status.st_ino};
  return true;
}
#endif

}  // namespace

bool SameFileAsStandardInput(const std::u16string& path) {
  Identity a, b;
  if (StandardInputIdentity(a) && IdentityOf(path, b) && a == b) return true;
#if defined(_WIN32)
  // A handle inherited from elsewhere may report another volume than the
  // same file opened by name; the name it leads to then tells.
  std::u16string name(32768, u'\0');
  const DWORD length = GetFinalPathNameByHandleW(
      GetStdHandle(STD_INPUT_HANDLE), reinterpret_cast<wchar_t*>(name.data()),
      static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
  // On success the length leaves out the terminator and is below the buffer's size; a larger value
  // is the room needed, with no usable name written.
  if (length == 0 || length >= name.size()) return false;
  name.resize(length);
  // Both files are now opened by name, so their volume numbers are obtained in the same way.
  return SameFile(path, name);
#else
  return false;
#endif
}

bool SameFile(const std::u16string& first, const std::u16string& second) {
  Identity a, b;
  // Both lookups have to succeed before the comparison: two missing files would otherwise be
  // equal, as both identities would still hold their zeros.
  return IdentityOf(first, a) && IdentityOf(second, b) && a == b;
}

}  // namespace host
