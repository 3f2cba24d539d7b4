// The file reader: its rules, limits and failures, read through ParseFile.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/corpus_files.h"
#include "xml/node_heap.h"
#include "xml_test_support.h"

namespace {

using xml_test::ReadAsFile;

// One row of a table test. The tree is expected for failing reads too, because ReadAsFile renders
// whatever the parser had built when it stopped. A row with ok false therefore still fixes which
// elements, attributes and text survive.
struct ReaderCase {
  const char* label;
  // Held as std::string, not a C string, so that a row can carry NUL and other control bytes.
  std::string input;
  bool ok;
  std::string tree;  // see xml_test::RenderElement
};

// Reads every row with a new parser, so no row sees the tree of the one before. The checks are
// EXPECT, not ASSERT: a wrong row is reported with its label and the remaining rows still run.
void RunTable(const std::vector<ReaderCase>& cases) {
  for (const auto& c : cases) {
    const auto result = ReadAsFile(c.input);
    EXPECT_EQ(result.ok, c.ok) << c.label;
    EXPECT_EQ(result.tree, c.tree) << c.label;
  }
}

// Elements at the top level become siblings in the root list, so "<a>..</a><d />" renders as two
// trees with a space between them. In the last row the child's name is the empty string: the
// braces show that a child exists, with nothing to print inside them.
TEST(XmlReader, DocumentStructure) {
  RunTable({
      {"empty file", "", true, ""},
      {"declaration and comment only", "<?xml version=\"1.0\"?>\n<!-- c -->\n", true, ""},
      {"text outside the element is dropped", "abc<a>x</a>def", true, "a\"x\""},
      {"byte order mark is text outside", "\xEF\xBB\xBF<a></a>", true, "a"},
      {"not markup at all", "no markup && here\n", true, ""},
      {"nested and siblings", "<a><b>1</b><c>2</c></a><d />", true, "a{b\"1\" c\"2\"} d"},
      {"same name nested", "<a><a></a></a>", true, "a{a}"},
      {"text around a child joins", "<a>x<b>1</b>y</a>", true, "a\"xy\"{b\"1\"}"},
      {"element without text keeps none", "<a>\n  \n</a>", true, "a"},
      {"empty name is an element", "<a><></></a>", true, "a{}"},
  });
}

// Traced on the first row: the tabs in "\t1\t2\n3 " vanish, the line feed turns into a space and
// the trailing space is kept, which gives "12 3 ". White space is refused only while the element
// has no text yet, so the indentation before <b> leaves a without text. CR LF counts as one break
// and gives one space, not two.
TEST(XmlReader, TextCharacters) {
  // The row with a NUL passes the length 12 explicitly. Built from the bare literal, the string
  // would stop at the NUL and lose the y and the end tag.
  RunTable({
      {"indentation before text is refused, tab dropped, line break a space",
       "<a>\n  <b>\t1\t2\n3 </b>\n</a>", true, "a{b\"12 3 \"}"},
      {"CR LF and lone CR become spaces", "<a>x\r\ny\rz</a>", true, "a\"x y z\""},
      {"characters below 32 dropped", std::string("<a>x\x01\x1B\0y</a>", 12), true, "a\"xy\""},
      {"Ctrl-Z ends the file after the element", "<a></a>\x1A<b>", true, "a"},
      {"Ctrl-Z ends the file inside the element", "<a>x\x1A</a>", false, "a\"x\""},
      {"no entity decoding in text", "<a>&amp;</a>", true, "a\"&amp;\""},
      {"quotation marks and greater-than are text", "<a>\"'></a>", true, "a\"\"'>\""},
  });
}

// A start tag ends at the first '>', even between quotation marks. In <a x="1>2" y="3">t</a> the
// attribute text is just x="1, which has no closing quote and yields no attribute, and the rest up
// to the end tag becomes text. Attribute text goes to the element that is current when that '>'
// comes: after <b>t</b> this is a again, but with b still open it is b that receives x=1.
TEST(XmlReader, StartAndEmptyElementTags) {
  RunTable({
      {"attributes over several lines", "<a x=\"1\"\n   y=\"2\"\r\n   z=\"3\">t</a>", true,
       "a[x=1 y=2 z=3]\"t\""},
      {"empty-element tag with attributes", "<gpx><wpt lat=\"1\" lon=\"2\"/></gpx>", true,
       "gpx{wpt[lat=1 lon=2]}"},
      {"parent is current again after it", "<g><w a=\"1\"/>t<x>u</x></g>", true,
       "g\"t\"{w[a=1] x\"u\"}"},
      {"empty-element tag without space leaves no trace", "<a><b/></a>", true, "a"},
      {"empty-element tag with space is an element", "<a><b /></a>", true, "a{b}"},
      {"slash inside attribute text", "<a h=\"x/y\"/>", true, "a[h=x/y]"},
      {"single-quoted attributes", "<a lat='47.1' lon='8.5'/>", true, "a[lat=47.1 lon=8.5]"},
      {"quotation marks of the other kind inside a value", "<a t='say \"hi\"' u=\"it's\"></a>",
       true, "a[t=say \"hi\" u=it's]"},
      {"greater-than inside a value ends the start tag", "<a x=\"1>2\" y=\"3\">t</a>", true,
       "a\"2\" y=\"3\">t\""},
      {"start tag inside attribute text", "<a x=\"1\" <b>t</b>></a>", true, "a[x=1]{b}"},
      {"attribute text taken by the inner start tag", "<a x=\"1\" <b>>t</b>", false,
       "a{b[x=1]\"t\"}"},
      {"unquoted value takes the next quoted one", "<a x=1 y=\"2\"></a>", true, "a[x=2]"},
      {"a less-than right after a slash in attribute text is no tag", "<a x=\"/<b>\"></a>", true,
       "a\"\">\""},
  });
}

// An end tag takes effect only if its name equals that of the innermost open element; otherwise it
// is passed over without an error. The failure shows up later, as an element still open at the end
// of the file. That is why "<a><b></a></b></a>" succeeds: the first </a> is ignored, and the later
// tags close b and then a.
TEST(XmlReader, EndTags) {
  RunTable({
      {"end tag with a space before the greater-than", "<a>t</a >", false, "a\"t\""},
      {"mismatched end tag is ignored", "<a><b></a></b></a>", true, "a{b}"},
      {"innermost element never ended", "<a><b></a>", false, "a{b}"},
      {"stray end tag at the top", "</x><a></a>", true, "a"},
      {"end tags are case-sensitive", "<a></A>", false, "a"},
      {"empty end tag is ignored", "<a></></a>", true, "a"},
      {"slash-greater-than in an end tag has no effect", "<a></a/></a>", true, "a"},
  });
}

// Names may have up to 61 characters, and one more stops the read. The expected tree separates
// this from an element merely left open: a 62-character start tag leaves nothing behind, whereas
// an accepted but unclosed one would appear in the tree.
TEST(XmlReader, TagNames) {
  const std::string name61(61, 'n');
  const std::string name62(62, 'n');
  RunTable({
      {"61 characters", "<" + name61 + "></" + name61 + ">", true, name61},
      {"62 characters", "<" + name62 + ">", false, ""},
      {"62 characters in an end tag", "<a></" + name62 + ">", false, "a"},
      {"other characters below 32 inside a name are dropped", "<tr\x01k></trk>", true, "trk"},
      {"slash not followed by greater-than", "<a/b>", false, ""},
      {"slash with nothing before it", "<a><//>", false, "a"},
      {"end of file in a tag name", "<a><b", false, "a"},
      {"end of file right after less-than", "<a><", false, "a"},
  });
}

// A start tag written one attribute per line: a tab, line feed or carriage
// return right after the name ends it as a space does (it used to run the
// name on into the attribute, losing the element or the whole file). Before
// a name and in end tags they are passed over as before. Read at every block
// size, so that the name, the break and what follows meet a block's end
// everywhere, as the fast name scan and the loop after it must agree there.
TEST(XmlReader, TabsAndLineBreaksAfterATagName) {
  // Kept in a variable because the rows are used twice, first as files through RunTable and then
  // from memory at each block size.
  const std::vector<ReaderCase> cases = {
      {"line feed after the name", "<a\nx=\"1\">t</a>", true, "a[x=1]\"t\""},
      {"tab after the name", "<a\tx=\"1\">t</a>", true, "a[x=1]\"t\""},
      {"lone carriage return after the name", "<a\rx=\"1\">t</a>", true, "a[x=1]\"t\""},
      {"CR LF after the name", "<a\r\nx=\"1\">t</a>", true, "a[x=1]\"t\""},
      {"one attribute per line", "<g><trkpt\n lat=\"48.1\"\n lon=\"16.1\"/></g>", true,
       "g{trkpt[lat=48.1 lon=16.1]}"},
      {"a long name split by the break",
       "<" + std::string(40, 'n') + "\nx=\"1\"></" + std::string(40, 'n') + ">", true,
       std::string(40, 'n') + "[x=1]"},
      {"line break before the greater-than", "<a\n>t</a>", true, "a\"t\""},
      {"line break before the slash: an element ended at once, as with a space",
       "<a><d\n/><d\t/><d /></a>", true, "a{d d d}"},
      {"a break inside a start tag's name ends it there", "<tr\nk></trk>", false, "tr"},
      {"a dropped character before the break", "<a\x01\nx=\"1\"></a>", true, "a[x=1]"},
      {"other characters below 32 still run the name on", "<a\x01x=\"1\"></a>", false, "ax=\"1\""},
      {"breaks before the name are passed over", "<\n\ta x=\"1\"></a>", true, "a[x=1]"},
      {"in an end tag a break before the greater-than is passed over", "<a>t</a\n>", true,
       "a\"t\""},
      {"in an end tag a break inside the name is passed over", "<trk>t</tr\nk>", true, "trk\"t\""},
      {"in an end tag a space after the break still fails", "<a>t</a\n >", false, "a\"t\""},
      {"document element on a line of its own", "<gpx\nversion=\"1.1\"><wpt\r\nlat=\"1\"/></gpx>",
       true, "gpx[version=1.1]{wpt[lat=1]}"},
      {"XML declaration", "<?xml\nversion=\"1.0\"?><a></a>", true, "a"},
      {"declaration", "<!DOCTYPE\ngpx><a></a>", true, "a"},
      {"comment", "<!--\nc--><a></a>", true, "a"},
      {"a lone exclamation mark", "<!\nx><a></a>", true, "a"},
      {"processing instruction", "<?pi\t?><a></a>", true, "a"},
  };
  RunTable(cases);
  for (const ReaderCase& c : cases) {
    // Runs from one byte per block to one byte more than the input. For "<a\n>t</a>", which has 9
    // characters, that is 1 to 10: at size 2 the first block ends between the name and the line
    // feed, at size 3 just after the line feed, and from 9 on everything lies in a single block.
    for (std::size_t blockSize = 1; blockSize <= c.input.size() + 1; ++blockSize) {
      // The expectations below carry no message of their own, so this trace is what tells which
      // row and which block size went wrong.
      SCOPED_TRACE(std::string(c.label) + ", blocks of " + std::to_string(blockSize));
      const auto result = xml_test::ReadInBlocks(c.input, blockSize);
      EXPECT_EQ(result.ok, c.ok);
      EXPECT_EQ(result.tree, c.tree);
    }
  }
}

// A comment ends at "-->" with exactly two hyphens before the '>': in "<!-- x --->y-->z" the third
// hyphen spoils the first candidate and the comment runs on to the second. Line breaks are dropped
// before the match, so "-\n->" does end a comment. For markup starting with '!' or '?', white
// space after the name matters: "<?pi ...?>" is skipped, while "<?pi?>" opens an element named
// "?pi?" that later elements nest in.
TEST(XmlReader, CommentsAndOtherMarkup) {
  RunTable({
      {"comment without spaces", "<a><!--x--></a>", true, "a"},
      {"empty comment", "<a><!---->t</a>", true, "a\"t\""},
      {"markup inside a comment", "<a><!--<b>--></a>", true, "a"},
      {"three hyphens do not end it", "<a><!-- x --->y-->z</a>", true, "a\"z\""},
      {"greater-than after one hyphen does not end it", "<a><!-- -> <b> --></a>", true, "a"},
      {"a line break between the hyphens is skipped", "<a><!-- x -\n-><c>--></a>", false,
       "a{c\"-->\"}"},
      {"end of file in a comment", "<a><!-- x", false, "a"},
      {"declaration with a space is skipped", "<!DOCTYPE gpx><a></a>", true, "a"},
      {"end of file in a declaration", "<!DOCTYPE gpx", false, ""},
      {"exclamation mark name without space is an element", "<!x></!x>", true, "!x"},
      {"two-line XML declaration", "<?xml version=\"1.0\"\n encoding=\"UTF-8\"?>\n<a></a>", true,
       "a"},
      {"processing instruction: ?? then > does not end it",
       "<?pi ?"
       "?><x></x>?><a></a>",
       true, "a"},
      {"processing instruction without space is an element", "<?pi?><a></a>", false, "?pi?{a}"},
      {"end of file in a processing instruction", "<?xml a", false, ""},
      {"end of file after its question mark", "<?xml a?", false, ""},
  });
}

// Section content follows the same character rules as plain text, but the end is matched on the
// raw characters. A tab between "]]" and '>' is dropped from the text and still prevents the end,
// unlike the line break inside a comment's "-->". With extra brackets the last two belong to the
// end mark, so "x]]]>" gives the text "x]".
TEST(XmlReader, CdataSections) {
  RunTable({
      {"markup inside is text", "<desc><![CDATA[<b>x</b>]]></desc>", true, "desc\"<b>x</b>\""},
      {"joined with other text", "<a>p<![CDATA[q]]>r</a>", true, "a\"pqr\""},
      {"a bracket before the end", "<a><![CDATA[x]]]></a>", true, "a\"x]\""},
      {"brackets only", "<a><![CDATA[]]]]></a>", true, "a\"]]\""},
      {"lone brackets and greater-than", "<a><![CDATA[]>]]x]]></a>", true, "a\"]>]]x\""},
      {"empty section", "<a><![CDATA[]]></a>", true, "a"},
      {"below-32 and line-break rules, leading space refused", "<a><![CDATA[ \n x\ty\r\n]]></a>",
       true, "a\"xy \""},
      {"a tab between the brackets and greater-than is no end", "<a><![CDATA[x]]\t>]]></a>", true,
       "a\"x]]>\""},
      {"outside an element it is dropped", "<![CDATA[<b>]]><a></a>", true, "a"},
      {"end of file inside", "<a><![CDATA[x</a>", false, "a\"x</a>\""},
      {"with spaces", "<a><![CDATA[ a b ]]></a>", true, "a\"a b \""},
  });
}

// Runs are half-open ranges of positions in the element's final text, after refused and dropped
// characters are gone.
TEST(XmlReader, CdataRunsAreRecorded) {
  xml_test::TempFile file(
      "<a>p<![CDATA[qr]]><![CDATA[s]]>t<![CDATA[ ]]><![CDATA[<u>]]></a>"
      "<b>plain</b><c><![CDATA[ ]]></c>");
  CXmlParser parser;
  // ASSERT, because the lines below follow pointers into the tree without checking them.
  ASSERT_TRUE(parser.ParseFile(file.Path16().c_str()));
  auto* a = static_cast<CXmlElement*>(parser.rootList->items.head);
  EXPECT_EQ(std::u16string(a->text), u"pqrst <u>");
  ASSERT_NE(a->cdataRuns(), nullptr);
  // The text "pqrst <u>" has p at 0, q, r and s at 1 to 3, t at 4, the space at 5 and "<u>" at 6
  // to 8. The two sections qr and s touch, giving {1, 4}. The plain t separates them from the next
  // two, which give {5, 9}.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  for (const xml::CdataRun& run : *a->cdataRuns()) runs.emplace_back(run.begin, run.end);
  // Adjacent sections make one run; the space after "t" came from CDATA too.
  EXPECT_EQ(runs, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 4}, {5, 9}}));
  auto* b = static_cast<CXmlElement*>(a->next);
  // Without any CDATA text the pointer is null rather than pointing at an empty collection, so
  // callers have to test it before looping.
  EXPECT_EQ(b->cdataRuns(), nullptr);
  auto* c = static_cast<CXmlElement*>(b->next);
  EXPECT_EQ(c->text, nullptr);  // its one space was refused
  EXPECT_EQ(c->cdataRuns(), nullptr);
}

// Names and text keep one UTF-16 unit per input byte, so the two bytes C3 A9 stay two units. Only
// the attribute value is converted from UTF-8, and valueLen counts the units after that
// conversion: 1, not 2.
TEST(XmlReader, AttributeValuesDecodedNamesAndTextNot) {
  // The two bytes of U+00E9 in a name, text and attribute value.
  xml_test::TempFile file("<n\xC3\xA9 v=\"\xC3\xA9\">\xC3\xA9</n\xC3\xA9>");
  CXmlParser parser;
  ASSERT_TRUE(parser.ParseFile(file.Path16().c_str()));
  auto* e = static_cast<CXmlElement*>(parser.rootList->items.head);
  EXPECT_EQ(std::u16string(e->name), u"n\u00C3\u00A9");
  EXPECT_EQ(std::u16string(e->text), u"\u00C3\u00A9");
  auto* v = static_cast<CXmlElemAttr*>(e->attrs.head);
  EXPECT_EQ(std::u16string(v->value), u"\u00E9");
  EXPECT_EQ(v->valueLen, 1u);
}

// The 4 taken off stands for x=" and the closing quotation mark. With length 249999 and the tail
// "/w" the value gets 249993 v's before the tail. attrTextLength must be at least 4 plus the
// length of the tail: the subtraction is unsigned and would wrap to a huge count.
std::string AttrTagOfLength(std::size_t attrTextLength, const std::string& tail = "") {
  // <a x="vvv...">: the attribute text is everything after "<a ".
  std::string value(attrTextLength - 4 - tail.size(), 'v');
  return "<a x=\"" + value + tail + "\"></a>";
}

// The limit is on the whole attribute text, not on a single value: 249999 characters pass and
// 250000 fail the read. At the limit the element itself is already in the tree, but without
// attributes.
TEST(XmlReader, AttributeTextLimit) {
  struct Case {
    const char* label;
    std::string input;
    bool ok;
    bool hasAttr;
  };
  const std::vector<Case> cases = {
      {"249999 characters", AttrTagOfLength(249999), true, true},
      {"250000 characters", AttrTagOfLength(250000), false, false},
      {"slash and its character both count, 249999", AttrTagOfLength(249999, "/w"), true, true},
      {"slash and its character both count, 250000", AttrTagOfLength(250000, "/w"), false, false},
  };
  for (const auto& c : cases) {
    xml_test::TempFile file(c.input);
    CXmlParser parser;
    EXPECT_EQ(parser.ParseFile(file.Path16().c_str()), c.ok) << c.label;
    auto* a = static_cast<CXmlElement*>(parser.rootList->items.head);
    // Checked even for the failing cases, since the next line reads the element's attribute list.
    ASSERT_NE(a, nullptr) << c.label;
    auto* x = static_cast<CXmlElemAttr*>(a->attrs.head);
    EXPECT_EQ(x != nullptr, c.hasAttr) << c.label;
    if (x != nullptr) {
      // The value passes the conversion, which keeps 31999 characters.
      EXPECT_EQ(x->valueLen, 31999u) << c.label;
      // Holds for the "/w" cases as well: their tail lies far beyond the 31999 characters kept.
      EXPECT_EQ(std::u16string(x->value), std::u16string(31999, u'v')) << c.label;
    }
  }
}

// Both failures go through one parser, and the final check shows that neither left an element in
// the tree.
TEST(XmlReader, FileThatCannotBeOpened) {
  CXmlParser parser;
  EXPECT_FALSE(parser.ParseFile(u"/nonexistent-folder/none.gpx"));
  // This path exists, so it is a different failure from a missing file: on Linux a folder can be
  // opened for reading and gives an error only when it is read.
  const std::u16string folder =
      platform::Utf8ToUtf16(std::filesystem::temp_directory_path().string());
  EXPECT_FALSE(parser.ParseFile(folder.c_str()));
  EXPECT_EQ(parser.rootList->items.head, nullptr);
}

// A failed read neither clears what earlier calls built nor withdraws its own partial result, so
// the tree holds a from the first file and the unclosed b from the second.
TEST(XmlReader, EveryCallAddsToTheTree) {
  // Both files exist at the same time within one test, so their tags must differ. The file name is
  // made of process id, tag and test name, and an equal tag would let the second overwrite the
  // first.
  xml_test::TempFile first("<a></a>", "first");
  xml_test::TempFile second("<b>", "second");
  CXmlParser parser;
  EXPECT_TRUE(parser.ParseFile(first.Path16().c_str()));
  EXPECT_FALSE(parser.ParseFile(second.Path16().c_str()));
  EXPECT_EQ(xml_test::RenderList(parser.rootList), "a b");
}

// ---- depth, size and memory -------------------------------------------------

// Runs `work` on a thread with a small stack, so that recursion over the depth
// of a document would overflow it.
template <typename Work>
void OnSmallStack(Work work) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  // 262144 bytes. For a million nested elements that is about a quarter of a byte per level, so
  // even the smallest stack frame per level would overflow.
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  pthread_t thread;
  // pthread_create wants a plain function pointer, which a lambda converts to only if it captures
  // nothing. The work therefore travels through the void pointer argument.
  auto run = [](void* arg) -> void* {
    (*static_cast<Work*>(arg))();
    return nullptr;
  };
  // If this fails, ASSERT leaves only this function and the calling test goes on. The caller
  // notices because its results still have their initial values.
  ASSERT_EQ(pthread_create(&thread, &attr, run, &work), 0);
  // The thread works on a pointer to this function's own parameter, so the function must not
  // return before the thread has ended.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Counts levels by following the first child of each element; "<a><a></a></a>" gives 2. It is a
// loop and not a recursion because it runs on the small stack too.
std::size_t DepthOfFirstChain(const CXmlParser& parser) {
  std::size_t depth = 0;
  for (CZoObject* node = parser.rootList->items.head; node != nullptr;) {
    ++depth;
    auto* element = static_cast<CXmlElement*>(node);
    node = element->children != nullptr ? element->children->items.head : nullptr;
  }
  return depth;
}

TEST(XmlReader, MillionNestedElementsOnASmallStack) {
  constexpr std::size_t kDepth = 1000000;
  std::string open;
  std::string close;
  for (std::size_t i = 0; i < kDepth; ++i) open += "<a>";
  for (std::size_t i = 0; i < kDepth; ++i) close += "</a>";
  // In the unclosed case ok is expected to be false, which is also its initial value. The depth,
  // starting at 0, is what proves that the work really ran.
  struct Outcome {
    bool ok = false;
    std::size_t depth = 0;
  };
  // Unclosed, the read must fail and yet leave the chain at full depth; closed, it must succeed
  // with the same depth.
  for (const bool closed : {false, true}) {
    xml_test::TempFile file(closed ? open + close : open, closed ? "closed" : "open");
    const std::u16string path = file.Path16();
    Outcome outcome;
    OnSmallStack([&] {
      // Created on the heap so that the parser object takes no room on the small stack. It is also
      // deleted within the thread, which puts the freeing of a million levels under the same stack
      // limit as the reading.
      auto* parser = new CXmlParser();
      outcome.ok = parser->ParseFile(path.c_str());
      outcome.depth = DepthOfFirstChain(*parser);
      delete parser;  // frees the whole chain
    });
    EXPECT_EQ(outcome.ok, closed);
    EXPECT_EQ(outcome.depth, kDepth);
  }
}

// Reads from memory, which spares the test a temporary file of 100 MB. The string must outlive the
// ParseMemory call.
TEST(XmlReader, HundredMillionCharactersOfText) {
  constexpr std::uint32_t kLength = 100000000;
  std::string bytes = "<t>";
  bytes.append(kLength, 'x');
  bytes += "</t>";
  CXmlParser parser;
  ASSERT_TRUE(
      parser.ParseMemory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
  auto* t = static_cast<CXmlElement*>(parser.rootList->items.head);
  EXPECT_EQ(t->textLen, kLength);
  // 50 * 2^20 is 52428800 and too small; 50 * 2^21 is 104857600, which has room for the text and
  // its terminator.
  EXPECT_EQ(t->textCap, 50u << 21);  // the first 50 * 2^k that holds it
  EXPECT_EQ(t->text[kLength - 1], u'x');
  // The terminator stands at textLen and is not counted in it.
  EXPECT_EQ(t->text[kLength], 0);
}

// A document that uses every kind of allocation: elements, child lists,
// names, attributes and their values, text growth and CDATA runs.
const std::string kAllocatingDocument =
    "<?xml version=\"1.0\"?><gpx v=\"1\"><wpt lat='1' lon=\"2\"><name>" + std::string(120, 'n') +
    "</name><desc><![CDATA[<b>]]></desc></wpt><trk><trkseg><trkpt lat=\"3\" lon=\"4\"/>"
    "</trkseg></trk></gpx>";

// Each round allows one more allocation than the round before and lets the following ones fail,
// until a read gets through. Every earlier round thus breaks off at a different point, and
// rendering and deleting the parser afterwards exercises the partial tree left there.
TEST(XmlReader, OutOfMemoryAtEveryAllocationMakesTheReadFail) {
  const auto* data = reinterpret_cast<const unsigned char*>(kAllocatingDocument.data());
  std::string complete;
  {
    // The reference tree is built before any limit is set, so it is known to be complete.
    CXmlParser parser;
    ASSERT_TRUE(parser.ParseMemory(data, kAllocatingDocument.size()));
    complete = xml_test::RenderList(parser.rootList);
  }
  bool succeeded = false;
  std::int64_t successes = 0;
  // The bound of 1000 keeps the test from looping forever should no read ever succeed.
  for (; successes < 1000 && !succeeded; ++successes) {
    xml::heap::FailAllocationsAfter(successes);
    // Made after the limit is set, so that the constructor's own allocations are counted and made
    // to fail as well.
    auto* parser = new CXmlParser();
    const bool ready = parser->IsReady();
    const bool ok = parser->ParseMemory(data, kAllocatingDocument.size());
    // A parser that is not ready may lack its root list, so the tree is rendered only after asking
    // IsReady.
    const std::string tree = ready ? xml_test::RenderList(parser->rootList) : "";
    // Deleted while allocations still fail: tearing down a partial tree must not depend on getting
    // new memory.
    delete parser;
    xml::heap::FailAllocationsAfter(-1);
    // A parser that is not ready must never report a successful read.
    EXPECT_TRUE(ready || !ok);
    if (ok) {
      // Only a read that had every allocation it asked for succeeds, and it
      // is complete.
      EXPECT_EQ(tree, complete);
      succeeded = true;
    }
  }
  EXPECT_TRUE(succeeded);
  // The loop adds one more after the successful round, so the counter stands one above the number
  // of allocations allowed in that round.
  EXPECT_GT(successes, 20);  // the document needs many allocations: each was made to fail
}

// With 0 to 3 successful allocations the constructor cannot finish, so it needs at least four.
TEST(XmlReader, ParserWithoutBuffersIsNotReady) {
  for (std::int64_t successes = 0; successes < 4; ++successes) {
    xml::heap::FailAllocationsAfter(successes);
    CXmlParser parser;
    // Lifted right after construction. The failures below then come from the parser's own state
    // and not from allocations refused during the read.
    xml::heap::FailAllocationsAfter(-1);
    EXPECT_FALSE(parser.IsReady());
    EXPECT_FALSE(parser.ParseMemory(reinterpret_cast<const unsigned char*>("<a></a>"), 7));
    EXPECT_FALSE(parser.ParseFile(u"/nonexistent"));
  }
}

// ---- the corpus ---------------------------------------------------------------

TEST(XmlReader, CorpusFiles) {
  // Has to come before the folder is walked, since a directory_iterator made for a missing folder
  // throws.
  PDGPX_SKIP_WITHOUT_CORPUS();
  // Not well-formed ones and what the forgiving reader makes of them: an
  // element left open fails the read; a file without markup is an empty
  // document; namespace errors are not looked at.
  const std::vector<std::string> failing = {
      "jenetics__jpx__GPX_invalid_extensions.gpx",
      "imker25__gpsa__invalid-01.gpx",
      "ticofab__android-gpx-parser__garminBaseCampExport-truncated.gpx",
      "ticofab__android-gpx-parser__garminBaseCampExport-noclosingtag.gpx",
  };
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PDGPX_CORPUS_DIR)) {
    if (entry.path().extension() != ".gpx") continue;
    ++files;
    const std::string name = entry.path().filename().string();
    const bool shouldFail = std::find(failing.begin(), failing.end(), name) != failing.end();
    CXmlParser parser;
    const std::u16string path = platform::Utf8ToUtf16(entry.path().string());
    EXPECT_EQ(parser.ParseFile(path.c_str()), !shouldFail) << name;
    // Ties two expectations together: one named file gives an empty tree although its read
    // succeeds, while the files in the failing list must still leave at least one element.
    const bool empty = parser.rootList->items.head == nullptr;
    EXPECT_EQ(empty, name == "cpesch__RouteConverter__analyze-broken.gpx") << name;
  }
  // Without this count an empty or half-filled folder would pass, as the loop would have little or
  // nothing to check.
  EXPECT_GT(files, 70u);
}

TEST(XmlReader, CorpusSingleQuotesAndCdata) {
  PDGPX_SKIP_WITHOUT_CORPUS();
  const std::string dir = PDGPX_CORPUS_DIR;
  {
    // Single-quoted attributes throughout.
    CXmlParser parser;
    const auto path = platform::Utf8ToUtf16(
        dir + "/NetTopologySuite__NetTopologySuite.IO.GPX__github-issue18-regression.gpx");
    ASSERT_TRUE(parser.ParseFile(path.c_str()));
    auto* gpx = static_cast<CXmlElement*>(parser.rootList->items.head);
    ASSERT_NE(gpx, nullptr);
    ASSERT_TRUE(gpx->IsName(u"gpx"));
    bool found = false;
    for (CZoObject* m = gpx->GetChildren()->items.head; m != nullptr; m = m->next) {
      auto* child = static_cast<CXmlElement*>(m);
      if (child->IsName(u"wpt")) {
        EXPECT_TRUE(child->GetAttr(u"lat"));
        // The value is read from attrValueBuffer, which GetAttr calls share, so it has to be
        // checked before the call for lon.
        EXPECT_NE(attrValueBuffer[0], 0);
        EXPECT_TRUE(child->GetAttr(u"lon"));
        found = true;
      }
    }
    // Guards against a walk that meets no wpt at all and so checks nothing.
    EXPECT_TRUE(found);
  }
  {
    // CDATA without spaces, as in <name><![CDATA[49B]]></name>: once read as
    // an element that never ended, now the text of the name.
    CXmlParser parser;
    const auto path = platform::Utf8ToUtf16(dir + "/GPSBabel__gpsbabel__route.gpx");
    ASSERT_TRUE(parser.ParseFile(path.c_str()));
    // An explicit stack of lists replaces recursion. Taking lists from the back means the elements
    // are not visited in document order, which does not matter for this search.
    std::vector<const CXmlElemList*> lists{parser.rootList};
    bool found = false;
    while (!lists.empty()) {
      const CXmlElemList* list = lists.back();
      lists.pop_back();
      for (const CZoObject* m = list->items.head; m != nullptr; m = m->next) {
        const auto* e = static_cast<const CXmlElement*>(m);
        EXPECT_NE(e->name[0], u'!');  // no CDATA section became an element
        // The null test must come before the comparison, because a std::u16string cannot be built
        // from a null pointer.
        if (e->IsName(u"name") && e->text != nullptr && std::u16string(e->text) == u"49B") {
          ASSERT_NE(e->cdataRuns(), nullptr);
          ASSERT_EQ(e->cdataRuns()->size(), 1u);
          EXPECT_EQ(e->cdataRuns()->begin()->begin, 0u);
          // The run from 0 to 3 covers all of "49B", so the whole name came from the one section.
          EXPECT_EQ(e->cdataRuns()->begin()->end, 3u);
          found = true;
        }
        if (e->children != nullptr) lists.push_back(e->children);
      }
    }
    EXPECT_TRUE(found);
  }
}

}  // namespace

namespace {

// The usual tag (a name that begins as most do, ended by '>' or a space) is
// taken straight from the input's buffer when all of it lies there, and any
// tag is read one character at a time near the end of the buffer: both
// paths must give the same tree and the same verdict for every kind of tag.
// Each document is read in blocks of one byte (every tag one character at a
// time) and in blocks large enough for the direct path, with padding after
// each tag so that the direct path is taken wherever it may be, and in
// blocks of sizes that put a block's end in and around every tag.
TEST(XmlReader, TagsReadFromTheBufferAgreeWithTagsReadCharacterByCharacter) {
  // 61 is the longest name accepted. The tag list also uses this name with one more n, which makes
  // 62 and fails.
  const std::string name61(61, 'n');
  const std::string name60(60, 'm');
  const std::vector<std::string> tags = {
      "<a>",
      "</a>",
      "<a x=\"1\">",
      "<a x=\"1\"/>",
      "<a/>",
      "<a />",
      "<trkpt lat=\"1\" lon=\"2\">",
      "</trkpt>",
      "<" + name61 + ">",
      "</" + name61 + ">",
      "<" + name61 + " x=\"1\">",
      "<" + name61 + "n>",
      "<" + name60 + ">",
      "</" + name60 + ">",
      "<a\nx=\"1\">",
      "<a\t>",
      "</a\n>",
      "</a >",
      "<a\x01>",
      "<!-- c -->",
      "<!---->",
      "<!DOCTYPE gpx>",
      "<![CDATA[x]]>",
      "<?xml version=\"1.0\"?>",
      "<?pi?>",
      "<!x>",
      "</!x>",
      "<a/b>",
      "<//>",
      "<>",
      "</>",
      "< a>",
      "<\na>",
      "<b>",
      "</b>",
      "<ele>",
      "</ele>",
  };
  // Longer than the longest tag in the list. As white space it adds no text while an element is
  // still without any, so it moves the tags about without filling the trees.
  const std::string padding(80, ' ');
  std::vector<std::string> documents;
  for (const std::string& tag : tags) {
    documents.push_back("<r>" + padding + tag + padding + "t</r>" + padding);
    // Here the tag follows <r> directly. The </a> closes what the tag opened if that was an a, and
    // is ignored as a mismatch otherwise, so both successful and failing documents come up.
    documents.push_back("<r>" + tag + padding + "</a></r>" + padding);
    // The tag comes twice inside an open a, with text between, so it is met both before and after
    // the element has text of its own.
    documents.push_back("<r><a>" + padding + tag + "x" + padding + tag + "</a></r>" + padding);
    documents.push_back("<r>" + padding + tag);  // the file ends after the tag
  }
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    // The reference for the comparison. No trees are written out here: the test demands agreement
    // between the paths, and the tables above fix the results themselves.
    const auto oneByOne = xml_test::ReadInBlocks(document, 1);
    // The longest end tag in the list, "</" with 61 characters and '>', is 64 long. Sizes 64 to 67
    // therefore just hold it, and where a block ends within a tag shifts from size to size.
    for (const std::size_t blockSize :
         {std::size_t{64}, std::size_t{65}, std::size_t{66}, std::size_t{67}, std::size_t{70},
          std::size_t{83}, std::size_t{97}, std::size_t{150},
          platform::TextModeFile::kDefaultBlockSize}) {
      const auto result = xml_test::ReadInBlocks(document, blockSize);
      EXPECT_EQ(result.ok, oneByOne.ok) << "blocks of " << blockSize;
      EXPECT_EQ(result.tree, oneByOne.tree) << "blocks of " << blockSize;
    }
  }
}

}  // namespace
