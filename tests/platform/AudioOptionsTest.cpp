// Choosing the sound output: --audio and --audio-capture, the fallback to the null output.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "TestSupport.h"
#include "platform/Clock.h"
#include "platform/Options.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/DirectSound.h"
#include "platform/backend/headless/NullAudio.h"

namespace {

using namespace platform;

// Parses with a map in place of the process environment, so the variables set on the host cannot
// change a result; a name absent from the map reads as unset.
OptionsResult Parse(const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& environment) {
  return ParseOptions(arguments, [&](const std::string& name) -> std::optional<std::string> {
    auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  });
}

class AudioOptionsTest : public ::testing::Test {
 protected:
  // The output, the sound system and the clock mode are global, so they are put back here for the
  // tests that follow.
  void TearDown() override {
    SetAudioOutput(nullptr);
    ResetSoundSystem(DefaultSoundConfig());
    SetClockMode(ClockMode::Real);
  }
};

struct FakeOutput : IAudioOutput {
  const char* Name() const override { return "fake"; }
};

TEST_F(AudioOptionsTest, OptionsNameTheOutputAndTheCapture) {
  // The command line wins over the environment: "none" is kept although the variable says "null".
  // The two options also cover both spellings, a separate value and one after an equals sign.
  OptionsResult r =
      Parse({"--audio", "none", "--audio-capture=out.wav"}, {{"WENDRIK_AUDIO", "null"}});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.audio, "none");
  EXPECT_EQ(r.options.audioCapture, "out.wav");
  EXPECT_EQ(Parse({}, {{"WENDRIK_AUDIO", "sdl"}}).options.audio, "sdl");
  EXPECT_EQ(Parse({"--audio", "loud"}, {}).error, "--audio expects sdl, null or none, not 'loud'");
  std::string help = OptionsHelp();
  for (const char* word : {"--audio OUT", "--audio-capture FILE", "WENDRIK_AUDIO=OUT"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

TEST_F(AudioOptionsTest, StartAudioChoosesAndFallsBack) {
  auto devices = [] { return CurrentSoundConfig().devices.size(); };
  struct Row {
    const char* name;
    bool headless;
    std::string audio;
    bool factoryWorks;
    const char* output;  // null: no output
    size_t devices;
    const char* message;
  };
  // An empty audio name means no choice was made: a headless run then takes the null output and a
  // windowed one the registered device. Only "none" leaves the run without an output, and with an
  // empty device list too.
  const Row rows[] = {
      {"headless default", true, "", true, "null", 2, ""},
      {"none", true, "none", true, nullptr, 0, ""},
      {"headless never opens the host's device", true, "sdl", true, "null", 2,
       "a headless run plays no sound on the host: the null sound output is used"},
      {"windowed default", false, "", true, "fake", 2, ""},
      {"windowed, the device cannot open", false, "sdl", false, "null", 2,
       "no sdl sound output (no device here): the null sound output is used"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Copied out of the row and captured by value, so the registered factory holds no reference
    // into this iteration.
    bool works = row.factoryWorks;
    RegisterAudioOutput(
        "sdl", [works](const Options&, std::string& error) -> std::unique_ptr<IAudioOutput> {
          if (!works) {
            error = "no device here";
            return nullptr;
          }
          return std::make_unique<FakeOutput>();
        });
    Options options;
    options.headless = row.headless;
    options.audio = row.audio;
    std::string message;
    // Falling back is not a failure: the returned error stays empty and the reason is given in
    // message.
    EXPECT_EQ(StartAudio(options, message), "");
    EXPECT_EQ(message, row.message);
    IAudioOutput* output = AudioOutput();
    if (row.output) {
      ASSERT_NE(output, nullptr);
      EXPECT_STREQ(output->Name(), row.output);
    } else {
      EXPECT_EQ(output, nullptr);
    }
    EXPECT_EQ(devices(), row.devices);
  }
}

TEST_F(AudioOptionsTest, TheCaptureIsAWavOfWhatWasMixed) {
  testsupport::TempDir dir;
  SetClockMode(ClockMode::Virtual);
  ResetVirtualClock(0);
  Options options;
  options.headless = true;
  options.audioCapture = dir / "run.wav";
  std::string message;
  ASSERT_EQ(StartAudio(options, message), "");
  for (int frame = 0; frame < 6; ++frame) ClockFramePresented();  // 100 ms
  // Drops the output before the file is read, so that the capture is finished and its header sizes
  // can be checked.
  SetAudioOutput(nullptr);
  std::string wav = testsupport::ReadFileBytes(options.audioCapture);
  // 100 ms at 22050 Hz is 2205 frames of 4 bytes, after a 44-byte header. The RIFF size leaves out
  // its own first 8 bytes, hence 36 plus the data.
  ASSERT_EQ(wav.size(), 44u + 2205 * 4);
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, wav.data() + at, 4);
    return v;
  };
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(4), 36u + 2205 * 4);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(24), 22050u);
  // Bytes per second: 22050 frames of 4 bytes.
  EXPECT_EQ(u32(28), 88200u);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(u32(40), 2205u * 4);

  // The folder does not exist, so the capture file cannot be opened; this is reported as an error,
  // unlike the fallbacks above.
  options.audioCapture = dir / "no-such-folder/run.wav";
  EXPECT_NE(StartAudio(options, message), "");
  EXPECT_NE(AudioOutput(), nullptr);  // the run goes on with the null output
}

}  // namespace
