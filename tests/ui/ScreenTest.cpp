// Sprites, texts, the two drawing passes and the bubble of the widget base; the interface manager;
// screens built from templates and run in the shell's loop.
#include <gtest/gtest.h>

#include <stdexcept>

#include "UiFixture.h"
#include "platform/Clock.h"

namespace {

using namespace uitest;

// Walks the sprite list and returns the first node with this id, or null when none has it. The
// cast holds as long as each node in a widget's list is a CSpriteE. Several tests dereference the
// result directly, so a wrong id there crashes instead of failing an expectation.
CSpriteE* SpriteById(CWidgetObjet& w, int32_t id) {
  for (CNode* n = w.Sprites().m_Sprites.GetHead(); n; n = n->GetNext())
    if (n->m_nId == id) return static_cast<CSpriteE*>(n);
  return nullptr;
}

// A widget kind for the templates: reads name, id, x, y, width, height and base sections, answers
// a click inside it with BOUTON_CLIC, and notes what it is offered.
struct TestButton : CWidgetObjet {
  using CWidgetObjet::CWidgetObjet;
  void ParseParams(const std::vector<std::string>& args) override {
    // A missing number reads as 0, so a short template line still places the widget instead of
    // reading past the arguments.
    auto at = [&](size_t i) { return i < args.size() ? std::atoi(args[i].c_str()) : 0; };
    SetPlacement(args.empty() ? nullptr : args[0].c_str(), at(1), at(2), at(3), at(4), at(5));
    for (int32_t i = 6; i < int32_t(args.size()); ++i) {
      // Base sections get the first look at each keyword; TEXTE and IMAGE are tried when the base
      // declines it.
      if (ParseBaseSection(args, i)) continue;
      // The bound is checked before the index moves on, so a keyword at the very end of the line,
      // without its value, is ignored.
      if (args[size_t(i)] == "TEXTE" && size_t(i) + 1 < args.size())
        SetTextParams(std::atoi(args[size_t(++i)].c_str()), 255, 255, 255, "Arial", 20, 0, 0, 0, 0,
                      0, 0, 1, 0, 0, 0, 0, 2);
      else if (args[size_t(i)] == "IMAGE" && size_t(i) + 1 < args.size())
        m_BitmapName = args[size_t(++i)].c_str();
    }
  }
  // The click is reported on release, with no check that the press also began inside. A release
  // inside returns the receiver's answer and skips the base handling; one outside goes to the
  // base.
  uint8_t OnLButtonUp(int32_t x, int32_t y, int32_t mod) override {
    if (HitTest(x, y)) return OnEvent(this, BOUTON_CLIC, 0, 0);
    return CWidgetObjet::OnLButtonUp(x, y, mod);
  }
};

// A screen that ends its modal run with the id of the button clicked and notes its events.
class TestScreen : public CWidgetInterface {
 public:
  // The log is held by reference, so it must outlive the screen. The fixture's log is used, which
  // puts screen events and the fixture's own notes in one sequence.
  TestScreen(const char* name, int32_t resolution, EventLog& log)
      : CWidgetInterface(name, resolution), m_log(log) {}
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override {
    m_log.push_back("Event " + std::to_string(widget->GetId()) + " " + std::to_string(type) + " " +
                    std::to_string(a) + " " + std::to_string(b));
    if (type == BOUTON_CLIC) {
      // The result is one byte, so a template id must stay below 256 to come back unchanged: 256
      // would return 0.
      m_nResult = uint8_t(widget->GetId());
      // This is a request and not an immediate stop: the handler still returns, and the loop ends
      // the run afterwards.
      m_bEndRequest = 1;
    }
    return 1;
  }
  // Noted at each showing of the screen, not just when it is built, which lets a test count the
  // showings.
  void OnInit() override { m_log.push_back("OnInit " + std::string(m_TemplateName.GetBuffer())); }

 private:
  EventLog& m_log;
};

class ScreenTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // Templates name widgets by kind, so BOUTON must be registered before a screen parses its
    // template. The factory passes the screen's sound session on to the new widget.
    ui::RegisterWidgetKind("BOUTON", [](ui::ISoundSession* s) { return new TestButton(s); });
  }
  void TearDown() override {
    // The registry outlives a single test, so the kind is removed here, in the reverse order of
    // SetUp.
    ui::UnregisterWidgetKind("BOUTON");
    UiFixture::TearDown();
  }
};

TEST_F(ScreenTest, NinePatternSizeCoversTheRequestWithTheFrameAround) {
  for (int k = 1; k <= 9; ++k) WriteSprite("800X600", "p" + std::to_string(k), Frames(1, 8, 8));
  CWidgetObjet root;
  // The base widget's own parameters carry no id: name, x, y, width and height, then the pattern
  // section.
  root.ParseParams({"root", "100", "50", "20", "12", "patterns", "p1", "p2", "p3", "p4", "p5", "p6",
                    "p7", "p8", "p9"});
  root.AfterParse();
  // A width of 20 needs three 8-pixel tiles (24) and a height of 12 needs two (16). The 4 spare
  // pixels are split, 2 on each side, and the frame adds 8 around: left 100 - 2 - 8 = 90, top 50 -
  // 2 - 8 = 40. Right and bottom are the last pixels covered: 90 + 40 - 1 = 129 and 40 + 32 - 1 =
  // 71.
  EXPECT_EQ(root.GetRect(), (WidgetRect{90, 40, 129, 71}));
  // Every pattern sprite is hidden: the frame is drawn by the background alone.
  for (int k = 1; k <= 9; ++k) EXPECT_FALSE(SpriteById(root, k)->m_bFlag);
  root.Render(&Vexagen::BackBuffer, nullptr);
  // Drawing moves each pattern sprite from tile to tile, so after Render it stands where it was
  // last drawn. Sprite 2 is the top right corner, 129 - 8 + 1 = 122, and sprite 3 the bottom right
  // one, 71 - 8 + 1 = 64.
  EXPECT_EQ(SpriteById(root, 2)->m_nX, 122);
  EXPECT_EQ(SpriteById(root, 2)->m_nY, 40);
  EXPECT_EQ(SpriteById(root, 3)->m_nX, 122);
  EXPECT_EQ(SpriteById(root, 3)->m_nY, 64);
  // 3 x 2 centre tiles: the last one at (90 + 8 * 3, 40 + 8 * 2).
  EXPECT_EQ(SpriteById(root, 9)->m_nX, 114);
  EXPECT_EQ(SpriteById(root, 9)->m_nY, 56);
  EXPECT_NE(Pixel(90, 40), 0u);   // a corner tile
  EXPECT_NE(Pixel(129, 71), 0u);  // the opposite corner
  EXPECT_EQ(Pixel(130, 72), 0u);  // nothing outside
}

TEST_F(ScreenTest, SpritesTakeTheirSizeAndNamesOfOneCharacterAreNone) {
  WriteSprite("800X600", "icon", Frames(2, 12, 6, 0xFF00FF00u, 0, 0));
  CWidgetObjet w;
  // The size is left at 0 so that the first sprite added supplies it.
  w.SetPlacement("w", 1, 10, 20, 0, 0);
  // These names mean no sprite and give null quietly, whereas a real name without a file is fatal.
  EXPECT_EQ(w.AddSprite("0", 1, false, false, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(w.AddSprite("", 1, false, false, 0, nullptr, nullptr), nullptr);
  CSpriteE* s = w.AddSprite("icon", 2, true, false, 0, nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  // The widget now covers x 10 to 21 and y 20 to 25, the basis of the centre used further down:
  // (10 + 21) / 2 = 15 and (20 + 25) / 2 = 22.
  EXPECT_EQ(w.GetWidth(), 12);
  EXPECT_EQ(w.GetHeight(), 6);
  EXPECT_EQ(s->m_nX, 10);
  EXPECT_EQ(s->m_nY, 20);
  EXPECT_EQ(s->m_nStep, 1);  // auto-animated: back and forth
  EXPECT_TRUE(s->m_bPingPong);
  // Centred: the centre (15, 22) less half the frame, rounded down.
  CSpriteE* c = w.AddSprite("icon", 3, false, true, 0, nullptr, nullptr);
  EXPECT_EQ(c->m_nX, 15 - 6);
  EXPECT_EQ(c->m_nY, 22 - 3);
  // The alternate folder is tried when the widget's folder lacks the sprite.
  WriteSprite("other", "elsewhere", Frames(1, 2, 2));
  EXPECT_NE(w.AddSprite("elsewhere", 4, false, false, 0, nullptr, GameFolder("int/other").c_str()),
            nullptr);
}

TEST_F(ScreenTest, AMissingSpriteIsFatalWithItsNameAndIds) {
  CWidgetObjet w;
  w.SetPlacement("w", 77, 0, 0, 10, 10);
  EXPECT_THROW(w.AddSprite("nowhere", 5, false, false, 0, nullptr, nullptr), std::domain_error);
  // The trace holds single-byte text, so the accented letter is written as the byte E9. The ids 77
  // and 5 differ so that swapping them in the message would show.
  EXPECT_NE(Traced().find("** FATAL ERROR: CWidgetObjet::AddSprite : Sprite non trouv\xE9 "
                          "(nom:nowhere;id_widget:77;id:5) !"),
            std::string::npos);
}

TEST_F(ScreenTest, TextAnchorsFollowAlignmentAndRightToLeft) {
  WriteCatalog("5 \"abcd\"\n");
  CWidgetObjet w;
  w.SetPlacement("t", 1, 10, 0, 100, 30);
  // The test font is 10 pixels per character, so "abcd" is 40 wide in a box of x 10 to 109 with
  // margin 2. Left: 10 + 2 = 12. Centred: 10 + (100 - 40) / 2 = 40. Right: 110 - 2 - 40 = 68.
  struct Case {
    int32_t alignment;
    int32_t x;
  } cases[] = {{0, 12}, {1, 40}, {2, 68}};
  for (const Case& c : cases) {
    w.SetTextParams(5, 1, 2, 3, "Arial", 20, 0, 0, 0, 0, 0, 0, 1, 0, 0, c.alignment, 0, 2);
    ASSERT_NE(w.GetRenderer(), nullptr);
    EXPECT_EQ(w.GetTextExtent(), (platform::Size{40, 20}));
    EXPECT_EQ(w.GetRenderer()->m_nX, c.x) << c.alignment;
    // The text is centred vertically: (30 - 20) / 2 = 5.
    EXPECT_EQ(w.GetRenderer()->m_nY, 5);
    EXPECT_EQ(w.GetRenderer()->m_FontName, CStrn("Exact"));  // always the interface font
    EXPECT_EQ(w.GetRenderer()->m_TextColor, 0xFF010203u);
  }
  w.SetTextParams(5, 1, 2, 3, "Arial", 20, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2);
  w.SetRightToLeft(1);
  EXPECT_EQ(w.GetAlignment(), 2);
  // When reading right to left the anchor is the right end of the text, so its width is not
  // subtracted: 110 - 2 = 108, not 68.
  EXPECT_EQ(w.GetRenderer()->m_nX, 108);
  EXPECT_EQ(w.GetRenderer()->m_nRtl, 1);
  w.SetRightToLeft(0);
  EXPECT_EQ(w.GetAlignment(), 0);
  // Turning the direction off undoes the mirroring, so the original alignment is recovered and not
  // lost by the round trip.
  EXPECT_EQ(w.GetRenderer()->m_nX, 12);
  // An id the catalog lacks empties the text and becomes -1; SetTextId refuses it.
  w.SetTextParams(9, 0, 0, 0, "Arial", 20, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2);
  EXPECT_EQ(w.GetTextId(), -1);
  EXPECT_EQ(w.GetText().GetLength(), 0);
  EXPECT_FALSE(w.SetTextId(9));
  EXPECT_TRUE(w.SetTextId(5));
  EXPECT_EQ(w.GetTextId(), 5);
}

TEST_F(ScreenTest, MultiLineTextsLayOutInTheirBoxAndFollowMoves) {
  CWidgetObjet w;
  w.SetPlacement("p", 1, 10, 20, 100, 50);
  struct Case {
    // The tens digit picks the row: 0 top, 1 middle, 2 bottom. The units digit changes meaning
    // with it: in the top row 0 is left and 1 centred, while in the other two 0 is centred and 1
    // left.
    int32_t alignment;
    uint8_t rtl;
    uint32_t format;
  } cases[] = {
      {0, 0, TEXT_WORDBREAK},
      {10, 0, TEXT_CENTER | TEXT_VCENTER | TEXT_WORDBREAK},
      {11, 0, TEXT_VCENTER | TEXT_WORDBREAK},
      {20, 0, TEXT_CENTER | TEXT_BOTTOM | TEXT_WORDBREAK},
      {22, 0, TEXT_RIGHT | TEXT_BOTTOM | TEXT_WORDBREAK},
      // Mirrored to 22, which reads right to left.
      {21, 1, TEXT_RIGHT | TEXT_BOTTOM | TEXT_RTLREADING | TEXT_WORDBREAK},
      {1, 1, TEXT_CENTER | TEXT_WORDBREAK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    // Each case starts left to right, so its alignment is given unmirrored and any mirroring comes
    // from the case's own direction below.
    w.SetRightToLeft(0);
    // The last two arguments select the multi-line renderer and a margin of 3.
    w.SetTextParams(0, 0, 0, 0, "", 20, 0, 0, 0, 0, 0, 0, 1, 0, 0, c.alignment, 1, 3);
    w.SetRightToLeft(c.rtl);
    auto* multi = dynamic_cast<CTextDrawMulti*>(w.GetRenderer());
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->m_nFormat, c.format);
  }
  auto* multi = dynamic_cast<CTextDrawMulti*>(w.GetRenderer());
  // The margin moves the left edge alone: 10 + 3 = 13. The right and bottom edges are the widget's
  // last pixels, 10 + 100 - 1 = 109 and 20 + 50 - 1 = 69.
  EXPECT_EQ(multi->m_Box, CRect(13, 20, 109, 69));
  EXPECT_EQ(multi->m_ClipRect, CRect(13, 20, 109, 69));
  w.SetTextScroll(5);
  // Scrolling by 5 raises the top of the box from 20 to 15 and leaves the bottom in place.
  EXPECT_EQ(multi->m_Box, CRect(13, 15, 109, 69));
  w.SetTextBox({0, 0, 50, 50});
  EXPECT_EQ(multi->m_ClipRect, CRect(0, 0, 50, 50));
  // A move shifts both rectangles by (5, 7). The layout box still starts from its scrolled
  // position (13, 15), which shows that setting the text box replaced the clip and not the layout.
  w.MoveBy(5, 7);
  EXPECT_EQ(multi->m_Box, CRect(18, 22, 114, 76));
  EXPECT_EQ(multi->m_ClipRect, CRect(5, 7, 55, 57));
  // A paragraph in the box, wrapped at its width.
  w.SetText(u"abcd efgh ijkl mnop");
  // The renderer is fetched again after the text change, so the check does not rely on the old
  // pointer still being the widget's.
  multi = dynamic_cast<CTextDrawMulti*>(w.GetRenderer());
  // The box is 114 - 18 = 96 wide. "abcd efgh" takes 90 and fits, a third word would make 140, so
  // the four words break into two lines.
  EXPECT_EQ(multi->GetLineCount(), 2);
}

TEST_F(ScreenTest, AZeroSizeTakesTheTextsAtLayout) {
  CWidgetObjet w;
  w.SetPlacement("t", 1, 10, 10, 0, 0);
  w.SetTextParams(0, 0, 0, 0, "", 20, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2);
  w.SetText(u"abc");
  w.Layout();
  // Three characters of 10 pixels, and the font's height of 20.
  EXPECT_EQ(w.GetWidth(), 30);
  EXPECT_EQ(w.GetHeight(), 20);
}

TEST_F(ScreenTest, TheBubbleFlipsAboveAndMovesLeftInsideTheInterface) {
  // The bubble is kept inside the interface size, so this fixes the limits 640 and 480 that the
  // cases below run into.
  CGestionInt::OnResolutionChange(640);
  AddMouse();
  mouse->cursorHeight = 10;
  CWidgetObjet root;
  root.SetPlacement("root", 0, 0, 0, 640, 480);
  auto* w = new CWidgetObjet;
  root.AddChild(w);
  w->SetPlacement("w", 1, 0, 0, 640, 480);
  w->SetBulle(-1, u"tip", 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0xFF000000, 0xFFFFFFFF);
  // "tip" measures 30 x 20 and its bubble 38 x 25. The text starts 3 pixels inside the left edge
  // when the bubble is not moved, hence 103 for a pointer at 100.
  struct Case {
    int32_t x, y;
    int32_t textX, textY;
  } cases[] = {
      {100, 100, 103, 110},  // below the pointer, past the cursor
      {100, 470, 103, 440},  // 470 + 10 + 25 passes 480: above, 25 + 5 over the pointer
      {630, 100, 602, 110},  // 38 + 633 passes 640: moved left to end at the edge
      {630, 470, 602, 440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x * 1000 + c.y);
    // The previous case's bubble is dropped first, so each position goes through the whole wait
    // and placement again.
    CWidgetObjet::HideBubble();
    root.OnMouseMove(c.x, c.y, 0);
    // The pointer must rest on the widget before the bubble appears. Moving the virtual clock
    // between the mouse move and the update passes that wait without sleeping.
    platform::AdvanceVirtualClock(600000);
    root.Update();
    const CGestionInt::Bubble& bubble = CGestionInt::GetBubble();
    ASSERT_TRUE(bubble.shown);
    // The owner is the child under the pointer, not the root that received the move.
    EXPECT_EQ(Widgets().bubbleOwner, w);
    EXPECT_EQ(bubble.renderer->m_nX, c.textX);
    EXPECT_EQ(bubble.renderer->m_nY, c.textY);
    // Both edges belong to the bubble, hence the + 1.
    EXPECT_EQ(bubble.right - bubble.left + 1, 30 + 8);
    EXPECT_EQ(bubble.bottom - bubble.top + 1, 20 + 5);
  }
  // An empty text shows nothing and leaves no bubble behind.
  CWidgetObjet::HideBubble();
  w->SetBulleText(-1, u"");
  root.OnMouseMove(50, 50, 0);
  platform::AdvanceVirtualClock(600000);
  root.Update();
  EXPECT_FALSE(CGestionInt::GetBubble().shown);
  EXPECT_EQ(Widgets().bubbleOwner, nullptr);
}

TEST_F(ScreenTest, ResolutionFoldersAndSizes) {
  // The order of the rows matters: 700 is not a known width, so it keeps the 1024 x 768 set by the
  // row before it.
  struct Case {
    int32_t width;
    const char* folder;
    int32_t w, h;
  } cases[] = {{640, "640X480\\", 640, 480},
               {1024, "1024X768\\", 1024, 768},
               {700, "1024X768\\", 1024, 768},  // unknown: unchanged, with a warning
               {800, "800X600\\", 800, 600},
               {-1, "800X600\\", 800, 600}};  // the display's
  for (const Case& c : cases) {
    CGestionInt::OnResolutionChange(c.width);
    EXPECT_EQ(std::string(CGestionInt::ResolutionFolder()), folder + c.folder) << c.width;
    EXPECT_EQ(CGestionInt::Width(), c.w);
    EXPECT_EQ(CGestionInt::Height(), c.h);
  }
  EXPECT_NE(Traced().find("** WARNING: CGestionInt::OnResolutionChange - R\xE9solution inconnue !"),
            std::string::npos);
}

// Settings without an interface font give a null name: stored as empty, and a screen still
// builds its texts.
TEST_F(ScreenTest, ANullFontNameIsStoredEmpty) {
  CGestionInt::Init(folder.c_str(), ".txt", folder.c_str(), GameFolder("Wendrik.cat").c_str(),
                    nullptr, 16);
  EXPECT_STREQ(CGestionInt::FontName().GetBuffer(), "");
  EXPECT_EQ(CGestionInt::FontSize(), 16);
  // The settings are static, so a second Init replaces the empty name and puts back the font that
  // the text tests expect.
  CGestionInt::Init(folder.c_str(), ".txt", folder.c_str(), GameFolder("Wendrik.cat").c_str(),
                    "Exact", 16);
  EXPECT_STREQ(CGestionInt::FontName().GetBuffer(), "Exact");
}

TEST_F(ScreenTest, TheShellsResolutionChangeAlsoSetsTheFormatOfNewSpriteSets) {
  // Starts from another size, so that the 800 below can come from nothing but the shell's call.
  CGestionInt::OnResolutionChange(640);
  AppGestionInt().OnResolutionChange(-1, CPixelFormat(PFID_R5G5B5));
  EXPECT_EQ(CGestionInt::Width(), 800);  // the display's
  EXPECT_EQ(CGestionInt::PixelFormat(), CPixelFormat(PFID_R5G5B5));
  // Created after the change, because a sprite set takes over the format and folder in force when
  // it is made.
  CWidgetObjet w;
  EXPECT_EQ(w.Sprites().m_ScreenFormat, CPixelFormat(PFID_R5G5B5));
  EXPECT_EQ(std::string(w.Sprites().m_Folder), folder + "800X600\\");
}

TEST_F(ScreenTest, AnimationSwitchesAndRolloverAnimation) {
  WriteSprite("800X600", "anim", Frames(3, 2, 2));
  WriteSprite("800X600", "still", Frames(1, 2, 2));
  EventSink sink;
  CWidgetObjet root;
  root.SetPlacement("root", 0, 0, 0, 100, 100);
  root.SetParentReceiver(&sink);
  auto* w = new CWidgetObjet;
  root.AddChild(w);
  w->SetPlacement("w", 1, 10, 10, 20, 20);
  CSpriteE* anim = w->AddSprite("anim", 1, false, false, 0, nullptr, nullptr);
  w->SetAnimation(1);
  EXPECT_EQ(anim->m_nStep, 1);
  w->SetAnimation(0);
  EXPECT_EQ(anim->m_nStep, 0);
  // Stepping by hand works with the animation off: frames 0, 1, 2, then back to 0.
  w->NextFrame();
  w->NextFrame();
  w->NextFrame();
  EXPECT_EQ(anim->m_nFrame, 0);  // wrapped after the last frame
  // ANIMS 0 1 0: animated only while the pointer is over the widget.
  std::vector<std::string> args = {"ROLLOVER", "104", "ANIMS", "0", "1", "0"};
  // The sections are fed straight to a widget that is already placed and has its sprite, without a
  // template.
  for (int32_t i = 0; i < int32_t(args.size()); ++i) w->ParseBaseSection(args, i);
  root.OnMouseMove(15, 15, 0);
  root.Update();
  EXPECT_EQ(anim->m_nStep, 1);
  // Still inside the root but outside the widget, which covers 10 to 29, so the rollover ends.
  root.OnMouseMove(50, 50, 0);
  root.Update();
  EXPECT_EQ(anim->m_nStep, 0);
  // One event for entering and one for leaving, both carrying the ROLLOVER number 104.
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[0].a, 104);
}

TEST_F(ScreenTest, ClicksReachTheScreenAndEndTheModalRun) {
  WriteSprite("800X600", "fond", Frames(1, 4, 4));
  WriteTemplate("Menu",
                "MAIN menu 100 100 400 300 BITMAPS fond\n"
                "BOUTON ok 7 10 10 50 20 ROLLOVER 104\n"
                "BOUTON hidden 8 10 40 50 20\n"
                "REM a comment BOUTON ignored 9 0 0 1 1 REM\n"
                "END\n");
  TestScreen screen("Menu", -1, log);
  uint8_t result = RunModal(screen, 10, [&](int frame) {
    if (frame == 1) {
      // Hidden before the input arrives: the point (120, 145) lies within this button's area, 110
      // to 159 by 140 to 159, so a hidden widget that still took clicks would end the run with 8.
      screen.FindWidget(8)->Hide();
      InputDispatch(5, 0, 120, 145, 0);  // over the hidden button
      InputDispatch(2, 1, 120, 145, 0);
    }
    // The move comes two frames before the click, so the rollover is noticed and logged first.
    if (frame == 2) InputDispatch(5, 0, 115, 115, 0);
    if (frame == 4) InputDispatch(2, 1, 115, 115, 0);
  });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(screen.FindWidget(9), nullptr);
  // Template positions of children are relative to the root at (100, 100), so button 7 starts at
  // (110, 110).
  EXPECT_EQ(screen.GetRoot()->GetRect(), (WidgetRect{100, 100, 499, 399}));
  EXPECT_NE(screen.GetRoot()->GetBitmapSprite(), nullptr);
  // Nothing from the hidden button appears. The pointer never leaves button 7, so the last event,
  // the rollover's end, comes from closing the screen.
  EXPECT_EQ(Only({"Event", "OnInit"}),
            (std::vector<std::string>{"OnInit Menu", "Event 7 0 104 1", "Event 7 1 0 0",
                                      "Event 7 0 104 0"}));
  EXPECT_TRUE(screen.IsBuilt());
  // Shown again, a built screen keeps its widgets and only sets them up again.
  log.clear();
  RunModal(screen, 1);
  EXPECT_EQ(Only({"OnInit"}), std::vector<std::string>{"OnInit Menu"});
}

TEST_F(ScreenTest, AMissingTemplateWarnsAndTheEmptyScreenStillRuns) {
  // Empties the record of message boxes, so that the count below covers this screen alone.
  platform::TakeBoxRecords();
  TestScreen screen("Absent", -1, log);
  // No widget exists to end the run, so the value handed to RunModal comes back as the result.
  EXPECT_EQ(RunModal(screen, 3, {}, 42), 42);
  std::vector<platform::BoxRecord> boxes = platform::TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"CWidgetInterface::Parse - Template non trouv\u00E9 (nom:"),
            std::u16string::npos);
  EXPECT_EQ(screen.GetRoot()->GetChildren().GetCount(), 0);
}

TEST_F(ScreenTest, AScreenBuiltForAnotherResolutionTakesItsSpritesAndRestoresTheSize) {
  Start(640, true);
  // The sprite exists in the 800 folder alone. As a missing sprite is fatal, the screen can be
  // built here only by looking there while the display is at 640.
  WriteSprite("800X600", "big", Frames(1, 4, 4));
  WriteTemplate("Wide", "VIRTUAL MAIN wide 0 0 800 600 BITMAPS big END\n");
  TestScreen screen("Wide", 800, log);
  RunModal(screen, 1);
  EXPECT_EQ(std::string(screen.GetRoot()->Sprites().m_Folder), folder + "800X600\\");
  EXPECT_NE(screen.GetRoot()->GetBitmapSprite(), nullptr);
  EXPECT_TRUE(screen.IsVirtual());
  // Building the screen switches the shared size and folder for a while; they must be back at the
  // display's values after the run.
  EXPECT_EQ(CGestionInt::Width(), 640);
  EXPECT_EQ(CGestionInt::Height(), 480);
  EXPECT_EQ(std::string(CGestionInt::ResolutionFolder()), folder + "640X480\\");
  CGestionInt::OnResolutionChange(800);
  // -1 has to find the display's own 640 again, even with 800 set just before.
  CGestionInt::OnResolutionChange(-1);
  EXPECT_EQ(std::string(CGestionInt::ResolutionFolder()), folder + "640X480\\");
}

TEST_F(ScreenTest, RightToLeftReachesAModalAndAnAsynchronousScreen) {
  WriteCatalog("5 \"abcd\"\n");
  WriteTemplate("Below", "MAIN below 0 0 800 600 BOUTON b 1 10 0 100 30 TEXTE 5 END\n");
  WriteTemplate("Above", "MAIN above 0 0 800 600 BOUTON a 2 10 0 100 30 TEXTE 5 END\n");
  auto* below = new TestScreen("Below", -1, log);
  ASSERT_TRUE(below->AddTask(false));
  TestScreen above("Above", -1, log);
  RunModal(above, 2, [&](int frame) {
    // The direction changes while both screens are already built, so it must reach existing
    // widgets, not just those created later.
    if (frame == 1) CGestionInt::SetRightToLeft(1);
  });
  EXPECT_EQ(above.FindWidget(2)->GetAlignment(), 2);
  EXPECT_EQ(above.FindWidget(2)->GetRenderer()->m_nX, 108);
  EXPECT_EQ(below->FindWidget(1)->GetAlignment(), 2);
  // The modal screen still counts although its run is over.
  EXPECT_EQ(CGestionInt::OpenInterfaces().GetCount(), 2);
  // Taken out of the shell's tasks before the delete, so that the shell is not left with a pointer
  // to a freed screen.
  below->RemTask();
  delete below;
  EXPECT_EQ(CGestionInt::OpenInterfaces().GetCount(), 1);
}

TEST_F(ScreenTest, EnableActsOnlyOnAChange) {
  WriteTemplate("Panel", "MAIN panel 0 0 800 600 END\n");
  auto* panel = new TestScreen("Panel", -1, log);
  ASSERT_TRUE(panel->AddTask(false));
  panel->Enable(false);
  panel->Enable(false);
  // The second call must not add to the count: at 2, a single Enable(true) would leave the panel
  // suspended.
  EXPECT_EQ(panel->m_nSuspendCount, 1);
  EXPECT_TRUE(panel->m_bPaused && panel->m_bHidden);
  panel->Enable(true);
  panel->Enable(true);
  EXPECT_EQ(panel->m_nSuspendCount, 0);
  EXPECT_FALSE(panel->m_bPaused || panel->m_bHidden);
  panel->RemTask();
  delete panel;
}

TEST_F(ScreenTest, AModalScreenShowsTheWaitCursorOutsideItsRoot) {
  AddMouse();
  WriteTemplate("Box", "MAIN box 200 200 100 100 END\n");
  TestScreen screen("Box", -1, log);
  std::vector<bool> waiting;
  RunModal(screen, 4, [&](int frame) {
    // Sampled before this frame's input is sent, so each value shows the effect of the previous
    // frame's move.
    waiting.push_back(mouse->waiting);
    if (frame == 1) InputDispatch(5, 0, 250, 250, 0);  // inside
    if (frame == 2) InputDispatch(5, 0, 10, 10, 0);    // outside
    if (frame == 3) InputDispatch(5, 0, 260, 260, 0);  // back inside
  });
  // The pointer starts at (0, 0), outside the root.
  EXPECT_EQ(waiting, (std::vector<bool>{true, false, true, false}));
  // Ending the run gives the normal cursor back.
  EXPECT_FALSE(mouse->waiting);
}

TEST_F(ScreenTest, SoundsGoThroughTheScreensSession) {
  WriteTemplate("Noisy", "MAIN noisy 0 0 800 600 BOUTON b 1 0 0 10 10 END\n");
  TestScreen screen("Noisy", -1, log);
  // One frame is enough to build the widgets and open the session that the sounds below need.
  RunModal(screen, 1);
  ui::IWidgetSound* click = screen.FindWidget(1)->AddSound("click", 80);
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(screen.FindWidget(1)->AddSound("missing", 80), nullptr);
  screen.FindWidget(1)->RemoveSound(click);
  // The volume is set once the sound exists, so the missing one leaves its AddSound entry with no
  // Volume after it.
  EXPECT_EQ(Only({"Session", "AddSound", "Volume", "RemoveSound"}),
            (std::vector<std::string>{"Session " + folder + "Sounds\\", "AddSound click -1",
                                      "Volume click 80", "AddSound missing -1", "RemoveSound"}));
  // Without an open sound manager a screen has no session and its widgets no sounds.
  soundSystem.open = false;
  // A new screen, since the first one already has its session from when the manager was open.
  TestScreen silent("Noisy", -1, log);
  RunModal(silent, 1);
  EXPECT_EQ(silent.GetSoundSession(), nullptr);
  EXPECT_EQ(silent.FindWidget(1)->AddSound("click", 80), nullptr);
}

// Sprite pixels come from the first pass, text ink from the second, in both 16-bit formats.
class PixelPassTest : public ScreenTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Set in the constructor because googletest runs it before SetUp, so the format is already
  // chosen when the fixture prepares the display.
  PixelPassTest() { displayR5G6B5 = GetParam(); }
};

TEST_P(PixelPassTest, PixelsFromTheFirstPassTextFromTheSecond) {
  const bool r5g6b5 = GetParam();
  WriteCatalog("5 \"abcd\"\n");
  WriteSprite("800X600", "red", Frames(1, 4, 4, 0xFFFF0000u));
  WriteTemplate("Probe",
                "MAIN probe 0 0 800 600\n"
                "BOUTON pic 1 10 10 4 4 IMAGE red\n"
                "BOUTON txt 2 100 100 100 30 TEXTE 5\n"
                "END\n");
  TestScreen screen("Probe", -1, log);
  // Clears to 0, so a pixel that neither pass touches reads as 0 below.
  ClearDisplay(0);
  RunModal(screen, 1);
  // Full red is five set bits, shifted by 11 in 5-6-5 (0xF800) and by 10 in 5-5-5 (0x7C00).
  const uint32_t red = r5g6b5 ? 0xF800u : 0x7C00u;
  EXPECT_EQ(Pixel(11, 11), red);
  EXPECT_EQ(Pixel(9, 9), 0u);
  // "abcd" from x 102 (left-aligned, margin 2) to 141, rows 105 to 124; white ink.
  const uint32_t white = r5g6b5 ? 0xFFFFu : 0x7FFFu;
  EXPECT_EQ(Pixel(103, 110), white);
  // Inside the widget, which reaches x 199, but past the end of the ink: the text pass leaves the
  // background alone.
  EXPECT_EQ(Pixel(150, 110), 0u);
}
INSTANTIATE_TEST_SUITE_P(Formats, PixelPassTest, ::testing::Values(true, false));

}  // namespace
