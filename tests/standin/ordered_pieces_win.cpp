// WriteInOrder on Windows threads (the 32-bit build's own, run under Wine):
// every piece reaches the writer once and in order whatever order the
// workers finish in, each text is used again only once written, and an
// error in a worker or in the writer stops the work and reaches the caller.
//
// Prints one line per failed check and the counts; exit code 1 if any failed.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "standin/export/ordered_pieces.h"
#include "tests/support/check_report.h"

namespace {

using standin::PieceText;
using standin::WriteInOrder;

test_support::TestReport report;

// `what` names the fault that a failed check shows.
void Check(bool ok, const std::string& what, const char* file = __builtin_FILE(),
           int line = __builtin_LINE()) {
  report.Check(ok, what, file, line);
}

void Put(PieceText& text, std::string_view more) {
  char* room = text.Room(more.size());
  std::memcpy(room, more.data(), more.size());
  text.Done(room + more.size());
}

// Piece i is its number; even pieces take longer, so that later pieces are
// often done first.
void Numbered(std::size_t i, PieceText& text) {
  if (i % 2 == 0) Sleep(0);
  if (i % 16 == 0) Sleep(1);
  Put(text, std::to_string(i) + ",");
}

std::string Expected(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += std::to_string(i) + ",";
  return text;
}

void EveryPieceOnceAndInOrder() {
  const std::size_t cases[][2] = {{0, 4},   {1, 4},   {2, 8},   {3, 2},
                                  {100, 1}, {100, 3}, {257, 8}, {5, 64}};
  for (const auto& c : cases) {
    std::string written;
    std::size_t writes = 0;
    WriteInOrder(c[0], c[1], Numbered, [&](std::string_view text) {
      written += text;
      ++writes;
    });
    const std::string label =
        std::to_string(c[0]) + " pieces, " + std::to_string(c[1]) + " threads";
    Check(written == Expected(c[0]), label + ": pieces out of order or missing");
    Check(writes == c[0], label + ": not one write per piece");
  }
}

void TextsAreUsedAgainOnlyOnceWritten() {
  for (std::size_t threads : {std::size_t{3}, std::size_t{8}}) {
    std::set<const char*> buffers;
    std::size_t mixed = 0;
    WriteInOrder(
        2000, threads,
        [](std::size_t i, PieceText& text) {
          for (int k = 0; k < 64; ++k) Put(text, std::string(1, static_cast<char>('a' + i % 26)));
        },
        [&](std::string_view text) {
          buffers.insert(text.data());
          if (text.find_first_not_of(text.front()) != std::string_view::npos) ++mixed;
          if (buffers.size() % 7 == 0) Sleep(0);
        });
    const std::string label = std::to_string(threads) + " threads";
    Check(mixed == 0, label + ": a text was formatted again before it was written");
    Check(buffers.size() <= 2 * threads, label + ": more texts than two per worker");
  }
}

void AFormattingErrorReachesTheCaller() {
  for (std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
    std::string written;
    bool caught = false;
    try {
      WriteInOrder(
          1000, threads,
          [](std::size_t i, PieceText& text) {
            if (i == 37) throw std::bad_alloc();
            Numbered(i, text);
          },
          [&](std::string_view text) { written += text; });
    } catch (const std::bad_alloc&) {
      caught = true;
    }
    const std::string label = std::to_string(threads) + " threads";
    Check(caught, label + ": the formatting error did not reach the caller");
    Check(
        written.size() <= Expected(37).size() && written == Expected(37).substr(0, written.size()),
        label + ": written after the failed piece, or out of order");
  }
}

void AWritingErrorReachesTheCaller() {
  for (std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
    std::size_t writes = 0;
    bool caught = false;
    try {
      WriteInOrder(100000, threads, Numbered, [&](std::string_view) {
        if (++writes == 10) throw std::runtime_error("disk full");
      });
    } catch (const std::runtime_error&) {
      caught = true;
    }
    const std::string label = std::to_string(threads) + " threads";
    Check(caught, label + ": the writing error did not reach the caller");
    Check(writes == 10, label + ": written after the error");
  }
}

}  // namespace

int main() {
  EveryPieceOnceAndInOrder();
  TextsAreUsedAgainOnlyOnceWritten();
  AFormattingErrorReachesTheCaller();
  AWritingErrorReachesTheCaller();
  return report.Finish();
}
