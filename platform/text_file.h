// Text-mode input as the Windows C runtime delivers it, done in our own code so
// that both builds read a file the same way and fast:
//  - every byte of the file is one character of the same value (0..255),
//    whatever locale the process has set;
//  - a carriage return directly followed by a line feed arrives as one line
//    feed, also when the pair is split across two blocks of the file; a lone
//    carriage return stays;
//  - a byte 0x1A (Ctrl-Z) ends the file, as it does for a disk file.
// The file is read in large blocks (binary mode), and each block is
// translated as a whole when it arrives, so that a reader can either take one
// character at a time (Next) or scan the buffered characters directly
// (Pos/Limit/Advance), which is what keeps the XML reader's loops short.
//
// A file is not locked against other readers or writers while it is read.
// Instead its identity (device and inode; on Windows the volume's serial
// number and the file index), size, time of last write and time of last
// change (of its content or its metadata, which no program can set back) are
// noted when it is opened, through the open handle, and ReadWhole() compares
// them again at the end: a file rewritten, appended to or truncated in the
// meantime was not read whole, also when its time of last write was put
// back, nor was one whose read failed. A file replaced under its name by
// another (a rename over it) is still read whole: the handle reads what it
// opened, and its change time, which losing its last name moves, is not
// compared once it has no name left. Any other change of its metadata while
// it is read (a rename, a new link, new permissions) counts as a change too.
// Pipes, FIFOs and devices have no size to compare and are taken as they
// come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace platform {

// What identifies a file's content when it is opened.
struct FileStamp {
  std::uint64_t device = 0;  // device, or volume serial number
  std::uint64_t index = 0;   // inode, or file index
  std::uint64_t size = 0;
  std::int64_t writtenSeconds = 0;  // last write
  std::int64_t writtenNanoseconds = 0;
  std::int64_t changedSeconds = 0;  // last change of content or metadata
  std::int64_t changedNanoseconds = 0;
  std::uint64_t links = 0;  // names the file has; 0 once the last one went

  // Whether `now`, a later stamp of the same open file, tells that its
  // content may have changed since this one was taken.
  bool ChangedBy(const FileStamp& now) const noexcept {
    if (now.device != device || now.index != index || now.size != size ||
        now.writtenSeconds != writtenSeconds || now.writtenNanoseconds != writtenNanoseconds) {
      return true;
    }
    // Losing its last name moves the change time of a file replaced under
    // its name, whose handle still reads what it opened.
    if (now.links == 0) return false;
    return now.changedSeconds != changedSeconds || now.changedNanoseconds != changedNanoseconds;
  }
};

// Test-only: called after each block read from a file (not from memory),
// with the count of blocks read so far, so that a test can change the file
// between two blocks at a point it chooses. Null in the product.
using BlockReadHook = void (*)(std::size_t blocksRead);
extern BlockReadHook blockReadHook;

class TextModeFile {
 public:
  static constexpr char32_t kEnd = 0xFFFF;  // what fgetwc gives at the end / on error
  static constexpr std::size_t kDefaultBlockSize = 1 << 16;
  // Bytes after Limit() that may be read (their values mean nothing): room
  // for scanning sixteen bytes at a time past the end of a run.
  static constexpr std::size_t kScanPadding = 16;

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
  // the same translation applies. False when no block buffer can be had.
  bool OpenMemory(const unsigned char* data, std::size_t size) noexcept;

  // Reads from a source of the caller's: `read` puts up to `count` bytes
  // into `into` and answers how many, 0 at the end (a source that fails
  // tells its own caller why). The same translation applies; nothing is
  // stamped, so ReadWhole() answers for the reads alone.
  using ReadFunction = std::size_t (*)(void* context, unsigned char* into,
                                       std::size_t count) noexcept;
  bool OpenReader(ReadFunction read, void* context) noexcept;

  // True when everything up to now was read without a read error and, for a
  // regular file, its identity, size and time of last change are still
  // those it had when it was opened.
  bool ReadWhole() const noexcept;

  // Next character (byte value 0..255), or kEnd at the end of the file, after
  // a Ctrl-Z, or on a read error; kEnd again on every later call.
  char32_t Next() noexcept {
    if (pos_ != limit_) return *pos_++;
    return NextSlow();
  }

  // Direct access to the characters buffered now, already translated:
  // [Pos(), Limit()). Fill makes it non-empty; false at the end of the input.
  // A scanner reads from Pos() and moves on with Advance(to), to within the
  // same range; it may load up to kScanPadding bytes past Limit().
  bool Fill() noexcept { return pos_ != limit_ || Refill(); }
  const unsigned char* Pos() const noexcept { return pos_; }
  const unsigned char* Limit() const noexcept { return limit_; }
  void Advance(const unsigned char* to) noexcept { pos_ = to; }
  // Where the characters buffered now begin: Pos() - Block() of them were
  // taken from the current block.
  const unsigned char* Block() const noexcept { return block_; }

 private:
  char32_t NextSlow() noexcept;
  // The next non-empty translated block; false at the end of the input.
  bool Refill() noexcept;
  std::size_t ReadRaw(unsigned char* into, std::size_t count) noexcept;
  // Translates block_[0, size) in place and returns the characters left.
  std::size_t Translate(std::size_t size) noexcept;
  void Close() noexcept;
  // Closes what was open and starts on a new, empty block; false when no
  // memory is left for it.
  bool StartWithEmptyBlock() noexcept;

  const unsigned char* pos_ = nullptr;
  const unsigned char* limit_ = nullptr;
  std::FILE* file_ = nullptr;
  const unsigned char* memory_ = nullptr;  // memory input not read yet
  std::size_t memoryLeft_ = 0;
  ReadFunction reader_ = nullptr;  // the caller's source, when it has one
  void* readerContext_ = nullptr;
  unsigned char* block_ = nullptr;  // blockSize_ + 1 bytes: room for a carried CR
  std::size_t blockSize_;
  bool carriedCr_ = false;  // a CR ended the last block: its pair may follow
  bool ended_ = false;      // end, Ctrl-Z or error seen: nothing more to read
  bool readError_ = false;  // a read of the file failed
  bool stamped_ = false;    // a regular file: stamp_ holds what it was at the opening
  FileStamp stamp_;
  std::size_t blocksRead_ = 0;
};

}  // namespace platform
