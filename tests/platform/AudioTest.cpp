// The sound stand-in on the null output: buffers, cursors, the mixer's arithmetic, devices.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/Clock.h"
#include "platform/DirectXVersion.h"
#include "platform/audio/AudioFaults.h"
#include "platform/audio/DirectSound.h"
#include "platform/backend/headless/NullAudio.h"

namespace {

using namespace platform;

// Only the address is used, as a window that is not null; SetCooperativeLevel refuses a null one
// with DSERR_INVALIDPARAM.
char windowToken;
Window* const kWindow = reinterpret_cast<Window*>(&windowToken);

// Reinterprets bytes as 16-bit samples by copying, which avoids any alignment demand on the byte
// vector. An odd last byte would be dropped.
std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

// Runs the sound system on a virtual clock, so time passes only through Advance and the number of
// captured frames is exact. The members are public because the rows of BufferBehaviours reach them
// through a PlatformAudioTest&, which protected access from a derived test class would not allow.
class PlatformAudioTest : public ::testing::Test {
 public:
  void SetUp() override {
    SetClockMode(ClockMode::Virtual);
    ResetVirtualClock(0);
    ResetSoundSystem(DefaultSoundConfig());
    auto output = std::make_unique<NullAudioOutput>(true);
    // A plain pointer is kept for TakeCaptured before ownership moves to the sound system; it is
    // valid only until the output is replaced or dropped.
    null = output.get();
    SetAudioOutput(std::move(output));
    ASSERT_EQ(DirectSoundCreate(nullptr, ds), DS_OK);
    ASSERT_EQ(ds->SetCooperativeLevel(kWindow, DSSCL_EXCLUSIVE), DS_OK);
  }
  void TearDown() override {
    SetAudioOutput(nullptr);
    ResetSoundSystem(DefaultSoundConfig());
    SetClockMode(ClockMode::Real);
  }

  // A buffer of the format holding `bytes` (every control but 3D).
  SoundBufferPtr Buffer(const WaveFormatEx& format, const std::vector<uint8_t>& bytes,
                        uint32_t extraFlags = 0) {
    DSBufferDesc desc;
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY |
                   DSBCAPS_GETCURRENTPOSITION2 | extraFlags;
    desc.dwBufferBytes = uint32_t(bytes.size());
    desc.lpwfxFormat = &format;
    SoundBufferPtr b;
    EXPECT_EQ(ds->CreateSoundBuffer(desc, b), DS_OK);
    if (b) Write(b, 0, bytes);
    return b;
  }
  // A range running past the buffer's end comes back as two portions, so the bytes are split at
  // n1. Without a wrap n2 is 0 and p2 must not be used.
  void Write(const SoundBufferPtr& b, uint32_t offset, const std::vector<uint8_t>& bytes) {
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(b->Lock(offset, uint32_t(bytes.size()), &p1, &n1, &p2, &n2, 0), DS_OK);
    std::memcpy(p1, bytes.data(), n1);
    if (n2) std::memcpy(p2, bytes.data() + n1, n2);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  }
  // Frames of 16-bit stereo with distinct values: frame i is (i * 7 - 3000, 2000 - i * 5).
  static std::vector<uint8_t> Ramp(uint32_t frames) {
    // For the 1000 frames used at most, the last frame is (3993, -2995), so no value overflows 16
    // bits.
    std::vector<int16_t> s;
    for (uint32_t i = 0; i < frames; ++i) {
      s.push_back(int16_t(int(i) * 7 - 3000));
      s.push_back(int16_t(2000 - int(i) * 5));
    }
    std::vector<uint8_t> bytes(s.size() * 2);
    std::memcpy(bytes.data(), s.data(), bytes.size());
    return bytes;
  }
  // The clock counts microseconds; widening before the multiplication keeps long steps from
  // overflowing.
  static void Advance(unsigned ms) { AdvanceVirtualClock(uint64_t(ms) * 1000); }
  // The play position in bytes, not frames: a frame of 16-bit stereo counts 4.
  uint32_t Cursor(const SoundBufferPtr& b) {
    uint32_t play = 0, write = 0;
    EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    return play;
  }
  uint32_t Status(const SoundBufferPtr& b) {
    uint32_t status = 0;
    EXPECT_EQ(b->GetStatus(&status), DS_OK);
    return status;
  }

  NullAudioOutput* null = nullptr;
  DirectSoundPtr ds;
};

// ---------------------------------------------------------------------------------------------
// Buffer behaviours, each as a script of calls and what the capture and the cursor show.

TEST_F(PlatformAudioTest, BufferBehaviours) {
  const WaveFormatEx f = PcmFormat(22050, 16, 2);
  const std::vector<uint8_t> data = Ramp(1000);  // 4000 bytes
  std::vector<uint8_t> silence(4000, 0);
  struct Row {
    const char* name;
    std::function<void(PlatformAudioTest&, const SoundBufferPtr&)> run;
  };
  const Row rows[] = {
      {"a one-shot stops at its end and stands at 0",
       [&](PlatformAudioTest& t, const SoundBufferPtr& b) {
         ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
         EXPECT_EQ(t.Status(b), DSBSTATUS_PLAYING);
         // 100 ms outlasts the 1000 frames, so the capture holds the sound once and then 1205
         // frames of silence.
         Advance(100);  // 2205 frames
         EXPECT_EQ(t.Status(b), 0u);
         EXPECT_EQ(t.Cursor(b), 0u);
         std::vector<uint8_t> got = t.null->TakeCaptured();
         ASSERT_EQ(got.size(), 2205u * 4);
         EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
         EXPECT_TRUE(std::all_of(got.begin() + 4000, got.end(), [](uint8_t v) { return !v; }));
       }},
      {"a looping buffer wraps and keeps playing",
       [&](PlatformAudioTest& t, const SoundBufferPtr& b) {
         ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
         Advance(100);
         EXPECT_EQ(t.Status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
         // 2205 frames played over a buffer of 1000 wrap twice and leave the cursor at frame 205.
         EXPECT_EQ(t.Cursor(b), 205u * 4);
         std::vector<uint8_t> got = t.null->TakeCaptured();
         ASSERT_EQ(got.size(), 2205u * 4);
         for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], data[i % 4000]) << i;
       }},
      {"Stop keeps the cursor and Play resumes there",
       [&](PlatformAudioTest& t, const SoundBufferPtr& b) {
         ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
         Advance(10);  // 220 frames
         ASSERT_EQ(b->Stop(), DS_OK);
         EXPECT_EQ(t.Cursor(b), 220u * 4);
         Advance(10);
         EXPECT_EQ(t.Cursor(b), 220u * 4);
         ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
         Advance(10);
         EXPECT_EQ(t.Cursor(b), 440u * 4);
         std::vector<uint8_t> got = t.null->TakeCaptured();
         // 10 ms is 220.5 frames and the fraction carries over, so the output stands at 220, 441
         // and 661 frames after the three steps. The capture is therefore 220 frames of sound, 221
         // of silence while stopped, and 220 more that start at byte 880 of the data.
         ASSERT_EQ(got.size(), 661u * 4);
         EXPECT_TRUE(std::equal(got.begin(), got.begin() + 880, data.begin()));
         EXPECT_TRUE(std::equal(got.begin() + 441 * 4, got.end(), data.begin() + 880));
       }},
      {"a Lock across the end gives two portions, both committed at Unlock",
       [&](PlatformAudioTest& t, const SoundBufferPtr& b) {
         void *p1, *p2;
         uint32_t n1, n2;
         // 3000 + 2000 passes the end at 4000, so the first portion covers bytes 3000..3999 and
         // the second bytes 0..999.
         ASSERT_EQ(b->Lock(3000, 2000, &p1, &n1, &p2, &n2, 0), DS_OK);
         EXPECT_EQ(n1, 1000u);
         EXPECT_EQ(n2, 1000u);
         ASSERT_NE(p2, nullptr);
         // The portions show what the buffer held.
         EXPECT_EQ(std::memcmp(p1, data.data() + 3000, 1000), 0);
         EXPECT_EQ(std::memcmp(p2, data.data(), 1000), 0);
         std::memset(p1, 0x11, n1);
         std::memset(p2, 0x22, n2);
         // Nothing reaches the samples before Unlock.
         ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
         // 5 ms plays 110 frames, or 440 bytes, all within the range the second portion is to
         // overwrite; hearing the old data there shows that the locked memory is not yet the
         // buffer's.
         Advance(5);
         std::vector<uint8_t> early = t.null->TakeCaptured();
         EXPECT_TRUE(std::equal(early.begin(), early.end(), data.begin()));
         ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
         ASSERT_EQ(b->Stop(), DS_OK);
         // Stop keeps the cursor, so it is moved back by hand to hear the buffer from its first
         // byte.
         ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
         ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
         // 1000 frames need about 45.4 ms, so 50 ms is enough to hear the whole buffer.
         Advance(50);
         std::vector<uint8_t> got = t.null->TakeCaptured();
         EXPECT_TRUE(
             std::all_of(got.begin(), got.begin() + 1000, [](uint8_t v) { return v == 0x22; }));
         EXPECT_TRUE(std::equal(got.begin() + 1000, got.begin() + 3000, data.begin() + 1000));
         EXPECT_TRUE(std::all_of(got.begin() + 3000, got.begin() + 4000,
                                 [](uint8_t v) { return v == 0x11; }));
       }},
      {"a lost buffer answers BUFFERLOST until Restore",
       [&](PlatformAudioTest& t, const SoundBufferPtr& b) {
         // The fault hits only the first Lock, but the buffer stays lost afterwards: the second
         // Lock and Play fail without a fault of their own until Restore is called.
         InjectAudioFault(AudioCall::Lock, 1, DSERR_BUFFERLOST);
         void *p1, *p2;
         uint32_t n1, n2;
         EXPECT_EQ(b->Lock(0, 100, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
         EXPECT_EQ(t.Status(b), DSBSTATUS_BUFFERLOST);
         EXPECT_EQ(b->Lock(0, 100, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
         EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
         ASSERT_EQ(b->Restore(), DS_OK);
         EXPECT_EQ(t.Status(b), 0u);
         ASSERT_EQ(b->Lock(0, 100, &p1, &n1, &p2, &n2, 0), DS_OK);
         EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
         EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a new device and a clock back at 0. The expected frame counts depend on this,
    // as a fraction of a frame left by an earlier row would turn 220 into 221.
    TearDown();
    SetUp();
    SoundBufferPtr b = Buffer(f, data);
    ASSERT_TRUE(b);
    // Empties the capture, so that what the row takes begins with its own first step.
    null->TakeCaptured();
    row.run(*this, b);
  }
}

// ---------------------------------------------------------------------------------------------
// The mixer's arithmetic.

TEST_F(PlatformAudioTest, ZeroDecibelsComesOutBitForBit) {
  // 16-bit stereo as it is; mono on both sides; 8-bit widened by 8 bits.
  std::vector<uint8_t> stereo = Ramp(300);
  std::vector<uint8_t> mono(600);
  std::vector<int16_t> monoSamples(300);
  // The values run from -14000 to 15003, so the cast loses nothing.
  for (int i = 0; i < 300; ++i) monoSamples[i] = int16_t(i * 97 - 14000);
  std::memcpy(mono.data(), monoSamples.data(), 600);
  std::vector<uint8_t> eight(300);
  // The cast wraps modulo 256 on purpose here: the samples run through the 8-bit range again and
  // again.
  for (int i = 0; i < 300; ++i) eight[i] = uint8_t(i * 13);

  struct Row {
    WaveFormatEx format;
    const std::vector<uint8_t>* bytes;
    std::function<std::pair<int16_t, int16_t>(int)> expect;
  };
  std::vector<int16_t> st = Samples(stereo);
  const Row rows[] = {
      {PcmFormat(22050, 16, 2), &stereo,
       [&](int i) { return std::make_pair(st[2 * i], st[2 * i + 1]); }},
      {PcmFormat(22050, 16, 1), &mono,
       [&](int i) { return std::make_pair(monoSamples[i], monoSamples[i]); }},
      {PcmFormat(22050, 8, 1), &eight,
       [&](int i) {
         // 8-bit samples are unsigned with silence at 128, so 0 becomes -32768, 128 becomes 0 and
         // 255 becomes 32512.
         int16_t v = int16_t((int(eight[i]) - 128) * 256);
         return std::make_pair(v, v);
       }},
  };
  for (const Row& row : rows) {
    // Gives 162, 161 or 81: the bits per sample followed by the channel count.
    SCOPED_TRACE(row.format.wBitsPerSample * 10 + row.format.nChannels);
    SoundBufferPtr b = Buffer(row.format, *row.bytes);
    null->TakeCaptured();
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    Advance(10);  // 220 or 221 frames: the 22050 Hz frames of 5 ms steps carry fractions over
    std::vector<int16_t> got = Samples(null->TakeCaptured());
    ASSERT_GE(got.size(), 440u);
    for (int i = 0; i < 220; ++i) {
      auto [l, r] = row.expect(i);
      ASSERT_EQ(got[2 * i], l) << i;
      ASSERT_EQ(got[2 * i + 1], r) << i;
    }
    // The buffer has 300 frames and only about 220 have played; released here, its rest cannot mix
    // into the next row's sound.
    b.reset();
  }
}

TEST_F(PlatformAudioTest, VolumePanAndFrequencyChangeWhatIsHeard) {
  // Even samples within +-16382, so that -602 (a gain of 32770/65536, rounded) halves exactly.
  std::vector<int16_t> s;
  for (int i = 0; i < 400; ++i) {
    s.push_back(int16_t((i * 82) % 32000 - 16000));
    s.push_back(int16_t(16000 - (i * 46) % 32000));
  }
  std::vector<uint8_t> bytes(s.size() * 2);
  std::memcpy(bytes.data(), s.data(), bytes.size());

  SoundBufferPtr b = Buffer(PcmFormat(22050, 16, 2), bytes);
  null->TakeCaptured();
  // Volume is in hundredths of a decibel, so -602 is -6.02 dB, a factor of about one half.
  ASSERT_EQ(b->SetVolume(-602), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  Advance(5);  // 110 frames
  std::vector<int16_t> got = Samples(null->TakeCaptured());
  ASSERT_EQ(got.size(), 220u);
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], s[i] / 2) << i;

  // Pan right at its end: the left side is silent, the right one untouched.
  ASSERT_EQ(b->Stop(), DS_OK);
  ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
  ASSERT_EQ(b->SetVolume(0), DS_OK);
  // Full pan to the right lowers the left side by 10000 hundredths of a decibel, which the mixer
  // renders as exact silence.
  ASSERT_EQ(b->SetPan(DSBPAN_RIGHT), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  Advance(5);
  got = Samples(null->TakeCaptured());
  ASSERT_EQ(got.size(), 220u);
  for (size_t i = 0; i < 110; ++i) {
    ASSERT_EQ(got[2 * i], 0) << i;
    ASSERT_EQ(got[2 * i + 1], s[2 * i + 1]) << i;
  }

  // Twice the frequency: every other source frame, and the end comes twice as soon.
  ASSERT_EQ(b->Stop(), DS_OK);
  ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
  ASSERT_EQ(b->SetPan(0), DS_OK);
  ASSERT_EQ(b->SetFrequency(44100), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  Advance(20);  // 441 output frames: the 400 source frames last 200
  got = Samples(null->TakeCaptured());
  ASSERT_EQ(got.size(), 882u);
  // At twice the rate output frame i takes source frame 2i, whose samples start at s[4i]: output
  // frame 3 is source frame 6, in s[12] and s[13].
  for (size_t i = 0; i < 200; ++i) {
    ASSERT_EQ(got[2 * i], s[4 * i]) << i;
    ASSERT_EQ(got[2 * i + 1], s[4 * i + 1]) << i;
  }
  // 200 output frames are 400 samples; what follows the end of the sound has to be silent.
  EXPECT_TRUE(std::all_of(got.begin() + 400, got.end(), [](int16_t v) { return v == 0; }));
  EXPECT_EQ(Status(b), 0u);

  // Silence at -10000, and 0 restores the format's rate.
  ASSERT_EQ(b->SetFrequency(0), DS_OK);
  uint32_t hz = 0;
  ASSERT_EQ(b->GetFrequency(&hz), DS_OK);
  EXPECT_EQ(hz, 22050u);
  ASSERT_EQ(b->SetVolume(DSBVOLUME_MIN), DS_OK);
  // No SetCurrentPosition is needed this time, since the one-shot ran to its end and its cursor
  // went back to 0.
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  Advance(5);
  got = Samples(null->TakeCaptured());
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](int16_t v) { return v == 0; }));
}

TEST_F(PlatformAudioTest, HalfRateResamplesLinearlyAndSumsSaturate) {
  // A 11025 Hz mono buffer: each output frame between two source frames is their mean.
  std::vector<int16_t> s = {0, 1000, -1000, 3000};
  std::vector<uint8_t> bytes(8);
  std::memcpy(bytes.data(), s.data(), 8);
  SoundBufferPtr b = Buffer(PcmFormat(11025, 16, 1), bytes);
  null->TakeCaptured();
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  Advance(5);  // 110 frames
  std::vector<int16_t> got = Samples(null->TakeCaptured());
  // At half the output rate, every second value lies midway between two source samples: 1000 and
  // -1000 give 0, -1000 and 3000 give 1000. The buffer loops, so 1500 is the mean of the last
  // sample, 3000, and the first, 0.
  const int16_t expect[] = {0, 500, 1000, 0, -1000, 1000, 3000, 1500, 0, 500};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[2 * i], expect[i]) << i;
  // Releases the looping buffer, which would otherwise go on sounding under the two loud ones.
  b.reset();

  // Two loud buffers saturate instead of wrapping round.
  std::vector<int16_t> loud(200, 30000);
  std::vector<uint8_t> lb(400);
  std::memcpy(lb.data(), loud.data(), 400);
  SoundBufferPtr x = Buffer(PcmFormat(22050, 16, 1), lb), y = Buffer(PcmFormat(22050, 16, 1), lb);
  null->TakeCaptured();
  ASSERT_EQ(x->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(y->Play(0, 0, 0), DS_OK);
  Advance(5);
  got = Samples(null->TakeCaptured());
  // 30000 + 30000 is 60000, which is clamped to 32767; wrapped to 16 bits it would come out as
  // -5536.
  EXPECT_EQ(got[0], 32767);
  EXPECT_EQ(got[1], 32767);
}

TEST_F(PlatformAudioTest, ALoneVoiceSoundsAsItDoesAmongOthers) {
  // A voice playing alone is written straight to the output; with a silent voice beside it, it
  // goes through the sums and the saturating pass. Both must give the same bytes, at the
  // extremes of the sample range, after a one-shot's end, and in every source format.
  std::vector<int16_t> s;
  // Alternates the two extremes of the range with a third value that varies and wraps in the cast
  // for the larger i.
  for (int i = 0; i < 300; ++i)
    s.push_back(int16_t(i % 3 == 0 ? -32768 : i % 3 == 1 ? 32767 : i * 211));
  std::vector<uint8_t> bytes(s.size() * 2);
  std::memcpy(bytes.data(), s.data(), bytes.size());
  struct Row {
    WaveFormatEx format;
    int32_t volume, pan;
    uint32_t frequency;
  };
  // The same 600 bytes are read in each row's format: 150 frames as 16-bit stereo, 300 as 16-bit
  // mono or 8-bit stereo, 600 as 8-bit mono. A frequency of 0 stands for the format's own rate.
  const Row rows[] = {
      {PcmFormat(22050, 16, 2), 0, 0, 0},      {PcmFormat(22050, 16, 2), -350, 1200, 0},
      {PcmFormat(22050, 16, 1), -1, -9000, 0}, {PcmFormat(22050, 8, 2), -2000, 300, 0},
      {PcmFormat(22050, 8, 1), 0, 0, 0},       {PcmFormat(22050, 16, 2), -100, 0, 15000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format.wBitsPerSample * 10 + row.format.nChannels);
    std::vector<uint8_t> heard[2];
    for (int companion = 0; companion < 2; ++companion) {
      SoundBufferPtr b = Buffer(row.format, bytes);
      // Created in both passes but played only in the second. It holds zeros, so it adds nothing
      // to the sums, and it loops, so it is still active after the voice under test has ended.
      SoundBufferPtr quiet = Buffer(PcmFormat(22050, 16, 2), std::vector<uint8_t>(400, 0));
      ASSERT_EQ(b->SetVolume(row.volume), DS_OK);
      ASSERT_EQ(b->SetPan(row.pan), DS_OK);
      ASSERT_EQ(b->SetFrequency(row.frequency), DS_OK);
      null->TakeCaptured();
      ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
      if (companion) ASSERT_EQ(quiet->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
      // 40 ms is exactly 882 frames, so no fraction carries over and both passes capture the same
      // length. The longest sound, 600 frames, takes about 27 ms.
      Advance(40);  // past the end of every row's sound (600 frames at most)
      heard[companion] = null->TakeCaptured();
      EXPECT_EQ(Status(b), 0u);
    }
    // Two empty captures would compare equal, so the first must hold something.
    ASSERT_FALSE(heard[0].empty());
    EXPECT_EQ(heard[0], heard[1]);
  }
}

TEST_F(PlatformAudioTest, DuplicatesShareSamplesNotCursorsOrControls) {
  std::vector<uint8_t> data = Ramp(1000);
  SoundBufferPtr a = Buffer(PcmFormat(22050, 16, 2), data);
  ASSERT_EQ(a->SetVolume(-1000), DS_OK);
  SoundBufferPtr d;
  ASSERT_EQ(ds->DuplicateSoundBuffer(a, d), DS_OK);
  // Starts at 1, a value outside the volume range, so the 0 read back has to come from GetVolume.
  // The duplicate does not take over the -1000 set on the original.
  int32_t volume = 1;
  ASSERT_EQ(d->GetVolume(&volume), DS_OK);
  EXPECT_EQ(volume, 0);
  ASSERT_EQ(a->Play(0, 0, 0), DS_OK);
  Advance(10);
  EXPECT_EQ(Cursor(a), 880u);
  EXPECT_EQ(Cursor(d), 0u);
  EXPECT_EQ(Status(d), 0u);
  ASSERT_EQ(a->Stop(), DS_OK);
  // Writing through one is heard through the other.
  Write(a, 0, std::vector<uint8_t>(4000, 0x10));
  // Discards the 10 ms of the original's sound, so that only the duplicate is examined below.
  null->TakeCaptured();
  ASSERT_EQ(d->Play(0, 0, 0), DS_OK);
  Advance(5);
  std::vector<uint8_t> got = null->TakeCaptured();
  // The bytes come out unchanged, which also shows that the original's volume of -1000 does not
  // reach the duplicate.
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](uint8_t v) { return v == 0x10; }));
  EXPECT_EQ(Cursor(a), 880u);
  EXPECT_EQ(Cursor(d), 440u);
  // The samples outlive the buffer that made them.
  a.reset();
  Advance(5);
  EXPECT_GT(Cursor(d), 440u);
}

TEST_F(PlatformAudioTest, ThreeDimensionalBuffersFollowTheListener) {
  std::vector<int16_t> s(400, 8000);
  std::vector<uint8_t> bytes(800);
  std::memcpy(bytes.data(), s.data(), 800);
  SoundBufferPtr b =
      Buffer(PcmFormat(22050, 16, 1), bytes, DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE);
  Sound3DBufferPtr b3;
  ASSERT_EQ(b->Query3DBuffer(b3), DS_OK);
  // Places the source at (x, 0, z), plays 5 ms and returns the first captured frame as left and
  // right. The samples are constant, so one frame tells the whole gain. Stop at the end keeps one
  // position's sound out of the next.
  auto heard = [&](float x, float z) {
    DS3DBuffer p;
    p.vPosition = {x, 0, z};
    p.flMaxDistance = 100;
    EXPECT_EQ(b3->SetAllParameters(p, DS3D_IMMEDIATE), DS_OK);
    EXPECT_EQ(b->SetCurrentPosition(0), DS_OK);
    EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Drops earlier output, so that got[0] and got[1] belong to this position.
    null->TakeCaptured();
    Advance(5);
    std::vector<int16_t> got = Samples(null->TakeCaptured());
    EXPECT_EQ(b->Stop(), DS_OK);
    return std::make_pair(got[0], got[1]);
  };
  // Within the minimum distance, straight ahead: as it is.
  EXPECT_EQ(heard(0, 0.5f), std::make_pair(int16_t(8000), int16_t(8000)));
  // Ten units to the right: a tenth (-2000), and the left side 5000 lower still.
  auto right = heard(10, 0);
  EXPECT_EQ(right.second, int16_t(800));
  // The far side is at -2000 - 5000 = -7000 hundredths of a decibel. With the rounded gain of
  // 21/65536 the expected sample is (168000 + 32768) >> 16 = 3.
  EXPECT_EQ(right.first, int16_t((8000 * 21 + 32768) >> 16));  // 21 = round(65536 × 10^-3.5)
  // Beyond the maximum distance, muted.
  EXPECT_EQ(heard(0, 200), std::make_pair(int16_t(0), int16_t(0)));
  // A primary buffer with 3D control has the listener; a plain one has neither interface.
  DSBufferDesc desc;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
  SoundBufferPtr primary;
  ASSERT_EQ(ds->CreateSoundBuffer(desc, primary), DS_OK);
  ListenerPtr listener;
  EXPECT_EQ(primary->QueryListener(listener), DS_OK);
  SoundBufferPtr plain = Buffer(PcmFormat(22050, 16, 1), bytes);
  Sound3DBufferPtr none;
  EXPECT_EQ(plain->Query3DBuffer(none), DSERR_NOINTERFACE);
  EXPECT_EQ(plain->QueryListener(listener), DSERR_NOINTERFACE);
  // Turning the listener round puts the source on the other side.
  DS3DListener l;
  // Facing along -z instead of +z while staying at the origin turns a source at x = 10 from the
  // right side to the left, so the two gains are exchanged.
  l.vOrientFront = {0, 0, -1};
  // The same pointer was passed to the refused query on the plain buffer, so the listener is
  // fetched again before it is used.
  ASSERT_EQ(primary->QueryListener(listener), DS_OK);
  ASSERT_EQ(listener->SetAllParameters(l, DS3D_IMMEDIATE), DS_OK);
  auto turned = heard(10, 0);
  EXPECT_EQ(turned.first, right.second);
  EXPECT_EQ(turned.second, right.first);
}

// ---------------------------------------------------------------------------------------------
// What is refused.

TEST_F(PlatformAudioTest, CreateSoundBufferRefusesWhatItCannotPlay) {
  struct Row {
    uint16_t channels, bits;
    uint32_t rate, bytes;
    int32_t expect;
  };
  // The rates 100 and 100000 are both accepted, and 99 and 100001 refused. A size of 3 bytes
  // cannot hold one 4-byte frame, and 0x10000000 is too large even though it is a multiple of the
  // frame.
  const Row rows[] = {
      {2, 16, 22050, 4000, DS_OK},
      {1, 8, 100, 4, DS_OK},
      {2, 16, 100000, 0x10000, DS_OK},
      {3, 16, 22050, 4000, DSERR_BADFORMAT},
      {0, 16, 22050, 4000, DSERR_BADFORMAT},
      {2, 12, 22050, 4000, DSERR_BADFORMAT},
      {2, 24, 22050, 4000, DSERR_BADFORMAT},
      {2, 16, 99, 4000, DSERR_BADFORMAT},
      {2, 16, 100001, 4000, DSERR_BADFORMAT},
      {2, 16, 22050, 3, DSERR_INVALIDPARAM},
      {2, 16, 22050, 0x10000000, DSERR_INVALIDPARAM},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << row.channels << "ch " << row.bits << "bit " << row.rate << "Hz " << row.bytes);
    WaveFormatEx f = PcmFormat(row.rate, row.bits, row.channels);
    DSBufferDesc desc;
    desc.dwFlags = DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = row.bytes;
    desc.lpwfxFormat = &f;
    SoundBufferPtr b;
    EXPECT_EQ(ds->CreateSoundBuffer(desc, b), row.expect);
    // A buffer must come back exactly when the call succeeds, and b stays null otherwise.
    EXPECT_EQ(b != nullptr, row.expect == DS_OK);
  }
  // A description of another size, and a device without a cooperative level.
  WaveFormatEx f = PcmFormat(22050, 16, 2);
  DSBufferDesc desc;
  desc.dwBufferBytes = 100;
  desc.lpwfxFormat = &f;
  desc.dwSize = 20;
  SoundBufferPtr b;
  EXPECT_EQ(ds->CreateSoundBuffer(desc, b), DSERR_INVALIDPARAM);
  // A valid size again, so that the refusal below can only come from the missing
  // SetCooperativeLevel call on the fresh device.
  desc.dwSize = 36;
  DirectSoundPtr fresh;
  ASSERT_EQ(DirectSoundCreate(nullptr, fresh), DS_OK);
  EXPECT_EQ(fresh->CreateSoundBuffer(desc, b), DSERR_PRIOLEVELNEEDED);
}

TEST_F(PlatformAudioTest, ControlsAndRanges) {
  WaveFormatEx f = PcmFormat(22050, 16, 2);
  DSBufferDesc desc;
  desc.dwBufferBytes = 400;
  desc.lpwfxFormat = &f;
  SoundBufferPtr bare;
  // No control flags are set in this description, so the setters below are refused even though
  // their values are in range.
  ASSERT_EQ(ds->CreateSoundBuffer(desc, bare), DS_OK);
  EXPECT_EQ(bare->SetVolume(-100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(bare->SetPan(100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(bare->SetFrequency(11025), DSERR_CONTROLUNAVAIL);

  SoundBufferPtr b = Buffer(f, std::vector<uint8_t>(400));
  struct Row {
    const char* call;
    int32_t value;
    int32_t expect;
  };
  const Row rows[] = {
      {"volume", 0, DS_OK},
      {"volume", -10000, DS_OK},
      {"volume", 1, DSERR_INVALIDPARAM},
      {"volume", -10001, DSERR_INVALIDPARAM},
      {"pan", 10000, DS_OK},
      {"pan", -10000, DS_OK},
      {"pan", 10001, DSERR_INVALIDPARAM},
      {"frequency", 0, DS_OK},
      {"frequency", 100, DS_OK},
      {"frequency", 100000, DS_OK},
      {"frequency", 99, DSERR_INVALIDPARAM},
      {"frequency", 100001, DSERR_INVALIDPARAM},
      {"position", 399, DS_OK},
      {"position", 400, DSERR_INVALIDPARAM},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.call << " " << row.value);
    // A std::string makes the comparisons below compare text; two const char pointers would
    // compare addresses.
    std::string call = row.call;
    // The position is a byte offset into 400 bytes, so 399 is the last one accepted.
    int32_t result = call == "volume"      ? b->SetVolume(row.value)
                     : call == "pan"       ? b->SetPan(row.value)
                     : call == "frequency" ? b->SetFrequency(uint32_t(row.value))
                                           : b->SetCurrentPosition(uint32_t(row.value));
    EXPECT_EQ(result, row.expect);
  }
  // SetFormat belongs to the primary buffer, at the priority level or above.
  EXPECT_EQ(b->SetFormat(&f), DSERR_INVALIDCALL);
  DSBufferDesc pd;
  pd.dwFlags = DSBCAPS_PRIMARYBUFFER;
  SoundBufferPtr primary, again;
  ASSERT_EQ(ds->CreateSoundBuffer(pd, primary), DS_OK);
  ASSERT_EQ(ds->CreateSoundBuffer(pd, again), DS_OK);
  // A second request for the primary buffer gives the same object, not another one.
  EXPECT_EQ(primary, again);
  WaveFormatEx mono8 = PcmFormat(11025, 8, 1);
  ASSERT_EQ(primary->SetFormat(&mono8), DS_OK);
  EXPECT_EQ(PrimaryFormat().nSamplesPerSec, 11025u);
  // One channel of 8 bits makes a frame of a single byte.
  EXPECT_EQ(PrimaryFormat().nBlockAlign, 1u);
  WaveFormatEx bad = PcmFormat(22050, 16, 3);
  EXPECT_EQ(primary->SetFormat(&bad), DSERR_BADFORMAT);
  // Lowers the level of a device whose primary buffer already exists: SetFormat looks at the level
  // when it is called, so a format accepted before is now refused.
  ASSERT_EQ(ds->SetCooperativeLevel(kWindow, DSSCL_NORMAL), DS_OK);
  EXPECT_EQ(primary->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
  EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DSERR_INVALIDPARAM);
  EXPECT_EQ(ds->SetCooperativeLevel(kWindow, 5), DSERR_INVALIDPARAM);
}

// The capture goes on while the primary format stays the same, whatever the padding bytes of the
// record it was set from hold, and ends when the format changes.
TEST_F(PlatformAudioTest, CaptureEndsOnlyWhenThePrimaryFormatChanges) {
  DSBufferDesc pd;
  pd.dwFlags = DSBCAPS_PRIMARYBUFFER;
  SoundBufferPtr primary;
  ASSERT_EQ(ds->CreateSoundBuffer(pd, primary), DS_OK);
  Advance(10);
  EXPECT_FALSE(null->TakeCaptured().empty());

  alignas(WaveFormatEx) unsigned char storage[sizeof(WaveFormatEx)];
  // Fills the storage with a pattern first, so that padding bytes the fields do not cover can keep
  // it. A comparison of whole records would then see a difference where the fields are equal.
  std::memset(storage, 0xA5, sizeof storage);
  WaveFormatEx* same = new (storage) WaveFormatEx;
  const WaveFormatEx stereo16 = PcmFormat(22050, 16, 2);
  // Copied field by field, because assigning the whole record could carry the source's padding
  // along.
  same->wFormatTag = stereo16.wFormatTag;
  same->nChannels = stereo16.nChannels;
  same->nSamplesPerSec = stereo16.nSamplesPerSec;
  same->nAvgBytesPerSec = stereo16.nAvgBytesPerSec;
  same->nBlockAlign = stereo16.nBlockAlign;
  same->wBitsPerSample = stereo16.wBitsPerSample;
  ASSERT_EQ(primary->SetFormat(same), DS_OK);
  // Several steps, so that a capture that ended only some time after SetFormat would be noticed as
  // well.
  for (int step = 0; step < 4; ++step) {
    Advance(10);
    EXPECT_FALSE(null->TakeCaptured().empty()) << step;
  }

  const WaveFormatEx mono8 = PcmFormat(11025, 8, 1);
  ASSERT_EQ(primary->SetFormat(&mono8), DS_OK);
  Advance(10);
  // Time still advances but nothing more is recorded, and the capture keeps the format it began
  // with, so its data never mixes two formats.
  EXPECT_TRUE(null->TakeCaptured().empty());
  EXPECT_EQ(null->Format(), stereo16);
}

// ---------------------------------------------------------------------------------------------
// Devices, their list, the version text, the call log and faults.

TEST_F(PlatformAudioTest, DeviceListsAndCreation) {
  struct Entry {
    bool guid;
    std::string description, module;
  };
  // Collects what the enumeration reports. The callback returns true to ask for the next device,
  // and only the presence of a GUID is recorded.
  auto list = [] {
    std::vector<Entry> entries;
    EXPECT_EQ(DirectSoundEnumerate([&](const Guid* g, const std::string& d, const std::string& m) {
                entries.push_back({g != nullptr, d, m});
                return true;
              }),
              DS_OK);
    return entries;
  };
  std::vector<Entry> entries = list();
  ASSERT_EQ(entries.size(), 2u);
  // The first entry is the default device, which has no GUID, just as a null GUID selects the
  // default in DirectSoundCreate.
  EXPECT_FALSE(entries[0].guid);
  EXPECT_EQ(entries[0].description, "Primary Sound Driver");
  EXPECT_TRUE(entries[1].guid);
  EXPECT_EQ(entries[1].module, "null");

  // Without devices the enumeration still succeeds and just reports none, while creation fails
  // with DSERR_NODRIVER.
  ResetSoundSystem(DefaultSoundConfig("none"));
  EXPECT_TRUE(list().empty());
  DirectSoundPtr none;
  EXPECT_EQ(DirectSoundCreate(nullptr, none), DSERR_NODRIVER);

  // A table of the test's own: a device that cannot be made, another that reports 3D hardware.
  SoundSystemConfig config;
  // The last field, false, makes this device impossible to create although it is listed; the card
  // below leaves that field at its default.
  SoundDeviceConfig broken{Guid{1},          "Broken", "broken.drv", SoftwareDeviceCaps(),
                           DSSPEAKER_STEREO, false};
  SoundDeviceConfig card{Guid{2}, "Card", "card.drv", SoftwareDeviceCaps(true),
                         DSSPEAKER_HEADPHONE};
  config.devices = {broken, card};
  ResetSoundSystem(config);
  // The third GUID is not in the table, and it gets the same answer as the broken device.
  Guid g1{1}, g2{2}, g3{3};
  DirectSoundPtr d;
  EXPECT_EQ(DirectSoundCreate(&g1, d), DSERR_NODRIVER);
  EXPECT_EQ(DirectSoundCreate(&g3, d), DSERR_NODRIVER);
  ASSERT_EQ(DirectSoundCreate(&g2, d), DS_OK);
  DSCaps caps;
  ASSERT_EQ(d->GetCaps(&caps), DS_OK);
  EXPECT_EQ(caps.dwMaxHw3DAllBuffers, 32u);
  uint32_t speakers = 0;
  ASSERT_EQ(d->GetSpeakerConfig(&speakers), DS_OK);
  EXPECT_EQ(speakers, DSSPEAKER_HEADPHONE);
  DSCaps wrong;
  // The record's size is checked before it is filled, so another size is refused.
  wrong.dwSize = 20;
  EXPECT_EQ(d->GetCaps(&wrong), DSERR_INVALIDPARAM);

  // The default device is a software one: no 3D hardware, no hardware mixing.
  ResetSoundSystem(DefaultSoundConfig());
  ASSERT_EQ(DirectSoundCreate(nullptr, d), DS_OK);
  ASSERT_EQ(d->GetCaps(&caps), DS_OK);
  EXPECT_EQ(caps.dwMaxHw3DAllBuffers, 0u);
  EXPECT_EQ(caps.dwMaxHwMixingAllBuffers, 0u);
}

TEST_F(PlatformAudioTest, LibraryVersionFollowsThePresentedDirectX) {
  // Reads the version text in the order the version calls need: the block's size, the block, the
  // translation entry, then the string under that translation. A size of 0 means the library is
  // absent and gives "none".
  auto version = []() -> std::string {
    uint32_t size = GetFileVersionInfoSize("dsound.dll");
    if (!size) return "none";
    std::vector<uint8_t> block(size);
    EXPECT_TRUE(GetFileVersionInfo("dsound.dll", size, block.data()));
    const void* value = nullptr;
    uint32_t bytes = 0;
    EXPECT_TRUE(VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &value, &bytes));
    // The translation is a language and a code page, two 16-bit words that are written as four
    // hexadecimal digits each to form the key of the string.
    uint16_t words[2];
    std::memcpy(words, value, 4);
    char key[64];
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%4.4x%4.4x\\FileVersion", words[0], words[1]);
    EXPECT_TRUE(VerQueryValue(block.data(), key, &value, &bytes));
    // The pointer leads into block, which dies on return, so the text is copied into the returned
    // string.
    return static_cast<const char*>(value);
  };
  struct Row {
    int directX;
    const char* text;
  };
  for (const Row& row : {Row{0x700, "4.07.00.0700"}, Row{0x601, "4.06.01.0601"},
                         Row{0x300, "4.03.00.0300"}, Row{0, "none"}}) {
    InstalledDirectX system(row.directX);
    SetDirectXSystem(&system);
    EXPECT_EQ(version(), row.text);
    // The system is local to this iteration, so its registration is withdrawn before it is
    // destroyed.
    SetDirectXSystem(nullptr);
  }
  // A version set directly is reported although no DirectX system is registered, and nullopt makes
  // the library absent.
  SetSoundLibraryVersion("4.5");
  EXPECT_EQ(version(), "4.5");
  SetSoundLibraryVersion(std::nullopt);
  EXPECT_EQ(version(), "none");
  ResetSoundLibraryVersion();
  EXPECT_EQ(GetFileVersionInfoSize("ddraw.dll"), 0u);
  InjectAudioFault(AudioCall::FileVersionInfoSize, 1, 1);
  EXPECT_EQ(GetFileVersionInfoSize("dsound.dll"), 0u);
}

TEST_F(PlatformAudioTest, CallLogAndFaults) {
  // Logging starts only here, so the calls made by SetUp do not appear in the list.
  KeepSoundCalls(true);
  SoundBufferPtr b = Buffer(PcmFormat(22050, 16, 2), std::vector<uint8_t>(400));
  ASSERT_EQ(b->SetVolume(-602), DS_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::vector<std::string> calls = TakeSoundCalls();
  // The flags are the four that Buffer combines: 0x10000 for the position flag, and 0x80, 0x40 and
  // 0x20 for volume, pan and frequency. Lock and Unlock come from filling the buffer, with 0 for
  // the unused second portion.
  std::vector<std::string> expect = {"CreateSoundBuffer(flags=0x100e0,bytes=400)",
                                     "Lock(0,400,0x0)", "Unlock(400,0)", "SetVolume(-602)",
                                     "Play(0x1)"};
  EXPECT_EQ(calls, expect);

  // The k-th call answers the injected code; the others go on.
  InjectAudioFault(AudioCall::SetPan, 2, DSERR_GENERIC);
  EXPECT_EQ(b->SetPan(1), DS_OK);
  EXPECT_EQ(b->SetPan(2), DSERR_GENERIC);
  EXPECT_EQ(b->SetPan(3), DS_OK);
  InjectAudioFault(AudioCall::DirectSoundCreate, 1, DSERR_ALLOCATED);
  DirectSoundPtr d;
  EXPECT_EQ(DirectSoundCreate(nullptr, d), DSERR_ALLOCATED);
  // A failed creation must leave the caller's pointer empty.
  EXPECT_FALSE(d);
}

}  // namespace
