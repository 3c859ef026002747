// The tasks added at start-up: the F5 switch, the cursor (its sprites, kinds, wait cursor, event
// filter and drawing) and the tooltip bubble (the box pixel by pixel, the text over it).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../ui/UiFixture.h"
#include "app/AppDisplay.h"
#include "app/ResidentTasks.h"
#include "common/System.h"
#include "image/Draw.h"
#include "image/Image.h"
#include "render/Sprite.h"

namespace {

// The interface's fixture, its headless display the shell's display: the tasks draw into the
// back buffer that Pixel reads.
class ResidentTasksTest : public uitest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    services().display = &appDisplay;
  }
  // Every cursor bank but "tir", each of its own size; "pointoff" (the default pointer) is red.
  void WriteCursorBanks() {
    const std::string res = "800X600";
    WriteSprite(res, "suite", uitest::Frames(2, 8, 8, 0xFF00FF00));
    WriteSprite(res, "objet", uitest::Frames(3, 12, 10, 0xFF0000F0));
    WriteSprite(res, "dialogue", uitest::Frames(1, 6, 6));
    WriteSprite(res, "pointoff", uitest::Frames(1, 16, 16, 0xFFFF0000));
    WriteSprite(res, "pointon", uitest::Frames(2, 9, 9));
    WriteSprite(res, "epee", uitest::Frames(1, 5, 5));
    WriteSprite(res, "interaction", uitest::Frames(1, 7, 7));
  }
  CSpriteE* CursorSprite(int32_t kind) {
    return static_cast<CSpriteE*>(mouse->sprites->m_Sprites.FindById(kind));
  }
  void ClearBackBuffer() { ClearImage(Vexagen::BackBuffer, 0); }
  CAppDisplay appDisplay;
};

TEST_F(ResidentTasksTest, F5SwitchesTheFrameRateOnReleaseOnlyAndOtherKeysGoOn) {
  ASSERT_TRUE(CApp::AddTask(new CMasterInputTask, false, false, true));
  CRecTask* game = Add("Game", 100, 100);
  game->usesInput = false;
  struct Step {
    int phase, key;
    uint8_t shown;     // ShowFrameRate after the event
    bool reachesGame;  // the event went on to the game
  };
  const Step steps[] = {
      {0, 63, 0, true},                      // pressed: nothing yet
      {1, 63, 1, false},                     // released: on, and used up
      {1, 64, 1, true},                      // another key
      {0, 63, 1, true},  {1, 63, 0, false},  // twice: back off
  };
  for (const Step& s : steps) {
    log.clear();
    InputDispatch(1, s.phase, s.key, 0, 0);
    EXPECT_EQ(ShowFrameRate, s.shown) << s.phase << " " << s.key;
    EXPECT_EQ(!log.empty(), s.reachesGame) << s.phase << " " << s.key;
  }

  // Under a modal task the master input is not offered any key.
  CRecTask modal(log, "Menu", -1, 100, 100);
  modal.usesInput = false;
  modal.run = [&] {
    InputDispatch(1, 1, 63, 0, 0);
    modal.m_bEndRequest = 1;
    return 1;
  };
  CApp::AddTask(&modal, false, true, false);
  EXPECT_EQ(ShowFrameRate, 0);
}

TEST_F(ResidentTasksTest, TheCursorSetSharesBanksAndSurvivesAMissingOne) {
  WriteCursorBanks();
  AddMouse();
  EXPECT_EQ(mouse->kind, CURSOR_POINTER);
  EXPECT_EQ(mouse->savedKind, CURSOR_POINTER);
  EXPECT_EQ(mouse->cursorWidth, 16);
  EXPECT_EQ(mouse->cursorHeight, 16);
  EXPECT_EQ(mouse->sprites->m_Sprites.GetCount(), 10);
  EXPECT_EQ(mouse->sprites->m_Banks.GetCount(), 7);
  for (auto [a, b] : {std::pair{100, 105}, {101, 108}, {104, 109}}) {
    ASSERT_NE(CursorSprite(a), nullptr) << a;
    ASSERT_NE(CursorSprite(b), nullptr) << b;
    EXPECT_EQ(CursorSprite(a)->m_pBank, CursorSprite(b)->m_pBank) << a << " " << b;
    EXPECT_NE(CursorSprite(a), CursorSprite(b));
  }
  for (CNode* n = mouse->sprites->m_Sprites.GetHead(); n; n = n->GetNext())
    EXPECT_EQ(static_cast<CSpriteE*>(n)->m_fRate, 30.0f) << n->m_nId;
  // The bank that did not load: the sprite layer's warning, no sprite, and asking for that kind
  // keeps the cursor shown.
  EXPECT_EQ(CursorSprite(107), nullptr);
  EXPECT_NE(Traced().find("** WARNING: CSprite[ tir ]::Load ("), std::string::npos);
  mouse->SetCursor(107);
  EXPECT_EQ(mouse->kind, CURSOR_POINTER);
  EXPECT_EQ(mouse->sprite, CursorSprite(CURSOR_POINTER));
}

TEST_F(ResidentTasksTest, TheWaitCursorKeepsTheKindsAskedMeanwhile) {
  WriteCursorBanks();
  AddMouse();
  // Steps: 1 wait on, 0 wait off, any other value the kind asked.
  struct Case {
    std::vector<int> steps;
    int32_t kind;  // shown at the end
    bool waiting;
    int32_t width, height;
  };
  const Case cases[] = {
      {{1, 101, 0}, 101, false, 12, 10}, {{1, 1, 0}, 103, false, 16, 16},
      {{101, 1}, 100, true, 8, 8},       {{1, 101, 102, 0}, 102, false, 6, 6},
      {{1, 0, 0}, 103, false, 16, 16},   {{102, 1, 0}, 102, false, 6, 6},
  };
  for (const Case& c : cases) {
    mouse->SetWaitCursor(false);
    mouse->SetCursor(CURSOR_POINTER);
    for (int s : c.steps) {
      if (s == 0 || s == 1)
        CApp::SetWaitCursor(s == 1);
      else
        CApp::SetCursor(s);
    }
    SCOPED_TRACE(testing::PrintToString(c.steps));
    EXPECT_EQ(mouse->kind, c.kind);
    EXPECT_EQ(mouse->sprite, CursorSprite(c.kind));
    EXPECT_EQ(mouse->waiting, c.waiting);
    EXPECT_EQ(mouse->cursorWidth, c.width);
    EXPECT_EQ(mouse->cursorHeight, c.height);
  }
}

TEST_F(ResidentTasksTest, TheSameKindDoesNotRestartTheAnimation) {
  WriteCursorBanks();
  AddMouse();
  mouse->SetCursor(101);
  EXPECT_EQ(mouse->sprite->m_nStep, 1);
  mouse->sprite->m_nFrame = 2;
  mouse->sprite->m_nStep = -1;
  mouse->SetCursor(101);
  EXPECT_EQ(mouse->sprite->m_nFrame, 2);
  EXPECT_EQ(mouse->sprite->m_nStep, -1);
  mouse->SetCursor(102);
  mouse->SetCursor(101);
  EXPECT_EQ(mouse->sprite->m_nStep, 1);
}

TEST_F(ResidentTasksTest, AnInactiveMouseUsesUpPressesLeftReleasesAndMoves) {
  AddMouse();
  CRecTask* game = Add("Game", 100, 100);  // same priority, added later: offered after the mouse
  game->usesInput = false;
  struct Event {
    int kind, phase;
    const char* name;
    bool reachesGameWhenInactive;
  };
  const Event events[] = {
      {2, 0, "LDown", false}, {2, 1, "LUp", false}, {3, 0, "RDown", false}, {3, 1, "RUp", true},
      {4, 0, "MDown", true},  {4, 1, "MUp", true},  {5, 0, "Move", false},
  };
  for (bool active : {false, true}) {
    mouse->active = active;
    mouse->x = mouse->y = 0;
    mouse->releaseX = mouse->releaseY = -1;
    for (const Event& e : events) {
      log.clear();
      const bool used = InputDispatch(e.kind, e.phase, 30, 40, 0);
      const bool reaches = active || e.reachesGameWhenInactive;
      EXPECT_EQ(used, !reaches) << e.name << " active=" << active;
      EXPECT_EQ(log, reaches ? EventLog{std::string("Game ") + e.name + " 30 40 0x0"} : EventLog{})
          << e.name << " active=" << active;
    }
    // Positions are recorded only while active.
    EXPECT_EQ(mouse->x, active ? 30 : 0);
    EXPECT_EQ(mouse->y, active ? 40 : 0);
    EXPECT_EQ(mouse->releaseX, active ? 30 : -1);
    EXPECT_EQ(mouse->releaseY, active ? 40 : -1);
  }
}

TEST_F(ResidentTasksTest, TheCursorIsDrawnAtThePointerAndAHiddenOneKeepsItsRectangle) {
  WriteCursorBanks();
  AddMouse();
  mouse->visible = true;
  InputDispatch(5, 0, 100, 50, 0);
  ClearBackBuffer();
  EXPECT_TRUE(mouse->Render());
  EXPECT_EQ(Pixel(100, 50), 0xF800u);  // the red pointer, r5g6b5
  EXPECT_EQ(Pixel(115, 65), 0xF800u);
  EXPECT_EQ(Pixel(116, 66), 0u);
  EXPECT_EQ(std::vector<int>(
                {mouse->cursorLeft, mouse->cursorTop, mouse->cursorRight, mouse->cursorBottom}),
            std::vector<int>({100, 50, 116, 66}));

  mouse->visible = false;
  InputDispatch(5, 0, 300, 200, 0);
  ClearBackBuffer();
  EXPECT_TRUE(mouse->Render());
  EXPECT_EQ(Pixel(300, 200), 0u);
  EXPECT_EQ(std::vector<int>(
                {mouse->cursorLeft, mouse->cursorTop, mouse->cursorRight, mouse->cursorBottom}),
            std::vector<int>({100, 50, 116, 66}));
}

// A screen that draws its picture on its first frame only and keeps it (as the code lock's
// does): every frame shown has the pointer where it is, and once a frame is shown the back buffer,
// which fades and snapshots are taken from, holds the picture alone, also where the pointer was
// before and where the screen's edge cut it.
TEST_F(ResidentTasksTest, AShownCursorLeavesTheBackBufferToTheScreensPicture) {
  WriteCursorBanks();
  AddMouse();
  mouse->visible = true;
  const std::pair<int, int> places[] = {{100, 50}, {300, 200}, {792, 594}};
  constexpr uint16_t kBlue = 0x001F, kRed = 0xF800;
  CRecTask screen(log, "Screen", -1, 100, 100);
  size_t frame = 0;
  screen.run = [&] {
    InputDispatch(5, 0, places[frame].first, places[frame].second, 0);
    return 1;
  };
  screen.render = [&] {
    if (frame == 0) ClearImage(Vexagen::BackBuffer, 0xFF0000FF);
    return true;
  };
  std::vector<std::string> faults;
  CApp::FrameHook = [&] {
    const platform::PresentedFrame* shown = platform::DisplayBackend().LastFrame();
    uint16_t seen = 0;
    const auto [x, y] = places[frame];
    std::memcpy(&seen, shown->pixels.data() + (size_t(y) * shown->width + size_t(x)) * 2, 2);
    if (seen != kRed) faults.push_back("frame " + std::to_string(frame) + ": no pointer shown");
    for (size_t before = 0; before <= frame; ++before)
      if (Pixel(places[before].first, places[before].second) != kBlue)
        faults.push_back("frame " + std::to_string(frame) + ": the back buffer keeps the pointer of frame " +
                         std::to_string(before));
    if (++frame == std::size(places)) screen.m_bEndRequest = 1;
  };
  CApp::AddTask(&screen, false, true, true);
  CApp::FrameHook = nullptr;
  EXPECT_EQ(frame, std::size(places));
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
}

TEST_F(ResidentTasksTest, TheInterpreterHidesAndFreezesThePointer) {
  AddMouse();
  IMouseTask& seen = *mouse;
  seen.SetVisible(true);
  seen.SetActive(false);
  EXPECT_TRUE(mouse->visible);
  EXPECT_FALSE(mouse->active);
  seen.SetVisible(false);
  seen.SetActive(true);
  EXPECT_FALSE(mouse->visible);
  EXPECT_TRUE(mouse->active);
}

// ---------------------------------------------------------------------------------------------
// The tooltip bubble

// A 16-bit pixel from its channels.
uint16_t Rgb(bool r5g6b5, uint32_t r, uint32_t g, uint32_t b) {
  return uint16_t(r5g6b5 ? r << 11 | g << 5 | b : r << 10 | g << 5 | b);
}

struct BubbleFormat {
  bool r5g6b5;
  uint16_t white, darkened, greyOnWhite, greyOnDarkened;
};
const BubbleFormat kBubbleFormats[] = {
    // r5g5b5: 0x7FFF halved with 0x7BDE is 0x3DEF; grey 150 is 18 per channel.
    {false, 0x7FFF, 0x3DEF, Rgb(false, 24, 24, 24), Rgb(false, 16, 16, 16)},
    // r5g6b5 with 0xF7DE; grey 150 is 18, 37, 18.
    {true, 0xFFFF, Rgb(true, 15, 31, 15), Rgb(true, 24, 49, 24), Rgb(true, 16, 33, 16)},
};

class BubbleBoxTest : public ::testing::TestWithParam<BubbleFormat> {
 protected:
  void SetUp() override {
    format = CPixelFormat(GetParam().r5g6b5 ? PFID_R5G6B5 : PFID_R5G5B5);
    image.Create(40, 30, format, 0, 1);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) Set(x, y, GetParam().white);
  }
  uint16_t At(int x, int y) {
    uint16_t v;
    std::memcpy(&v, image.PixelAddress(x, y), 2);
    return v;
  }
  void Set(int x, int y, uint16_t v) { std::memcpy(image.PixelAddress(x, y), &v, 2); }
  void Draw(const CBubbleBox& box) {
    image.Lock(IMAGE_LOCK_WRITE, 0);
    DrawBubbleBox(image, format, box);
    image.UnlockAll();
  }
  // The box of the interface: left 10, top 10, right 30, bottom 20, so L = 10, T = 10, R = 29,
  // B = 20 and the inside runs from (11, 11) to (28, 19).
  static CBubbleBox Box(bool translucent, bool framed) {
    CBubbleBox box;
    box.left = 10;
    box.top = 10;
    box.right = 30;
    box.bottom = 20;
    box.translucent = translucent;
    box.framed = framed;
    box.fill = 0xFF0000FF;
    box.frame = 0xFFFF0000;
    return box;
  }
  CPixelFormat format;
  CMipImage image;
};

TEST_P(BubbleBoxTest, ATranslucentBubbleDarkensExactlyItsInside) {
  const BubbleFormat& f = GetParam();
  Draw(Box(true, false));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 11 && x <= 28 && y >= 11 && y <= 19;
      ASSERT_EQ(At(x, y), inside ? f.darkened : f.white) << x << "," << y;
    }
}

TEST_P(BubbleBoxTest, TheBevelIsGreyAboveAndLeftAndBlackBelowAndRight) {
  const BubbleFormat& f = GetParam();
  Draw(Box(true, true));
  for (int x = 11; x <= 28; ++x) {
    EXPECT_EQ(At(x, 10), f.greyOnWhite) << x;
    EXPECT_EQ(At(x, 20), 0) << x;
  }
  for (int y = 11; y <= 18; ++y) EXPECT_EQ(At(10, y), f.greyOnWhite) << y;
  for (int y = 12; y <= 19; ++y) EXPECT_EQ(At(29, y), 0) << y;
  EXPECT_EQ(At(11, 11), f.greyOnDarkened);  // over the darkened inside
  EXPECT_EQ(At(29, 11), f.greyOnWhite);
  EXPECT_EQ(At(28, 19), 0);
  EXPECT_EQ(At(10, 19), 0);
  EXPECT_EQ(At(12, 12), f.darkened);
  for (auto [x, y] : {std::pair{10, 10}, {29, 10}, {10, 20}, {29, 20}})
    EXPECT_EQ(At(x, y), f.white) << "outer corner " << x << "," << y;
}

TEST_P(BubbleBoxTest, AnOpaqueFrameRoundsItsCorners) {
  const BubbleFormat& f = GetParam();
  const uint16_t blue = Rgb(f.r5g6b5, 0, 0, 31);
  const uint16_t red = Rgb(f.r5g6b5, 31, 0, 0);
  Draw(Box(false, false));
  EXPECT_EQ(At(11, 11), blue);
  EXPECT_EQ(At(28, 19), blue);
  EXPECT_EQ(At(10, 15), f.white);  // no frame: the ring stays

  Draw(Box(false, true));
  for (int x = 11; x <= 28; ++x) {
    EXPECT_EQ(At(x, 10), red) << x;
    EXPECT_EQ(At(x, 20), red) << x;
  }
  for (int y = 11; y <= 19; ++y) {
    EXPECT_EQ(At(10, y), red) << y;
    EXPECT_EQ(At(29, y), red) << y;
  }
  for (auto [x, y] : {std::pair{11, 11}, {28, 19}, {11, 19}, {28, 11}})
    EXPECT_EQ(At(x, y), red) << "inner corner " << x << "," << y;
  EXPECT_EQ(At(12, 12), blue);
  for (auto [x, y] : {std::pair{10, 10}, {29, 10}, {10, 20}, {29, 20}})
    EXPECT_EQ(At(x, y), f.white) << "outer corner " << x << "," << y;
}

TEST_P(BubbleBoxTest, ABubblePartlyOffTheImageIsClipped) {
  const BubbleFormat& f = GetParam();
  CBubbleBox box = Box(true, true);
  box.left = -5;
  box.top = -3;
  box.right = 50;
  box.bottom = 35;
  Draw(box);
  EXPECT_EQ(At(0, 0), f.darkened);
  EXPECT_EQ(At(39, 29), f.darkened);
}

INSTANTIATE_TEST_SUITE_P(Formats, BubbleBoxTest, ::testing::ValuesIn(kBubbleFormats),
                         [](const auto& info) {
                           return std::string(info.param.r5g6b5 ? "R5G6B5" : "R5G5B5");
                         });

TEST_F(ResidentTasksTest, TheBubbleTaskDrawsTheInterfacesBubbleWithItsTextOnTop) {
  CBulleTask bulle;
  // No bubble: nothing drawn.
  ClearBackBuffer();
  EXPECT_TRUE(bulle.Render());
  EXPECT_EQ(Pixel(97, 99), 0u);

  // "ab" in the exact font is 20 x 20 at (100, 100): the box runs from (96, 98) to (123, 122).
  CGestionInt::ShowBubble(-1, u"ab", 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0xFF0000FF,
                          0xFFFF0000, 100, 100);
  ClearBackBuffer();
  EXPECT_TRUE(bulle.Render());
  EXPECT_EQ(Pixel(97, 99), 0x001Fu);  // the fill
  EXPECT_EQ(Pixel(121, 121), 0x001Fu);
  EXPECT_EQ(Pixel(96, 99), 0u);         // no frame
  EXPECT_EQ(Pixel(105, 105), 0xFFFFu);  // the text over the fill
  EXPECT_EQ(Traced().find("ERREUR  Hdc"), std::string::npos);

  // Without a device context the box is drawn all the same, and the text is left out.
  SetSurfaceDCSource([] { return static_cast<platform::DirectDrawSurface*>(nullptr); });
  ClearBackBuffer();
  EXPECT_TRUE(bulle.Render());
  SetSurfaceDCSource([] { return Vexagen::BackBuffer.Surface().get(); });
  EXPECT_EQ(Pixel(97, 99), 0x001Fu);
  EXPECT_EQ(Pixel(105, 105), 0x001Fu);
  EXPECT_NE(Traced().find("ERREUR  Hdc CBulleTask::Render () Hdc = 0 \n"), std::string::npos);

  CGestionInt::HideBubble();
  ClearBackBuffer();
  EXPECT_TRUE(bulle.Render());
  EXPECT_EQ(Pixel(105, 105), 0u);
}

}  // namespace
