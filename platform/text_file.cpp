#include "platform/text_file.h"

#include <new>

#ifdef _WIN32
#include <cwchar>
#else
#include <sys/stat.h>

#include <string>

#include "platform/text16.h"
#endif

namespace platform {

namespace {

constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCtrlZ = 0x1A;

std::FILE* OpenForReading(const char16_t* path) noexcept {
#ifdef _WIN32
  // Binary mode: the text-mode translation is ours.
  return _wfopen(reinterpret_cast<const wchar_t*>(path), L"rb");
#else
  try {
    std::FILE* file = std::fopen(Utf16ToUtf8(path).c_str(), "rb");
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
  ended_ = false;
}

bool TextModeFile::Open(const char16_t* path) noexcept {
  Close();
  block_ = new (std::nothrow) unsigned char[blockSize_];
  if (block_ == nullptr) return false;
  file_ = OpenForReading(path);
  if (file_ == nullptr) {
    Close();
    return false;
  }
  pos_ = limit_ = block_;
  return true;
}

void TextModeFile::OpenMemory(const unsigned char* data, std::size_t size) noexcept {
  Close();
  pos_ = data;
  limit_ = data + size;
}

bool TextModeFile::Refill() noexcept {
  if (file_ == nullptr) return false;  // memory input: all of it was there
  const std::size_t got = std::fread(block_, 1, blockSize_, file_);
  pos_ = block_;
  limit_ = block_ + got;
  return got != 0;
}

char32_t TextModeFile::NextSlow() noexcept {
  if (ended_) return kEnd;
  if (pos_ == limit_ && !Refill()) {
    ended_ = true;
    return kEnd;
  }
  const unsigned char byte = *pos_++;
  if (byte == kCtrlZ) {
    ended_ = true;
    pos_ = limit_;
    return kEnd;
  }
  if (byte != kCarriageReturn) return byte;
  // A carriage return: the pair with a line feed is one line feed, even when
  // the line feed only arrives with the next block.
  if (pos_ == limit_ && !Refill()) return kCarriageReturn;
  if (*pos_ == kLineFeed) {
    ++pos_;
    return kLineFeed;
  }
  return kCarriageReturn;
}

}  // namespace platform
