// The sample game's effects: its autonomous effect (the hearth starting the spray, with a
// looping breath) and its character effect load from their text sources and play.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EffectWorld.h"
#include "fx/FXMan.h"
#include "fx/FXPerso.h"
#include "tgawrite/TgaWrite.h"

namespace {

// Plays the sample game's two effects from source text to running elements. SetUp files each
// source under the EFFETS paths, turning the scene text into a database and the colour list into a
// TGA atlas; the test then defines, loads, starts and steps instances 50 and 51 through one
// CFXMan. The base SetUp runs first, before anything is put into the world it prepares.
class SampleEffectsTest : public fxtest::EffectWorld {
 protected:
  void SetUp() override {
    EffectWorld::SetUp();
    const std::string dir = FX_SAMPLE_DIR;
    for (const char* file :
         {"fxauto.cfg", "etincelles.eff", "aura.eff", "foyer.ses", "gerbe.ses", "aura.ses"})
      Put(0, std::string("EFFETS/") + file, testsupport::ReadFileBytes(dir + "/" + file));
    const std::string scene = dbtool::WriteDb(
        dbtool::ParseDbText(testsupport::ReadFileBytes(dir + "/models/etincelle.txt")));
    // One converted scene serves as both mesh and animation, so the same bytes go under both
    // folders.
    Put(0, "EFFETS/MESH/etincelle.db", scene);
    Put(0, "EFFETS/ANIM/etincelle.db", scene);
    // The sparks' atlas, from its colour list as the build draws it: four cells in a row.
    std::vector<uint32_t> colours;
    std::istringstream cells(testsupport::ReadFileBytes(dir + "/textures/etincelle.txt"));
    for (std::string line; std::getline(cells, line);) {
      // Without a '#', find gives npos and substr keeps the whole line. A line that is only a
      // remark leaves an empty string, which the next test skips, as stoul would throw on it.
      const std::string colour = line.substr(0, line.find('#'));
      if (colour.find_first_not_of(" \t\r") != std::string::npos)
        colours.push_back(uint32_t(std::stoul(colour, nullptr, 16)));
    }
    ASSERT_EQ(colours.size(), 4u);
    const std::vector<uint8_t> atlas =
        tgawrite::WriteTga(tgawrite::ColourCells(256, 64, 4, 1, colours));
    Put(0, "EFFETS/MESH/etincelle.tga", std::string(atlas.begin(), atlas.end()));
  }
};

TEST_F(SampleEffectsTest, TheHearthStartsTheSprayAndTheAuraDressesACharacter) {
  CFXMan fx(man.get(), "EFFETS\\");
  fx.DefineInstance(50, "etincelles", 0, 100, 0);
  fx.DefineInstance(51, "aura", 0, 100, 0);
  ASSERT_TRUE(fx.LoadFX(50, box.get(), 0, false));
  ASSERT_TRUE(fx.LoadFX(51, entity.get(), false));
  CFXEffet* sparks = fx.GetFX(50, true);
  ASSERT_EQ(sparks->GetElements().size(), 2u);
  EXPECT_EQ(sparks->GetElements()[0].son, "souffle");
  EXPECT_TRUE(sparks->GetElements()[0].loops);
  EXPECT_FALSE(sparks->GetElements()[1].zbf);
  EXPECT_EQ(fx.GetFX(51, true)->GetPersoDef()->son, "souffle");
  CFXAutonome* hearth = sparks->GetElement(50, 0);
  CFXAutonome* spray = sparks->GetElement(50, 1);
  ASSERT_NE(hearth, nullptr);
  ASSERT_NE(spray, nullptr);
  EXPECT_STREQ(spray->GetName(), "x_gerbe_50");
  EXPECT_EQ(spray->m_nBlendedDepth, 0);
  EXPECT_EQ(hearth->m_nBlendedDepth, 1);
  ASSERT_TRUE(fx.StartFX(50));
  ASSERT_TRUE(fx.StartFX(51));
  // Checked before the first Run, so the spray's start has to happen within StartFX itself.
  EXPECT_TRUE(spray->m_bRunning);
  for (int i = 0; i < 10; ++i) fx.Run(kFrame);
  EXPECT_TRUE(hearth->m_bRunning);
  EXPECT_TRUE(fx.GetFX(51, true)->GetPerso(51)->m_bRunning);
  EXPECT_EQ(entity->m_nVFX, 1);
  // With the ten frames above, this makes fifty, enough for instance 50 to finish.
  for (int i = 0; i < 40; ++i) fx.Run(kFrame);
  EXPECT_TRUE(fx.IsFXDone(50));  // the hearth's glow ended with its animation
  EXPECT_EQ(Warnings().find("WARNING"), std::string::npos) << Warnings();
}

}  // namespace
