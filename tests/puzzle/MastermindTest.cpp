// The code-guessing puzzle: its rules as tables, and the puzzle on a small "Master" screen
// (buttons of the template's ids) driven through the screen's events and the puzzle's frames.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "Clicks.h"
#include "PuzzleFixture.h"
#include "framework/Screenshot.h"
#include "platform/Random.h"
#include "puzzle/Mastermind.h"
#include "puzzle/PuzzleFactory.h"
#include "ui/widgets/Button.h"

namespace {

using Five = std::array<int32_t, 5>;
using Outcome = CMastermindRules::Outcome;

// A fixed code in place of a drawn one lets a test work out the marks by hand. The guess is reset
// first so that entry starts at position 0.
CMastermindRules WithCode(const Five& code) {
  CMastermindRules rules;
  rules.ResetGuess();
  for (int i = 0; i < 5; ++i) rules.code[i] = code[i];
  return rules;
}

Five Marks(const CMastermindRules& rules) {
  return {rules.marks[0], rules.marks[1], rules.marks[2], rules.marks[3], rules.marks[4]};
}

// Enters a whole guess and checks it. It can be called again on the same rules, since the first
// symbol after a check begins a new guess; the tries then add up.
Outcome Play(CMastermindRules& rules, const Five& guess) {
  for (int32_t symbol : guess) rules.AddSymbol(symbol);
  return rules.Check();
}

// Marks are 0 for the right place, 1 for a symbol of the code elsewhere and 2 for absent. One code
// symbol can mark several places: in 2 2 5 6 7 both 2s get 1 from the single 2 in the code 0 1 2 3
// 4, because no guess symbol has matched its place.
TEST(MastermindRules, MarksOfAGuess) {
  struct Case {
    Five guess;
    Five marks;
    Outcome outcome;
  } cases[] = {
      {{0, 0, 0, 0, 0}, {0, 2, 2, 2, 2}, Outcome::kGoOn},
      {{2, 2, 5, 6, 7}, {1, 1, 2, 2, 2}, Outcome::kGoOn},
      {{4, 3, 2, 1, 0}, {1, 1, 0, 1, 1}, Outcome::kGoOn},
      {{5, 6, 7, 8, 9}, {2, 2, 2, 2, 2}, Outcome::kGoOn},
      // Position 1 is right: its code symbol gives no "elsewhere" to the other 1s.
      {{1, 1, 1, 9, 9}, {2, 0, 2, 2, 2}, Outcome::kGoOn},
      {{0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}, Outcome::kWon},
  };
  for (const Case& c : cases) {
    // New rules for each case: on one object the fifth wrong guess would lose.
    CMastermindRules rules = WithCode({0, 1, 2, 3, 4});
    EXPECT_EQ(Play(rules, c.guess), c.outcome) << c.guess[0] << c.guess[1] << c.guess[2];
    EXPECT_EQ(Marks(rules), c.marks) << c.guess[0] << c.guess[1] << c.guess[2];
  }
}

TEST(MastermindRules, CheckOpensAtTheFifthSymbolAndUndoStopsAtTheCheck) {
  CMastermindRules rules = WithCode({0, 1, 2, 3, 4});
  for (int32_t i = 0; i < 4; ++i) {
    // AddSymbol returns the position it filled, or -1 when it takes nothing; Undo returns the
    // position it emptied in the same way.
    EXPECT_EQ(rules.AddSymbol(9), i);
    EXPECT_FALSE(rules.checkEnabled);
    EXPECT_TRUE(rules.symbolsEnabled);
  }
  EXPECT_EQ(rules.AddSymbol(9), 4);
  EXPECT_TRUE(rules.checkEnabled);
  EXPECT_FALSE(rules.symbolsEnabled);
  EXPECT_EQ(rules.AddSymbol(9), -1) << "a full guess takes no sixth symbol";
  EXPECT_EQ(rules.Undo(), 4);
  EXPECT_FALSE(rules.checkEnabled);
  EXPECT_EQ(rules.AddSymbol(9), 4);
  rules.Check();
  EXPECT_EQ(rules.Undo(), -1) << "no undo after a check";
  EXPECT_EQ(rules.entered, 5);
  // The next symbol begins a new guess.
  EXPECT_EQ(rules.AddSymbol(3), 0);
  EXPECT_EQ(rules.entered, 1);
  // Symbol 3 is in the code, yet its mark is 2: entering a symbol tells only right from not right,
  // and "elsewhere" is worked out by Check.
  EXPECT_EQ(Marks(rules), (Five{2, 2, 2, 2, 2}));
  EXPECT_EQ(rules.Undo(), 0);
  EXPECT_EQ(rules.Undo(), -1);
}

TEST(MastermindRules, UndoingARightSymbolLeavesItsPositionUnmatched) {
  CMastermindRules rules = WithCode({0, 1, 2, 3, 4});
  rules.AddSymbol(0);
  // A right symbol is counted as it is entered, so Undo has to take it out of the count and the
  // next one is marked afresh.
  EXPECT_EQ(rules.rightPlaces, 1);
  EXPECT_EQ(rules.marks[0], CMastermindRules::kRight);
  rules.Undo();
  rules.AddSymbol(5);
  EXPECT_EQ(rules.rightPlaces, 0);
  EXPECT_EQ(rules.marks[0], CMastermindRules::kAbsent);
  for (int32_t s : {1, 2, 3, 4}) rules.AddSymbol(s);
  EXPECT_EQ(rules.Check(), Outcome::kGoOn);
  EXPECT_EQ(Marks(rules), (Five{2, 0, 0, 0, 0}));
}

TEST(MastermindRules, TheFifthWrongTryLosesEvenWithFourRight) {
  CMastermindRules rules = WithCode({0, 1, 2, 3, 4});
  for (int t = 1; t <= 4; ++t) {
    EXPECT_EQ(Play(rules, {0, 1, 2, 3, 9}), Outcome::kGoOn) << t;
    EXPECT_EQ(rules.tries, t);
  }
  // The tries stood at 4, so this same guess, with four of its five places right, is now the last.
  EXPECT_EQ(Play(rules, {0, 1, 2, 3, 9}), Outcome::kLost);
}

TEST(MastermindRules, TheCodeComesFromTheSharedGenerator) {
  // Seed 1: 41, 18467, 6334, 26500, 19169 modulo 15.
  platform::Srand(1);
  CMastermindRules rules;
  rules.MakeCode();
  // The five draws give different symbols, so none is drawn again here and the code follows the
  // generator's numbers directly: 41 modulo 15 is 11, 18467 modulo 15 is 2.
  EXPECT_EQ((Five{rules.code[0], rules.code[1], rules.code[2], rules.code[3], rules.code[4]}),
            (Five{11, 2, 4, 10, 14}));
  // Repeated values are drawn again: every code holds five different symbols.
  for (uint32_t seed = 0; seed < 200; ++seed) {
    platform::Srand(seed);
    rules.MakeCode();
    for (int i = 0; i < 5; ++i)
      for (int j = i + 1; j < 5; ++j) EXPECT_NE(rules.code[i], rules.code[j]) << seed;
  }
}

// ---------------------------------------------------------------------------------------------
// The puzzle on its screen.

class MastermindTest : public puzzletest::PuzzleFixture {
 protected:
  // Builds a small screen on disk: a background, three sprites and a template. They have to be
  // written before a test makes the puzzle and calls its Init.
  void SetUp() override {
    PuzzleFixture::SetUp();
    WritePicture("Master", 0, 0, 255);
    WriteSprite("640X480", "sym", uitest::Frames(15, 20, 20, 0xFF00FF00u));
    WriteSprite("640X480", "mark", uitest::Frames(3, 20, 20, 0xFFFF0000u));
    WriteSprite("640X480", "tries", uitest::Frames(6, 20, 20, 0xFFFFFF00u));
    std::string text = "MAIN root 0 0 640 480\n";
    // One template line for a button of 20 x 20: name, id, corner and sprite. The ids run on from
    // 666000: 15 symbols, 5 slots for the guess, 5 marks, then give up, check and tries.
    auto button = [&](const char* name, int id, int x, int y, const char* sprite) {
      text += std::string("BOUTON ") + name + " " + std::to_string(id) + " " + std::to_string(x) +
              " " + std::to_string(y) + " 20 20 BITMAPS " + sprite + " - -\n";
    };
    for (int i = 0; i < 15; ++i) button("s", 666000 + i, 10 + 30 * i, 10, "sym");
    for (int i = 0; i < 5; ++i) button("g", 666015 + i, 10 + 30 * i, 60, "sym");
    for (int i = 0; i < 5; ++i) button("m", 666020 + i, 10 + 30 * i, 100, "mark");
    button("giveup", 666025, 10, 200, "sym");
    button("check", 666026, 60, 200, "sym");
    button("tries", 666027, 110, 200, "tries");
    text += "END\n";
    WriteTemplate("Master", text);
    // The shared state belongs to the class and outlives a puzzle, so it is emptied before and
    // after a test.
    CMastermind::SharedState() = {};
  }
  void TearDown() override {
    CMastermind::SharedState() = {};
    PuzzleFixture::TearDown();
  }
  // The puzzle after its first run's Init, with a known code and its opening fade over.
  std::unique_ptr<CMastermind> Start() {
    auto puzzle = std::make_unique<CMastermind>(nullptr);
    EXPECT_TRUE(puzzle->Init());
    for (int i = 0; i < 5; ++i) puzzle->m_Rules.code[i] = i;
    puzzle->state = CScreenTask::kShown;
    puzzle->fading = false;
    return puzzle;
  }
  static void Click(CMastermind& puzzle, int32_t id) {
    CWidgetObjet* widget = puzzle.m_pScreen->FindWidget(id);
    ASSERT_NE(widget, nullptr) << id;
    puzzle.m_pScreen->OnEvent(widget, BOUTON_CLIC, 0, 0);
  }
  // Returns -1 for a widget that is no button or has no sprite in state 0, a value no expected
  // frame has.
  static int32_t Frame(CMastermind& puzzle, int32_t id) {
    auto* button = dynamic_cast<CWidgetBouton*>(puzzle.m_pScreen->FindWidget(id));
    return button && button->GetStateSprite(0) ? button->GetStateSprite(0)->m_nFrame : -1;
  }
};

TEST_F(MastermindTest, AGuessOnTheScreenShowsItsSymbolsAndMarks) {
  auto puzzle = Start();
  CMastermindScreen& screen = *puzzle->m_pScreen;
  EXPECT_NE(TraceText().find("Combinaison : \n"), std::string::npos);
  for (int32_t symbol : {2, 2, 5, 6}) Click(*puzzle, 666000 + symbol);
  EXPECT_FALSE(screen.m_pCheck->IsEnabled());
  Click(*puzzle, 666007);
  EXPECT_TRUE(screen.m_pCheck->IsEnabled());
  EXPECT_FALSE(screen.m_pSymbols[0]->IsEnabled());
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(screen.m_pSlots[i]->IsVisible()) << i;
  EXPECT_EQ(Frame(*puzzle, 666015 + 2), 5) << "a slot shows its symbol";

  Click(*puzzle, 666026);
  // Present elsewhere: animated; absent: frame 0; the tries indicator one frame on.
  EXPECT_TRUE(screen.m_pMarks[0]->m_bAnimationWanted || screen.m_pMarks[0]->m_bAnimating);
  // Either flag counts, so the check does not depend on whether the animation has begun yet.
  EXPECT_TRUE(screen.m_pMarks[1]->m_bAnimationWanted || screen.m_pMarks[1]->m_bAnimating);
  EXPECT_EQ(Frame(*puzzle, 666022), 0);
  EXPECT_EQ(Frame(*puzzle, 666027), 1);
  EXPECT_TRUE(screen.m_pSymbols[0]->IsEnabled());
  // A right click after the check takes nothing back.
  screen.OnRButtonUp(600, 400, 0);
  EXPECT_TRUE(screen.m_pSlots[4]->IsVisible());
  // The next symbol starts a new guess: the old slots are hidden again.
  Click(*puzzle, 666000);
  EXPECT_TRUE(screen.m_pSlots[0]->IsVisible());
  EXPECT_FALSE(screen.m_pSlots[1]->IsVisible());
  screen.OnRButtonUp(600, 400, 0);
  EXPECT_FALSE(screen.m_pSlots[0]->IsVisible()) << "undo before a check";
  EXPECT_EQ(puzzle->GetStatus(), CPuzzle::kRunning);
}

TEST_F(MastermindTest, TheLastTryEndsAfterTheWaitOrAClickAndGivingUpEndsAtOnce) {
  struct Case {
    const char* what;
    bool click;
  } cases[] = {{"the wait", false}, {"a click", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto puzzle = Start();
    // Four tries are already spent, so the wrong guess below is the fifth and loses.
    puzzle->m_Rules.tries = 4;
    for (int32_t symbol : {0, 1, 2, 3, 9}) Click(*puzzle, 666000 + symbol);
    Click(*puzzle, 666026);
    EXPECT_EQ(puzzle->GetStatus(), CPuzzle::kLost);
    puzzle->Run();
    EXPECT_EQ(puzzle->m_nWaitState, CMastermind::kWaiting);
    EXPECT_TRUE(puzzle->m_pScreen->IsInputDisabled());
    // Without a click 9.9 s must not end the wait and 0.2 s more must; the click case ends it
    // after 1 s.
    Advance(c.click ? 1.0 : 9.9);
    puzzle->Run();
    EXPECT_FALSE(puzzle->clicked) << "the marks stay on screen";
    if (c.click)
      puzzle->OnLButtonDown(10, 10, 0);
    else
      Advance(0.2);
    puzzle->Run();
    EXPECT_TRUE(puzzle->clicked) << "the closing fade is asked for";
    EXPECT_FALSE(puzzle->m_pScreen->IsInputDisabled());
    EXPECT_EQ(puzzle->m_nWaitState, CMastermind::kNoWait);
  }

  auto puzzle = Start();
  Click(*puzzle, 666025);
  EXPECT_EQ(puzzle->GetStatus(), CPuzzle::kLost);
  // Giving up has no wait: a single Run asks for the closing fade.
  puzzle->Run();
  EXPECT_TRUE(puzzle->clicked);
  // The literal is split because a hex escape takes in every hex digit after it, and the f and a
  // of the next part would be read into the escape.
  EXPECT_NE(TraceText().find("\nMastermind : D\xE9"
                             "faite\n"),
            std::string::npos);
}

// A lock opened while a scripted sequence hides the pointer shows it again: its symbols are
// chosen with the pointer.
TEST_F(MastermindTest, TheScreenShowsAHiddenPointer) {
  AddMouse();
  ASSERT_FALSE(mouse->visible);
  auto puzzle = Start();
  EXPECT_TRUE(mouse->visible);
}

TEST_F(MastermindTest, AScreenTheShellDeletedFirstIsNotDeletedAgain) {
  puzzletest::DeleteTheScreenFirst(Start());
}

TEST_F(MastermindTest, TheFactoryMakesItAndTheCheatKeyNeedsLightSoft) {
  puzzletest::RecInterp interp;
  std::unique_ptr<CPuzzle> made = CPuzzleFactory::CreatePuzzle(2, interp);
  ASSERT_NE(dynamic_cast<CMastermind*>(made.get()), nullptr);
  EXPECT_STREQ(made->GetName(), "Master");
  EXPECT_EQ(made->GetType(), 2u);
  made->OnKeyUp(CMastermind::kCheatKey, 0, 0);
  EXPECT_EQ(made->GetStatus(), CPuzzle::kRunning);
  made.reset();

  puzzle::Shell().lightSoft = true;
  auto puzzle = Start();
  puzzle->OnKeyUp(CMastermind::kCheatKey, 0, 0);
  EXPECT_EQ(puzzle->GetStatus(), CPuzzle::kWon);
}

}  // namespace

namespace {

// Three frames of one colour each: red, green, blue.
sprtool::SprFile Rgb3(uint32_t w, uint32_t h) {
  sprtool::SprFile spr;
  for (uint32_t argb : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) {
    platform::sprites::BankFrame f;
    f.width = w;
    f.height = h;
    f.argb.assign(size_t(w) * h, argb);
    spr.frames.push_back(f);
  }
  return spr;
}

TEST_F(MastermindTest, HeadlessClicksPlaceFiveSymbolsAndCheckInTheRealLoop) {
  // Replaces the fixture's mark sprite, so that the colour of a mark in the screenshot tells which
  // of its three frames is drawn.
  WriteSprite("640X480", "mark", Rgb3(20, 20));
  CMastermind puzzle(nullptr);
  // A button's corner plus half its 20 pixels: mark 666022 has its corner at 70, 100 and its
  // centre at 80, 110.
  auto centre = [](int id) {
    // The test template's button places: symbols on row 10, marks on row 100, check at 60,200.
    if (id >= 666020 && id < 666025) return std::pair{20 + 30 * (id - 666020), 110};
    if (id == 666026) return std::pair{70, 210};
    if (id == 666025) return std::pair{20, 210};
    return std::pair{20 + 30 * (id - 666000), 20};
  };
  // After the opening fade: one click a frame, 0 1 2 4 3, then the check, then give up.
  const std::vector<int> clicks = {666000, 666001, 666002, 666004, 666003, 666026};
  const std::string shot = dir / "master.tga";
  bool saved = false;
  const ModalRun run = RunShown(
      puzzle,
      [&] {
        for (int i = 0; i < 5; ++i) puzzle.m_Rules.code[i] = i;
      },
      [&](size_t n) {
        // n counts the frames: 0 to 5 click the symbols and the check, 6 passes without a click so
        // the marks can be drawn, and 7 takes the shot before clicking give up, which ends the
        // puzzle.
        if (n < clicks.size()) {
          auto [x, y] = centre(clicks[n]);
          testsupport::DispatchClick(x, y);
        } else if (n == clicks.size() + 1) {
          saved = Vexagen::SaveScreenshot(shot);
          auto [x, y] = centre(666025);
          testsupport::DispatchClick(x, y);
        }
      });

  EXPECT_EQ(run.result, 1);
  EXPECT_GT(run.shownAt, 0);
  EXPECT_EQ(puzzle.m_Rules.tries, 1);
  EXPECT_EQ(puzzle.GetStatus(), CPuzzle::kLost) << "given up after the first try";
  // 0 1 2 4 3 against 0 1 2 3 4: three right, the last two in each other's place.
  EXPECT_EQ((Five{puzzle.m_Rules.marks[0], puzzle.m_Rules.marks[1], puzzle.m_Rules.marks[2],
                  puzzle.m_Rules.marks[3], puzzle.m_Rules.marks[4]}),
            (Five{0, 0, 0, 1, 1}));
  ASSERT_TRUE(saved);
  // The shot (x1r5g5b5) shows the right places in the mark's green frame.
  std::ifstream in(shot, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(data.size(), 18u);
  const int width = uint8_t(data[12]) | uint8_t(data[13]) << 8;
  const int height = uint8_t(data[14]) | uint8_t(data[15]) << 8;
  const bool topDown = (data[17] & 0x20) != 0;
  auto pixel = [&](int x, int y) {
    // The pixels start after the 18-byte header and the image id, whose length is byte 0, two
    // bytes to a pixel. Without the 0x20 bit the rows are stored bottom first, so y is counted
    // from the last row.
    const size_t at =
        18 + uint8_t(data[0]) + 2 * size_t((topDown ? y : height - 1 - y) * width + x);
    return at + 2 <= data.size() ? (uint8_t(data[at]) | uint8_t(data[at + 1]) << 8) & 0x7FFF : -1;
  };
  // The last two marks are left out: they are "elsewhere", and such marks are animated, so their
  // frame at the shot is not fixed.
  for (int i = 0; i < 3; ++i) {
    auto [x, y] = centre(666020 + i);
    EXPECT_EQ(pixel(x, y), 0x03E0) << "mark " << i;
  }
}

}  // namespace
