// Helpers shared by the XML reader's tests: fixture files and a compact
// rendering of an element tree.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text16.h"
#include "platform/text_file.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"

namespace xml_test {

// A file in the temporary folder, removed again when the object goes.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes, const std::string& tag = "fixture") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "pdgpx_xml_" + std::to_string(::getpid()) + "_" + tag;
    if (info != nullptr) name += std::string("_") + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = std::filesystem::temp_directory_path() / (name + ".xml");
    std::ofstream out(path_, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  std::u16string Path16() const { return platform::Utf8ToUtf16(path_.string()); }

 private:
  std::filesystem::path path_;
};

inline std::string Narrow(const char16_t* text) {
  return text == nullptr ? std::string() : platform::Utf16ToUtf8(text);
}

inline std::string Narrow(const char16_t* text, std::size_t length) {
  return platform::Utf16ToUtf8(std::u16string(text, length).c_str());
}

inline std::string RenderList(const CXmlElemList* list);

// name[attr=value attr=value]"text"{child child}; parts left out when empty.
inline std::string RenderElement(const CXmlElement* element) {
  std::string out = Narrow(element->name);
  if (element->attrs.head != nullptr) {
    out += '[';
    for (const CZoObject* m = element->attrs.head; m != nullptr; m = m->next) {
      const auto* attr = static_cast<const CXmlElemAttr*>(m);
      if (m != element->attrs.head) out += ' ';
      out += Narrow(attr->name) + "=" + Narrow(attr->value);
    }
    out += ']';
  }
  if (element->text != nullptr) out += "\"" + Narrow(element->text, element->textLen) + "\"";
  if (element->children != nullptr && element->children->items.head != nullptr) {
    out += "{" + RenderList(element->children) + "}";
  }
  return out;
}

inline std::string RenderList(const CXmlElemList* list) {
  std::string out;
  for (const CZoObject* m = list->items.head; m != nullptr; m = m->next) {
    if (m != list->items.head) out += ' ';
    out += RenderElement(static_cast<const CXmlElement*>(m));
  }
  return out;
}

// Reads `bytes` as a file through ParseFile.
struct ReadResult {
  bool ok;
  std::string tree;
};

inline ReadResult ReadAsFile(const std::string& bytes) {
  TempFile file(bytes);
  CXmlParser parser;
  const bool ok = parser.ParseFile(file.Path16().c_str());
  return {ok, RenderList(parser.rootList)};
}

// Reads `bytes` from memory in input blocks of `blockSize` bytes, so that a
// block ends wherever a test wants one.
inline ReadResult ReadInBlocks(const std::string& bytes, std::size_t blockSize) {
  platform::TextModeFile input(blockSize);
  if (!input.OpenMemory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
    return {false, "(no input)"};
  CXmlParser parser;
  const bool ok = parser.Parse(input);
  return {ok, RenderList(parser.rootList)};
}

}  // namespace xml_test
