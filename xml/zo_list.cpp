#include "xml/zo_list.h"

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
    tail = last->prev;
    delete last;
  }
  head = nullptr;
}
