// The push button: pointer scripts on a stepped clock, disabled looks, keys under focus, the
// pressed text colour, the click sound and the template reading.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "ui/widgets/Button.h"

namespace {

using namespace uitest;

// Drives a push button through pointer, key and direct calls and checks the events, sprites, text
// colours and sound calls that come out. The fixture builds a root widget whose events end in a
// sink and whose clock is this variable, so time moves only when a test sets it. Each test makes
// its buttons under that root from template words, acts on the root or on the button itself, then
// reads the sink, the log or the button's state. The last test instead loads a screen from a
// template and adds a button created in code.
double g_now = 0;
double StepNow() { return g_now; }

class ButtonTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // The base set-up comes first, then the stepped clock is installed. The variable is global and
    // outlives a fixture, so it goes back to zero for each test.
    Widgets().timeSource = StepNow;
    g_now = 0;
    WriteSprite("800X600", "norm", Frames(1, 40, 20, 0xFF00FF00u));
    WriteSprite("800X600", "down", Frames(1, 40, 20, 0xFF0000FFu));
    WriteSprite("800X600", "off", Frames(1, 40, 20, 0xFF808080u));
    root = std::make_unique<CWidgetObjet>();
    root->SetPlacement("root", 0, 100, 50, 400, 300);
    root->SetParentReceiver(&sink);
    // The sound test compares the whole log, so whatever set-up wrote must not stay in it.
    log.clear();
  }
  void TearDown() override {
    // The root goes while the session and the sink still exist. Left to the destructor it would go
    // last, being declared before both, although its widgets were given pointers to them.
    root.reset();
    UiFixture::TearDown();
  }
  // A button at (10, 20) of the root, 40 x 20: screen rect 110..149, 70..89.
  CWidgetBouton* Make(const std::vector<std::string>& extra) {
    auto* b = new CWidgetBouton(&session);
    root->AddChild(b);
    // Name, id, x, y, width and height, the fixed words that precede the keyword sections in
    // extra.
    std::vector<std::string> args{"ok", "7", "10", "20", "40", "20"};
    args.insert(args.end(), extra.begin(), extra.end());
    b->ParseParams(args);
    b->AfterParse();
    return b;
  }
  // A missing sprite counts as not shown, so a false result alone doesn't prove that the sprite
  // exists.
  bool Shown(CSpriteE* s) { return s && s->m_bFlag; }

  std::unique_ptr<CWidgetObjet> root;
  EventSink sink;
  RecSession session{log, "int"};
};

struct Step {
  char what;  // 'm' move, 'd' press, 'u' release, 't' clock to t seconds (+ Update)
  // For 't', x holds the time in seconds and y is unused.
  double x, y;
};
struct Script {
  const char* name;
  bool autoRepeat;
  std::vector<Step> steps;
  std::vector<double> clickTimes;  // clock offsets of the BOUTON_CLIC events
  bool pressedAtEnd;
};

TEST_F(ButtonTest, PointerScriptsClickAsAPlayerExpects) {
  // A plain button clicks on release, which is why dragging off gives no event. An auto-repeat
  // button clicks on the press itself, then every 0.2 s: with updates each 0.1 s the clicks fall
  // at 0, 0.2 and 0.4, and the release at 0.5 adds none.
  const std::vector<Script> scripts = {
      {"press and release inside",
       false,
       {{'m', 120, 75}, {'d', 120, 75}, {'u', 120, 75}},
       {0},
       false},
      {"dragged off",
       false,
       {{'m', 120, 75}, {'d', 120, 75}, {'m', 300, 300}, {'u', 300, 300}},
       {},
       false},
      {"pressed outside, released inside",
       false,
       {{'m', 20, 20}, {'d', 20, 20}, {'m', 120, 75}, {'u', 120, 75}},
       {},
       false},
      {"auto-repeat held 0.5 s",
       true,
       {{'m', 120, 75},
        {'d', 120, 75},
        {'t', 0.1, 0},
        {'t', 0.2, 0},
        {'t', 0.3, 0},
        {'t', 0.4, 0},
        {'t', 0.5, 0},
        {'u', 120, 75}},
       {0, 0.2, 0.4},
       false},
      {"auto-repeat dragged off stops",
       true,
       {{'m', 120, 75}, {'d', 120, 75}, {'m', 300, 300}, {'t', 0.3, 0}},
       {0},
       false},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    sink.events.clear();
    g_now = 0;
    CWidgetBouton* b = Make({"BITMAPS", "norm", "down", "off", "PARAMS", s.autoRepeat ? "1" : "0"});
    std::vector<double> times;
    for (const Step& st : s.steps) {
      size_t before = sink.events.size();
      if (st.what == 'm') root->OnMouseMove(int32_t(st.x), int32_t(st.y), 0);
      if (st.what == 'd') root->OnLButtonDown(int32_t(st.x), int32_t(st.y), 0);
      if (st.what == 'u') root->OnLButtonUp(int32_t(st.x), int32_t(st.y), 0);
      if (st.what == 't') {
        // The clock moves before the update, so that the update sees the new time.
        g_now = st.x;
        root->Update();
      }
      // Only the events this step added are stamped with the current clock. Each expected click
      // has the pointer at (120, 75), and with the root at (100, 50) that gives 20 and 25.
      for (size_t k = before; k < sink.events.size(); ++k) {
        ASSERT_EQ(sink.events[k].type, BOUTON_CLIC);
        EXPECT_EQ(sink.events[k].widget, b);
        // The pointer relative to the parent.
        EXPECT_EQ(sink.events[k].a, 20);
        EXPECT_EQ(sink.events[k].b, 25);
        times.push_back(g_now);
      }
    }
    // Stops here on a different count, since the next loop indexes both lists together.
    ASSERT_EQ(times.size(), s.clickTimes.size());
    for (size_t k = 0; k < times.size(); ++k) EXPECT_NEAR(times[k], s.clickTimes[k], 1e-9);
    EXPECT_EQ(b->IsPressed(), s.pressedAtEnd);
    EXPECT_TRUE(Shown(b->GetStateSprite(0)));
    EXPECT_FALSE(Shown(b->GetStateSprite(1)));
    // Every script's button takes the same rectangle, so this one goes before the next is made.
    root->DeleteChild(b);
  }
}

TEST_F(ButtonTest, PressedShowsThePressedBitmapAndDisabledLooks) {
  CWidgetBouton* b = Make({"BITMAPS", "norm", "down", "off"});
  root->OnMouseMove(120, 75, 0);
  root->OnLButtonDown(120, 75, 0);
  EXPECT_TRUE(Shown(b->GetStateSprite(1)));
  EXPECT_FALSE(Shown(b->GetStateSprite(0)));
  b->Release();
  b->SetFlagDeep(0);
  EXPECT_TRUE(Shown(b->GetStateSprite(2)));
  EXPECT_FALSE(Shown(b->GetStateSprite(0)));
  b->SetFlagDeep(1);
  EXPECT_TRUE(Shown(b->GetStateSprite(0)));
  EXPECT_FALSE(Shown(b->GetStateSprite(2)));

  // Without a disabled bitmap ("-" names none) the normal look stays.
  CWidgetBouton* plain = Make({"BITMAPS", "norm", "down", "-"});
  EXPECT_EQ(plain->GetStateSprite(2), nullptr);
  plain->SetFlagDeep(0);
  EXPECT_TRUE(Shown(plain->GetStateSprite(0)));
}

TEST_F(ButtonTest, KeysActOnReleaseOnlyWithTheFocus) {
  CWidgetBouton* b = Make({"BITMAPS", "norm", "-", "-"});
  auto* other = new CWidgetObjet;
  root->AddChild(other);
  other->SetFocus();
  EXPECT_EQ(root->OnKeyUp(1, 0, 0), 0);
  EXPECT_TRUE(sink.events.empty());

  b->SetFocus();
  // A type of -1 marks a key that must raise no event.
  const std::vector<std::pair<int32_t, int32_t>> table = {
      {1, WIDGET_ANNULER}, {28, WIDGET_VALIDER}, {102, WIDGET_VALIDER},
      {2, WIDGET_TOUCHE},  {3, WIDGET_TOUCHE},   {57, -1}};
  for (auto [key, type] : table) {
    SCOPED_TRACE(key);
    sink.events.clear();
    // The key goes on to other listeners.
    EXPECT_EQ(b->OnKeyUp(key, 0, 0), 0);
    // Sent after the release, so the count of one below also shows that key down raises nothing.
    EXPECT_EQ(b->OnKeyDown(key, 0, 0), 0);
    if (type < 0) {
      EXPECT_TRUE(sink.events.empty());
    } else {
      ASSERT_EQ(sink.events.size(), 1u);
      EXPECT_EQ(sink.events[0].type, type);
      EXPECT_EQ(sink.events[0].a, 0);
    }
  }
}

TEST_F(ButtonTest, ThePressedColourShowsWhilePressedAndTheOldComesBack) {
  CWidgetBouton* b = Make({"TEXTE",    "0",   "10",  "20", "30",      "Arial", "16", "0",
                           "0",        "0",   "0",   "0",  "0",       "1",     "0",  "0",
                           "COLORAPP", "200", "100", "50", "BITMAPS", "norm",  "-",  "-"});
  b->SetText(u"OK");
  root->OnMouseMove(120, 75, 0);
  root->OnLButtonDown(120, 75, 0);
  // Pressing again changes nothing; releasing restores.
  root->OnLButtonDown(120, 75, 0);
  ASSERT_TRUE(b->IsPressed());
  root->OnLButtonUp(120, 75, 0);
  // The colour from before the press is back, and a second round trip gives the same.
  EXPECT_FALSE(b->IsPressed());
  // 10, 20, 30 is 0A141E in hexadecimal, with full alpha. Had the second press saved the colour
  // then showing, the pressed C86432 (200, 100, 50) would come back here.
  EXPECT_EQ(b->GetTextColor(), 0xFF0A141Eu);
  b->Press();
  EXPECT_EQ(b->GetTextColor(), 0xFFC86432u);
  b->Release();
  EXPECT_EQ(b->GetTextColor(), 0xFF0A141Eu);
}

TEST_F(ButtonTest, TheClickSoundPlaysAndIsReleasedWhenReplacedOrDestroyed) {
  CWidgetBouton* b = Make({"SOUND", "clic", "70", "BITMAPS", "norm", "-", "-"});
  root->OnMouseMove(120, 75, 0);
  root->OnLButtonDown(120, 75, 0);
  root->OnLButtonUp(120, 75, 0);
  b->SetSound("missing", 50);
  root->OnLButtonDown(120, 75, 0);
  root->OnLButtonUp(120, 75, 0);
  b->SetSound("bip", 20);
  root->DeleteChild(b);
  // Replacing "clic" releases it before the next load. "missing" yields no sound, so it gets no
  // volume, the second click plays nothing, and there is nothing to release when "bip" follows.
  // The last RemoveSound comes from deleting the button.
  const EventLog want = {"AddSound clic -1",    "Volume clic 70",  "Play clic 0",   "RemoveSound",
                         "AddSound missing -1", "AddSound bip -1", "Volume bip 20", "RemoveSound"};
  EXPECT_EQ(log, want);
  EXPECT_TRUE(session.sounds.empty());
}

TEST_F(ButtonTest, ShortTemplateLinesReadNothingPastTheirEnd) {
  // Each line breaks off inside a section or right after its keyword. The id must still be read
  // from the fixed words.
  for (const auto& extra : std::vector<std::vector<std::string>>{
           {"TEXTE2", "0", "1"}, {"BITMAPS", "norm"}, {"SOUND"}, {"COLORAPP", "1"}, {"PARAMS"}}) {
    CWidgetBouton* b = Make(extra);
    EXPECT_EQ(b->GetId(), 7);
    root->DeleteChild(b);
  }
}

}  // namespace

namespace {

TEST_F(ButtonTest, TemplatesAndCodeBothMakeButtons) {
  WriteTemplate("Btn",
                "MAIN root 0 0 400 300\nBOUTON ok 5 10 20 40 20 BITMAPS norm down off\nEND\n");
  CWidgetInterface screen("Btn", 0);
  ASSERT_TRUE(screen.Init());
  auto* fromTemplate = dynamic_cast<CWidgetBouton*>(screen.FindWidget(5));
  // The cast gives null both when no widget has id 5 and when that widget is of another kind.
  ASSERT_NE(fromTemplate, nullptr);
  EXPECT_TRUE(Shown(fromTemplate->GetStateSprite(0)));
  EXPECT_NE(fromTemplate->GetStateSprite(2), nullptr);

  // Width and height are passed as 0, which makes the button take the 40 x 20 of "norm".
  CWidgetBouton* made =
      screen.CreateBouton("code", 9, 30, 40, 0, 0, 1, u"Go", 0, 255, 255, 255, "Arial", 16, 0, 0, 0,
                          0, 0, 0, 1, 0, 0, 1, "norm", "-", "-", "-", "-", 1, 0, 2);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetId(), 9);
  EXPECT_EQ(made->GetPosition(), (WidgetPoint{30, 40}));
  // Sized from its normal bitmap.
  EXPECT_EQ(made->GetWidth(), 40);
  EXPECT_EQ(made->GetHeight(), 20);
  EXPECT_EQ(std::u16string(made->GetText()), u"Go");
  // The created button isn't in the screen yet; this call is what lets FindWidget reach it by its
  // id.
  screen.AddWidget(made);
  EXPECT_EQ(screen.FindWidget(9), made);
}

}  // namespace
