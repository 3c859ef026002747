/*
 * Checks a tree of linkers in which the root holds scope 0, its quest lists scope 1 and their
 * chapter lists scope 2. SetUp() fills the tree from a table that mixes accepted and refused
 * linkers, and the tests then walk, search, close, remove from and clone it. Each Tagged linker
 * writes its tag to a shared log when it is destroyed, which lets a test tell a deletion from a
 * mere unlinking and see the order of deletions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adventure/Linker.h"

namespace {

// Shared by the tests of this file, so SetUp() empties it; a test that destroys linkers in two
// steps has to clear it in between.
std::vector<std::string> destroyed;

// A linker that knows where it was added, and tells when it is deleted.
class Tagged : public CLinker {
 public:
  Tagged(int32_t scope, uint32_t id, std::string tag)
      : CLinker(scope, id, 4), tag(std::move(tag)) {}
  ~Tagged() override { destroyed.push_back(tag); }
  std::string tag;
};

// The downcast holds because the tests only put Tagged linkers into the tree; a null linker reads
// as "none", which lets failed searches sit in the same table as hits.
std::string Tag(CLinker* linker) { return linker ? static_cast<Tagged*>(linker)->tag : "none"; }

// Restarts the tree's own walk position, so calling it in the middle of another walk over the same
// root would disturb that walk.
std::vector<std::string> Walk(CLinkerList& root) {
  std::vector<std::string> order;
  root.ResetWalk();
  while (CLinker* linker = root.Next()) order.push_back(Tag(linker));
  return order;
}

class LinkerListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    destroyed.clear();
    // scope, id, quest, chapter, accepted
    struct Row {
      int32_t scope;
      uint32_t id, quest, chapter;
      bool accepted;
    };
    // Twelve rows, eight accepted. An id is refused only where the same list already has it: id 1
    // may stand in the root, in quest 1 and in chapters 3 and 4 at once.
    const Row rows[] = {
        {0, 1, 1, 3, true},   // game scope: the root's own items
        {0, 1, 1, 3, false},  // same id, same scope
        {1, 1, 1, 3, true},   // same id at the quest's scope
        {2, 1, 1, 3, true},   // ... and at the chapter's
        {2, 2, 1, 3, true},   {2, 3, 1, 4, true},
        {2, 1, 1, 4, true},   // same id and scope in another chapter
        {2, 1, 1, 3, false},  // again in chapter 3
        {1, 4, 2, 1, true},   {2, 5, 2, 1, true},
        {3, 9, 1, 3, false},  // scopes with no level of their own
        {-1, 9, 1, 3, false},
    };
    for (const Row& r : rows) {
      const std::string tag = "s" + std::to_string(r.scope) + " q" + std::to_string(r.quest) + "c" +
                              std::to_string(r.chapter) + " #" + std::to_string(r.id);
      auto* linker = new Tagged(r.scope, r.id, tag);
      const bool added = root.Add(linker, r.quest, r.chapter);
      EXPECT_EQ(added, r.accepted) << tag;
      // A refused linker still belongs to the caller. Deleting it writes to the log, which is why
      // the log is cleared once more after the loop.
      if (!added) delete linker;
    }
    destroyed.clear();
  }

  CLinkerList root;
};

TEST_F(LinkerListTest, AddsByScopeAndWalksItemsBeforeChildren) {
  // A list gives its own items before its children, in order of insertion: #3 comes before #1 in
  // chapter 4 because its row comes first in the table.
  EXPECT_EQ(Walk(root),
            (std::vector<std::string>{"s0 q1c3 #1", "s1 q1c3 #1", "s2 q1c3 #1", "s2 q1c3 #2",
                                      "s2 q1c4 #3", "s2 q1c4 #1", "s1 q2c1 #4", "s2 q2c1 #5"}));
  // The quest and chapter lists are keyed and levelled as the tree's table says.
  ASSERT_EQ(root.Children().GetCount(), 2);
  auto* quest1 = static_cast<CLinkerList*>(root.Children().GetHead());
  EXPECT_EQ(quest1->m_nId, 1);
  EXPECT_EQ(quest1->Level(), 1);
  auto* chapter3 = static_cast<CLinkerList*>(quest1->Children().GetHead());
  EXPECT_EQ(chapter3->m_nId, 3);
  EXPECT_EQ(chapter3->Level(), 2);
}

TEST_F(LinkerListTest, FindSearchesItemsFirstAndFindAtOneLevel) {
  struct Case {
    int32_t level;  // -1: Find
    uint32_t id;
    const char* found;
  };
  // Id 1 exists at three levels, so Find() answers the root's, while FindAt(2, 1) answers chapter
  // 3's and not the one in chapter 4, which is walked later. Id 5 lies at level 2 and is therefore
  // not found at level 1. Id 9 was refused at both of its scopes.
  const Case cases[] = {
      {-1, 1, "s0 q1c3 #1"}, {-1, 2, "s2 q1c3 #2"}, {-1, 5, "s2 q2c1 #5"}, {-1, 9, "none"},
      {0, 1, "s0 q1c3 #1"},  {1, 1, "s1 q1c3 #1"},  {2, 1, "s2 q1c3 #1"},  {1, 5, "none"},
      {0, 4, "none"},        {2, 3, "s2 q1c4 #3"},  {1, 4, "s1 q2c1 #4"},
  };
  for (const Case& c : cases) {
    CLinker* found = c.level < 0 ? root.Find(c.id) : root.FindAt(c.level, c.id);
    EXPECT_EQ(Tag(found), c.found) << "level " << c.level << " id " << c.id;
  }
}

TEST_F(LinkerListTest, ClosingAChapterDeletesExactlyItsLinkers) {
  root.CloseChapter(1, 3);
  EXPECT_EQ(destroyed, (std::vector<std::string>{"s2 q1c3 #1", "s2 q1c3 #2"}));
  EXPECT_EQ(Walk(root), (std::vector<std::string>{"s0 q1c3 #1", "s1 q1c3 #1", "s2 q1c4 #3",
                                                  "s2 q1c4 #1", "s1 q2c1 #4", "s2 q2c1 #5"}));
  // Closing what is not open changes nothing.
  destroyed.clear();
  root.CloseChapter(1, 3);
  root.CloseChapter(7, 1);
  root.CloseQuest(7);
  EXPECT_TRUE(destroyed.empty());
}

TEST_F(LinkerListTest, ClosingAQuestDeletesItsWholeSubtree) {
  root.CloseQuest(1);
  // Children are destroyed before the quest's own items, so the chapter linkers are logged first
  // and the scope 1 linker last. The root's linker survives although its row named quest 1,
  // because scope 0 ignores the quest.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"s2 q1c3 #1", "s2 q1c3 #2", "s2 q1c4 #3",
                                                 "s2 q1c4 #1", "s1 q1c3 #1"}));
  EXPECT_EQ(Walk(root), (std::vector<std::string>{"s0 q1c3 #1", "s1 q2c1 #4", "s2 q2c1 #5"}));
}

TEST_F(LinkerListTest, RemoveUnlinksWithoutDeleting) {
  CLinker* quest2 = root.FindAt(1, 4);
  CLinker* chapter = root.FindAt(2, 3);
  ASSERT_TRUE(quest2 && chapter);
  EXPECT_TRUE(root.Remove(quest2));
  EXPECT_TRUE(root.Remove(chapter));
  // The pointer is still valid here since removal does not delete; the second removal fails
  // because the tree no longer holds it.
  EXPECT_FALSE(root.Remove(quest2));
  EXPECT_TRUE(destroyed.empty());
  EXPECT_EQ(Walk(root), (std::vector<std::string>{"s0 q1c3 #1", "s1 q1c3 #1", "s2 q1c3 #1",
                                                  "s2 q1c3 #2", "s2 q1c4 #1", "s2 q2c1 #5"}));
  // A linker of the same id and scope that the tree does not hold is not removed in its place.
  Tagged stranger(2, 5, "stranger");
  EXPECT_FALSE(root.Remove(&stranger));
  EXPECT_NE(root.Find(5), nullptr);
  // Removal handed both linkers back, so the test has to delete them.
  delete quest2;
  delete chapter;
}

TEST_F(LinkerListTest, AWalkGoesOnAfterItsCurrentLinkerIsRemoved) {
  root.ResetWalk();
  std::vector<std::string> order;
  while (CLinker* linker = root.Next()) {
    order.push_back(Tag(linker));
    if (linker->Scope() == 2) {
      // Unlinking must come before the delete, and the next call to Next() must not depend on the
      // linker just freed.
      root.Remove(linker);
      delete linker;
    }
  }
  // Eight visited although five of them were removed on the way, so no neighbour was skipped; the
  // second walk finds the remaining three.
  EXPECT_EQ(order.size(), 8u);
  EXPECT_EQ(Walk(root), (std::vector<std::string>{"s0 q1c3 #1", "s1 q1c3 #1", "s1 q2c1 #4"}));
}

TEST_F(LinkerListTest, CloneCopiesTheTree) {
  CLinkerList* copy = root.Clone();
  EXPECT_EQ(copy->Children().GetCount(), 2);
  EXPECT_EQ(copy->Find(5)->Scope(), 2);
  // The clone holds linkers of its own, equal in id and scope but at other addresses, so deleting
  // it leaves the root's tree intact.
  EXPECT_NE(copy->Find(5), root.Find(5));
  delete copy;
}

}  // namespace
