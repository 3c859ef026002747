// The game task's drawing on a headless display: the letterbox frame by frame, the subtitle's
// place and backing box, the pause text, the texts skipped without a device context, the
// white, black and picture modes, the fades to a colour, the three flips and the cinematics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../ui/UiFixture.h"
#include "GameFakes.h"
#include "VideoWriter.h"
#include "app/AppDisplay.h"
#include "app/AppVideo.h"
#include "app/Game.h"
#include "common/File.h"
#include "common/System.h"
#include "engine/GEngine.h"
#include "framework/DirectDraw.h"
#include "image/Blit.h"
#include "image/Draw.h"
#include "image/PixelFormat.h"
#include "platform/Clock.h"
#include "render/Display.h"
#include "render/WarpMan.h"
#include "sound/Bink.h"

namespace {

struct Screen {
  int width;
  bool r5g6b5;
};

// A game of the recording parts on a headless display of the parameter's size and format: the
// view is the whole screen, the subtitle font is "Exact" (20 rows a line, 10 pixels a
// character), the scene is drawn in the answers' colour (`scene` on screen).
class GameRenderTest : public uitest::UiFixture, public ::testing::WithParamInterface<Screen> {
 protected:
  GameRenderTest() {
    displayWidth = GetParam().width;
    displayR5G6B5 = GetParam().r5g6b5;
  }
  void SetUp() override {
    UiFixture::SetUp();
    // The game's clock on the virtual clock the test steps.
    platform::SetProcessor(nullptr);
    services().display = &appDisplay;
    width = displayWidth;
    height = displayWidth * 3 / 4;
    answers.sceneColour = 0x1234;
    game = std::make_unique<CGame>(256, 2, 1, 1, true, false, false, 80, false,
                                   std::make_unique<FakeGameParts>(log, answers));
    game->m_SubTitleFont = "Exact";
    game->m_nSubTitleSize = 20;
    game->m_ViewRect[0] = 0;
    game->m_ViewRect[1] = 0;
    game->m_ViewRect[2] = width;
    game->m_ViewRect[3] = height;
    auto panel = std::make_unique<FakeGameScreen>(log, "IntJeu");
    intJeu = panel.get();
    game->m_pIntJeu = std::move(panel);
    log.clear();
    traceStart = dir.Read("trace.txt").size();
    scene = Packed(answers.sceneColour);
  }
  void TearDown() override {
    game.reset();
    SetSurfaceDCSource([] { return Vexagen::BackBuffer.Surface().get(); });
    UiFixture::TearDown();
  }

  // One frame drawn over a back buffer cleared to a colour no part draws.
  void Frame(uint16_t background = 0x0421) {
    FillWith(background);
    game->Render();
  }
  void FillWith(uint16_t value) {
    CImage& back = Vexagen::BackBuffer;
    CImageLockScope lock(back, IMAGE_LOCK_WRITE);
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(back.PixelAddress(0, y));
      for (int x = 0; x < width; ++x) row[x] = value;
    }
  }
  // Black rows from the top and from the bottom in column x.
  int BlackRowsTop(int x) {
    int n = 0;
    while (n < height && Pixel(x, n) == 0) ++n;
    return n;
  }
  int BlackRowsBottom(int x) {
    int n = 0;
    while (n < height && Pixel(x, height - 1 - n) == 0) ++n;
    return n;
  }
  int ViewHeight() { return answers.view ? answers.view->bottom - answers.view->top + 1 : height; }
  uint16_t Packed(uint32_t argb) {
    return uint16_t(PackColor(Vexagen::BackBuffer.Format(), CColor32(argb)));
  }
  // The rectangle covering every pixel of that value (right and bottom included); left > right
  // when none has it.
  CRect Extent(uint16_t value) {
    CRect r(width, height, -1, -1);
    CImage& back = Vexagen::BackBuffer;
    CImageLockScope lock(back, IMAGE_LOCK_READ);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (reinterpret_cast<const uint16_t*>(back.PixelAddress(0, y))[x] == value) {
          r.left = std::min(r.left, x), r.right = std::max(r.right, x);
          r.top = std::min(r.top, y), r.bottom = std::max(r.bottom, y);
        }
    return r;
  }
  int Count(const std::string& entry) { return int(std::count(log.begin(), log.end(), entry)); }

  CAppDisplay appDisplay;
  GameAnswers answers;
  std::unique_ptr<CGame> game;
  FakeGameScreen* intJeu = nullptr;
  int width = 0, height = 0;
  uint16_t scene = 0;  // the scene's pixels
};

// The bar heights of successive frames: the angle grows by 0.0628 a frame until it passes a
// right angle (26 frames, the last at full height), and shrinks back to 0 from where it is.
const std::vector<int> kClosing60 = {3,  7,  11, 14, 18, 22, 25, 28, 32, 35, 38, 41, 43,
                                     46, 48, 50, 52, 54, 55, 57, 58, 58, 59, 59, 59, 60};
const std::vector<int> kOpening60 = {59, 59, 58, 58, 57, 55, 54, 52, 50, 48, 46, 43, 41,
                                     38, 35, 32, 28, 25, 22, 18, 14, 11, 7,  3,  0};
const std::vector<int> kClosing80 = {5,  10, 14, 19, 24, 29, 34, 38, 42, 47, 50, 54, 58,
                                     61, 64, 67, 70, 72, 74, 76, 77, 78, 79, 79, 79, 80};
const std::vector<int> kOpening80 = {79, 79, 78, 77, 76, 74, 72, 70, 67, 64, 61, 58, 54,
                                     51, 47, 42, 38, 34, 29, 24, 19, 15, 10, 5,  0};

TEST_P(GameRenderTest, TheLetterboxClosesAndOpensOneStepAFrame) {
  const bool small = width == 640;
  const int full = small ? 60 : 80;
  const std::vector<int>& closing = small ? kClosing60 : kClosing80;
  const std::vector<int>& opening = small ? kOpening60 : kOpening80;
  answers.publicVars[6] = 1;
  ASSERT_TRUE(answers.beginCtr.size() == 1 && answers.endCtr.size() == 1);
  answers.beginCtr[0]->Call(4, game.get());
  ASSERT_EQ(game->m_nCtrBars, CGame::CTR_START);

  // The start frame: no bars yet, the whole screen is the scene.
  Frame();
  EXPECT_EQ(BlackRowsTop(width / 2), 0);
  EXPECT_EQ(Pixel(width / 2, 0), scene);
  std::vector<int> top, bottom, view;
  for (size_t i = 0; i < closing.size() + 2; ++i) {
    Frame();
    top.push_back(BlackRowsTop(width / 2));
    bottom.push_back(BlackRowsBottom(width - 1));
    view.push_back(ViewHeight());
  }
  std::vector<int> expected = closing;
  expected.push_back(full), expected.push_back(full);  // closed: it stays
  EXPECT_EQ(top, expected);
  EXPECT_EQ(bottom, expected);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(view[i], height - 2 * expected[i]) << "frame " << i;
  EXPECT_EQ(game->m_nCtrBars, CGame::CTR_CLOSED);
  // The closed letterbox: 60 rows on 640 x 480 (a view of 360 rows), 80 on 800 x 600 (440).
  EXPECT_EQ(ViewHeight(), small ? 360 : 440);
  EXPECT_EQ(answers.view->top, full);
  EXPECT_EQ(Pixel(0, full - 1), 0u);
  EXPECT_EQ(Pixel(0, full), scene);
  EXPECT_EQ(Pixel(width - 1, height - full - 1), scene);
  EXPECT_EQ(Pixel(width - 1, height - full), 0u);
  EXPECT_EQ(Count("RedrawFully 3"), 0);

  // The sequence ends: the bars open, the background redrawn in full while they do.
  answers.endCtr[0]->Call(4, game.get());
  top.clear(), bottom.clear();
  log.clear();
  traceStart = dir.Read("trace.txt").size();
  for (size_t i = 0; i < opening.size(); ++i) {
    Frame();
    top.push_back(BlackRowsTop(0));
    bottom.push_back(BlackRowsBottom(width / 2));
  }
  EXPECT_EQ(top, opening);
  EXPECT_EQ(bottom, opening);
  EXPECT_EQ(Count("RedrawFully 3"), int(opening.size()));
  const std::string traced = Traced();
  const std::string first = "INFO: yCTR (4) = " + std::to_string(opening[0]) + " (s =  1.51)\n";
  EXPECT_EQ(traced.find(first), 0u) << traced;
  EXPECT_NE(traced.find("INFO: yCTR (4) = 0 (s =  0.00)\n"), std::string::npos) << traced;

  // Open: the view back to the one of Init, the scene on every row.
  log.clear();
  Frame();
  EXPECT_EQ(game->m_nCtrBars, CGame::CTR_NONE);
  EXPECT_EQ(log,
            EventLog({"SetViewRect 0 0 " + std::to_string(width) + " " + std::to_string(height),
                      "RenderBest"}));
  EXPECT_EQ(BlackRowsTop(0), 0);
  EXPECT_EQ(BlackRowsBottom(0), 0);
}

TEST_P(GameRenderTest, BarsEndedWhileClosingOpenFromTheirHeight) {
  const bool small = width == 640;
  answers.publicVars[6] = 1;
  answers.beginCtr[0]->Call(9, game.get());
  for (int i = 0; i < 11; ++i) Frame();  // the start frame and ten steps
  const int reached = (small ? kClosing60 : kClosing80)[9];
  EXPECT_EQ(BlackRowsTop(0), reached);
  answers.endCtr[0]->Call(9, game.get());
  std::vector<int> heights;
  while (game->m_nCtrBars == CGame::CTR_OPENING && heights.size() < 40) {
    Frame();
    heights.push_back(BlackRowsTop(width / 2));
  }
  const std::vector<int> expected = small
                                        ? std::vector<int>{32, 28, 25, 22, 18, 14, 11, 7, 3, 0, 0}
                                        : std::vector<int>{42, 38, 34, 29, 24, 19, 14, 10, 5, 0, 0};
  EXPECT_EQ(heights, expected);
  EXPECT_EQ(ViewHeight(), height);
}

TEST_P(GameRenderTest, ASequenceThatKeepsTheScreenHasNoLetterbox) {
  answers.publicVars[6] = 0;
  answers.beginCtr[0]->Call(2, game.get());
  Frame();
  Frame();
  EXPECT_EQ(game->m_nCtrBars, CGame::CTR_NONE);
  EXPECT_EQ(BlackRowsTop(0), 0);
  EXPECT_EQ(Count("RenderBest"), 2);
}

TEST_P(GameRenderTest, TheSubtitleSitsAboveTheInfoBarTheBarsOrTheScreenBottom) {
  const bool small = width == 640;
  struct Case {
    const char* what;
    bool infoBar;
    bool paused, hidden;
    int32_t bars;  // letterbox state at the start of the frame
    int bottom640, bottom800;
  };
  const Case cases[] = {
      {"info bar open", true, false, false, CGame::CTR_NONE, 362, 456},
      {"info bar over the letterbox", true, false, false, CGame::CTR_CLOSED, 362, 456},
      {"info bar of a paused panel", true, true, false, CGame::CTR_NONE, 460, 574},
      {"info bar of a hidden panel", true, false, true, CGame::CTR_NONE, 460, 574},
      {"nothing", false, false, false, CGame::CTR_NONE, 460, 574},
      {"letterbox starting", false, false, false, CGame::CTR_START, 460, 574},
      {"letterbox closing", false, false, false, CGame::CTR_CLOSING, 400, 494},
      {"letterbox closed", false, false, false, CGame::CTR_CLOSED, 400, 494},
      {"letterbox opening", false, false, false, CGame::CTR_OPENING, 400, 494},
  };
  answers.subtitleShown = true;
  answers.subtitle = u"abcd";
  answers.subtitleColour = 0x00FF00;
  const uint16_t green = Packed(0xFF00FF00);
  for (const Case& c : cases) {
    intJeu->infoBar = c.infoBar;
    intJeu->m_bPaused = c.paused;
    intJeu->m_bHidden = c.hidden;
    game->m_nCtrBars = c.bars;
    game->m_fCtrAngle = 1.0f;
    answers.alphaRects.clear();
    answers.view.reset();
    Frame();
    const int bottom = small ? c.bottom640 : c.bottom800;
    const CRect text = Extent(green);
    // One line of four characters, centred in the box (16, 608 wide or 24, 752 wide).
    EXPECT_EQ(text.bottom, bottom - 1) << c.what;
    EXPECT_EQ(text.right - text.left + 1, 40) << c.what;
    EXPECT_EQ(text.left + text.right + 1, small ? 640 : 800) << c.what;
    ASSERT_EQ(answers.alphaRects.count(0u), 1u) << c.what;
    const CRect box = answers.alphaRects[0];
    EXPECT_EQ(box.bottom, bottom + 8) << c.what;
    EXPECT_EQ(box.left, (small ? 16 : 24) - 8) << c.what;
    EXPECT_EQ(box.right, (small ? 624 : 776) + 8) << c.what;
  }
}

TEST_P(GameRenderTest, TheBackingBoxIsReplacedOnlyWhenTheParagraphChanges) {
  answers.subtitleShown = true;
  answers.subtitle = u"one line";
  Frame();
  Frame();
  const std::string wanted = [&] {
    const CRect& r = answers.alphaRects[0];
    return "AddAlphaRect 0 " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
           std::to_string(r.right) + " " + std::to_string(r.bottom) + " 128";
  }();
  EXPECT_EQ(log, EventLog({wanted, "RenderBest", "RenderBest"}));

  // A longer text: two lines, the box grows upwards and is replaced.
  log.clear();
  answers.subtitle = std::u16string(100, u'x').replace(50, 1, u" ");
  const int32_t top = answers.alphaRects[0].top;
  Frame();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "RemAlphaRect 0");
  EXPECT_EQ(log[1].rfind("AddAlphaRect 0 ", 0), 0u) << log[1];
  EXPECT_LT(answers.alphaRects[0].top, top);

  // The subtitle ends: the box goes and the background is redrawn, once.
  log.clear();
  answers.subtitleShown = false;
  Frame();
  Frame();
  EXPECT_EQ(log, EventLog({"RemAlphaRect 0", "RedrawFully 3", "RenderBest", "RenderBest"}));
  EXPECT_TRUE(answers.alphaRects.empty());
}

TEST_P(GameRenderTest, ThePauseTextIsCentredAndReadsRightToLeftWithSuchALocale) {
  // Alef is four times as wide as bet: the order on screen shows the reading direction.
  platform::TestFontMetrics metrics = uitest::ExactMetrics();
  metrics.advances[U'\u05D0'] = 40;
  platform::RegisterTestFont("Wide", metrics);
  game->m_SubTitleFont = "Wide";
  game->m_sPause = CStrnW(u"\u05D0 \u05D1");
  game->m_bPause = true;
  const uint16_t yellow = Packed(0xFFC8C800);
  for (const bool rtl : {false, true}) {
    CGestionInt::SetRightToLeft(rtl ? 1 : 0);
    Frame();
    const CRect text = Extent(yellow);
    ASSERT_LE(text.left, text.right) << rtl;
    // 40 + 10 + 10 pixels wide, 20 high (62 x 22 with the outline), in the middle of the
    // screen both ways.
    EXPECT_EQ(text.right - text.left + 1, 60) << rtl;
    EXPECT_EQ(text.bottom - text.top + 1, 20) << rtl;
    EXPECT_EQ(text.left, (width - 62) / 2) << rtl;
    EXPECT_EQ(text.top, (height - 22) / 2) << rtl;
    const int middle = (text.top + text.bottom) / 2;
    // The wide letter comes first from the left when read left to right, last otherwise; the
    // scene shows in the space between the letters.
    EXPECT_EQ(Pixel(text.left + 15, middle), rtl ? scene : yellow) << rtl;
    EXPECT_EQ(Pixel(text.left + 45, middle), rtl ? yellow : scene) << rtl;
  }
  // The scene was drawn under it each time.
  EXPECT_EQ(Count("RenderBest"), 2);

  // Render mode 2: the pause text alone over what the back buffer holds.
  CGestionInt::SetRightToLeft(0);
  game->m_nRenderMode = CGame::RENDER_PAUSE;
  log.clear();
  Frame(0x0421);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Extent(yellow).right - Extent(yellow).left + 1, 60);
  EXPECT_EQ(Pixel(0, 0), 0x0421u);
}

TEST_P(GameRenderTest, WithoutADeviceContextTheTextsAreSkippedAndTheSceneDrawn) {
  SetSurfaceDCSource([]() -> platform::DirectDrawSurface* { return nullptr; });
  answers.subtitleShown = true;
  answers.subtitle = u"abcd";
  game->m_bPause = true;
  Frame();
  EXPECT_EQ(Pixel(0, 0), scene);
  EXPECT_EQ(Extent(Packed(0xFFFFFFFF)).right, -1);
  std::string traced = Traced();
  const std::string line = "ERREUR  Hdc CGAME::Render () Hdc = 0 \n";
  const size_t first = traced.find(line);
  ASSERT_NE(first, std::string::npos) << traced;
  EXPECT_NE(traced.find(line, first + 1), std::string::npos) << traced;

  game->m_nRenderMode = CGame::RENDER_PAUSE;
  traceStart = dir.Read("trace.txt").size();
  Frame();
  traced = Traced();
  EXPECT_NE(traced.find("ERREUR  Hdc CGAME::Render () RENDER_PAUSE Hdc = 0 \n"), std::string::npos)
      << traced;
  EXPECT_EQ(traced.find(line), std::string::npos) << traced;
}

TEST_P(GameRenderTest, ModesThreeAndFourFillTheScreenAndOthersDrawNothing) {
  struct Case {
    int32_t mode;
    uint32_t argb;  // 0: the back buffer is left as it was
  };
  for (const Case& c : {Case{CGame::RENDER_WHITE, 0xFFFFFFFF},
                        Case{CGame::RENDER_BLACK, 0xFF000000}, Case{1, 0}, Case{5, 0}}) {
    game->m_nRenderMode = c.mode;
    log.clear();
    Frame(0x0421);
    const uint16_t expected = c.argb ? Packed(c.argb) : 0x0421;
    EXPECT_EQ(Pixel(0, 0), expected) << c.mode;
    EXPECT_EQ(Pixel(width - 1, height - 1), expected) << c.mode;
    EXPECT_TRUE(log.empty()) << c.mode;
  }
}

TEST_P(GameRenderTest, FadesToAColourPackTheScreenFormat) {
  // The fade's last level shows the colour at 31/32 of its brightness (the fade tables' scale):
  // `last` is that colour before packing.
  struct Case {
    uint8_t r, g, b;
    uint32_t r5g6b5, r5g5b5;
    uint32_t last;
  };
  const Case cases[] = {
      {255, 255, 255, 0xFFFF, 0x7FFF, 0xFFF7F7F7},
      {255, 0, 0, 0xF800, 0x7C00, 0xFFF70000},
      {0, 0, 0, 0x0000, 0x0000, 0xFF000000},
      {0x84, 0x86, 0x0F, 0x8421, 0x4201, 0xFF7F7F00},
  };
  for (const Case& c : cases) {
    const uint32_t packed = displayR5G6B5 ? c.r5g6b5 : c.r5g5b5;
    // The fade asked for.
    std::unique_ptr<IFade16> real = std::move(game->m_Fade);
    game->m_Fade = std::make_unique<FakeFade>(log);
    log.clear();
    game->FadeToColor(c.r, c.g, c.b);
    EXPECT_EQ(log, EventLog({"FadeToColor 1500 0 " + std::to_string(packed)}));
    EXPECT_TRUE(game->m_bFading);

    // The fade run: still running after a frame, the colour once 1.5 s have passed, and over.
    game->m_Fade = std::move(real);
    game->FadeToColor(c.r, c.g, c.b);
    Frame();
    EXPECT_TRUE(game->m_bFading);
    platform::AdvanceVirtualClock(1400000);
    Frame();
    EXPECT_TRUE(game->m_bFading);
    platform::AdvanceVirtualClock(200000);
    Frame();
    EXPECT_EQ(Pixel(5, 5), Packed(c.last)) << int(c.r) << " " << int(c.g) << " " << int(c.b);
    EXPECT_FALSE(game->m_bFading);
  }
}

TEST_P(GameRenderTest, TheQuestPictureFadesIntoTheKeptFrame) {
  CMipImage picture(uint32_t(width), uint32_t(height), Vexagen::BackBuffer.Format(), 0, 1);
  ClearImage(picture, CColor32(0xFF0000FF));
  CMipImage kept(uint32_t(width), uint32_t(height), Vexagen::BackBuffer.Format(), 0, 1);
  ClearImage(kept, CColor32(0xFFFF0000));
  game->m_FadeImage.Create(uint32_t(width), uint32_t(height), Vexagen::BackBuffer.Format(), 0, 1);
  CopyImage(game->m_FadeImage, picture);
  answers.keptFrame = &kept;
  game->m_nRenderMode = CGame::RENDER_FADE_IMAGE;

  // The start frame: the scene rendered (the engine keeps it), the picture shown.
  Frame();
  EXPECT_EQ(log, EventLog({"RenderBest"}));
  EXPECT_NE(Traced().find("INFO: CGame::Render() : lancement fade image...\n"), std::string::npos);
  EXPECT_EQ(Pixel(3, 3), Packed(0xFF0000FF));
  EXPECT_TRUE(game->m_bFadeImageStarted);

  // Then from the picture to the kept frame in one second (its last level at 31/32 of the
  // kept frame's brightness); the scene is back in mode 0.
  Frame();
  EXPECT_EQ(Pixel(3, 3), Packed(0xFF0000F7));
  platform::AdvanceVirtualClock(500000);
  Frame();
  const uint16_t half = Pixel(3, 3);
  EXPECT_NE(half, Packed(0xFF0000F7));
  EXPECT_NE(half, Packed(0xFFF70000));
  platform::AdvanceVirtualClock(600000);
  Frame();
  EXPECT_EQ(Pixel(3, 3), Packed(0xFFF70000));
  EXPECT_EQ(game->m_nRenderMode, CGame::RENDER_SCENE);
  EXPECT_FALSE(game->m_bFadeImageStarted);
  log.clear();
  Frame();
  EXPECT_EQ(log, EventLog({"RenderBest"}));
}

TEST_P(GameRenderTest, WithoutAKeptFrameThePictureFadesIntoTheSceneOfItsStart) {
  game->m_FadeImage.Create(uint32_t(width), uint32_t(height), Vexagen::BackBuffer.Format(), 0, 1);
  ClearImage(game->m_FadeImage, CColor32(0xFF0000FF));
  game->m_nRenderMode = CGame::RENDER_FADE_IMAGE;
  answers.sceneColour = 0xFFFF;  // green and blue
  Frame();
  Frame();
  platform::AdvanceVirtualClock(1100000);
  Frame();
  EXPECT_EQ(Pixel(3, 3), Packed(0xFF00F7F7));
  EXPECT_EQ(game->m_nRenderMode, CGame::RENDER_SCENE);
}

TEST_P(GameRenderTest, ShowOnAllBuffersLeavesThePictureOnEveryBuffer) {
  DisplayWindow.m_bActive = true;
  ASSERT_TRUE(appDisplay.IsReady());
  FillWith(0x0F0F);
  const uint32_t before = CurrentBackBuffer;
  game->ShowOnAllBuffers();
  EXPECT_EQ(CurrentBackBuffer, (before + 3) % BackBufferCount);
  // Every buffer of the chain in turn holds it.
  for (uint32_t i = 0; i < BackBufferCount + 1; ++i) {
    EXPECT_EQ(Pixel(0, 0), 0x0F0Fu) << i;
    EXPECT_EQ(Pixel(width - 1, height - 1), 0x0F0Fu) << i;
    FlipDisplay();
  }
}

TEST_P(GameRenderTest, ACinematicPlaysWithTheGamesPlayerSettings) {
  FakeVideo video(log);
  services().video = &video;
  CConfig::DataPaths[CConfig::PATH_MOVIES] = "Movies";
  CConfig::Fonts[CConfig::FONT_MOVIE] = {"Cine", 13, 17};
  struct Case {
    bool subtitles;
    const char* name;
    bool opens;
  };
  for (const Case& c : {Case{true, "Cine01", true}, Case{false, "Cine07", false}}) {
    CConfig::SubTitles = c.subtitles;
    if (!c.opens) video.missing.insert(c.name);
    log.clear();
    game->PlayMovie(c.name);
    const std::string init = "Movie Init " + std::string(CConfig::GetMoviesPath().GetBuffer()) +
                             " " + c.name + " 0x50 " + CConfig::GetCatalogPath().GetBuffer() + " " +
                             CConfig::GetMoviesPath().GetBuffer() + " Cine " +
                             (width == 640 ? "13" : "17") + " 25 " + (c.subtitles ? "1" : "0");
    EventLog expected = {"RedrawFully 3", "StopPlaceSounds", "Player 800x600 800x432", init};
    if (c.opens) expected.push_back("Movie Run");
    expected.push_back("Movie Close");
    expected.push_back("Movie delete");
    EXPECT_EQ(log, expected) << c.name;
    EXPECT_EQ(game->m_pMovie, nullptr);
  }
}

// The program's own player on the headless display: a cinematic nobody skips plays to its last
// frame and ends by itself, on the virtual clock, about its length after it began (each flip of
// a headless display moves that clock by one 60 Hz frame; the seven black flips of the player's
// start come before the first frame).
TEST_P(GameRenderTest, ACinematicNobodySkipsEndsByItselfAfterItsLength) {
  services().video = &VideoPlayerService();
  CConfig::DataPaths[CConfig::PATH_MOVIES] = "Movies";
  CConfig::SubTitles = false;
  constexpr int kFps = 10, kFrames = 12;
  vidtool::VideoSpec spec;
  spec.width = 800;
  spec.height = 432;
  spec.fps = kFps;
  for (int k = 0; k < kFrames; ++k)
    spec.frames.push_back(vidtool::BarsFrameImage(spec.width, spec.height, uint32_t(k)));
  std::filesystem::create_directories(dir / "inst/Movies");
  std::string error;
  ASSERT_TRUE(vidtool::WriteVideo(dir / "inst/Movies/Clip.bik", spec, error)) << error;
  CFile::ClearRoots();
  CFile::AddRoot(GameFolder("inst").c_str());
  VideoSkipped = false;
  const uint64_t start = platform::VirtualClockNow();
  game->PlayMovie("Clip");
  const uint64_t elapsed = platform::VirtualClockNow() - start;
  EXPECT_FALSE(VideoSkipped);
  EXPECT_EQ(game->m_pMovie, nullptr);
  // The last frame is due (kFrames - 1) / kFps seconds after the first.
  constexpr uint64_t kLast = uint64_t(kFrames - 1) * 1000000 / kFps;
  constexpr uint64_t kFlip = 16667;
  EXPECT_GE(elapsed, kLast);
  EXPECT_LE(elapsed, kLast + 9 * kFlip);
  const std::string trace = dir.Read("trace.txt").substr(traceStart);
  EXPECT_NE(trace.find("m_Bink->FrameNum == m_Bink->Frames"), std::string::npos);
  services().video = nullptr;
  CFile::ClearRoots();
}

// The program's world engine behind the game's rendering calls: the view rectangle reaches the
// renderer and the background manager's clip, the backing box the renderer's list, the full
// redraw the background manager, the kept frame the one asked for at the game's start.
class RealWorldRenderTest : public uitest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    CFile::ClearRoots();
    CFile::AddRoot(ShellFixture::GameFolder("inst").c_str());
    dir.Write("inst/Objets/events.txt", "\"#EVENT\"\n\"default\"\n\"walk\"\n");
    dir.Write("inst/Objets/Entite.cfg",
              "SCRIPT_ENTITE base vide\n[Path]\nID 0\nMesh \"MESH\\\"\nAnim \"ANIM\\\"\n"
              "Texture \"MESH\\\"\nAuto \"AUT\\\"\nProgram \"PROG\\\"\nSound \"SONS\\\"\n"
              "Icon \"ICONES\\\"\nEffet \"effets.txt\"\n[Config]\nID 0\nUnit 10\n[end]\n");
  }
  void TearDown() override {
    CFile::ClearRoots();
    UiFixture::TearDown();
  }
};

TEST_F(RealWorldRenderTest, TheRenderingCallsReachTheWorldEngine) {
  const CGameWorldArgs args{"Script Decor\\",
                            "Modules Decor\\",
                            "Objets\\",
                            "Warps\\",
                            "Sound\\",
                            "events.txt",
                            1,
                            256,
                            false,
                            false,
                            false};
  std::unique_ptr<IGameParts> parts = NewGameEngines();
  std::unique_ptr<IGameWorld> world = parts->NewWorld(args);
  ASSERT_TRUE(world->Init()) << Traced();
  ASSERT_NE(TheWarpMan, nullptr);

  int32_t x = -1, y = -1, w = -1, h = -1;
  world->GetViewRect(x, y, w, h);
  EXPECT_EQ(std::vector<int32_t>({x, y, w, h}), std::vector<int32_t>({0, 0, 800, 600}));
  world->SetViewRect(0, 80, 800, 440);
  world->GetViewRect(x, y, w, h);
  EXPECT_EQ(std::vector<int32_t>({x, y, w, h}), std::vector<int32_t>({0, 80, 800, 440}));
  EXPECT_EQ(TheWarpMan->ClipRect(), CRect(0, 80, 799, 519));

  const CRect box(292, 538, 508, 582);
  CRect got;
  EXPECT_FALSE(world->GetAlphaRect(0, got));
  world->AddAlphaRect(0, box, 128);
  ASSERT_TRUE(world->GetAlphaRect(0, got));
  EXPECT_EQ(got, box);
  EXPECT_TRUE(world->RemAlphaRect(0));
  EXPECT_FALSE(world->GetAlphaRect(0, got));

  world->RedrawFully(0);
  EXPECT_EQ(TheWarpMan->Countdown(), 0);
  world->RedrawFully(3);
  EXPECT_EQ(TheWarpMan->Countdown(), 3);

  EXPECT_EQ(world->KeptFrame(), nullptr);
  world->EnableEnterRender(false);
  ASSERT_NE(world->KeptFrame(), nullptr);
  EXPECT_EQ(world->KeptFrame()->Height(), 440u);

  // No place yet: nothing to stop and nothing to draw, and no harm done.
  world->StopPlaceSounds();
  world->RenderBest(Vexagen::BackBuffer);
}

INSTANTIATE_TEST_SUITE_P(Screens, GameRenderTest,
                         ::testing::Values(Screen{640, false}, Screen{800, true}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                           return std::to_string(info.param.width) +
                                  (info.param.r5g6b5 ? "_r5g6b5" : "_r5g5b5");
                         });

}  // namespace
