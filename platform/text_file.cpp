#include "platform/text_file.h"

#include <cstring>
#include <new>

#include "platform/byte_scan.h"
#include "platform/simd.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cwchar>
#else
#include <sys/stat.h>

#include <string>

#include "platform/text16.h"
#endif

namespace platform {

BlockReadHook blockReadHook = nullptr;

namespace {

#ifdef _WIN32
// A time in 100-nanosecond steps as seconds and nanoseconds.
void SplitFileTime(std::uint64_t steps, std::int64_t& seconds, std::int64_t& nanoseconds) {
  seconds = static_cast<std::int64_t>(steps / 10000000u);
  nanoseconds = static_cast<std::int64_t>(steps % 10000000u) * 100;
}
#endif

// The stamp of the open `file`; false when it is no regular file (a pipe, a
// FIFO, a device) or its information cannot be had.
bool StampOf(std::FILE* file, FileStamp& stamp) noexcept {
#ifdef _WIN32
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == 0) return false;
  // The change time is only in the basic information.
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) == 0) return false;
  stamp.device = info.dwVolumeSerialNumber;
  stamp.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  stamp.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  const FILETIME& time = info.ftLastWriteTime;
  SplitFileTime((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime,
                stamp.writtenSeconds, stamp.writtenNanoseconds);
  SplitFileTime(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart), stamp.changedSeconds,
                stamp.changedNanoseconds);
  stamp.links = info.nNumberOfLinks;
  return true;
#else
  struct stat info {};
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  stamp.device = static_cast<std::uint64_t>(info.st_dev);
  stamp.index = static_cast<std::uint64_t>(info.st_ino);
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  stamp.writtenSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  stamp.writtenNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  stamp.changedSeconds = static_cast<std::int64_t>(info.st_ctim.tv_sec);
  stamp.changedNanoseconds = static_cast<std::int64_t>(info.st_ctim.tv_nsec);
  stamp.links = static_cast<std::uint64_t>(info.st_nlink);
  return true;
#endif
}

constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCtrlZ = 0x1A;

// The first CR or Ctrl-Z of [p, end), or end. A block seldom holds either:
// 64 bytes a step, the four tests of a step written out and joined before
// one branch (as a loop, the compiler tests each sixteen on their own).
const unsigned char* FindCrOrCtrlZ(const unsigned char* p, const unsigned char* end) noexcept {
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m128i ctrlZ = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  const auto hits = [&](const unsigned char* at) {
    const __m128i bytes = simd::Load16(at);
    return _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, ctrlZ));
  };
  while (end - p >= 64) {
    const __m128i any =
        _mm_or_si128(_mm_or_si128(hits(p), hits(p + 16)), _mm_or_si128(hits(p + 32), hits(p + 48)));
    if (simd::Mask(any) != 0) break;
    p += 64;
  }
  return FindEither(p, end, kCarriageReturn, kCtrlZ);
}

std::FILE* OpenForReading(const char16_t* path) noexcept {
#ifdef _WIN32
  // Binary mode: the text-mode translation is ours.
  return _wfopen(reinterpret_cast<const wchar_t*>(path), L"rb");
#else
  try {
    std::FILE* file = std::fopen(Utf16ToNameBytes(path).c_str(), "rb");
    if (file == nullptr) return nullptr;
    // fopen opens a directory for reading here; the Windows runtime does not.
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
      std::fclose(file);
      return nullptr;
    }
    return file;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
#endif
}

// A block with room for a carried CR in front and kScanPadding readable
// bytes after the last one, which scanning loops may load (never use).
unsigned char* NewBlock(std::size_t blockSize) noexcept {
  const std::size_t bytes = blockSize + 1 + TextModeFile::kScanPadding;
  auto* block = new (std::nothrow) unsigned char[bytes];
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}

}  // namespace

TextModeFile::TextModeFile() noexcept : blockSize_(kDefaultBlockSize) {}

TextModeFile::TextModeFile(std::size_t blockSize) noexcept
    : blockSize_(blockSize == 0 ? 1 : blockSize) {}

TextModeFile::~TextModeFile() { Close(); }

void TextModeFile::Close() noexcept {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  delete[] block_;
  block_ = nullptr;
  pos_ = limit_ = nullptr;
  memory_ = nullptr;
  memoryLeft_ = 0;
  reader_ = nullptr;
  readerContext_ = nullptr;
  carriedCr_ = false;
  ended_ = false;
  readError_ = false;
  stamped_ = false;
  stamp_ = FileStamp{};
  blocksRead_ = 0;
}

bool TextModeFile::StartWithEmptyBlock() noexcept {
  Close();
  block_ = NewBlock(blockSize_);
  if (block_ == nullptr) return false;
  pos_ = limit_ = block_;
  return true;
}

bool TextModeFile::Open(const char16_t* path) noexcept {
  if (!StartWithEmptyBlock()) return false;
  file_ = OpenForReading(path);
  if (file_ == nullptr) {
    Close();
    return false;
  }
  stamped_ = StampOf(file_, stamp_);
  return true;
}

bool TextModeFile::ReadWhole() const noexcept {
  if (readError_) return false;
  if (!stamped_) return true;
  FileStamp now;
  return StampOf(file_, now) && !stamp_.ChangedBy(now);
}

bool TextModeFile::OpenMemory(const unsigned char* data, std::size_t size) noexcept {
  if (!StartWithEmptyBlock()) return false;
  memory_ = data;
  memoryLeft_ = size;
  return true;
}

bool TextModeFile::OpenReader(ReadFunction read, void* context) noexcept {
  if (!StartWithEmptyBlock()) return false;
  reader_ = read;
  readerContext_ = context;
  return true;
}

std::size_t TextModeFile::ReadRaw(unsigned char* into, std::size_t count) noexcept {
  if (reader_ != nullptr) return reader_(readerContext_, into, count);
  if (file_ != nullptr) {
    const std::size_t got = std::fread(into, 1, count, file_);
    if (got < count && std::ferror(file_) != 0) readError_ = true;
    if (blockReadHook != nullptr) blockReadHook(++blocksRead_);
    return got;
  }
  const std::size_t got = count < memoryLeft_ ? count : memoryLeft_;
  if (got != 0) std::memcpy(into, memory_, got);
  memory_ += got;
  memoryLeft_ -= got;
  return got;
}

bool TextModeFile::Refill() noexcept {
  if (block_ == nullptr) return false;
  pos_ = limit_ = block_;
  while (!ended_ || carriedCr_) {
    std::size_t size = 0;
    if (carriedCr_) {
      block_[size++] = kCarriageReturn;
      carriedCr_ = false;
    }
    if (!ended_) {
      const std::size_t got = ReadRaw(block_ + size, blockSize_);
      if (got == 0) ended_ = true;  // the end, or an error: both end the input
      size += got;
    }
    const std::size_t kept = Translate(size);
    if (kept != 0) {
      limit_ = block_ + kept;
      return true;
    }
  }
  return false;
}

// A Ctrl-Z ends the input where it stands; a CR directly followed by a LF is
// dropped, so the pair arrives as one LF. A CR that ends the block waits for
// the next one, which may begin with its LF.
std::size_t TextModeFile::Translate(std::size_t size) noexcept {
  unsigned char* const begin = block_;
  unsigned char* const end = begin + size;
  unsigned char* out = begin;
  const unsigned char* in = begin;
  while (in != end) {
    const unsigned char* const stop = FindCrOrCtrlZ(in, end);
    if (out != in) std::memmove(out, in, static_cast<std::size_t>(stop - in));
    out += stop - in;
    in = stop;
    if (in == end) break;
    if (*in == kCtrlZ) {
      ended_ = true;  // nothing after it counts
      break;
    }
    ++in;  // past the CR
    if (in == end) {
      if (ended_) {
        *out++ = kCarriageReturn;  // a lone CR at the very end
      } else {
        carriedCr_ = true;
      }
      break;
    }
    if (*in != kLineFeed) *out++ = kCarriageReturn;  // a lone CR stays
  }
  return static_cast<std::size_t>(out - begin);
}

char32_t TextModeFile::NextSlow() noexcept {
  if (!Refill()) return kEnd;
  return *pos_++;
}

}  // namespace platform
