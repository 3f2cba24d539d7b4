// Changes made to a file while the import reads it, at a block boundary the
// test chooses (platform::blockReadHook), for the tests that a file changed
// under the reader is not taken for a file read whole. Shared by the native
// tests and the Windows one under Wine.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/text_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace file_changes {

enum class Change {
  kNone,             // nothing happens: the file is read whole
  kRewriteSameSize,  // other bytes written over the file, its size kept
  kRewriteTimeKept,  // the same, and its time of last write put back after
  kAppend,           // bytes added at its end
  kTruncateToHalf,   // cut to half its size
  kTruncateToEmpty,  // cut to nothing
  kReplaceByRename,  // another file renamed over its name (not on Windows,
                     // where the open file cannot be replaced)
};

struct Row {
  const char* what;
  Change change;
  bool readWhole;  // whether the reading still counts as whole
};

inline constexpr Row kRows[] = {
    {"unchanged", Change::kNone, true},
    {"rewritten in place with the same size", Change::kRewriteSameSize, false},
    // As a tool that keeps times does (touch -r): only the change time,
    // which no program can set, tells.
    {"rewritten in place, its time of last write put back", Change::kRewriteTimeKept, false},
    {"appended to", Change::kAppend, false},
    {"truncated to half", Change::kTruncateToHalf, false},
    {"truncated to nothing", Change::kTruncateToEmpty, false},
#ifndef _WIN32
    // The open handle still reads the file it opened, whole and unchanged.
    {"replaced by another file under its name", Change::kReplaceByRename, true},
#endif
};

// The change to make, and after which block; one at a time.
struct Plan {
  std::filesystem::path path;
  Change change = Change::kNone;
  std::size_t afterBlock = 1;
  bool made = false;  // the change was tried
  bool done = false;  // and made as planned
};
inline Plan plan;

inline void WriteBytes(const std::filesystem::path& path, const char* mode,
                       const std::string& bytes) {
  std::FILE* file = std::fopen(path.string().c_str(), mode);
  if (file == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::error_code ignored;
  std::vector<char> bytes(static_cast<std::size_t>(std::filesystem::file_size(path, ignored)));
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return {};
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return std::string(bytes.data(), got);
}

// The file's time of last write, to the system's full precision; false when
// it cannot be had or set.
#ifdef _WIN32
using WriteTime = FILETIME;
inline HANDLE OpenAttributes(const std::filesystem::path& path) {
  return CreateFileW(path.wstring().c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     0, nullptr);
}
inline bool GetWriteTime(const std::filesystem::path& path, WriteTime& time) {
  const HANDLE handle = OpenAttributes(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileTime(handle, nullptr, nullptr, &time) != 0;
  CloseHandle(handle);
  return ok;
}
inline bool SetWriteTime(const std::filesystem::path& path, const WriteTime& time) {
  const HANDLE handle = OpenAttributes(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool ok = SetFileTime(handle, nullptr, nullptr, &time) != 0;
  CloseHandle(handle);
  return ok;
}
inline bool SameWriteTime(const WriteTime& a, const WriteTime& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}
#else
using WriteTime = struct timespec;
inline bool GetWriteTime(const std::filesystem::path& path, WriteTime& time) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  time = info.st_mtim;
  return true;
}
inline bool SetWriteTime(const std::filesystem::path& path, const WriteTime& time) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, time};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}
inline bool SameWriteTime(const WriteTime& a, const WriteTime& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
#endif

// Every digit 1 to 8 one higher.
inline std::string OtherDigits(std::string bytes) {
  for (char& c : bytes) {
    if (c >= '1' && c <= '8') ++c;
  }
  return bytes;
}

// Makes the planned change; false when it could not be made as planned.
inline bool MakeChange() {
  std::error_code ignored;
  const std::uintmax_t size = std::filesystem::file_size(plan.path, ignored);
  switch (plan.change) {
    case Change::kNone:
      break;
    case Change::kRewriteSameSize:
      // Still a sound file of the same size, its points elsewhere: the times
      // of the write and of the change tell it.
      WriteBytes(plan.path, "r+b", OtherDigits(ReadBytes(plan.path)));
      break;
    case Change::kRewriteTimeKept: {
      WriteTime before{};
      if (!GetWriteTime(plan.path, before)) return false;
      WriteBytes(plan.path, "r+b", OtherDigits(ReadBytes(plan.path)));
      WriteTime after{};
      return SetWriteTime(plan.path, before) && GetWriteTime(plan.path, after) &&
             SameWriteTime(before, after) && std::filesystem::file_size(plan.path, ignored) == size;
    }
    case Change::kAppend:
      WriteBytes(plan.path, "ab", "<wpt lat=\"1\" lon=\"1\"/>\n");
      break;
    case Change::kTruncateToHalf:
      std::filesystem::resize_file(plan.path, size / 2, ignored);
      break;
    case Change::kTruncateToEmpty:
      std::filesystem::resize_file(plan.path, 0, ignored);
      break;
    case Change::kReplaceByRename: {
      std::filesystem::path other = plan.path;
      other += ".new";
      WriteBytes(other, "wb", "<gpx><wpt lat=\"1\" lon=\"1\"/></gpx>\n");
      std::filesystem::rename(other, plan.path, ignored);
      break;
    }
  }
  return true;
}

inline void OnBlockRead(std::size_t blocksRead) {
  if (plan.made || blocksRead != plan.afterBlock) return;
  plan.made = true;
  plan.done = MakeChange();
}

// Makes `change` to `path` once `afterBlock` blocks of it have been read,
// for as long as it lives.
class Planned {
 public:
  Planned(const std::filesystem::path& path, Change change, std::size_t afterBlock = 1) {
    plan = Plan{path, change, afterBlock, false, false};
    platform::blockReadHook = OnBlockRead;
  }
  ~Planned() {
    platform::blockReadHook = nullptr;
    plan = Plan{};
  }
  Planned(const Planned&) = delete;
  Planned& operator=(const Planned&) = delete;

  // The change was made as planned (for kRewriteTimeKept: the time of last
  // write is again the one before, to the system's full precision).
  bool done() const { return plan.done; }
};

}  // namespace file_changes
