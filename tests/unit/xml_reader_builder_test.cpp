// The reader's builder contract (xml::reader::ElementBuilder): a builder that
// lacks an operation, may throw, or answers other than true or false is
// refused when the reader is built for it, not found out at run time.
#include "xml/xml_reader.h"

namespace {

using xml::reader::BuilderBase;
using xml::reader::ElementBuilder;

// The element side of BuilderBase and the four steps of a builder of its own.
struct Complete : BuilderBase {
  bool KeepsText() const noexcept { return true; }
  bool Open(const char16_t*, std::uint32_t, bool) noexcept { return true; }
  bool EndStartTag(CXmlParser&) noexcept { return true; }
  bool Close() noexcept { return true; }
};

struct WithoutClose : BuilderBase {
  bool KeepsText() const noexcept { return true; }
  bool Open(const char16_t*, std::uint32_t, bool) noexcept { return true; }
  bool EndStartTag(CXmlParser&) noexcept { return true; }
};

struct OpenMayThrow : BuilderBase {
  bool KeepsText() const noexcept { return true; }
  bool Open(const char16_t*, std::uint32_t, bool) { return true; }
  bool EndStartTag(CXmlParser&) noexcept { return true; }
  bool Close() noexcept { return true; }
};

// The reader asks whether text is wanted through a const builder.
struct KeepsTextNotConst : BuilderBase {
  bool KeepsText() noexcept { return true; }
  bool Open(const char16_t*, std::uint32_t, bool) noexcept { return true; }
  bool EndStartTag(CXmlParser&) noexcept { return true; }
  bool Close() noexcept { return true; }
};

struct CloseAnswersACount : BuilderBase {
  bool KeepsText() const noexcept { return true; }
  bool Open(const char16_t*, std::uint32_t, bool) noexcept { return true; }
  bool EndStartTag(CXmlParser&) noexcept { return true; }
  int Close() noexcept { return 1; }
};

// The four steps without the text and the current element's name test.
struct WithoutTextSide {
  bool KeepsText() const noexcept { return true; }
  bool Open(const char16_t*, std::uint32_t, bool) noexcept { return true; }
  bool EndStartTag(CXmlParser&) noexcept { return true; }
  bool Close() noexcept { return true; }
};

static_assert(ElementBuilder<Complete>);
static_assert(!ElementBuilder<WithoutClose>);
static_assert(!ElementBuilder<OpenMayThrow>);
static_assert(!ElementBuilder<KeepsTextNotConst>);
static_assert(!ElementBuilder<CloseAnswersACount>);
static_assert(!ElementBuilder<WithoutTextSide>);

}  // namespace
