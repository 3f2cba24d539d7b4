// WriteInOrder: pieces formatted on several threads reach the writer in
// order, whatever order the workers finish in; errors stop the work and come
// back to the caller.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "standin/export/ordered_pieces.h"

namespace {

using standin::WriteInOrder;

// Piece i is its number; even pieces take longer, so that later pieces are
// often done first.
std::string Numbered(std::size_t i) {
  if (i % 2 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return std::to_string(i) + ",";
}

std::string Expected(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += std::to_string(i) + ",";
  return text;
}

TEST(OrderedPieces, EveryPieceOnceAndInOrder) {
  struct Case {
    std::size_t count;
    std::size_t threads;
  };
  const Case cases[] = {{0, 4}, {1, 4}, {2, 8}, {3, 2}, {100, 1}, {100, 3}, {257, 8}, {5, 64}};
  for (const Case& c : cases) {
    std::string written;
    std::size_t writes = 0;
    WriteInOrder(c.count, c.threads, Numbered, [&](std::string_view text) {
      written += text;
      ++writes;
    });
    EXPECT_EQ(written, Expected(c.count)) << c.count << " pieces, " << c.threads << " threads";
    EXPECT_EQ(writes, c.count);
  }
}

TEST(OrderedPieces, AFormattingErrorStopsTheWorkAndReachesTheCaller) {
  for (std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
    std::string written;
    const auto format = [](std::size_t i) -> std::string {
      if (i == 37) throw std::bad_alloc();
      return Numbered(i);
    };
    EXPECT_THROW(WriteInOrder(1000, threads, format,
                              [&](std::string_view text) { written += text; }),
                 std::bad_alloc)
        << threads << " threads";
    // Whatever was written is the pieces before the failed one, in order.
    EXPECT_LE(written.size(), Expected(37).size());
    EXPECT_EQ(written, Expected(37).substr(0, written.size()));
  }
}

TEST(OrderedPieces, AWritingErrorStopsTheWorkAndReachesTheCaller) {
  for (std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
    std::size_t writes = 0;
    const auto write = [&writes](std::string_view) {
      if (++writes == 10) throw std::runtime_error("disk full");
    };
    EXPECT_THROW(WriteInOrder(100000, threads, Numbered, write), std::runtime_error)
        << threads << " threads";
    EXPECT_EQ(writes, 10u);  // nothing more was written after the error
  }
}

TEST(OrderedPieces, WorkerThreadsStayWithinTheLimit) {
  EXPECT_EQ(standin::WorkerThreads(1), 1u);
  EXPECT_GE(standin::WorkerThreads(8), 1u);
  EXPECT_LE(standin::WorkerThreads(8), 8u);
  EXPECT_EQ(standin::WorkerThreads(0), 1u);
}

}  // namespace
