// The owning list and the element list record.
#include "xml/zo_list.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "xml/xml_element.h"

namespace {

// A member that only carries a tag.
struct Tagged : CZoObject {
  explicit Tagged(std::string t) : tag(std::move(t)) {}
  std::string tag;
};

// A member that notes its destruction.
class Noted : public CZoObject {
 public:
  Noted(std::vector<std::string>& log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  ~Noted() override { log_.push_back(tag_); }

 private:
  std::vector<std::string>& log_;
  std::string tag_;
};

TEST(ZoList, AddToEmptyListMakesObjectHeadAndTail) {
  std::vector<std::string> log;
  CZoList list;
  auto* a = new Noted(log, "a");
  a->next = a;  // Add does not trust the links it finds
  a->prev = a;
  EXPECT_EQ(list.Add(a), a);
  EXPECT_EQ(list.head, a);
  EXPECT_EQ(list.tail, a);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(a->prev, nullptr);
  EXPECT_EQ(CZoList::GetNext(a), nullptr);  // a walk over one member ends after it
}

TEST(ZoList, AddSecondLinksBothWays) {
  std::vector<std::string> log;
  CZoList list;
  auto* a = new Noted(log, "a");
  auto* b = new Noted(log, "b");
  list.Add(a);
  EXPECT_EQ(list.Add(b), b);
  EXPECT_EQ(list.head, a);
  EXPECT_EQ(list.tail, b);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->prev, a);
  EXPECT_EQ(a->prev, nullptr);
  EXPECT_EQ(b->next, nullptr);
}

TEST(ZoList, RemoveAllDeletesLastAppendedFirstAndLeavesTheListEmpty) {
  struct Case {
    const char* what;
    std::vector<std::string> added;
    std::vector<std::string> deleted;  // in the order of their destructors
  };
  const Case cases[] = {
      {"an empty list: nothing to delete, nothing changes", {}, {}},
      {"one member, which is head and tail at once", {"A"}, {"A"}},
      {"three members", {"A", "B", "C"}, {"C", "B", "A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> log;
    CZoList list;
    for (const std::string& tag : c.added) list.Add(new Noted(log, tag));
    list.RemoveAll();
    EXPECT_EQ(log, c.deleted);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
  }
}

TEST(ZoList, DestroyingTheListDeletesItsMembers) {
  std::vector<std::string> log;
  {
    CZoList list;
    list.Add(new Noted(log, "A"));
    list.Add(new Noted(log, "B"));
  }
  EXPECT_EQ(log, (std::vector<std::string>{"B", "A"}));
}

// The links of a list read both ways, as the tags of its members.
std::vector<std::string> Forward(const CZoList& list) {
  std::vector<std::string> tags;
  for (CZoObject* o = list.head; o != nullptr; o = o->next)
    tags.push_back(static_cast<Tagged*>(o)->tag);
  return tags;
}
std::vector<std::string> Backward(const CZoList& list) {
  std::vector<std::string> tags;
  for (CZoObject* o = list.tail; o != nullptr; o = o->prev)
    tags.insert(tags.begin(), static_cast<Tagged*>(o)->tag);
  return tags;
}
CZoList& Fill(CZoList& list, std::initializer_list<const char*> tags) {
  for (const char* tag : tags) list.Add(new Tagged(tag));
  return list;
}

// The streaming reader moves an element's attributes to its slot's spares
// and back: a lost link there loses or repeats attributes of later elements.
TEST(ZoList, TakeAllAppendsEveryMemberInOrderAndEmptiesTheSource) {
  struct Case {
    std::initializer_list<const char*> into, from;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{}, {}, {}},
      {{}, {"a"}, {"a"}},
      {{"x"}, {}, {"x"}},
      {{"x", "y"}, {"a", "b", "c"}, {"x", "y", "a", "b", "c"}},
  };
  for (const Case& c : cases) {
    CZoList into;
    CZoList from;
    Fill(into, c.into);
    Fill(from, c.from);
    into.TakeAll(from);
    EXPECT_EQ(Forward(into), c.expected);
    EXPECT_EQ(Backward(into), c.expected);
    EXPECT_EQ(from.head, nullptr);
    EXPECT_EQ(from.tail, nullptr);
  }
}

TEST(ZoList, TakeFirstUnlinksTheHeadAndLeavesTheRestLinked) {
  CZoList list;
  EXPECT_EQ(list.TakeFirst(), nullptr);
  Fill(list, {"a", "b", "c"});
  for (const std::vector<std::string>& rest : {std::vector<std::string>{"b", "c"}, {"c"}, {}}) {
    auto* first = static_cast<Tagged*>(list.TakeFirst());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(first->prev, nullptr);
    delete first;  // taken, so the list no longer owns it
    EXPECT_EQ(Forward(list), rest);
    EXPECT_EQ(Backward(list), rest);
  }
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
  EXPECT_EQ(list.TakeFirst(), nullptr);
}

TEST(XmlElemList, DestroyingItDestroysTheSubtreesButNotTheOwner) {
  CXmlElemList root(nullptr);
  CXmlElement* owner = root.AddElement(u"owner");
  ASSERT_NE(owner, nullptr);
  {
    CXmlElemList list(owner);
    CXmlElement* a = list.AddElement(u"a");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->GetChildren()->AddElement(u"b"), nullptr);
    EXPECT_EQ(list.owner, owner);
  }
  // The owner is intact and still usable.
  EXPECT_TRUE(owner->IsName(u"owner"));
  EXPECT_EQ(root.items.head, owner);
}

}  // namespace
