// The rune-draw duel on a board the test writes: the 26 destination markers and slot shapes, the
// piles, the skull, the exit, the four redraw tokens and the 21 rune models, seen from the front.
// Init, pointing and clicking, the opponent's glide, bout and match ends with their comments, the
// intro and rules sequences, save and restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "PuzzleFixture.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "platform/MessageBox.h"
#include "platform/Random.h"
#include "puzzle/PuzzleFactory.h"
#include "puzzle/Runes.h"
#include "ui/widgets/GestionInt.h"

namespace {

using namespace puzzletest;
using R = runes::CRunesRules;

std::string Frame(const std::string& name, const std::string& mesh, float x, float y, float z) {
  return "frame \"" + name + "\"\n  mesh \"" + mesh + "\"\n  position " + std::to_string(x) + " " +
         std::to_string(y) + " " + std::to_string(z) + "\nend\n";
}

std::string Material(const std::string& name, const std::string& texture) {
  return "material \"" + name + "\"\n  texture \"" + texture +
         "\"\n  diffuse 0xFFFFFFFF\n  ambient 0xFFFFFFFF\nend\n";
}

// Where each zone's slot lies on the board (z 0, seen from z -1000).
std::pair<float, float> SlotPlace(int zone, int slot) {
  switch (zone) {
    case runes::kHeroHand:
      return {-270.0f + 90.0f * float(slot), -250.0f};
    case runes::kOpponentHand:
      return {-270.0f + 90.0f * float(slot), 250.0f};
    case runes::kCommonRow:
      return {-135.0f + 90.0f * float(slot), 0.0f};
    case runes::kHeroClaims:
      return {-135.0f + 90.0f * float(slot), -120.0f};
    default:
      return {-135.0f + 90.0f * float(slot), 120.0f};
  }
}

// The board: markers (hidden, never picked) and slot shapes behind the runes' places, the named
// objects, the models far off to the side, and one model whose kind is no digit of a kind.
std::string RunesScene() {
  std::string text = "version 11\n" + Material("Stone", "GREY.TGA") + Material("Hero", "RED.TGA") +
                     Material("Foe", "GREEN.TGA") + Material("Free", "WHITE.TGA");
  text += BoxMesh("Board", "Stone", 480, 330, 4) + BoxMesh("Slot", "Stone", 30, 30, 2) +
          BoxMesh("Marker", "Stone", 2, 2, 2) + BoxMesh("Thing", "Stone", 25, 25, 5) +
          BoxMesh("RuneT", "Hero", 20, 20, 8) + BoxMesh("RuneA", "Foe", 20, 20, 8) +
          BoxMesh("RuneN", "Free", 20, 20, 8);
  text += Frame("Plateau", "Board", 0, 0, 40);
  const char* codes[runes::kZones] = {"JT", "JA", "JC", "AT", "AA"};
  for (int zone = 0; zone < runes::kZones; ++zone)
    for (int slot = 0; slot < runes::kZoneSize[zone]; ++slot) {
      const auto [x, y] = SlotPlace(zone, slot);
      const std::string code = std::string(codes[zone]) + "_0" + std::to_string(slot);
      text += Frame("_D_" + code, "Marker", x, y, 0);
      text += Frame("S_" + code, "Slot", x, y, 20);
    }
  text += Frame("P_T", "Thing", 420, -250, 0) + Frame("P_A", "Thing", 420, 250, 0) +
          Frame("Crane", "Thing", -420, 0, 0) + Frame("Sortie", "Thing", 420, 0, 0) +
          Frame("Tirage_T_1", "Thing", -420, -250, 0) +
          Frame("Tirage_T_2", "Thing", -360, -250, 0) + Frame("Tirage_A_1", "Thing", -420, 250, 0) +
          Frame("Tirage_A_2", "Thing", -360, 250, 0);
  const char* sets[3][2] = {{"T", "RuneT"}, {"A", "RuneA"}, {"N", "RuneN"}};
  for (const auto& set : sets)
    for (int kind = 0; kind < 7; ++kind)
      text += Frame(std::string("_R_") + set[0] + "_" + std::to_string(kind), set[1], 3000, 0, 0);
  text += Frame("_R_T_9", "RuneT", 3000, 0, 0);
  text += "camera \"Eye\"\n  position 0 0 -1000\n  fov 1.0471976\nend\n";
  text += "light \"Sun\"\n  position 0 0 -2000\n  diffuse 0xFF808080\nend\n";
  return text;
}

// A pointer the test places.
class PointerInput : public NullInput {
 public:
  int MouseX() override { return x; }
  int MouseY() override { return y; }
  int x = 0, y = 0;
};

// Records the second cursor's draws; the rest answers as a shell without tasks.
class DrawRecorder : public ui::IInterfaceShell {
 public:
  GTask* FindTaskById(int32_t) override { return nullptr; }
  GTask* FindModalTaskById(int32_t) override { return nullptr; }
  uint8_t AddTask(GTask*, bool, bool, bool) override { return 0; }
  void RemTask(GTask*) override {}
  bool HasMouseTask() override { return false; }
  bool IsWaitCursor() override { return false; }
  void SetWaitCursor(bool) override {}
  void GetMousePosition(int32_t& x, int32_t& y) override { x = y = 0; }
  int32_t CursorHeight() override { return 0; }
  void DrawCursorSprite(int32_t id, CImage&, int32_t x, int32_t y) override {
    draws.push_back({id, x, y});
  }
  std::vector<std::array<int32_t, 3>> draws;
};

// 16 characters: every subtitle without voice lasts one second of active time.
std::string Catalog() {
  std::string text;
  for (int n : {530, 531, 533, 542, 543, 551, 555, 557, 558, 559, 560, 561, 562, 563, 564, 565,
                566, 567, 568, 569, 570, 571, 572, 575, 576, 601, 658, 659, 660, 661, 662, 663})
    text += std::to_string(n) + " \"sixteen chars ok\"\n";
  return text;
}

class RunesTest : public PuzzleFixture {
 protected:
  void SetUp() override {
    PuzzleFixture::SetUp();
    puzzle::Shell().interfacePath = GameFolder("Interface").c_str();
    WritePicture("Runes", 0, 0, 255);
    WriteTga("Objets/Textures/Runes/GREY.TGA", Plain(8, 8, 128, 128, 128));
    WriteTga("Objets/Textures/Runes/RED.TGA", Plain(8, 8, 255, 0, 0));
    WriteTga("Objets/Textures/Runes/GREEN.TGA", Plain(8, 8, 0, 255, 0));
    WriteTga("Objets/Textures/Runes/WHITE.TGA", Plain(8, 8, 255, 255, 255));
    WriteScene("Runes", RunesScene());
    WriteSubtitles("Runes", Catalog(), "");
    CRunes::SharedState() = {};
    SetInputSource(&pointer);
  }
  void TearDown() override {
    SetInputSource(&nullInput);
    if (CSaver::IsOpen()) CSaver::Close();
    if (CRestore::IsOpen()) CRestore::Close();
    CRunes::SharedState() = {};
    PuzzleFixture::TearDown();
  }
  // The puzzle after its first Init, its opening fade over, the intro heard or not.
  std::unique_ptr<CRunes> Start(int32_t value, bool skipIntro = true) {
    interp.value = value;
    auto puzzle = std::make_unique<CRunes>(&interp);
    EXPECT_TRUE(puzzle->Init());
    puzzle->state = CScreenTask::kShown;
    puzzle->fading = false;
    if (skipIntro) {
      puzzle->m_bFirst[0] = puzzle->m_bFirst[1] = false;
      puzzle->m_Intro.pending = false;
    }
    return puzzle;
  }
  // Frames of `seconds` each.
  static void Frames(CRunes& puzzle, int n, double seconds = 0.02) {
    for (int i = 0; i < n; ++i) {
      Advance(seconds);
      puzzle.Run();
    }
  }
  static CVector World(const CPuzzleObject& object) {
    CVector at;
    const_cast<CPuzzleObject&>(object).Frame().GetPosition(at, RootFrame);
    return at;
  }
  // Points at the front of an object and runs one frame.
  void PointAt(CRunes& puzzle, const CPuzzleObject& object) {
    int32_t x = 0, y = 0;
    ASSERT_TRUE(CPuzzle::ScreenPoint(puzzle.m_pCamera, World(object) + CVector{0, 0, -8}, x, y));
    pointer.x = x;
    pointer.y = y;
    Advance(0.02);
    puzzle.Run();
  }
  void Click(CRunes& puzzle, const CPuzzleObject& object) {
    PointAt(puzzle, object);
    puzzle.OnLButtonDown(pointer.x, pointer.y, 0);
  }
  // The runes' kinds of a zone, -1 for an empty cell.
  static std::vector<int> Kinds(const CRunes& puzzle, int zone) {
    std::vector<int> kinds;
    for (int slot = 0; slot < runes::kZoneSize[zone]; ++slot)
      kinds.push_back(puzzle.m_Rules.At(zone, slot).kind);
    return kinds;
  }
  // A save of the puzzle, then opened for reading.
  void SaveAndOpen(const std::function<void()>& body) {
    std::filesystem::create_directories(dir.Path() / "SAVES/USER01");
    CSaver::Create(GameFolder("SAVES").c_str(), 1, 2, nullptr, false);
    ASSERT_TRUE(CSaver::IsOpen());
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 1);
    body();
    CSaver::Close();
    ASSERT_TRUE(CRestore::Open(GameFolder("SAVES").c_str(), 1, 2, false));
  }

  RunesInterp interp;
  PointerInput pointer;
};

TEST_F(RunesTest, InitTakesTheModelsOutAndDealsTheCommonRowOnTheMarkers) {
  platform::Srand(7);
  auto puzzle = Start(0);
  const std::string trace = TraceText();
  // 21 models by owner and kind; the bad one is refused, and every "_R_" object is gone.
  for (int owner = 0; owner < 3; ++owner)
    for (int kind = 0; kind < 7; ++kind) {
      const CRuneModel& model = puzzle->Model(owner, kind);
      ASSERT_NE(model.mesh, nullptr) << owner << " " << kind;
      EXPECT_EQ(model.name, std::string("_R_") + "TAN"[owner] + "_" + std::to_string(kind));
    }
  EXPECT_NE(trace.find("mod\xE8le de rune '_R_T_9' ignor\xE9"), std::string::npos);
  for (const CPuzzleObject& object : puzzle->m_Objects)
    EXPECT_NE(object.name.compare(0, 3, "_R_"), 0) << object.name;
  // Markers are hidden, named objects are drawn and their materials saved in the colour table.
  EXPECT_TRUE(puzzle->FindObject("_D_JC_00")->hidden);
  EXPECT_FALSE(puzzle->FindObject("Crane")->hidden);
  EXPECT_NE(trace.find("Sauvegarde mat\xE9riaux Crane"), std::string::npos);
  EXPECT_NE(trace.find("->Mat\xE9riau Stone Ambient 1.000000 1.000000 1.000000 Diffuse"),
            std::string::npos);
  EXPECT_EQ(puzzle->m_Colours.count({"Crane", 0}), 1u);
  EXPECT_NE(trace.find("RUNES : FIN INIT"), std::string::npos);
  EXPECT_FALSE(puzzle->m_Rules.stake);
  EXPECT_EQ(puzzle->m_Rules.victories, 3u);

  // A new bout: four neutral runes of four kinds on the common row, each at its marker.
  std::vector<int> kinds = Kinds(*puzzle, runes::kCommonRow);
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(std::unique(kinds.begin(), kinds.end()), kinds.end());
  EXPECT_GE(kinds.front(), 0);
  for (int slot = 0; slot < 4; ++slot) {
    CRune* rune = puzzle->Cell(runes::kZoneFirst[runes::kCommonRow] + slot);
    ASSERT_NE(rune, nullptr);
    EXPECT_EQ(rune->owner, runes::kNeutral);
    EXPECT_EQ(rune->object.mesh, puzzle->Model(runes::kNeutral, rune->kind).mesh);
    EXPECT_EQ(rune->object.name.compare(0, 2, "R_"), 0);
    const CVector at = World(rune->object);
    EXPECT_NEAR(at.x, SlotPlace(runes::kCommonRow, slot).first, 0.01f);
    EXPECT_NEAR(at.y, 0.0f, 0.01f);
  }
  for (int cell = 0; cell < runes::kCells; ++cell)
    if (cell < 14 || cell >= 18) EXPECT_EQ(puzzle->Cell(cell), nullptr) << cell;
}

TEST_F(RunesTest, AScriptValueOtherThanZeroOrOneWarnsAndPlaysWithoutStake) {
  for (int32_t value : {1, 0, 2, puzzle::IPuzzleInterp::kUnsetValue}) {
    SCOPED_TRACE(value);
    auto puzzle = Start(value);
    EXPECT_EQ(puzzle->m_Rules.stake, value == 1);
    EXPECT_EQ(
        TraceText().find("valeur incorrecte variable publique puzzle runes") != std::string::npos,
        value != 0 && value != 1);
    traceStart = dir.Read("trace.txt").size();
  }
}

// The pile deals both hands; a rune taken from the hand follows the pointer as its cursor; the
// pointer over the common rune of its kind lights it; a click there captures it.
TEST_F(RunesTest, PointingAndClickingDealTakeAndCapture) {
  platform::Srand(3);
  auto puzzle = Start(1);
  PointAt(*puzzle, *puzzle->FindObject("P_T"));
  EXPECT_EQ(puzzle->m_Hover, (runes::ZoneSlot{runes::kHeroPile, -1}));
  EXPECT_TRUE(puzzle->FindObject("P_T")->highlighted) << "the pile lights until the deal";
  puzzle->OnLButtonDown(pointer.x, pointer.y, 0);
  EXPECT_TRUE(puzzle->m_Rules.dealt);
  EXPECT_EQ(puzzle->m_nSubtitle, 557u) << "the pile comment with three victories to win";
  for (int zone : {runes::kHeroHand, runes::kOpponentHand})
    for (int slot = 0; slot < 7; ++slot) {
      CRune* rune = puzzle->Cell(runes::kZoneFirst[zone] + slot);
      ASSERT_NE(rune, nullptr);
      EXPECT_EQ(rune->owner, zone == runes::kHeroHand ? runes::kHero : runes::kOpponent);
    }
  // Give the hero a rune of the first common rune's kind, and take it.
  const int kind = puzzle->m_Rules.At(runes::kCommonRow, 0).kind;
  puzzle->m_Rules.At(runes::kHeroHand, 2) = {kind, runes::kHero};
  puzzle->CellChanged(2);
  PointAt(*puzzle, puzzle->Cell(2)->object);
  EXPECT_EQ(puzzle->m_Hover, (runes::ZoneSlot{runes::kHeroHand, 2}));
  EXPECT_TRUE(puzzle->Cell(2)->object.highlighted);
  puzzle->OnLButtonDown(pointer.x, pointer.y, 0);
  EXPECT_EQ(puzzle->m_Rules.state, R::kHeld);
  EXPECT_EQ(puzzle->Cell(2), nullptr) << "the held rune left its cell";
  CRune* common = puzzle->Cell(runes::kZoneFirst[runes::kCommonRow]);
  PointAt(*puzzle, common->object);
  EXPECT_TRUE(common->object.highlighted);
  puzzle->OnLButtonDown(pointer.x, pointer.y, 0);
  EXPECT_EQ(puzzle->m_Rules.state, R::kCapture);
  Frames(*puzzle, 1);
  CRune* taken = puzzle->Cell(runes::kZoneFirst[runes::kCommonRow]);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->owner, runes::kHero);
  EXPECT_EQ(taken->kind, kind);
  EXPECT_EQ(taken->object.mesh, puzzle->Model(runes::kHero, kind).mesh);
  EXPECT_EQ(puzzle->m_Rules.actionsLeft, 2);
  // The pointer over the exit, a click: the puzzle is left with its state kept.
  Click(*puzzle, *puzzle->FindObject("Sortie"));
  Frames(*puzzle, 1);
  EXPECT_EQ(puzzle->GetStatus(), CPuzzle::kLeft);
  EXPECT_TRUE(puzzle->clicked);
}

// The opponent's move shows as its rune's sprite gliding from the rune to the target at 200
// pixels a second, after which the drop waits for the rest of the one-second delay.
TEST_F(RunesTest, TheOpponentsMoveGlidesThenDropsAfterItsDelay) {
  auto puzzle = Start(0);
  R& rules = puzzle->m_Rules;
  rules.dealt = true;
  for (int slot = 0; slot < 7; ++slot) {
    rules.At(runes::kHeroHand, slot) = {0, runes::kHero};
    rules.At(runes::kOpponentHand, slot) = {-1, runes::kNeutral};
  }
  const int commonKinds[4] = {1, 2, 5, 3};
  for (int j = 0; j < 4; ++j) rules.At(runes::kCommonRow, j) = {commonKinds[j], runes::kNeutral};
  rules.At(runes::kOpponentHand, 4) = {5, runes::kOpponent};
  for (int cell = 0; cell < runes::kCells; ++cell) puzzle->CellChanged(cell);
  rules.side = runes::kOpponent;
  Frames(*puzzle, 1);
  EXPECT_FALSE(puzzle->m_bMouseShown) << "the pointer is hidden on the opponent's turn";
  ASSERT_EQ(rules.state, R::kHeld);
  EXPECT_EQ(rules.computerTarget, (runes::ZoneSlot{runes::kCommonRow, 2}));
  ASSERT_TRUE(puzzle->m_Glide.shown);
  EXPECT_EQ(puzzle->m_Glide.sprite, CRunes::kOpponentSprites + 5);
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_TRUE(CPuzzle::ScreenPoint(puzzle->m_pCamera, {90, 250, 0}, x0, y0));
  ASSERT_TRUE(CPuzzle::ScreenPoint(puzzle->m_pCamera, {45, 0, 0}, x1, y1));
  EXPECT_EQ(puzzle->m_Glide.x, x0);
  EXPECT_EQ(puzzle->m_Glide.y, y0);
  EXPECT_EQ(puzzle->m_Glide.dx, x1 - x0);
  const float distance = std::hypot(float(x1 - x0), float(y1 - y0));
  EXPECT_NEAR(puzzle->m_Glide.duration, distance * 0.005f, 1e-4f);
  ASSERT_LT(puzzle->m_Glide.duration, 1.0f);
  // The rune's sprite is drawn over the scene where the glide stands.
  DrawRecorder recorder;
  ui::IInterfaceShell& shell = ui::InterfaceShell();
  ui::SetInterfaceShell(&recorder);
  puzzle->Render();
  ui::SetInterfaceShell(&shell);
  EXPECT_EQ(recorder.draws,
            (std::vector<std::array<int32_t, 3>>{{CRunes::kOpponentSprites + 5, x0, y0}}));
  // The delay holds everything for a second: no glide step yet.
  Frames(*puzzle, 4, 0.2);
  EXPECT_EQ(puzzle->m_Glide.atX, x0);
  EXPECT_EQ(rules.state, R::kHeld);
  // Then the glide runs to its target and the rune drops.
  Frames(*puzzle, 1, 0.25);
  Frames(*puzzle, 1, 0.0);
  EXPECT_TRUE(puzzle->m_Glide.moving);
  // Arrived: the same frame drops the rune on its target; the next carries the capture out.
  Frames(*puzzle, 1, double(puzzle->m_Glide.duration));
  EXPECT_FALSE(puzzle->m_Glide.moving);
  EXPECT_EQ(puzzle->m_Glide.atX, x1);
  EXPECT_EQ(puzzle->m_Glide.atY, y1);
  EXPECT_FALSE(puzzle->m_Glide.shown);
  EXPECT_EQ(rules.state, R::kCapture);
  Frames(*puzzle, 1);
  EXPECT_EQ(rules.At(runes::kCommonRow, 2), (runes::BoardView::Rune{5, runes::kOpponent}));
  ASSERT_NE(puzzle->Cell(16), nullptr);
  EXPECT_EQ(puzzle->Cell(16)->owner, runes::kOpponent);
}

// With a stake the third bout won ends the match with status 1 once its comment (568) has been
// heard; the third lost with status 2 after 570.
TEST_F(RunesTest, AStakeMatchEndsAfterItsEndComment) {
  struct Case {
    int side;
    uint32_t comment;
    uint32_t status;
    const char* log;
  } cases[] = {
      {runes::kHero, 568, CPuzzle::kWon, "victoire wendrik, wendrik=0, ange=3, com=568"},
      {runes::kOpponent, 570, CPuzzle::kLost, "defaite wendrik, wendrik=3, ange=0, com=570"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    auto puzzle = Start(1);
    R& rules = puzzle->m_Rules;
    (c.side == runes::kHero ? rules.victories : rules.defeats) = 1;
    rules.dealt = true;
    rules.side = c.side;
    const int hand = c.side == runes::kHero ? runes::kHeroHand : runes::kOpponentHand;
    for (int slot = 0; slot < 4; ++slot)
      rules.At(runes::kCommonRow, slot) = {slot, slot == 3 ? runes::kNeutral : c.side};
    rules.At(hand, 0) = {3, c.side};
    rules.At(hand, 1) = {6, c.side};
    for (int cell = 0; cell < runes::kCells; ++cell) puzzle->CellChanged(cell);
    rules.held = {3, c.side};
    rules.heldSlot = 0;
    rules.At(hand, 0) = {};
    rules.state = R::kHeld;
    rules.DoAction(runes::kCommonRow, 3);
    ASSERT_EQ(rules.state, R::kCapture);
    Frames(*puzzle, 1);
    EXPECT_EQ(rules.state, c.side == runes::kHero ? R::kHeroWonBout : R::kOpponentWonBout);
    Frames(*puzzle, 1);
    EXPECT_EQ(puzzle->m_nSubtitle, c.comment);
    EXPECT_NE(TraceText().find(std::string("INFO: EndGameComment() : ") + c.log),
              std::string::npos);
    // The comment lasts one second; the puzzle runs until it has been heard.
    Frames(*puzzle, 10, 0.09);
    EXPECT_EQ(puzzle->GetStatus(), CPuzzle::kRunning);
    EXPECT_FALSE(puzzle->clicked);
    Frames(*puzzle, 2, 0.1);
    EXPECT_EQ(puzzle->GetStatus(), c.status);
    EXPECT_TRUE(puzzle->clicked);
    traceStart = dir.Read("trace.txt").size();
  }
}

// Without a stake a bout's end starts a new one, the counters unchanged and the status running;
// so does an opponent out of runes and redraws.
TEST_F(RunesTest, WithoutStakeBoutsGoOnAndAnOpponentOutOfRunesRestartsTheBout) {
  auto puzzle = Start(0);
  R& rules = puzzle->m_Rules;
  rules.dealt = true;
  rules.side = runes::kOpponent;
  rules.redraws[1] = 0;
  puzzle->HideToken('A', 2);
  puzzle->HideToken('A', 1);
  for (int slot = 0; slot < 7; ++slot) rules.At(runes::kOpponentHand, slot) = {};
  rules.At(runes::kCommonRow, 1) = {4, runes::kOpponent};
  for (int cell = 0; cell < runes::kCells; ++cell) puzzle->CellChanged(cell);
  rules.held = {4, runes::kOpponent};
  rules.heldSlot = 0;
  rules.state = R::kHeld;
  rules.DoAction(runes::kCommonRow, 1);  // a discard on its own rune empties its hand
  ASSERT_EQ(rules.state, R::kDiscard);
  Frames(*puzzle, 1);
  EXPECT_EQ(rules.state, R::kBoutOver);
  Frames(*puzzle, 1);
  EXPECT_TRUE(puzzle->m_nSubtitle == 660u || puzzle->m_nSubtitle == 663u) << puzzle->m_nSubtitle;
  EXPECT_EQ(rules.side, runes::kHero);
  EXPECT_FALSE(rules.dealt);
  EXPECT_FALSE(puzzle->FindObject("Tirage_A_2")->hidden) << "a new bout shows the tokens";
  EXPECT_EQ(Kinds(*puzzle, runes::kOpponentHand), std::vector<int>(7, -1));
  Frames(*puzzle, 60, 0.05);
  EXPECT_EQ(puzzle->GetStatus(), CPuzzle::kRunning);
  EXPECT_EQ(rules.victories, 3u);
  EXPECT_EQ(rules.defeats, 3u);
  EXPECT_FALSE(puzzle->clicked);
}

// The intro of the mode plays once, an entry a second after the previous one ended; the board
// ignores clicks meanwhile. The skull's rules wait for a click at the end of each row, and a
// right click skips the rest of a row.
TEST_F(RunesTest, TheIntroAndTheRulesHoldTheBoard) {
  auto puzzle = Start(1, false);
  std::vector<uint32_t> heard;
  auto listen = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      Frames(*puzzle, 1, 0.1);
      if (puzzle->m_nSubtitle != CPuzzle::kNoSubtitle &&
          (heard.empty() || heard.back() != puzzle->m_nSubtitle))
        heard.push_back(puzzle->m_nSubtitle);
    }
  };
  puzzle->m_Hover = {runes::kHeroPile, -1};
  puzzle->OnLButtonDown(0, 0, 0);
  EXPECT_FALSE(puzzle->m_Rules.dealt) << "no deal during the intro";
  listen(80);
  EXPECT_EQ(heard, (std::vector<uint32_t>{530, 542, 543}));
  EXPECT_FALSE(puzzle->m_Intro.pending);
  EXPECT_FALSE(puzzle->m_bFirst[1]);

  // The skull.
  heard.clear();
  Click(*puzzle, *puzzle->FindObject("Crane"));
  ASSERT_TRUE(puzzle->m_RulesSeq.active);
  listen(80);
  EXPECT_EQ(heard, (std::vector<uint32_t>{531, 533, 576}));
  EXPECT_TRUE(puzzle->m_RulesSeq.waiting);
  EXPECT_EQ(puzzle->m_nSubtitle, 576u) << "the row's last subtitle stays until the click";
  puzzle->m_Hover = {runes::kHeroPile, -1};
  puzzle->OnLButtonDown(0, 0, 0);
  EXPECT_FALSE(puzzle->m_Rules.dealt) << "a click only continues the rules";
  listen(30);
  EXPECT_EQ(heard.back(), 558u);
  // The third row's last line asks for the click: a left click counts while it is still being
  // read, not only once it waits.
  puzzle->OnLButtonDown(0, 0, 0);
  for (int i = 0; i < 100 && puzzle->m_nSubtitle != 575u; ++i) listen(1);
  ASSERT_EQ(puzzle->m_nSubtitle, 575u);
  ASSERT_FALSE(puzzle->m_RulesSeq.waiting);
  puzzle->OnLButtonDown(0, 0, 0);
  listen(15);
  EXPECT_EQ(heard.back(), 562u);
  // The fourth row's first line asks for none: a left click leaves it on.
  puzzle->OnLButtonDown(0, 0, 0);
  listen(1);
  EXPECT_EQ(puzzle->m_nSubtitle, 562u);
  // Right clicks: each ends the waiting or the current row.
  for (int i = 0; i < 12 && puzzle->m_RulesSeq.active; ++i) {
    puzzle->OnRButtonDown(0, 0, 0);
    listen(1);
  }
  EXPECT_FALSE(puzzle->m_RulesSeq.active);
  Click(*puzzle, *puzzle->FindObject("P_T"));
  EXPECT_TRUE(puzzle->m_Rules.dealt);

  // Left and run again: no intro the second time, and the board is fresh.
  puzzle->m_Rules.DoAction(runes::kExit, -1);
  Frames(*puzzle, 1);
  ASSERT_EQ(puzzle->GetStatus(), CPuzzle::kLeft);
  puzzle->clicked = false;
  ASSERT_TRUE(puzzle->Init());
  EXPECT_FALSE(puzzle->m_Rules.dealt);
  EXPECT_EQ(puzzle->GetStatus(), CPuzzle::kRunning);
  puzzle->state = CScreenTask::kShown;
  puzzle->fading = false;
  heard.clear();
  listen(30);
  EXPECT_TRUE(heard.empty());
}

// A right click cuts the intro short and ends a bout's closing comment at once: the player need
// not sit through either before dealing (the full play-through plays the duel so).
TEST_F(RunesTest, ARightClickCutsTheIntroAndABoutsClosingCommentShort) {
  auto puzzle = Start(1, false);
  R& rules = puzzle->m_Rules;
  Frames(*puzzle, 60, 0.05);
  ASSERT_TRUE(puzzle->m_Intro.pending) << "the intro speaks for longer than three seconds";
  puzzle->OnRButtonDown(0, 0, 0);
  Frames(*puzzle, 1);
  EXPECT_FALSE(puzzle->m_Intro.pending);
  Click(*puzzle, *puzzle->FindObject("P_T"));
  EXPECT_TRUE(rules.dealt);

  // The hero takes the last common rune: the bout is won, not yet the match.
  rules.victories = 2;
  for (int slot = 0; slot < 4; ++slot)
    rules.At(runes::kCommonRow, slot) = {slot, slot == 3 ? runes::kNeutral : runes::kHero};
  rules.At(runes::kHeroHand, 0) = {};
  for (int cell = 0; cell < runes::kCells; ++cell) puzzle->CellChanged(cell);
  rules.held = {3, runes::kHero};
  rules.heldSlot = 0;
  rules.state = R::kHeld;
  rules.DoAction(runes::kCommonRow, 3);
  Frames(*puzzle, 2);
  ASSERT_TRUE(puzzle->m_bCommentPending);
  EXPECT_EQ(rules.victories, 1u);
  EXPECT_FALSE(rules.dealt) << "a new bout waits for its deal";
  puzzle->OnRButtonDown(0, 0, 0);
  Frames(*puzzle, 1);
  EXPECT_FALSE(puzzle->m_bCommentPending);
  EXPECT_EQ(puzzle->m_nSubtitle, CPuzzle::kNoSubtitle);
  Click(*puzzle, *puzzle->FindObject("P_T"));
  EXPECT_TRUE(rules.dealt);
  EXPECT_EQ(puzzle->GetStatus(), CPuzzle::kRunning);
}

TEST_F(RunesTest, SaveAndRestoreKeepTheCountersAndTheFirstFlags) {
  auto puzzle = Start(1);
  puzzle->m_Rules.victories = 2;
  puzzle->m_Rules.defeats = 1;
  puzzle->m_bFirst[0] = true;
  puzzle->m_bFirst[1] = false;
  SaveAndOpen([&] { EXPECT_TRUE(puzzle->Save()); });
  auto restored = CPuzzleFactory::RestorePuzzle(interp);
  ASSERT_NE(restored, nullptr);
  auto* runes = dynamic_cast<CRunes*>(restored.get());
  ASSERT_NE(runes, nullptr);
  EXPECT_EQ(runes->m_Rules.victories, 2u);
  EXPECT_EQ(runes->m_Rules.defeats, 1u);
  EXPECT_TRUE(runes->m_bFirst[0]);
  EXPECT_FALSE(runes->m_bFirst[1]);
  CRestore::Close();

  // Damaged sections: a counter of 0 would never end the match; missing keys warn in the trace
  // (no box).
  platform::TakeBoxRecords();
  SaveAndOpen([] {
    CSaver::WriteSection("Puzzle");
    CSaver::WriteUInt("Type", 3);
    CSaver::WriteInt("Victoires", 0);
  });
  restored = CPuzzleFactory::RestorePuzzle(interp);
  runes = dynamic_cast<CRunes*>(restored.get());
  ASSERT_NE(runes, nullptr);
  EXPECT_EQ(runes->m_Rules.victories, 1u);
  EXPECT_EQ(runes->m_Rules.defeats, 3u);
  EXPECT_TRUE(runes->m_bFirst[0] && runes->m_bFirst[1]);
  for (const platform::BoxRecord& box : platform::TakeBoxRecords())
    EXPECT_EQ(box.text.find(u"Restore"), std::u16string::npos) << "a restore warning in a box";
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("** WARNING: CRunes::Restore() : \xE9"
                       "chec restauration cl\xE9 'Defaites'"),
            std::string::npos);
  EXPECT_NE(trace.find("** WARNING: CRunes::Restore() : \xE9"
                       "chec restauration cl\xE9 'First'"),
            std::string::npos);
}

// A duel the player leaves keeps its score and whether the opponent has introduced it; when the
// game runs it again, its Init deals a new bout: the hands and claims of the one left are gone.
TEST_F(RunesTest, ALeftDuelComesBackWithItsScoreAndANewBout) {
  platform::Srand(3);
  auto puzzle = Start(1);
  PointAt(*puzzle, *puzzle->FindObject("P_T"));
  puzzle->OnLButtonDown(pointer.x, pointer.y, 0);
  ASSERT_TRUE(puzzle->m_Rules.dealt);
  puzzle->m_Rules.victories = 2;
  puzzle->m_Rules.defeats = 1;
  Click(*puzzle, *puzzle->FindObject("Sortie"));
  Frames(*puzzle, 1);
  ASSERT_EQ(puzzle->GetStatus(), CPuzzle::kLeft);

  ASSERT_TRUE(puzzle->Init());
  EXPECT_EQ(puzzle->GetStatus(), CPuzzle::kRunning);
  EXPECT_EQ(puzzle->m_Rules.victories, 2u);
  EXPECT_EQ(puzzle->m_Rules.defeats, 1u);
  EXPECT_FALSE(puzzle->m_bFirst[1]) << "the opponent does not introduce the duel again";
  EXPECT_FALSE(puzzle->m_Rules.dealt);
  for (int cell = 0; cell < runes::kCells; ++cell)
    if (cell < 14 || cell >= 18) EXPECT_EQ(puzzle->Cell(cell), nullptr) << cell;
  for (int slot = 0; slot < 4; ++slot)
    EXPECT_EQ(puzzle->m_Rules.At(runes::kCommonRow, slot).owner, runes::kNeutral) << slot;
}

// The first frame shows the board's runes over the picture, lit by the highlight's resting
// colour.
TEST_F(RunesTest, TheFirstFrameShowsTheCommonRunesOverThePicture) {
  auto puzzle = Start(0);
  ASSERT_TRUE(puzzle->Render());
  int32_t x = 0, y = 0;
  ASSERT_TRUE(CPuzzle::ScreenPoint(puzzle->m_pCamera, {-135, 0, -8}, x, y));
  const Rgb rune = Channels(Pixel(x, y));
  EXPECT_TRUE(rune.r > 10 && rune.g > 10 && rune.b > 10) << std::hex << Pixel(x, y);
  const Rgb outside = Channels(Pixel(2, 2));
  EXPECT_TRUE(outside.b > 24 && outside.r < 4) << "the picture around the board";
}

TEST_F(RunesTest, TheFactoryMakesTheRuneDuelForTypeThree) {
  interp.value = 0;
  auto puzzle = CPuzzleFactory::CreatePuzzle(3, interp);
  ASSERT_NE(dynamic_cast<CRunes*>(puzzle.get()), nullptr);
  EXPECT_STREQ(puzzle->GetName(), "Runes");
  EXPECT_EQ(puzzle->GetType(), 3u);
}

// The dark door leaves at the first click, also while the opponent introduces the duel, whose
// voice stops there; the rest of the board still waits for the intro's end.
TEST_F(RunesTest, TheDarkDoorLeavesAtTheFirstClickWhileTheIntroPlays) {
  auto puzzle = Start(1, false);
  Frames(*puzzle, 30, 0.05);
  ASSERT_TRUE(puzzle->m_Intro.pending);
  Click(*puzzle, *puzzle->FindObject("P_T"));
  EXPECT_FALSE(puzzle->m_Rules.dealt) << "the pile waits for the intro's end";
  ASSERT_TRUE(puzzle->m_Intro.pending);
  Click(*puzzle, *puzzle->FindObject("Sortie"));
  Frames(*puzzle, 1);
  EXPECT_FALSE(puzzle->m_Intro.pending);
  EXPECT_EQ(puzzle->m_nSubtitle, CPuzzle::kNoSubtitle) << "the opponent stops speaking";
  EXPECT_EQ(puzzle->GetStatus(), CPuzzle::kLeft);
}

}  // namespace
