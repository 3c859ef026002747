// The wavgen tool: scores, the rendered notes, and the files it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ApcCommand.h"
#include "TestSupport.h"
#include "WavGen.h"

namespace {

using apctool::PcmSound;

TEST(WavGenScore, ParsesNotesFrequenciesAndRests) {
  std::vector<wavgen::Event> events;
  std::string error;
  // Spaces, a tab and a comma all separate events here. An event is pitch/milliseconds with an
  // optional level, which becomes 50 when left out.
  ASSERT_TRUE(wavgen::ParseScore(" A4/500, C#5/250/80\tr/100 261.5/20/0 Eb3/1 ", events, error))
      << error;
  ASSERT_EQ(events.size(), 5u);
  EXPECT_DOUBLE_EQ(events[0].hertz, 440.0);
  EXPECT_EQ(events[0].milliseconds, 500u);
  EXPECT_EQ(events[0].level, 50u);
  // Pitches are equal-tempered from A4 = 440 Hz. C#5 lies 4 semitones above, 440 * 2^(4/12) =
  // 554.365, and Eb3 lies 18 below, 440 * 2^(-18/12) = 155.563.
  EXPECT_NEAR(events[1].hertz, 554.365, 0.001);
  EXPECT_EQ(events[1].level, 80u);
  // A rest is stored as an event with a frequency of 0.
  EXPECT_EQ(events[2].hertz, 0.0);
  EXPECT_DOUBLE_EQ(events[3].hertz, 261.5);
  EXPECT_EQ(events[3].level, 0u);
  EXPECT_NEAR(events[4].hertz, 155.563, 0.001);

  // These mark the edges of the grammar: a duration is required and runs from 1 to 60000 ms, a
  // level may not exceed 100, a note needs its octave, and a fourth field is refused. The last
  // entry also exceeds what 32 bits can hold.
  const char* bad[] = {"",       "A4",     "A4/0",         "A4/60001", "A4/10/101",
                       "H4/10",  "A/10",   "A4/10/5/5",    "-3/10",    "1.2.3/10",
                       "A4/ten", "A44/10", "r/99999999999"};
  for (const char* score : bad) {
    EXPECT_FALSE(wavgen::ParseScore(score, events, error)) << score;
    EXPECT_FALSE(error.empty());
  }
}

TEST(WavGenRender, NotesHaveTheirLengthPitchAndLevel) {
  std::vector<wavgen::Event> events;
  std::string error;
  ASSERT_TRUE(wavgen::ParseScore("A4/1000/100 r/10 1000/100/25", events, error));
  PcmSound mono, stereo;
  ASSERT_TRUE(wavgen::Render(events, 22050, false, mono, error)) << error;
  ASSERT_TRUE(wavgen::Render(events, 22050, true, stereo, error)) << error;
  // Each event's length is rounded down to whole frames: at 22050 Hz, 1000 ms gives 22050, 10 ms
  // gives 220 (from 220.5) and 100 ms gives 2205.
  EXPECT_EQ(mono.Frames(), 22050u + 220 + 2205);
  EXPECT_EQ(stereo.Frames(), mono.Frames());
  EXPECT_EQ(stereo.channels, 2);
  // One second of A4: 440 rising zero crossings, a full-scale peak, ramps at both ends.
  int crossings = 0, peak = 0;
  for (size_t i = 1; i < 22050; ++i) {
    // Counts a step from below zero to zero or above, once per cycle. The wave's start has no
    // negative sample before it, hence the tolerance of 1.
    crossings += mono.samples[i - 1] < 0 && mono.samples[i] >= 0;
    peak = std::max(peak, std::abs(int(mono.samples[i])));
  }
  EXPECT_NEAR(crossings, 440, 1);
  EXPECT_GE(peak, 32700);
  EXPECT_EQ(mono.samples[0], 0);
  EXPECT_EQ(mono.samples[22049], 0);
  for (size_t i = 22050; i < 22050 + 220; ++i) EXPECT_EQ(mono.samples[i], 0);
  int quiet = 0;
  for (size_t i = 22050 + 220; i < mono.samples.size(); ++i)
    quiet = std::max(quiet, std::abs(int(mono.samples[i])));
  // Level 25 is a quarter of full scale: 32767 * 0.25 is about 8192.
  EXPECT_NEAR(quiet, 8192, 10);
  // The right channel lags: at the left's peak it crosses zero.
  EXPECT_EQ(stereo.samples[0], 0);
  // Stereo samples are interleaved, so frame 1000 occupies indices 2000 (left) and 2001 (right).
  EXPECT_NE(stereo.samples[2 * 1000], stereo.samples[2 * 1000 + 1]);

  EXPECT_FALSE(wavgen::Render(events, 4000, false, mono, error));  // rate out of range
  ASSERT_TRUE(wavgen::ParseScore("12000/10", events, error));
  // At 22050 Hz the highest pitch allowed is 11025 Hz, so 12000 parses but cannot be rendered.
  EXPECT_FALSE(wavgen::Render(events, 22050, false, mono, error));  // above half the rate
  // Ten rests of 60000 ms make exactly ten minutes, and the final 1 ms takes the score over the
  // limit. The leading spaces are skipped by the parser.
  ASSERT_TRUE(wavgen::ParseScore(std::string(20, ' ') +
                                     "r/60000 r/60000 r/60000 r/60000 r/60000 "
                                     "r/60000 r/60000 r/60000 r/60000 r/60000 r/1",
                                 events, error));
  EXPECT_FALSE(wavgen::Render(events, 8000, false, mono, error));  // longer than ten minutes
}

TEST(WavGenRender, PartsPlayTogetherMixedAndClipped) {
  std::vector<wavgen::Event> events;
  std::string error;
  PcmSound one, mixed;
  ASSERT_TRUE(wavgen::ParseScore("A4/100/30", events, error));
  ASSERT_TRUE(wavgen::Render(events, 22050, false, one, error));
  // A melody and a longer rest part: as long as the longest, the melody's samples unchanged.
  ASSERT_TRUE(wavgen::RenderScore("A4/100/30 | r/200", 22050, false, mixed, error)) << error;
  // The longer part decides: 200 ms at 22050 Hz is 4410 frames, and the melody is filled up with
  // silence.
  ASSERT_EQ(mixed.Frames(), 4410u);
  EXPECT_TRUE(std::equal(one.samples.begin(), one.samples.end(), mixed.samples.begin()));
  EXPECT_EQ(mixed.samples.back(), 0);
  // The same note twice is twice as loud; three times 40 % passes full scale and is clipped.
  ASSERT_TRUE(wavgen::RenderScore("A4/100/30|A4/100/30", 22050, true, mixed, error)) << error;
  EXPECT_EQ(mixed.channels, 2);
  int peak = 0;
  for (int16_t v : mixed.samples) peak = std::max(peak, std::abs(int(v)));
  // One part at level 30 peaks at about 32767 * 0.3 = 9830. Parts are added without being scaled
  // down, so two reach about 19660.
  EXPECT_NEAR(peak, 2 * 9830, 2);
  ASSERT_TRUE(wavgen::RenderScore("A4/100/40|A4/100/40|A4/100/40", 22050, false, mixed, error));
  peak = 0;
  for (int16_t v : mixed.samples) peak = std::max(peak, std::abs(int(v)));
  // Three parts at level 40 add up to 120 % of full scale. The sum is held at 32767; wrapping
  // round in 16 bits would distort the sound.
  EXPECT_EQ(peak, 32767);
  // A faulty part is named; an empty part is one.
  EXPECT_FALSE(wavgen::RenderScore("A4/100 | H9/100", 22050, false, mixed, error));
  // rfind with position 0 tests for a prefix, leaving the rest of the message open. Parts and
  // events are both numbered from 1.
  EXPECT_EQ(error.rfind("part 2: event 1 ", 0), 0u) << error;
  EXPECT_FALSE(wavgen::RenderScore("A4/100 |", 22050, false, mixed, error));
  EXPECT_EQ(error, "part 2: the score holds no event");
}

TEST(WavGenCommand, WritesAWavThatApcEncodes) {
  testsupport::TempDir tmp;
  const std::string wav = tmp / "voice.wav", apc = tmp / "voice.apc";
  EXPECT_EQ(wavgen::WavGenCommand({wav, "--rate", "11025", "--stereo", "C4/300 E4/300/70"}), 0);
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(apctool::LoadFile(wav, bytes, error)) << error;
  PcmSound sound;
  ASSERT_TRUE(apctool::ReadWav(bytes, sound, error)) << error;
  EXPECT_EQ(sound.rate, 11025u);
  EXPECT_EQ(sound.channels, 2);
  // Each note is cut to whole frames before they are joined: 300 ms at 11025 Hz is 3307.5, so two
  // notes give 6614 frames, not the 6615 of a single 600 ms note.
  EXPECT_EQ(sound.Frames(), 2u * 3307);
  EXPECT_EQ(apctool::ApcCommand({"encode", wav, apc}), 0);

  // Usage errors: 2, nothing written.
  const std::vector<std::vector<std::string>> usage = {{wav},
                                                       {tmp / "a.wav", "C4/x"},
                                                       {tmp / "b.wav", "--rate", "100", "C4/10"},
                                                       {tmp / "c.wav", "C4/1", "x"},
                                                       {tmp / "e.wav", "C4/10 | x"}};
  // A missing score, a malformed score or part, a rate of 100 and a surplus argument all count as
  // usage errors.
  for (const auto& args : usage) {
    EXPECT_EQ(wavgen::WavGenCommand(args), 2) << args.back();
  }
  EXPECT_FALSE(std::filesystem::exists(tmp.Path() / "a.wav"));
  // The score is well formed, but 5000 Hz lies above half of the 8000 Hz rate. Failing at the
  // rendering stage returns 1, which sets it apart from the 2 for usage errors.
  EXPECT_EQ(wavgen::WavGenCommand({tmp / "d.wav", "--rate", "8000", "5000/10"}), 1);
}

}  // namespace
