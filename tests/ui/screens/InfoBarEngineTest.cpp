// The info bar's view of the real adventure engine: the selection, the skip request, the player,
// the inventories and the two notice lists are the engine's own state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdvTestSupport.h"
#include "adventure/AEngineMsg.h"
#include "ui/screens/InfoBarEngine.h"

namespace {

// Kind and values of every message of a notice list, in order.
std::vector<std::string> Notices(const CNodeList& list) {
  std::vector<std::string> out;
  for (CNode* n = list.GetHead(); n; n = n->m_pNext) {
    const auto* msg = static_cast<const CAEngineMsg*>(n);
    out.push_back(std::to_string(msg->Kind()) + " " + std::to_string(msg->m_nValue1) + " " +
                  std::to_string(msg->m_nValue2) + " " + std::to_string(msg->m_nValue3));
  }
  return out;
}

class InfoBarEngineTest : public AdvTest {};

TEST_F(InfoBarEngineTest, SelectionSkipAndPlayerAreTheEnginesOwn) {
  CAEngine& engine = Engine();
  ui::CAEngineInfoBar bar(engine);
  int32_t item = 0, page = 0;
  bar.GetSelected(item, page);
  EXPECT_EQ(item, -1);
  EXPECT_EQ(page, -1);
  bar.SetSelected(7, 2);
  EXPECT_EQ(engine.m_nSelected[0], 7);
  EXPECT_EQ(engine.m_nSelected[1], 2);
  engine.m_nSelected[0] = 9;
  bar.GetSelected(item, page);
  EXPECT_EQ(item, 9);
  EXPECT_EQ(page, 2);

  engine.m_bSkip = 1;
  bar.ClearSkip();
  EXPECT_EQ(engine.m_bSkip, 0);

  EXPECT_EQ(bar.GetPlayerID(), -1);
  world.player = 5;
  EXPECT_EQ(bar.GetPlayerID(), 5);
}

TEST_F(InfoBarEngineTest, InventoriesAndNoticesReachTheEngine) {
  world.EnterArea(4);
  CAEngine& engine = Engine();
  ASSERT_TRUE(engine.LoadPerso(1, 5, 3, 4, 11, 12, true, true, true));
  ui::CAEngineInfoBar bar(engine);

  EXPECT_FALSE(bar.AddItemInvent(6, 0, 21));  // no such character
  ASSERT_TRUE(engine.AddInvent(5, 0));
  EXPECT_TRUE(bar.AddItemInvent(5, 0, 21));
  EXPECT_TRUE(engine.HasItemInvent(5, 0, 21));
  EXPECT_TRUE(bar.RemItemInvent(5, 0, 21));
  EXPECT_FALSE(engine.HasItemInvent(5, 0, 21));

  // The game task takes both lists whole each frame: the notices come in the order posted.
  bar.NoticeAdded(21, 0);
  bar.NoticeAdded(30, 1);
  bar.NoticeRemoved(22, 1);
  EXPECT_EQ(Notices(engine.m_AddedItems), (std::vector<std::string>{"1 21 0 0", "1 30 1 0"}));
  EXPECT_EQ(Notices(engine.m_RemovedItems), std::vector<std::string>{"2 22 1 0"});
}

}  // namespace
