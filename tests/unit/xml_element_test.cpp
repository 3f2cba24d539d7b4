// The document model: elements, their text, attributes and lookups.
#include "xml/xml_element.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "xml/node_heap.h"
#include "xml/xml_parser.h"

namespace {

void SetAttrText(CXmlParser& parser, const std::u16string& text) {
  ASSERT_LT(text.size(), CXmlParser::kAttrTextSize);
  std::memcpy(parser.attrText, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

TEST(XmlElement, AddElementAppendsAFreshElement) {
  CXmlElemList list(nullptr);
  CXmlElement* a = list.AddElement(u"trkpt");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(list.items.head, a);
  EXPECT_EQ(list.items.tail, a);
  EXPECT_EQ(a->parentList, &list);
  EXPECT_EQ(std::u16string(a->name), u"trkpt");
  EXPECT_EQ(a->attrs.head, nullptr);
  EXPECT_EQ(a->text, nullptr);
  EXPECT_EQ(a->textLen, 0u);
  EXPECT_EQ(a->textCap, 0u);
  EXPECT_EQ(a->children, nullptr);
  EXPECT_EQ(a->userCode, 0);
  EXPECT_EQ(a->cdataRuns(), nullptr);
  CXmlElement* b = list.AddElement(u"trkpt");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(list.items.tail, b);
}

TEST(XmlElement, GetChildrenCreatesOneListOwnedByTheElement) {
  CXmlElemList list(nullptr);
  CXmlElement* a = list.AddElement(u"a");
  CXmlElemList* children = a->GetChildren();
  ASSERT_NE(children, nullptr);
  EXPECT_EQ(a->GetChildren(), children);
  EXPECT_EQ(children->owner, a);
  EXPECT_EQ(a->children, children);
}

TEST(XmlElement, LeadingSpacesAreRefused) {
  CXmlElemList list(nullptr);
  CXmlElement* e = list.AddElement(u"ele");
  EXPECT_FALSE(e->AddChar(u' '));
  EXPECT_EQ(e->text, nullptr);
  EXPECT_EQ(e->textLen, 0u);
  for (char16_t ch : std::u16string(u" 12.5  ")) e->AddChar(ch);
  EXPECT_EQ(std::u16string(e->text), u"12.5  ");
  EXPECT_EQ(e->textLen, 6u);
  EXPECT_TRUE(e->AddChar(u' '));  // spaces after the first character are kept
}

TEST(XmlElement, TextCapacityStartsAt50AndDoubles) {
  // Length reached -> capacity afterwards.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> steps = {
      {1, 50}, {50, 50}, {51, 100}, {100, 100}, {101, 200}, {201, 400}, {401, 800}, {1601, 3200}};
  CXmlElemList list(nullptr);
  CXmlElement* e = list.AddElement(u"t");
  std::u16string expected;
  for (const auto& [length, cap] : steps) {
    while (e->textLen < length) {
      const auto ch = static_cast<char16_t>(u'a' + expected.size() % 26);
      ASSERT_TRUE(e->AddChar(ch));
      expected.push_back(ch);
    }
    EXPECT_EQ(e->textCap, cap) << "at length " << length;
    EXPECT_EQ(std::u16string(e->text), expected) << "at length " << length;
    EXPECT_EQ(e->text[e->textLen], 0);
  }
}

TEST(XmlElement, ReadAttrsDecodesNamesAndValues) {
  CXmlParser parser;
  ASSERT_TRUE(parser.IsReady());
  CXmlElemList list(nullptr);
  CXmlElement* e = list.AddElement(u"wpt");
  // "caf\xC3\xA9" and the euro sign as they arrive from the file, one byte per character.
  SetAttrText(parser, u" lat=\"1\" n\u00C3\u00A9=\"caf\u00C3\u00A9 \u00E2\u0082\u00AC\"");
  e->ReadAttrs(parser);
  auto* lat = static_cast<CXmlElemAttr*>(e->attrs.head);
  ASSERT_NE(lat, nullptr);
  EXPECT_EQ(std::u16string(lat->name), u"lat");
  EXPECT_EQ(std::u16string(lat->value), u"1");
  EXPECT_EQ(lat->valueLen, 1u);
  auto* second = static_cast<CXmlElemAttr*>(lat->next);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::u16string(second->name), u"n\u00E9");
  EXPECT_EQ(std::u16string(second->value), u"caf\u00E9 \u20AC");
  EXPECT_EQ(second->valueLen, 6u);
  EXPECT_EQ(second->next, nullptr);
}

struct DecodedAttr {
  std::u16string name;
  std::u16string value;
  std::uint32_t valueLen;
  bool operator==(const DecodedAttr&) const = default;
};

// The attributes as the tokenizer and the conversion give them, pair by
// pair: what ReadAttrs must build, whichever way it takes.
std::vector<DecodedAttr> DecodeByTokenizer(CXmlParser& parser, const std::u16string& text) {
  std::vector<DecodedAttr> attrs;
  const char16_t* position = text.c_str();
  for (;;) {
    const std::int32_t consumed = parser.NextAttr(position);
    if (consumed == 0) break;
    const std::int32_t nameLen = Utf8ToWide(parser.tokName);
    std::u16string name(convBuffer, static_cast<std::size_t>(nameLen));
    const std::int32_t valueLen = Utf8ToWide(parser.tokValue);
    attrs.push_back({name.c_str(),
                     std::u16string(convBuffer, static_cast<std::size_t>(valueLen)).c_str(),
                     static_cast<std::uint32_t>(valueLen)});
    position += consumed;
  }
  return attrs;
}

std::vector<DecodedAttr> AttrsOf(const CXmlElement& element) {
  std::vector<DecodedAttr> attrs;
  for (const CZoObject* member = element.attrs.head; member != nullptr; member = member->next) {
    const auto* attr = static_cast<const CXmlElemAttr*>(member);
    attrs.push_back({attr->name, attr->value != nullptr ? attr->value : u"", attr->valueLen});
  }
  return attrs;
}

// Plain ASCII pairs are taken straight from the attribute text, all others
// through the conversion; a pair on the wrong side of that line (a byte of
// 0x80 or more, a character above 0xFF, a value the conversion cuts) would
// be stored undecoded or uncut.
TEST(XmlElement, ReadAttrsBuildsWhatTheTokenizerAndConversionGive) {
  const std::u16string long31999(31999, u'7');
  const std::u16string long32000(32000, u'8');
  const std::u16string name119(119, u'n');
  struct Case {
    const char* label;
    std::u16string text;
    std::size_t pairs;  // so that no case passes by reading nothing
  };
  const std::vector<Case> cases = {
      {"plain coordinates", u" lat=\"46.5294309\" lon=\"7.9158331\"", 2},
      {"a byte of 0x7F stays plain", u"a=\"x\u007Fy\"", 1},
      {"a lead byte in the value", u"a=\"caf\u00C3\u00A9\" b=\"2\"", 2},
      {"a lead byte in the name only", u"n\u00C3\u00A9=\"1\"", 1},
      {"a stray continuation byte is dropped", u"a=\"1\u00A92\"", 1},
      {"a four-byte sequence gives nothing", u"a=\"x\u00F0\u009F\u0098\u0080y\"", 1},
      {"a character above 0xFF is narrowed", u"a=\"x\u0141y\"", 1},
      {"a character whose low byte is 0 ends the value", u"a=\"x\u0100y\" b=\"2\"", 2},
      {"31999 characters kept whole", u"v=\"" + long31999 + u"\"", 1},
      {"32000 characters cut to 31999", u"v=\"" + long32000 + u"\" w=\"1\"", 2},
      {"a name of 119 characters", name119 + u"=\"1\"", 1},
      {"trailing spaces of a name dropped", u"lat  =\"1\" lat=\"2\"", 2},
      {"single quotes", u"lat='1.5' lon='2.5'", 2},
      {"an empty value", u"a=\"\" b=\"\u00C3\u00A9\"", 2},
      {"the loop stops at the first bad pair", u"a=\"1\" b c=\"3", 1},
  };
  CXmlParser parser;
  ASSERT_TRUE(parser.IsReady());
  for (const Case& c : cases) {
    CXmlElemList list(nullptr);
    CXmlElement* e = list.AddElement(u"trkpt");
    const std::vector<DecodedAttr> expected = DecodeByTokenizer(parser, c.text);
    ASSERT_EQ(expected.size(), c.pairs) << c.label;
    SetAttrText(parser, c.text);
    ASSERT_TRUE(e->ReadAttrsChecked(parser)) << c.label;
    EXPECT_EQ(AttrsOf(*e), expected) << c.label;
  }
}

TEST(XmlElement, ReadAttrsOnEmptyTextAddsNone) {
  CXmlParser parser;
  ASSERT_TRUE(parser.IsReady());
  CXmlElemList list(nullptr);
  CXmlElement* e = list.AddElement(u"a");
  SetAttrText(parser, u"");
  e->ReadAttrs(parser);
  EXPECT_EQ(e->attrs.head, nullptr);
}

struct LookupCase {
  const char* label;
  std::u16string name;
  bool found;
  std::u16string buffer;  // attrValueBuffer afterwards
};

TEST(XmlElement, GetAttrTable) {
  CXmlParser parser;
  ASSERT_TRUE(parser.IsReady());
  CXmlElemList list(nullptr);
  CXmlElement* e = list.AddElement(u"a");
  const std::u16string v63(63, u'x');
  const std::u16string v64(64, u'y');
  SetAttrText(parser, u"dup=\"first\" dup=\"second\" empty=\"\" v63=\"" + v63 + u"\" v64=\"" + v64 +
                          u"\" Lat=\"9\"");
  e->ReadAttrs(parser);
  const std::vector<LookupCase> cases = {
      {"first of two equal names", u"dup", true, u"first"},
      {"empty value", u"empty", true, u""},
      {"63 characters", u"v63", true, v63},
      {"64 characters keep the buffer", u"v64", false, v63},
      {"missing name empties the buffer", u"lat", false, u""},  // case-sensitive
      {"found again", u"Lat", true, u"9"},
      {"prefix of a name is no match", u"du", false, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(e->GetAttr(c.name.c_str()), c.found) << c.label;
    EXPECT_EQ(std::u16string(attrValueBuffer), c.buffer) << c.label;
  }
}

// The walk reads coordinates in place: the in-place lookup finds what
// GetAttr finds (the first of equal names, an empty value, nothing for a
// value of 64 characters or a missing name) and leaves attrValueBuffer alone.
TEST(XmlElement, ShortAttrValueFindsWhatGetAttrFinds) {
  CXmlParser parser;
  ASSERT_TRUE(parser.IsReady());
  CXmlElemList list(nullptr);
  CXmlElement* e = list.AddElement(u"a");
  const std::u16string v63(63, u'x');
  const std::u16string v64(64, u'y');
  SetAttrText(parser, u"dup=\"first\" dup=\"second\" empty=\"\" v63=\"" + v63 + u"\" v64=\"" + v64 +
                          u"\" v64=\"short\" Lat=\"9\"");
  e->ReadAttrs(parser);
  struct Case {
    const char* label;
    std::u16string name;
    const char16_t* value;  // null: not found
  };
  const Case cases[] = {
      {"first of two equal names", u"dup", u"first"},
      {"empty value", u"empty", u""},
      {"63 characters", u"v63", v63.c_str()},
      {"64 characters: not found, not the later short one", u"v64", nullptr},
      {"missing name", u"lat", nullptr},
      {"found again", u"Lat", u"9"},
      {"prefix of a name is no match", u"du", nullptr},
  };
  for (const Case& c : cases) {
    attrValueBuffer[0] = u'z';
    attrValueBuffer[1] = 0;
    const char16_t* value = e->ShortAttrValue(c.name.c_str());
    if (c.value == nullptr) {
      EXPECT_EQ(value, nullptr) << c.label;
    } else {
      ASSERT_NE(value, nullptr) << c.label;
      EXPECT_EQ(std::u16string(value), std::u16string(c.value)) << c.label;
    }
    EXPECT_EQ(std::u16string(attrValueBuffer), u"z") << c.label;
  }
  CXmlElement* bare = list.AddElement(u"b");
  EXPECT_EQ(bare->ShortAttrValue(u"lat"), nullptr);
}

TEST(XmlElement, GetAttrOnElementWithoutAttributes) {
  CXmlElemList list(nullptr);
  CXmlElement* e = list.AddElement(u"a");
  attrValueBuffer[0] = u'z';
  attrValueBuffer[1] = 0;
  EXPECT_FALSE(e->GetAttr(u"x"));
  EXPECT_EQ(attrValueBuffer[0], 0);
}

// Texts are compared two characters a step: a difference or an end at
// either character of a step, and one text a prefix of the other at an odd
// or an even length, must all be told apart from equality.
TEST(XmlElement, SameText16TellsEveryDifferenceAtEitherCharacterOfAStep) {
  const std::vector<std::u16string> texts = {
      u"",       u"t",    u"tr", u"trk", u"trkp", u"trkpt",  u"trkpT",  u"trkPt",
      u"trkseg", u"time", u"tI", u"x",   u"trks", u"trkpt ", u"trkptx", u"\u00e9le"};
  for (const auto& a : texts) {
    for (const auto& b : texts) {
      EXPECT_EQ(xml::SameText16(a.c_str(), b.c_str()), a == b)
          << "\"" << std::string(a.begin(), a.end()) << "\" vs \""
          << std::string(b.begin(), b.end()) << "\"";
    }
  }
}

TEST(XmlElement, IsNameIsExact) {
  CXmlElemList list(nullptr);
  CXmlElement* e = list.AddElement(u"trkpt");
  EXPECT_TRUE(e->IsName(u"trkpt"));
  EXPECT_FALSE(e->IsName(u"trk"));
  EXPECT_FALSE(e->IsName(u"TRKPT"));
  EXPECT_FALSE(e->IsName(u"trkpt "));
  EXPECT_FALSE(e->IsName(u""));
}

// An attribute that notes its destruction, to see the order in which a tree
// is torn down.
std::vector<std::string> teardown;

class NotedAttr : public CXmlElemAttr {
 public:
  explicit NotedAttr(std::string tag) : tag_(std::move(tag)) {}
  ~NotedAttr() override { teardown.push_back(tag_); }

 private:
  std::string tag_;
};

CXmlElement* Child(CXmlElement* parent, const char16_t* name, const char* tag) {
  CXmlElement* child = parent->GetChildren()->AddElement(name);
  child->attrs.Add(new NotedAttr(std::string(tag) + "1"));
  child->attrs.Add(new NotedAttr(std::string(tag) + "2"));
  return child;
}

TEST(XmlElement, DestructionOrderIsThatOfNestedDestructors) {
  // a { b { d, e }, c }: each element's children go last first, each with its
  // subtree, and its own attributes (last first) after its children.
  teardown.clear();
  {
    CXmlElemList root(nullptr);
    CXmlElement* a = root.AddElement(u"a");
    a->attrs.Add(new NotedAttr("a1"));
    CXmlElement* b = Child(a, u"b", "b");
    Child(b, u"d", "d");
    Child(b, u"e", "e");
    Child(a, u"c", "c");
    for (char16_t ch : std::u16string(u"text")) b->AddChar(ch);
  }
  EXPECT_EQ(teardown,
            (std::vector<std::string>{"c2", "c1", "e2", "e1", "d2", "d1", "b2", "b1", "a1"}));
}

}  // namespace

namespace {

std::vector<std::u16string> AttrPairs(const CXmlElement& e) {
  std::vector<std::u16string> pairs;
  for (CZoObject* o = e.attrs.head; o != nullptr; o = o->next) {
    const auto* a = static_cast<const CXmlElemAttr*>(o);
    pairs.push_back(std::u16string(a->name) + u"=" + std::u16string(a->value));
  }
  return pairs;
}

std::vector<const CZoObject*> Members(const CZoList& list) {
  std::vector<const CZoObject*> members;
  for (CZoObject* o = list.head; o != nullptr; o = o->next) members.push_back(o);
  return members;
}

}  // namespace

// AppendChar is what the reader calls for each character of text (AddChar is
// the same with the out-of-memory case folded in).
TEST(XmlElement, AppendCharRefusesOnlyALeadingSpace) {
  CXmlElemList list(nullptr);
  CXmlElement* e = list.AddElement(u"name");
  EXPECT_EQ(e->AppendChar(u' '), CXmlElement::Append::kRefused);
  EXPECT_EQ(e->text, nullptr);
  EXPECT_EQ(e->AppendChar(u'a'), CXmlElement::Append::kStored);
  EXPECT_EQ(e->AppendChar(u' '), CXmlElement::Append::kStored);
  EXPECT_EQ(e->AppendChar(u'b'), CXmlElement::Append::kStored);
  EXPECT_EQ(std::u16string(e->text), u"a b");
  EXPECT_EQ(e->textLen, 3u);
}

TEST(XmlElement, AppendCharTellsOutOfMemoryApartFromRefusal) {
  CXmlElemList list(nullptr);
  CXmlElement* e = list.AddElement(u"name");
  xml::heap::FailAllocationsAfter(0);
  const CXmlElement::Append result = e->AppendChar(u'a');
  xml::heap::FailAllocationsAfter(-1);
  EXPECT_EQ(result, CXmlElement::Append::kNoMemory);
  EXPECT_EQ(e->textLen, 0u);
  EXPECT_EQ(e->AppendChar(u'a'), CXmlElement::Append::kStored);
}

// The streaming reader gives each open-element slot's attributes back as
// spares and takes them again for the next element at that depth: the
// attributes must read exactly as freshly made ones, whatever was there.
TEST(XmlElement, ReadAttrsCheckedWithSparesReadsAsFreshAttributes) {
  CXmlParser parser;
  ASSERT_TRUE(parser.IsReady());
  CXmlElemList list(nullptr);
  CXmlElement* e = list.AddElement(u"trkpt");
  SetAttrText(parser,
              u" lat=\"48.123456\" lon=\"16.5\" extra=\"a long value that needs a buffer\"");
  ASSERT_TRUE(e->ReadAttrsChecked(parser));
  const std::vector<const CZoObject*> first = Members(e->attrs);

  CZoList spares;
  e->ResetForReuse(spares);
  EXPECT_EQ(e->attrs.head, nullptr);
  EXPECT_EQ(Members(spares), first) << "the attributes, in order, are the spares";

  // Same first name, a longer value; another second name; no third pair.
  SetAttrText(parser, u" lat=\"-48.1234567890123\" ele=\"7\"");
  ASSERT_TRUE(e->ReadAttrsChecked(parser, &spares));
  EXPECT_EQ(AttrPairs(*e), (std::vector<std::u16string>{u"lat=-48.1234567890123", u"ele=7"}));
  EXPECT_EQ(Members(e->attrs), (std::vector<const CZoObject*>{first[0], first[1]}))
      << "taken again, in order";
  EXPECT_EQ(Members(spares), (std::vector<const CZoObject*>{first[2]}))
      << "the unused one stays spare";
  ASSERT_TRUE(e->GetAttr(u"lat"));
  EXPECT_EQ(std::u16string(attrValueBuffer), u"-48.1234567890123");
  EXPECT_FALSE(e->GetAttr(u"lon")) << "the old name of a reused attribute is gone";

  // More pairs than spares: new attributes after the spares run out.
  e->ResetForReuse(spares);
  SetAttrText(parser, u" a=\"1\" b=\"\" c=\"3\" d=\"4\"");
  ASSERT_TRUE(e->ReadAttrsChecked(parser, &spares));
  EXPECT_EQ(AttrPairs(*e), (std::vector<std::u16string>{u"a=1", u"b=", u"c=3", u"d=4"}));
  EXPECT_EQ(spares.head, nullptr);
}

// Short values are copied in blocks of eight or four characters, the last
// block ending with the text: at every length up to the lookup's limit and
// a little beyond, a value must arrive whole, with nothing of a longer value
// held before it in the same buffer, and nothing written past its
// terminator, both into a fresh attribute, into a reused one and into
// attrValueBuffer.
TEST(XmlElement, ShortValuesOfEveryLengthArriveWhole) {
  CXmlParser parser;
  ASSERT_TRUE(parser.IsReady());
  CXmlElemList list(nullptr);
  CXmlElement* e = list.AddElement(u"trkpt");
  CZoList spares;
  // The value of length n: characters that differ from place to place.
  const auto valueOf = [](std::size_t n) {
    std::u16string value;
    for (std::size_t k = 0; k != n; ++k)
      value.push_back(static_cast<char16_t>(u'A' + (k * 7) % 26));
    return value;
  };
  // A long value first, so that a reused buffer holds other characters.
  SetAttrText(parser, u" v=\"" + std::u16string(80, u'#') + u"\"");
  ASSERT_TRUE(e->ReadAttrsChecked(parser, &spares));
  for (std::size_t n = 0; n != 72; ++n) {
    for (int reused = 0; reused != 2; ++reused) {
      if (reused == 0) {
        CXmlElemList freshList(nullptr);
        CXmlElement* fresh = freshList.AddElement(u"trkpt");
        SetAttrText(parser, u" v=\"" + valueOf(n) + u"\"");
        ASSERT_TRUE(fresh->ReadAttrsChecked(parser));
        const auto* attr = static_cast<const CXmlElemAttr*>(fresh->attrs.head);
        ASSERT_NE(attr, nullptr);
        EXPECT_EQ(std::u16string(attr->value), valueOf(n)) << "fresh, length " << n;
        continue;
      }
      e->ResetForReuse(spares);
      SetAttrText(parser, u" v=\"" + valueOf(n) + u"\"");
      ASSERT_TRUE(e->ReadAttrsChecked(parser, &spares));
      const auto* attr = static_cast<const CXmlElemAttr*>(e->attrs.head);
      ASSERT_NE(attr, nullptr);
      EXPECT_EQ(attr->valueLen, n);
      EXPECT_EQ(std::u16string(attr->value), valueOf(n)) << "reused, length " << n;
      std::fill(std::begin(attrValueBuffer), std::end(attrValueBuffer), u'*');
      EXPECT_EQ(e->GetAttr(u"v"), n < 64) << "length " << n;
      if (n < 64) {
        EXPECT_EQ(std::u16string(attrValueBuffer), valueOf(n)) << "looked up, length " << n;
        EXPECT_EQ(attrValueBuffer[n + 1], u'*') << "nothing past the terminator, length " << n;
      }
    }
  }
}

TEST(XmlElement, ReadAttrsCheckedIsFalseWhenOutOfMemoryAndKeepsWhatWasBuilt) {
  CXmlParser parser;
  ASSERT_TRUE(parser.IsReady());
  CXmlElemList list(nullptr);
  CXmlElement* e = list.AddElement(u"wpt");
  SetAttrText(parser, u" lat=\"1\" lon=\"2\"");
  xml::heap::FailAllocationsAfter(0);
  const bool read = e->ReadAttrsChecked(parser);
  xml::heap::FailAllocationsAfter(-1);
  EXPECT_FALSE(read);
  SetAttrText(parser, u" lat=\"1\" lon=\"2\"");
  EXPECT_TRUE(e->ReadAttrsChecked(parser));
  EXPECT_TRUE(e->GetAttr(u"lon"));
}

// An element reused for the next one at the same depth must carry nothing of
// its last use but its name (the caller's) and buffers kept for speed.
TEST(XmlElement, ResetForReuseLeavesAnEmptyElement) {
  CXmlParser parser;
  ASSERT_TRUE(parser.IsReady());
  CXmlElemList list(nullptr);
  CXmlElement* e = list.AddElement(u"trkpt");
  SetAttrText(parser, u" lat=\"1\"");
  ASSERT_TRUE(e->ReadAttrsChecked(parser));
  ASSERT_NE(e->GetChildren()->AddElement(u"ele"), nullptr);
  for (char16_t ch : std::u16string(u"text"))
    ASSERT_EQ(e->AppendChar(ch), CXmlElement::Append::kStored);
  ASSERT_EQ(e->AppendCdataChar(u'c'), CXmlElement::Append::kStored);
  e->userCode = 2;

  CZoList spares;
  e->ResetForReuse(spares);
  EXPECT_EQ(std::u16string(e->name), u"trkpt");
  EXPECT_EQ(e->attrs.head, nullptr);
  EXPECT_EQ(e->children, nullptr);
  EXPECT_EQ(e->textLen, 0u);
  EXPECT_TRUE(e->text == nullptr || e->text[0] == 0);
  EXPECT_EQ(e->cdataRuns(), nullptr);
  EXPECT_EQ(e->userCode, 0);
  EXPECT_FALSE(e->GetAttr(u"lat"));
  EXPECT_NE(spares.head, nullptr);
  // Text after a reuse starts afresh: a leading space is refused again.
  EXPECT_EQ(e->AppendChar(u' '), CXmlElement::Append::kRefused);
}
