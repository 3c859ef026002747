/*
 * Checks how callback nodes live in a priority-ordered list: a holder inserts them, calls them
 * from the head, and after each call lets ReleaseCalledNode delete those not marked to be kept.
 * CTestCallback adds the call itself and writes to a log owned by the test, so call order, owner
 * and value can be read back later. Its instance counter shows whether nodes were really deleted,
 * not just unlinked.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/CallbackNode.h"

namespace {

// A holder's own call form: one value, recorded with the node's name and owner.
struct Recorded {
  std::string name;
  void* owner;
  int value;
};

class CTestCallback : public CCallbackNode {
 public:
  // Raised by the constructor and lowered by the destructor, so it must be back at 0 once a list
  // has deleted its nodes.
  static int live;
  CTestCallback(const char* name, int32_t priority, void* owner, int32_t keep,
                std::vector<Recorded>* log)
      : CCallbackNode(name, 0, priority, owner, keep), m_pLog(log) {
    ++live;
  }
  ~CTestCallback() override { --live; }
  bool Call(int value) {
    m_pLog->push_back({GetName(), GetOwner(), value});
    return true;
  }

 private:
  std::vector<Recorded>* m_pLog;
};
int CTestCallback::live = 0;

// What every holder does: insert by descending priority, call in order, drop the spent ones.
void CallAll(CNodeList& list, int value) {
  CNode* next = nullptr;
  for (CNode* node = list.m_pHead; node; node = next) {
    // Read the link before the call and the release: ReleaseCalledNode may delete the node, and
    // its m_pNext would go with it.
    next = node->m_pNext;
    auto* callback = static_cast<CTestCallback*>(node);
    callback->Call(value);
    ReleaseCalledNode(list, callback);
  }
}

}  // namespace

TEST(CCallbackNode, HolderCallsInPriorityOrderAndDeletesTheUnkeptOnes) {
  int ownerA = 0, ownerB = 0;
  std::vector<Recorded> log;
  CNodeList list;
  struct Row {
    const char* name;
    int32_t priority;
    void* owner;
    int32_t keep;
  } rows[] = {{"low", 0, &ownerA, 1},
              {"high", 5, &ownerB, 0},
              {"mid", 2, &ownerA, 1},
              {"mid2", 2, &ownerB, 0}};
  // Inserted as low 0, high 5, mid 2, mid2 2, the list becomes high, mid, mid2, low; a node of
  // equal priority goes behind those already there.
  for (const Row& r : rows) {
    auto* node = new CTestCallback(r.name, r.priority, r.owner, r.keep, &log);
    list.Insert(node, list.FindInsertPos(r.priority));
  }
  CallAll(list, 7);
  const std::vector<std::string> firstOrder = {"high", "mid", "mid2", "low"};
  ASSERT_EQ(log.size(), 4u);
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].name, firstOrder[i]);
    EXPECT_EQ(log[i].value, 7);
  }
  EXPECT_EQ(log[0].owner, &ownerB);
  EXPECT_EQ(log[1].owner, &ownerA);
  // Only the kept nodes are called again.
  EXPECT_EQ(list.m_nCount, 2);
  EXPECT_EQ(CTestCallback::live, 2);
  log.clear();
  CallAll(list, 8);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].name, "mid");
  EXPECT_EQ(log[1].name, "low");
  list.DeleteAll();
  EXPECT_EQ(CTestCallback::live, 0);
}

TEST(CCallbackNode, CloneAndReleaseOfKeptOrMissingNodes) {
  int owner = 0;
  CCallbackNode node("FX Callback", 100, 3, &owner, 1);
  // Set after construction, so the clone has to take over the node's current state and not just
  // the constructor's arguments.
  node.m_bFlag = 2;
  std::unique_ptr<CCallbackNode> copy(node.Clone());
  EXPECT_STREQ(copy->GetName(), "FX Callback");
  EXPECT_EQ(copy->m_nId, 100);
  EXPECT_EQ(copy->m_nPriority, 3);
  EXPECT_EQ(copy->m_bFlag, 2);
  EXPECT_EQ(copy->GetOwner(), &owner);
  EXPECT_TRUE(copy->IsKept());

  CNodeList list;
  auto* kept = new CCallbackNode(nullptr, 1, 0, nullptr, 1);
  list.Insert(kept);
  EXPECT_FALSE(ReleaseCalledNode(list, kept));
  EXPECT_FALSE(ReleaseCalledNode(list, nullptr));
  EXPECT_EQ(list.m_nCount, 1);
  // With the keep mark cleared, the call that returned false above removes the node, so kept must
  // not be used afterwards.
  kept->SetKeep(0);
  EXPECT_TRUE(ReleaseCalledNode(list, kept));
  EXPECT_EQ(list.m_nCount, 0);
  EXPECT_EQ(list.m_pHead, nullptr);
}
