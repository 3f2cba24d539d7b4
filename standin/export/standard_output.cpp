/*
 * Pushes text straight to the operating system's standard output, looping over partial writes; the
 * first failure is kept as words in error_, which turns later calls into no-ops.
 */
#include "standin/export/standard_output.h"

#include <cerrno>

#include "standin/export/atomic_file.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace standin {

void StandardOutput::Write(std::string_view text) {
  while (!text.empty() && error_.empty()) {
#if defined(_WIN32)
    // Capped before narrowing to the 32-bit DWORD; longer text takes further rounds.
    constexpr std::size_t kMaxWrite = 1 << 24;
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(text.size() < kMaxWrite ? text.size() : kMaxWrite);
    if (WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), size, &written, nullptr) == 0) {
      const DWORD code = GetLastError();
      error_ = code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA
                   ? std::string("broken pipe")
                   : "cannot be written (error " + std::to_string(code) + ")";
      return;
    }
    // A success that took no bytes would otherwise repeat forever.
    if (written == 0) {
      error_ = "cannot be written";
      return;
    }
#else
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0) {
      // Interrupted before any byte was taken, so the same text is tried again.
      if (errno == EINTR) continue;
      error_ = FileErrorText(errno);
      return;
    }
#endif
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace standin
