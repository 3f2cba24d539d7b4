#include "xml/zo_list.h"

#include "xml/node_heap.h"

CZoObject::~CZoObject() = default;

CZoList::~CZoList() { RemoveAll(); }

CZoObject* CZoList::Add(CZoObject* object) {
  if (tail == nullptr) {
    head = tail = cursor = object;
    object->prev = nullptr;
    object->next = nullptr;
  } else {
    cursor = tail;
    tail->next = object;
    object->prev = tail;
    tail = object;
    object->next = nullptr;
    cursor = object;
  }
  return cursor;
}

void CZoList::RemoveAll() {
  while (tail != nullptr) {
    cursor = tail;
    tail = tail->prev;
    delete cursor;
  }
  head = tail = cursor = nullptr;
}

CXmlElemList::CXmlElemList(CXmlElement* owner) : owner(owner) {}

void* CXmlElemList::operator new(std::size_t size) noexcept { return xml_heap::Allocate(size); }

void CXmlElemList::operator delete(void* block, std::size_t size) noexcept {
  xml_heap::Release(block, size);
}
