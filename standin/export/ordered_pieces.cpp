#include "standin/export/ordered_pieces.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

// Windows threads on Windows (the 32-bit build's C++ runtime, of mingw-w64's
// win32 thread model, has no std::thread); POSIX threads elsewhere, which,
// unlike std::thread, are given the size of their stack.
#if defined(_WIN32)
#include <windows.h>
// The headers below need the types of windows.h.
#include <process.h>
#else
#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <thread>
#endif

namespace standin {

void PieceText::Grow(std::size_t bytes) {
  const std::size_t capacity = std::max({capacity_ * 2, size_ + bytes, std::size_t{1} << 12});
  std::unique_ptr<char[]> data(new char[capacity]);
  if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

bool PieceText::Reserve(std::size_t bytes) noexcept {
  if (capacity_ >= bytes) return true;
  std::unique_ptr<char[]> data(new (std::nothrow) char[bytes]);
  if (data == nullptr) return false;
  if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = bytes;
  return true;
}

namespace {

// A worker's stack. Formatting a piece takes a few kilobytes of it; the
// system's default (8 MiB on Linux, reserved whole for each thread) would
// make eight workers take more address space than all their texts, and fail
// a save under an address-space limit that the drawing itself fits in.
constexpr std::size_t kWorkerStackBytes = std::size_t{256} << 10;

#if defined(_WIN32)

class Mutex {
 public:
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }
  SRWLOCK* native() { return &lock_; }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

class Condition {
 public:
  template <typename Ready>
  void Wait(std::unique_lock<Mutex>& lock, Ready ready) {
    while (!ready()) SleepConditionVariableSRW(&condition_, lock.mutex()->native(), INFINITE, 0);
  }
  void NotifyAll() { WakeAllConditionVariable(&condition_); }

 private:
  CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};

#else

using Mutex = std::mutex;

class Condition {
 public:
  template <typename Ready>
  void Wait(std::unique_lock<Mutex>& lock, Ready ready) {
    condition_.wait(lock, ready);
  }
  void NotifyAll() { condition_.notify_all(); }

 private:
  std::condition_variable condition_;
};

#endif

void WriteOneByOne(std::size_t count, const FormatPiece& format, const WritePiece& write) {
  PieceText text;
  for (std::size_t i = 0; i < count; ++i) {
    text.Clear();
    format(i, text);
    write(text.view());
  }
}

// The pieces between the workers and the writer. Piece i is formatted into
// slot i % slots and waits there until it is written; a worker takes the
// next piece only once its slot is free, so at most `slots` texts exist,
// each used again and again.
class PieceQueue {
 public:
  PieceQueue(std::size_t count, std::vector<PieceText> texts, const FormatPiece& format)
      : count_(count),
        slots_(texts.size()),
        format_(format),
        texts_(std::move(texts)),
        ready_(slots_, false) {}

  // A worker's loop: take the next piece, format it into its slot.
  void Work() noexcept {
    for (;;) {
      std::size_t piece = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.Wait(lock,
                      [&] { return stopped_ || taken_ == count_ || taken_ < written_ + slots_; });
        if (stopped_ || taken_ == count_) return;
        piece = taken_++;
      }
      // The slot's earlier pieces are all written: it is this worker's now.
      PieceText& text = texts_[piece % slots_];
      text.Clear();
      try {
        format_(piece, text);
      } catch (...) {
        Stop(std::current_exception());
        return;
      }
      {
        const std::lock_guard lock(mutex_);
        ready_[piece % slots_] = true;
      }
      changed_.NotifyAll();
    }
  }

  // The writer's side: the next piece in order, once it is formatted; null
  // when the work was stopped. Its slot stays taken until Release.
  const PieceText* Next() {
    std::unique_lock lock(mutex_);
    const std::size_t slot = written_ % slots_;
    changed_.Wait(lock, [&] { return stopped_ || ready_[slot]; });
    return stopped_ ? nullptr : &texts_[slot];
  }
  // The piece Next gave is written: its slot takes a later piece.
  void Release() {
    {
      const std::lock_guard lock(mutex_);
      ready_[written_ % slots_] = false;
      ++written_;
    }
    changed_.NotifyAll();
  }

  // Ends the work; the first error is kept.
  void Stop(std::exception_ptr error) noexcept {
    {
      const std::lock_guard lock(mutex_);
      if (error_ == nullptr) error_ = std::move(error);
      stopped_ = true;
    }
    changed_.NotifyAll();
  }

  // Read once the workers have finished.
  std::exception_ptr error() const { return error_; }

 private:
  const std::size_t count_;
  const std::size_t slots_;
  const FormatPiece& format_;
  Mutex mutex_;
  Condition changed_;
  std::vector<PieceText> texts_;
  std::vector<bool> ready_;
  std::size_t taken_ = 0;    // pieces handed to workers
  std::size_t written_ = 0;  // pieces written
  bool stopped_ = false;
  std::exception_ptr error_;
};

// A worker thread running PieceQueue::Work on a stack of kWorkerStackBytes,
// joined by its owner.
class Worker {
 public:
  // False when the system gives no thread.
  bool Start(PieceQueue& queue) {
#if defined(_WIN32)
    const std::uintptr_t handle =
        _beginthreadex(nullptr, static_cast<unsigned>(kWorkerStackBytes), &Run, &queue,
                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    thread_ = reinterpret_cast<HANDLE>(handle);
    return handle != 0;
#else
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    const bool started = pthread_attr_setstacksize(&attributes, kWorkerStackBytes) == 0 &&
                         pthread_create(&thread_, &attributes, &Run, &queue) == 0;
    pthread_attr_destroy(&attributes);
    return started;
#endif
  }
  void Join() {
#if defined(_WIN32)
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
#else
    pthread_join(thread_, nullptr);
#endif
  }

 private:
#if defined(_WIN32)
  static unsigned __stdcall Run(void* queue) {
    static_cast<PieceQueue*>(queue)->Work();
    return 0;
  }
  HANDLE thread_ = nullptr;
#else
  static void* Run(void* queue) {
    static_cast<PieceQueue*>(queue)->Work();
    return nullptr;
  }
  pthread_t thread_{};
#endif
};

// `wanted` texts, each with room for `bytes`, if memory would give one more
// on top; otherwise only half of those it gave. Either way the rest of the
// save (the file's blocks, the workers' stacks) still finds memory.
std::vector<PieceText> TextsWithRoom(std::size_t wanted, std::size_t bytes) {
  std::vector<PieceText> texts;
  texts.reserve(wanted + 1);
  while (texts.size() <= wanted) {
    PieceText text;
    if (!text.Reserve(bytes)) {
      texts.resize(texts.size() / 2);
      return texts;
    }
    texts.push_back(std::move(text));
  }
  texts.pop_back();
  return texts;
}

// The processors this process may run on (fewer than the machine's when
// pinned to some of them).
std::size_t UsableProcessors() {
#if defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
    return static_cast<std::size_t>(std::popcount(process));
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
#else
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
#endif
}

}  // namespace

std::size_t WorkerThreads(std::size_t limit) {
  return std::clamp<std::size_t>(UsableProcessors(), 1, std::max<std::size_t>(limit, 1));
}

void WriteInOrder(std::size_t count, std::size_t threads, const FormatPiece& format,
                  const WritePiece& write, std::size_t pieceBytes) {
  if (threads > 1 && count > 1) {
    // Two texts for each worker, so that one can be formatted while the
    // other waits to be written; when memory is short, fewer workers.
    const std::size_t slots = std::min(2 * threads, count);
    std::vector<PieceText> texts = TextsWithRoom(slots, pieceBytes);
    const std::size_t wanted = texts.size() == slots ? std::min(threads, count) : texts.size() / 2;
    PieceQueue queue(count, std::move(texts), format);
    std::vector<Worker> workers;
    workers.reserve(wanted);
    while (workers.size() < wanted) {
      Worker worker;
      if (!worker.Start(queue)) break;  // fewer workers than asked for
      workers.push_back(std::move(worker));
    }
    if (!workers.empty()) {
      std::exception_ptr writeError;
      try {
        for (std::size_t i = 0; i < count; ++i) {
          const PieceText* text = queue.Next();
          if (text == nullptr) break;
          write(text->view());
          queue.Release();
        }
      } catch (...) {
        writeError = std::current_exception();
      }
      queue.Stop(nullptr);
      for (Worker& worker : workers) worker.Join();
      if (writeError != nullptr) std::rethrow_exception(writeError);
      if (queue.error() != nullptr) std::rethrow_exception(queue.error());
      return;
    }
  }
  WriteOneByOne(count, format, write);
}

}  // namespace standin
