// Text made in pieces on worker threads and written in order: for writers
// whose formatting costs more than their writing (millions of numbers).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace standin {

// A growing text that keeps its memory when cleared, so that piece after
// piece is formatted into the same bytes; new room is not filled first.
class PieceText {
 public:
  // Room for `bytes` more after the end; the text ends where Done says.
  char* Room(std::size_t bytes) {
    if (capacity_ - size_ < bytes) Grow(bytes);
    return data_.get() + size_;
  }
  void Done(char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  void Clear() { size_ = 0; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  void Grow(std::size_t bytes);

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

using FormatPiece = std::function<void(std::size_t piece, PieceText& text)>;
using WritePiece = std::function<void(std::string_view text)>;

// Calls format(i, text) into an empty text and then write(text), for i = 0,
// 1, ... count - 1, the writes in that order, with the formatting done by up
// to `threads` workers at once, at most a few pieces ahead of the writing.
// The texts are a few buffers used again and again, each one only after its
// last piece was written. `format` must be safe to call from several threads
// at once; `write` runs on the calling thread only. Formats one piece after
// another on the calling thread when `threads` is 1 or no thread can be
// started. An exception from either function stops the work and is rethrown
// here once every worker has finished.
void WriteInOrder(std::size_t count, std::size_t threads, const FormatPiece& format,
                  const WritePiece& write);

// The workers worth starting: the processors this process may run on, at
// most `limit`, at least 1.
std::size_t WorkerThreads(std::size_t limit);

}  // namespace standin
