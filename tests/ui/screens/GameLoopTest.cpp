// The in-game interface in the shell's main loop: a task standing in for the game builds the
// panel, adds three items with notices and opens the info bar, then, as the game does each frame,
// turns the bar's pending click into the engine's selection and the engine's notices into item
// calls. Clicks on 2160 then 2195 combine them into 2196, shown with its notice; the task then
// runs the in-game menu, whose resume button answers 2.
#include <gtest/gtest.h>

#include <memory>

#include "Clicks.h"
#include "GameUiFixture.h"
#include "ui/screens/InfoBarTask.h"
#include "ui/screens/IntInfoBar.h"
#include "ui/screens/IntJeu.h"
#include "ui/screens/MenuJeu.h"

namespace {

using namespace uitest;

// The engine of the stand-in game: its notices are kept for the game task to read.
class LoopEngine : public RecInfoBarEngine {
 public:
  using RecInfoBarEngine::RecInfoBarEngine;
  void NoticeRemoved(int32_t i, int32_t inv) override {
    RecInfoBarEngine::NoticeRemoved(i, inv);
    removed.push_back(i);
  }
  void NoticeAdded(int32_t i, int32_t inv) override {
    RecInfoBarEngine::NoticeAdded(i, inv);
    added.push_back(i);
  }
  std::vector<int32_t> removed, added;
};

class StandInGame : public GTask {
 public:
  StandInGame(LoopEngine& engine, std::string saves)
      : GTask("StandInGame", -1, 50, 10), m_engine(engine), m_saves(std::move(saves)) {}
  ~StandInGame() override {
    if (panel) panel->RemTask();
  }
  bool Init() override {
    panel = std::make_unique<CIntJeu>("c8jeu", &m_engine);
    panel->AddTask(false);
    for (int32_t item : {2160, 2195, 5001})
      panel->AddNewItem(0, GameUiFixture::ItemName(item).c_str(), item, 3, nullptr);
    panel->ShowInfoBarPage(0, true);
    return true;
  }
  int Run() override {
    int32_t page, id;
    if (panel->GetItemClick(page, id)) m_engine.SetSelected(id, page);
    for (int32_t item : m_engine.removed) panel->RemoveItem(0, item);
    for (int32_t item : m_engine.added)
      panel->AddNewItem(0, GameUiFixture::ItemName(item).c_str(), item, 3, nullptr);
    m_engine.removed.clear();
    m_engine.added.clear();
    if (runMenu) {
      runMenu = false;
      CMenuJeu menu(1, m_saves.c_str());
      menuResult = menu.Run(CMenuJeu::MENU, 18);
    }
    return 1;
  }
  bool Render() override { return true; }

  std::unique_ptr<CIntJeu> panel;
  bool runMenu = false;
  int32_t menuResult = 0;

 private:
  LoopEngine& m_engine;
  std::string m_saves;
};

class GameLoopTest : public GameUiFixture {
 protected:
  void TearDown() override {
    CApp::FrameHook = nullptr;
    GameUiFixture::TearDown();
  }
  void ClickOn(const CWidgetObjet& w) {
    const int32_t x = w.GetRect().left + 5, y = w.GetRect().top + 5;
    testsupport::DispatchClick(x, y);
  }
  LoopEngine loopEngine{log};
};

TEST_F(GameLoopTest, ClicksCombineItemsAndTheMenuResumes) {
  auto* game = new StandInGame(loopEngine, GameFolder("game/SAVES"));
  ASSERT_TRUE(CApp::AddTask(game, false, false, true));
  CIntInfoBar* bar = game->panel->GetInfoBar();
  InfoBarTask* notices = game->panel->GetNoticeTask();
  EXPECT_EQ(notices->GetCount(), 1);  // three objects, one notice of their category
  for (int frame = 1; frame <= 40; ++frame) {
    g_gameNow += 1.0 / 60;
    if (frame == 20) {
      ASSERT_EQ(bar->GetState(), CIntInfoBar::OPEN);
      ClickOn(*bar->FindWidget(2160));
    }
    if (frame == 25) {
      EXPECT_EQ(loopEngine.item, 2160);
      ClickOn(*bar->FindWidget(2195));
    }
    RunFrame();
  }
  CInfoPage* page = bar->GetPage(0);
  EXPECT_FALSE(page->HasItem(2160));
  EXPECT_FALSE(page->HasItem(2195));
  ASSERT_TRUE(page->HasItem(2196));
  EXPECT_EQ(page->GetFirstShown(), 2196);
  EXPECT_EQ(loopEngine.item, 2196);
  EXPECT_EQ(Only({"Rem ", "Removed ", "Add ", "Added "}),
            (std::vector<std::string>{"Rem 7 0 2160", "Removed 2160 0", "Rem 7 0 2195",
                                      "Removed 2195 0", "Add 7 0 2196", "Added 2196 0"}));
  // The notice of the object category now shows 2196's icon.
  ASSERT_EQ(notices->GetCount(), 1);
  auto* notice = static_cast<InfoBarTask::Notice*>(notices->GetNotices().GetHead());
  EXPECT_STREQ(notices->FindSprite(notice->icon)->GetName(), "iic2196001n");
  // The picture: 2196's button in the leftmost slot of the open bar, its notice at the top left.
  const WidgetRect& button = bar->FindWidget(2196)->GetRect();
  EXPECT_EQ(button.left, 50 + 78);
  EXPECT_EQ(button.top, 450 + 105);
  const uint32_t colour = Pixel(button.left + 20, button.top + 20);
  EXPECT_NE(colour, 0u);
  EXPECT_EQ(Pixel(46, 45), colour);

  // The game runs its menu; the player resumes.
  int frame = 0;
  CApp::FrameHook = [&] {
    if (++frame == 3) testsupport::DispatchClick(212, 112);
    if (frame > 100) throw std::runtime_error("the menu did not end");
  };
  game->runMenu = true;
  RunFrame();
  EXPECT_EQ(game->menuResult, CMenuJeu::RESUME);
  // As at the end of a game: the game task goes first, and its panel takes its tasks along.
  CApp::RemTask(game);
  delete game;
  EXPECT_EQ(CountTasks("InfoBar"), 0);
}

}  // namespace
