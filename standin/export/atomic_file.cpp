#include "standin/export/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "standin/core/path_text.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace standin {

namespace {

#if defined(_WIN32)

bool FlushToDisk(std::FILE* file) { return _commit(_fileno(file)) == 0; }
void ReserveRoom(std::FILE*, std::uint64_t, std::uint64_t) {}
bool GiveBackRoom(std::FILE*, std::uint64_t) { return true; }

#else

bool FlushToDisk(std::FILE* file) { return fsync(fileno(file)) == 0; }

// Asks the file system for the disk room of the next bytes ahead of the
// writing, beyond the file's end (its size stays what has been written):
// ext4 then allocates a run of blocks at once instead of reserving them
// page by page as each write arrives, a sixth of the writing's system time.
// Only a help: where it is refused (no room that far ahead, a file system
// without it) the writes go on and fail or not on their own.
void ReserveRoom(std::FILE* file, std::uint64_t from, std::uint64_t bytes) {
  fallocate(fileno(file), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(bytes));
}

// Frees what was reserved and not written: blocks beyond a file's end stay
// its own otherwise, even after it is closed.
bool GiveBackRoom(std::FILE* file, std::uint64_t size) {
  return ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
}

#endif

bool IsFolder(const std::u16string& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(NativePath(path), ignored);
}

// Why a file in a folder that does not exist cannot be made: the folder is
// missing, or a file stands where one of the folders would be.
int MissingFolderError(const std::u16string& target) {
  std::error_code ignored;
  for (std::filesystem::path folder = NativePath(target).parent_path(); !folder.empty();
       folder = folder.parent_path()) {
    const auto status = std::filesystem::status(folder, ignored);
    if (std::filesystem::exists(status))
      return std::filesystem::is_directory(status) ? ENOENT : ENOTDIR;
    if (folder == folder.parent_path()) break;
  }
  return ENOENT;
}

// A file that stands under the target's name and may not be written: one
// without its owner's write permission (a read-only file, also for a user
// whom the system would let write it), or one this process may not write.
bool IsReadOnly(const std::u16string& target) {
  std::error_code ignored;
  const std::filesystem::path path = NativePath(target);
  const auto status = std::filesystem::status(path, ignored);
  if (!std::filesystem::is_regular_file(status)) return false;
  if ((status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
    return true;
#if defined(_WIN32)
  return false;
#else
  return access(path.c_str(), W_OK) != 0 && errno == EACCES;
#endif
}

// The new file takes the permissions of the one it replaces.
void KeepPermissions(const std::u16string& target, std::FILE* file) {
#if defined(_WIN32)
  // A file that may be written has no other permission bit to keep here.
  static_cast<void>(target);
  static_cast<void>(file);
#else
  struct stat status {};
  if (stat(NativePath(target).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  fchmod(fileno(file), status.st_mode & 07777);
#endif
}

}  // namespace

std::string FileErrorText(int errorNumber) {
  switch (errorNumber) {
    case EACCES:
    case EPERM:
      return "permission denied";
    case ENOSPC:
      return "no space left on the device";
#if defined(EDQUOT)
    case EDQUOT:
      return "the disk quota is used up";
#endif
    case EROFS:
      return "read-only file system";
    case EFBIG:
      return "file too large";
    case EISDIR:
      return "a folder is in the way";
    case ENOTDIR:
      return "a file is in the way";
    case ENOENT:
      return "no such folder";
    case ENAMETOOLONG:
      return "file name too long";
    case EIO:
      return "input/output error";
    case 0:
      return "unknown error";
    default:
      return std::strerror(errorNumber);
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
  written_ = writebackFrom_ = reserved_ = 0;
  failed_ = false;
  error_.clear();
  // A folder under the target's name would only refuse the rename, after
  // all the writing.
  if (IsFolder(target_)) {
    Fail(EISDIR);
    return false;
  }
  // Refused as cp refuses it, before anything is written.
  if (IsReadOnly(target_)) {
    failed_ = true;
    error_ = "permission denied: the file is read-only";
    return false;
  }
  int error = 0;
  const bool created = CreateTemporary(target_, temporary_, error);
  if (created) KeepPermissions(target_, temporary_.file);
  // The writers hand over large blocks: they go to the system as they are,
  // without a copy through the C library's buffer.
  if (created) std::setvbuf(temporary_.file, nullptr, _IONBF, 0);
  if (!created) Fail(error == ENOENT || error == ENOTDIR ? MissingFolderError(target_) : error);
  return !failed_;
}

void AtomicFile::Write(std::string_view text) {
  std::FILE* file = temporary_.file;
  if (file == nullptr || failed_ || text.empty()) return;
  if (written_ + text.size() > reserved_) {
    const std::uint64_t room = (text.size() / kWritebackStep + 1) * kWritebackStep;
    ReserveRoom(file, reserved_, written_ + room - reserved_);
    reserved_ = written_ + room;
  }
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) Fail(errno);
  written_ += text.size();
  if (!failed_ && written_ - writebackFrom_ >= kWritebackStep) {
    writeback_.Start(file, writebackFrom_, written_);
    writebackFrom_ = written_;
  }
}

bool AtomicFile::Commit() {
  std::FILE* file = temporary_.file;
  if (file == nullptr) return false;
  errno = 0;
  if (!failed_ && std::fflush(file) != 0) Fail(errno);
  // The flushes in progress end before the last one, and any of them that
  // failed fails the save.
  int writebackError = 0;
  if (!writeback_.Finish(writebackError)) Fail(writebackError);
  errno = 0;
  if (!failed_ && (!GiveBackRoom(file, written_) || !FlushToDisk(file))) Fail(errno);
  errno = 0;
  if (std::fclose(file) != 0) Fail(errno);
  temporary_.file = nullptr;
  int error = 0;
  if (!failed_ && !MoveTemporary(temporary_, target_, error)) Fail(error);
  RemoveTemporary(temporary_);
  return !failed_;
}

void AtomicFile::Discard() {
  if (temporary_.file != nullptr) {
    int ignored = 0;
    writeback_.Finish(ignored);
    std::fclose(temporary_.file);
    temporary_.file = nullptr;
  }
  RemoveTemporary(temporary_);
}

}  // namespace standin
