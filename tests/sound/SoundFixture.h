#pragma once
// The sound manager on the null output and the virtual clock, with the trace captured in the
// test's own folder; drive C is the host's root, so files are named by their host paths.
#include <gtest/gtest.h>

#include <string>

#include "../common/TraceCapture.h"
#include "DiskFixture.h"
#include "TestSupport.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/audio/DirectSound.h"
#include "platform/backend/headless/NullAudio.h"
#include "sound/SndStream.h"
#include "sound/SoundMan.h"

inline char soundWindowToken;
inline platform::Window* const kWindow = reinterpret_cast<platform::Window*>(&soundWindowToken);

class SoundFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClockMode(platform::ClockMode::Virtual);
    platform::ResetVirtualClock(0);
    platform::ResetSoundSystem(Config(false));
    auto output = std::make_unique<platform::NullAudioOutput>(true);
    null = output.get();
    platform::SetAudioOutput(std::move(output));
    platform::TakeBoxRecords();
    SoundSettings() = CSoundSettings{};
    folder = (tmp.Path() / "Sounds").string() + "/";
    trace.Take();
  }
  void TearDown() override {
    CSoundMan::Terminate();
    SoundSettings() = CSoundSettings{};
    platform::SetAudioOutput(nullptr);
    platform::ResetSoundSystem(platform::DefaultSoundConfig());
    platform::SetClockMode(platform::ClockMode::Real);
  }
  // The machine's devices: the primary driver first, with 3D hardware or without.
  static platform::SoundSystemConfig Config(bool hardware3D) {
    platform::SoundSystemConfig config = platform::DefaultSoundConfig();
    config.devices[0].caps = platform::SoftwareDeviceCaps(hardware3D);
    return config;
  }
  void Open(bool want3D, bool hardware3D = false) {
    CSoundMan::Terminate();
    platform::ResetSoundSystem(Config(hardware3D));
    ASSERT_TRUE(CSoundMan::Initialize(3.0f, 30.0f, 1.0f));
    ASSERT_TRUE(CSoundMan::OpenDevice(kWindow, 0, want3D));
    trace.Take();
  }
  // The trace since the last call, without the lines every file open writes.
  std::string Warnings() {
    std::string all = trace.Take(), out;
    size_t at = 0;
    while (at < all.size()) {
      size_t end = all.find("\r\n", at);
      end = end == std::string::npos ? all.size() : end + 2;
      std::string line = all.substr(at, end - at);
      const bool opened = line.rfind("-- ok --", 0) == 0 || line.rfind(
                                                                "** \xE9"
                                                                "chec **",
                                                                0) == 0;
      if (!opened) out += line;
      at = end;
    }
    return out;
  }
  static void Advance(unsigned ms) { platform::AdvanceVirtualClock(uint64_t(ms) * 1000); }
  static SoundManager* Library() { return CSoundMan::GetSoundManager(); }

  testsupport::TempDir tmp;
  testsupport::QuietPlatform quiet;
  HostPathsOnDriveC drive;
  TraceCapture trace{tmp};
  platform::NullAudioOutput* null = nullptr;
  std::string folder;
};
