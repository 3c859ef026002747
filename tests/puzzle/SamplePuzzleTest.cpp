// The puzzles of the sample installation built with the program, played with their own data
// (templates, sprites, pictures, scenes, subtitles copied from the sample into the test's
// folder): the lock of five signs of quest 2 (the code-guessing puzzle), the stair's sliding
// blocks and the rune duel.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Clicks.h"
#include "PuzzleFixture.h"
#include "puzzle/Mastermind.h"
#include "puzzle/Runes.h"
#include "puzzle/Taquin.h"

namespace {

class SamplePuzzleTest : public puzzletest::PuzzleFixture {
 protected:
  void SetUp() override {
    screenWidth = 800;  // the sample game's screen
    PuzzleFixture::SetUp();
    sample = WENDRIK_SAMPLE_DIR;
    ASSERT_TRUE(std::filesystem::exists(sample / "System/WENDRIK.INI"))
        << "the sample installation is built with the program: " << sample;
  }
  // A file of the sample, copied to a place of the test's folder.
  void Take(const std::string& from, const std::string& to) {
    const std::filesystem::path target = dir.Path() / to;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(sample / from, target,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // The interface's sprite banks whose names begin with the prefix, at 800 x 600.
  void TakeSprites(const std::string& prefix) {
    for (const auto& entry : std::filesystem::directory_iterator(sample / "INTERFACE/800X600")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0) Take("INTERFACE/800X600/" + name, "int/800X600/" + name);
    }
  }

  std::filesystem::path sample;
};

TEST_F(SamplePuzzleTest, TheLockOfFiveSignsIsPlayedWithTheSamplesScreenAndWon) {
  Take("INTERFACE/IntMaster.txt", "int/IntMaster.txt");
  TakeSprites("M");
  Take("SCREENS/800x600/Master.tga", "Screens/800x600/Master.tga");
  Take("LOCALE/english/Catalogs/Master.cat", "Catalogs/Master.cat");
  Take("Scenario/Master.din", "Scenario/Master.din");
  CMastermind::SharedState() = {};

  CMastermind puzzle(nullptr);
  // The template's places: symbol N at (50 + 36 N, 400), guess place N at (220 + 40 N, 180),
  // check at (586, 440); 24 x 24 each.
  auto centre = [](int id) {
    if (id == CMastermindScreen::kCheck) return std::pair{598, 452};
    if (id >= CMastermindScreen::kFirstSlot)
      return std::pair{232 + 40 * (id - CMastermindScreen::kFirstSlot), 192};
    return std::pair{62 + 36 * (id - CMastermindScreen::kFirstSymbol), 412};
  };
  // The code: red, yellow and blue squares, then a red cross and a yellow cross.
  const int code[5] = {0, 5, 10, 1, 6};
  std::vector<int> clicks;
  for (int symbol : code) clicks.push_back(CMastermindScreen::kFirstSymbol + symbol);
  clicks.push_back(CMastermindScreen::kCheck);
  clicks.push_back(CMastermindScreen::kCheck);  // a click anywhere cuts the wait short
  std::vector<puzzletest::Rgb> places;
  // One click every second frame.
  const ModalRun run = RunShown(
      puzzle, [&] { std::copy(code, code + 5, puzzle.m_Rules.code); },
      [&](size_t frame) {
        const size_t n = frame / 2;
        if (frame % 2 != 0 || n >= clicks.size()) return;
        if (n == 5)
          for (int i = 0; i < 3; ++i) {
            auto [x, y] = centre(CMastermindScreen::kFirstSlot + i);
            places.push_back(puzzletest::Channels(Pixel(x, y)));
          }
        auto [x, y] = centre(clicks[n]);
        testsupport::DispatchClick(x, y);
      });

  EXPECT_EQ(run.result, 1);
  EXPECT_GT(run.shownAt, 0);
  EXPECT_LT(run.frames, 3000);
  EXPECT_EQ(puzzle.GetStatus(), CPuzzle::kWon);
  EXPECT_EQ(puzzle.m_Rules.tries, 0);
  // The places of the complete guess show its signs in their colours.
  ASSERT_EQ(places.size(), 3u);
  EXPECT_TRUE(places[0].r > 24 && places[0].g < 12 && places[0].b < 12);
  EXPECT_TRUE(places[1].r > 24 && places[1].g > 24 && places[1].b < 12);
  EXPECT_TRUE(places[2].r < 12 && places[2].g < 12 && places[2].b > 24);
  // Every screen part, picture and text of the puzzle was found.
  const std::string trace = TraceText();
  for (const char* missing : {"WARNING: CPuzzle", "WARNING: CSpr", "introuvable"})
    EXPECT_EQ(trace.find(missing), std::string::npos) << trace;
  CMastermind::SharedState() = {};
}

TEST_F(SamplePuzzleTest, TheSlidingBlocksLoadTheirSceneAndEndingAndPushInSoftware) {
  Take("INTERFACE/IntTaquin.txt", "int/IntTaquin.txt");
  TakeSprites("Tq");
  for (const char* picture : {"Taquin", "TaquinF"})
    Take(std::string("SCREENS/800x600/") + picture + ".tga",
         std::string("Screens/800x600/") + picture + ".tga");
  Take("Objets/Meshes/Taquin.db", "Objets/Meshes/Taquin.db");
  Take("Objets/Anims/Taquin.db", "Objets/Anims/Taquin.db");
  Take("WARPS/Taquin.zbf3", "Warps/Taquin.zbf3");
  Take("LOCALE/english/Catalogs/Taquin.cat", "Catalogs/Taquin.cat");
  Take("Scenario/Taquin.din", "Scenario/Taquin.din");
  puzzle::Shell().warpsPath = GameFolder("Warps").c_str();

  CTaquin puzzle(nullptr);
  ASSERT_TRUE(puzzle.Init());
  puzzle.state = CScreenTask::kShown;
  puzzle.fading = false;
  // Every cube and its six face boxes, the three views and the ending with its keys.
  for (int32_t n = 1; n <= 32; ++n) {
    ASSERT_NE(puzzle.Cube(n), nullptr) << n;
    for (int d = 0; d < 6; ++d) ASSERT_NE(puzzle.Box(n, d), nullptr) << n << " " << d;
  }
  EXPECT_EQ(puzzle.m_Cameras.size(), 3u);
  EXPECT_GE(puzzle.m_Ending.length, 24.0f);
  EXPECT_NE(puzzle.m_Ending.camera, nullptr);

  // The view from the front, drawn in software: the blocks cover the middle of the picture.
  auto middle = [&] {
    EXPECT_TRUE(puzzle.Render());
    return Pixel(400, 300);
  };
  const uint32_t drawn = middle();
  for (int32_t n = 1; n <= 32; ++n) puzzle.Cube(n)->hidden = 1;
  EXPECT_NE(middle(), drawn);
  for (int32_t n = 1; n <= 32; ++n) puzzle.Cube(n)->hidden = 0;

  // Cube 32 pushed from its low-k face: the line 26 / 32 slides one cell.
  puzzle.m_pHovered = puzzle.Box(32, 1);
  puzzle.m_bArrowShown = true;
  EXPECT_TRUE(puzzle.OnLButtonUp(0, 0, 0));
  EXPECT_EQ(puzzle.m_Grid.At(4, 7, 2).number, 26);
  EXPECT_EQ(puzzle.m_Grid.At(4, 7, 4).number, 0);
  const std::string trace = TraceText();
  for (const char* missing :
       {"WARNING: CPuzzle", "WARNING: CTaquin", "introuvable", "Mouvement impossible"})
    EXPECT_EQ(trace.find(missing), std::string::npos) << trace;
}

TEST_F(SamplePuzzleTest, TheRuneDuelTakesItsModelsAndDealsOnTheSamplesBoard) {
  Take("Objets/Meshes/Runes.db", "Objets/Meshes/Runes.db");
  Take("SCREENS/800x600/Runes.tga", "Screens/800x600/Runes.tga");
  Take("LOCALE/english/Catalogs/Runes.cat", "Catalogs/Runes.cat");
  Take("Scenario/Runes.din", "Scenario/Runes.din");
  puzzletest::RunesInterp interp;
  interp.value = 1;  // with a stake: three bouts to win

  CRunes puzzle(&interp);
  ASSERT_TRUE(puzzle.Init());
  // The 21 models left the scene; the board's markers and named objects are there.
  for (int owner = 0; owner < 3; ++owner)
    for (int kind = 0; kind < 7; ++kind)
      EXPECT_NE(puzzle.Model(owner, kind).mesh, nullptr) << owner << " " << kind;
  for (const char* name :
       {"_D_JT_06", "_D_JA_06", "_D_JC_03", "_D_AT_03", "_D_AA_03", "S_JT_06", "S_AA_03", "P_T",
        "P_A", "Crane", "Sortie", "Plateau", "Tirage_T_2", "Tirage_A_1"})
    EXPECT_NE(puzzle.FindObject(name), nullptr) << name;
  EXPECT_TRUE(puzzle.m_Rules.stake);
  // A bout begins: four neutral runes on the common row, each on its marker.
  for (int slot = 0; slot < 4; ++slot) {
    CRune* rune = puzzle.Cell(runes::kZoneFirst[runes::kCommonRow] + slot);
    ASSERT_NE(rune, nullptr) << slot;
    CVector at, marker;
    rune->object.Frame().GetPosition(at, RootFrame);
    puzzle.FindObject(("_D_JC_0" + std::to_string(slot)).c_str())
        ->Frame()
        .GetPosition(marker, RootFrame);
    EXPECT_NEAR(at.x, marker.x, 0.01f) << slot;
    EXPECT_NEAR(at.z, marker.z, 0.01f) << slot;
  }
  // Drawn in software, the board covers the middle of the picture.
  puzzle.state = CScreenTask::kShown;
  puzzle.fading = false;
  auto middle = [&] {
    EXPECT_TRUE(puzzle.Render());
    return Pixel(400, 375);
  };
  const uint32_t drawn = middle();
  puzzle.FindObject("Plateau")->hidden = 1;
  EXPECT_NE(middle(), drawn);
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("RUNES : FIN INIT"), std::string::npos);
  for (const char* missing : {"WARNING: CPuzzle", "WARNING: CRunes", "introuvable", "ignor"})
    EXPECT_EQ(trace.find(missing), std::string::npos) << trace;
}

}  // namespace
