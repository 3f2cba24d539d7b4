// The object base of every list member, the owning intrusive list, and the
// list of elements that an element or a document owns.
#pragma once

#include <cstddef>

// Base of everything that stands in a CZoList: the links live in the object,
// so an object stands in at most one list at a time.
class CZoObject {
 public:
  CZoObject* next = nullptr;
  CZoObject* prev = nullptr;

  CZoObject() = default;
  CZoObject(const CZoObject&) = delete;
  CZoObject& operator=(const CZoObject&) = delete;
  virtual ~CZoObject();
};

// Owning, doubly linked list of heap-allocated CZoObjects, deleted through
// their virtual destructor, last appended first.
class CZoList {
 public:
  CZoObject* head = nullptr;
  CZoObject* tail = nullptr;

  CZoList() = default;
  CZoList(const CZoList&) = delete;
  CZoList& operator=(const CZoList&) = delete;
  virtual ~CZoList();

  // Appends `object` at the tail and returns it.
  CZoObject* Add(CZoObject* object);
  // Deletes every member, last first, and leaves the list empty.
  void RemoveAll();
  // Moves every member of `from`, in order, to the end of this list.
  void TakeAll(CZoList& from) noexcept;
  // The first member, taken out of the list (not deleted); null when empty.
  CZoObject* TakeFirst() noexcept;
  static CZoObject* GetNext(CZoObject* object) { return object->next; }
};

class CXmlElement;

// A list of elements and the element that owns it (null for the root list of
// a document). Owns the elements, not the owner.
struct CXmlElemList {
  CXmlElement* owner;
  CZoList items;

  explicit CXmlElemList(CXmlElement* owner);
  CXmlElemList(const CXmlElemList&) = delete;
  CXmlElemList& operator=(const CXmlElemList&) = delete;

  // A new element with a copy of `name`, appended to `items`, its parentList
  // this list; null when out of memory (nothing is appended then). Made with
  // the element, in xml_element.cpp.
  CXmlElement* AddElement(const char16_t* name);

  // Lists are heap records owned by a parser or an element.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block, std::size_t size) noexcept;
};
