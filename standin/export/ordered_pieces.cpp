#include "standin/export/ordered_pieces.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

// Threads where the C++ runtime has them (not in mingw-w64's win32 thread
// model of GCC 12, which the 32-bit Windows build uses).
#if defined(_GLIBCXX_HAS_GTHREADS) || !defined(__GLIBCXX__)
#define STANDIN_HAVE_THREADS 1
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace standin {

namespace {

using Format = std::function<std::string(std::size_t)>;
using Write = std::function<void(std::string_view)>;

void WriteOneByOne(std::size_t count, const Format& format, const Write& write) {
  for (std::size_t i = 0; i < count; ++i) write(format(i));
}

#ifdef STANDIN_HAVE_THREADS

// The pieces between the workers and the writer. Piece i, once formatted,
// waits in slot i % slots until it is written; a worker takes the next piece
// only while its slot is free, so at most `slots` texts are held at once.
class PieceQueue {
 public:
  PieceQueue(std::size_t count, std::size_t slots, const Format& format)
      : count_(count), slots_(slots), format_(format), texts_(slots), ready_(slots, false) {}

  // A worker's loop: take the next piece, format it, put it in its slot.
  void Work() noexcept {
    for (;;) {
      std::size_t piece = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
          return stopped_ || taken_ == count_ || taken_ < written_ + slots_;
        });
        if (stopped_ || taken_ == count_) return;
        piece = taken_++;
      }
      std::string text;
      try {
        text = format_(piece);
      } catch (...) {
        Stop(std::current_exception());
        return;
      }
      {
        const std::lock_guard lock(mutex_);
        texts_[piece % slots_] = std::move(text);
        ready_[piece % slots_] = true;
      }
      changed_.notify_all();
    }
  }

  // The writer's side: the next piece in order, once it is formatted; false
  // when the work was stopped.
  bool Next(std::string& text) {
    std::unique_lock lock(mutex_);
    const std::size_t slot = written_ % slots_;
    changed_.wait(lock, [&] { return stopped_ || ready_[slot]; });
    if (stopped_) return false;
    text = std::move(texts_[slot]);
    ready_[slot] = false;
    ++written_;
    lock.unlock();
    changed_.notify_all();
    return true;
  }

  // Ends the work; the first error is kept.
  void Stop(std::exception_ptr error) noexcept {
    {
      const std::lock_guard lock(mutex_);
      if (error_ == nullptr) error_ = std::move(error);
      stopped_ = true;
    }
    changed_.notify_all();
  }

  // Read once the workers have finished.
  std::exception_ptr error() const { return error_; }

 private:
  const std::size_t count_;
  const std::size_t slots_;
  const Format& format_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> texts_;
  std::vector<bool> ready_;
  std::size_t taken_ = 0;    // pieces handed to workers
  std::size_t written_ = 0;  // pieces handed to the writer
  bool stopped_ = false;
  std::exception_ptr error_;
};

#endif

}  // namespace

std::size_t WorkerThreads(std::size_t limit) {
#ifdef STANDIN_HAVE_THREADS
  const std::size_t hardware = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(hardware, 1, std::max<std::size_t>(limit, 1));
#else
  (void)limit;
  return 1;
#endif
}

void WriteInOrder(std::size_t count, std::size_t threads, const Format& format,
                  const Write& write) {
#ifdef STANDIN_HAVE_THREADS
  if (threads > 1 && count > 1) {
    PieceQueue queue(count, 2 * threads, format);
    std::vector<std::thread> workers;
    try {
      while (workers.size() < std::min(threads, count))
        workers.emplace_back([&queue] { queue.Work(); });
    } catch (...) {
      // Fewer workers than asked for; with none, the work is done here.
    }
    if (!workers.empty()) {
      std::exception_ptr writeError;
      try {
        std::string text;
        for (std::size_t i = 0; i < count && queue.Next(text); ++i) write(text);
      } catch (...) {
        writeError = std::current_exception();
      }
      queue.Stop(nullptr);
      for (std::thread& worker : workers) worker.join();
      if (writeError != nullptr) std::rethrow_exception(writeError);
      if (queue.error() != nullptr) std::rethrow_exception(queue.error());
      return;
    }
  }
#else
  (void)threads;
#endif
  WriteOneByOne(count, format, write);
}

}  // namespace standin
