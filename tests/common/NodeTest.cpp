/*
 * Checks the nodes and the doubly linked list that owns them: cloning, order by priority,
 * insertion, removal, splicing and searches. Nodes are mostly made with new and handed to a list,
 * which deletes what it still holds when it is destroyed. Remove gives a node back to the caller,
 * and Splice moves the nodes of one list into another. Names shows the resulting order in readable
 * form, and ExpectValid checks that links, tail and count agree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "common/Node.h"

using testsupport::AssertionFailure;
using testsupport::AssertionsThrow;

namespace {

// Counts live instances so ownership can be checked.
struct Counted : CNode {
  // The count is shared by all tests of the program, so a test sets it to 0 before making its
  // nodes.
  static int live;
  Counted(const char* name, int32_t id = 0, int32_t priority = 0) : CNode(name, id, priority) {
    ++live;
  }
  ~Counted() override { --live; }
};
int Counted::live = 0;

std::vector<std::string> Names(const CNodeList& list) {
  std::vector<std::string> out;
  for (CNode* n = list.m_pHead; n; n = n->m_pNext) out.push_back(n->m_pName ? n->m_pName : "-");
  return out;
}

// Walks both ways and checks the invariants of a list.
void ExpectValid(const CNodeList& list) {
  // prev ends as the last node reached, which must be the tail. For an empty list it stays null,
  // so the tail must be null too.
  int count = 0;
  CNode* prev = nullptr;
  for (CNode* n = list.m_pHead; n; n = n->m_pNext) {
    EXPECT_EQ(n->m_pPrev, prev);
    prev = n;
    ++count;
  }
  EXPECT_EQ(list.m_pTail, prev);
  EXPECT_EQ(list.m_nCount, count);
  if (count == 0) EXPECT_EQ(list.m_pHead, nullptr);
}

}  // namespace

TEST(CNode, KeysAndClone) {
  const char* name = "abc";
  CNode a(name, 4, 7);
  EXPECT_STREQ(a.m_pName, "abc");
  EXPECT_NE(a.m_pName, name);
  EXPECT_EQ(a.m_nId, 4);
  EXPECT_EQ(a.m_nPriority, 7);
  EXPECT_EQ(a.m_bFlag, 0);
  EXPECT_EQ(a.m_pPrev, nullptr);
  EXPECT_EQ(CNode(3, 2).m_pName, nullptr);
  a.m_bFlag = 9;
  // The new name points into the old one, so it has to be copied before the old buffer is freed.
  a.SetName(a.m_pName + 1);
  EXPECT_STREQ(a.m_pName, "bc");

  CNodeList list;
  list.Insert(&a);
  CNode* c = a.Clone();
  // a lives on the stack and must leave the list before the list is destroyed, or the list would
  // delete it.
  list.Remove(&a);
  EXPECT_STREQ(c->m_pName, "bc");
  EXPECT_NE(c->m_pName, a.m_pName);
  EXPECT_EQ(c->m_nId, 4);
  EXPECT_EQ(c->m_nPriority, 7);
  EXPECT_EQ(c->m_bFlag, 9);
  EXPECT_EQ(c->m_pNext, nullptr);
  delete c;

  CDataNode d("d", 1, 2);
  EXPECT_EQ(d.m_nData, 0);
  d.m_nData = -5;
  CDataNode* dc = d.Clone();
  EXPECT_EQ(dc->m_nData, -5);
  EXPECT_STREQ(dc->m_pName, "d");
  delete dc;
}

TEST(CNode, ListNodeClonesChildrenInOrder) {
  CListNode parent("p", 1, 2);
  parent.m_List.Insert(new CNode("x", 1));
  parent.m_List.Insert(new CDataNode("y", 2));
  CListNode* copy = parent.Clone();
  EXPECT_EQ(Names(copy->m_List), (std::vector<std::string>{"x", "y"}));
  EXPECT_NE(copy->m_List.m_pHead, parent.m_List.m_pHead);
  // The copy of y is still a CDataNode: children are cloned by their real type, not cut down to
  // CNode.
  EXPECT_NE(dynamic_cast<CDataNode*>(copy->m_List.m_pTail), nullptr);
  ExpectValid(copy->m_List);
  delete copy;
}

TEST(CNodeList, PriorityOrderIsFirstComeFirstServed) {
  CNodeList list;
  const struct {
    const char* name;
    int priority;
  } nodes[] = {{"a", 5}, {"b", 9}, {"c", 5}, {"d", 1}};
  for (auto& n : nodes) {
    CNode* node = new CNode(n.name, 0, n.priority);
    // FindInsertPos gives the first node with a lower priority, or null to append. b (9) lands
    // before a (5), c (5) finds nothing lower and goes to the end, and d (1) follows it.
    list.Insert(node, list.FindInsertPos(node->m_nPriority));
  }
  EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "a", "c", "d"}));
  ExpectValid(list);

  CNode* d = list.m_pTail;
  // SetPriority returns the priority it replaces, here 1.
  EXPECT_EQ(list.SetPriority(d, 5), 1);  // after the two 5s already there
  EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "a", "c", "d"}));
  EXPECT_EQ(list.SetPriority(d, 10), 5);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"d", "b", "a", "c"}));
  CNode* a = list.GetAt(2);
  // Taking the node out and inserting it again would put it behind c, the other 5.
  EXPECT_EQ(list.SetPriority(a, 5), 5);  // unchanged priority: the node stays
  EXPECT_EQ(list.GetAt(2), a);
  ExpectValid(list);
}

TEST(CNodeList, InsertReturnsIndex) {
  CNodeList list;
  CNode* a = new CNode("a");
  CNode* b = new CNode("b");
  EXPECT_EQ(list.Insert(a), 0);
  EXPECT_EQ(list.Insert(b), 1);
  // The second argument is the node to insert before, and the result is the new node's index: c
  // takes index 1 from b.
  EXPECT_EQ(list.Insert(new CNode("c"), b), 1);
  EXPECT_EQ(list.Insert(new CNode("d"), a), 0);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"d", "a", "c", "b"}));
  EXPECT_EQ(list.GetAt(3), b);
  EXPECT_EQ(list.GetAt(4), nullptr);
  EXPECT_EQ(list.GetAt(list.m_nCount), nullptr);
  ExpectValid(list);
}

TEST(CNodeList, RemoveUnlinksWithoutDeleting) {
  Counted::live = 0;
  Counted* only = new Counted("x");
  Counted* mid = new Counted("m");
  Counted* tail = new Counted("t");
  {
    CNodeList list;
    list.Insert(only);
    list.Remove(only);
    EXPECT_EQ(list.m_pHead, nullptr);
    EXPECT_EQ(list.m_pTail, nullptr);
    EXPECT_EQ(list.m_nCount, 0);
    EXPECT_EQ(only->m_pPrev, nullptr);
    EXPECT_EQ(only->m_pNext, nullptr);

    list.Insert(new Counted("h"));
    list.Insert(mid);
    list.Insert(tail);
    list.Remove(mid);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"h", "t"}));
    ExpectValid(list);
    list.Remove(tail);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"h"}));
    ExpectValid(list);
    // only, mid, tail and h are alive, so the three removals deleted nothing.
    EXPECT_EQ(Counted::live, 4);
  }
  // The list deleted what it still held ("h"); the removed nodes live on.
  EXPECT_EQ(Counted::live, 3);
  delete only;
  delete mid;
  delete tail;
}

TEST(CNodeList, DeleteAllDeletesEveryNode) {
  Counted::live = 0;
  CNodeList list;
  for (int i = 0; i < 3; ++i) list.Insert(new Counted("n"));
  list.DeleteAll();
  EXPECT_EQ(Counted::live, 0);
  ExpectValid(list);
  list.Insert(new Counted("again"));
  EXPECT_EQ(list.m_nCount, 1);
}

TEST(CNodeList, Splice) {
  CNodeList a, b, empty;
  a.Insert(new CNode("a1"));
  a.Insert(new CNode("a2"));
  b.Insert(new CNode("b1"));
  b.Insert(new CNode("b2"));
  a.Splice(&empty);
  EXPECT_EQ(Names(a), (std::vector<std::string>{"a1", "a2"}));
  ExpectValid(a);
  ExpectValid(empty);
  // The nodes of b go before a's tail in their own order, and b is left empty but usable, as the
  // later inserts show.
  a.Splice(&b, a.m_pTail);
  EXPECT_EQ(Names(a), (std::vector<std::string>{"a1", "b1", "b2", "a2"}));
  ExpectValid(a);
  ExpectValid(b);
  b.Insert(new CNode("b3"));
  a.Splice(&b);
  b.Insert(new CNode("b4"));
  a.Splice(&b, a.m_pHead);
  EXPECT_EQ(Names(a), (std::vector<std::string>{"b4", "a1", "b1", "b2", "a2", "b3"}));
  ExpectValid(a);
  empty.Splice(&a);
  EXPECT_EQ(empty.m_nCount, 6);
  ExpectValid(empty);
  ExpectValid(a);
}

TEST(CNodeList, FindByName) {
  CNodeList list;
  CNode* ab = new CNode("ab");
  CNode* abcde = new CNode("abcde", 1);
  CNode* upper = new CNode("ABCx", 2);
  CNode* unnamed = new CNode(7);
  CNode* abc = new CNode("abc", 3);
  // The order matters: with a null start the first match from the head wins, otherwise the search
  // begins behind the given node. The unnamed node stands before abc and must be passed over
  // without reading its null name.
  for (CNode* n : {ab, abcde, upper, unnamed, abc}) list.Insert(n);

  struct Row {
    const char* name;
    CNode* after;
    bool ignoreCase, exact;
    CNode* want;
  } rows[] = {
      {"abc", nullptr, false, false, abcde},  // prefix, not the shorter "ab"
      {"abc", abcde, false, false, abc},          {"abc", nullptr, true, false, abcde},
      {"abc", abcde, true, false, upper},  // case ignored
      {"abc", nullptr, false, true, abc},  // exact: "abcde" merely begins with it
      {"ABC", nullptr, true, true, abc},          {"ABC", nullptr, false, true, nullptr},
      {"abcdef", nullptr, false, false, nullptr}, {"", nullptr, false, false, ab},
  };
  for (auto& r : rows)
    EXPECT_EQ(list.FindByName(r.name, r.after, r.ignoreCase, r.exact), r.want)
        << r.name << " ic=" << r.ignoreCase << " exact=" << r.exact;
  // Ignoring case and by prefix, abcde, ABCx and abc all match "abc"; the id picks one of them.
  EXPECT_EQ(list.FindByNameAndId("abc", 3, nullptr, true, false), abc);
  EXPECT_EQ(list.FindByNameAndId("abc", 2, nullptr, true, false), upper);
  EXPECT_EQ(list.FindByNameAndId("abc", 9, nullptr, true, false), nullptr);
}

TEST(CNodeList, FindByIdShortKeyAndInsertPos) {
  CNodeList list;
  CNode* a = new CNode(3, 0x10005);
  CNode* b = new CNode(4, 5);
  CNode* c = new CNode(3, -1);
  for (CNode* n : {a, b, c}) list.Insert(n);
  EXPECT_EQ(list.FindById(3), a);
  EXPECT_EQ(list.FindById(3, a), c);
  EXPECT_EQ(list.FindById(3, c), nullptr);  // after the last node
  // The short key is the low 16 bits of the priority: 0x10005 gives 5, and -1 gives 0xFFFF.
  EXPECT_EQ(list.FindByShortKey(5), a);
  EXPECT_EQ(list.FindByShortKey(5, a), b);
  EXPECT_EQ(list.FindByShortKey(0xFFFF), c);
  // The priorities are 65541, 5 and -1. The first one below 5 is c's, and none is below -1.
  EXPECT_EQ(list.FindInsertPos(5), c);
  EXPECT_EQ(list.FindInsertPos(-1), nullptr);
}

TEST(CNodeList, NullArgumentsAreAssertionFailures) {
  AssertionsThrow guard;
  CNodeList list;
  EXPECT_THROW(list.Insert(nullptr), AssertionFailure);
  EXPECT_THROW(list.Remove(nullptr), AssertionFailure);
  EXPECT_THROW(list.Splice(nullptr), AssertionFailure);
  EXPECT_THROW(list.FindByName(nullptr), AssertionFailure);
  EXPECT_THROW(list.SetPriority(nullptr, 1), AssertionFailure);
  try {
    list.Insert(nullptr);
  } catch (const AssertionFailure& e) {
    // The check must fail in the list's own source file, not in something it calls with the null.
    EXPECT_NE(e.file.find("common/Node.cpp"), std::string::npos);
  }
}
