#pragma once
// Recording fakes of the shell's neighbours, a recording task, and a fixture that puts the shell's
// global state back between tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DiskFixture.h"
#include "TestSupport.h"
#include "app/App.h"
#include "app/AppCallbacks.h"
#include "app/AppServices.h"
#include "app/Config.h"
#include "common/File.h"
#include "common/Log.h"
#include "framework/Application.h"
#include "framework/GTask.h"
#include "image/Image.h"
#include "image/PixelFormat.h"
#include "platform/Clock.h"
#include "platform/Registry.h"

// What happened, in order, across every fake and task of a test.
using EventLog = std::vector<std::string>;

// A task that records its calls and answers from functions the test sets.
class CRecTask : public GTask {
 public:
  CRecTask(EventLog& log, const char* name, int32_t id, int32_t priority, int32_t renderPriority)
      : GTask(name, id, priority, renderPriority), m_log(log), m_label(name ? name : "?") {}
  ~CRecTask() override { m_log.push_back("delete " + m_label); }

  bool Init() override {
    m_log.push_back("Init " + m_label);
    return init;
  }
  int Run() override {
    m_log.push_back("Run " + m_label);
    // A copy: the task may delete itself, and the function with it, while it runs.
    std::function<int()> call = run;
    return call ? call() : 1;
  }
  bool Render() override {
    m_log.push_back("Render " + m_label);
    std::function<bool()> call = render;
    return call ? call() : true;
  }
  bool OnActivate(bool active) override {
    m_log.push_back("Activate " + m_label + (active ? " 1" : " 0"));
    return false;
  }
  bool OnKeyUp(int key, int character, uint32_t modifiers) override {
    return Input("KeyUp", key, character, modifiers);
  }
  bool OnKeyDown(int key, int character, uint32_t modifiers) override {
    return Input("KeyDown", key, character, modifiers);
  }
  bool OnLButtonDown(int x, int y, uint32_t m) override { return Input("LDown", x, y, m); }
  bool OnMButtonDown(int x, int y, uint32_t m) override { return Input("MDown", x, y, m); }
  bool OnRButtonDown(int x, int y, uint32_t m) override { return Input("RDown", x, y, m); }
  bool OnLButtonUp(int x, int y, uint32_t m) override { return Input("LUp", x, y, m); }
  bool OnMButtonUp(int x, int y, uint32_t m) override { return Input("MUp", x, y, m); }
  bool OnRButtonUp(int x, int y, uint32_t m) override { return Input("RUp", x, y, m); }
  bool OnMouseMove(int x, int y, uint32_t m) override { return Input("Move", x, y, m); }

  bool init = true;
  bool usesInput = true;
  std::function<int()> run;
  std::function<bool()> render;

 private:
  bool Input(const char* what, int a, int b, uint32_t modifiers) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %s %d %d 0x%X", m_label.c_str(), what, a, b, modifiers);
    m_log.push_back(text);
    return usesInput;
  }
  EventLog& m_log;
  std::string m_label;
};

class FakeFade : public IFade16 {
 public:
  explicit FakeFade(EventLog& log) : m_log(log) {}
  void SetFadeToColor(int milliseconds, bool levels63, uint32_t colour) override {
    m_log.push_back("FadeToColor " + std::to_string(milliseconds) + " " + std::to_string(levels63) +
                    " " + std::to_string(colour));
  }
  void SetFade(int milliseconds, bool levels63) override {
    m_log.push_back("Fade " + std::to_string(milliseconds) + " " + std::to_string(levels63));
  }
  bool Step(CImage& target, CImage* from, CImage* to) override {
    m_log.push_back(std::string("FadeStep locked=") + (target.IsLocked() ? "1" : "0") +
                    (from ? " from" : "") + (to ? " to" : ""));
    return ++m_steps < 3;
  }

 private:
  EventLog& m_log;
  int m_steps = 0;
};

class FakeDisplay : public IAppDisplay {
 public:
  explicit FakeDisplay(EventLog& log) : m_log(log) { Resize(640, 480); }
  bool Exists() override { return exists; }
  bool IsReady() override { return ready; }
  int Width() override { return int(back.Width()); }
  int Height() override { return int(back.Height()); }
  int Mode() override { return mode; }
  std::string DriverName() override { return driver; }
  const CPixelFormat& PixelFormat() override { return format; }
  CImage& BackBuffer() override { return back; }
  void Present() override {
    ++presents;
    frameIndex = (frameIndex + 1) % 2;
    m_log.push_back("Present");
  }
  void Clear(uint32_t colour) override {
    m_log.push_back("Clear " + std::to_string(colour));
    IAppDisplay::Clear(colour);
  }
  bool Open(const char* name, int width, int height, bool fullScreen, const char* title, int one,
            int openMode) override {
    char text[160];
    std::snprintf(text, sizeof text, "Open %s %dx%d full=%d \"%s\" %d mode=%d", name, width, height,
                  fullScreen, title, one, openMode);
    m_log.push_back(text);
    if (!openSucceeds) return false;
    driver = name;
    mode = openMode;
    Resize(width, height);
    return true;
  }
  void MarkClosed() override { m_log.push_back("MarkClosed"); }
  void SetWindowIconBig() override { m_log.push_back("IconBig"); }
  std::unique_ptr<IFade16> CreateFade16(bool r5g6b5) override {
    m_log.push_back(std::string("CreateFade16 ") + (r5g6b5 ? "1" : "0"));
    return withFade ? std::make_unique<FakeFade>(m_log) : nullptr;
  }
  void Resize(int width, int height) { back.Create(width, height, format, 0, 1); }

  bool exists = true;
  bool ready = true;
  bool openSucceeds = true;
  bool withFade = false;
  int mode = 0;
  int presents = 0;
  int frameIndex = 0;
  std::string driver = "display";
  CPixelFormat format{PFID_R5G5B5};
  CMipImage back;

 private:
  EventLog& m_log;
};

// A video: records its calls; the names in `missing` cannot be opened.
class FakeMovie : public IAppMovie {
 public:
  FakeMovie(EventLog& log, const std::set<std::string>& missing) : m_log(log), m_missing(missing) {}
  ~FakeMovie() override { m_log.push_back("Movie delete"); }
  bool Init(const char* folder, const char* name, uint32_t flags, const char* catalogFolder,
            const char* subtitleFolder, const char* fontName, int fontSize, int parameter,
            int subtitlesOn) override {
    char text[512];
    std::snprintf(text, sizeof text, "Movie Init %s %s 0x%X %s %s %s %d %d %d", folder, name, flags,
                  catalogFolder, subtitleFolder, fontName, fontSize, parameter, subtitlesOn);
    m_log.push_back(text);
    return m_missing.count(name) == 0;
  }
  void Run() override { m_log.push_back("Movie Run"); }
  void Close() override { m_log.push_back("Movie Close"); }

 private:
  EventLog& m_log;
  const std::set<std::string>& m_missing;
};

// The video player: records each player made.
class FakeVideo : public IAppVideo {
 public:
  explicit FakeVideo(EventLog& log) : m_log(log) {}
  std::unique_ptr<IAppMovie> CreatePlayer(int w, int h, int w2, int h2) override {
    m_log.push_back("Player " + std::to_string(w) + "x" + std::to_string(h) + " " +
                    std::to_string(w2) + "x" + std::to_string(h2));
    return std::make_unique<FakeMovie>(m_log, missing);
  }
  std::set<std::string> missing;

 private:
  EventLog& m_log;
};

// The sound manager: its answers are set by the test; every call is recorded.
class FakeSound : public IAppSound {
 public:
  explicit FakeSound(EventLog& log) : m_log(log) {}
  bool Initialize(float minDistance, float maxDistance, float rolloff) override {
    char text[96];
    std::snprintf(text, sizeof text, "SoundInitialize %.2f %.2f %.2f", minDistance, maxDistance,
                  rolloff);
    m_log.push_back(text);
    return initializes;
  }
  std::vector<std::string> DeviceNames() override { return devices; }
  bool OpenDevice(int index, bool threeD) override {
    m_log.push_back("OpenDevice " + std::to_string(index) + (threeD ? " 3D" : ""));
    return opens;
  }
  void SetReverseStereo(bool reverse) override {
    m_log.push_back(std::string("SetReverseStereo ") + (reverse ? "1" : "0"));
  }
  bool InitializeStreams() override {
    m_log.push_back("StreamInitialize");
    return streams;
  }
  void ReleaseStreams() override { m_log.push_back("StreamRelease"); }
  void Terminate() override { m_log.push_back("SoundTerminate"); }

  bool initializes = true;
  bool opens = true;
  bool streams = true;
  std::vector<std::string> devices{"Primary", "Second"};

 private:
  EventLog& m_log;
};

class FakeGestionInt : public IGestionInt {
 public:
  explicit FakeGestionInt(EventLog& log) : m_log(log) {}
  void OnResolutionChange(int code, const CPixelFormat& format) override {
    m_log.push_back("OnResolutionChange " + std::to_string(code) + " " +
                    std::to_string(format.GetId()));
  }
  bool Init(const char* folder, const char* extension, const char* folder2, const char* catalogFile,
            const char* fontName, int fontSize) override {
    m_log.push_back(std::string("GestionInt Init ") + folder + " " + extension + " " + folder2 +
                    " " + catalogFile + " " + fontName + " " + std::to_string(fontSize));
    return true;
  }
  void SetRightToLeft(bool on) override {
    m_log.push_back(std::string("SetRightToLeft ") + (on ? "1" : "0"));
  }
  void Exit() override { m_log.push_back("GestionInt Exit"); }

 private:
  EventLog& m_log;
};

// Full-screen picture tasks: recording tasks named "Cover"; each creation is logged with its
// folder, name and flags (fade, end on click, end when done, redraw as four digits).
class CoverScreens : public IScreenTasks {
 public:
  explicit CoverScreens(EventLog& log) : m_log(log) {}
  GTask* Create(const char* folder, const char* name, bool fade, bool endOnClick, bool endWhenDone,
                bool redraw) override {
    m_log.push_back(std::string("Screen ") + folder + " " + name + " " + std::to_string(fade) +
                    std::to_string(endOnClick) + std::to_string(endWhenDone) +
                    std::to_string(redraw));
    return new CRecTask(m_log, "Cover", -1, 100, 100);
  }

 private:
  EventLog& m_log;
};

// The home sequencer: a modal task that ends at its first run with the given choice.
class FakeAccueil : public IAccueil {
 public:
  FakeAccueil(EventLog& log, int choice, int user, int second, int slot)
      : m_log(log), m_choice(choice), m_user(user), m_second(second), m_slot(slot) {}
  int RunModal() override {
    CRecTask task(m_log, "Accueil", -1, 100, 100);
    task.run = [&] {
      task.m_nResult = uint8_t(m_choice);
      task.m_bEndRequest = 1;
      return 1;
    };
    return CApp::AddTask(&task, false, true, false);
  }
  int ChosenUser() override { return m_user; }
  int SecondUser() override { return m_second; }
  int ChosenSlot() override { return m_slot; }

 private:
  EventLog& m_log;
  int m_choice, m_user, m_second, m_slot;
};

class FakeGameFactory : public IGameFactory {
 public:
  explicit FakeGameFactory(EventLog& log) : m_log(log) {}
  GTask* CreateNewGame(const CNewGameArgs& a) override {
    char text[160];
    std::snprintf(text, sizeof text,
                  "NewGame shadowSize=%d quest=%d chapter=%d shadow=%d "
                  "warp=%d bilinear=%d intro=%d movies=%d lightSoft=%d",
                  a.shadowSize, a.startQuest, a.startChapter, a.shadow, a.warpCache, a.softBilinear,
                  a.intro, a.moviesVolume, a.lightSoft);
    m_log.push_back(text);
    return MakeGame();
  }
  GTask* CreateRestoredGame(const CRestoreGameArgs& a) override {
    char text[160];
    std::snprintf(text, sizeof text,
                  "RestoreGame slot=%d auto=%d shadow=%d shadowSize=%d "
                  "warp=%d bilinear=%d movies=%d lightSoft=%d",
                  a.slot, a.autoSave, a.shadow, a.shadowSize, a.warpCache, a.softBilinear,
                  a.moviesVolume, a.lightSoft);
    m_log.push_back(text);
    return MakeGame();
  }
  std::unique_ptr<IAccueil> CreateAccueil(int user) override {
    m_log.push_back("CAccueil " + std::to_string(user));
    if (choice < 0) return nullptr;
    return std::make_unique<FakeAccueil>(m_log, choice, chosenUser, secondUser, chosenSlot);
  }

  bool gameInit = true;
  int choice = 2;
  int chosenUser = 3;
  int secondUser = 5;
  int chosenSlot = 7;

 private:
  GTask* MakeGame() {
    auto* game = new CRecTask(m_log, "Game", 1, 100, 100);
    game->init = gameInit;
    return game;
  }
  EventLog& m_log;
};

// Input that never changes; the modal loop's reading does nothing.
class NullInput : public IInputSource {
 public:
  bool IsKeyDown(int) override { return false; }
  int LastKeyCode() override { return 0; }
  int LastKeyCharacter() override { return 0; }
  int MouseX() override { return 0; }
  int MouseY() override { return 0; }
  uint32_t MouseButtons() override { return 0; }
  uint32_t MouseButtonsChanged() override { return 0; }
  void SetMouseSensitivity(float, float) override {}
  void InstallHooks(const Hooks&) override {}
  void Dispatch() override {}
};

// Puts the shell's state back before and after each test; installs the fakes; traces into the
// test's folder.
class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShell();
    clockMode = platform::GetClockMode();
    platform::SetClockMode(platform::ClockMode::Virtual);
    platform::ResetVirtualClock(1000000);
    CAppServices& services = AppServices();
    // No game factory unless a test asks for the front end: the task tests see only their tasks.
    services = CAppServices{};
    services.display = &display;
    services.sound = &sound;
    services.gestionInt = &gestionInt;
    // The settings: a flat installation in the test's folder, with its own registry.
    platform::SetRegistryFile(dir.Path() / "registry.txt");
    CConfig::Reset();
    CConfig::InstallPath = GameFolder("").c_str();
    std::filesystem::create_directories(dir.Path() / "System");
    Vexagen::SetExitCallback(Vexagen::CApplicationCallback());
    SetInputSource(&nullInput);
    if (TraceFile.IsOpen()) TraceFile.Close();
    ASSERT_TRUE(OpenTraceFile((dir / "trace.txt").c_str()));
    traceStart = dir.Read("trace.txt").size();
  }
  void TearDown() override {
    ResetShell();
    CConfig::Reset();
    platform::SetRegistryFile("");
    AppServices() = CAppServices{};
    platform::SetClockMode(clockMode);
    if (TraceFile.IsOpen()) TraceFile.Close();
    Vexagen::SetExitCallback(Vexagen::CFunctionCallback<Vexagen::CApplication&>(OnAppExit));
  }

  // Deletes every task left in the lists and clears the shell's state.
  static void ResetShell() {
    while (CNode* node = CApp::ModalStack.GetHead()) CApp::ModalStack.Remove(node);
    while (CNode* node = CApp::TaskList.GetHead()) {
      CApp::TaskList.Remove(node);
      delete node;
    }
    CApp::RenderList.DeleteAll();
    CApp::DiscLocked = 0;
    CApp::AppActive = 1;
    CApp::FrameRate = 0;
    CApp::CurrentUser = 1;
    CApp::GameUser = 1;
    CApp::FrameHook = nullptr;
    ShowFrameRate = 0;
    InputBlocked = 0;
    NextTaskId = 20;
    SetInputSource(nullptr);
  }

  // The game's name of a folder below the test's folder ("" the folder itself), with its
  // trailing backslash.
  std::string GameFolder(const std::string& name) {
    std::string path = "C:" + (name.empty() ? dir.Path() : dir.Path() / name).string() + "/";
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
  // A copy of an installation (the built sample) as the game's installation, drive C:, with its
  // settings read, the trace left to the test's own file, for user 1 with the disc found.
  void InstallCopy(const std::filesystem::path& installation) {
    std::filesystem::copy(installation, dir.Path() / "inst",
                          std::filesystem::copy_options::recursive);
    CFile::ClearRoots();
    const std::string root = GameFolder("inst");
    CConfig::InstallPath = root.c_str();
    CFile::AddRoot(root.c_str());
    std::string settings = dir.Read("inst/System/WENDRIK.INI");
    for (size_t at; (at = settings.find("TracesFiles=1")) != std::string::npos;)
      settings.replace(at, 13, "TracesFiles=0");
    dir.Write("inst/System/WENDRIK.INI", settings);
    CConfig::LoadConfig();
    CConfig::CurrentUser = 1;
    CApp::DiscLocked = 0;
  }
  // The settings file of the installation, read into the configuration; the trace of the
  // reading is left out of Traced().
  void Ini(const std::string& text) {
    dir.Write("System/WENDRIK.INI", text);
    CConfig::LoadConfig();
    traceStart = dir.Read("trace.txt").size();
  }

  // The trace lines written since the test began. A trace only grows while a test runs and the
  // game tests ask for it after every frame of thousands, so each call reads only what was
  // appended since the one before (the whole file again when it is shorter than what was read).
  const std::string& Traced() {
    std::ifstream in(dir.Path() / "trace.txt", std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : 0;
    if (size < std::streamoff(traceRead.size()) || tracedFrom != traceStart) {
      traceRead.clear();
      traced.clear();
      tracedFrom = traceStart;
    }
    if (size > std::streamoff(traceRead.size())) {
      std::string more(size_t(size) - traceRead.size(), '\0');
      in.seekg(std::streamoff(traceRead.size()));
      in.read(more.data(), std::streamsize(more.size()));
      more.resize(size_t(in.gcount()));
      // The part of the new bytes past traceStart.
      const size_t skip = traceStart > traceRead.size() ? traceStart - traceRead.size() : 0;
      if (skip < more.size()) traced.append(more, skip, std::string::npos);
      traceRead += more;
    }
    return traced;
  }

  // A recording task added asynchronously.
  CRecTask* Add(const char* name, int32_t priority, int32_t renderPriority, bool super = false,
                int32_t id = -1) {
    auto* task = new CRecTask(log, name, id, priority, renderPriority);
    EXPECT_TRUE(CApp::AddTask(task, super, false, false));
    return task;
  }

  void RunFrame() {
    Vexagen::CTimer timer;
    CApp::Run(timer);
  }

  // The events that begin with one of the prefixes, in order.
  std::vector<std::string> Only(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> out;
    for (const std::string& e : log)
      for (const char* p : prefixes)
        if (e.rfind(p, 0) == 0) {
          out.push_back(e);
          break;
        }
    return out;
  }

  HostPathsOnDriveC hostPaths;  // the trace file is named by its host path
  testsupport::TempDir dir;
  testsupport::QuietPlatform quiet;
  size_t traceStart = 0;
  // The trace file as read so far, and its part from traceStart (taken from tracedFrom).
  std::string traceRead, traced;
  size_t tracedFrom = 0;
  platform::ClockMode clockMode = platform::ClockMode::Real;
  EventLog log;
  NullInput nullInput;
  FakeDisplay display{log};
  FakeSound sound{log};
  FakeGestionInt gestionInt{log};
  FakeGameFactory game{log};
};
