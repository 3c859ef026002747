// The program plays the real game over its real services: no fake or placeholder of the shell's
// neighbours is installed by the program itself.
#include <gtest/gtest.h>

#include <memory>

#include "GameFakes.h"
#include "app/AppCallbacks.h"
#include "app/AppDisplay.h"
#include "app/AppInterface.h"
#include "app/AppSound.h"
#include "app/AppVideo.h"
#include "app/Game.h"
#include "common/File.h"

namespace {

// An installation with the one file the world engine cannot be built without: its automata's
// event names.
class ProgramServicesTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    UseInstallation(GameFolder("inst"));
    CConfig::DataPaths[CConfig::PATH_OBJETS] = "Objets";
    CConfig::ScriptAutomate = "events.txt";
    dir.Write("inst/Objets/events.txt", "\"#EVENT\"\n\"default\"\n");
  }
  void TearDown() override {
    CFile::ClearRoots();
    ShellFixture::TearDown();
  }
};

TEST_F(ProgramServicesTest, TheProgramInstallsTheRealServicesAndTheRealGame) {
  AppServices() = CAppServices{};
  InstallProgramServices();
  const CAppServices& services = AppServices();
  EXPECT_NE(dynamic_cast<CAppDisplay*>(services.display), nullptr);
  EXPECT_EQ(services.game, &ProgramGameFactory());
  EXPECT_EQ(services.sound, &SoundManagerService());
  EXPECT_EQ(services.gestionInt, &InterfaceManagerService());
  EXPECT_EQ(services.video, &VideoPlayerService());

  // Both games of the factory are the game task over the program's engines.
  std::unique_ptr<GTask> fresh(
      ProgramGameFactory().CreateNewGame({256, 2, 1, 1, true, false, true, 100, false}));
  auto* game = dynamic_cast<CGame*>(fresh.get());
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->m_nQuest, 2);
  EXPECT_NE(game->m_pEngine, nullptr);
  EXPECT_NE(game->m_pAdv, nullptr);
  EXPECT_NE(game->m_pInterp, nullptr);
  fresh.reset();
  SetInputSource(&nullInput);
}

}  // namespace
