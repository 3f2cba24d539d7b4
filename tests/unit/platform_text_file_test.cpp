// The text-mode translation of platform::TextModeFile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/text_file.h"
#include "tests/support/file_changes.h"
#include "xml_test_support.h"

namespace {

using platform::TextModeFile;

// Checks how TextModeFile turns bytes into characters and when it reports a reading as whole.
// ReadAll drains an opened input up to kEnd, then asks twice more, because the end has to be
// repeatable. A shared table of cases goes through it from files at many block sizes and from
// memory: CR LF becomes LF, a lone CR stays, 0x1A ends the input and other bytes keep their
// values. The remaining tests cover failed opens, reuse of one object and changed files, asking
// ReadWhole only once the end was reached.
std::u32string ReadAll(TextModeFile& file) {
  std::u32string out;
  for (char32_t c = file.Next(); c != TextModeFile::kEnd; c = file.Next()) out.push_back(c);
  // The end stays the end.
  EXPECT_EQ(file.Next(), TextModeFile::kEnd);
  EXPECT_EQ(file.Next(), TextModeFile::kEnd);
  return out;
}

struct TranslationCase {
  const char* label;
  std::string bytes;
  std::u32string chars;
};

std::vector<TranslationCase> Cases() {
  std::string high;
  std::u32string highChars;
  for (int b = 0x80; b <= 0xFF; ++b) {
    high.push_back(static_cast<char>(b));
    highChars.push_back(static_cast<char32_t>(b));
  }
  return {
      {"empty", "", U""},
      {"plain", "abc", U"abc"},
      {"CR LF is LF", "a\r\nb", U"a\nb"},
      {"CR CR LF", "a\r\r\nb", U"a\r\nb"},
      {"lone CR stays", "a\rb", U"a\rb"},
      {"CR at the end", "a\r", U"a\r"},
      {"LF CR", "\n\r", U"\n\r"},
      {"two CR LF", "\r\n\r\n", U"\n\n"},
      {"CR CR", "\r\r", U"\r\r"},
      {"Ctrl-Z ends the file", "x\x1Ay\r\n", U"x"},
      {"CR before Ctrl-Z", "x\r\x1Ay", U"x\r"},
      {"Ctrl-Z first",
       "\x1A"
       "abc",
       U""},
      {"NUL is a character", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
      {"bytes 0x80 to 0xFF keep their values", high, highChars},
      {"other control characters pass", "\t\x01\x1B\x7F", U"\t\x01\x1B\x7F"},
  };
}

TEST(TextModeFile, TranslationFromAFileAtEveryBlockSize) {
  // Block sizes 1 up to the whole input and beyond put a block boundary at
  // every position, so every CR LF pair is also split once.
  for (const auto& c : Cases()) {
    xml_test::TempFile file(c.bytes);
    // For "a\r\nb" the sizes run from 1 to 5. At size 2 the CR ends one block and the LF starts
    // the next, so the pair must be recognised across a refill.
    for (std::size_t block = 1; block <= c.bytes.size() + 1; ++block) {
      TextModeFile input(block);
      ASSERT_TRUE(input.Open(file.Path16().c_str())) << c.label;
      EXPECT_EQ(ReadAll(input), c.chars) << c.label << ", block size " << block;
    }
    TextModeFile input;
    ASSERT_TRUE(input.Open(file.Path16().c_str()));
    EXPECT_EQ(ReadAll(input), c.chars) << c.label << ", default block size";
  }
}

TEST(TextModeFile, TranslationFromMemory) {
  for (const auto& c : Cases()) {
    TextModeFile input;
    input.OpenMemory(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(ReadAll(input), c.chars) << c.label;
  }
}

TEST(TextModeFile, PairSplitAtTheDefaultBlockBoundary) {
  // One byte short of a full block, so the CR is the last byte of the first block and the LF the
  // first of the second.
  std::string bytes(TextModeFile::kDefaultBlockSize - 1, 'a');
  bytes += "\r\nz";
  xml_test::TempFile file(bytes);
  TextModeFile input;
  ASSERT_TRUE(input.Open(file.Path16().c_str()));
  std::u32string expected(TextModeFile::kDefaultBlockSize - 1, U'a');
  expected += U"\nz";
  EXPECT_EQ(ReadAll(input), expected);
}

// A long block is searched for CR and Ctrl-Z many bytes at a step: a CR LF
// pair, a lone CR or a Ctrl-Z at any place in the block is found there (a
// search that skips a part of its step, or misses the end of the block,
// leaves a CR in place or reads past a Ctrl-Z).
TEST(TextModeFile, ACrOrCtrlZAnywhereInALongBlockIsTranslated) {
  constexpr std::size_t kLength = 300;
  const std::string plain(kLength, 'a');
  for (std::size_t at = 0; at != kLength; ++at) {
    struct Placed {
      const char* what;
      std::string bytes;
      std::u32string chars;
    };
    const std::u32string before(at, U'a');
    const std::u32string after(kLength - at - 1, U'a');
    const Placed placed[] = {
        {"CR LF", plain.substr(0, at) + "\r\n" + plain.substr(at + 1), before + U"\n" + after},
        {"lone CR", plain.substr(0, at) + "\r" + plain.substr(at + 1), before + U"\r" + after},
        {"Ctrl-Z", plain.substr(0, at) + "\x1A" + plain.substr(at + 1), before},
    };
    for (const Placed& p : placed) {
      TextModeFile input;
      input.OpenMemory(reinterpret_cast<const unsigned char*>(p.bytes.data()), p.bytes.size());
      ASSERT_EQ(ReadAll(input), p.chars) << p.what << " at " << at;
    }
  }
}

TEST(TextModeFile, OpenFails) {
  TextModeFile input;
  EXPECT_FALSE(input.Open(u"/nonexistent-folder/none.gpx"));
  EXPECT_EQ(input.Next(), TextModeFile::kEnd);
  const std::u16string folder =
      platform::Utf8ToUtf16(std::filesystem::temp_directory_path().string());
  EXPECT_FALSE(input.Open(folder.c_str()));
}

TEST(TextModeFile, ReopeningStartsAfresh) {
  xml_test::TempFile first(
      "ab\x1A"
      "c",
      "first");
  xml_test::TempFile second("xy", "second");
  TextModeFile input(1);
  ASSERT_TRUE(input.Open(first.Path16().c_str()));
  EXPECT_EQ(ReadAll(input), U"ab");
  ASSERT_TRUE(input.Open(second.Path16().c_str()));
  EXPECT_EQ(ReadAll(input), U"xy");
}

// A file changed between two blocks of its reading is not read whole; one
// replaced under its name is, since the open handle reads what it opened.
TEST(TextModeFile, AFileChangedWhileItIsReadIsNotReadWhole) {
  const std::string bytes(200, 'x');
  for (const file_changes::Row& row : file_changes::kRows) {
    SCOPED_TRACE(row.what);
    xml_test::TempFile file(bytes);
    // Blocks of 16 split the 200 bytes into 13 reads, which leaves plenty still to be read when
    // the change comes.
    TextModeFile input(16);
    ASSERT_TRUE(input.Open(file.Path16().c_str()));
    const std::string path = platform::Utf16ToUtf8(file.Path16().c_str());
    file_changes::Planned change(path, row.change, 2);
    const std::u32string read = ReadAll(input);
    // Without this check, a change that never took place would let the rows that expect a whole
    // reading pass for nothing.
    EXPECT_TRUE(change.done());
    EXPECT_EQ(input.ReadWhole(), row.readWhole);
    if (row.readWhole) {
      EXPECT_EQ(read, std::u32string(200, U'x'));
    }
    // Clears away a file left beside the original; remove does nothing when there is none.
    std::filesystem::remove(path + ".new");
  }
}

// Guards against the changed-file check refusing what it cannot check:
// bytes in memory and a pipe are read whole, never reported changed.
TEST(TextModeFile, MemoryAndPipesHaveNothingToCompare) {
  TextModeFile memory;
  const unsigned char bytes[] = {'a', 'b'};
  ASSERT_TRUE(memory.OpenMemory(bytes, sizeof bytes));
  EXPECT_EQ(ReadAll(memory), U"ab");
  EXPECT_TRUE(memory.ReadWhole());

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "cd", 2), 2);
  // The write end must be closed before reading, or the reader would wait for more after "cd"
  // instead of seeing the end.
  close(ends[1]);
  TextModeFile pipeInput(1);
  ASSERT_TRUE(pipeInput.Open(platform::Utf8ToUtf16("/dev/fd/" + std::to_string(ends[0])).c_str()));
  // The input reads on through its own handle, so the test's read end can go before the first
  // character is taken.
  close(ends[0]);
  EXPECT_EQ(ReadAll(pipeInput), U"cd");
  EXPECT_TRUE(pipeInput.ReadWhole());
}

}  // namespace
