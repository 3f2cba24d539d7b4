// Text-mode input as the Windows C runtime delivers it, done in our own code so
// that both builds read a file the same way and fast:
//  - every byte of the file is one character of the same value (0..255),
//    whatever locale the process has set;
//  - a carriage return directly followed by a line feed arrives as one line
//    feed, also when the pair is split across two blocks of the file; a lone
//    carriage return stays;
//  - a byte 0x1A (Ctrl-Z) ends the file, as it does for a disk file.
// The file is read in large blocks (binary mode) and translated one character
// at a time.
#pragma once

#include <cstddef>
#include <cstdio>

namespace platform {

class TextModeFile {
 public:
  static constexpr char32_t kEnd = 0xFFFF;  // what fgetwc gives at the end / on error
  static constexpr std::size_t kDefaultBlockSize = 1 << 16;

  TextModeFile() noexcept;
  // A block size other than the default, so that tests can put a block
  // boundary anywhere (at least 1).
  explicit TextModeFile(std::size_t blockSize) noexcept;
  ~TextModeFile();  // closes
  TextModeFile(const TextModeFile&) = delete;
  TextModeFile& operator=(const TextModeFile&) = delete;

  // False when the file cannot be opened (also a directory) or no block
  // buffer can be had.
  bool Open(const char16_t* path) noexcept;

  // Reads from memory instead of a file (the bytes must outlive the reads);
  // the same translation applies.
  void OpenMemory(const unsigned char* data, std::size_t size) noexcept;

  // Next character (byte value 0..255), or kEnd at the end of the file, after
  // a Ctrl-Z, or on a read error; kEnd again on every later call.
  char32_t Next() noexcept {
    if (pos_ != limit_) {
      const unsigned char byte = *pos_;
      // Only a carriage return and Ctrl-Z need a closer look.
      if (byte != 0x0D && byte != 0x1A) {
        ++pos_;
        return byte;
      }
    }
    return NextSlow();
  }

 private:
  char32_t NextSlow() noexcept;
  bool Refill() noexcept;  // false at the end of the input or on an error
  void Close() noexcept;

  const unsigned char* pos_ = nullptr;
  const unsigned char* limit_ = nullptr;
  std::FILE* file_ = nullptr;
  unsigned char* block_ = nullptr;
  std::size_t blockSize_;
  bool ended_ = false;  // end, Ctrl-Z or error seen: kEnd from now on
};

}  // namespace platform
