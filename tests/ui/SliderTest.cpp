// The slider: value to thumb geometry in both orientations and directions, the track held down
// (one page at once, then one per frame after 0.3 s), dragging inside and out of its zone, the
// one-position range, the arrow buttons' crossed steps and the run-time range changes.
#include <gtest/gtest.h>

#include "Clicks.h"
#include "KindFixture.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Slider.h"

namespace {

using namespace uitest;

class SliderTest : public KindFixture {
 protected:
  void SetUp() override {
    KindFixture::SetUp();
    WriteSprite("800X600", "rail", Frames(1, 220, 20));
    WriteSprite("800X600", "rvert", Frames(1, 20, 220));
    WriteSprite("800X600", "curs", Frames(1, 20, 20));
    WriteSprite("800X600", "fleche", Frames(1, 20, 20));
  }
  // 220 x 20 at (100, 50), 0..100 from 50, page 10, a 20-pixel thumb: the track starts at 110 and
  // each position is 2 pixels.
  CWidgetSlider* Volume(const std::string& extra = "") {
    return Make<CWidgetSlider>("vol 5 100 50 220 20 PARAMS 0 100 50 10 1 1 BITMAPS rail curs " +
                               extra);
  }
};

TEST_F(SliderTest, ValuesPlaceTheThumbAlongTheTrack) {
  struct Case {
    const char* name;
    std::string line;
    int32_t set;  // value given to SetValue, or INT32_MIN for the template's initial value
    int32_t value;
    WidgetPoint thumb;
  };
  const int32_t kInitial = INT32_MIN;
  const Case cases[] = {
      {"initial value", "PARAMS 0 100 50 10 1 1 BITMAPS rail curs", kInitial, 50, {210, 60}},
      {"past the maximum", "PARAMS 0 100 50 10 1 1 BITMAPS rail curs", 150, 100, {310, 60}},
      {"below the minimum", "PARAMS 0 100 50 10 1 1 BITMAPS rail curs", -4, 0, {110, 60}},
      {"inverted maximum at the start", "PARAMS 0 10 0 1 1 0 BITMAPS rail curs", 10, 10, {110, 60}},
      {"inverted minimum at the end", "PARAMS 0 10 0 1 1 0 BITMAPS rail curs", 0, 0, {310, 60}},
      {"end margins", "PARAMS 0 90 0 1 1 1 BITMAPS rail curs OFFSETX 10", 45, 45, {210, 60}},
      {"vertical", "PARAMS 0 10 5 1 0 1 BITMAPS rvert curs", kInitial, 5, {110, 160}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink.events.clear();
    const bool vertical = c.line.find("rvert") != std::string::npos;
    auto* s = Make<CWidgetSlider>(std::string("s 5 100 50 ") + (vertical ? "20 220 " : "220 20 ") +
                                  c.line);
    // The first placement is reported too.
    ASSERT_FALSE(Values(SLIDER_NEWVALUE, s).empty());
    if (c.set != kInitial) s->SetValue(c.set);
    EXPECT_EQ(s->GetValue(), c.value);
    EXPECT_EQ(s->GetThumbCentre(), c.thumb);
    EXPECT_EQ(Values(SLIDER_NEWVALUE, s).back(), c.value);
    // The sprite stands centred on the thumb's point.
    EXPECT_EQ(s->GetThumbSprite()->m_nX, c.thumb.x - 10);
    EXPECT_EQ(s->GetThumbSprite()->m_nY, c.thumb.y - 10);
    root->DeleteChild(s);
  }
  CWidgetSlider* v = Volume();
  EXPECT_EQ(v->GetCount(), 101);
  EXPECT_EQ(v->GetPixelsPerPosition(), 2.0f);
}

TEST_F(SliderTest, HoldingTheTrackPagesOnceThenEveryFrameAfterTheDelayUntilPastThePointer) {
  CWidgetSlider* s = Volume();
  sink.events.clear();
  Press(285, 60);  // right of the thumb at 210
  EXPECT_EQ(Values(SLIDER_NEWVALUE), std::vector<int32_t>{60});
  for (double t : {0.1, 0.2, 0.29}) Frame(t);
  EXPECT_EQ(Values(SLIDER_NEWVALUE), std::vector<int32_t>{60});
  Frame(0.3);  // the delay is over: repeating from the next frame
  EXPECT_EQ(Values(SLIDER_NEWVALUE), std::vector<int32_t>{60});
  for (double t : {0.31, 0.32, 0.33, 0.34, 0.35}) Frame(t);
  // 250, 270, then 290 passes the pointer at 285 and the paging stops.
  EXPECT_EQ(Values(SLIDER_NEWVALUE), (std::vector<int32_t>{60, 70, 80, 90}));
  EXPECT_FALSE(s->IsPressed());

  // Left of the thumb pages down; a release stops it before the delay.
  sink.events.clear();
  Press(150, 60);
  Release(150, 60);
  Frame(1.0);
  Frame(1.1);
  EXPECT_EQ(Values(SLIDER_NEWVALUE), std::vector<int32_t>{80});
}

TEST_F(SliderTest, TheTrackClickMeasuresTheThumbsHalfHeightAlongBothOrientations) {
  WriteSprite("800X600", "fin", Frames(1, 10, 40));  // half width 5, half height 20
  CWidgetSlider* s =
      Make<CWidgetSlider>("s 5 100 50 210 40 PARAMS 0 100 50 10 1 1 BITMAPS rail fin");
  ASSERT_EQ(s->GetThumbCentre().x, 205);
  Press(220, 70);  // off the thumb, but within its half height of it
  Release(220, 70);
  EXPECT_EQ(s->GetValue(), 50);
  Press(226, 70);
  Release(226, 70);
  EXPECT_EQ(s->GetValue(), 60);
}

TEST_F(SliderTest, DraggingFollowsThePointerInsideTheZoneAndKeepsTheValueOutside) {
  CWidgetSlider* s = Volume("CURSORZONE 400 100");  // 200 and 50 around the centre (210, 60)
  Press(210, 60);
  EXPECT_TRUE(s->IsDragging());
  root->OnMouseMove(250, 60, 0);
  EXPECT_EQ(s->GetValue(), 70);  // (150 + 1 - 10) / 2
  EXPECT_EQ(s->GetThumbCentre().x, 250);
  root->OnMouseMove(250, 200, 0);  // 140 below the centre: out of the zone
  EXPECT_EQ(s->GetValue(), 70);
  EXPECT_FALSE(s->IsDragging());
  root->OnMouseMove(130, 60, 0);  // no longer pressed
  EXPECT_EQ(s->GetValue(), 70);
}

TEST_F(SliderTest, OnePositionKeepsItsValueWhateverMovesIt) {
  Make<CWidgetBouton>("up 1 0 0 20 20 BITMAPS fleche fleche fleche");
  Make<CWidgetBouton>("dn 2 0 0 20 20 BITMAPS fleche fleche fleche");
  CWidgetSlider* s = Volume("CURSORZONE 400 100 BOUTONHAUT up 1 BOUTONBAS dn 1");
  s->SetRange(1, 1, 5);
  EXPECT_EQ(s->GetValue(), 1);
  EXPECT_EQ(s->GetThumbCentre().x, 110);  // the track start
  s->Layout();                            // as the lists and paragraphs do after a new range
  EXPECT_EQ(s->GetPixelsPerPosition(), 0.0f);
  EXPECT_EQ(s->GetThumbCentre().x, 110);
  sink.events.clear();
  s->Step();
  s->StepBack();
  Press(300, 60);  // the track, then held past the delay
  Frame(0.5);
  Frame(0.6);
  Release(300, 60);
  Press(110, 60);  // the thumb, dragged across
  root->OnMouseMove(300, 60, 0);
  root->OnMouseMove(120, 60, 0);
  Release(120, 60);
  s->Refresh();
  EXPECT_EQ(s->GetValue(), 1);
  EXPECT_EQ(s->GetThumbCentre().x, 110);
  for (int32_t v : Values(SLIDER_NEWVALUE, s)) EXPECT_EQ(v, 1);
}

TEST_F(SliderTest, EachArrowButtonStepsByTheOtherButtonsStep) {
  auto* up = Make<CWidgetBouton>("up 1 0 0 20 20 BITMAPS fleche fleche fleche");
  auto* down = Make<CWidgetBouton>("dn 2 0 0 20 20 BITMAPS fleche fleche fleche");
  CWidgetSlider* s = Volume("BOUTONHAUT up 1 BOUTONBAS dn 3");
  ASSERT_EQ(s->GetHautButton(), up);
  ASSERT_EQ(s->GetBasButton(), down);
  // Left and right of the track, vertically centred.
  EXPECT_EQ(up->GetRect(), (WidgetRect{80, 50, 99, 69}));
  EXPECT_EQ(down->GetRect(), (WidgetRect{320, 50, 339, 69}));
  auto click = [&](int32_t x) { testsupport::ClickOn(*root, x, 60); };
  sink.events.clear();
  click(90);  // the upper button goes down by the lower button's 3
  EXPECT_EQ(s->GetValue(), 47);
  click(330);  // the lower button goes up by the upper button's 1
  EXPECT_EQ(s->GetValue(), 48);
  // The clicks themselves still reach the screen.
  int32_t clicks = 0;
  for (const EventSink::Event& e : sink.events) clicks += e.type == BOUTON_CLIC;
  EXPECT_EQ(clicks, 2);

  s->EnableHautButton(0);
  EXPECT_FALSE(up->IsEnabled());
  click(90);
  EXPECT_EQ(s->GetValue(), 48);
  s->EnableHautButton(1);
  click(90);
  EXPECT_EQ(s->GetValue(), 45);
}

TEST_F(SliderTest, RangeChangesAtRunTime) {
  CWidgetSlider* s = Volume();
  s->SetRange(7, 5, 3);
  EXPECT_EQ(s->GetMin(), 1);
  EXPECT_EQ(s->GetMax(), 7);
  EXPECT_EQ(s->GetPageStep(), 5);
  EXPECT_EQ(s->GetValue(), 3);
  // SetMax starts again from the first position and reports it; the same maximum does nothing.
  sink.events.clear();
  s->SetMax(20);
  EXPECT_EQ(s->GetValue(), 1);
  EXPECT_EQ(Values(SLIDER_NEWVALUE, s).back(), 1);
  sink.events.clear();
  s->SetMax(20);
  EXPECT_TRUE(sink.events.empty());

  CWidgetSlider* inverted =
      Make<CWidgetSlider>("inv 6 100 100 220 20 PARAMS 0 10 4 1 1 0 BITMAPS rail curs");
  inverted->SetMax(30);
  EXPECT_EQ(inverted->GetValue(), 30);
  EXPECT_EQ(inverted->GetThumbCentre().x, 110);
}

}  // namespace
