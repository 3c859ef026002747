#pragma once
// Support for the interface tests (the widget kinds and screens reuse it): the shell's fixture
// with a headless display of 800 x 600 (or 640 x 480) in either 16-bit format, the built-in font
// and a font of exact metrics, sprite banks written by the test under the interface folder,
// recording sound fakes, the real "Mouse" task, the virtual clock, and a modal run of a screen in
// the real shell loop for a number of frames with events sent through the input dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../app/AppFakes.h"
#include "app/AppInterface.h"
#include "app/ResidentTasks.h"
#include "framework/DirectDraw.h"
#include "framework/Input.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Processor.h"
#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/display/DirectDraw.h"
#include "platform/display/Window.h"
#include "platform/fonts/Font.h"
#include "platform/input/DirectInput.h"
#include "render/Display.h"
#include "render/SprLib.h"
#include "render/Sprite.h"
#include "spr/SprTool.h"
#include "ui/widgets/GestionInt.h"
#include "ui/widgets/Widget.h"
#include "ui/widgets/WidgetInterface.h"
#include "ui/widgets/WidgetSound.h"

namespace uitest {

// Sounds and sessions that log what is asked of them.
class RecSound : public ui::IWidgetSound {
 public:
  RecSound(EventLog& log, std::string name) : m_log(log), m_name(std::move(name)) {}
  void Play(uint32_t flags) override {
    m_log.push_back("Play " + m_name + " " + std::to_string(flags));
  }
  bool Stop() override {
    m_log.push_back("Stop " + m_name);
    return true;
  }
  void SetVolume(int32_t volume) override {
    m_log.push_back("Volume " + m_name + " " + std::to_string(volume));
  }

 private:
  EventLog& m_log;
  std::string m_name;
};

class RecSession : public ui::ISoundSession {
 public:
  RecSession(EventLog& log, std::string folder) : m_log(log), m_folder(std::move(folder)) {}
  ~RecSession() override { m_log.push_back("SessionEnd " + m_folder); }
  ui::IWidgetSound* AddSound(const char* name, int32_t id) override {
    m_log.push_back(std::string("AddSound ") + name + " " + std::to_string(id));
    if (std::string(name) == "missing") return nullptr;
    sounds.push_back(std::make_unique<RecSound>(m_log, name));
    return sounds.back().get();
  }
  void RemoveSound(ui::IWidgetSound* sound) override {
    for (auto it = sounds.begin(); it != sounds.end(); ++it)
      if (it->get() == sound) {
        m_log.push_back("RemoveSound");
        sounds.erase(it);
        return;
      }
  }
  std::vector<std::unique_ptr<RecSound>> sounds;

 private:
  EventLog& m_log;
  std::string m_folder;
};

class RecSoundSystem : public ui::ISoundSystem {
 public:
  explicit RecSoundSystem(EventLog& log) : m_log(log) {}
  bool IsOpen() override { return open; }
  std::unique_ptr<ui::ISoundSession> CreateSession(const char* folder) override {
    m_log.push_back(std::string("Session ") + folder);
    return std::make_unique<RecSession>(m_log, folder);
  }
  bool open = true;

 private:
  EventLog& m_log;
};

// Characters advance 10 pixels, the cell is 20 high: "abcd" is 40 x 20.
inline platform::TestFontMetrics ExactMetrics() {
  platform::TestFontMetrics m;
  m.height = 20;
  m.ascent = 15;
  m.advance = 10;
  return m;
}

// n frames of w x h pixels in one opaque colour (frame i: colour + i in blue).
inline sprtool::SprFile Frames(int n, uint32_t w, uint32_t h, uint32_t argb = 0xFFFF0000u,
                               int32_t hotX = 0, int32_t hotY = 0) {
  sprtool::SprFile spr;
  for (int i = 0; i < n; ++i) {
    platform::sprites::BankFrame f;
    f.width = w;
    f.height = h;
    f.hotX = hotX;
    f.hotY = hotY;
    f.argb.assign(size_t(w) * h, argb + uint32_t(i));
    spr.frames.push_back(f);
  }
  return spr;
}

// The screen end of a widget tree: notes every event.
struct EventSink : CWidgetReceiver {
  struct Event {
    CWidgetObjet* widget;
    int32_t type, a, b;
  };
  std::vector<Event> events;
  uint8_t OnEvent(CWidgetObjet* w, int32_t type, int32_t a, int32_t b) override {
    events.push_back({w, type, a, b});
    return 1;
  }
};

inline double VirtualSeconds() { return double(platform::QueryPerformanceCounter()) / 1e6; }

class UiFixture : public ShellFixture {
 protected:
  // A derived fixture may choose the display before SetUp.
  void SetUp() override { Start(displayWidth, displayR5G6B5); }
  void TearDown() override {
    CGestionInt::Reset();
    Widgets().Reset();
    ui::SetSoundSystem(nullptr);
    ui::SetInterfaceShell(nullptr);
    ShellFixture::TearDown();
    ResetDisplayGlobals();
    Vexagen::CDirectDraw::ForgetDrivers();
    platform::ResetDisplaySystem(platform::DefaultDisplayConfig());
    platform::ResetFonts();
    SprLib_Unload();
    platform::SetProcessor(nullptr);
    ResetWindowsAndInput();
  }
  static void ResetWindowsAndInput() {
    platform::ResetWindows();
    platform::ResetInputSystem();
    Vexagen::ResetInput();
  }

  // A fresh shell over a display of that width (640, 800 or 1024) in r5g6b5 or r5g5b5, the
  // interface manager started on the test's folder with the font "Exact".
  void Start(int width, bool r5g6b5) {
    ShellFixture::SetUp();
    Widgets().Reset();
    // Widget time on the virtual clock, which the tests step.
    Widgets().timeSource = VirtualSeconds;
    CGestionInt::Reset();
    cpu.description = *platform::ParseCpuDescription("pentium2");
    platform::SetProcessor(&cpu);
    platform::ResetFonts();
    platform::RegisterTestFont("Exact", ExactMetrics());
    ResetDisplayGlobals();
    // Closing an earlier test's window left its quit message and the program's activation
    // behind, and an earlier test may have reset the input system under the framework's devices:
    // the new window starts, as the program's does, with fresh windows and input devices.
    ResetWindowsAndInput();
    Vexagen::CDirectDraw::ForgetDrivers();
    platform::ResetDisplaySystem(platform::DefaultDisplayConfig(r5g6b5, false));
    platform::SetDisplayBackend(nullptr);
    ASSERT_TRUE(EnumDisplayDrivers());
    ASSERT_TRUE(OpenDisplay("display", width, width * 3 / 4, true, "ui", DISPLAY_MODE_SOFT));
    folder = GameFolder("int");
    ui::SetSoundSystem(&soundSystem);
    InstallInterface();
    AppServices().gestionInt = &InterfaceManagerService();
    CGestionInt::Init(folder.c_str(), ".txt", folder.c_str(), GameFolder("Wendrik.cat").c_str(),
                      "Exact", 16);
  }
  CAppServices& services() { return AppServices(); }

  // A game path (backslashes) of a host path under the test's folder.
  std::string GameFolder(const std::string& relative) {
    std::string path = dir / relative;
    for (char& c : path)
      if (c == '/') c = '\\';
    if (relative.find('.') == std::string::npos) path += '\\';
    return path;
  }
  // A sprite bank of the interface for a resolution folder ("800X600").
  void WriteSprite(const std::string& resolution, const std::string& name,
                   const sprtool::SprFile& spr) {
    const std::vector<uint8_t> bytes = sprtool::WriteSpr(spr);
    dir.Write("int/" + resolution + "/" + name + ".spr", std::string(bytes.begin(), bytes.end()));
  }
  void WriteTemplate(const std::string& name, const std::string& text) {
    dir.Write("int/Int" + name + ".txt", text);
  }
  void WriteCatalog(const std::string& text) {
    dir.Write("Wendrik.cat", "VEXA_CATALOG\n" + text);
    CGestionInt::Init(folder.c_str(), ".txt", folder.c_str(), GameFolder("Wendrik.cat").c_str(),
                      "Exact", 16);
  }
  // Adds a "Mouse" task (its pointer hidden), kept in `mouse`.
  void AddMouse() {
    mouse = NewMouseTask();
    CApp::AddTask(mouse, true, false, true);
  }

  // Runs the screen modally in the shell's loop. Before each frame `frame`(n) may send events
  // through InputDispatch; after `frames` frames the run ends with result `timeout` unless the
  // screen ended it. Answers DoModal's result.
  uint8_t RunModal(CWidgetInterface& screen, int frames, std::function<void(int)> frame = {},
                   uint8_t timeout = 0) {
    int count = 0;
    CApp::FrameHook = [&] {
      ++count;
      if (frame) frame(count);
      if (count >= frames && !screen.m_bEndRequest) {
        screen.m_nResult = timeout;
        screen.m_bEndRequest = 1;
      }
    };
    uint8_t result = screen.DoModal();
    CApp::FrameHook = nullptr;
    return result;
  }

  // The back buffer's pixel at (x, y).
  uint32_t Pixel(int x, int y) {
    Vexagen::CDirectDrawSurface& back = Vexagen::BackBuffer;
    back.Lock(IMAGE_LOCK_READ, 0);
    uint16_t v = 0;
    std::memcpy(&v, back.PixelAddress(x, y), 2);
    back.UnlockAll();
    return v;
  }

  int displayWidth = 800;
  bool displayR5G6B5 = true;
  platform::ScriptedProcessor cpu;
  CMouseTask* mouse = nullptr;
  RecSoundSystem soundSystem{log};
  std::string folder;
};

}  // namespace uitest
