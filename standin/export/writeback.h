// A file on its way to the disk while it is still being written, so that the
// flush that makes it durable at the end has little left to wait for.
//
// On Linux the kernel is asked to start writing each finished range
// (sync_file_range) and returns at once. Windows has no such call: there a
// thread of its own flushes the file each time it is asked to, while the
// writing goes on. (The system's own lazy writer does much of that on
// Windows itself; under Wine on Linux nothing reaches the disk before the
// final flush, which then waits for the whole file.)
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace standin {

class Writeback {
 public:
  Writeback() = default;
  ~Writeback();  // waits for a flush in progress
  Writeback(const Writeback&) = delete;
  Writeback& operator=(const Writeback&) = delete;

  // The bytes of `file` up to `end` are written: puts those from `from` on
  // their way to the disk without waiting for them. Only a help: where it
  // cannot be started nothing is lost, the final flush does it all.
  void Start(std::FILE* file, std::uint64_t from, std::uint64_t end);

  // Waits for what was started. False, with the C library's number for the
  // reason in `error`, when a flush failed: the bytes may not be on the disk
  // even if a later flush succeeds (the system reports a failed write once).
  bool Finish(int& error);

 private:
#if defined(_WIN32)
  static unsigned __stdcall Run(void* writeback);
  bool StartThread(std::FILE* file);

  void* file_ = nullptr;    // the file's HANDLE
  void* wake_ = nullptr;    // an event: flush, or end when stopping_
  void* thread_ = nullptr;  // the flushing thread, or null
  bool unavailable_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint32_t> failure_{0};  // the first flush's error code, 0 for none
#endif
};

}  // namespace standin
