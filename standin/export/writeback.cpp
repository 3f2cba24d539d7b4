#include "standin/export/writeback.h"

#include <cerrno>

#if defined(_WIN32)
#include <windows.h>
// The headers below need the types of windows.h.
#include <io.h>
#include <process.h>
#else
#include <fcntl.h>
#endif

namespace standin {

#if defined(_WIN32)

namespace {

// The thread only waits and flushes: a small stack.
constexpr unsigned kStackBytes = 64U << 10;

int ErrnoForFlush(std::uint32_t code) {
  return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
}

}  // namespace

Writeback::~Writeback() {
  int ignored = 0;
  Finish(ignored);
}

unsigned __stdcall Writeback::Run(void* writeback) {
  auto& self = *static_cast<Writeback*>(writeback);
  for (;;) {
    WaitForSingleObject(self.wake_, INFINITE);
    if (self.stopping_.load(std::memory_order_acquire)) return 0;
    if (FlushFileBuffers(self.file_) == 0) {
      const DWORD code = GetLastError();
      std::uint32_t none = 0;
      self.failure_.compare_exchange_strong(none, code != 0 ? code : ERROR_WRITE_FAULT);
    }
  }
}

bool Writeback::StartThread(std::FILE* file) {
  const std::intptr_t handle = _get_osfhandle(_fileno(file));
  if (handle == -1) return false;
  file_ = reinterpret_cast<HANDLE>(handle);
  // Auto-reset: requests made while a flush runs make one more flush, which
  // takes in all that was written by then.
  wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (wake_ == nullptr) return false;
  stopping_.store(false, std::memory_order_relaxed);
  failure_.store(0, std::memory_order_relaxed);
  const std::uintptr_t thread =
      _beginthreadex(nullptr, kStackBytes, &Run, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == 0) {
    CloseHandle(wake_);
    wake_ = nullptr;
    return false;
  }
  thread_ = reinterpret_cast<HANDLE>(thread);
  return true;
}

void Writeback::Start(std::FILE* file, std::uint64_t, std::uint64_t) {
  if (unavailable_ || std::fflush(file) != 0) return;  // a write error shows again at the end
  if (thread_ == nullptr && !StartThread(file)) {
    unavailable_ = true;
    return;
  }
  SetEvent(wake_);
}

bool Writeback::Finish(int& error) {
  if (thread_ != nullptr) {
    stopping_.store(true, std::memory_order_release);
    SetEvent(wake_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(wake_);
    thread_ = wake_ = nullptr;
  }
  unavailable_ = false;
  const std::uint32_t failure = failure_.exchange(0);
  if (failure == 0) return true;
  error = ErrnoForFlush(failure);
  return false;
}

#else

Writeback::~Writeback() = default;

void Writeback::Start(std::FILE* file, std::uint64_t from, std::uint64_t end) {
  if (std::fflush(file) != 0) return;  // the error shows again at the end
  sync_file_range(fileno(file), static_cast<off_t>(from), static_cast<off_t>(end - from),
                  SYNC_FILE_RANGE_WRITE);
}

bool Writeback::Finish(int&) { return true; }

#endif

}  // namespace standin
