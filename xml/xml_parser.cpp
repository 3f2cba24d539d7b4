#include "xml/xml_parser.h"

#include "platform/text_file.h"

char16_t convBuffer[32008];

std::int32_t Utf8ToWide(const char16_t*) { return 0; }

CXmlParser::CXmlParser() noexcept {}
CXmlParser::~CXmlParser() {}
bool CXmlParser::IsReady() const noexcept { return false; }
std::int32_t CXmlParser::NextAttr(const char16_t*) { return 0; }
bool CXmlParser::ParseFile(const char16_t*) noexcept { return false; }
bool CXmlParser::ParseMemory(const unsigned char*, std::size_t) noexcept { return false; }
bool CXmlParser::Parse(platform::TextModeFile&) noexcept { return false; }
