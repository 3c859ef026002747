// The message box: buttons and bubble texts by flag, the pinned focus and its keys, clicks, the
// rollover cursors, the unknown text id, the message shown in the "Texte" widget of a box run in
// the shell's loop, and the shell's questions asked through it.
#include <gtest/gtest.h>

#include "Clicks.h"
#include "ForwardingShell.h"
#include "UiFixture.h"
#include "app/AppServices.h"
#include "platform/MessageBox.h"
#include "ui/widgets/MessageBox.h"

namespace {

using namespace uitest;

class MessageBoxTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    WriteSprite("800X600", "norm", Frames(1, 40, 20));
    // 300 x 100, centred on the 800 x 600 interface: at (250, 250). "oui" at (260, 310), "non"
    // at (350, 310); the text from (262, 265) in white.
    WriteTemplate("Box",
                  "MAIN boite 0 0 300 100\n"
                  "BOUTON Texte 10 10 10 200 30 TEXTE2 0 255 255 255 Arial 16 0 0 0 0 0 0 1 0 0 "
                  "0 0 2\n"
                  "BOUTON oui 3 10 60 40 20 BITMAPS norm - -\n"
                  "BOUTON non 4 100 60 40 20 BITMAPS norm - -\n"
                  "END\n");
    platform::TakeBoxRecords();
  }
};

TEST_F(MessageBoxTest, FlagsChooseTheButtonsAndTheirBubbleTexts) {
  struct Case {
    int32_t flags;
    bool twoButtons;
    int32_t bubble1, bubble2;  // -1: as the template left it
  };
  const Case cases[] = {
      {0x30, false, 85, -1}, {0x20, false, 84, -1}, {0x180, true, 85, 84},
      {0x100, true, 81, 84}, {0, true, -1, -1},     {0x82, true, 85, 84},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    CWidgetMessageBox box("Box", u"Quitter ?", c.flags);
    ASSERT_TRUE(box.Init());
    CWidgetObjet* one = box.FindWidget(3);
    CWidgetObjet* two = box.FindWidget(4);
    EXPECT_EQ(box.HasTwoButtons(), c.twoButtons);
    EXPECT_EQ(two->IsVisible(), c.twoButtons);
    EXPECT_EQ(one->m_nBubbleTextId, c.bubble1);
    EXPECT_EQ(two->m_nBubbleTextId, c.bubble2);
    // The focus is pinned on the affirmative button; both announce cursor 104.
    EXPECT_TRUE(one->IsFocused());
    EXPECT_EQ(Widgets().focusLocked, 1);
    EXPECT_EQ(one->m_nRolloverCursor, 104);
    EXPECT_EQ(two->m_nRolloverCursor, 104);
    EXPECT_EQ(box.GetRoot()->GetRect(), (WidgetRect{250, 250, 549, 349}));
  }
}

TEST_F(MessageBoxTest, KeysAndClicksAnswerTheBox) {
  struct Script {
    const char* name;
    std::function<void()> act;
    uint8_t answer;
  };
  auto key = [](int code) { return [code] { InputDispatch(1, 1, code, 0, 0); }; };
  auto click = [](int x, int y) { return [x, y] { testsupport::DispatchClick(x, y); }; };
  const Script scripts[] = {
      {"escape", key(1), 0},       {"enter", key(28), 1},      {"numpad enter", key(102), 1},
      {"yes", click(270, 315), 1}, {"no", click(360, 315), 0}, {"another key", key(57), 42},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    CWidgetMessageBox box("Box", u"Quitter ?", 0);
    EXPECT_EQ(RunModal(
                  box, 4,
                  [&](int frame) {
                    if (frame == 2) s.act();
                  },
                  42),
              s.answer);
  }
}

// The shell of the program with the cursor kinds asked of it noted.
class CursorShell : public testsupport::ForwardingShell {
 public:
  using ForwardingShell::ForwardingShell;
  void SetCursor(int32_t kind) override {
    kinds.push_back(kind);
    ForwardingShell::SetCursor(kind);
  }
  std::vector<int32_t> kinds;
};

TEST_F(MessageBoxTest, RolloverSetsCursor104AndLeavingOrClosingSets103) {
  AddMouse();
  ui::IInterfaceShell& program = ui::InterfaceShell();
  CursorShell shell(program);
  ui::SetInterfaceShell(&shell);
  {
    CWidgetMessageBox box("Box", u"Quitter ?", 0);
    RunModal(box, 4, [&](int frame) {
      if (frame == 1) InputDispatch(5, 0, 365, 315, 0);  // over "non"
      if (frame == 2) InputDispatch(5, 0, 20, 20, 0);    // away
    });
    EXPECT_EQ(shell.kinds, (std::vector<int32_t>{104, 103}));
  }
  // Closing the box puts the normal cursor back.
  EXPECT_EQ(shell.kinds, (std::vector<int32_t>{104, 103, 103}));
  ui::SetInterfaceShell(&program);
}

TEST_F(MessageBoxTest, AnUnknownTextIdWarnsAndTheBoxGoesOnWithoutText) {
  WriteCatalog("5 \"abcd\"\n");
  CWidgetMessageBox known("Box", 5, 0);
  EXPECT_EQ(std::u16string(known.GetMessageText()), u"abcd");
  EXPECT_TRUE(platform::TakeBoxRecords().empty());
  CWidgetMessageBox unknown("Box", 999, 0x20);
  EXPECT_EQ(std::u16string(unknown.GetMessageText()), u"");
  const std::vector<platform::BoxRecord> boxes = platform::TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"CWidgetMessageBox::CWidgetMessageBox - Id inconnu 999 !"),
            std::u16string::npos);
  EXPECT_EQ(RunModal(unknown, 3,
                     [](int frame) {
                       if (frame == 1) InputDispatch(1, 1, 28, 0, 0);
                     }),
            1);
}

TEST_F(MessageBoxTest, TheTextShowsInTheTexteWidgetOfABoxRunInTheLoop) {
  for (const std::u16string& text : {std::u16string(u"abcd"), std::u16string()}) {
    ClearDisplay(0);
    CWidgetMessageBox box("Box", text.c_str(), 0x20);
    RunModal(box, 2);
    EXPECT_EQ(std::u16string(box.FindWidgetByName("Texte")->GetText()), text);
    EXPECT_EQ(Pixel(263, 270), text.empty() ? 0u : 0xFFFFu);
  }
  // Without a button 3 nothing could answer: the box answers no at once.
  WriteTemplate("Bare", "MAIN boite 0 0 300 100\nEND\n");
  CWidgetMessageBox bare("Bare", u"?", 0);
  EXPECT_EQ(RunModal(bare, 50, {}, 42), 0);
}

TEST_F(MessageBoxTest, TheShellsQuestionsGoThroughTheBoxOrTheSystemsWithoutItsTemplate) {
  int frames = 0;
  CApp::FrameHook = [&] {
    // Enter at the second frame; escape later, so that no mistake can keep the loop running.
    if (++frames == 2) InputDispatch(1, 1, 28, 0, 0);
    if (frames > 5) InputDispatch(1, 1, 1, 0, 0);
  };
  EXPECT_EQ(InterfaceManagerService().MessageBoxModal("Box", u"Ins\u00E9rez le disque", 130), 1);
  EXPECT_TRUE(platform::TakeBoxRecords().empty());
  CApp::FrameHook = nullptr;

  platform::PushBoxAnswer(platform::IDOK);
  EXPECT_EQ(InterfaceManagerService().MessageBoxModal("Absent", u"Ins\u00E9rez le disque", 130), 1);
  const std::vector<platform::BoxRecord> boxes = platform::TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Ins\u00E9rez le disque");
}

}  // namespace
