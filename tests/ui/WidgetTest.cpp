// The widget base: routing of input and events, focus, rollover, bubble timing, geometry.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "ui/widgets/Widget.h"

namespace {

double g_widgetNow = 0;
double FakeNow() { return g_widgetNow; }

// A widget that notes the keys and clicks it is offered and answers what it is told to.
struct Probe : CWidgetObjet {
  std::vector<int> keys;
  uint8_t answer = 0;
  uint8_t OnKeyUp(int32_t key, int32_t ch, int32_t mod) override {
    keys.push_back(key);
    return answer ? 1 : CWidgetObjet::OnKeyUp(key, ch, mod);
  }
};

// The screen end of the receiver chain: notes every event.
struct Screen : CWidgetReceiver {
  struct Event {
    CWidgetObjet* widget;
    int32_t type, a, b;
  };
  std::vector<Event> events;
  uint8_t OnEvent(CWidgetObjet* w, int32_t type, int32_t a, int32_t b) override {
    events.push_back({w, type, a, b});
    return 1;
  }
};

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Widgets().Reset();
    Widgets().timeSource = FakeNow;
    g_widgetNow = 100;
    root = new CWidgetObjet;
    root->SetPlacement("root", 0, 0, 0, 640, 480);
    root->SetParentReceiver(&screen);
  }
  void TearDown() override {
    delete root;
    Widgets().Reset();
  }
  Probe* AddProbe(const char* name, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    Probe* p = new Probe;
    root->AddChild(p);
    p->SetPlacement(name, id, x, y, w, h);
    return p;
  }
  Screen screen;
  CWidgetObjet* root = nullptr;
};

TEST_F(WidgetTest, KeysReachOnlyEnabledVisibleWidgets) {
  Probe* a = AddProbe("a", 1, 0, 0, 10, 10);
  Probe* b = AddProbe("b", 2, 20, 0, 10, 10);
  Probe* c = AddProbe("c", 3, 40, 0, 10, 10);
  b->Hide();
  c->SetFlagDeep(0);
  root->OnKeyUp(5, 0, 0);
  EXPECT_EQ(a->keys.size(), 1u);
  EXPECT_TRUE(b->keys.empty());
  EXPECT_TRUE(c->keys.empty());
  // The first child that answers true ends the walk.
  b->Show();
  a->answer = 1;
  EXPECT_EQ(root->OnKeyUp(6, 0, 0), 1);
  EXPECT_TRUE(b->keys.empty());
  // A hidden parent passes nothing to its children.
  root->Hide();
  EXPECT_EQ(root->OnKeyUp(7, 0, 0), 0);
  EXPECT_EQ(a->keys.size(), 2u);
}

TEST_F(WidgetTest, EventsClimbToTheScreen) {
  Probe* a = AddProbe("a", 7, 0, 0, 10, 10);
  EXPECT_EQ(a->OnEvent(a, BOUTON_CLIC, 3, 4), 1);
  ASSERT_EQ(screen.events.size(), 1u);
  EXPECT_EQ(screen.events[0].widget, a);
  EXPECT_EQ(screen.events[0].type, BOUTON_CLIC);
  EXPECT_EQ(screen.events[0].widget->GetId(), 7);
  // Without a screen the last receiver answers true.
  CWidgetObjet lone;
  EXPECT_EQ(lone.OnEvent(&lone, BOUTON_CLIC, 0, 0), 1);
}

TEST_F(WidgetTest, ClickFocusesTheWidgetUnderThePointerUnlessLocked) {
  Probe* a = AddProbe("a", 1, 0, 0, 10, 10);
  Probe* b = AddProbe("b", 2, 20, 0, 10, 10);
  root->OnMouseMove(5, 5, 0);
  root->OnLButtonUp(5, 5, 0);
  EXPECT_TRUE(a->IsFocused());
  b->ForceFocus();
  root->OnMouseMove(5, 5, 0);
  root->OnLButtonUp(5, 5, 0);
  EXPECT_TRUE(b->IsFocused());  // a locked focus holds
  b->UnlockFocus();
  EXPECT_EQ(Widgets().focus, nullptr);
  root->OnLButtonUp(5, 5, 0);
  EXPECT_TRUE(a->IsFocused());
  // Deleting the focused widget leaves no reference to it.
  root->DeleteChild(a);
  EXPECT_EQ(Widgets().focus, nullptr);
}

TEST_F(WidgetTest, RolloverEntersAndAHiddenWidgetLeavesNextFrame) {
  Probe* a = AddProbe("a", 1, 10, 10, 20, 20);
  a->SetRollover(1, 42);
  root->SetRollover(1, 9);
  root->OnMouseMove(15, 15, 0);
  root->Update();
  EXPECT_EQ(Widgets().rolloverWidget, a);  // never the root
  ASSERT_EQ(screen.events.size(), 1u);
  EXPECT_EQ(screen.events[0].type, WIDGET_ROLLOVER);
  EXPECT_EQ(screen.events[0].a, 42);
  EXPECT_EQ(screen.events[0].b, 1);
  a->SetFlagDeep(0);
  root->OnMouseMove(15, 15, 0);  // pointer moves still reach a disabled widget
  root->Update();
  EXPECT_EQ(Widgets().rolloverWidget, nullptr);
  ASSERT_EQ(screen.events.size(), 2u);
  EXPECT_EQ(screen.events[1].b, 0);
}

TEST_F(WidgetTest, BubbleAfterHalfASecondAtRest) {
  Probe* a = AddProbe("a", 1, 10, 10, 20, 20);
  a->EnableBubble(0);
  a->SetBulleText(-1, u"tip");
  root->OnMouseMove(15, 15, 0);
  g_widgetNow = 100.4;
  root->OnMouseMove(16, 15, 0);  // re-arms
  g_widgetNow = 100.8;
  root->Update();
  EXPECT_EQ(Widgets().bubbleOwner, nullptr);
  g_widgetNow = 100.9;
  root->Update();
  EXPECT_EQ(Widgets().bubbleOwner, a);
  root->OnMouseMove(200, 200, 0);  // leaving hides it
  EXPECT_EQ(Widgets().bubbleOwner, nullptr);
}

TEST_F(WidgetTest, PlacementIsRelativeToTheParentAndBoundsClimb) {
  root->MoveTo({100, 50}, false);
  Probe* a = AddProbe("a", 1, 10, 20, 30, 40);
  EXPECT_EQ(a->GetRect(), (WidgetRect{110, 70, 139, 109}));
  Probe* far = AddProbe("far", 2, 700, 500, 10, 10);
  far->Refresh();
  EXPECT_EQ(root->GetBounds().right, 100 + 709);
  far->SetCountsInBounds(false);
  root->Refresh();
  EXPECT_EQ(root->GetBounds().right, 739);
  EXPECT_EQ(root->FindByName("far"), far);
  EXPECT_EQ(root->FindById(1), a);
  EXPECT_EQ(root->FindByName("FAR"), nullptr);
}

// A template's placement can hold any 32-bit value (2147483648 reads as -2^31): each value is
// kept within the limit, so the rectangle's sums with its parent's corner never overflow.
TEST_F(WidgetTest, PlacementValuesAreKeptWithinTheLimit) {
  constexpr int32_t M = 1 << 20;  // the limit of each value
  root->MoveTo({100, 50}, false);
  const struct {
    const char* words[5];
    WidgetRect rect;
  } cases[] = {
      {{"a", "0", "0", "2147483648", "2147483648"}, {100, 50, 100 - M - 1, 50 - M - 1}},
      {{"b", "2147483647", "-2147483648", "2147483647", "5"},
       {100 + M, 50 - M, 100 + M + M - 1, 50 - M + 4}},
      {{"c", "10", "20", "30", "40"}, {110, 70, 139, 109}},
  };
  for (const auto& c : cases) {
    Probe* p = AddProbe("p", 1, 0, 0, 1, 1);
    p->ParseParams(std::vector<std::string>(std::begin(c.words), std::end(c.words)));
    EXPECT_EQ(p->GetRect(), c.rect) << c.words[0];
    root->RemoveChild(p);
    delete p;
  }
}

TEST_F(WidgetTest, MoveToCentredHalvesTowardZero) {
  Probe* a = AddProbe("a", 1, 0, 0, 5, 7);
  root->RemoveChild(a);
  a->MoveTo({100, 100}, true);
  EXPECT_EQ(a->GetPosition(), (WidgetPoint{98, 97}));
  delete a;
}

TEST(TextAnchors, AlignmentsAndRightToLeft) {
  WidgetRect rect{10, 0, 109, 19};  // 100 wide
  struct Case {
    int32_t alignment;
    bool rtl;
    int32_t x;
  } cases[] = {{0, false, 12}, {1, false, 40}, {2, false, 68}, {2, true, 108}, {10, false, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alignment);
    EXPECT_EQ(TextAnchorX(rect, c.alignment, 2, 40, c.rtl), c.x);
  }
}

TEST(TextAnchors, MirroringAndRestoring) {
  Widgets().Reset();
  CWidgetObjet w;
  const int32_t pairs[][2] = {{0, 2},   {2, 0}, {11, 12}, {12, 11}, {21, 22},
                              {22, 21}, {1, 1}, {10, 10}, {20, 20}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(p[0]);
    w.SetRightToLeft(0);
    w.SetAlignment(p[0]);
    w.SetRightToLeft(1);
    EXPECT_EQ(w.GetAlignment(), p[1]);
    w.SetRightToLeft(0);
    EXPECT_EQ(w.GetAlignment(), p[0]);
  }
  Widgets().Reset();
}

TEST(BaseSections, ValuesAndShortLines) {
  Widgets().Reset();
  CWidgetObjet w;
  std::vector<std::string> args = {"n", "1",        "BORDER", "300",   "2", "3",
                                   "4", "rollover", "7",      "ANIMS", "1"};
  int32_t i = 2;
  ASSERT_TRUE(w.ParseBaseSection(args, i));
  EXPECT_EQ(i, 6);
  EXPECT_EQ(w.m_nBorderColour, 0xFFFF0203u);
  EXPECT_EQ(w.m_nBorderWidth, 4);
  i = 7;
  ASSERT_TRUE(w.ParseBaseSection(args, i));
  EXPECT_EQ(w.m_nRolloverCursor, 7);
  i = 9;  // ANIMS cut short by the line's end: missing values read 0, nothing past the end
  ASSERT_TRUE(w.ParseBaseSection(args, i));
  EXPECT_EQ(i, 10);
  EXPECT_EQ(w.m_bAnimationWanted, 1);
  EXPECT_EQ(w.m_nAnimSpeed, 0);
  i = 1;
  EXPECT_FALSE(w.ParseBaseSection(args, i));
  EXPECT_EQ(i, 1);
  Widgets().Reset();
}

}  // namespace
