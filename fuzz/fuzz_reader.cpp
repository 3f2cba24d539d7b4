// Fuzz target for the XML reader: any bytes are read into a tree, the tree is
// checked against the invariants the reader promises and destroyed. The
// text-mode translation is checked too: read from memory and from a file in
// small blocks, it gives the characters a plain whole-input translation gives.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text16.h"
#include "platform/text_file.h"
#include "xml/xml_element.h"
#include "xml/xml_parser.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckElement(const CXmlElement* element, const CXmlElemList* list) {
  Check(element->parentList == list);
  Check(element->name != nullptr);
  std::size_t nameLen = 0;
  while (element->name[nameLen] != 0) ++nameLen;
  Check(nameLen <= 61);
  if (element->text == nullptr) {
    Check(element->textLen == 0 && element->textCap == 0);
  } else {
    Check(element->textLen > 0 && element->textLen <= element->textCap);
    Check(element->text[0] != u' ' && element->text[element->textLen] == 0);
    for (std::uint32_t i = 0; i < element->textLen; ++i) {
      Check(element->text[i] >= 32 && element->text[i] <= 0xFF);
    }
  }
  if (const xml::CdataRuns* runs = element->cdataRuns()) {
    Check(runs->size() != 0);
    std::uint32_t last = 0;
    for (const xml::CdataRun& run : *runs) {
      Check(run.begin >= last && run.begin < run.end && run.end <= element->textLen);
      last = run.end + 1;  // adjacent runs are merged
    }
  }
  for (const CZoObject* m = element->attrs.head; m != nullptr; m = m->next) {
    const auto* attr = static_cast<const CXmlElemAttr*>(m);
    Check(attr->name != nullptr && attr->value != nullptr);
    Check(attr->valueLen <= 31999 && attr->value[attr->valueLen] == 0);
  }
  if (element->children != nullptr) Check(element->children->owner == element);
}

// Walks the whole tree without recursion (the input may nest deeply).
void CheckTree(const CXmlParser& parser) {
  std::vector<const CXmlElemList*> lists{parser.rootList};
  Check(parser.rootList->owner == nullptr);
  while (!lists.empty()) {
    const CXmlElemList* list = lists.back();
    lists.pop_back();
    const CZoObject* previous = nullptr;
    for (const CZoObject* m = list->items.head; m != nullptr; m = m->next) {
      Check(m->prev == previous);
      previous = m;
      const auto* element = static_cast<const CXmlElement*>(m);
      CheckElement(element, list);
      if (element->children != nullptr) lists.push_back(element->children);
    }
    Check(list->items.tail == previous);
  }
}

std::u32string ReferenceTranslation(const std::uint8_t* data, std::size_t size) {
  std::u32string out;
  for (std::size_t i = 0; i < size && data[i] != 0x1A; ++i) {
    if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
    out.push_back(data[i]);
  }
  return out;
}

std::u32string ReadAll(platform::TextModeFile& input) {
  std::u32string out;
  for (char32_t c = input.Next(); c != platform::TextModeFile::kEnd; c = input.Next()) {
    out.push_back(c);
  }
  return out;
}

void CheckTranslation(const std::uint8_t* data, std::size_t size) {
  const std::u32string expected = ReferenceTranslation(data, size);
  platform::TextModeFile memory;
  memory.OpenMemory(data, size);
  Check(ReadAll(memory) == expected);

  static const std::string path = "/tmp/pdgpx_fuzz_reader_" + std::to_string(getpid()) + ".bin";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  // Tiny blocks for small inputs; for large ones blocks still small enough to
  // put many boundaries inside, at places the first byte picks.
  const std::size_t block = size == 0 ? 1 : size < 1024 ? 1 + data[0] % 7 : 1 + data[0] * 13u;
  platform::TextModeFile blocks(block);
  Check(blocks.Open(platform::Utf8ToUtf16(path).c_str()));
  Check(ReadAll(blocks) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One parser for all inputs (its buffers are large); each input's tree is
  // destroyed before the next.
  static CXmlParser* parser = new CXmlParser();
  Check(parser->IsReady());
  parser->ParseMemory(data, size);
  CheckTree(*parser);
  parser->rootList->items.RemoveAll();
  CheckTranslation(data, size);
  return 0;
}
