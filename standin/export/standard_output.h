// The drawing written to the process's standard output instead of a file,
// for a pipe into another program: unbuffered by the C library, so that
// nothing of it waits behind or runs into the host's own text, and in
// binary on every platform (a DXF's own line ends stay as they are).
#pragma once

#include <string>
#include <string_view>

#include "standin/export/text_out.h"

namespace standin {

class StandardOutput final : public TextSink {
 public:
  // Writes all of `text`, unless an earlier write failed.
  void Write(std::string_view text) override;
  bool failed() const { return !error_.empty(); }
  // Why a write failed, in words ("broken pipe", ...); "" if none did.
  const std::string& error() const { return error_; }

 private:
  std::string error_;
};

}  // namespace standin
