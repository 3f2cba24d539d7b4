#include "standin/host/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include <algorithm>

#include "platform/text16.h"
#include "standin/host/host_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace host {

bool CheckReadable(const std::u16string& path, std::string& reason) {
#if defined(_WIN32)
  const auto* wide = reinterpret_cast<const wchar_t*>(path.c_str());
  const DWORD attributes = GetFileAttributesW(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    reason = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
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
  const std::string name = platform::Utf16ToUtf8(path);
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

std::FILE* OpenForReading(const std::u16string& path) {
#if defined(_WIN32)
  return _wfopen(reinterpret_cast<const wchar_t*>(path.c_str()), L"rb");
#else
  return std::fopen(platform::Utf16ToUtf8(path).c_str(), "rb");
#endif
}

bool EndsStartTagName(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

}  // namespace

bool MentionsElement(const std::u16string& path, std::string_view name) {
#if !defined(_WIN32)
  // The plug-in has read a pipe or a FIFO already; nothing is left of it.
  struct stat status {};
  if (stat(platform::Utf16ToUtf8(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
#endif
  std::FILE* file = OpenForReading(path);
  if (file == nullptr) return false;
  // Built by appending: mingw's g++ 12 warns falsely about "<" + string.
  std::string tag(1, '<');
  tag.append(name.data(), name.size());
  // Read in blocks; each keeps the end of the one before, so that a tag
  // across two blocks is found too.
  constexpr std::size_t kBlock = 1 << 16;
  std::string text;
  bool found = false;
  std::vector<char> block(kBlock);
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    text.append(block.data(), got);
    const bool atEnd = got < block.size();
    for (std::size_t at = text.find(tag); at != std::string::npos && !found;
         at = text.find(tag, at + 1)) {
      const std::size_t after = at + tag.size();
      if (after < text.size()) found = EndsStartTagName(text[after]);
    }
    if (found || atEnd) break;
    text.erase(0, text.size() - std::min(text.size(), tag.size()));
  }
  std::fclose(file);
  return found;
}

std::u16string WithExtension(const std::u16string& path, const std::u16string& extension) {
  const std::size_t dot = path.find_last_of(u'.');
  const std::size_t slash = path.find_last_of(u"/\\");
  const bool hasExtension =
      dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash + 1);
  return (hasExtension ? path.substr(0, dot) : path) + extension;
}

}  // namespace host
