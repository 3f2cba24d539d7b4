#include "xml/xml_element.h"

#include <cstdlib>

#include "xml/xml_parser.h"

char16_t attrValueBuffer[1024];

CdataRuns::~CdataRuns() { std::free(runs_); }
bool CdataRuns::Mark(std::uint32_t index) noexcept {
  if (size_ != 0 && runs_[size_ - 1].end == index) {
    ++runs_[size_ - 1].end;
    return true;
  }
  if (size_ == capacity_) {
    const std::uint32_t grown = capacity_ == 0 ? 4 : capacity_ * 2;
    void* moved = std::realloc(runs_, grown * sizeof(CdataRun));
    if (moved == nullptr) return false;
    runs_ = static_cast<CdataRun*>(moved);
    capacity_ = grown;
  }
  runs_[size_++] = CdataRun{index, index + 1};
  return true;
}

CXmlElement::~CXmlElement() {}
CXmlElemList* CXmlElement::GetChildren() { return children; }
void CXmlElement::ReadAttrs(CXmlParser&) {}
bool CXmlElement::AddChar(char16_t) { return false; }
bool CXmlElement::GetAttr(const char16_t*) { return false; }
bool CXmlElement::IsName(const char16_t*) const { return false; }
CXmlElement::Append CXmlElement::AppendChar(char16_t) noexcept { return Append::kNoMemory; }
CXmlElement::Append CXmlElement::AppendCdataChar(char16_t) noexcept { return Append::kNoMemory; }
bool CXmlElement::ReadAttrsChecked(CXmlParser&) noexcept { return false; }
bool CXmlElement::GrowText() noexcept { return false; }
void CXmlElement::ReleaseOwnData() noexcept {}
void* CXmlElement::operator new(std::size_t size) noexcept { return std::malloc(size); }
void CXmlElement::operator delete(void* block, std::size_t) noexcept { std::free(block); }

CXmlElemAttr::~CXmlElemAttr() {}
void* CXmlElemAttr::operator new(std::size_t size) noexcept { return std::malloc(size); }
void CXmlElemAttr::operator delete(void* block, std::size_t) noexcept { std::free(block); }

CXmlElement* CXmlElemList::AddElement(const char16_t*) { return nullptr; }
