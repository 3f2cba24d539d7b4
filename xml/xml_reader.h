// The XML file reader: one pass over a text-mode file, in document order.
//
// What it accepts (a small, forgiving reader made for GPX files):
//  - start tags, end tags, empty-element tags, comments, processing
//    instructions (the XML declaration among them), CDATA sections, and other
//    markup that begins with '!' (skipped up to the next '>');
//  - a file is refused when it ends inside a tag name, a comment, a
//    processing instruction, a CDATA section or other markup, or with an
//    element still open; when a tag name reaches 62 characters; when one start
//    tag's attribute text reaches 250000 characters; when a slash in a tag
//    name is not followed by '>', or '/>' has no name before it; when an end
//    tag has a space after its name;
//  - a stray or mismatched end tag changes nothing (the element stays open);
//  - '<' always begins a tag, also inside attribute text;
//  - characters below 32 other than line breaks are dropped everywhere except
//    directly after a slash in attribute text; line breaks become spaces; a
//    Ctrl-Z (0x1A) ends the file; every byte is one character (0..255);
//  - in a tag name, a tab, line feed or carriage return ends the name of a
//    start tag (and of markup beginning with '!' or '?') as a space does, so
//    that `<trkpt` on a line of its own is followed by its attributes and
//    `<d` + line break + `/>` is an element ended at once; before the first
//    character of a name, and anywhere in an end tag, they are passed over
//    (`</trkpt` + line break + `>` ends the element); other characters below
//    32 are passed over in every tag name;
//  - text outside elements is dropped, and an element's text never begins
//    with a space;
//  - an empty-element tag without attribute text and without a space before
//    its slash leaves no trace.
// Nothing is decoded here: names and text are the file's bytes. Attribute
// text is handed over raw, once per start tag (CXmlParser::NextAttr and
// Utf8ToWide turn it into names and values).
//
// The reader is one template over what is done with the elements (an
// ElementBuilder, below), so that building the whole tree
// (CXmlParser::ParseFile, in xml_reader.cpp) and the import's walk as the
// file is read (gpx/gpx_stream) follow exactly the same rules.
//
// Iterative throughout, so any depth of nesting reads on a small stack.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>

#include "platform/byte_scan.h"
#include "platform/text_file.h"
#include "xml/char_scan.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"

namespace xml::reader {

inline constexpr std::uint32_t kTagNameLimit = 62;  // a tag name reaching this length fails
inline constexpr std::uint32_t kAttrTextLimit =
    250000;  // attribute text reaching this length fails

// What every builder does alike with its innermost open element: the name
// test of an end tag and the text, each false only when out of memory.
class BuilderBase {
 public:
  bool HasCurrent() const noexcept { return current_ != nullptr; }
  bool CurrentIs(const char16_t* name) const noexcept { return current_->IsName(name); }

  bool AppendText(const unsigned char* begin, const unsigned char* end) noexcept {
    return current_->AppendText(begin, end) != CXmlElement::Append::kNoMemory;
  }
  bool AppendChar(char16_t ch) noexcept {
    return current_->AppendChar(ch) != CXmlElement::Append::kNoMemory;
  }
  bool AppendCdataChar(char16_t ch) noexcept {
    return current_->AppendCdataChar(ch) != CXmlElement::Append::kNoMemory;
  }
  // Whole elements taken from the buffer by the builder itself, with the
  // same result as reading them tag by tag: none here.
  static bool ReadWholeElements(const unsigned char*& /*pos*/,
                                const unsigned char* /*limit*/) noexcept {
    return true;
  }

 protected:
  CXmlElement* current_ = nullptr;  // innermost open element
};

// What the reader asks of its builder. Every bool is false to stop the read
// with failure (out of memory, or the builder's own reason); none throws.
template <class B>
concept ElementBuilder = requires(B& builder, const B& seen, const char16_t* name,
                                  std::uint32_t length, bool attrTextFollows, CXmlParser& parser,
                                  const unsigned char* text, const unsigned char*& bytePos,
                                  char16_t ch) {
  // An element is open; the innermost one is `name`.
  { seen.HasCurrent() }
  noexcept->std::same_as<bool>;
  { seen.CurrentIs(name) }
  noexcept->std::same_as<bool>;
  // A new element, child of the current one (top-level when none), becomes
  // current; `name` holds `length` characters and its terminator (and can
  // be read for kTagNameLimit + 1 characters);
  // attrTextFollows when its start tag's attribute text is still to come
  // (the next EndStartTag may be its own).
  { builder.Open(name, length, attrTextFollows) }
  noexcept->std::same_as<bool>;
  // The current element's start tag ended: its attribute text is in
  // parser.attrText, terminated.
  { builder.EndStartTag(parser) }
  noexcept->std::same_as<bool>;
  { builder.Close() }
  noexcept->std::same_as<bool>;  // the current element ends
  { seen.KeepsText() }
  noexcept->std::same_as<bool>;  // its text is wanted
  // Text: none below 32 and no '<' (a leading space of an empty text is the
  // builder's to refuse), as a run, one character, or one of a CDATA section.
  { builder.AppendText(text, text) }
  noexcept->std::same_as<bool>;
  { builder.AppendChar(ch) }
  noexcept->std::same_as<bool>;
  { builder.AppendCdataChar(ch) }
  noexcept->std::same_as<bool>;
  // After a '<' in content: whole elements that the builder takes from the
  // buffer [pos, limit) itself, if any, with pos moved past them.
  { builder.ReadWholeElements(bytePos, text) }
  noexcept->std::same_as<bool>;
};

// Why a reading stopped short of the end (Reader::stop()): one of the
// reader's own rules, or its builder's answer (out of memory, or the
// builder's own reason).
enum class Stop : std::uint8_t {
  kNone,           // read to the end, or not read yet
  kOpenAtEnd,      // the end of the file with an element still open
  kEndInMarkup,    // the end of the file inside a tag, comment, instruction or CDATA
  kTagNameLimit,   // a tag name reached kTagNameLimit characters
  kAttrTextLimit,  // a start tag's attribute text reached kAttrTextLimit characters
  kSlashInName,    // a '/' in a tag name without '>' after it, or "/>" without a name
  kSpaceInEndTag,  // a space after an end tag's name
  kBuilder,        // the builder said no
};

template <ElementBuilder Builder>
class Reader {
 public:
  Reader(CXmlParser& parser, platform::TextModeFile& input, Builder& builder) noexcept
      : parser_(parser), input_(input), builder_(builder) {}

  // True when the input was read to its end with no element left open (an
  // empty input included).
  bool Run() noexcept {
    if (!input_.Fill()) return true;  // an empty file is an empty document
    for (;;) {
      if (!ScanRun()) return Stopped(Stop::kBuilder);
      const char32_t ch = input_.Next();
      if (ch == kEnd) return !builder_.HasCurrent() || Stopped(Stop::kOpenAtEnd);
      if (!Character(ch)) return Stopped(Stop::kBuilder);
    }
  }

  // Why Run answered false; Stop::kNone after a true.
  Stop stop() const noexcept { return stop_; }

 private:
  static constexpr char32_t kEnd = platform::TextModeFile::kEnd;

  // Notes the first reason a reading stops for (a reason noted deeper down
  // stays), and answers false.
  bool Stopped(Stop reason) noexcept {
    if (stop_ == Stop::kNone) stop_ = reason;
    return false;
  }

  // The fast part: a run of characters that the rules treat alike, taken
  // straight from the input's buffer. Stops before any character that needs
  // a closer look, or at the end of the buffer; Character handles the rest.
  bool ScanRun() noexcept {
    const unsigned char* pos = input_.Pos();
    const unsigned char* const limit = input_.Limit();
    if (pos == limit) return true;
    if (!builder_.HasCurrent() || (!attrMode_ && !builder_.KeepsText())) {
      // Nothing but '<' has an effect here; it often comes at once, one tag
      // right after another.
      if (*pos != '<') input_.Advance(platform::Find(pos, limit, '<'));
      return true;
    }
    if (!attrMode_) {
      const unsigned char* end = xml::scan::RunEnd<xml::scan::Run::kText>(pos, limit);
      input_.Advance(end);
      return end == pos || builder_.AppendText(pos, end);
    }
    // Up to the limit of the attribute text.
    const std::uint32_t room = kAttrTextLimit - attrLen_;
    const unsigned char* const stop =
        static_cast<std::size_t>(limit - pos) >= room ? pos + room : limit;
    const unsigned char* end = xml::scan::RunEnd<xml::scan::Run::kAttr>(pos, stop);
    // attrText has room past the limit for the spill.
    static_assert(CXmlParser::kAttrTextSize >= kAttrTextLimit + xml::scan::kWidenSpill + 1);
    xml::scan::WidenPadded(pos, end, parser_.attrText + attrLen_);
    attrLen_ += static_cast<std::uint32_t>(end - pos);
    input_.Advance(end);
    return attrLen_ < kAttrTextLimit || Stopped(Stop::kAttrTextLimit);
  }

  // One character, by the first rule that applies.
  bool Character(char32_t ch) noexcept {
    if (ch < 32) {
      if (ch != '\n' && ch != '\r') return true;
      ch = ' ';
    }
    if (ch == '<') return ReadTag();
    if (!builder_.HasCurrent()) return true;  // text outside the elements is dropped
    if (!attrMode_) return !builder_.KeepsText() || builder_.AppendChar(static_cast<char16_t>(ch));
    return AttrTextChar(ch);
  }

  // One character of a start tag's attribute text (attribute mode on).
  bool AttrTextChar(char32_t ch) noexcept {
    if (ch == '/') {
      const char32_t c = input_.Next();
      if (c == '>') return EndStartTag() && builder_.Close();
      return AppendAttrText('/') && AppendAttrText(c);
    }
    if (ch == '>') return EndStartTag();
    return AppendAttrText(ch);
  }

  bool AppendAttrText(char32_t ch) noexcept {
    parser_.attrText[attrLen_++] = static_cast<char16_t>(ch);
    return attrLen_ < kAttrTextLimit || Stopped(Stop::kAttrTextLimit);
  }

  bool EndStartTag() noexcept {
    parser_.attrText[attrLen_] = 0;
    attrLen_ = 0;
    attrMode_ = false;
    return builder_.EndStartTag(parser_);
  }

  // After a less-than sign. The usual tag, whose name begins as most do and
  // is ended by '>' or a space, is taken straight from the buffer when all
  // of it lies there; any other, and one near the end of the buffer, is
  // read one character at a time, with the same result.
  bool ReadTag() noexcept {
    if (!attrMode_) {
      const unsigned char* resume = input_.Pos();
      if (!builder_.ReadWholeElements(resume, input_.Limit())) return false;
      if (resume != input_.Pos()) {
        input_.Advance(resume);
        return true;
      }
    }
    const unsigned char* const pos = input_.Pos();
    if (static_cast<std::size_t>(input_.Limit() - pos) > kTagNameLimit + 2) {
      const bool endTag = *pos == '/';
      const unsigned char* const name = endTag ? pos + 1 : pos;
      if (const unsigned char* const end = UsualNameEnd(name)) {
        xml::scan::WidenPadded(name, end, name_);  // name_ has room for the spill
        nameLen_ = static_cast<std::uint32_t>(end - name);
        input_.Advance(end + 1);
        return *end == '>' ? NameEndedByGreaterThan(endTag) : NameEndedBySpace(endTag);
      }
    }
    return ReadTagCharByChar();
  }

  // Where the usual name at `name` ends (at its '>' or space), or null for
  // any other: one that begins with '!', '/', '>' or a character up to 32,
  // reaches its limit, or ends in another way.
  static const unsigned char* UsualNameEnd(const unsigned char* name) noexcept {
    const unsigned char first = *name;
    if (first <= ' ' || first == '>' || first == '/' || first == '!') return nullptr;
    const unsigned char* const end =
        xml::scan::RunEnd<xml::scan::Run::kName>(name + 1, name + kTagNameLimit);
    if (end == name + kTagNameLimit || (*end != '>' && *end != ' ')) return nullptr;
    return end;
  }

  bool ReadTagCharByChar() noexcept {
    char32_t c = input_.Next();
    const bool endTag = c == '/';
    if (endTag) c = input_.Next();
    nameLen_ = 0;
    if (c > ' ' && c < 256 && c != '>' && c != '/' && c != '!') {
      // The usual name: taken straight from the buffer up to its end. The
      // scan stops at every byte up to 32, so the loop below decides what a
      // tab or line break there means, also when the name runs on into the
      // next block.
      name_[nameLen_++] = static_cast<char16_t>(c);
      const unsigned char* pos = input_.Pos();
      const unsigned char* const limit = input_.Limit();
      const std::size_t room = kTagNameLimit - nameLen_;
      const unsigned char* const stop =
          static_cast<std::size_t>(limit - pos) > room ? pos + room : limit;
      const unsigned char* end = xml::scan::RunEnd<xml::scan::Run::kName>(pos, stop);
      xml::scan::WidenPadded(pos, end, name_ + nameLen_);
      nameLen_ += static_cast<std::uint32_t>(end - pos);
      input_.Advance(end);
      if (nameLen_ == kTagNameLimit) return Stopped(Stop::kTagNameLimit);
      c = input_.Next();
    }
    for (;; c = input_.Next()) {
      if (c == kEnd) return Stopped(Stop::kEndInMarkup);
      if (c < 32) {
        // A start tag written one attribute per line: the line break ends
        // the name. Before a name, and in an end tag, it is passed over.
        if (!endTag && nameLen_ != 0 && IsTabOrLineBreak(c)) return NameEndedBySpace(false);
        continue;
      }
      if (c == ' ') return NameEndedBySpace(endTag);
      if (c == '>') return NameEndedByGreaterThan(endTag);
      if (c == '/') {
        // An empty-element tag without attribute text leaves no trace.
        return (input_.Next() == '>' && nameLen_ != 0) || Stopped(Stop::kSlashInName);
      }
      name_[nameLen_++] = static_cast<char16_t>(c);
      if (nameLen_ == kTagNameLimit) return Stopped(Stop::kTagNameLimit);
      if (!endTag && name_[0] == '!') {
        if (NameIs(u"!--", 3)) return SkipComment();
        if (NameIs(u"![CDATA[", 8)) return ReadCdata();
      }
    }
  }

  static bool IsTabOrLineBreak(char32_t c) noexcept { return c == '\t' || c == '\n' || c == '\r'; }

  bool NameIs(const char16_t* opening, std::uint32_t length) const noexcept {
    return nameLen_ == length && std::memcmp(name_, opening, length * sizeof(char16_t)) == 0;
  }

  bool NameEndedByGreaterThan(bool endTag) noexcept {
    name_[nameLen_] = 0;
    // Attribute mode and the attribute text are left as they are.
    if (!endTag) return builder_.Open(name_, nameLen_, attrMode_);
    // A stray or mismatched end tag changes nothing.
    if (builder_.HasCurrent() && builder_.CurrentIs(name_)) return builder_.Close();
    return true;
  }

  bool NameEndedBySpace(bool endTag) noexcept {
    name_[nameLen_] = 0;
    if (endTag) return Stopped(Stop::kSpaceInEndTag);
    if (name_[0] == '!') return SkipToGreaterThan();
    if (name_[0] == '?') return SkipProcessingInstruction();
    if (!builder_.Open(name_, nameLen_, true)) return false;
    attrMode_ = true;
    attrLen_ = 0;
    return true;
  }

  // After "<!--": ends at a greater-than sign that follows exactly two
  // hyphens (characters below 32 not counting either way).
  bool SkipComment() noexcept {
    int hyphens = 0;
    for (;;) {
      const char32_t c = input_.Next();
      if (c == kEnd) return Stopped(Stop::kEndInMarkup);
      if (c < 32) continue;
      if (c == '-') {
        ++hyphens;
      } else if (c == '>') {
        if (hyphens == 2) return true;
      } else {
        hyphens = 0;
      }
    }
  }

  bool SkipToGreaterThan() noexcept {
    for (;;) {
      const char32_t c = input_.Next();
      if (c == kEnd) return Stopped(Stop::kEndInMarkup);
      if (c == '>') return true;
    }
  }

  bool SkipProcessingInstruction() noexcept {
    for (;;) {
      char32_t c = input_.Next();
      if (c == kEnd) return Stopped(Stop::kEndInMarkup);
      if (c != '?') continue;
      c = input_.Next();  // the question mark's lookahead, not looked at again
      if (c == kEnd) return Stopped(Stop::kEndInMarkup);
      if (c == '>') return true;
    }
  }

  // After "<![CDATA[": every character up to "]]>" is text of the current
  // element, none of it markup.
  bool ReadCdata() noexcept {
    int brackets = 0;  // closing brackets held back: they may begin "]]>"
    for (;;) {
      const char32_t c = input_.Next();
      if (c == kEnd) return Stopped(Stop::kEndInMarkup);
      if (c == ']') {
        if (brackets < 2) {
          ++brackets;
          continue;
        }
        if (!CdataChar(']')) return false;  // the first of three or more
        continue;
      }
      if (c == '>' && brackets == 2) return true;
      for (; brackets > 0; --brackets) {
        if (!CdataChar(']')) return false;
      }
      if (!CdataChar(c)) return false;
    }
  }

  // A character of a CDATA section, under the rules of other text: line
  // breaks become spaces, other characters below 32 are dropped, a leading
  // space is refused. It goes to the current element in either mode.
  bool CdataChar(char32_t c) noexcept {
    if (c < 32) {
      if (c != '\n' && c != '\r') return true;
      c = ' ';
    }
    if (!builder_.HasCurrent() || !builder_.KeepsText()) return true;
    return builder_.AppendCdataChar(static_cast<char16_t>(c));
  }

  CXmlParser& parser_;
  platform::TextModeFile& input_;
  Builder& builder_;
  bool attrMode_ = false;
  Stop stop_ = Stop::kNone;
  std::uint32_t attrLen_ = 0;
  char16_t name_[kTagNameLimit + 1 + xml::scan::kWidenSpill] = {};  // with room for the spill
  std::uint32_t nameLen_ = 0;
};

}  // namespace xml::reader
