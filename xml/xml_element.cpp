#include "xml/xml_element.h"

#include <cstring>
#include <limits>
#include <new>

#include "platform/text16.h"
#include "xml/node_heap.h"
#include "xml/xml_parser.h"

char16_t attrValueBuffer[1024];

namespace {

constexpr std::uint32_t kFirstTextCap = 50;
constexpr std::uint32_t kTextSpare = CXmlElement::kTextSpareChars;
constexpr std::uint32_t kLookupValueLimit = CXmlElement::kLookupValueLimit;

std::size_t TextBytes(std::uint32_t cap) {
  return (std::size_t{cap} + kTextSpare) * sizeof(char16_t);
}

// Copies `count` characters of a short text (a coordinate) in a few
// fixed-size moves, which the compiler does inline, rather than through the
// general memcpy, whose dispatch on the size (and, in the Windows build, the
// call into the C runtime) costs more than the copy itself: blocks of eight
// characters and a last block of eight, or of four, that ends with the text
// and may overlap the one before it.
[[gnu::always_inline]] inline void CopyShortText(char16_t* out, const char16_t* in,
                                                 std::size_t count) {
  constexpr std::size_t kBlock = 8;
  constexpr std::size_t kHalf = 4;
  if (count >= kBlock) {
    for (std::size_t k = 0; k + kBlock < count; k += kBlock)
      std::memcpy(out + k, in + k, kBlock * sizeof(char16_t));
    std::memcpy(out + count - kBlock, in + count - kBlock, kBlock * sizeof(char16_t));
  } else if (count >= kHalf) {
    std::memcpy(out, in, kHalf * sizeof(char16_t));
    std::memcpy(out + count - kHalf, in + count - kHalf, kHalf * sizeof(char16_t));
  } else {
    for (std::size_t k = 0; k != count; ++k) out[k] = in[k];
  }
}

}  // namespace

// Deletes every element below `top`, last child first and each one's subtree
// before its preceding sibling, as nested destructors would, but with a loop:
// a tree of any depth is freed on a small stack. A child taken off the tail of
// its list keeps the way back up in its (now unused) `next` link.
void CXmlElement::DestroyDescendants(CXmlElement* top) noexcept {
  CXmlElement* node = top;
  for (;;) {
    CXmlElemList* list = node->children;
    CZoObject* last = list != nullptr ? list->items.tail : nullptr;
    if (last != nullptr) {
      list->items.tail = last->prev;
      last->next = node;
      node = static_cast<CXmlElement*>(last);
      // Its name and text go first, as in its own destructor.
      node->ReleaseOwnData();
      continue;
    }
    if (node == top) return;
    auto* parent = static_cast<CXmlElement*>(node->next);
    delete node;  // has no children left, so this does not descend
    node = parent;
  }
}

// ---- CdataRuns --------------------------------------------------------------

namespace xml {

CdataRuns::~CdataRuns() { heap::Release(runs_, capacity_ * sizeof(CdataRun)); }

bool CdataRuns::Mark(std::uint32_t index) noexcept {
  if (size_ != 0 && runs_[size_ - 1].end == index) {
    ++runs_[size_ - 1].end;
    return true;
  }
  if (size_ == capacity_) {
    const std::uint32_t grown = capacity_ == 0 ? 4 : capacity_ * 2;
    auto* moved = static_cast<CdataRun*>(heap::Allocate(grown * sizeof(CdataRun)));
    if (moved == nullptr) return false;
    if (size_ != 0) std::memcpy(moved, runs_, size_ * sizeof(CdataRun));
    heap::Release(runs_, capacity_ * sizeof(CdataRun));
    runs_ = moved;
    capacity_ = grown;
  }
  runs_[size_++] = CdataRun{index, index + 1};
  return true;
}

}  // namespace xml

// ---- CXmlElemList -------------------------------------------------------------

CXmlElement* CXmlElemList::AddElement(const char16_t* elementName) {
  // The node first: a name is interned only while a node of the pool lives.
  auto* element = new CXmlElement(this);
  if (element == nullptr) return nullptr;
  element->name = xml::heap::InternName(elementName, platform::Length16(elementName));
  if (element->name == nullptr) {
    delete element;
    return nullptr;
  }
  items.Add(element);
  return element;
}

// ---- CXmlElement ----------------------------------------------------------------

CXmlElement::~CXmlElement() {
  ReleaseOwnData();
  if (children != nullptr) {
    DestroyDescendants(this);
    delete children;
    children = nullptr;
  }
  // `attrs` is destroyed after this body: the attributes go last.
}

void CXmlElement::ReleaseOwnData() noexcept {
  if (name != nullptr) xml::heap::ReleaseName(name);
  name = nullptr;
  if (text != nullptr) xml::heap::Release(text, TextBytes(textCap));
  text = nullptr;
  if (cdata_ != nullptr) {
    cdata_->~CdataRuns();
    xml::heap::Release(cdata_, sizeof(xml::CdataRuns));
  }
  cdata_ = nullptr;
}

void CXmlElement::ResetForReuse(CZoList& spares) noexcept {
  constexpr std::uint32_t kKeptTextCap = 1024;  // a larger buffer is given back
  if (children != nullptr) {
    DestroyDescendants(this);
    delete children;
    children = nullptr;
  }
  if (attrs.head != nullptr) spares.TakeAll(attrs);  // most elements have none
  if (text != nullptr && textCap > kKeptTextCap) {
    xml::heap::Release(text, TextBytes(textCap));
    text = nullptr;
    textCap = 0;
  }
  textLen = 0;
  if (text != nullptr) text[0] = 0;
  if (cdata_ != nullptr) {
    cdata_->~CdataRuns();
    xml::heap::Release(cdata_, sizeof(xml::CdataRuns));
    cdata_ = nullptr;
  }
  userCode = 0;
}

CXmlElemList* CXmlElement::GetChildren() {
  if (children == nullptr) children = new CXmlElemList(this);
  return children;
}

bool CXmlElement::GrowText(std::size_t more) noexcept {
  // Doubling keeps the total work linear in the length of the text.
  constexpr std::size_t kCapLimit = (std::numeric_limits<std::uint32_t>::max() - kTextSpare) / 2;
  if (more > std::numeric_limits<std::uint32_t>::max() - textLen) return false;
  const std::size_t needed = std::size_t{textLen} + more;
  std::size_t cap = kFirstTextCap;
  if (text != nullptr) {
    if (textCap > kCapLimit) return false;
    cap = std::size_t{textCap} * 2;
  }
  while (cap < needed) {
    if (cap > kCapLimit) return false;
    cap *= 2;
  }
  if (cap + kTextSpare > std::numeric_limits<std::size_t>::max() / sizeof(char16_t)) return false;
  auto* grown =
      static_cast<char16_t*>(xml::heap::Allocate(TextBytes(static_cast<std::uint32_t>(cap))));
  if (grown == nullptr) return false;
  if (text != nullptr) {
    std::memcpy(grown, text, (std::size_t{textLen} + 1) * sizeof(char16_t));
    xml::heap::Release(text, TextBytes(textCap));
  }
  text = grown;
  textCap = static_cast<std::uint32_t>(cap);
  return true;
}

CXmlElement::Append CXmlElement::AppendCdataChar(char16_t ch) noexcept {
  const std::uint32_t index = textLen;
  const Append result = AppendChar(ch);
  if (result != Append::kStored) return result;
  if (cdata_ == nullptr) {
    void* block = xml::heap::Allocate(sizeof(xml::CdataRuns));
    if (block == nullptr) return Append::kNoMemory;
    cdata_ = new (block) xml::CdataRuns();
  }
  return cdata_->Mark(index) ? Append::kStored : Append::kNoMemory;
}

bool CXmlElement::AddChar(char16_t ch) { return AppendChar(ch) == Append::kStored; }

void CXmlElement::ReadAttrs(CXmlParser& parser) { ReadAttrsChecked(parser); }

namespace {

// `name` reads as the `length` characters at `text` (compared as texts:
// up to the first NUL of either), never read past its terminator.
bool SameName(const char16_t* name, const char16_t* text, std::size_t length) {
  for (std::size_t k = 0; k != length; ++k) {
    if (name[k] != text[k]) return false;
    if (name[k] == 0) return true;
  }
  return name[length] == 0;
}

// The attribute's name becomes the `length` characters at `text`; an equal
// name already there is kept. False when out of memory.
bool TakeAttrName(CXmlElemAttr& attr, const char16_t* text, std::size_t length) {
  if (attr.name != nullptr && SameName(attr.name, text, length)) return true;
  if (attr.name != nullptr) xml::heap::ReleaseName(attr.name);
  attr.name = xml::heap::InternName(text, length);
  return attr.name != nullptr;
}

// The attribute's value becomes the `length` characters at `text`, in its
// own buffer when that is large enough. False when out of memory (the value
// is then null).
bool TakeAttrValue(CXmlElemAttr& attr, const char16_t* text, std::uint32_t length) {
  if (attr.value != nullptr && attr.valueCap >= length) {
    if (length <= kLookupValueLimit) {
      CopyShortText(attr.value, text, length);  // a coordinate, the usual value
    } else {
      std::memcpy(attr.value, text, std::size_t{length} * sizeof(char16_t));
    }
    attr.value[length] = 0;
  } else {
    if (attr.value != nullptr) xml::heap::ReleaseText(attr.value, attr.valueCap);
    attr.value = xml::heap::CopyText(text, length);
    attr.valueCap = attr.value != nullptr ? length : 0;
  }
  attr.valueLen = attr.value != nullptr ? length : 0;
  return attr.value != nullptr;
}

}  // namespace

bool CXmlElement::ReadAttrsChecked(CXmlParser& parser, CZoList* spares) noexcept {
  const char16_t* position = parser.attrText;
  for (;;) {
    xml::AttrSpan span;
    const std::int32_t consumed = CXmlParser::FindAttr(position, span);
    if (consumed == 0) return true;
    auto* attr = spares != nullptr ? static_cast<CXmlElemAttr*>(spares->TakeFirst()) : nullptr;
    if (attr == nullptr) attr = new CXmlElemAttr();
    if (attr == nullptr) return false;
    bool named = false;
    bool valued = false;
    if (span.plain) {
      // Plain ASCII decodes to itself: taken straight from the attribute text.
      named = TakeAttrName(*attr, span.name, static_cast<std::size_t>(span.nameLen));
      if (named)
        valued = TakeAttrValue(*attr, span.value, static_cast<std::uint32_t>(span.valueLen));
    } else {
      parser.NextAttr(position);
      // convBuffer is shared: the name is copied out before the value is converted.
      const std::int32_t nameLen = Utf8ToWide(parser.tokName);
      named = TakeAttrName(*attr, convBuffer, static_cast<std::size_t>(nameLen));
      if (named) {
        const std::int32_t valueLen = Utf8ToWide(parser.tokValue);
        valued = TakeAttrValue(*attr, convBuffer, static_cast<std::uint32_t>(valueLen));
      }
    }
    if (!named) {
      delete attr;
      return false;
    }
    attrs.Add(attr);
    if (!valued) return false;
    position += consumed;
  }
}

bool CXmlElement::AddAttrChecked(const char16_t* attrName, std::size_t nameLen,
                                 const char16_t* value, std::uint32_t valueLen,
                                 CZoList* spares) noexcept {
  auto* attr = spares != nullptr ? static_cast<CXmlElemAttr*>(spares->TakeFirst()) : nullptr;
  if (attr == nullptr) attr = new CXmlElemAttr();
  if (attr == nullptr) return false;
  if (!TakeAttrName(*attr, attrName, nameLen)) {
    delete attr;
    return false;
  }
  attrs.Add(attr);
  return TakeAttrValue(*attr, value, valueLen);
}

bool CXmlElement::GetAttr(const char16_t* attrName) {
  for (CZoObject* member = attrs.head; member != nullptr; member = CZoList::GetNext(member)) {
    const auto* attr = static_cast<const CXmlElemAttr*>(member);
    if (!xml::SameText16(attr->name, attrName)) continue;
    if (attr->valueLen >= kLookupValueLimit) return false;
    if (attr->value == nullptr) {
      attrValueBuffer[0] = 0;
    } else {
      CopyShortText(attrValueBuffer, attr->value, attr->valueLen + 1);
    }
    return true;
  }
  attrValueBuffer[0] = 0;
  return false;
}

void* CXmlElement::operator new(std::size_t size) noexcept { return xml::heap::Allocate(size); }

void CXmlElement::operator delete(void* block, std::size_t size) noexcept {
  xml::heap::Release(block, size);
}

// ---- CXmlElemAttr -----------------------------------------------------------------

CXmlElemAttr::~CXmlElemAttr() {
  if (name != nullptr) xml::heap::ReleaseName(name);
  if (value != nullptr) xml::heap::ReleaseText(value, valueCap);
}

void* CXmlElemAttr::operator new(std::size_t size) noexcept { return xml::heap::Allocate(size); }

void CXmlElemAttr::operator delete(void* block, std::size_t size) noexcept {
  xml::heap::Release(block, size);
}
