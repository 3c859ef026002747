// The item notices: one per category, the repeat that extends it, its lifetime to the frame, the
// rows by screen width and the drawing positions, and no lock of the target without a notice.
#include <gtest/gtest.h>

#include "GameUiFixture.h"
#include "image/Image.h"
#include "ui/screens/InfoBarTask.h"

namespace {

using namespace uitest;

// A target that counts its locks.
class CountingImage : public CMipImage {
 public:
  CountingImage() { Create(800, 600, ScreenPixelFormat, 0, 1); }
  using CMipImage::Lock;
  void Lock(uint32_t level) override {
    ++locks;
    CMipImage::Lock(level);
  }
  int locks = 0;
};

class InfoBarTaskTest : public GameUiFixture {
 protected:
  void SetUp() override {
    GameUiFixture::SetUp();
    ASSERT_TRUE(task.Init());
  }
  InfoBarTask task;
};

TEST_F(InfoBarTaskTest, InitMakesTheFiveSpritesAndTheRowsOfTheWidth) {
  const char* names[] = {"ItemsObj", "ItemsDia", "ItemsDst", "Fleche", "Support"};
  for (int32_t id = 0; id < 5; ++id) {
    ASSERT_NE(task.FindSprite(id), nullptr) << id;
    EXPECT_STREQ(task.FindSprite(id)->GetName(), names[id]);
  }
  EXPECT_EQ(task.GetRowHeight(), 74);
  EXPECT_EQ(task.GetLeft(), 0);
  EXPECT_STREQ(task.GetName(), "InfoBar");
  EXPECT_EQ(task.m_nPriority, 100);
  EXPECT_EQ(task.m_nRenderPriority, 30150);
}

TEST_F(InfoBarTaskTest, ARepeatWithinTheNoticeReplacesTheIconAndAddsTwoSeconds) {
  const double start = g_gameNow;
  task.AddNotice(0, "iic2160001n");
  g_gameNow += 1.0;
  task.AddNotice(0, "iic2195001n");
  ASSERT_EQ(task.GetCount(), 1);
  auto* notice = static_cast<InfoBarTask::Notice*>(task.GetNotices().GetHead());
  EXPECT_STREQ(task.FindSprite(notice->icon)->GetName(), "iic2195001n");
  EXPECT_DOUBLE_EQ(notice->start, start);
  EXPECT_DOUBLE_EQ(notice->lifetime, 6.0);
  EXPECT_NE(task.FindSprite(notice->arrow), nullptr);
  // The first icon's sprite is gone.
  int icons = 0;
  for (CNode* n = task.GetSprites()->m_Sprites.GetHead(); n; n = n->GetNext())
    if (std::string(n->GetName()).rfind("iic", 0) == 0) ++icons;
  EXPECT_EQ(icons, 1);

  const int32_t icon = notice->icon;
  // Still there at exactly its lifetime (and drawn), gone just after with both its sprites.
  CountingImage target;
  g_gameNow = start + 6.0;
  task.Run();
  EXPECT_EQ(task.GetCount(), 1);
  task.RenderTo(target);
  EXPECT_EQ(target.locks, 1);
  g_gameNow = start + 6.001;
  task.Run();
  EXPECT_EQ(task.GetCount(), 0);
  EXPECT_EQ(task.FindSprite(icon), nullptr);
  EXPECT_EQ(task.GetSprites()->m_Sprites.GetCount(), 5);
}

TEST_F(InfoBarTaskTest, NothingToDrawLocksNothing) {
  CountingImage target;
  task.Run();
  task.RenderTo(target);
  EXPECT_EQ(target.locks, 0);
}

TEST_F(InfoBarTaskTest, NoticesOfTwoCategoriesStandOneRowApart) {
  task.AddNotice(0, "iic2160001n");
  task.AddNotice(1, "iic2195001n");
  ASSERT_EQ(task.GetCount(), 2);
  task.RenderTo(Vexagen::BackBuffer);
  auto* first = static_cast<InfoBarTask::Notice*>(task.GetNotices().GetHead());
  auto* second = static_cast<InfoBarTask::Notice*>(first->GetNext());
  CSpriteE* a = task.FindSprite(first->icon);
  CSpriteE* b = task.FindSprite(second->icon);
  // 40 x 40 icons: x = -20 + (0 + 74 + 18) / 2, y = -20 + (74 + 17) / 2 + k 74.
  EXPECT_EQ(a->m_nX, 26);
  EXPECT_EQ(a->m_nY, 25);
  EXPECT_EQ(b->m_nX, 26);
  EXPECT_EQ(b->m_nY, 25 + 74);
  // Drawn: each icon's colour at its centre.
  EXPECT_NE(Pixel(46, 45), 0u);
  EXPECT_NE(Pixel(46, 45 + 74), 0u);
  EXPECT_NE(Pixel(46, 45), Pixel(46, 45 + 74));
}

class InfoBarTask640Test : public InfoBarTaskTest {
 protected:
  void SetUp() override {
    displayWidth = 640;
    InfoBarTaskTest::SetUp();
  }
};

TEST_F(InfoBarTask640Test, RowsAreSixtyHighAt640) {
  EXPECT_EQ(task.GetRowHeight(), 60);
  task.AddNotice(0, "iic2160001n");
  task.AddNotice(2, "iic2195001n");
  task.RenderTo(Vexagen::BackBuffer);
  auto* first = static_cast<InfoBarTask::Notice*>(task.GetNotices().GetHead());
  auto* second = static_cast<InfoBarTask::Notice*>(first->GetNext());
  EXPECT_EQ(task.FindSprite(second->icon)->m_nY - task.FindSprite(first->icon)->m_nY, 60);
}

}  // namespace
