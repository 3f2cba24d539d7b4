// The file reader: one pass over the file, one character at a time, building
// the element tree under the parser's root list. Iterative throughout, so any
// depth of nesting reads on a small stack.
#include <cstring>

#include "platform/text_file.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"

namespace {

using platform::TextModeFile;

constexpr char32_t kEnd = TextModeFile::kEnd;
constexpr std::uint32_t kTagNameLimit = 62;      // a tag name reaching this length fails
constexpr std::uint32_t kAttrTextLimit = 250000; // attribute text reaching this length fails

constexpr char16_t kCommentOpening[] = u"!--";
constexpr char16_t kCdataOpening[] = u"![CDATA[";
constexpr std::uint32_t kCommentOpeningLen = 3;
constexpr std::uint32_t kCdataOpeningLen = 8;

class Reader {
 public:
  Reader(CXmlParser& parser, TextModeFile& input)
      : parser_(parser), input_(input), list_(parser.rootList) {}

  bool Run() noexcept {
    char32_t ch = input_.Next();
    if (ch == kEnd) return true;  // an empty file is an empty document
    for (;; ch = input_.Next()) {
      if (ch == kEnd) return current_ == nullptr;
      if (ch < 32) {
        if (ch != '\n' && ch != '\r') continue;
        ch = ' ';
      }
      if (ch == '<') {
        if (!ReadTag()) return false;
      } else if (current_ == nullptr) {
        // Text outside the elements is dropped.
      } else if (!attrMode_) {
        // Most of these are the indentation between tags, refused by an
        // element without text; the check is AppendChar's own, done early.
        if (ch == ' ' && current_->textLen == 0) continue;
        if (current_->AppendChar(static_cast<char16_t>(ch)) == CXmlElement::Append::kNoMemory) {
          return false;
        }
      } else if (!AttrTextChar(ch)) {
        return false;
      }
    }
  }

 private:
  // One character of a start tag's attribute text (attribute mode on).
  bool AttrTextChar(char32_t ch) noexcept {
    if (ch == '/') {
      const char32_t c = input_.Next();
      if (c == '>') {
        if (!EndStartTag()) return false;
        MoveUp();
        return true;
      }
      return AppendAttrText('/') && AppendAttrText(c);
    }
    if (ch == '>') return EndStartTag();
    return AppendAttrText(ch);
  }

  bool AppendAttrText(char32_t ch) noexcept {
    parser_.attrText[attrLen_++] = static_cast<char16_t>(ch);
    return attrLen_ < kAttrTextLimit;
  }

  bool EndStartTag() noexcept {
    parser_.attrText[attrLen_] = 0;
    const bool read = current_->ReadAttrsChecked(parser_);
    attrLen_ = 0;
    attrMode_ = false;
    return read;
  }

  // After a less-than sign.
  bool ReadTag() noexcept {
    char32_t c = input_.Next();
    const bool endTag = c == '/';
    if (endTag) c = input_.Next();
    nameLen_ = 0;
    for (;; c = input_.Next()) {
      if (c == kEnd) return false;
      if (c < 32) continue;
      if (c == ' ') return NameEndedBySpace(endTag);
      if (c == '>') return NameEndedByGreaterThan(endTag);
      if (c == '/') {
        // An empty-element tag without attribute text leaves no trace.
        return input_.Next() == '>' && nameLen_ != 0;
      }
      name_[nameLen_++] = static_cast<char16_t>(c);
      if (nameLen_ == kTagNameLimit) return false;
      if (!endTag && name_[0] == '!') {
        if (NameIs(kCommentOpening, kCommentOpeningLen)) return SkipComment();
        if (NameIs(kCdataOpening, kCdataOpeningLen)) return ReadCdata();
      }
    }
  }

  bool NameIs(const char16_t* opening, std::uint32_t length) const noexcept {
    return nameLen_ == length && std::memcmp(name_, opening, length * sizeof(char16_t)) == 0;
  }

  bool NameEndedByGreaterThan(bool endTag) noexcept {
    name_[nameLen_] = 0;
    if (!endTag) return CreateElement();
    // A stray or mismatched end tag changes nothing.
    if (current_ != nullptr && current_->IsName(name_)) MoveUp();
    return true;
  }

  bool NameEndedBySpace(bool endTag) noexcept {
    name_[nameLen_] = 0;
    if (endTag) return false;
    if (name_[0] == '!') return SkipToGreaterThan();
    if (name_[0] == '?') return SkipProcessingInstruction();
    if (!CreateElement()) return false;
    attrMode_ = true;
    attrLen_ = 0;
    return true;
  }

  bool CreateElement() noexcept {
    if (current_ != nullptr) {
      list_ = current_->GetChildren();
      if (list_ == nullptr) return false;
    }
    CXmlElement* element = list_->AddElement(name_);
    if (element == nullptr) return false;
    current_ = element;
    return true;
  }

  void MoveUp() noexcept {
    current_ = list_->owner;
    list_ = current_ != nullptr ? current_->parentList : parser_.rootList;
  }

  // After "<!--": ends at a greater-than sign that follows exactly two
  // hyphens (characters below 32 not counting either way).
  bool SkipComment() noexcept {
    int hyphens = 0;
    for (;;) {
      const char32_t c = input_.Next();
      if (c == kEnd) return false;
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
      if (c == kEnd) return false;
      if (c == '>') return true;
    }
  }

  bool SkipProcessingInstruction() noexcept {
    for (;;) {
      char32_t c = input_.Next();
      if (c == kEnd) return false;
      if (c != '?') continue;
      c = input_.Next();  // the question mark's lookahead, not looked at again
      if (c == kEnd) return false;
      if (c == '>') return true;
    }
  }

  // After "<![CDATA[": every character up to "]]>" is text of the current
  // element, none of it markup.
  bool ReadCdata() noexcept {
    int brackets = 0;  // closing brackets held back: they may begin "]]>"
    for (;;) {
      const char32_t c = input_.Next();
      if (c == kEnd) return false;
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
  // space is refused.
  bool CdataChar(char32_t c) noexcept {
    if (c < 32) {
      if (c != '\n' && c != '\r') return true;
      c = ' ';
    }
    if (current_ == nullptr) return true;
    return current_->AppendCdataChar(static_cast<char16_t>(c)) != CXmlElement::Append::kNoMemory;
  }

  CXmlParser& parser_;
  TextModeFile& input_;
  CXmlElement* current_ = nullptr;  // innermost open element
  CXmlElemList* list_;              // the list that holds current_, or the root list
  bool attrMode_ = false;
  std::uint32_t attrLen_ = 0;
  char16_t name_[64] = {};
  std::uint32_t nameLen_ = 0;
};

}  // namespace

bool CXmlParser::Parse(TextModeFile& input) noexcept {
  if (!IsReady()) return false;
  Reader reader(*this, input);
  return reader.Run();
}

bool CXmlParser::ParseFile(const char16_t* path) noexcept {
  if (!IsReady()) return false;
  TextModeFile input;
  if (!input.Open(path)) return false;
  return Parse(input);
}

bool CXmlParser::ParseMemory(const unsigned char* data, std::size_t size) noexcept {
  TextModeFile input;
  input.OpenMemory(data, size);
  return Parse(input);
}
