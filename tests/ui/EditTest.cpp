// The edit field: typing under focus in free and numeric mode, the length limit, the cursor keys,
// escape and enter, the spin coupled both ways, and the caret's blink drawn in the pixel pass.
#include <gtest/gtest.h>

#include <string>

#include "KindFixture.h"
#include "framework/DirectDraw.h"
#include "framework/Input.h"
#include "framework/Keys.h"
#include "platform/input/DirectInput.h"
#include "platform/input/Keyboard.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/Slider.h"

namespace {

using namespace uitest;

constexpr int32_t kEscape = 1, kBackspace = 14, kEnter = 28, kHome = 108, kEnd = 113, kLeft = 111,
                  kErase = 117, kPadFive = 76, kLetter = 30;

class EditTest : public KindFixture {
 protected:
  void SetUp() override {
    KindFixture::SetUp();
    platform::ResetInputSystem();
    platform::SetKeyboardLayout(platform::KeyboardLayout::Us);
    Vexagen::SetKeyCodeMode(0);
    WriteSprite("800X600", "rvert", Frames(1, 20, 100));
    WriteSprite("800X600", "curs", Frames(1, 20, 20));
  }
  // A field at (100, 50), 100 x 20, text from its left + 10 in the 10-pixel font.
  CWidgetEdit* Field(const std::string& params) {
    return Make<CWidgetEdit>(
        "e 40 100 50 100 20 TEXTE 0 0 0 0 Arial 16 0 0 0 0 0 0 1 0 0 0 CURSOR 255 0 0 10 " +
        params);
  }
  // Types the keys of a script: a letter or digit through the keyboard's last key, or a code.
  void Type(const std::string& chars) {
    for (char c : chars) {
      Vexagen::LastKey = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
      root->OnKeyDown(kLetter, 0, 0);
    }
  }
  void Key(int32_t code) {
    Vexagen::LastKey = 0;
    root->OnKeyDown(code, 0, 0);
  }
  static std::string Text(const CWidgetEdit& e) { return e.GetTextNarrow().GetBuffer(); }
};

TEST_F(EditTest, NumericFieldsRefuseALeadingZeroAndNonDigits) {
  CWidgetEdit* e = Field("PARAMS 0 10");
  e->SetFocus();
  Type("0");
  EXPECT_EQ(Text(*e), "");
  Type("a5");
  EXPECT_EQ(Text(*e), "5");
  Type("0");
  EXPECT_EQ(Text(*e), "50");
  Key(kHome);
  Type("0");
  EXPECT_EQ(Text(*e), "50");
  Key(kPadFive);  // the keypad gives its digit whatever the last key was
  EXPECT_EQ(Text(*e), "550");
}

TEST_F(EditTest, KeysEditTheTextAtTheCursorWithinTheLimit) {
  CWidgetEdit* e = Field("PARAMS 1 3");
  Type("abc");  // no focus yet
  EXPECT_EQ(Text(*e), "");
  e->SetFocus();
  sink.events.clear();
  Type("abcd");
  EXPECT_EQ(Text(*e), "abc");
  Key(kBackspace);
  EXPECT_EQ(Text(*e), "ab");
  // One WIDGET_TOUCHE per change: three letters and the backspace, not the refused "d".
  EXPECT_EQ(Values(WIDGET_TOUCHE, e).size(), 4u);
  Key(kHome);
  Key(kErase);
  EXPECT_EQ(Text(*e), "b");
  Key(kEnd);
  Key(kErase);
  EXPECT_EQ(Text(*e), "b");
  Key(kLeft);
  Type("x");
  EXPECT_EQ(Text(*e), "xb");
  EXPECT_EQ(e->GetCursor(), 1);
  // Beyond the ends nothing moves or goes.
  Key(kHome);
  Key(kBackspace);
  Key(kLeft);
  EXPECT_EQ(Text(*e), "xb");
  EXPECT_EQ(e->GetCursor(), 0);
}

TEST_F(EditTest, EscapeAndEnterReportAndGiveUpTheFocus) {
  struct Case {
    int32_t key;
    int32_t event;
  };
  for (const Case& c :
       {Case{kEscape, EDIT_ANNULER}, Case{kEnter, EDIT_VALIDER}, Case{102, EDIT_VALIDER}}) {
    SCOPED_TRACE(c.key);
    CWidgetEdit* e = Field("PARAMS 1 10");
    e->SetFocus();
    Type("ok");
    sink.events.clear();
    Key(c.key);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].type, c.event);
    EXPECT_FALSE(e->IsFocused());
    EXPECT_EQ(Text(*e), "ok");
    root->DeleteChild(e);
  }
}

TEST_F(EditTest, TheSpinAndTheTextFollowEachOther) {
  auto* spin = Make<CWidgetSlider>("spin 41 0 0 20 100 PARAMS 0 250 0 1 0 1 BITMAPS rvert curs");
  CWidgetEdit* e = Field("PARAMS 1 10 SPIN spin");
  ASSERT_EQ(e->GetSpin(), spin);
  EXPECT_FALSE(e->IsFreeText());
  EXPECT_EQ(e->GetMaxLength(), 3);
  EXPECT_EQ(spin->GetRect().left, 200);  // just right of the field
  spin->SetValue(17);
  EXPECT_EQ(Text(*e), "17");
  e->SetText(u"");
  e->SetFocus();
  Type("42");
  EXPECT_EQ(spin->GetValue(), 42);
  EXPECT_EQ(Text(*e), "42");
  // Past the maximum the slider clamps and the field shows its value.
  Type("9");
  EXPECT_EQ(spin->GetValue(), 250);
  EXPECT_EQ(Text(*e), "250");
  // A text made shorter from outside keeps the cursor inside it.
  spin->SetValue(3);
  Type("1");
  EXPECT_EQ(Text(*e), "31");
}

TEST_F(EditTest, TheCaretBlinksHalfASecondOnHalfASecondOff) {
  CWidgetEdit* e = Field("PARAMS 1 10");
  e->SetFocus();
  Type("ab");
  // x: text left 110 + "ab" 20; from 50 + (10 - 5) to 50 + 10 + 5.
  auto caretAt = [&](double now) {
    Vexagen::CDirectDrawSurface& back = Vexagen::BackBuffer;
    Vexagen::Clear(back, CColor32(0));
    g_kindNow = now;
    back.SetFlags(back.Flags() | IMAGE_LOCK_WRITE);
    back.Lock(0);
    e->Paint(&back, nullptr);
    back.SetFlags(back.Flags() & IMAGE_UNLOCK_MASK);
    back.Unlock();
    return Pixel(130, 55) == 0xF800u && Pixel(130, 65) == 0xF800u && Pixel(130, 54) == 0 &&
           Pixel(130, 66) == 0 && Pixel(129, 60) == 0;
  };
  EXPECT_TRUE(caretAt(0.2));
  EXPECT_FALSE(caretAt(0.7));
  EXPECT_FALSE(caretAt(1.05));  // past the second: nothing, and the blink starts again
  EXPECT_TRUE(caretAt(1.25));
  EXPECT_FALSE(caretAt(1.6));
  e->KillFocus();
  EXPECT_FALSE(caretAt(2.1));
}

}  // namespace
