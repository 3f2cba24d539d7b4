// The nodes of the element tree: elements with their name, attributes, text
// and child list, and attributes with their decoded name and value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xml/char_scan.h"
#include "xml/zo_list.h"

class CXmlParser;
class CXmlElement;

namespace xml {

// Exact comparison of two NUL-terminated 16-bit texts, terminators included.
// Two characters a step (a character equal in both and not NUL has one
// after it in both), so the names of a GPX file take one or two steps.
inline bool SameText16(const char16_t* a, const char16_t* b) {
  for (;; a += 2, b += 2) {
    if (a[0] != b[0]) return false;
    if (a[0] == 0) return true;
    if (a[1] != b[1]) return false;
    if (a[1] == 0) return true;
  }
}

// Characters of an element's text that came from CDATA sections, as a
// half-open index range into `text`.
struct CdataRun {
  std::uint32_t begin;
  std::uint32_t end;
};

// The CDATA runs of one element: ascending, non-overlapping, adjacent runs
// merged.
class CdataRuns {
 public:
  CdataRuns() = default;
  CdataRuns(const CdataRuns&) = delete;
  CdataRuns& operator=(const CdataRuns&) = delete;
  ~CdataRuns();

  const CdataRun* begin() const { return runs_; }
  const CdataRun* end() const { return runs_ + size_; }
  std::size_t size() const { return size_; }

  // Marks the character at `index` (always the next after the last one
  // stored) as a CDATA character. False when out of memory.
  bool Mark(std::uint32_t index) noexcept;

 private:
  CdataRun* runs_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
};

}  // namespace xml

class CXmlElement : public CZoObject {
 public:
  char16_t* name = nullptr;
  CZoList attrs;             // of CXmlElemAttr, in the order of the start tag
  char16_t* text = nullptr;  // null until the first character; null reads as ""
  std::uint32_t textLen = 0;
  std::uint32_t textCap = 0;           // 0, then 50, doubling; room for textCap + 4 characters
  CXmlElemList* parentList = nullptr;  // the list that holds this element (not owned)
  CXmlElemList* children = nullptr;    // created by GetChildren
  std::int32_t userCode = 0;           // the tree's consumer's, never touched by the reader

  explicit CXmlElement(CXmlElemList* parentList) : parentList(parentList) {}
  ~CXmlElement() override;  // frees the whole subtree, at any depth, without recursion

  // The child list, created on first use; null only when out of memory.
  CXmlElemList* GetChildren();
  // Adds one attribute for each name and value pair of parser.attrText.
  void ReadAttrs(CXmlParser& parser);
  // Appends one character to the text; false, storing nothing, for a space
  // while the text is empty (and when out of memory).
  bool AddChar(char16_t ch);
  // True when an attribute `name` exists and its value is shorter than 64
  // characters; the value is then in attrValueBuffer.
  bool GetAttr(const char16_t* name);
  // The same lookup read in place, for callers that only read the value:
  // the value (empty when the attribute has none) of the first attribute
  // `name` when it is shorter than 64 characters; null otherwise. Leaves
  // attrValueBuffer alone.
  // Inline, so that a literal name is compared as a constant.
  const char16_t* ShortAttrValue(const char16_t* name) const noexcept;
  static constexpr std::uint32_t kLookupValueLimit = 64;  // both look-ups take only shorter values
  // Exact, case-sensitive comparison with the element's name.
  // Inline: it runs several times for every element.
  bool IsName(const char16_t* other) const { return xml::SameText16(name, other); }
  // Characters of `text` that came from CDATA sections; null when none was
  // stored (the usual case).
  const xml::CdataRuns* cdataRuns() const { return cdata_; }

  // What the file reader needs beyond the public operations above.
  enum class Append { kStored, kRefused, kNoMemory };
  // Characters of room beyond textCap, the terminator's among them.
  static constexpr std::uint32_t kTextSpareChars = 4;
  // AddChar with the out-of-memory case told apart. Inline: it runs for
  // every character of text.
  Append AppendChar(char16_t ch) noexcept {
    if (textLen == 0 && ch == u' ') return Append::kRefused;
    if (textLen >= textCap && !GrowText(1)) return Append::kNoMemory;
    text[textLen++] = ch;
    text[textLen] = 0;
    return Append::kStored;
  }
  // AppendChar of each byte of [begin, end) as the character of that value,
  // in one step: the same text, grown once.
  Append AppendText(const unsigned char* begin, const unsigned char* end) noexcept {
    if (textLen == 0) {
      while (begin != end && *begin == ' ') ++begin;
      if (begin == end) return Append::kRefused;
    }
    const auto count = static_cast<std::size_t>(end - begin);
    if (count > textCap - textLen && !GrowText(count)) return Append::kNoMemory;
    if (textCap - textLen - count + kTextSpareChars >= xml::scan::kWidenSpill + 1) {
      xml::scan::WidenPadded(begin, end, text + textLen);  // the buffer has room for the spill
    } else {
      xml::scan::Widen(begin, end, text + textLen);
    }
    textLen += static_cast<std::uint32_t>(count);
    text[textLen] = 0;
    return Append::kStored;
  }
  // AppendChar of a CDATA character, recorded in cdataRuns().
  Append AppendCdataChar(char16_t ch) noexcept;
  // ReadAttrs; false when any allocation failed (what could be built stays).
  // With `spares`, attributes are taken from there before new ones are made,
  // keeping their name when it is the same and their value's buffer when it
  // is large enough.
  bool ReadAttrsChecked(CXmlParser& parser, CZoList* spares = nullptr) noexcept;
  // One attribute added after the others, its name and value the given
  // characters (decoded already), taken from `spares` first as above. False
  // when out of memory (an attribute whose name could be had stays, with no
  // value).
  bool AddAttrChecked(const char16_t* attrName, std::size_t nameLen, const char16_t* value,
                      std::uint32_t valueLen, CZoList* spares = nullptr) noexcept;
  // Makes the element empty again for another use, as a reader that keeps
  // only the open elements does: no attributes (moved to `spares`, for the
  // next ReadAttrsChecked), no children, no text (its buffer kept when
  // small), role 0. The name is left to the caller.
  void ResetForReuse(CZoList& spares) noexcept;

  // Nodes come from a pool of fixed-size blocks; null when out of memory.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block, std::size_t size) noexcept;

 private:
  // Room for `more` characters beyond textLen; false when out of memory.
  bool GrowText(std::size_t more) noexcept;
  void ReleaseOwnData() noexcept;  // name, text and CDATA runs
  static void DestroyDescendants(CXmlElement* top) noexcept;

  xml::CdataRuns* cdata_ = nullptr;
};

class CXmlElemAttr : public CZoObject {
 public:
  char16_t* name = nullptr;
  char16_t* value = nullptr;  // null only when its copy could not be allocated
  std::uint32_t valueLen = 0;
  std::uint32_t valueCap = 0;  // characters `value` has room for, its terminator not counted

  CXmlElemAttr() = default;
  ~CXmlElemAttr() override;

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block, std::size_t size) noexcept;
};

inline const char16_t* CXmlElement::ShortAttrValue(const char16_t* attrName) const noexcept {
  for (CZoObject* member = attrs.head; member != nullptr; member = CZoList::GetNext(member)) {
    const auto* attr = static_cast<const CXmlElemAttr*>(member);
    if (!xml::SameText16(attr->name, attrName)) continue;
    if (attr->valueLen >= kLookupValueLimit) return nullptr;
    return attr->value != nullptr ? attr->value : u"";
  }
  return nullptr;
}

// The value found by the last successful GetAttr (only values under 64
// characters are copied).
extern char16_t attrValueBuffer[1024];
