// The shell's sound service: the game's sound manager and its stream channels behind IAppSound,
// installed by default, fed with the [Sound] settings and committed after each frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ConfigFixture.h"
#include "Wav.h"
#include "app/AppSound.h"
#include "framework/Window.h"
#include "platform/audio/DirectSound.h"
#include "platform/backend/headless/NullAudio.h"
#include "sound/SndStream.h"
#include "sound/SoundMan.h"
#include "ui/widgets/WidgetSound.h"

namespace {

class AppSoundTest : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    // The program's window the device opens on: a token, as no window is drawn here.
    savedWindow = Vexagen::TheWindow;
    window = std::make_unique<Vexagen::CDirectDrawWindow>();
    window->m_hWnd = reinterpret_cast<platform::Window*>(&windowToken);
    platform::SetAudioOutput(std::make_unique<platform::NullAudioOutput>(false));
    UseDevices(false);
    SoundSettings() = CSoundSettings{};
  }
  void TearDown() override {
    CSndStream::Exit();
    CSoundMan::Terminate();
    SoundSettings() = CSoundSettings{};
    platform::SetAudioOutput(nullptr);
    platform::ResetSoundSystem(platform::DefaultSoundConfig());
    AppServices().sound = nullptr;
    window->m_hWnd = nullptr;
    window.reset();
    Vexagen::TheWindow = savedWindow;
    ConfigFixture::TearDown();
  }
  char windowToken = 0;
  std::unique_ptr<Vexagen::CDirectDrawWindow> window;
  Vexagen::CDirectDrawWindow* savedWindow = nullptr;
  // The machine's devices: the primary driver (with 3D hardware or not), then the null output.
  static void UseDevices(bool hardware3D) {
    platform::SoundSystemConfig config = platform::DefaultSoundConfig();
    config.devices[0].caps = platform::SoftwareDeviceCaps(hardware3D);
    platform::ResetSoundSystem(config);
  }
};

TEST_F(AppSoundTest, TheProgramUsesTheSoundManagerUnlessATestInstalledItsOwn) {
  AppServices().sound = nullptr;
  InstallSound();
  EXPECT_EQ(&AppSound(), &SoundManagerService());
  IAppSound own;
  AppServices().sound = &own;
  InstallSound();
  EXPECT_EQ(&AppSound(), &own);
}

TEST_F(AppSoundTest, StartUpAndShutdownDriveTheManagerAndTheChannels) {
  IAppSound& sound = SoundManagerService();
  ASSERT_TRUE(sound.Initialize(2.5f, 40.0f, 1.5f));
  EXPECT_FLOAT_EQ(CSoundMan::DefaultMinDistance(), 2.5f);
  EXPECT_FLOAT_EQ(CSoundMan::DefaultMaxDistance(), 40.0f);
  EXPECT_EQ(sound.DeviceNames(),
            (std::vector<std::string>{"Primary Sound Driver", "Null audio output"}));
  // Before a device is open the channels cannot start (the shell only traces it).
  EXPECT_FALSE(sound.InitializeStreams());
  ASSERT_TRUE(sound.OpenDevice(1, true));
  EXPECT_STREQ(CSoundMan::GetDeviceName(), "Null audio output");
  EXPECT_TRUE(CSoundMan::Is3D());
  sound.SetReverseStereo(true);
  EXPECT_TRUE(CSoundMan::ReverseStereo());
  ASSERT_TRUE(sound.InitializeStreams());
  EXPECT_TRUE(CSndStream::IsInitialized());
  EXPECT_TRUE(sound.InitializeStreams());  // a second call keeps the channels
  // Shutdown order: the channels, then the manager; both twice without harm.
  for (int pass = 0; pass < 2; ++pass) {
    sound.ReleaseStreams();
    EXPECT_FALSE(CSndStream::IsInitialized());
    sound.Terminate();
    EXPECT_FALSE(CSoundMan::IsInitialized());
    EXPECT_FALSE(CSoundMan::IsOpen());
  }
  // A restart after the shutdown (a card change) works again.
  ASSERT_TRUE(sound.Initialize(3.0f, 30.0f, 1.0f));
  ASSERT_TRUE(sound.OpenDevice(0, false));
  EXPECT_TRUE(sound.InitializeStreams());
}

TEST_F(AppSoundTest, WithoutADeviceNothingOpens) {
  platform::ResetSoundSystem(platform::DefaultSoundConfig("none"));
  IAppSound& sound = SoundManagerService();
  sound.Initialize(3.0f, 30.0f, 1.0f);
  EXPECT_TRUE(sound.DeviceNames().empty());
  EXPECT_FALSE(sound.OpenDevice(0, true));
  EXPECT_FALSE(sound.InitializeStreams());
  sound.Commit3D();  // nothing open: nothing to commit, no failure
  sound.ReleaseStreams();
  sound.Terminate();
  EXPECT_FALSE(CSoundMan::IsInitialized());
}

TEST_F(AppSoundTest, TheFramesListenerChangesAreCommitted) {
  UseDevices(true);  // hardware 3D: listener changes wait for the commit
  IAppSound& sound = SoundManagerService();
  ASSERT_TRUE(sound.Initialize(3.0f, 30.0f, 1.0f));
  ASSERT_TRUE(sound.OpenDevice(0, true));
  ASSERT_FALSE(CSoundMan::m_Emulated);
  ASSERT_TRUE(CSoundMan::ListenerRolloff(2.0f, false));
  platform::KeepSoundCalls(true);
  platform::TakeSoundCalls();
  sound.Commit3D();
  const std::vector<std::string> calls = platform::TakeSoundCalls();
  platform::KeepSoundCalls(false);
  ASSERT_FALSE(calls.empty());
  EXPECT_NE(calls.back().find("SetAllParameters"), std::string::npos) << calls.back();
}

TEST_F(AppSoundTest, TheScreensSoundsAreSessionsOfTheManager) {
  ui::SetSoundSystem(nullptr);
  InstallSound();
  ASSERT_EQ(ui::SoundSystem(), &ScreenSoundService());
  ui::ISoundSystem& screens = ScreenSoundService();
  EXPECT_FALSE(screens.IsOpen());
  apctool::PcmSound tick;
  tick.samples.assign(4410, 3000);
  const std::vector<uint8_t> wav = apctool::WriteWav(tick);
  tmp.Write("install/GAME/Sounds/click.wav", std::string(wav.begin(), wav.end()));
  IAppSound& sound = SoundManagerService();
  ASSERT_TRUE(sound.Initialize(3.0f, 30.0f, 1.0f));
  ASSERT_TRUE(sound.OpenDevice(0, false));
  ASSERT_TRUE(screens.IsOpen());

  std::unique_ptr<ui::ISoundSession> session = screens.CreateSession("Sounds\\");
  // The screens give all their sounds the id -1: each is removed by itself.
  ui::IWidgetSound* first = session->AddSound("click", -1);
  ui::IWidgetSound* second = session->AddSound("CLICK", -1);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(session->AddSound("absent", -1), nullptr);
  first->Play(1);
  first->SetVolume(50);
  second->Play(0);
  session->RemoveSound(second);
  session->RemoveSound(second);  // gone already: nothing happens
  session->RemoveSound(nullptr);
  EXPECT_TRUE(first->Stop());  // the first still played
  EXPECT_FALSE(first->Stop());
  session->RemoveSound(first);
  session.reset();
  sound.Terminate();
  EXPECT_FALSE(screens.IsOpen());

  // A test's own sound system is kept.
  struct Silent : ui::ISoundSystem {
    bool IsOpen() override { return false; }
    std::unique_ptr<ui::ISoundSession> CreateSession(const char*) override { return nullptr; }
  } own;
  ui::SetSoundSystem(&own);
  InstallSound();
  EXPECT_EQ(ui::SoundSystem(), &own);
  ui::SetSoundSystem(nullptr);
}

TEST_F(AppSoundTest, TheSoundSettingsFollowTheLoadedFile) {
  struct Case {
    const char* ini;
    CSoundSettings expected;
  };
  const Case cases[] = {
      {"", {100, 100, 100, 100, false}},
      {"[Sound]\r\nGeneral=80\r\nVoices=70\r\nMusique=50\r\nBruitage=30\r\nInversion=1\r\n",
       {80, 70, 50, 30, true}},
      {"[Sound]\r\nMusique=0\r\nInversion=0\r\n", {100, 100, 0, 100, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    SoundSettings() = CSoundSettings{1, 2, 3, 4, true};
    WriteIni(c.ini);
    CConfig::LoadConfig();
    const CSoundSettings& s = SoundSettings();
    EXPECT_EQ(s.General, c.expected.General);
    EXPECT_EQ(s.Voices, c.expected.Voices);
    EXPECT_EQ(s.Musique, c.expected.Musique);
    EXPECT_EQ(s.Bruitage, c.expected.Bruitage);
    EXPECT_EQ(s.Inversion, c.expected.Inversion);
  }
  // Back to the defaults with the configuration.
  CConfig::Reset();
  EXPECT_EQ(SoundSettings().Musique, 100);
  EXPECT_FALSE(SoundSettings().Inversion);
}

}  // namespace
