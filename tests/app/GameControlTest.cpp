// The player control of the game task: the input slots, the cursor, the clicks and the hero's
// walks over a recording fake of the engines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "GameFakes.h"
#include "app/Game.h"
#include "app/GameControl.h"
#include "app/ResidentTasks.h"
#include "platform/Clock.h"
#include "sound/Bink.h"

namespace {

// An entity as the fake engines see it; the game only passes its handle around.
struct FakeEntity {
  int32_t id;
  bool dead = false;
  bool highlight = false;
  float radius = 20.0f;
};
// The handle is the address of the FakeEntity under another pointer type. It must not be
// dereferenced as a CEntite; Of turns it back.
CEntite* Handle(FakeEntity& e) { return reinterpret_cast<CEntite*>(&e); }
// Valid only for pointers made by Handle, and not for null, which SetTargetEntity tests before it
// calls this.
FakeEntity& Of(CEntite* e) { return *reinterpret_cast<FakeEntity*>(e); }

// With %g whole numbers lose their decimals, so {5, 0, 7} becomes "5 0 7" and the expected lines
// can be written that way.
std::string Point(const float p[3]) {
  char text[64];
  std::snprintf(text, sizeof text, "%g %g %g", p[0], p[1], p[2]);
  return text;
}

// The engines' side of the control: answers from its fields, every action logged.
class FakeControl : public IGameControl {
 public:
  explicit FakeControl(EventLog& log) : m_log(log) {}

  // The call is logged even without a camera, but then hit is left untouched. Otherwise the answer
  // is the record set by Under, whatever the coordinates, so a test moves the world under the
  // pointer and not the pointer over the world.
  bool HitTest(int32_t x, int32_t y, uint32_t mask, HitRecord& hit) override {
    Log("HitTest " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(mask));
    if (!camera) return false;
    hit = under;
    return true;
  }
  void SetRunFlag(bool on) override { Log("RunFlag " + std::to_string(on)); }
  void RedrawFully() override { Log("RedrawFully"); }
  // Kept in a field and not logged, so the exact lists of actions need not contain it.
  void SetCursorHit(const HitRecord& hit) override {
    cursorHit = hit;
    cursorHits++;
  }
  bool OutsideCameraTrigger(const float*) override { return outsideTrigger; }
  CEntite* Hero() override { return hasHero ? Handle(hero) : nullptr; }
  bool BowBusy(CEntite*) override { return bow; }
  int32_t PauseStatus(CEntite*) override { return pause; }
  bool DeferredClick(CEntite*) override { return deferred; }
  // Besides logging, it keeps the state, because a later frame asks for it through DeferredClick
  // to decide on a replay.
  void SetDeferredClick(CEntite*, bool on) override {
    Log("Deferred " + std::to_string(on));
    deferred = on;
  }
  // A null target is logged as -1, so "Target -1" means that the hero's target was cleared.
  void SetTargetEntity(CEntite*, CEntite* target) override {
    Log("Target " + std::to_string(target ? Of(target).id : -1));
  }
  // The fourth number is the distance given with the point, and " run" is added only for a run:
  // "GoTo 5 0 7 0 run" is a run to 5 0 7 with distance 0.
  void GoTo(CEntite*, const float point[3], float distance, bool run) override {
    char text[32];
    std::snprintf(text, sizeof text, " %g%s", distance, run ? " run" : "");
    Log("GoTo " + Point(point) + text);
  }
  // Only the latest call is kept, as the tests look at the state after a frame and not at how
  // often it was set.
  void LookAt(CEntite*, const float point[3], bool hasTarget) override {
    lookAt = Point(point) + (hasTarget ? " target" : " rest");
  }
  bool IsDead(CEntite* e) override { return Of(e).dead; }
  bool CanHighlight(CEntite* e) override { return Of(e).highlight; }
  void UpdateRandomAnim(CEntite* e) override { Log("Highlight " + std::to_string(Of(e).id)); }
  float Radius(CEntite* e) override { return Of(e).radius; }
  // Answers only for the entity set in eventTarget. For any other, kind and cursor keep the values
  // the caller gave them.
  bool EventOn(CEntite*, CEntite* target, int32_t& kind, int32_t& cursor) override {
    if (!eventTarget || target != Handle(*eventTarget)) return false;
    kind = eventKind, cursor = eventCursor;
    return true;
  }
  bool HasAdventure() override { return adventure; }
  bool SubtitleShown() override { return subtitle; }
  void SetSkip() override { Log("Skip"); }
  // Clears the subtitle as well, so a caller that asks SubtitleShown afterwards finds none and can
  // go on to the info bar.
  void UpdateDialogue(bool force) override {
    Log("UpdateDialogue " + std::to_string(force));
    subtitle = false;
  }
  void SetAction() override { Log("Action"); }
  void SetBrowse() override { Log("Browse"); }
  int32_t SelectedItem() override { return selected; }
  // Sets the item back to -1, the value for no item, so the next question in the same frame
  // already gets the new answer.
  void Deselect() override {
    Log("Deselect");
    selected = -1;
  }
  bool ConfRunning() override { return conf; }

  // What lies under the pointer.
  void Under(uint32_t kind, FakeEntity* entity, float x, float y, float z) {
    // The record stays until the next call, so several frames can be played over the same thing.
    under = {kind, entity ? Handle(*entity) : nullptr, {x, y, z}, 0};
  }

  bool camera = true;
  HitRecord under = {HIT_NOTHING, nullptr, {0, 0, 0}, 0};
  FakeEntity hero{100, false, false, 15.0f};
  bool hasHero = true;
  bool bow = false;
  int32_t pause = 0;
  bool deferred = false;
  FakeEntity* eventTarget = nullptr;
  int32_t eventKind = 0, eventCursor = 0;
  bool adventure = true, subtitle = false, conf = false, outsideTrigger = false;
  int32_t selected = -1;
  std::string lookAt;
  HitRecord cursorHit = {};
  int cursorHits = 0;

 private:
  void Log(const std::string& text) { m_log.push_back(text); }
  EventLog& m_log;
};

// The fake world with a control added. It only points to the control, which belongs to the
// fixture.
class ControlWorld : public FakeGameWorld {
 public:
  ControlWorld(EventLog& log, GameAnswers& a, FakeControl* control)
      : FakeGameWorld(log, a), m_pControl(control) {}
  IGameControl* Control() override { return m_pControl; }

 private:
  FakeControl* m_pControl;
};

// The game gets its world from its parts, so overriding NewWorld is what brings the fake control
// into the game. The control is passed as a pointer because the tests go on changing its answers
// after the game is built.
class ControlParts : public FakeGameParts {
 public:
  ControlParts(EventLog& log, GameAnswers& a, FakeControl* control)
      : FakeGameParts(log, a), m_log(log), m_a(a), m_pControl(control) {}
  std::unique_ptr<IGameWorld> NewWorld(const CGameWorldArgs&) override {
    return std::make_unique<ControlWorld>(m_log, m_a, m_pControl);
  }

 private:
  EventLog& m_log;
  GameAnswers& m_a;
  FakeControl* m_pControl;
};

// A game over the fake engines with the "Mouse" task and the in-game panel.
class GameControlTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // The mouse task is added before the game is made, as the game is expected to hold this very
    // task once it is constructed.
    mouse = NewMouseTask();
    ASSERT_TRUE(CApp::AddTask(mouse, true, false, false));
    game = std::make_unique<CGame>(256, 1, 1, 1, true, false, false, 80, true,
                                   std::make_unique<ControlParts>(log, answers, &control));
    game->m_pIntJeu = std::make_unique<FakeGameScreen>(log, "IntJeu");
    ASSERT_EQ(game->m_pMouse, mouse);
    // The wait cursor shows: every kind asked is remembered, with or without its sprite.
    mouse->waiting = true;
    // Both hit records are globals and would otherwise carry a hit from one test into the next.
    CurrentHit = LastClickHit = HitRecord{};
    SkipEscapeFlag = false;
    // Drops the lines logged while the game was being built, so each test starts from an empty
    // list.
    log.clear();
  }
  void TearDown() override {
    // The game goes before the base fixture is torn down, since it still refers to the mouse task.
    game.reset();
    SkipEscapeFlag = false;
    ShellFixture::TearDown();
  }
  // Read from savedKind because SetUp leaves the task waiting, and the kind asked for is
  // remembered there.
  int32_t Cursor() const { return mouse->savedKind; }
  // The trace lines written since that size of the trace, one "\n" each.
  std::string TracedSince(size_t size) {
    std::string text = Traced().substr(size);
    std::erase(text, '\r');
    // Removes one of two line ends and searches again from the start, so a longer run also shrinks
    // to a single one.
    for (size_t at; (at = text.find("\n\n")) != std::string::npos;) text.erase(at, 1);
    return text;
  }
  // The cast holds because SetUp put a FakeGameScreen in this place.
  FakeGameScreen& Panel() { return static_cast<FakeGameScreen&>(*game->m_pIntJeu); }
  // A left click at the point some time after the last one, then the frame's control.
  void Click(int x, int y, int64_t afterMicroseconds = 1000000) {
    // The clock moves before the release, as releases are timed. The default of one second is
    // beyond the 0.6 s that already counts as two single clicks, so plain calls in a row do not
    // turn into a run.
    platform::AdvanceVirtualClock(afterMicroseconds);
    game->OnMouseMove(x, y, 0);
    game->OnLButtonUp(x, y, 0);
    game->PlayerControl();
  }
  std::vector<std::string> Actions() {
    std::vector<std::string> kept;
    // Each hit test leaves a line with its coordinates; those starting with "HitTest" are dropped
    // so that the lists hold only what the control did.
    for (const std::string& line : log)
      if (line.rfind("HitTest", 0) != 0) kept.push_back(line);
    return kept;
  }

  // Declared before game, whose world keeps a plain pointer to it, so it is destroyed after the
  // game.
  FakeControl control{log};
  GameAnswers answers;
  CMouseTask* mouse = nullptr;
  std::unique_ptr<CGame> game;
};

TEST_F(GameControlTest, TwoReleasesCloseTogetherMakeTheHeroRun) {
  // The limit lies between the two gaps: 0.4 s makes a run and 0.6 s a walk. With the bow, even
  // 0.4 s stays a walk.
  const struct {
    int64_t gapMicroseconds;
    bool bow;
    const char* second;
  } cases[] = {
      {400000, false, "GoTo 5 0 7 0 run"},
      {600000, false, "GoTo 5 0 7 0"},
      // Holding the bow, releases are not timed.
      {400000, true, "GoTo 5 0 7 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gapMicroseconds);
    control.bow = c.bow;
    control.Under(HIT_FLOOR, nullptr, 5, 0, 7);
    // This click only gives the second one something to be timed against, so its lines are
    // cleared. Its own gap of one second keeps it from pairing with the last click of the previous
    // case.
    Click(300, 200);
    log.clear();
    Click(300, 200, c.gapMicroseconds);
    EXPECT_EQ(Actions(),
              (std::vector<std::string>{"IntJeu CloseInfoBar", "Deselect", "Target -1", c.second}));
    // The double click and the click point are used up within the frame; left set, they would act
    // again in the next one.
    EXPECT_FALSE(game->m_bDoubleClick);
    EXPECT_EQ(game->m_nClickX, -1);
  }
}

TEST_F(GameControlTest, AClickWhileTheHeroIsBusyIsReplayedAtTheSamePointOnceHeIsFree) {
  control.Under(HIT_FLOOR, nullptr, 40, 0, 60);
  // While the hero is busy a floor click still closes the bar and drops the item and the target,
  // but "Deferred 1" takes the place of the GoTo line.
  control.pause = 2;
  Click(100, 100);
  EXPECT_EQ(Actions(), (std::vector<std::string>{"IntJeu CloseInfoBar", "Deselect", "Target -1",
                                                 "Deferred 1"}));
  // The replay depends on this record, as the pointer is over another point by the time the hero
  // is free.
  EXPECT_FLOAT_EQ(LastClickHit.hitPoint[0], 40.0f);

  // Still busy: nothing; the pointer moves elsewhere meanwhile.
  control.Under(HIT_FLOOR, nullptr, -80, 0, 10);
  log.clear();
  game->PlayerControl();
  EXPECT_EQ(Actions(), std::vector<std::string>{});

  // Now the walk goes to 40 0 60, the stored point, and not to -80 0 10, which lies under the
  // pointer. "Deferred 0" comes first, before the click is played through again.
  control.pause = 0;
  log.clear();
  game->OnMouseMove(500, 400, 0);
  game->PlayerControl();
  EXPECT_EQ(Actions(), (std::vector<std::string>{"Deferred 0", "IntJeu CloseInfoBar", "Deselect",
                                                 "Target -1", "GoTo 40 0 60 0"}));
  // One more frame without a new click shows that the replay happens once.
  log.clear();
  game->PlayerControl();
  EXPECT_EQ(Actions(), std::vector<std::string>{});
}

TEST_F(GameControlTest, AClickOnTheTargetOfTheHerosEventRaisesActionAndBrowse) {
  FakeEntity guard{77, false, true, 30.0f};
  control.Under(HIT_CHARACTER, &guard, 1, 2, 3);
  control.eventTarget = &guard;
  control.eventKind = 6;
  // Pause 0 and 1 both let the action through, while 2 stops it. Without an adventure engine the
  // result is the same as for 2, even though the hero is free.
  const struct {
    int32_t pause;
    bool adventure;
    std::vector<std::string> actions;
    const char* traced;
  } cases[] = {
      {0,
       true,
       {"Highlight 77", "IntJeu CloseInfoBar", "Action", "Browse"},
       "        <<<< Action >>>>\n        <<<< Browse >>>>\n"},
      {1,
       true,
       {"Highlight 77", "IntJeu CloseInfoBar", "Action", "Browse"},
       "        <<<< Action >>>>\n        <<<< Browse >>>>\n"},
      // Busy, or no adventure engine: the click is taken and nothing happens.
      {2, true, {"Highlight 77", "IntJeu CloseInfoBar"}, ""},
      {0, false, {"Highlight 77", "IntJeu CloseInfoBar"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pause);
    control.pause = c.pause;
    control.adventure = c.adventure;
    log.clear();
    // The trace keeps growing through the test, so its size before the click marks where the text
    // of this case begins.
    const size_t traced = Traced().size();
    Click(320, 240);
    EXPECT_EQ(Actions(), c.actions);
    EXPECT_EQ(TracedSince(traced), c.traced);
    // These checks are the same in all four cases: cursor, hit records and the used-up click do
    // not depend on whether the action could be raised.
    EXPECT_EQ(Cursor(), 102);
    EXPECT_EQ(CurrentHit.eventKind, 6);
    EXPECT_EQ(LastClickHit.hitEntity, Handle(guard));
    EXPECT_EQ(game->m_nClickX, -1);
  }
}

TEST_F(GameControlTest, TheCursorFollowsWhatLiesUnderThePointer) {
  FakeEntity guard{77, false, true, 30.0f};
  FakeEntity chest{200, false, false, 0.0f};
  // Can be highlighted but is dead, so the default cursor 103 in its case shows that death
  // outweighs the highlight.
  FakeEntity corpse{78, true, true, 0.0f};
  // For the target of the event, a cursor given by the event wins over the one for its kind: kind
  // 7 alone gives 104, with event cursor 106 it gives 106. Other entities get 110 if they can be
  // highlighted and 103 if not, and an accessory gets 103 even with the highlight. The floor gives
  // 109, or 105 outside the camera's zone.
  const struct {
    const char* name;
    uint32_t kind;
    FakeEntity* entity;
    int32_t eventKind;  // -1: the entity is not the event's target
    int32_t eventCursor;
    bool outsideTrigger;
    int32_t cursor;
    const char* look;
  } cases[] = {
      {"event kind 0", HIT_CHARACTER, &guard, 0, 0, false, 110, " target"},
      {"event kind 1", HIT_OBJECT_INT, &guard, 1, 0, false, 108, " target"},
      {"event kind 4", HIT_OBJECT_DEC, &guard, 4, 0, false, 107, " target"},
      {"event kind 5", HIT_WINDOW, &guard, 5, 0, false, 110, " target"},
      {"event kind 6", HIT_CHARACTER, &guard, 6, 0, false, 102, " target"},
      {"event kind 7", HIT_CHARACTER, &guard, 7, 0, false, 104, " target"},
      {"event kind 3", HIT_CHARACTER, &guard, 3, 0, false, 103, " target"},
      {"event's own cursor", HIT_CHARACTER, &guard, 7, 106, false, 106, " target"},
      {"highlighted", HIT_CHARACTER, &guard, -1, 0, false, 110, " target"},
      {"neither", HIT_OBJECT_INT, &chest, -1, 0, false, 103, " target"},
      {"dead", HIT_CHARACTER, &corpse, -1, 0, false, 103, " target"},
      {"accessory", HIT_ACCESSORY, &guard, -1, 0, false, 103, " target"},
      {"floor", HIT_FLOOR, nullptr, -1, 0, false, 109, " target"},
      {"floor out of the camera's zone", HIT_FLOOR, nullptr, -1, 0, true, 105, " target"},
      {"exit", HIT_EXIT, nullptr, -1, 0, false, 105, " target"},
      {"wall", HIT_WALL, nullptr, -1, 0, false, 103, " rest"},
      {"nothing", HIT_NOTHING, nullptr, -1, 0, false, 103, " rest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    control.Under(c.kind, c.entity, 4, 5, 6);
    // With -1 no entity is the event's target, so EventOn answers false and the choice falls to
    // the entity or surface itself.
    control.eventTarget = c.eventKind >= 0 ? c.entity : nullptr;
    control.eventKind = c.eventKind;
    control.eventCursor = c.eventCursor;
    control.outsideTrigger = c.outsideTrigger;
    // Hidden before each frame, so the check below shows that PlayerControl itself brings the
    // pointer back.
    mouse->visible = false;
    game->PlayerControl();
    EXPECT_EQ(Cursor(), c.cursor);
    EXPECT_TRUE(mouse->visible);
    // " target" does not need an entity: floor and exit give it too, and only wall and nothing
    // leave the head at rest.
    EXPECT_EQ(control.lookAt, std::string("4 5 6") + c.look);
    // The hooks read this frame's record.
    EXPECT_EQ(control.cursorHit.hitKind, c.kind);
    EXPECT_EQ(control.cursorHit.hitEntity, c.entity ? Handle(*c.entity) : nullptr);
  }
}

TEST_F(GameControlTest, AClickOnAnEntityThatCanBeHighlightedWalksToItsReach) {
  FakeEntity chest{200, false, true, 0.0f};
  // The distance is the sum of both radii: 30 + 15 = 45, and with the fallback 20 + 15 = 35.
  const struct {
    float chestRadius, heroRadius;
    const char* walk;
  } cases[] = {
      {30.0f, 15.0f, "GoTo 1 2 3 45"},
      {0.0f, 15.0f, "GoTo 1 2 3 35"},  // the fake's fallback of 20, as the world's
  };
  for (const auto& c : cases) {
    // The fake answers the radius the world would: its own, else its type's, else 20.
    chest.radius = c.chestRadius > 0 ? c.chestRadius : 20.0f;
    control.hero.radius = c.heroRadius;
    control.Under(HIT_OBJECT_INT, &chest, 1, 2, 3);
    log.clear();
    Click(10, 10);
    // Unlike a floor click there is no "Deselect" here, and the entity becomes the target before
    // the walk starts.
    EXPECT_EQ(Actions(), (std::vector<std::string>{"Highlight 200", "IntJeu CloseInfoBar",
                                                   "Target 200", c.walk}));
  }
}

TEST_F(GameControlTest, ASelectedItemIsTheCursorUntilAFloorClickOrAClickOnNothing) {
  FakeEntity guard{77, false, true, 30.0f};
  control.selected = 12;
  // These frames have no click, so the item's number 12 stays the cursor over every kind, even
  // where a floor or an exit would show its own.
  for (uint32_t kind : {HIT_CHARACTER, HIT_FLOOR, HIT_EXIT, HIT_NOTHING, HIT_WALL}) {
    control.Under(kind, kind == HIT_CHARACTER ? &guard : nullptr, 0, 0, 0);
    game->PlayerControl();
    EXPECT_EQ(Cursor(), 12) << kind;
  }
  // A click on a character keeps the item.
  control.Under(HIT_CHARACTER, &guard, 0, 0, 0);
  Click(5, 5);
  EXPECT_EQ(control.selected, 12);
  EXPECT_EQ(Cursor(), 12);
  for (uint32_t kind : {HIT_FLOOR, HIT_NOTHING}) {
    control.selected = 12;
    control.Under(kind, nullptr, 0, 0, 0);
    // The item is dropped before the cursor is chosen: after this single frame it is already 109
    // over the floor and 103 over nothing.
    Click(5, 5);
    EXPECT_EQ(control.selected, -1) << kind;
    EXPECT_EQ(Cursor(), kind == HIT_FLOOR ? 109 : 103) << kind;
  }
}

TEST_F(GameControlTest, NothingUnderThePointerGivesTheDefaultCursorAndTheHeadAtRest) {
  const struct {
    const char* name;
    bool camera;
    const char* traced;
  } cases[] = {
      {"no camera", false, " CGame : Pas de Camera\n"},
      {"nothing hit", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a camera the hit test fails and fills in nothing, yet the outcome has to match a
    // real hit on nothing: cursor 103 and a look at 0 0 0 at rest. Only the trace tells the two
    // apart.
    control.camera = c.camera;
    control.Under(HIT_NOTHING, nullptr, 0, 0, 0);
    const size_t traced = Traced().size();
    game->PlayerControl();
    EXPECT_EQ(TracedSince(traced), c.traced);
    EXPECT_EQ(Cursor(), 103);
    EXPECT_EQ(control.lookAt, "0 0 0 rest");
    EXPECT_EQ(CurrentHit.hitKind, HIT_NOTHING);
  }
  // Without a world engine: the trace and nothing hit.
  game->m_pEngine.reset();
  // Taken again after the engine is gone, so that only the line of this last frame is compared.
  const size_t traced = Traced().size();
  game->PlayerControl();
  EXPECT_EQ(TracedSince(traced), " CGame : Pas de pointeur sur Engine\n");
  EXPECT_EQ(Cursor(), 103);
}

TEST_F(GameControlTest, TheOpenInfoBarEatsClicksFromItsTopRowDownAtEitherResolution) {
  control.Under(HIT_FLOOR, nullptr, 1, 0, 1);
  // The top row belongs to the bar: with the top at 450 a click at 450 is eaten and one at 449
  // walks. The strip reaches the bottom edge, 450 + 150 = 600 or 330 + 150 = 480. A closed bar
  // eats nothing, not even at 590.
  const struct {
    int top;  // the panel's open bar: 800 x 600 or 640 x 480, a 150-row strip
    bool open;
    int y;
    bool walks;
  } cases[] = {
      {450, true, 450, false}, {450, true, 449, true},  {450, false, 590, true},
      {450, true, 531, false}, {330, true, 330, false}, {330, true, 329, true},
      {330, true, 479, false}, {330, false, 400, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.top << " " << c.y);
    Panel().infoBarOpen = c.open;
    Panel().infoBarTop = c.top;
    // The mouse task has its own y, set here to agree with the point of the click.
    mouse->y = c.y;
    log.clear();
    Click(400, c.y);
    const bool walked = std::count(log.begin(), log.end(), "GoTo 1 0 1 0") == 1;
    EXPECT_EQ(walked, c.walks);
    // An eaten click is used up as well, so it cannot turn into a walk once the bar is closed.
    EXPECT_EQ(game->m_nClickX, -1);
    EXPECT_EQ(Cursor(), c.walks ? 109 : 103);
  }
}

TEST_F(GameControlTest, EscapeOpensTheMenuUnlessAKeyEndedACinematicOrTheButtonsAreLocked) {
  // Counts over the whole test, as the log is not cleared in between; a count that stays at 1
  // means that no further menu was opened.
  auto menus = [&] { return std::count(log.begin(), log.end(), "IntJeu Suspend"); };
  // A cinematic ended by a key: the first Escape only clears the flag, the next opens the menu.
  VideoSkipped = true;
  game->OnKeyUp(1, 27, 0);
  EXPECT_FALSE(SkipEscapeFlag);
  EXPECT_EQ(menus(), 0);
  game->OnKeyUp(1, 27, 0);
  EXPECT_EQ(menus(), 1);
  // The world has already been resumed when the key call returns, so the menu's whole stay fits
  // inside that call.
  EXPECT_EQ(std::count(log.begin(), log.end(), "World Resume"), 1);

  game->m_bButtonsLocked = true;
  game->OnKeyUp(1, 27, 0);
  EXPECT_EQ(menus(), 1);
}

TEST_F(GameControlTest, ShiftRunsDeletePausesAndTheWindowsFocusFreezesTheGame) {
  // Pressing 42 and releasing 54 work on the same flag, so one Shift key can end what the other
  // began.
  EXPECT_FALSE(game->OnKeyDown(42, 0, 0));
  EXPECT_TRUE(game->m_bShift);
  EXPECT_FALSE(game->OnKeyUp(54, 0, 0));
  EXPECT_FALSE(game->m_bShift);
  game->OnKeyDown(123, 0, 0);
  game->OnKeyDown(30, 'a', 0);
  EXPECT_EQ(Actions(), (std::vector<std::string>{"RunFlag 1", "RunFlag 0", "RunFlag 1"}));

  log.clear();
  // The pause toggles on release: the first sets it and logs "World Pause", the second clears it
  // and logs "World Resume".
  game->OnKeyUp(117, 0, 0);
  EXPECT_TRUE(game->m_bPause);
  game->OnKeyUp(117, 0, 0);
  EXPECT_FALSE(game->m_bPause);
  // Losing and regaining the focus handles the world before Interp both times, with one full
  // redraw in between.
  game->OnActivate(false);
  game->OnActivate(true);
  EXPECT_EQ(Actions(),
            (std::vector<std::string>{"World Pause", "World Resume", "World Pause", "Interp Freeze",
                                      "RedrawFully", "World Resume", "Interp UnFreeze"}));
}

TEST_F(GameControlTest, TheRightButtonSkipsTheSubtitleAndTogglesTheInfoBar) {
  // A cast to a reference throws if the game holds another type, so the test fails here and not at
  // some later use.
  auto& interp = dynamic_cast<FakeGameInterp&>(*game->m_pInterp);
  // A subtitle outside a dialogue is skipped, and the bar toggles in the same click. In a dialogue
  // without one the bar is opened and not toggled, even with the buttons locked. Panel mode 2
  // toggles the bar but leaves the pointer hidden. A busy hero blocks the button unless a
  // confrontation is running.
  const struct {
    const char* name;
    bool subtitle, dialogue, locked, sequence, conf;
    int32_t pause, mode, panelMode;
    std::vector<std::string> actions;
    bool mouseVisible;
  } cases[] = {
      {"plain", false, false, false, false, false, 0, 0, 1, {"IntJeu ToggleInfoBar"}, true},
      {"panel mode 2", false, false, false, false, false, 0, 0, 2, {"IntJeu ToggleInfoBar"}, false},
      {"subtitle",
       true,
       false,
       false,
       false,
       false,
       0,
       0,
       1,
       {"Skip", "UpdateDialogue 1", "IntJeu ToggleInfoBar"},
       true},
      // In a dialogue the subtitle stays: the info bar is left alone while it shows.
      {"dialogue with a subtitle", true, true, false, false, false, 0, 0, 1, {"Skip"}, false},
      {"dialogue", false, true, true, false, false, 0, 0, 1, {"IntJeu OpenInfoBar"}, false},
      {"locked", false, false, true, false, false, 0, 0, 1, {}, false},
      {"sequence", false, false, false, true, false, 0, 0, 1, {}, false},
      {"hero busy", false, false, false, false, false, 1, 0, 1, {}, false},
      {"hero busy in a confrontation",
       false,
       false,
       false,
       false,
       true,
       1,
       0,
       1,
       {"IntJeu ToggleInfoBar"},
       true},
      {"game over", false, false, false, false, false, 0, 3, 1, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    control.subtitle = c.subtitle;
    game->m_bInDialogue = c.dialogue;
    game->m_bButtonsLocked = c.locked;
    interp.sequenceRunning = c.sequence;
    control.conf = c.conf;
    control.pause = c.pause;
    game->m_nMode = c.mode;
    Panel().panelMode = c.panelMode;
    // Set back each time so that a bar opened or toggled in one case cannot change the next.
    Panel().infoBarOpen = false;
    mouse->visible = false;
    log.clear();
    // The result is false in every case, whether the button did something or was blocked.
    EXPECT_FALSE(game->OnRButtonUp(0, 0, 0));
    EXPECT_EQ(Actions(), c.actions);
    EXPECT_EQ(mouse->visible, c.mouseVisible);
  }
}

}  // namespace
