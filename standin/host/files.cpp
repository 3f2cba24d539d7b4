#include "standin/host/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/text16.h"
#include "standin/host/host_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace host {

std::u16string FromNativePath(const std::filesystem::path& path) {
#if defined(_WIN32)
  return path.u16string();
#else
  return platform::NameBytesToUtf16(path.string());
#endif
}

bool CheckReadable(const std::u16string& path, std::string& reason) {
#if defined(_WIN32)
  const auto* wide = reinterpret_cast<const wchar_t*>(path.c_str());
  const DWORD attributes = GetFileAttributesW(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    // ERROR_INVALID_NAME: a name no file can have, such as a wildcard
    // that matched nothing.
    reason =
        code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME
            ? "No such file or directory"
            : "cannot be opened (error " + std::to_string(code) + ")";
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    reason = "is a directory";
    return false;
  }
  std::FILE* file = _wfopen(wide, L"rb");
#else
  const std::string name = platform::Utf16ToNameBytes(path);
  struct stat status {};
  if (stat(name.c_str(), &status) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    reason = "is a directory";
    return false;
  }
  // A pipe, a FIFO or a terminal can be read only once, by the plug-in: a
  // trial read here would take what it needs (and opening a FIFO waits for
  // its writer).
  if (!S_ISREG(status.st_mode)) return true;
  std::FILE* file = std::fopen(name.c_str(), "rb");
#endif
  if (file == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  // A file that opens but cannot be read (a folder on some systems, a
  // device that fails) says so at the first read.
  std::fgetc(file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) reason = "cannot be read";
  return !failed;
}

namespace {

constexpr std::u16string_view kDevices[] = {
    u"CON",  u"PRN",  u"AUX",  u"NUL",       u"CONIN$",    u"CONOUT$",
    u"COM1", u"COM2", u"COM3", u"COM4",      u"COM5",      u"COM6",
    u"COM7", u"COM8", u"COM9", u"COM\u00B9", u"COM\u00B2", u"COM\u00B3",
    u"LPT1", u"LPT2", u"LPT3", u"LPT4",      u"LPT5",      u"LPT6",
    u"LPT7", u"LPT8", u"LPT9", u"LPT\u00B9", u"LPT\u00B2", u"LPT\u00B3"};

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; }

// The folder part of `path`, "." for a bare name.
std::u16string FolderOf(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"/\\");
  if (slash == std::u16string::npos) {
    // "C:name" stands in the current folder of drive C.
    return path.size() >= 2 && path[1] == u':' ? path.substr(0, 2) + u"." : u".";
  }
  // Without its last separator, so that a file there is found as a file; a
  // root keeps it ("/", "C:\\").
  const bool root = slash == 0 || (slash == 2 && path[1] == u':');
  return path.substr(0, root ? slash + 1 : slash);
}

}  // namespace

std::string ReservedDeviceName(std::u16string_view path) {
  const std::size_t slash = path.find_last_of(u"/\\:");
  std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  // The device's name ends at the first dot; blanks before it do not count.
  name = name.substr(0, name.find(u'.'));
  while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
  std::u16string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
  const bool isDevice = std::any_of(std::begin(kDevices), std::end(kDevices),
                                    [&](std::u16string_view device) { return upper == device; });
  return isDevice ? platform::Utf16ToUtf8(upper) : std::string();
}

bool CheckOutputName(const std::u16string& path, std::string& reason) {
#if defined(_WIN32)
  const std::string device = ReservedDeviceName(path);
  if (device.empty()) return true;
  reason = "its name is that of the device " + device + ", not of a file";
  return false;
#else
  (void)path;
  (void)reason;
  return true;
#endif
}

bool CheckOutputPlace(const std::u16string& path, std::string& reason) {
  if (!CheckOutputName(path, reason)) return false;
#if defined(_WIN32)
  const DWORD attributes =
      GetFileAttributesW(reinterpret_cast<const wchar_t*>(FolderOf(path).c_str()));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    reason = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                 ? "no such folder"
                 : "its folder cannot be used (error " + std::to_string(code) + ")";
    return false;
  }
  const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
  struct stat status {};
  if (stat(platform::Utf16ToUtf8(FolderOf(path)).c_str(), &status) != 0) {
    reason = errno == ENOENT    ? "no such folder"
             : errno == ENOTDIR ? "a file is in the way"
                                : std::strerror(errno);
    return false;
  }
  const bool isFolder = S_ISDIR(status.st_mode);
#endif
  if (!isFolder) reason = "a file is in the way";
  return isFolder;
}

std::u16string WithExtension(const std::u16string& path, const std::u16string& extension) {
  const std::size_t dot = path.find_last_of(u'.');
  const std::size_t slash = path.find_last_of(u"/\\");
  const bool hasExtension =
      dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash + 1);
  return (hasExtension ? path.substr(0, dot) : path) + extension;
}

}  // namespace host
