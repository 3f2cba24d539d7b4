// What an open element holds while the reader walks on, shared by every
// builder that follows the walk's rules (the import's, gpx/gpx_stream.cpp,
// and the host's survey): the names of the open elements, compactly, and of
// an open trkpt or wpt its position as the walk looks it up; and the held
// form of an element at its end, which the walk reads as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "gpx/gpx_walker.h"
#include "gpx/number_text.h"
#include "platform/text_file.h"
#include "xml/xml_element.h"
#include "xml/xml_reader.h"

class CXmlParser;

namespace gpx {

// A stack of plain values in one block that doubles as it grows; false
// when out of memory, never a throw. kScanPadding bytes after its last
// item may be read (their values mean nothing), as after a block of the
// file, so that text held here can be widened sixteen bytes at a time.
template <class T>
class PlainStack {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PlainStack() = default;
  ~PlainStack() { std::free(items_); }
  PlainStack(const PlainStack&) = delete;
  PlainStack& operator=(const PlainStack&) = delete;

  std::size_t size() const noexcept { return size_; }
  T* data() noexcept { return items_; }
  const T* data() const noexcept { return items_; }
  T& back() noexcept { return items_[size_ - 1]; }
  const T& back() const noexcept { return items_[size_ - 1]; }

  bool Push(const T& item) noexcept {
    if (size_ == capacity_ && !Reserve(size_ + 1)) return false;
    items_[size_++] = item;
    return true;
  }
  bool Append(const T* items, std::size_t count) noexcept {
    if (count == 0) return true;
    if (count > capacity_ - size_ && !Reserve(size_ + count)) return false;
    if (items_ == nullptr || items == nullptr) return false;
    std::memcpy(items_ + size_, items, count * sizeof(T));
    size_ += count;
    return true;
  }
  // Room for `count` more items at the end, counted as items now; null
  // when out of memory.
  T* Extend(std::size_t count) noexcept {
    if (count > capacity_ - size_ && !Reserve(size_ + count)) return nullptr;
    if (items_ == nullptr) return nullptr;
    T* const added = items_ + size_;
    size_ += count;
    return added;
  }
  // Back to `size` items (no more than there are).
  void Cut(std::size_t size) noexcept { size_ = size; }
  // The items with T{} written after the last one, in the padding, so that
  // they read as a terminated text; null while no block is held.
  const T* Terminated() noexcept {
    static_assert(sizeof(T) <= platform::TextModeFile::kScanPadding);
    if (items_ == nullptr) return nullptr;
    items_[size_] = T{};
    return items_;
  }

 private:
  bool Reserve(std::size_t needed) noexcept {
    std::size_t grown = capacity_ < 32 ? 32 : capacity_;
    while (grown < needed) {
      if (grown > std::numeric_limits<std::size_t>::max() / 2 / sizeof(T)) return false;
      grown *= 2;
    }
    if (grown == capacity_) {
      if (grown > std::numeric_limits<std::size_t>::max() / 2 / sizeof(T)) return false;
      grown *= 2;
    }
    constexpr std::size_t kPadding = platform::TextModeFile::kScanPadding;
    auto* moved = static_cast<T*>(std::realloc(items_, grown * sizeof(T) + kPadding));
    if (moved == nullptr) return false;
    std::memset(reinterpret_cast<unsigned char*>(moved + grown), 0, kPadding);
    items_ = moved;
    capacity_ = grown;
    return true;
  }

  T* items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The names of the open elements, innermost last, as what matching an end
// tag needs and no more: each name's characters as bytes (a tag name is
// the file's bytes, one character each), then its length and its kind.
class OpenNames {
 public:
  std::size_t depth() const noexcept { return depth_; }
  GpxName TopKind() const noexcept { return static_cast<GpxName>(bytes_.back()); }

  // `name` holds `length` characters, each below 256, at most
  // kTagNameLimit - 1 of them.
  bool Push(const char16_t* name, std::uint32_t length, GpxName kind) noexcept {
    static_assert(xml::reader::kTagNameLimit <= 255, "a length fits one byte");
    unsigned char* const entry = bytes_.Extend(length + 2);
    if (entry == nullptr) return false;
    for (std::uint32_t k = 0; k != length; ++k) entry[k] = static_cast<unsigned char>(name[k]);
    entry[length] = static_cast<unsigned char>(length);
    entry[length + 1] = static_cast<unsigned char>(kind);
    ++depth_;
    return true;
  }
  void Pop() noexcept {
    bytes_.Cut(bytes_.size() - TopLength() - 2);
    --depth_;
  }

  // Whether the innermost name is exactly `name` (NUL-terminated).
  bool TopIs(const char16_t* name) const noexcept {
    const std::size_t length = TopLength();
    const unsigned char* const top = bytes_.data() + bytes_.size() - 2 - length;
    for (std::size_t k = 0; k != length; ++k) {
      if (name[k] != top[k]) return false;
    }
    return name[length] == 0;
  }
  // The innermost name, terminated, into `out` (kTagNameLimit characters).
  void CopyTop(char16_t* out) const noexcept {
    const std::size_t length = TopLength();
    const unsigned char* const top = bytes_.data() + bytes_.size() - 2 - length;
    for (std::size_t k = 0; k != length; ++k) out[k] = top[k];
    out[length] = 0;
  }

 private:
  std::size_t TopLength() const noexcept { return bytes_.data()[bytes_.size() - 2]; }

  PlainStack<unsigned char> bytes_;
  std::size_t depth_ = 0;
};

// Of an open trkpt or wpt, its position: the first lat and the first lon of
// all its attribute text (later ones are never looked up), each cut to what
// the look-up can take (a value of kLookupValueLimit characters or more
// reads as unreadable, whatever follows).
enum class Coordinate : char16_t { kLatitude, kLongitude };
constexpr std::uint32_t kValueHeld = CXmlElement::kLookupValueLimit;

// Takes from `parser`'s attribute text the first lat and the first lon that
// `held` lacks (bit 0: lat held, bit 1: lon), each onto `values` as its
// coordinate, its length, its characters and a NUL; sets their bits. False
// when out of memory.
bool HoldFirstCoordinates(CXmlParser& parser, std::uint8_t& held,
                          PlainStack<char16_t>& values) noexcept;

// What the walk reads of an open element it acts on, at the element's end,
// as a builder holds it (ElementContent, gpx/gpx_walker.h): its content is
// read where it is held, and no element of the tree is made of it.
struct HeldElement {
  // Of a trkpt or wpt: its coordinates as HoldFirstCoordinates holds them.
  const char16_t* coordinates = nullptr;
  const char16_t* coordinatesEnd = nullptr;
  // Of an ele: its text as held, terminated (null: it has none), unless it
  // outgrew what is held of it as written and `number` read it on.
  const unsigned char* numberText = nullptr;
  std::size_t numberLength = 0;
  const NumberInPieces* number = nullptr;
  // Of a name or time: its text as held.
  LabelText<unsigned char> label;

  const char16_t* AttrValue(const char16_t* name) const noexcept {
    const bool latitude = xml::SameText16(name, u"lat");
    if (!latitude && !xml::SameText16(name, u"lon")) return nullptr;  // nothing else is held
    const auto which =
        static_cast<char16_t>(latitude ? Coordinate::kLatitude : Coordinate::kLongitude);
    for (const char16_t* at = coordinates; at != coordinatesEnd; at += 3 + at[1]) {
      if (at[0] == which) return at[1] < CXmlElement::kLookupValueLimit ? at + 2 : nullptr;
    }
    return nullptr;
  }
  bool Number(double& value) const noexcept;
  LabelText<unsigned char> Label() const noexcept { return label; }
};

}  // namespace gpx
