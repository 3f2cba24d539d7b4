// Text output of the writers: a sink that receives the finished text in
// pieces, and a buffer in front of it, so that a drawing of millions of
// vertices is written in large blocks and never held whole in memory.
#pragma once

#include <string>
#include <string_view>

namespace standin {

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void Write(std::string_view text) = 0;
};

// Collects everything in a string (tests, and small outputs).
class StringSink final : public TextSink {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Appends to a buffer and hands it to the sink in blocks; Flush at the end.
class TextOut {
 public:
  explicit TextOut(TextSink& sink) : sink_(sink) { buffer_.reserve(kBlock + 512); }
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  TextOut& operator<<(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kBlock) Flush();
    return *this;
  }
  TextOut& operator<<(char c) {
    buffer_.push_back(c);
    return *this;
  }
  void Flush() {
    sink_.Write(buffer_);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  TextSink& sink_;
  std::string buffer_;
};

}  // namespace standin
