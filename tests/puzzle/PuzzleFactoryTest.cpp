/*
 * Checks how a requested puzzle is created, run and reported, and how one is rebuilt from a saved
 * game. The factory takes its puzzles from makers registered per type, so the fixtures register
 * test puzzles before each test and clear them afterwards. One recorder plays the interpreter, the
 * engines and the task runner at once, which puts their calls in a single sequence whose order can
 * be compared. The restore tests write a real save, reopen it and let the factory or the grid read
 * it back.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "PuzzleFixture.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "puzzle/PuzzleFactory.h"
#include "puzzle/TaquinGrid.h"

namespace {

// Records every call of the interpreter, the engines and the task runner in one journal.
struct Recorder : puzzle::IPuzzleInterp, puzzle::IPuzzleEngines, puzzle::IPuzzleTaskRunner {
  std::vector<std::string> calls;
  bool asked = true;
  uint32_t askedType = 1;
  // Becomes the puzzle's status during the run, and so decides which report the factory makes.
  uint32_t statusAfterRun = CPuzzle::kWon;

  bool GetPuzzle(uint32_t& type) override {
    // The type is filled in even when the answer is no, so only the returned value may tell
    // whether a puzzle was asked for.
    type = askedType;
    return asked;
  }
  void EndPuzzle(bool won) override { calls.push_back(won ? "EndPuzzle(won)" : "EndPuzzle(lost)"); }
  void EndPuzzleLeft() override { calls.push_back("EndPuzzleLeft"); }
  void FreezeTime(bool f) override { calls.push_back(f ? "Interp freeze" : "Interp unfreeze"); }
  void PauseWorld() override { calls.push_back("World pause"); }
  void ResumeWorld() override { calls.push_back("World resume"); }
  void FreezeAdventureTime(bool f) override { calls.push_back(f ? "Adv freeze" : "Adv unfreeze"); }
  // No frame is run: the puzzle gets its final status at once and control returns. The type is
  // logged from the object itself, which shows whether a new or a kept puzzle was run.
  void AddModalTask(CPuzzle& p) override {
    calls.push_back("Run type " + std::to_string(p.GetType()));
    p.SetStatus(statusAfterRun);
  }
};

class PuzzleFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (uint32_t type = 1; type <= 3; ++type)
      CPuzzleFactory::SetMaker(
          type, [type](puzzle::IPuzzleInterp& interp) -> std::unique_ptr<CPuzzle> {
            return std::make_unique<puzzletest::CTestPuzzle>(type, "Test", false, &interp);
          });
  }
  void TearDown() override {
    // The makers are static and would otherwise stay registered for later tests.
    for (uint32_t type = 1; type <= 3; ++type) CPuzzleFactory::SetMaker(type, nullptr);
  }
  Recorder rec;
  // Owns a puzzle that was left unfinished, between one run and the next; null when there is none.
  // Declared after the recorder, so it is destroyed before the interpreter it was made with.
  std::unique_ptr<CPuzzle> kept;
};

TEST_F(PuzzleFactoryTest, CreatesEachTypeAndRefusesOthers) {
  for (uint32_t type = 1; type <= 3; ++type) {
    auto p = CPuzzleFactory::CreatePuzzle(type, rec);
    ASSERT_NE(p, nullptr) << type;
    EXPECT_EQ(p->GetType(), type);
    EXPECT_EQ(p->GetStatus(), CPuzzle::kRunning);
  }
  // Zero, the first number past the registered types and the largest value all give null.
  for (uint32_t type : {0u, 4u, 0xffffffffu})
    EXPECT_EQ(CPuzzleFactory::CreatePuzzle(type, rec), nullptr) << type;
}

TEST_F(PuzzleFactoryTest, RunContractReportsStatusInOrder) {
  struct Case {
    uint32_t status;
    const char* report;
    bool keptAfter;
  };
  // Only won and left have reports of their own. A puzzle still running, or with an unknown status
  // such as 9, counts as lost.
  const Case cases[] = {
      {CPuzzle::kWon, "EndPuzzle(won)", false},
      {CPuzzle::kLost, "EndPuzzle(lost)", false},
      {CPuzzle::kRunning, "EndPuzzle(lost)", false},
      {CPuzzle::kLeft, "EndPuzzleLeft", true},
      {9, "EndPuzzle(lost)", false},
  };
  for (const Case& c : cases) {
    Recorder r;
    r.askedType = 2;
    r.statusAfterRun = c.status;
    // Empty for each case: a puzzle kept from an earlier one would be run in place of a new one.
    std::unique_ptr<CPuzzle> k;
    EXPECT_TRUE(CPuzzleFactory::RunRequested(r, r, r, k));
    // The world, the adventure and the interpreter are stopped in that order and released in
    // reverse. The result is reported while all three are still stopped.
    const std::vector<std::string> expected = {"World pause",  "Adv freeze",  "Interp freeze",
                                               "Run type 2",   c.report,      "Interp unfreeze",
                                               "Adv unfreeze", "World resume"};
    EXPECT_EQ(r.calls, expected) << c.status;
    EXPECT_EQ(k != nullptr, c.keptAfter) << c.status;
  }
}

TEST_F(PuzzleFactoryTest, KeptPuzzleRunsAgainWhateverTypeIsAsked) {
  rec.askedType = 1;
  rec.statusAfterRun = CPuzzle::kLeft;
  ASSERT_TRUE(CPuzzleFactory::RunRequested(rec, rec, rec, kept));
  // Drops the first run's journal, so that entry 3, after the three stopping calls, is the second
  // run's puzzle.
  rec.calls.clear();
  rec.askedType = 3;
  rec.statusAfterRun = CPuzzle::kWon;
  ASSERT_TRUE(CPuzzleFactory::RunRequested(rec, rec, rec, kept));
  EXPECT_EQ(rec.calls[3], "Run type 1");
  // The second run ended in a win, so the kept puzzle is released.
  EXPECT_EQ(kept, nullptr);
}

TEST_F(PuzzleFactoryTest, NothingAskedDoesNothingAndBadTypeIsReportedLost) {
  rec.asked = false;
  EXPECT_FALSE(CPuzzleFactory::RunRequested(rec, rec, rec, kept));
  EXPECT_TRUE(rec.calls.empty());

  rec.asked = true;
  rec.askedType = 9;  // a damaged request
  EXPECT_TRUE(CPuzzleFactory::RunRequested(rec, rec, rec, kept));
  // Type 9 has no maker, so there is no run entry, but the stops, the lost report and the releases
  // still come in their usual order.
  const std::vector<std::string> expected = {"World pause",     "Adv freeze",      "Interp freeze",
                                             "EndPuzzle(lost)", "Interp unfreeze", "Adv unfreeze",
                                             "World resume"};
  EXPECT_EQ(rec.calls, expected);
  EXPECT_EQ(kept, nullptr);
}

TEST(PuzzleDraw, DrawFlagsAndSubtitleTime) {
  // Mode bit 0x10 adds 0x1080000 and the true argument adds 0x400000, independently of each other.
  // Of a first argument of 0xff only the bits worth 6 remain, moved up eight places to 0x600.
  EXPECT_EQ(puzzle::DrawFlags(0, 0, true), 0x6700000u);
  EXPECT_EQ(puzzle::DrawFlags(0, 0x10, true), 0x7780000u);
  EXPECT_EQ(puzzle::DrawFlags(0, 0, false), 0x6300000u);
  EXPECT_EQ(puzzle::DrawFlags(0, 0x10, false), 0x7380000u);
  // only camera mode bits 1 and 2
  EXPECT_EQ(puzzle::DrawFlags(0xff, 0, true), 0x6700600u);
  EXPECT_DOUBLE_EQ(puzzle::SubtitleSeconds(32), 2.0);
}

// Restoring a saved game's puzzle from the section its Save wrote.
class PuzzleRestoreTest : public puzzletest::PuzzleFixture {
 protected:
  void SetUp() override {
    puzzletest::PuzzleFixture::SetUp();
    for (uint32_t type = 1; type <= 3; ++type)
      CPuzzleFactory::SetMaker(
          type, [type](puzzle::IPuzzleInterp& interp) -> std::unique_ptr<CPuzzle> {
            return std::make_unique<puzzletest::CTestPuzzle>(type, "Test", false, &interp);
          });
  }
  void TearDown() override {
    // The saver and the reader are static, and a failed assertion can leave either open for the
    // next test.
    if (CSaver::IsOpen()) CSaver::Close();
    if (CRestore::IsOpen()) CRestore::Close();
    for (uint32_t type = 1; type <= 3; ++type) CPuzzleFactory::SetMaker(type, nullptr);
    puzzletest::PuzzleFixture::TearDown();
  }
  // A save whose sections the body writes, then opened for reading.
  void Save(const std::function<void()>& body) {
    std::filesystem::create_directories(dir.Path() / "SAVES/USER01");
    CSaver::Create(GameFolder("SAVES").c_str(), 1, 2, nullptr, false);
    ASSERT_TRUE(CSaver::IsOpen());
    // Every save begins with this section, so the puzzle's own is never the first one in it.
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 1);
    body();
    CSaver::Close();
    // A failed assertion here only leaves this helper; the calling test goes on.
    ASSERT_TRUE(CRestore::Open(GameFolder("SAVES").c_str(), 1, 2, false));
  }
  Recorder rec;
};

TEST_F(PuzzleRestoreTest, TheSavedPuzzleComesBackWithItsType) {
  puzzletest::CTestPuzzle saved(3, "Runes", false, &rec);
  Save([&] { EXPECT_TRUE(saved.Save()); });
  std::unique_ptr<CPuzzle> restored = CPuzzleFactory::RestorePuzzle(rec);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->GetType(), 3u);
  EXPECT_EQ(restored->GetStatus(), CPuzzle::kRunning);
  // The cast holds because the registered makers build this class. The flag shows that the factory
  // called the new puzzle's own Restore.
  EXPECT_TRUE(static_cast<puzzletest::CTestPuzzle&>(*restored).restored);
}

TEST_F(PuzzleRestoreTest, TheSlidingBlockGridRoundTripsThroughASave) {
  CTaquinGrid grid;
  // Makes the grid differ from a new one; otherwise the last comparison would pass even if
  // applying the cells did nothing.
  ASSERT_TRUE(grid.DoMove(32, 1));
  Save([&] {
    CSaver::WriteSection("Puzzle");
    CSaver::WriteUInt("Type", 1);
    EXPECT_TRUE(grid.SaveCells());
  });
  ASSERT_TRUE(CRestore::FindSection("Puzzle", false));
  std::vector<std::array<int32_t, 4>> cells;
  CStrn className;
  uint32_t id = 0, lastId = 0;
  // Each object is one cell: three coordinates, from which its id is computed, then its value.
  while (CRestore::NextObject(true, className, id)) {
    ParseValue v[4];
    int32_t count = 0;
    ASSERT_TRUE(CRestore::ReadKey("Val", "dddd", v, count));
    ASSERT_EQ(count, 4);
    cells.push_back({int32_t(v[0].n), int32_t(v[1].n), int32_t(v[2].n), int32_t(v[3].n)});
    EXPECT_EQ(id, CTaquinGrid::CellId(cells.back()[0], cells.back()[1], cells.back()[2]));
    lastId = id;
    CRestore::SkipBlock();
  }
  // With (8, 12, 6) as the last cell, the grid is 9 x 13 x 7 = 819 cells. The last id is 728 and
  // not 818, so an id is not the cell's position in the save.
  EXPECT_EQ(cells.size(), 819u);
  EXPECT_EQ(lastId, 728u) << "cell (8, 12, 6) is the last";
  CTaquinGrid restored;
  ASSERT_TRUE(restored.ApplyCells(cells));
  EXPECT_EQ(std::memcmp(&restored.cells, &grid.cells, sizeof grid.cells), 0);
}

TEST_F(PuzzleRestoreTest, NoSectionAndDamagedSectionsRestoreNothing) {
  struct Case {
    const char* what;
    std::function<void()> write;
    const char* warning;  // null: none
  } cases[] = {
      {"no section", [] {}, nullptr},
      {"type 7",
       [] {
         CSaver::WriteSection("Puzzle");
         CSaver::WriteUInt("Type", 7);
       },
       "type de puzzle 7 inconnu"},
  };
  for (const Case& c : cases) {
    // The trace keeps growing through the test; only what this case adds is searched.
    const size_t start = TraceText().size();
    Save(c.write);
    EXPECT_EQ(CPuzzleFactory::RestorePuzzle(rec), nullptr) << c.what;
    const std::string trace = TraceText().substr(start);
    if (c.warning)
      EXPECT_NE(trace.find(c.warning), std::string::npos) << c.what << "\n" << trace;
    else
      EXPECT_EQ(trace.find("WARNING"), std::string::npos) << c.what << "\n" << trace;
    // The next case writes and opens a save of its own.
    CRestore::Close();
  }
}

// A section without its type is a damaged save: a fatal error that names the key, which the
// program reports in a box before it ends.
TEST_F(PuzzleRestoreTest, ASectionWithoutItsTypeIsFatal) {
  Save([] {
    CSaver::WriteSection("Puzzle");
    CSaver::WriteUInt("Other", 1);
  });
  // The literal is split after \xE9 because the following "c" is a hexadecimal digit and would be
  // read as part of the escape.
  const char* text =
      "CPuzzleFactory::RestorePuzzle() : \xE9"
      "chec restauration cl\xE9 'Type'\n";
  try {
    (void)CPuzzleFactory::RestorePuzzle(rec);
    // Reached only if the restore returned, even with null. An exception of another type is not
    // caught here and fails the test as well.
    ADD_FAILURE() << "restored";
  } catch (const std::domain_error& error) {
    EXPECT_STREQ(error.what(), text);
  }
  EXPECT_NE(TraceText().find(std::string("** FATAL ERROR: ") + text), std::string::npos)
      << TraceText();
}

}  // namespace
