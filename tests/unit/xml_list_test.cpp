// The owning list and the element list record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/xml_element.h"
#include "xml/zo_list.h"

namespace {

// A member that notes its destruction.
class Noted : public CZoObject {
 public:
  Noted(std::vector<std::string>& log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  ~Noted() override { log_.push_back(tag_); }

 private:
  // Held by reference, so the log must outlive the list: each test declares it first, and the
  // members can still write their tags when the list goes.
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
    // Add hands the new object to the list; nothing in the test deletes it.
    for (const std::string& tag : c.added) list.Add(new Noted(log, tag));
    list.RemoveAll();
    EXPECT_EQ(log, c.deleted);
    // The list's own destructor runs at the end of this pass and deletes members too, so a pointer
    // left here would lead it to freed objects.
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
  }
}

TEST(ZoList, DestroyingTheListDeletesItsMembers) {
  std::vector<std::string> log;
  {
    // The inner block ends the list while the log lives on, so the tags can be compared
    // afterwards.
    CZoList list;
    list.Add(new Noted(log, "A"));
    list.Add(new Noted(log, "B"));
  }
  EXPECT_EQ(log, (std::vector<std::string>{"B", "A"}));
}

TEST(XmlElemList, DestroyingItDestroysTheSubtreesButNotTheOwner) {
  CXmlElemList root(nullptr);
  CXmlElement* owner = root.AddElement(u"owner");
  ASSERT_NE(owner, nullptr);
  {
    // The owner belongs to root and is only referred to here. The inner block destroys this list
    // first, so a delete of the owner would show in the checks that follow.
    CXmlElemList list(owner);
    CXmlElement* a = list.AddElement(u"a");
    ASSERT_NE(a, nullptr);
    // Puts b one level down, so that the destructor has a subtree to free and not just a direct
    // member.
    ASSERT_NE(a->GetChildren()->AddElement(u"b"), nullptr);
    EXPECT_EQ(list.owner, owner);
  }
  // The owner is intact and still usable.
  EXPECT_TRUE(owner->IsName(u"owner"));
  EXPECT_EQ(root.items.head, owner);
}

}  // namespace
