// Toggles and toggle groups: flipping on release inside with the new state's sound and event,
// drag-off, texts per state, the looks of each state, the column and row layouts with their gap
// rule, selection in a group and the names a group cannot adopt.
#include <gtest/gtest.h>

#include "Clicks.h"
#include "UiFixture.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Toggle.h"

namespace {

using namespace uitest;

class ToggleTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    for (const char* name : {"t1n", "t1p", "t1d", "t2n", "t2p", "t2d", "fond"})
      WriteSprite("800X600", name, Frames(1, 40, 20));
    WriteCatalog("5 \"abcd\"\n6 \"xyz\"\n");
    root = std::make_unique<CWidgetObjet>();
    root->SetPlacement("root", 0, 100, 50, 400, 300);
    root->SetParentReceiver(&sink);
    log.clear();
  }
  void TearDown() override {
    root.reset();
    UiFixture::TearDown();
  }
  // A toggle at (10, 20) of the root, 40 x 20: screen rect 110..149, 70..89.
  CWidgetCommutateur* Make(const std::vector<std::string>& extra) {
    auto* t = new CWidgetCommutateur(&session);
    root->AddChild(t);
    std::vector<std::string> args{"opt", "7",   "10",  "20",       "40",  "20",  "BITMAPS",
                                  "t1n", "t1p", "t1d", "BITMAPS2", "t2n", "t2p", "t2d"};
    args.insert(args.end(), extra.begin(), extra.end());
    t->ParseParams(args);
    t->AfterParse();
    return t;
  }
  // Which sprites of the toggle are shown, as state and index ("1n", "2p", ...).
  std::string Shown(CWidgetCommutateur& t) {
    std::string out;
    for (int32_t s = 1; s <= 2; ++s)
      for (int32_t k = 0; k < 3; ++k)
        if (CSpriteE* sprite = t.GetStateSprite(s, k); sprite && sprite->m_bFlag)
          out += std::to_string(s) + "npd"[k] + " ";
    return out;
  }
  void Click(int32_t x, int32_t y) { testsupport::ClickOn(*root, x, y); }

  std::unique_ptr<CWidgetObjet> root;
  EventSink sink;
  RecSession session{log, "int"};
};

TEST_F(ToggleTest, AReleaseInsideFlipsPlaysTheNewStatesSoundAndSendsTheEvent) {
  CWidgetCommutateur* t = Make({"SOUND", "on1", "60", "SOUND2", "on2", "70"});
  EXPECT_EQ(Shown(*t), "1n ");
  root->OnMouseMove(120, 75, 0);
  root->OnLButtonDown(120, 75, 0);
  EXPECT_EQ(Shown(*t), "1p ");
  root->OnLButtonUp(120, 75, 0);
  EXPECT_EQ(t->GetState(), 2);
  EXPECT_EQ(Shown(*t), "2n ");
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].type, COMMUTATEUR_CLIC);
  EXPECT_EQ(sink.events[0].widget, t);
  EXPECT_EQ(sink.events[0].a, 20);  // relative to the parent
  EXPECT_EQ(sink.events[0].b, 25);

  // Pressed, dragged off and released outside: no flip, no event, the normal look.
  root->OnLButtonDown(120, 75, 0);
  root->OnMouseMove(300, 300, 0);
  root->OnLButtonUp(300, 300, 0);
  EXPECT_EQ(t->GetState(), 2);
  EXPECT_EQ(Shown(*t), "2n ");
  EXPECT_EQ(sink.events.size(), 1u);

  Click(120, 75);
  EXPECT_EQ(t->GetState(), 1);
  root->DeleteChild(t);
  EXPECT_EQ(Only({"Play", "Stop", "RemoveSound"}),
            (std::vector<std::string>{"Play on2 0", "Play on1 0", "Stop on1", "RemoveSound",
                                      "Stop on2", "RemoveSound"}));
  EXPECT_TRUE(session.sounds.empty());
}

TEST_F(ToggleTest, EachStateShowsItsTextAndWithoutASecondTextTheFirstStays) {
  const std::vector<std::string> texte = {"TEXTE", "5", "255", "255", "255", "Arial", "16", "0",
                                          "0",     "0", "0",   "0",   "0",   "1",     "0",  "0"};
  struct Case {
    const char* name;
    bool texte2;
    std::u16string second;
  };
  for (const Case& c : {Case{"with TEXTE2", true, u"xyz"}, Case{"without", false, u"abcd"}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> extra = texte;
    if (c.texte2) extra.insert(extra.end(), {"TEXTE2", "6"});
    CWidgetCommutateur* t = Make(extra);
    EXPECT_EQ(std::u16string(t->GetText()), u"abcd");
    Click(120, 75);
    EXPECT_EQ(std::u16string(t->GetText()), c.second);
    Click(120, 75);
    EXPECT_EQ(std::u16string(t->GetText()), u"abcd");
    root->DeleteChild(t);
  }
}

TEST_F(ToggleTest, StatesAndEnablingChooseTheLook) {
  CWidgetCommutateur* t = Make({});
  t->SetState(2);
  EXPECT_EQ(Shown(*t), "2n ");
  t->SetFlagDeep(0);
  EXPECT_EQ(Shown(*t), "2d ");
  t->SetFlagDeep(1);
  EXPECT_EQ(Shown(*t), "2n ");
  // Another state is kept and shows nothing.
  t->SetState(3);
  EXPECT_EQ(t->GetState(), 3);
  EXPECT_EQ(Shown(*t), "");
  t->SetState(1);
  EXPECT_EQ(Shown(*t), "1n ");
  // Without a disabled bitmap, disabling keeps the normal one.
  CWidgetCommutateur* plain = Make({"BITMAPS", "t1n", "t1p", "-"});
  plain->SetFlagDeep(0);
  EXPECT_EQ(Shown(*plain), "1n ");
}

struct GroupCase {
  const char* name;
  std::string group;  // the group's line
  std::vector<int32_t> tops, lefts;
};

TEST_F(ToggleTest, GroupsArrangeTheirTogglesWithTheTemplatesCountInTheGap) {
  // Toggles of 40 x 20 from the template; the group at (10, 20) of a screen at (0, 0).
  const std::string toggles =
      "COMMUTATEUR a 1 0 0 40 20 BITMAPS t1n t1p t1d BITMAPS2 t2n t2p t2d\n"
      "COMMUTATEUR b 2 0 0 40 20 BITMAPS t1n t1p t1d BITMAPS2 t2n t2p t2d\n"
      "COMMUTATEUR c 3 0 0 40 20 BITMAPS t1n t1p t1d BITMAPS2 t2n t2p t2d\n"
      "BOUTON btn 4 300 300 40 20 BITMAPS t1n - -\n";
  const std::vector<GroupCase> cases = {
      // Gap (100 - 60) / 4 = 10: centres at top + 20, + 50, + 80.
      {"column",
       "GROUPECOMMUTATEURS g 9 10 20 200 100 COMMUTATEURS 3 1 a b c",
       {30, 60, 90},
       {90, 90, 90}},
      // Gap (160 - 120) / 4 = 10.
      {"row",
       "GROUPECOMMUTATEURS g 9 10 20 160 50 COMMUTATEURS 3 2 a b c",
       {35, 35, 35},
       {20, 70, 120}},
      // Three named, two found: gap (100 - 40) / 4 = 15.
      {"a name not in the template",
       "GROUPECOMMUTATEURS g 9 10 20 200 100 COMMUTATEURS 3 1 a zz c",
       {35, 70},
       {90, 90}},
      {"no arrangement",
       "GROUPECOMMUTATEURS g 9 10 20 200 100 COMMUTATEURS 2 0 a b",
       {0, 0},
       {0, 0}},
      // Only toggles are adopted: the root and a button stay where they are.
      {"the root and a button",
       "GROUPECOMMUTATEURS g 9 10 20 200 100 COMMUTATEURS 2 1 ecran btn",
       {},
       {}},
      {"a count of -1", "GROUPECOMMUTATEURS g 9 10 20 200 100 COMMUTATEURS -1 1 a", {}, {}},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTemplate("Grp", "MAIN ecran 0 0 800 600\n" + toggles + c.group + "\nEND\n");
    CWidgetInterface screen("Grp", -1);
    ASSERT_TRUE(screen.Init());
    auto* group = dynamic_cast<CWidgetGroupeCommutateurs*>(screen.FindWidget(9));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetChildren().GetCount(), int32_t(c.tops.size()));
    for (size_t k = 0; k < c.tops.size(); ++k) {
      CWidgetCommutateur* t = group->GetToggle(int32_t(k));
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->GetRect().top, c.tops[k]) << k;
      EXPECT_EQ(t->GetRect().left, c.lefts[k]) << k;
      EXPECT_EQ(t->GetGroupIndex(), int32_t(k));
      // The first is selected by every layout.
      EXPECT_EQ(t->GetState(), k == 0 ? 2 : 1);
    }
    EXPECT_EQ(group->GetToggle(int32_t(c.tops.size())), nullptr);
    EXPECT_EQ(group->GetToggle(-1), nullptr);
    EXPECT_EQ(screen.GetRoot()->GetParentWidget(), nullptr);
    EXPECT_EQ(screen.FindWidget(4)->GetParentWidget(), screen.GetRoot());
  }
}

TEST_F(ToggleTest, ClickingInAGroupSelectsOneAndTheSelectedOneStays) {
  WriteTemplate("Grp",
                "MAIN ecran 0 0 800 600\n"
                "COMMUTATEUR a 1 0 0 40 20 BITMAPS t1n t1p t1d BITMAPS2 t2n t2p t2d\n"
                "COMMUTATEUR b 2 0 0 40 20 BITMAPS t1n t1p t1d BITMAPS2 t2n t2p t2d\n"
                "GROUPECOMMUTATEURS g 9 10 20 200 100 BITMAPS fond - COMMUTATEURS 2 1 a b\n"
                "END\n");
  CWidgetInterface screen("Grp", -1);
  ASSERT_TRUE(screen.Init());
  screen.GetRoot()->SetParentReceiver(&sink);
  auto* group = dynamic_cast<CWidgetGroupeCommutateurs*>(screen.FindWidget(9));
  ASSERT_NE(group, nullptr);
  CWidgetCommutateur* a = group->GetToggle(0);
  CWidgetCommutateur* b = group->GetToggle(1);
  EXPECT_TRUE(group->Contains(a));
  EXPECT_FALSE(group->Contains(group));
  // a at (90, 40), b at (90, 80), both 40 x 20.
  auto click = [&](int32_t x, int32_t y) { testsupport::ClickOn(screen, x, y); };
  click(100, 45);
  EXPECT_EQ(a->GetState(), 2);
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].widget, a);
  EXPECT_EQ(sink.events[0].type, COMMUTATEUR_CLIC);
  // Relative to the group.
  EXPECT_EQ(sink.events[0].a, 100 - 10);
  EXPECT_EQ(sink.events[0].b, 45 - 20);
  click(100, 85);
  EXPECT_EQ(a->GetState(), 1);
  EXPECT_EQ(b->GetState(), 2);
  EXPECT_EQ(group->GetSelected(), b);
  EXPECT_EQ(sink.events.size(), 2u);
  // Disabling the group disables its toggles, each in the look of its own state.
  group->SetFlagDeep(0);
  EXPECT_FALSE(a->IsEnabled());
  EXPECT_EQ(Shown(*a), "1d ");
  EXPECT_EQ(Shown(*b), "2d ");
}

}  // namespace
