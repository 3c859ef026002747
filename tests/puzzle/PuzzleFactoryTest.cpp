#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "puzzle/PuzzleFactory.h"

namespace {

// Records every call of the interpreter, the engines and the task runner in one journal.
struct Recorder : puzzle::IPuzzleInterp, puzzle::IPuzzleEngines, puzzle::IPuzzleTaskRunner {
  std::vector<std::string> calls;
  bool asked = true;
  uint32_t askedType = 1;
  uint32_t statusAfterRun = CPuzzle::kWon;

  bool GetPuzzle(uint32_t& type) override {
    type = askedType;
    return asked;
  }
  void EndPuzzle(bool won) override { calls.push_back(won ? "EndPuzzle(won)" : "EndPuzzle(lost)"); }
  void EndPuzzleLeft() override { calls.push_back("EndPuzzleLeft"); }
  void FreezeTime(bool f) override { calls.push_back(f ? "Interp freeze" : "Interp unfreeze"); }
  void PauseWorld() override { calls.push_back("World pause"); }
  void ResumeWorld() override { calls.push_back("World resume"); }
  void FreezeAdventureTime(bool f) override { calls.push_back(f ? "Adv freeze" : "Adv unfreeze"); }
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
          type, [type](puzzle::IPuzzleInterp&) { return std::make_unique<CPuzzle>(type); });
  }
  void TearDown() override {
    for (uint32_t type = 1; type <= 3; ++type) CPuzzleFactory::SetMaker(type, nullptr);
  }
  Recorder rec;
  std::unique_ptr<CPuzzle> kept;
};

TEST_F(PuzzleFactoryTest, CreatesEachTypeAndRefusesOthers) {
  for (uint32_t type = 1; type <= 3; ++type) {
    auto p = CPuzzleFactory::CreatePuzzle(type, rec);
    ASSERT_NE(p, nullptr) << type;
    EXPECT_EQ(p->GetType(), type);
    EXPECT_EQ(p->GetStatus(), CPuzzle::kRunning);
  }
  for (uint32_t type : {0u, 4u, 0xffffffffu})
    EXPECT_EQ(CPuzzleFactory::CreatePuzzle(type, rec), nullptr) << type;
}

TEST_F(PuzzleFactoryTest, RunContractReportsStatusInOrder) {
  struct Case {
    uint32_t status;
    const char* report;
    bool keptAfter;
  };
  const Case cases[] = {
      {CPuzzle::kWon, "EndPuzzle(won)", false},
      {CPuzzle::kLost, "EndPuzzle(lost)", false},
      {CPuzzle::kRunning, "EndPuzzle(lost)", false},
      {CPuzzle::kLeft, "EndPuzzleLeft", true},
  };
  for (const Case& c : cases) {
    Recorder r;
    r.askedType = 2;
    r.statusAfterRun = c.status;
    std::unique_ptr<CPuzzle> k;
    EXPECT_TRUE(CPuzzleFactory::RunRequested(r, r, r, k));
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
  rec.calls.clear();
  rec.askedType = 3;
  rec.statusAfterRun = CPuzzle::kWon;
  ASSERT_TRUE(CPuzzleFactory::RunRequested(rec, rec, rec, kept));
  EXPECT_EQ(rec.calls[3], "Run type 1");
  EXPECT_EQ(kept, nullptr);
}

TEST_F(PuzzleFactoryTest, NothingAskedDoesNothingAndBadTypeIsReportedLost) {
  rec.asked = false;
  EXPECT_FALSE(CPuzzleFactory::RunRequested(rec, rec, rec, kept));
  EXPECT_TRUE(rec.calls.empty());

  rec.asked = true;
  rec.askedType = 9;  // a damaged request
  EXPECT_TRUE(CPuzzleFactory::RunRequested(rec, rec, rec, kept));
  const std::vector<std::string> expected = {"World pause",     "Adv freeze",      "Interp freeze",
                                             "EndPuzzle(lost)", "Interp unfreeze", "Adv unfreeze",
                                             "World resume"};
  EXPECT_EQ(rec.calls, expected);
  EXPECT_EQ(kept, nullptr);
}

TEST(PuzzleDraw, DrawFlagsAndSubtitleTime) {
  EXPECT_EQ(puzzle::DrawFlags(0, 0, true), 0x6700000u);
  EXPECT_EQ(puzzle::DrawFlags(0, 0x10, true), 0x7780000u);
  EXPECT_EQ(puzzle::DrawFlags(0, 0, false), 0x6300000u);
  EXPECT_EQ(puzzle::DrawFlags(0xff, 0, true), 0x6700600u);  // only camera mode bits 1 and 2
  EXPECT_DOUBLE_EQ(puzzle::SubtitleSeconds(32), 2.0);
}

}  // namespace
