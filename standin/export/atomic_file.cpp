#include "standin/export/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include "standin/export/text_format.h"
#endif

namespace standin {

namespace {

#if defined(_WIN32)

const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}
std::FILE* OpenForWriting(const std::u16string& path) { return _wfopen(Wide(path), L"wb"); }
void RemoveFile(const std::u16string& path) { DeleteFileW(Wide(path)); }
bool FlushToDisk(std::FILE* file) { return _commit(_fileno(file)) == 0; }
void StartWriteback(std::FILE*, std::uint64_t, std::uint64_t) {}
// False with `error` set to the C library's number for the system's reason.
bool ReplaceFile(const std::u16string& from, const std::u16string& to, int& error) {
  if (MoveFileExW(Wide(from), Wide(to), MOVEFILE_REPLACE_EXISTING) != 0) return true;
  switch (GetLastError()) {
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: error = EACCES; break;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: error = ENOSPC; break;
    case ERROR_PATH_NOT_FOUND: error = ENOENT; break;
    default: error = EIO; break;
  }
  return false;
}
unsigned long ProcessId() { return GetCurrentProcessId(); }

#else

std::string Narrow(const std::u16string& text) { return platform::Utf16ToUtf8(text); }
std::FILE* OpenForWriting(const std::u16string& path) {
  return std::fopen(Narrow(path).c_str(), "wb");
}
void RemoveFile(const std::u16string& path) { unlink(Narrow(path).c_str()); }
bool FlushToDisk(std::FILE* file) { return fsync(fileno(file)) == 0; }
// Asks the kernel to start writing the given range to the disk now, without
// waiting for it, so that the final fsync has little left to wait for.
void StartWriteback(std::FILE* file, std::uint64_t from, std::uint64_t bytes) {
  if (std::fflush(file) != 0) return;  // the error shows again at Commit
  sync_file_range(fileno(file), static_cast<off_t>(from), static_cast<off_t>(bytes),
                  SYNC_FILE_RANGE_WRITE);
}
// False with `error` set to the C library's number for the system's reason.
bool ReplaceFile(const std::u16string& from, const std::u16string& to, int& error) {
  if (std::rename(Narrow(from).c_str(), Narrow(to).c_str()) == 0) return true;
  error = errno;
  return false;
}
unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

#endif

// Beside the target, so that the rename stays on one file system; named for
// the process and a counter, so that two writers never share it.
std::u16string TemporaryName(const std::u16string& target) {
  static std::atomic<unsigned> counter{0};
  const std::string suffix =
      ".tmp" + std::to_string(ProcessId()) + "-" + std::to_string(counter++);
  std::u16string name = target;
  name.append(suffix.begin(), suffix.end());
  return name;
}

bool IsFolder(const std::u16string& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(std::filesystem::path(path), ignored);
}

// Why a file in a folder that does not exist cannot be made: the folder is
// missing, or a file stands where one of the folders would be.
int MissingFolderError(const std::u16string& target) {
  std::error_code ignored;
  for (std::filesystem::path folder = std::filesystem::path(target).parent_path();
       !folder.empty(); folder = folder.parent_path()) {
    const auto status = std::filesystem::status(folder, ignored);
    if (std::filesystem::exists(status))
      return std::filesystem::is_directory(status) ? ENOENT : ENOTDIR;
    if (folder == folder.parent_path()) break;
  }
  return ENOENT;
}

}  // namespace

std::string FileErrorText(int errorNumber) {
  switch (errorNumber) {
    case EACCES: case EPERM: return "permission denied";
    case ENOSPC: return "no space left on the device";
#if defined(EDQUOT)
    case EDQUOT: return "the disk quota is used up";
#endif
    case EROFS: return "read-only file system";
    case EFBIG: return "file too large";
    case EISDIR: return "a folder is in the way";
    case ENOTDIR: return "a file is in the way";
    case ENOENT: return "no such folder";
    case ENAMETOOLONG: return "file name too long";
    case EIO: return "input/output error";
    case 0: return "unknown error";
    default: return std::strerror(errorNumber);
  }
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Fail(int errorNumber) {
  if (!failed_) error_ = FileErrorText(errorNumber);
  failed_ = true;
}

bool AtomicFile::Open(const char16_t* target) {
  Discard();
  target_ = target;
  temporary_ = TemporaryName(target_);
  written_ = writebackFrom_ = 0;
  failed_ = false;
  error_.clear();
  // A folder under the target's name would only refuse the rename, after
  // all the writing.
  if (IsFolder(target_)) {
    Fail(EISDIR);
    temporary_.clear();
    return false;
  }
  errno = 0;
  file_ = OpenForWriting(temporary_);
  // The writers hand over large blocks: they go to the system as they are,
  // without a copy through the C library's buffer.
  if (file_ != nullptr) std::setvbuf(file_, nullptr, _IONBF, 0);
  if (file_ == nullptr) {
    const int error = errno;
    Fail(error == ENOENT || error == ENOTDIR ? MissingFolderError(target_) : error);
    temporary_.clear();
  }
  return !failed_;
}

void AtomicFile::Write(std::string_view text) {
  if (file_ == nullptr || failed_ || text.empty()) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) Fail(errno);
  written_ += text.size();
  if (!failed_ && written_ - writebackFrom_ >= kWritebackStep) {
    StartWriteback(file_, writebackFrom_, written_ - writebackFrom_);
    writebackFrom_ = written_;
  }
}

bool AtomicFile::Commit() {
  if (file_ == nullptr) return false;
  errno = 0;
  if (!failed_ && (std::fflush(file_) != 0 || !FlushToDisk(file_))) Fail(errno);
  errno = 0;
  if (std::fclose(file_) != 0) Fail(errno);
  file_ = nullptr;
  int error = 0;
  if (!failed_ && !ReplaceFile(temporary_, target_, error)) Fail(error);
  if (failed_) RemoveFile(temporary_);
  temporary_.clear();
  return !failed_;
}

void AtomicFile::Discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    RemoveFile(temporary_);
    temporary_.clear();
  }
}

}  // namespace standin
