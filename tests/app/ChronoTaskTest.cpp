// The countdown's chronometer: its frame from the percentage, its traces, shown again without
// reloading, its place on both screen sizes, and a bank it cannot use.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../ui/UiFixture.h"
#include "app/AppDisplay.h"
#include "app/ChronoTask.h"
#include "image/Draw.h"
#include "render/Sprite.h"

namespace {

// The interface's fixture at the width of the parameter, its headless display the shell's.
class ChronoTaskTest : public uitest::UiFixture, public ::testing::WithParamInterface<int> {
 protected:
  ChronoTaskTest() { displayWidth = GetParam(); }
  void SetUp() override {
    UiFixture::SetUp();
    services().display = &appDisplay;
    resolution = displayWidth == 640 ? "640X480" : "800X600";
    traceStart = dir.Read("trace.txt").size();
  }
  // A bank of n frames of 4 x 4 pixels, frame i red with blue = i.
  void WriteChrono(int frames) {
    WriteSprite(resolution, "Chrono", uitest::Frames(frames, 4, 4, 0xFFFF0000));
  }

  CAppDisplay appDisplay;
  std::string resolution;
};

TEST_P(ChronoTaskTest, TheFrameFollowsThePercentageRoundedDownAndClamped) {
  WriteChrono(61);
  CChronoTask chrono;
  ASSERT_TRUE(chrono.Init());
  EXPECT_TRUE(chrono.m_bPaused && chrono.m_bHidden);
  const std::string traced = Traced();
  EXPECT_NE(traced.find("INFO: CChronoTask::End()\n\r\n"), std::string::npos) << traced;
  EXPECT_EQ(traced.find("Begin"), std::string::npos) << traced;
  struct Case {
    uint32_t percent;
    int32_t frame;
  };
  for (const Case& c : {Case{0, 0}, {50, 30}, {33, 19}, {100, 60}, {250, 60}}) {
    chrono.Step(c.percent);
    EXPECT_EQ(chrono.Sprite()->m_nFrame, c.frame) << c.percent;
  }
}

TEST_P(ChronoTaskTest, BeginTracesTheRawValueAndShowsItAgainWithoutReloading) {
  WriteChrono(61);
  CChronoTask chrono;
  ASSERT_TRUE(chrono.Init());
  CSprBuffer* bank = chrono.Sprite()->m_pBank;
  traceStart = dir.Read("trace.txt").size();
  chrono.Begin(250);
  EXPECT_FALSE(chrono.m_bPaused || chrono.m_bHidden);
  EXPECT_EQ(chrono.Sprite()->m_nFrame, 60);
  chrono.End();
  EXPECT_TRUE(chrono.m_bPaused && chrono.m_bHidden);
  EXPECT_EQ(Traced(),
            "INFO: CChronoTask::Begin(250)\n\r\n"
            "INFO: CChronoTask::Step(100)\n\r\n"
            "INFO: CChronoTask::End()\n\r\n");

  // A new countdown: added again (Init again), without its bank on the disk any more.
  std::filesystem::remove(dir.Path() / "int" / resolution / "Chrono.spr");
  ASSERT_TRUE(CApp::AddTask(&chrono, false, false, true));
  EXPECT_EQ(chrono.Sprite()->m_pBank, bank);
  chrono.Begin(10);
  EXPECT_EQ(chrono.Sprite()->m_nFrame, 6);
  CApp::RemTask(&chrono);
}

TEST_P(ChronoTaskTest, ItIsDrawnAtTheSamePlaceOnEveryScreen) {
  WriteChrono(61);
  CChronoTask chrono;
  ASSERT_TRUE(chrono.Init());
  chrono.Begin(50);
  ClearImage(Vexagen::BackBuffer, 0);
  EXPECT_TRUE(chrono.Render());
  const uint32_t frame30 = 0xF800 | 30 >> 3;  // red, and blue 30 in five bits
  EXPECT_EQ(Pixel(CChronoTask::kX, CChronoTask::kY), frame30);
  EXPECT_EQ(Pixel(CChronoTask::kX + 3, CChronoTask::kY + 3), frame30);
  EXPECT_EQ(Pixel(CChronoTask::kX - 1, CChronoTask::kY), 0u);
  EXPECT_EQ(Pixel(CChronoTask::kX + 4, CChronoTask::kY + 4), 0u);
}

TEST_P(ChronoTaskTest, ABankItCannotUseFailsInitAndLeavesNothingToDraw) {
  struct Case {
    const char* name;
    int frames;  // -1: no bank at all
  };
  for (const Case& c : {Case{"missing", -1}, Case{"without frames", 0}}) {
    SCOPED_TRACE(c.name);
    if (c.frames >= 0) WriteChrono(c.frames);
    CChronoTask chrono;
    EXPECT_FALSE(chrono.Init());
    EXPECT_EQ(chrono.Sprite(), nullptr);
    // The game goes on with it: nothing is shown, nothing asserts.
    chrono.Begin(50);
    chrono.Step(20);
    ClearImage(Vexagen::BackBuffer, 0);
    EXPECT_TRUE(chrono.Render());
    EXPECT_EQ(Pixel(CChronoTask::kX, CChronoTask::kY), 0u);
    EXPECT_EQ(chrono.Run(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ChronoTaskTest, ::testing::Values(640, 800));

}  // namespace
