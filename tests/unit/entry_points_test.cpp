// The twelve entry points and the core library's name, natively: results,
// the texts written into the host's buffers (and nothing else written), and
// how the name is stored, cut and reset.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <iterator>
#include <string>

#include "plugin/core_dll_name.h"
#include "plugin/pdplug.h"

namespace {

using NameBuffer = std::array<char16_t, plugin::kCoreDllNameSize>;

// Copies all 64 places rather than stopping at the first NUL, so comparing the result with Padded
// also checks what lies behind the name.
NameBuffer CurrentName() {
  NameBuffer out;
  for (std::size_t i = 0; i < plugin::kCoreDllNameSize; ++i) out[i] = coreDllName[i];
  return out;
}

// `text` followed by NULs up to the end of the 64-character buffer.
NameBuffer Padded(const std::u16string& text) {
  // The braces zero the whole array, which supplies both the NUL and the zero tail of the expected
  // value.
  NameBuffer out{};
  // A text of 64 or more characters would fill the buffer and leave no NUL, so expected names are
  // given with at most 63.
  for (std::size_t i = 0; i < text.size() && i < plugin::kCoreDllNameSize; ++i) out[i] = text[i];
  return out;
}

// The name as the process attach left it, before any test could change it.
NameBuffer nameAtAttach;

// GoogleTest runs a global environment's SetUp before the first test's. The copy is therefore
// taken before CoreDllNameTest resets the name, which would otherwise hide what the attach had
// stored.
class AttachSnapshot : public ::testing::Environment {
 public:
  void SetUp() override { nameAtAttach = CurrentName(); }
};
// Initialising this variable registers the environment before main runs. GoogleTest takes
// ownership of the object and deletes it, so nothing here may.
const ::testing::Environment* const attachSnapshot =
    ::testing::AddGlobalTestEnvironment(new AttachSnapshot);

// 64 distinct-looking characters, so that a cut at the wrong place shows.
std::u16string LongName(std::size_t length) {
  std::u16string name;
  // The letters repeat every 26 places, and a shorter name is the beginning of any longer one.
  // LongName(63) ends in K (62 % 26 = 10) and LongName(64) in L, so one character too many or too
  // few changes the result.
  for (std::size_t i = 0; i < length; ++i) name += static_cast<char16_t>(u'A' + i % 26);
  return name;
}

// Every test starts and ends with the default name, so that tests of other
// areas which load the core library by it are not affected.
class CoreDllNameTest : public ::testing::Test {
 protected:
  void SetUp() override { plugin::ResetCoreDllName(); }
  void TearDown() override { plugin::ResetCoreDllName(); }
};

TEST_F(CoreDllNameTest, ProcessAttachSetsTheDefaultAndLeavesTheRestZero) {
  EXPECT_EQ(nameAtAttach, Padded(u"Pandrel.dll"));
}

TEST_F(CoreDllNameTest, ResetAfterALongNameRestoresTheDefaultWithoutATail) {
  // 63 characters fill every place but the last. The default takes 11 and its NUL, so any letter
  // the reset left behind would show from index 12 on.
  PdPlug_SetCoreDLL(LongName(63).c_str());
  plugin::ResetCoreDllName();
  EXPECT_EQ(CurrentName(), Padded(u"Pandrel.dll"));
}

struct StoredName {
  const char* label;
  std::u16string given;
  std::u16string stored;
};

TEST_F(CoreDllNameTest, SetCoreDllStoresAtMost63CharactersAndAlwaysEndsInNul) {
  // Lengths count 16-bit units: the character U+1F600 in the last path takes two of them, and both
  // must come back unchanged.
  const StoredName cases[] = {
      {"short", u"Core.dll", u"Core.dll"},
      {"empty", u"", u""},
      {"62 characters", LongName(62), LongName(62)},
      {"63 characters, stored whole", LongName(63), LongName(63)},
      {"64 characters, cut", LongName(64), LongName(63)},
      {"70 characters, cut", LongName(70), LongName(63)},
      {"300 characters, cut", LongName(300), LongName(63)},
      {"path with non-ASCII characters, unchanged", u"C:\\Programme\\K\u00f6rper\\\U0001F600.dll",
       u"C:\\Programme\\K\u00f6rper\\\U0001F600.dll"},
  };
  for (const StoredName& c : cases) {
    SCOPED_TRACE(c.label);
    PdPlug_SetCoreDLL(c.given.c_str());
    EXPECT_EQ(CurrentName(), Padded(c.stored));
    EXPECT_EQ(coreDllName[plugin::kCoreDllNameSize - 1], u'\0');
  }
}

TEST_F(CoreDllNameTest, AShorterNameAfterALongerOneLeavesNoTail) {
  // The first name leaves letters in places 0 to 62. The second needs only places 0 to 6, its NUL
  // included, so the rest must be cleared and not merely cut off by that NUL.
  PdPlug_SetCoreDLL(LongName(70).c_str());
  PdPlug_SetCoreDLL(u"ab.dll");
  EXPECT_EQ(CurrentName(), Padded(u"ab.dll"));
  // An empty name is stored as such and does not bring the default back.
  PdPlug_SetCoreDLL(u"");
  EXPECT_EQ(CurrentName(), NameBuffer{});
}

TEST_F(CoreDllNameTest, TheLastNameSetStandsUntilReset) {
  PdPlug_SetCoreDLL(u"first.dll");
  PdPlug_SetCoreDLL(u"second.dll");
  EXPECT_EQ(CurrentName(), Padded(u"second.dll"));
  // Called only for their possible effect on the name; their results are checked in other tests.
  PdPlug_CountIfaces();
  PdPlug_GetIType(0);
  EXPECT_EQ(CurrentName(), Padded(u"second.dll"));
}

TEST_F(CoreDllNameTest, AnImportLeavesTheNameUnchanged) {
  // At 34 characters the path is stored whole, so the comparison at the end sees the full name.
  const std::u16string name = u"/nonexistent/pdgpx-no-such-core.so";
  PdPlug_SetCoreDLL(name.c_str());
  EXPECT_EQ(PdPlug_Import(0, nullptr, u"/nonexistent/file.gpx", 0, 0), 0);
  EXPECT_EQ(PdPlug_Import(1, nullptr, u"/nonexistent/file.gpx", 0, 0), 0);
  EXPECT_EQ(CurrentName(), Padded(name));
}

TEST(PlugInterfaces, ThereIsOneInterface) { EXPECT_EQ(PdPlug_CountIfaces(), 1); }

TEST(PlugInterfaces, OnlyIndexZeroIsTheImportInterface) {
  const struct {
    std::int32_t index;
    std::int32_t type;
  } cases[] = {{0, 2}, {1, 0}, {-1, 0}, {2, 0}, {INT_MIN, 0}, {INT_MAX, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(PdPlug_GetIType(c.index), c.type) << "index " << c.index;
  }
}

// Host buffers come without a size; sentinel-filled so that every character
// written shows, including any beyond the text's NUL.
constexpr char16_t kSentinel = 0xA5A5;
constexpr std::size_t kBufferChars = 200;

// The constructor fills the array, so each new buffer starts out as sentinels only. get() passes
// on a bare pointer, without the size, as the entry points expect.
struct HostBuffer {
  HostBuffer() { data.fill(kSentinel); }
  char16_t* get() { return data.data(); }
  std::array<char16_t, kBufferChars> data;
};

// The buffer holds `text`, its NUL, and untouched sentinels after it.
testing::AssertionResult HoldsExactly(const HostBuffer& buffer, const std::u16string& text) {
  // The length is given explicitly, so the comparison does not depend on a NUL having been
  // written. The text must be shorter than kBufferChars, as the place after it is read too.
  const std::u16string written(buffer.data.data(), text.size());
  if (written != text || buffer.data[text.size()] != u'\0') {
    return testing::AssertionFailure() << "text not written whole with its NUL";
  }
  // For "gpx", places 0 to 2 hold the text and 3 the NUL, so 4 to 199 must still be sentinels.
  for (std::size_t i = text.size() + 1; i < kBufferChars; ++i) {
    if (buffer.data[i] != kSentinel) {
      return testing::AssertionFailure() << "character " << i << " written after the NUL";
    }
  }
  return testing::AssertionSuccess();
}

// Stricter than an empty text: even a single NUL at the start counts as written.
testing::AssertionResult Untouched(const HostBuffer& buffer) {
  for (std::size_t i = 0; i < kBufferChars; ++i) {
    if (buffer.data[i] != kSentinel) {
      return testing::AssertionFailure() << "character " << i << " written";
    }
  }
  return testing::AssertionSuccess();
}

TEST(PlugTexts, InterfaceZeroWritesItsNameDescriptionAndAuthor) {
  HostBuffer name, description, author;
  PdPlug_GetIName(0, name.get(), description.get(), author.get());
  const std::u16string expectedName = u"Read GPX file";
  const std::u16string expectedDescription = u"Allows to read a file of GPX format";
  // Character counts with the NUL, counted by hand.
  EXPECT_EQ(expectedName.size() + 1, 14u);
  // Checks the expected literal itself, so that a slip in typing it shows: 35 characters and the
  // NUL.
  EXPECT_EQ(expectedDescription.size() + 1, 36u);
  EXPECT_TRUE(HoldsExactly(name, expectedName));
  EXPECT_TRUE(HoldsExactly(description, expectedDescription));
  EXPECT_TRUE(HoldsExactly(author, PDGPX_AUTHOR_TEXT));
}

TEST(PlugTexts, TheAuthorIsANameAndAnAddressInParentheses) {
  HostBuffer name, description, author;
  PdPlug_GetIName(0, name.get(), description.get(), author.get());
  // Reads up to the NUL that the entry point wrote, as the sentinels contain none.
  const std::u16string text(author.get());
  // Only the form is checked here, not the wording. The search for the @ starts at the
  // parenthesis, so one within the name would not count.
  const std::size_t open = text.find(u" (");
  ASSERT_NE(open, std::u16string::npos);
  EXPECT_GT(open, 0u);
  EXPECT_EQ(text.back(), u')');
  EXPECT_NE(text.find(u'@', open), std::u16string::npos);
}

TEST(PlugTexts, InterfaceZeroWritesTheExtensionAndTheFilterText) {
  HostBuffer extension, filter;
  PdPlug_GetFileExt(0, extension.get(), filter.get());
  EXPECT_EQ(std::u16string(u"gpx").size() + 1, 4u);
  EXPECT_EQ(std::u16string(u"GPS eXchange Format (*.gpx)").size() + 1, 28u);
  EXPECT_TRUE(HoldsExactly(extension, u"gpx"));
  EXPECT_TRUE(HoldsExactly(filter, u"GPS eXchange Format (*.gpx)"));
}

TEST(PlugTexts, OtherIndexesWriteNothing) {
  for (std::int32_t index : {1, -1, 2, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(index);
    // Declared inside the loop so that every index starts with fresh sentinels.
    HostBuffer name, description, author, extension, filter;
    PdPlug_GetIName(index, name.get(), description.get(), author.get());
    PdPlug_GetFileExt(index, extension.get(), filter.get());
    EXPECT_TRUE(Untouched(name));
    EXPECT_TRUE(Untouched(description));
    EXPECT_TRUE(Untouched(author));
    EXPECT_TRUE(Untouched(extension));
    EXPECT_TRUE(Untouched(filter));
  }
}

// The entry points without a function of their own: arguments that would
// fault if read as pointers, and the fixed result 0.
TEST(PlugFixedResults, UnusedEntryPointsReadNothingAndReturnZero) {
  const plugin::PdWord words[] = {0, 1, 0xDEADBEEF, static_cast<plugin::PdWord>(-1), 16};
  constexpr std::size_t kCount = std::size(words);
  for (std::size_t i = 0; i < kCount; ++i) {
    const plugin::PdWord a = words[i];
    // The offsets 1 and 3 give each call three different words. For i = 4 they are 16, 0 and
    // 0xDEADBEEF.
    const plugin::PdWord b = words[(i + 1) % kCount];
    const plugin::PdWord c = words[(i + 3) % kCount];
    SCOPED_TRACE(a);
    EXPECT_EQ(PdPlug_Export(a, b, c, a, b, c, a), 0);
    EXPECT_EQ(PdPlug_GetPreview(a, b, c), 0);
    EXPECT_EQ(PdPlug_SetOption(a, b, c), 0);
    EXPECT_EQ(PdPlug_GetOption(a, b), 0);
    // No result is checked for these two; the test is that they return without a fault.
    PdPlug_DlgOptions(a, b, c);
    PdPlug_LoadOptions(a);
  }
}

TEST(PlugFixedResults, ImportWithAnotherIndexReturnsZeroAndReadsNothingElse) {
  // This test does not use the CoreDllNameTest fixture, so it sets the known starting name itself.
  plugin::ResetCoreDllName();
  // Not null, so a mere null check would not keep the import from reading it; the index has to be
  // refused first.
  const auto junkText = reinterpret_cast<const char16_t*>(static_cast<std::uintptr_t>(16));
  const auto junkDrawing =
      reinterpret_cast<plugin::PdHandle>(static_cast<std::uintptr_t>(0xDEADBEEF));
  for (std::int32_t index : {1, -1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(PdPlug_Import(index, junkDrawing, junkText, 0xDEADBEEF, 16), 0) << index;
  }
  EXPECT_EQ(CurrentName(), Padded(u"Pandrel.dll"));
}

}  // namespace
