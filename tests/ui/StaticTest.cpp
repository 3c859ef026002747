// Labels: template sections (text, background bitmap at the top-left, icon at the centre, the
// unused PARAMS value), short lines, and labels made in code.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "ui/widgets/Static.h"
#include "ui/widgets/WidgetInterface.h"

namespace {

using namespace uitest;

class StaticTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    WriteSprite("800X600", "fond", Frames(1, 60, 30));
    WriteSprite("800X600", "ico", Frames(1, 10, 6));
    WriteCatalog("5 \"abcd\"\n");
  }
};

TEST_F(StaticTest, TemplateLinesGiveTextBitmapAndCentredIcon) {
  WriteTemplate("Lbl",
                "MAIN root 0 0 400 300\n"
                "STATIQUE titre 3 10 20 60 30 PARAMS 7 TEXTE 5 255 255 255 Arial 16 0 0 0 0 0 "
                "0 1 0 0 0 1 4 BITMAPS fond ICONES ico\n"
                "STATIQUE court 4 100 20 60 30 BITMAPS\n"
                "END\n");
  CWidgetInterface screen("Lbl", 0);
  ASSERT_TRUE(screen.Init());
  auto* label = dynamic_cast<CWidgetStatique*>(screen.FindWidget(3));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(std::u16string(label->GetText()), u"abcd");
  ASSERT_NE(label->GetBitmapSprite(), nullptr);
  ASSERT_NE(label->GetIconSprite(), nullptr);
  EXPECT_TRUE(label->GetBitmapSprite()->m_bFlag);
  EXPECT_TRUE(label->GetIconSprite()->m_bFlag);
  const WidgetPoint at = label->GetPosition();
  EXPECT_EQ(label->GetBitmapSprite()->m_nX, at.x);
  EXPECT_EQ(label->GetBitmapSprite()->m_nY, at.y);
  // 60 x 30 widget (inclusive right and bottom: centre at +29, +14), 10 x 6 icon: centre minus
  // half the icon.
  EXPECT_EQ(label->GetIconSprite()->m_nX, at.x + 29 - 5);
  EXPECT_EQ(label->GetIconSprite()->m_nY, at.y + 14 - 3);

  // A section cut short by the end of its line reads nothing and makes no sprite.
  auto* bare = dynamic_cast<CWidgetStatique*>(screen.FindWidget(4));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->GetBitmapSprite(), nullptr);
  EXPECT_EQ(bare->GetIconSprite(), nullptr);
}

TEST_F(StaticTest, CodeMadeLabelsTakeTheirTextOnlyWhenAsked) {
  WriteTemplate("Lbl", "MAIN root 0 0 400 300\nEND\n");
  CWidgetInterface screen("Lbl", 0);
  ASSERT_TRUE(screen.Init());
  struct Case {
    const char* name;
    uint8_t apply;
    int32_t textId;
    std::u16string shown;
  };
  int32_t id = 20;
  for (const Case& c : {Case{"wide text", 1, 0, u"Salut"}, Case{"catalog id", 1, 5, u"abcd"},
                        Case{"no text", 0, 0, u""}}) {
    SCOPED_TRACE(c.name);
    CWidgetStatique* made =
        screen.CreateStatique("code", id, 30, 40, 60, 30, c.apply, u"Salut", c.textId, 255, 255,
                              255, "Arial", 16, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, "fond", "-", 0, 0, 2);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetPosition(), (WidgetPoint{30, 40}));
    EXPECT_EQ(std::u16string(made->GetText()), c.shown);
    EXPECT_NE(made->GetBitmapSprite(), nullptr);
    EXPECT_EQ(made->GetIconSprite(), nullptr);  // one-character name
    screen.AddWidget(made);
    EXPECT_EQ(screen.FindWidget(id), made);
    ++id;
  }
}

}  // namespace
