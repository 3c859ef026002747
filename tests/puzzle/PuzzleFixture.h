#pragma once
// Support for the puzzle tests: a puzzle of the base alone (its 2D layer counts its frames), a
// recording sound service, and a fixture with the shell's headless display in software, the
// puzzle folders under the test's folder and writers for their files: pictures and textures
// (tgawrite), scenes (dbtool), catalogs and dialogue scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../ui/UiFixture.h"
#include "DbText.h"
#include "DbWriter.h"
#include "adventure/AdvServices.h"
#include "app/AppDisplay.h"
#include "framework/Direct3D.h"
#include "meshd3d/MeshD3D.h"
#include "meshsoft/MeshSoft.h"
#include "platform/display/Direct3D.h"
#include "platform/display/DirectDraw.h"
#include "puzzle/Puzzle.h"
#include "raster/RasterContext.h"
#include "raster/RasterState.h"
#include "tgawrite/TgaWrite.h"

namespace puzzletest {

// The stream channels as a map of states; every call is logged.
class RecSound : public IAdvSound {
 public:
  explicit RecSound(EventLog& log) : m_log(log) {}
  bool IsDeviceOpen() override { return deviceOpen; }
  std::unique_ptr<ISession> NewSession(const char*) override { return nullptr; }
  bool StreamManagerUp() override { return deviceOpen; }
  int32_t ChannelState(uint32_t channel) override {
    auto it = states.find(channel);
    return it == states.end() ? kNoChannel : it->second;
  }
  bool InitChannel(uint32_t channel, const char* path, uint32_t mode, uint32_t volume,
                   bool is3D) override {
    m_log.push_back("InitChannel " + std::to_string(channel) + " " + path + " " +
                    std::to_string(mode) + " " + std::to_string(volume) + (is3D ? " 3D" : ""));
    if (!initSucceeds) return false;
    states[channel] = kStopped;
    return true;
  }
  bool PlayChannel(uint32_t channel) override {
    m_log.push_back("PlayChannel " + std::to_string(channel));
    if (ChannelState(channel) == kNoChannel) return false;
    states[channel] = kPlaying;
    return true;
  }
  bool StopChannel(uint32_t channel, bool) override {
    m_log.push_back("StopChannel " + std::to_string(channel));
    if (ChannelState(channel) == kNoChannel) return false;
    states[channel] = kStopped;
    return true;
  }
  bool SetChannelVolume(uint32_t, uint32_t, bool) override { return true; }
  float ChannelVolume(uint32_t) override { return 0.0f; }
  uint32_t ChannelCreationVolume(uint32_t) override { return 0; }
  void ReleaseChannel(uint32_t channel) override {
    m_log.push_back("ReleaseChannel " + std::to_string(channel));
    states.erase(channel);
  }

  bool deviceOpen = true;
  bool initSucceeds = true;
  std::map<uint32_t, int32_t> states;

 private:
  EventLog& m_log;
};

// An interpreter that asks for nothing and notes the results.
struct RecInterp : puzzle::IPuzzleInterp {
  bool GetPuzzle(uint32_t&) override { return false; }
  void EndPuzzle(bool won) override { results.push_back(won ? 1 : 2); }
  void EndPuzzleLeft() override { results.push_back(4); }
  void FreezeTime(bool) override {}
  std::vector<int> results;
};

// The interpreter with its rune-duel value.
struct RunesInterp : RecInterp {
  int32_t RuneDuelValue() override { return value; }
  int32_t value = 0;
};

// The base alone, as a puzzle of its own: its Init prepares the opening fade on the first run,
// its Run may end it after a number of frames.
class CTestPuzzle : public CPuzzle {
 public:
  CTestPuzzle(uint32_t type, const char* name, bool scene, puzzle::IPuzzleInterp* interp = nullptr)
      : CPuzzle(interp) {
    m_nType = type;
    SetName(name);
    m_bLoadScene = scene ? 1 : 0;
  }
  bool Init() override {
    const bool again = m_bInitialised != 0;
    if (!CPuzzle::Init()) return false;
    if (!again && useFade) PrepareFadeIn();
    return true;
  }
  void RenderInterface() override { ++interfaceFrames; }
  bool Restore() override {
    restored = true;
    return true;
  }
  int interfaceFrames = 0;
  bool restored = false;
};

// 24-bit pixels of one colour, top row first.
inline tgawrite::TgaFixture Plain(uint16_t width, uint16_t height, uint8_t r, uint8_t g,
                                  uint8_t b) {
  tgawrite::TgaFixture tga;
  tga.width = width;
  tga.height = height;
  for (int i = 0; i < width * height; ++i) tga.pixels.insert(tga.pixels.end(), {b, g, r});
  return tga;
}

// 8 x 8 pixels, 4 x 4 squares of red and green.
inline tgawrite::TgaFixture Checker() {
  tgawrite::TgaFixture tga;
  tga.width = 8;
  tga.height = 8;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool red = ((x / 4) + (y / 4)) % 2 == 0;
      tga.pixels.insert(tga.pixels.end(), {0, uint8_t(red ? 0 : 255), uint8_t(red ? 255 : 0)});
    }
  return tga;
}

// Channels of an r5g6b5 pixel, scaled to 0..31.
struct Rgb {
  int r, g, b;
};
inline Rgb Channels(uint32_t v) { return {int(v >> 11 & 31), int(v >> 6 & 31), int(v & 31)}; }

// The interface tests' processor, with the program's clock on the virtual clock the tests step.
class VirtualTimeProcessor : public platform::ScriptedProcessor {
 public:
  uint64_t QueryPerformanceCounter() override { return platform::QueryPerformanceCounter(); }
};

class PuzzleFixture : public uitest::UiFixture {
 protected:
  void SetUp() override {
    displayWidth = screenWidth;
    uitest::UiFixture::SetUp();
    timedCpu.description = cpu.description;
    platform::SetProcessor(&timedCpu);
    // The shell's start-up: the software mesh drawers, here on the portable routines.
    SetRasterFeatureSource([] { return uint32_t(0); });
    meshsoft::RegisterSoftDrawers();
    services().display = &appDisplay;
    // The window has the focus, as after its activation message.
    DisplayWindow.m_bActive = true;
    puzzle::CPuzzleShell& shell = puzzle::Shell();
    shell = puzzle::CPuzzleShell{};
    shell.screensPath = GameFolder("Screens").c_str();
    shell.objetsPath = GameFolder("Objets").c_str();
    shell.scenarioPath = GameFolder("Scenario").c_str();
    shell.catalogPath = GameFolder("Catalogs").c_str();
    shell.voicesPath = GameFolder("Voices").c_str();
    shell.subtitleFont = "Exact";
    shell.subtitleFontSize = 16;
    shell.voicesVolume = 80;
    shell.generalVolume = 50;
    shell.sound = &sound;
  }
  void TearDown() override {
    puzzle::Shell() = puzzle::CPuzzleShell{};
    DisplayWindow.m_bActive = false;
    SetRasterFeatureSource(nullptr);
    ResetRasterContext();
    uitest::UiFixture::TearDown();
  }

  void WriteTga(const std::string& relative, const tgawrite::TgaFixture& tga) {
    const std::vector<uint8_t> bytes = tgawrite::WriteTga(tga);
    dir.Write(relative, std::string(bytes.begin(), bytes.end()));
  }
  void WritePicture(const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
    WriteTga("Screens/640x480/" + name + ".tga", Plain(640, 480, r, g, b));
  }
  void WriteScene(const std::string& name, const std::string& text) {
    const std::string bytes = dbtool::WriteDb(dbtool::ParseDbText(text));
    dir.Write("Objets/Meshes/" + name + ".db", bytes);
  }
  void WriteSubtitles(const std::string& name, const std::string& catalog,
                      const std::string& dialogue) {
    dir.Write("Catalogs/" + name + ".cat", "VEXA_CATALOG\n" + catalog);
    dir.Write("Scenario/" + name + ".din", "VEXA_DIAL_INFOS\n" + dialogue);
  }
  void FillBack(uint16_t v) {
    Vexagen::CDirectDrawSurface& back = Vexagen::BackBuffer;
    back.Lock(IMAGE_LOCK_WRITE, 0);
    for (uint32_t y = 0; y < back.Height(); ++y)
      for (uint32_t x = 0; x < back.Width(); ++x) std::memcpy(back.PixelAddress(x, y), &v, 2);
    back.UnlockAll();
  }
  // The display opened again with the reference 3D device at the fixture's screen size, the
  // device's mesh drawers registered.
  void OpenReferenceDevice() {
    platform::DisplayConfig config = platform::DefaultDisplayConfig(true, true);
    config.referenceDevice = true;
    ResetDisplayGlobals();
    Vexagen::CDirectDraw::ForgetDrivers();
    platform::ResetDisplaySystem(config);
    ASSERT_TRUE(EnumDisplayDrivers());
    ASSERT_TRUE(OpenDisplay("display", screenWidth, screenWidth == 800 ? 600 : 480, true, "puzzle",
                            DISPLAY_MODE_3D));
    ASSERT_FALSE(SoftwareRendering);
    ASSERT_NE(Vexagen::D3DDeviceInterface, nullptr);
    meshd3d::RegisterD3DDrawers();
  }
  std::string TraceText() { return dir.Read("trace.txt").substr(traceStart); }
  // The display the puzzles run on: 640 x 480, or 800 x 600 when set before SetUp.
  int screenWidth = 640;
  size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  static void Advance(double seconds) {
    platform::AdvanceVirtualClock(uint64_t(seconds * 1000000.0));
  }

  // A puzzle run modally in the shell's real loop: `first` runs on the first frame; from the
  // frame where its screen shows with the fade-in over, `shown` runs every frame with the number
  // of frames since (0 on that one). A run past 3000 frames is ended with the result 9.
  struct ModalRun {
    uint8_t result = 0;
    int shownAt = -1;
    int frames = 0;
  };
  template <class Puzzle>
  static ModalRun RunShown(Puzzle& puzzle, const std::function<void()>& first,
                           const std::function<void(size_t)>& shown) {
    ModalRun run;
    CApp::FrameHook = [&] {
      ++run.frames;
      if (run.frames == 1 && first) first();
      if (run.shownAt < 0 && puzzle.state == CScreenTask::kShown && !puzzle.fading)
        run.shownAt = run.frames;
      if (run.shownAt > 0) shown(size_t(run.frames - run.shownAt));
      if (run.frames > 3000) {
        puzzle.m_nResult = 9;
        puzzle.m_bEndRequest = 1;
      }
    };
    run.result = CApp::AddTask(&puzzle, false, true, true);
    CApp::FrameHook = nullptr;
    return run;
  }

  VirtualTimeProcessor timedCpu;
  CAppDisplay appDisplay;
  RecSound sound{log};
};

// An axis-aligned box mesh of half-extents (hx, hy, hz), each face textured whole.
inline std::string BoxMesh(const std::string& name, const std::string& material, float hx, float hy,
                           float hz) {
  std::string text = "mesh \"" + name + "\"\n  materials \"" + material + "\"\n";
  const int corners[6][4][3] = {
      {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},
      {{1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}},
      {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}},
      {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}},
      {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
      {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
  };
  for (const auto& face : corners)
    for (const auto& c : face)
      text += "  vertex " + std::to_string(c[0] * hx) + " " + std::to_string(c[1] * hy) + " " +
              std::to_string(c[2] * hz) + "\n";
  for (int f = 0; f < 6; ++f) {
    const int b = f * 4;
    text += "  face " + std::to_string(b) + " " + std::to_string(b + 3) + " " +
            std::to_string(b + 2) + " 0\n";
    text += "  face " + std::to_string(b) + " " + std::to_string(b + 2) + " " +
            std::to_string(b + 1) + " 0\n";
    text += "  texCoords 0 0  0 1  1 1\n  texCoords 0 0  1 1  1 0\n";
  }
  return text + "end\n";
}

// The shell's exit deletes a puzzle's screen (a listed task) before the puzzle (on the modal
// stack): the puzzle lets the screen go and does not remove or delete it again.
template <typename Puzzle>
void DeleteTheScreenFirst(std::unique_ptr<Puzzle> puzzle) {
  auto* screen = puzzle->m_pScreen.get();
  ASSERT_NE(screen, nullptr);
  screen->RemTask();
  delete screen;
  EXPECT_EQ(puzzle->m_pScreen, nullptr);
  EXPECT_EQ(Puzzle::SharedState().rollover, nullptr);
  puzzle.reset();
}

}  // namespace puzzletest
