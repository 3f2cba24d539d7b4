/*
 * Links, splices and deletes heap objects through pointers held in the objects themselves. Add
 * tests only tail and TakeFirst only head, so every operation must leave both null or both set.
 */
#include "xml/zo_list.h"

#include "xml/node_heap.h"

CZoObject::~CZoObject() = default;

CZoList::~CZoList() { RemoveAll(); }

CZoObject* CZoList::Add(CZoObject* object) {
  object->prev = tail;
  object->next = nullptr;
  if (tail == nullptr) {
    head = object;
  } else {
    tail->next = object;
  }
  tail = object;
  return object;
}

void CZoList::RemoveAll() {
  while (tail != nullptr) {
    CZoObject* last = tail;
    // Read prev before the delete destroys it.
    tail = last->prev;
    delete last;
  }
  head = nullptr;
}

void CZoList::TakeAll(CZoList& from) noexcept {
  if (from.head == nullptr) return;
  // Constant-time splice: A,B taking C,D links B with C, and tail becomes D.
  from.head->prev = tail;
  if (tail != nullptr) {
    tail->next = from.head;
  } else {
    head = from.head;
  }
  tail = from.tail;
  // Emptied so the source's destructor cannot delete the moved members.
  from.head = from.tail = nullptr;
}

CZoObject* CZoList::TakeFirst() noexcept {
  CZoObject* first = head;
  if (first == nullptr) return nullptr;
  head = first->next;
  if (head != nullptr) {
    head->prev = nullptr;
  } else {
    tail = nullptr;
  }
  first->next = first->prev = nullptr;
  return first;
}

CXmlElemList::CXmlElemList(CXmlElement* owner) : owner(owner) {}

// Because this is noexcept, a null result makes the new expression yield null without running the
// constructor.
void* CXmlElemList::operator new(std::size_t size) noexcept { return xml::heap::Allocate(size); }

void CXmlElemList::operator delete(void* block, std::size_t size) noexcept {
  xml::heap::Release(block, size);
}
