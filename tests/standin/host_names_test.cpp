// The host's file names: printed with control characters escaped, and two
// names compared by the file they lead to.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "standin/host/file_identity.h"
#include "standin/host/files.h"
#include "standin/host/shown_name.h"
#include "standin/host/wildcards.h"

namespace {

namespace fs = std::filesystem;

// A name must not reach the terminal with a control character in it (an
// ESC starts a sequence that colours, moves or retitles); such a name is
// shown quoted, $'...', its controls escaped; every other name is printed
// as it is.
TEST(HostNames, ControlCharactersAreEscapedAndNothingElse) {
  struct Case {
    std::u16string name;
    const char* shown;
  };
  const Case cases[] = {
      {u"plain.gpx", "plain.gpx"},
      {u"a\tb\nc\rd.gpx", "$'a\\tb\\nc\\rd.gpx'"},
      {u"\x1b[31mred.gpx", "$'\\x1b[31mred.gpx'"},
      {u"bell\a\b\v\f.gpx", "$'bell\\x07\\x08\\x0b\\x0c.gpx'"},
      {std::u16string(u"nul") + u'\0' + u"x", "$'nul\\x00x'"},
      {u"\x1f\x7f", "$'\\x1f\\x7f'"},
      {u"csi\u009b1m\u0085\u0080\u009f", "$'csi\\u009b1m\\u0085\\u0080\\u009f'"},
      // Within the quotes a backslash of the name is doubled and a quote
      // escaped, so that neither reads as part of an escape.
      {u"wmany\\n\nomatch*.gpx", "$'wmany\\\\n\\nomatch*.gpx'"},
      {u"it's\n.gpx", "$'it\\'s\\n.gpx'"},
      // A name that looks quoted is quoted, so that it cannot pass for one.
      {u"$'a\\nb'", "$'$\\'a\\\\nb\\''"},
      // Not controls: Latin-1 letters next to the C1 range, backslashes,
      // quotes, other scripts.
      {u"\u00a0\u00e9\u00ff", "\u00a0\u00e9\u00ff"},
      {u"C:\\maps\\trip.gpx", "C:\\maps\\trip.gpx"},
      {u"wmany\\nomatch*.gpx", "wmany\\nomatch*.gpx"},
      {u"it's $HOME.gpx", "it's $HOME.gpx"},
      {u"\u0421\u0430\u043d\u043a\u0442 \u6771\u4eac \U0001F5FA",
       "\u0421\u0430\u043d\u043a\u0442 \u6771\u4eac \U0001F5FA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::ShownName(c.name), c.shown);
    EXPECT_EQ(host::ShownText(host::ShownName(c.name)), c.shown) << "escaping twice";
  }
}

// The fault this form mends: "wmany\nomatch*.gpx" was shown alike for a
// name with a line feed and for a Windows path with a folder "wmany". Names
// that differ are shown differently.
TEST(HostNames, DifferentNamesAreShownDifferently) {
  const std::u16string names[] = {
      u"wmany\nomatch*.gpx",   u"wmany\\nomatch*.gpx", u"$'wmany\\nomatch*.gpx'",
      u"wmany\\\nomatch*.gpx", u"a\x1b.gpx",           u"a\\x1b.gpx",
      u"$'a\\x1b.gpx'",
  };
  for (const std::u16string& a : names) {
    for (const std::u16string& b : names) {
      if (a == b) continue;
      EXPECT_NE(host::ShownName(a), host::ShownName(b));
    }
  }
}

// Text that may hold names (a loader's message) is escaped, not quoted.
TEST(HostNames, TextIsEscapedWithoutQuotes) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"cannot open a\nb.so", "cannot open a\\nb.so"},
      {"C:\\x\\y.dll: not found", "C:\\x\\y.dll: not found"},
      {"\xc2\x9b"
       "2J",
       "\\u009b2J"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::ShownText(c.text), c.shown);
}

// A name that Windows opens as a device in every folder, whatever its
// extensions, case or blanks before the dot; a name that only begins like
// one is a file's. (On Windows the host refuses the first kind as output,
// where a file of that name could never be made.)
TEST(HostNames, ReservedDeviceNames) {
  struct Case {
    std::u16string path;
    const char* device;  // "" for a file's name
  };
  const Case cases[] = {
      {u"con.svg", "CON"},
      {u"AUX.dxf", "AUX"},
      {u"sub/Nul.tar.gz", "NUL"},
      {u"C:\\maps\\prn .dxf", "PRN"},
      {u"D:com1.svg", "COM1"},
      {u"lpt9", "LPT9"},
      {u"COM\u00B9.dxf", "COM\xC2\xB9"},
      {u"conout$.svg", "CONOUT$"},
      {u"console.svg", ""},
      {u"com0.dxf", ""},
      {u"com10.dxf", ""},
      {u"xcon.svg", ""},
      {u"con/x.svg", ""},
      {u".svg", ""},
      {u"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::ReservedDeviceName(c.path), c.device) << host::ShownName(c.path);
  }
}

// The rule by which the Windows host keeps the files of a search: the
// system also matches the short name it may keep for a file, so "*.gpx"
// found "c.gpxold" (short name C~1.GPX); the long name alone decides.
TEST(HostNames, WildcardsMatchTheWholeName) {
  struct Case {
    const char16_t* pattern;
    const char16_t* name;
    bool matches;
  };
  const Case cases[] = {
      {u"*.gpx", u"a.gpx", true},
      {u"*.gpx", u"c.gpxold", false},
      {u"*.gpx", u"C~1.GPX", true},
      {u"*.gpx", u"A.GPX", true},
      {u"*.gpx", u".gpx", true},
      {u"*.gpx", u"gpx", false},
      {u"good*.gpx", u"good.gpx", true},
      {u"good*.gpx", u"good2.gpx", true},
      {u"good*.gpx", u"goo.gpx", false},
      {u"?.gpx", u"a.gpx", true},
      {u"?.gpx", u"ab.gpx", false},
      {u"?.gpx", u".gpx", false},
      {u"*a*b", u"xaxxbyb", true},
      {u"*a*b", u"xaxxbyc", false},
      {u"a**b", u"ab", true},
      {u"*", u"", true},
      {u"", u"", true},
      {u"", u"a", false},
      {u"a?c*", u"abcde", true},
      {u"a?c*", u"acde", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::MatchesWildcard(c.pattern, c.name), c.matches)
        << host::ShownName(c.pattern) << " on " << host::ShownName(c.name);
  }
}

class HostSameFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("host_names_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
    std::ofstream(dir_ / "in.svg") << "<gpx/>";
    std::ofstream(dir_ / "other.svg") << "<gpx/>";  // the same bytes, another file
    fs::create_symlink("in.svg", dir_ / "link.svg");
    fs::create_hard_link(dir_ / "in.svg", dir_ / "hard.svg");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::u16string At(const std::string& name) const { return (dir_ / name).u16string(); }

  fs::path dir_;
};

// Guards the input against an output that names the same file another way
// (a link, a hard link, ./ or ..): writing it would destroy the input.
TEST_F(HostSameFile, NamesAreComparedByTheFileTheyLeadTo) {
  struct Case {
    const char* first;
    const char* second;
    bool same;
  };
  const Case cases[] = {
      {"in.svg", "in.svg", true},        {"in.svg", "./in.svg", true},
      {"in.svg", "sub/../in.svg", true}, {"link.svg", "in.svg", true},
      {"in.svg", "hard.svg", true},      {"in.svg", "other.svg", false},
      {"in.svg", "missing.svg", false},  {"missing.svg", "missing.svg", false},
      {"sub", "in.svg", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::SameFile(At(c.first), At(c.second)), c.same) << c.first << " " << c.second;
    EXPECT_EQ(host::SameFile(At(c.second), At(c.first)), c.same) << c.second << " " << c.first;
  }
  // A relative name and an absolute one.
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  EXPECT_TRUE(host::SameFile(u"in.svg", At("in.svg")));
  EXPECT_FALSE(host::SameFile(u"IN.SVG", At("in.svg")));  // another name on this system
  fs::current_path(before);
}

}  // namespace
