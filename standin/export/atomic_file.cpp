#include "standin/export/atomic_file.h"

#include <atomic>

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
bool ReplaceFile(const std::u16string& from, const std::u16string& to) {
  return MoveFileExW(Wide(from), Wide(to), MOVEFILE_REPLACE_EXISTING) != 0;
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
bool ReplaceFile(const std::u16string& from, const std::u16string& to) {
  return std::rename(Narrow(from).c_str(), Narrow(to).c_str()) == 0;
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

}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open(const char16_t* target) {
  Discard();
  target_ = target;
  temporary_ = TemporaryName(target_);
  written_ = writebackFrom_ = 0;
  file_ = OpenForWriting(temporary_);
  failed_ = file_ == nullptr;
  return !failed_;
}

void AtomicFile::Write(std::string_view text) {
  if (file_ == nullptr || failed_ || text.empty()) return;
  failed_ = std::fwrite(text.data(), 1, text.size(), file_) != text.size();
  written_ += text.size();
  if (!failed_ && written_ - writebackFrom_ >= kWritebackStep) {
    StartWriteback(file_, writebackFrom_, written_ - writebackFrom_);
    writebackFrom_ = written_;
  }
}

bool AtomicFile::Commit() {
  if (file_ == nullptr) return false;
  bool ok = !failed_ && std::fflush(file_) == 0 && FlushToDisk(file_);
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  ok = ok && ReplaceFile(temporary_, target_);
  if (!ok) {
    failed_ = true;
    RemoveFile(temporary_);
  }
  temporary_.clear();
  return ok;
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
