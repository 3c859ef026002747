// The game's whole save, restored as the game task restores it, over a copy of the sample
// installation: the bytes are the save of slot 1. The restore builds the interpreter from it,
// compiles the saved quest and chapter of the sample's scripts, restores the puzzle, the
// adventure and world engines and the game-database screen, relinks them, and the game then
// plays a few frames. Any input may be refused (a warning, a false Init, a fatal error); a
// crash, a hang or a sanitizer report is a fault.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "FuzzDisk.h"
#include "GameFakes.h"
#include "app/Config.h"
#include "app/Game.h"
#include "common/File.h"
#include "common/Restore.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "puzzle/PuzzleFactory.h"

namespace {

// The shell of the program tests, with the sample installation copied into its folder once.
class SampleShell : public ShellFixture {
 public:
  SampleShell() {
    SetUp();
    InstallCopy(WENDRIK_SAMPLE_DIR);
    // Every input writes a trace as long as a game's start: none is kept.
    if (TraceFile.IsOpen()) TraceFile.Close();
    platform::SetBoxEcho(false);
  }
  void TestBody() override {}
  // Between inputs: no task, no puzzle maker and no event of the last game.
  void Reset() {
    for (uint32_t type : {1u, 2u, 3u}) CPuzzleFactory::SetMaker(type, nullptr);
    ResetShell();
    SetInputSource(&nullInput);
    log.clear();
  }

  std::filesystem::path SavePath() { return dir.Path() / "inst" / "SAVES" / "USER01" / "G01c.SAV"; }
  std::unique_ptr<IGameParts> Parts() {
    return std::make_unique<EnginesWithFakeScreens>(log, answers);
  }

  GameAnswers answers;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static SampleShell* shell = new SampleShell;  // lives as long as the process
  fuzzdisk::WriteBytes(shell->SavePath(), data, size);
  try {
    CGame game(1, false, 1, 256, false, false, 80, false, shell->Parts());
    if (game.Init()) {
      for (int frame = 0; frame < 3; ++frame) {
        platform::AdvanceVirtualClock(16667);
        if (game.Run() != 1) break;
      }
    }
  } catch (const std::domain_error&) {
    // The restore's fatal errors: the program shows them and ends with code 1.
  }
  if (CRestore::IsOpen()) CRestore::Close();
  shell->Reset();
  platform::TakeBoxRecords();
  return 0;
}
