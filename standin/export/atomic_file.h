// A file that appears whole or not at all: the text goes to a temporary file
// beside the target (made exclusively, see temporary_file.h), which is renamed
// over the target only when everything was written and flushed to the disk.
// Anything else removes the temporary and leaves the target as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "standin/export/temporary_file.h"
#include "standin/export/text_out.h"
#include "standin/export/writeback.h"

namespace standin {

// The reason for a failed file operation, in the words the host prints:
// our own for the common ones (the same on every platform), the C
// library's for the rest.
std::string FileErrorText(int errorNumber);

class AtomicFile final : public TextSink {
 public:
  AtomicFile() = default;
  ~AtomicFile() override;  // removes the temporary unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary for `target`; false if it cannot be created, or
  // if a folder stands where the target would (see error()).
  bool Open(const char16_t* target);
  // Writes; a failure is remembered and makes Commit fail.
  void Write(std::string_view text) override;
  // Flushes, closes and renames over the target; false (and the temporary
  // removed) on any failure.
  bool Commit();

  // Why Open or Commit failed, in words ("permission denied", "no space
  // left on the device", "a folder is in the way", ...); "" before that.
  const std::string& error() const { return error_; }

 private:
  void Discard();
  // Remembers the first failure, by the C library's error number.
  void Fail(int errorNumber);

  std::u16string target_;
  Temporary temporary_;
  bool failed_ = false;
  std::string error_;
  // A large file goes to the disk while it is still being written, in steps
  // of this many bytes (where the system lets us start that).
  static constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;
  std::uint64_t written_ = 0;
  std::uint64_t writebackFrom_ = 0;
  Writeback writeback_;
  // Disk room asked for ahead of the writing, in the same steps.
  std::uint64_t reserved_ = 0;
};

}  // namespace standin
