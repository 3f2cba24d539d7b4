// WriteInOrder: pieces formatted on several threads reach the writer in
// order, whatever order the workers finish in; errors stop the work and come
// back to the caller.

#include "standin/export/ordered_pieces.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using standin::PieceText;
using standin::WriteInOrder;

void Put(PieceText& text, std::string_view more) {
  char* room = text.Room(more.size());
  std::memcpy(room, more.data(), more.size());
  text.Done(room + more.size());
}

// Piece i is its number; even pieces take longer, so that later pieces are
// often done first.
void Numbered(std::size_t i, PieceText& text) {
  if (i % 2 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  Put(text, std::to_string(i) + ",");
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
    std::size_t pieceBytes;  // the room each text is made with first
  };
  const Case cases[] = {{0, 4, 0},   {1, 4, 0},   {2, 8, 0},        {3, 2, 0},
                        {100, 1, 0}, {100, 3, 0}, {257, 8, 0},      {5, 64, 0},
                        {257, 8, 2}, {100, 3, 8}, {257, 8, 1 << 20}};
  for (const Case& c : cases) {
    std::string written;
    std::size_t writes = 0;
    WriteInOrder(
        c.count, c.threads, Numbered,
        [&](std::string_view text) {
          written += text;
          ++writes;
        },
        c.pieceBytes);
    EXPECT_EQ(written, Expected(c.count))
        << c.count << " pieces, " << c.threads << " threads, " << c.pieceBytes << " bytes";
    EXPECT_EQ(writes, c.count);
  }
}

TEST(OrderedPieces, AFormattingErrorStopsTheWorkAndReachesTheCaller) {
  for (std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
    std::string written;
    const auto format = [](std::size_t i, PieceText& text) {
      if (i == 37) throw std::bad_alloc();
      Numbered(i, text);
    };
    EXPECT_THROW(
        WriteInOrder(1000, threads, format, [&](std::string_view text) { written += text; }),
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

// The pieces are formatted into a few buffers used again and again (two per
// worker), each one only after its last piece was written: every piece
// arrives whole, though all of them are formatted into the same few texts.
TEST(OrderedPieces, TheTextsAreUsedAgainOnlyOnceWritten) {
  for (std::size_t threads : {std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
    std::set<const char*> buffers;
    std::size_t wrong = 0;
    const auto format = [](std::size_t i, PieceText& text) {
      EXPECT_EQ(text.size(), 0u);
      const std::string piece(64, static_cast<char>('a' + i % 26));
      for (char c : piece) Put(text, std::string_view(&c, 1));
    };
    WriteInOrder(2000, threads, format, [&](std::string_view text) {
      buffers.insert(text.data());
      // A slot formatted again before it was written shows as mixed letters.
      if (text.find_first_not_of(text.front()) != std::string_view::npos) ++wrong;
      // Slow down the writing, so that the workers wait for free slots.
      if (buffers.size() % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    });
    EXPECT_EQ(wrong, 0u) << threads << " threads";
    EXPECT_LE(buffers.size(), 2 * threads) << threads << " threads";
  }
}

TEST(OrderedPieces, APieceTextKeepsItsTextWhenItGrows) {
  PieceText text;
  std::string expected;
  for (std::size_t length : {1u, 100u, 4096u, 5000u, 100000u, 3u}) {
    const std::string more(length, static_cast<char>('a' + length % 26));
    Put(text, more);
    expected += more;
    EXPECT_EQ(text.view(), expected);
  }
  const char* before = text.view().data();
  text.Clear();
  EXPECT_EQ(text.size(), 0u);
  Put(text, "again");
  EXPECT_EQ(text.view(), "again");
  EXPECT_EQ(text.view().data(), before);  // the memory is kept
}

TEST(OrderedPieces, APieceTextMadeWithRoomDoesNotMoveWithinIt) {
  PieceText text;
  ASSERT_TRUE(text.Reserve(1000));
  Put(text, "a");
  const char* before = text.view().data();
  Put(text, std::string(999, 'b'));
  EXPECT_EQ(text.view().data(), before);
  EXPECT_EQ(text.view(), "a" + std::string(999, 'b'));
  ASSERT_TRUE(text.Reserve(5000));  // more room keeps the text
  EXPECT_EQ(text.view(), "a" + std::string(999, 'b'));
}

TEST(OrderedPieces, WorkerThreadsStayWithinTheLimit) {
  EXPECT_EQ(standin::WorkerThreads(1), 1u);
  EXPECT_GE(standin::WorkerThreads(8), 1u);
  EXPECT_LE(standin::WorkerThreads(8), 8u);
  EXPECT_EQ(standin::WorkerThreads(0), 1u);
}

}  // namespace
