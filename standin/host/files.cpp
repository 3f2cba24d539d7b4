#include "standin/host/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/text16.h"
#include "standin/host/host_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace host {

std::filesystem::path NativePath(const std::u16string& name) {
#if defined(_WIN32)
  return std::filesystem::path(name);
#else
  return std::filesystem::path(platform::Utf16ToNameBytes(name));
#endif
}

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

std::u16string WithExtension(const std::u16string& path, const std::u16string& extension) {
  const std::size_t dot = path.find_last_of(u'.');
  const std::size_t slash = path.find_last_of(u"/\\");
  const bool hasExtension =
      dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash + 1);
  return (hasExtension ? path.substr(0, dot) : path) + extension;
}

}  // namespace host
