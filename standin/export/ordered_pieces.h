// Text made in pieces on worker threads and written in order: for writers
// whose formatting costs more than their writing (millions of numbers).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace standin {

// Calls write(format(0)), write(format(1)), ... write(format(count - 1)), in
// that order, with the formatting done by up to `threads` workers at once, at
// most a few pieces ahead of the writing. `format` must be safe to call from
// several threads at once; `write` runs on the calling thread only. Formats
// one piece after another on the calling thread when `threads` is 1, when no
// thread can be started, or where the C++ runtime has no threads. An
// exception from either function stops the work and is rethrown here once
// every worker has finished.
void WriteInOrder(std::size_t count, std::size_t threads,
                  const std::function<std::string(std::size_t)>& format,
                  const std::function<void(std::string_view)>& write);

// The workers worth starting on this machine: its hardware threads, at most
// `limit`, at least 1.
std::size_t WorkerThreads(std::size_t limit);

}  // namespace standin
