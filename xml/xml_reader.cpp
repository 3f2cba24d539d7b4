// CXmlParser::ParseFile: the reader of xml_reader.h building the whole element
// tree under the parser's root list.
#include "xml/xml_reader.h"

#include "platform/text_file.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"

namespace {

using platform::TextModeFile;

// Every element becomes a node of the tree, with all of its text.
class TreeBuilder : public xml::reader::BuilderBase {
 public:
  explicit TreeBuilder(CXmlParser& parser) noexcept : parser_(parser), list_(parser.rootList) {}

  bool KeepsText() const noexcept { return true; }

  bool Open(const char16_t* name, std::uint32_t /*length*/, bool /*attrTextFollows*/) noexcept {
    if (current_ != nullptr) {
      list_ = current_->GetChildren();
      if (list_ == nullptr) return false;
    }
    CXmlElement* element = list_->AddElement(name);
    if (element == nullptr) return false;
    current_ = element;
    return true;
  }

  bool EndStartTag(CXmlParser& parser) noexcept { return current_->ReadAttrsChecked(parser); }

  bool Close() noexcept {
    current_ = list_->owner;
    list_ = current_ != nullptr ? current_->parentList : parser_.rootList;
    return true;
  }

 private:
  CXmlParser& parser_;
  CXmlElemList* list_;  // the list that holds current_, or the root list
};

}  // namespace

bool CXmlParser::Parse(TextModeFile& input) noexcept {
  if (!IsReady()) return false;
  TreeBuilder builder(*this);
  xml::reader::Reader<TreeBuilder> reader(*this, input, builder);
  return reader.Run() && input.ReadWhole();
}

bool CXmlParser::ParseFile(const char16_t* path) noexcept {
  if (!IsReady()) return false;
  TextModeFile input;
  if (!input.Open(path)) return false;
  return Parse(input);
}

bool CXmlParser::ParseMemory(const unsigned char* data, std::size_t size) noexcept {
  TextModeFile input;
  if (!input.OpenMemory(data, size)) return false;
  return Parse(input);
}
