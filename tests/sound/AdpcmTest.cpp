// The APC codec: header checks and their order, the decoder's arithmetic on hand-computed
// vectors, incremental decoding and the header faults it refuses or caps.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sound/Adpcm.h"

namespace {

// Builds the 32-byte header: eight bytes of magic, four of version, then frame count, rate, left
// and right start predictors and flags as 32-bit words.
std::vector<uint8_t> Header(uint32_t frames, uint32_t rate, int32_t left, int32_t right,
                            uint32_t flags) {
  std::vector<uint8_t> h(32);
  std::memcpy(h.data(), "VEXA_APC1.20", 12);
  // Writes the low byte first by shifting, so the layout does not depend on the byte order of the
  // machine running the test.
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = uint8_t(v >> (8 * i));
  };
  put(12, frames);
  put(16, rate);
  put(20, uint32_t(left));
  put(24, uint32_t(right));
  put(28, flags);
  return h;
}

// A header followed by codes.
std::vector<uint8_t> File(uint32_t frames, uint32_t flags, const std::vector<uint8_t>& codes,
                          int32_t left = 0, int32_t right = 0) {
  // The rate is a valid one, since a rate of 0 would make both header readers refuse the file.
  auto f = Header(frames, 22050, left, right, flags);
  f.insert(f.end(), codes.begin(), codes.end());
  return f;
}

// Takes the low byte of each draw. The generator is fully specified, so a seed gives the same
// codes everywhere and a failing case can be repeated.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

// Whether the codec is initialised is state shared by the whole process. Each test starts with it
// set and clears it afterwards; tests of the uninitialised codec call Adpcm_Reset themselves
// first.
class AdpcmTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Adpcm_Init(180), ADPCM_OK); }
  void TearDown() override { Adpcm_Reset(); }

  // Decodes frames of file in calls of the sizes given (cycled), checking each call.
  std::vector<int16_t> DecodeSplit(const std::vector<uint8_t>& file,
                                   const std::vector<uint32_t>& sizes, AdpcmStreamData& s) {
    EXPECT_EQ(Adpcm_InitDecodeStream(file.data(), &s), ADPCM_OK);
    const uint32_t channels = s.stereo ? 2 : 1;
    // One sample more than the stream delivers, filled with a marker, shows whether the decoder
    // writes past the last frame. The marker is removed before the result is returned.
    std::vector<int16_t> pcm(size_t(s.total) * channels + 1, 0x5A5A);
    int16_t* out = pcm.data();
    size_t k = 0;
    // Ends only when the calls use up the remaining frames, so sizes must hold at least one count
    // other than zero.
    while (s.remaining > 0) {
      uint32_t n = sizes[k++ % sizes.size()];
      // The last call may ask for more than is left. With 2 frames remaining and a request of 5,
      // it must deliver 2 and report 3 missing.
      uint32_t expectCount = std::min<uint32_t>(n, uint32_t(s.remaining));
      int16_t* before = out;
      // Preset to a value the call has to overwrite, so a count that is never written does not
      // pass unnoticed.
      uint32_t missing = 99;
      EXPECT_EQ(Adpcm_DecodeStream(&out, &s, n, &missing), ADPCM_OK);
      EXPECT_EQ(out - before, ptrdiff_t(expectCount * channels));
      EXPECT_EQ(missing, n - expectCount);
    }
    EXPECT_EQ(pcm.back(), 0x5A5A) << "wrote past the frames";
    pcm.pop_back();
    return pcm;
  }
};

TEST_F(AdpcmTest, InitAcceptsOnlyVersion180AndKeepsTheFlag) {
  // Undoes the Adpcm_Init of SetUp, so that the refused version 179 can be seen to leave the codec
  // uninitialised.
  Adpcm_Reset();
  auto h = Header(10, 22050, 0, 0, 0);
  uint32_t size = 0, rate = 0, stereo = 0;
  EXPECT_EQ(Adpcm_Init(179), ADPCM_ERR_LIBVERSION);
  EXPECT_EQ(Adpcm_GetPcmSize(h.data(), &size, &rate, &stereo), ADPCM_ERR_NOTINIT);
  EXPECT_EQ(Adpcm_Init(181), ADPCM_ERR_LIBVERSION);
  EXPECT_EQ(Adpcm_Init(180), ADPCM_OK);
  EXPECT_EQ(Adpcm_GetPcmSize(h.data(), &size, &rate, &stereo), ADPCM_OK);
  // A later refused version leaves the codec initialised.
  EXPECT_EQ(Adpcm_Init(179), ADPCM_ERR_LIBVERSION);
  EXPECT_EQ(Adpcm_GetPcmSize(h.data(), &size, &rate, &stereo), ADPCM_OK);
}

TEST_F(AdpcmTest, EveryEntryPointRefusesBeforeInit) {
  Adpcm_Reset();
  auto f = File(4, 0, {0x77, 0x77});
  uint32_t size = 0, rate = 0, stereo = 0, missing = 0;
  AdpcmStreamData s{};
  int16_t buffer[4];
  int16_t* out = buffer;
  EXPECT_EQ(Adpcm_GetPcmSize(f.data(), &size, &rate, &stereo), ADPCM_ERR_NOTINIT);
  EXPECT_EQ(Adpcm_InitDecodeStream(f.data(), &s), ADPCM_ERR_NOTINIT);
  EXPECT_EQ(Adpcm_DecodeStream(&out, &s, 4, &missing), ADPCM_ERR_NOTINIT);
  EXPECT_EQ(Adpcm_CapFrames(f.data(), 2), ADPCM_ERR_NOTINIT);
  // All pointers are null, yet the answer is NOTINIT: the initialisation check comes before the
  // pointer checks.
  EXPECT_EQ(Adpcm_GetPcmSize(nullptr, nullptr, nullptr, nullptr), ADPCM_ERR_NOTINIT);
}

// Each case carries several faults at once: the first in the checking order wins.
TEST_F(AdpcmTest, GetPcmSizeChecksInOrder) {
  auto good = Header(100, 11025, 0, 0, 0);
  auto badMagic = good;
  badMagic[0] = 'v';
  auto badVersion = good;
  badVersion[11] = '1';
  auto rateZero = Header(100, 0, 0, 0, 0);
  uint32_t size = 0, rate = 0, stereo = 0;
  // The expected codes are written as numbers. The rows with null outputs also carry a bad magic,
  // which proves that pointers are checked before the header is read.
  struct Case {
    const char* name;
    const uint8_t* buf;
    uint32_t *size, *rate, *stereo;
    int expected;
  } cases[] = {
      {"null buffer before null outputs", nullptr, nullptr, nullptr, nullptr, 10},
      {"null size before null rate", badMagic.data(), nullptr, nullptr, nullptr, 5},
      {"null rate before null stereo", badMagic.data(), &size, nullptr, nullptr, 7},
      {"null stereo before the magic", badMagic.data(), &size, &rate, nullptr, 11},
      {"magic", badMagic.data(), &size, &rate, &stereo, 13},
      {"version", badVersion.data(), &size, &rate, &stereo, 14},
      {"rate zero", rateZero.data(), &size, &rate, &stereo, 15},
      {"good", good.data(), &size, &rate, &stereo, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Adpcm_GetPcmSize(c.buf, c.size, c.rate, c.stereo), c.expected) << c.name;
  }
  // The valid header comes last, so these are its results: 100 mono frames of 2 bytes each give
  // 200. The rows before it fail and must not have touched the outputs.
  EXPECT_EQ(size, 200u);
  EXPECT_EQ(rate, 11025u);
  EXPECT_EQ(stereo, 0u);
}

TEST_F(AdpcmTest, InitDecodeStreamChecksInOrderAndFillsTheState) {
  auto badMagic = Header(1, 1, 0, 0, 0);
  badMagic[7] = 'c';
  AdpcmStreamData s{};
  EXPECT_EQ(Adpcm_InitDecodeStream(nullptr, nullptr), ADPCM_ERR_NULLBUF);
  // The header is bad too, but a null state is reported first.
  EXPECT_EQ(Adpcm_InitDecodeStream(badMagic.data(), nullptr), ADPCM_ERR_NULLSTATE);
  EXPECT_EQ(Adpcm_InitDecodeStream(badMagic.data(), &s), ADPCM_ERR_MAGIC);

  // The right predictor does not fit 16 bits, so it shows that the header field is taken over at
  // its full 32 bits.
  auto f = File(3, 0xFFFFFFFF, {0x12, 0x34, 0x56}, -1234, 0x12345678);
  // Fills the state with a pattern, so that a field the call forgets to set does not happen to
  // hold the expected zero.
  std::memset(&s, 0xA5, sizeof s);
  ASSERT_EQ(Adpcm_InitDecodeStream(f.data(), &s), ADPCM_OK);
  EXPECT_EQ(s.stereo, 1u);
  // The state points into the caller's buffer right behind the header, so the file must stay alive
  // while the stream is decoded.
  EXPECT_EQ(s.data, f.data() + 32);
  EXPECT_EQ(s.phase, 0u);
  EXPECT_EQ(s.rate, 22050u);
  EXPECT_EQ(s.total, 3u);
  EXPECT_EQ(s.remaining, 3);
  EXPECT_EQ(s.predictorLeft, -1234);
  EXPECT_EQ(s.predictorRight, 0x12345678);
  EXPECT_EQ(s.indexLeft, 0);
  EXPECT_EQ(s.indexRight, 0);
  // 7 is the step that belongs to index 0. Index and step are separate fields and must agree from
  // the start.
  EXPECT_EQ(s.stepLeft, 7);
  EXPECT_EQ(s.stepRight, 7);
  EXPECT_EQ(s.lastByte, 0);
}

TEST_F(AdpcmTest, DecodeStreamChecksInOrder) {
  auto f = File(2, 0, {0x77});
  AdpcmStreamData s{};
  ASSERT_EQ(Adpcm_InitDecodeStream(f.data(), &s), ADPCM_OK);
  int16_t* none = nullptr;
  uint32_t missing = 77;
  EXPECT_EQ(Adpcm_DecodeStream(nullptr, nullptr, 2, &missing), ADPCM_ERR_NULLPCM);
  // The output position is passed by address, and a null position is refused just like a null
  // address. Both are checked before the state.
  EXPECT_EQ(Adpcm_DecodeStream(&none, nullptr, 2, &missing), ADPCM_ERR_NULLPCM);
  int16_t buffer[2];
  int16_t* out = buffer;
  // This entry point answers a null state with NULLBUF, unlike Adpcm_InitDecodeStream, which
  // answers NULLSTATE.
  EXPECT_EQ(Adpcm_DecodeStream(&out, nullptr, 2, &missing), ADPCM_ERR_NULLBUF);
  EXPECT_EQ(missing, 77u) << "a failing call changes nothing";
  EXPECT_EQ(out, buffer);
  EXPECT_EQ(s.remaining, 2);
}

TEST_F(AdpcmTest, FailingHeaderCallsLeaveOutputsAlone) {
  auto h = Header(100, 0, 0, 0, 1);  // refused: rate 0
  // Three different values show that no output was written or swapped with another.
  uint32_t size = 1, rate = 2, stereo = 3;
  EXPECT_EQ(Adpcm_GetPcmSize(h.data(), &size, &rate, &stereo), ADPCM_ERR_HEADER);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(rate, 2u);
  EXPECT_EQ(stereo, 3u);
  AdpcmStreamData s{}, before{};
  // A value other than zero in both copies shows that the refused call does not clear the state.
  // The comparison covers all bytes of the structure.
  s.remaining = before.remaining = 42;
  EXPECT_EQ(Adpcm_InitDecodeStream(h.data(), &s), ADPCM_ERR_HEADER);
  EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
}

TEST_F(AdpcmTest, MagicAndVersionAreComparedByteForByte) {
  struct Case {
    // The first eight characters are the magic, the last four the version. A difference in case, a
    // space or a comma is enough to be refused.
    const char* first12;
    int expected;
  } cases[] = {
      {"VEXA_APC1.20", 0},  {"vexa_apc1.20", 13}, {"VEXA_APc1.20", 13}, {"VEXA APC1.20", 13},
      {"VEXA_APC1.21", 14}, {"VEXA_APC1.2 ", 14}, {"VEXA_APC1,20", 14}, {"VEXA_APC0.20", 14},
      {"vexa_apc1.21", 13},  // the magic is checked first
  };
  for (const Case& c : cases) {
    auto h = Header(10, 22050, 0, 0, 0);
    std::memcpy(h.data(), c.first12, 12);
    uint32_t size, rate, stereo;
    AdpcmStreamData s;
    EXPECT_EQ(Adpcm_GetPcmSize(h.data(), &size, &rate, &stereo), c.expected) << c.first12;
    EXPECT_EQ(Adpcm_InitDecodeStream(h.data(), &s), c.expected) << c.first12;
  }
}

TEST_F(AdpcmTest, OnlyFlagBitZeroIsRead) {
  struct Case {
    // Seven frames make the two layouts easy to tell apart. Mono gives 14 bytes of PCM from 4
    // bytes of codes, the last half used; stereo gives 28 bytes from 7, one byte per frame.
    uint32_t flags;
    uint32_t stereo, pcmSize, bytesUsed;
  } cases[] = {
      {0x00000000, 0, 14, 4}, {0xFFFFFFFE, 0, 14, 4},  // every bit but bit 0: mono
      {0x00000001, 1, 28, 7}, {0xFFFFFFFF, 1, 28, 7}, {0x80000002, 0, 14, 4},
  };
  for (const Case& c : cases) {
    auto f = File(7, c.flags, RandomBytes(7, 3));
    uint32_t size, rate, stereo;
    ASSERT_EQ(Adpcm_GetPcmSize(f.data(), &size, &rate, &stereo), ADPCM_OK);
    EXPECT_EQ(stereo, c.stereo) << std::hex << c.flags;
    EXPECT_EQ(size, c.pcmSize) << std::hex << c.flags;
    AdpcmStreamData s{};
    ASSERT_EQ(Adpcm_InitDecodeStream(f.data(), &s), ADPCM_OK);
    // Room for seven stereo frames, the larger of the two layouts.
    std::vector<int16_t> pcm(14);
    int16_t* out = pcm.data();
    uint32_t missing;
    ASSERT_EQ(Adpcm_DecodeStream(&out, &s, 7, &missing), ADPCM_OK);
    EXPECT_EQ(size_t(out - pcm.data()) * 2, c.pcmSize);
    EXPECT_EQ(s.data - (f.data() + 32), ptrdiff_t(c.bytesUsed)) << std::hex << c.flags;
  }
}

// Worked by hand from the step table: at step 7, code 7 adds 0 + 7 + 3 + 1 = 11 (the product
// form would give 13); index 0 + 8 = 8 makes the step 16, and so on.
TEST_F(AdpcmTest, MonoCodesDecodeToHandComputedSamples) {
  // Codes 7 7 0 8 F 4 A 3, high nibble first.
  auto f = File(8, 0, {0x77, 0x08, 0xF4, 0xA3});
  // The state after each code. Bit 8 of a code is its sign, and bits 4, 2 and 1 add the step, its
  // half and its quarter to an eighth that is always added, each cut to an integer. The index then
  // moves by -1 for magnitudes 0 to 3, by 2 for 4 and by 8 for 7, and selects the step for the
  // next code.
  struct Expect {
    int16_t sample;
    int32_t index, step;
  } expected[] = {
      {11, 8, 16},    // +(0 + 7 + 3 + 1)
      {41, 16, 34},   // +(2 + 16 + 8 + 4)
      {45, 15, 31},   // +(34 >> 3)
      {42, 14, 28},   // -(31 >> 3)
      {-10, 22, 60},  // -(3 + 28 + 14 + 7)
      {57, 24, 73},   // +(7 + 60)
      {12, 23, 66},   // -(9 + 36)
      {69, 22, 60},   // +(8 + 33 + 16)
  };
  AdpcmStreamData s{};
  ASSERT_EQ(Adpcm_InitDecodeStream(f.data(), &s), ADPCM_OK);
  // One frame per call makes the state visible after each code, and it forces the second code of
  // each byte to be carried over from one call to the next.
  for (const Expect& e : expected) {
    int16_t sample = 0;
    int16_t* out = &sample;
    uint32_t missing = 1;
    ASSERT_EQ(Adpcm_DecodeStream(&out, &s, 1, &missing), ADPCM_OK);
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(sample, e.sample);
    EXPECT_EQ(s.predictorLeft, e.sample);
    EXPECT_EQ(s.indexLeft, e.index);
    EXPECT_EQ(s.stepLeft, e.step);
  }
  EXPECT_EQ(s.remaining, 0);
}

TEST_F(AdpcmTest, StereoCodesDecodeToHandComputedSamples) {
  // Left codes 7 F 1 9 from 0, right codes F 7 1 9 from -100: one byte per frame.
  auto f = File(4, 1, {0x7F, 0xF7, 0x11, 0x99}, 0, -100);
  AdpcmStreamData s{};
  ASSERT_EQ(Adpcm_InitDecodeStream(f.data(), &s), ADPCM_OK);
  std::vector<int16_t> pcm(8);
  int16_t* out = pcm.data();
  uint32_t missing;
  ASSERT_EQ(Adpcm_DecodeStream(&out, &s, 4, &missing), ADPCM_OK);
  // Samples are interleaved, left first, and the high nibble belongs to the left channel. Codes 7
  // and F move the channels by 11 from 0 and -100, giving 11 and -111. At step 16 the signs swap:
  // 11 - 30 = -19 and -111 + 30 = -81.
  EXPECT_EQ(pcm, (std::vector<int16_t>{11, -111, -19, -81, -7, -69, -17, -79}));
  EXPECT_EQ(s.indexLeft, 14);
  EXPECT_EQ(s.indexRight, 14);
  EXPECT_EQ(s.stepRight, 28);
}

TEST_F(AdpcmTest, MonoSplitsMatchOneCallAndCarryTheHalfByte) {
  // An odd count leaves the last low nibble unused: 1001 frames occupy (1001 + 1) / 2 = 501 bytes.
  const uint32_t frames = 1001;
  auto f = File(frames, 0, RandomBytes((frames + 1) / 2, 11), 500);
  AdpcmStreamData whole{};
  auto reference = DecodeSplit(f, {frames}, whole);
  EXPECT_EQ(whole.data - (f.data() + 32), ptrdiff_t((frames + 1) / 2));

  // Odd sizes make calls end in the middle of a byte, and mixed ones make them start there as
  // well. In each case the samples must equal those of a single call.
  const std::vector<std::vector<uint32_t>> splits = {{1},    {3},         {7, 1, 2},
                                                     {2, 5}, {999, 1, 1}, {64, 63}};
  for (const auto& split : splits) {
    AdpcmStreamData s{};
    EXPECT_EQ(DecodeSplit(f, split, s), reference) << "split starting " << split[0];
    EXPECT_EQ(s.data - (f.data() + 32), ptrdiff_t((frames + 1) / 2));
  }

  // After an odd call the next byte is not yet read: the low nibble is pending.
  AdpcmStreamData s{};
  ASSERT_EQ(Adpcm_InitDecodeStream(f.data(), &s), ADPCM_OK);
  std::vector<int16_t> pcm(frames);
  int16_t* out = pcm.data();
  uint32_t missing;
  for (uint32_t done = 0; done < 9;) {
    ASSERT_EQ(Adpcm_DecodeStream(&out, &s, 3, &missing), ADPCM_OK);
    done += 3;
    // The pointer moves on as soon as a byte's first code is used. After 3 frames 2 bytes are
    // taken and phase is 1; after 6 frames 3 bytes and phase 0; after 9 frames 5 bytes and phase
    // 1.
    EXPECT_EQ(s.data - (f.data() + 32), ptrdiff_t((done + 1) / 2));
    EXPECT_EQ(s.phase, done % 2);
  }
}

TEST_F(AdpcmTest, StereoSplitsConsumeOneBytePerFrame) {
  const uint32_t frames = 777;
  auto f = File(frames, 1, RandomBytes(frames, 12), -300, 300);
  AdpcmStreamData whole{};
  auto reference = DecodeSplit(f, {frames}, whole);
  // The lists end with a request of 776 out of 777 frames, so its second call finds a single frame
  // and reports 775 missing.
  for (const auto& split : std::vector<std::vector<uint32_t>>{{1}, {2, 3}, {100, 1}, {776}}) {
    AdpcmStreamData s{};
    ASSERT_EQ(Adpcm_InitDecodeStream(f.data(), &s), ADPCM_OK);
    std::vector<int16_t> pcm(frames * 2);
    int16_t* out = pcm.data();
    uint32_t done = 0, missing;
    for (size_t k = 0; s.remaining > 0; ++k) {
      uint32_t n = split[k % split.size()];
      ASSERT_EQ(Adpcm_DecodeStream(&out, &s, n, &missing), ADPCM_OK);
      // Counts the frames really delivered, since the last request may exceed what is left. In
      // stereo this is also the number of bytes consumed, and phase stays 0.
      done += n - missing;
      EXPECT_EQ(s.data - (f.data() + 32), ptrdiff_t(done));
      EXPECT_EQ(s.phase, 0u);
    }
    EXPECT_EQ(pcm, reference);
  }
}

TEST_F(AdpcmTest, ShortStreamReportsMissingFramesThenNothing) {
  auto f = File(600, 0, RandomBytes(300, 13));
  AdpcmStreamData s{};
  ASSERT_EQ(Adpcm_InitDecodeStream(f.data(), &s), ADPCM_OK);
  // The buffer is as large as the request, not as the stream, so samples written beyond frame 600
  // would land inside it and replace the filler.
  std::vector<int16_t> pcm(1000, 0x7777);
  int16_t* out = pcm.data();
  uint32_t missing = 0;
  ASSERT_EQ(Adpcm_DecodeStream(&out, &s, 1000, &missing), ADPCM_OK);
  EXPECT_EQ(out, pcm.data() + 600);
  EXPECT_EQ(missing, 400u);
  EXPECT_EQ(s.remaining, 0);
  EXPECT_EQ(pcm[600], 0x7777);

  // Decoding a finished stream is not an error: the whole request is reported missing, while the
  // output position and the state stay as they are.
  AdpcmStreamData before = s;
  ASSERT_EQ(Adpcm_DecodeStream(&out, &s, 1000, &missing), ADPCM_OK);
  EXPECT_EQ(missing, 1000u);
  EXPECT_EQ(out, pcm.data() + 600);
  EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
  EXPECT_EQ(pcm[600], 0x7777);

  // A zero-frame request on a live stream changes nothing either.
  ASSERT_EQ(Adpcm_InitDecodeStream(f.data(), &s), ADPCM_OK);
  before = s;
  out = pcm.data();
  ASSERT_EQ(Adpcm_DecodeStream(&out, &s, 0, &missing), ADPCM_OK);
  EXPECT_EQ(missing, 0u);
  EXPECT_EQ(out, pcm.data());
  EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
}

// At index 88 (step 32767) codes 7 and F move the predictor by 4095 + 32767 + 16383 + 8191.
TEST_F(AdpcmTest, LargestStepMovesThePredictorUnclamped) {
  // The predictor keeps its full value and the sample is its low 16 bits. From 30000 the move of
  // 61436 gives 91436, which is stored as 91436 - 65536 = 25900; a clamp would have given 32767.
  struct Case {
    int32_t start;
    uint8_t code;
    int32_t predictor;
    int16_t sample;
  } cases[] = {
      {30000, 0x7, 91436, int16_t(91436 - 65536)},
      {-30000, 0xF, -91436, int16_t(-91436 + 131072)},
      {0, 0x7, 61436, int16_t(61436 - 65536)},
      {0, 0xF, -61436, int16_t(-61436 + 65536)},
  };
  for (const Case& c : cases) {
    // Both nibbles hold the same code, so a second call repeats the move.
    auto f = File(2, 0, {uint8_t(c.code << 4 | c.code)});
    AdpcmStreamData s{};
    ASSERT_EQ(Adpcm_InitDecodeStream(f.data(), &s), ADPCM_OK);
    // The state is set by hand after initialisation to reach the largest step at once. Index and
    // step are set together because the decoder keeps them as separate fields.
    s.predictorLeft = c.start;
    s.indexLeft = 88;
    s.stepLeft = 32767;
    int16_t pcm[2];
    int16_t* out = pcm;
    uint32_t missing;
    ASSERT_EQ(Adpcm_DecodeStream(&out, &s, 1, &missing), ADPCM_OK);
    EXPECT_EQ(s.predictorLeft, c.predictor);
    EXPECT_EQ(pcm[0], c.sample);
    EXPECT_EQ(s.indexLeft, 88);
    ASSERT_EQ(Adpcm_DecodeStream(&out, &s, 1, &missing), ADPCM_OK);
    // The index is still 88 after the first code, so the step is unchanged and the second move is
    // exactly as large as the first.
    EXPECT_EQ(s.predictorLeft, c.predictor + (c.predictor - c.start));
  }
}

TEST_F(AdpcmTest, PredictorWrapsAtThirtyTwoBits) {
  auto f = File(4, 0, {0x77, 0x77});
  AdpcmStreamData s{};
  ASSERT_EQ(Adpcm_InitDecodeStream(f.data(), &s), ADPCM_OK);
  // Starts just below the signed limit, so the first of the four moves already passes it.
  s.predictorLeft = INT32_MAX - 1000;
  s.indexLeft = 88;
  s.stepLeft = 32767;
  std::vector<int16_t> pcm(4);
  int16_t* out = pcm.data();
  uint32_t missing;
  ASSERT_EQ(Adpcm_DecodeStream(&out, &s, 4, &missing), ADPCM_OK);
  // Computed without a sign because signed overflow is undefined in C++. The sum 2147728391 read
  // as a signed number is -2147238905, and the last sample is its low 16 bits.
  const uint32_t expected = uint32_t(INT32_MAX - 1000) + 4u * 61436u;
  EXPECT_EQ(s.predictorLeft, int32_t(expected));
  EXPECT_EQ(pcm[3], int16_t(uint16_t(expected)));
}

TEST_F(AdpcmTest, IndexSaturatesAtBothEnds) {
  // The rows hold both signs of the small codes at index 0 and of the large ones at 88. In the
  // last two rows the index crosses the whole range: 16 codes of +8 are more than the 88 needed,
  // as are 100 codes of -1.
  struct Case {
    const char* name;
    std::vector<uint8_t> codes;
    int32_t startIndex;
    int32_t index, step;
  } cases[] = {
      {"codes 0..3 at the bottom", {0x01, 0x23, 0x32, 0x10}, 0, 0, 7},
      {"codes 8..B at the bottom", {0x89, 0xAB, 0xBA, 0x98}, 0, 0, 7},
      {"codes 4..7 at the top", {0x45, 0x67, 0x76, 0x54}, 88, 88, 32767},
      {"codes C..F at the top", {0xCD, 0xEF, 0xFE, 0xDC}, 88, 88, 32767},
      {"a run of 7 climbs to the top", std::vector<uint8_t>(8, 0x77), 0, 88, 32767},
      {"a run of 0 falls to the bottom", std::vector<uint8_t>(50, 0x00), 88, 0, 7},
  };
  for (const Case& c : cases) {
    const uint32_t frames = uint32_t(c.codes.size() * 2);
    auto f = File(frames, 0, c.codes);
    AdpcmStreamData s{};
    ASSERT_EQ(Adpcm_InitDecodeStream(f.data(), &s), ADPCM_OK);
    s.indexLeft = c.startIndex;
    // The step must match the chosen start index, since the first code is decoded with the stored
    // step before the table is used again.
    s.stepLeft = adpcm::kStepTable[c.startIndex];
    std::vector<int16_t> pcm(frames);
    int16_t* out = pcm.data();
    uint32_t missing;
    // Decoding frame by frame checks the range after each code, so an index that leaves it briefly
    // and returns is still noticed.
    for (uint32_t i = 0; i < frames; ++i) {
      ASSERT_EQ(Adpcm_DecodeStream(&out, &s, 1, &missing), ADPCM_OK);
      EXPECT_GE(s.indexLeft, 0) << c.name;
      EXPECT_LE(s.indexLeft, 88) << c.name;
      EXPECT_EQ(s.stepLeft, adpcm::kStepTable[s.indexLeft]) << c.name;
    }
    EXPECT_EQ(s.indexLeft, c.index) << c.name;
    EXPECT_EQ(s.stepLeft, c.step) << c.name;
  }
}

// A header whose numbers would break the callers' arithmetic is refused by both readers.
TEST_F(AdpcmTest, RefusesRateZeroAndOversizedFrameCounts) {
  // The limit is a PCM size that fits a signed 32-bit number. Mono takes 2 bytes per frame and so
  // allows 0x3FFFFFFF frames; stereo takes 4 and allows 0x1FFFFFFF. A count of 0 is valid as long
  // as the rate is not 0.
  struct Case {
    uint32_t frames, rate, flags;
    int expected;
    uint32_t pcmSize;
  } cases[] = {
      {100, 0, 0, ADPCM_ERR_HEADER, 0},
      {0, 0, 1, ADPCM_ERR_HEADER, 0},
      {0x3FFFFFFF, 22050, 0, ADPCM_OK, 0x7FFFFFFE},
      {0x40000000, 22050, 0, ADPCM_ERR_HEADER, 0},  // x 2 no longer fits a signed size
      {0x1FFFFFFF, 22050, 1, ADPCM_OK, 0x7FFFFFFC},
      {0x20000000, 22050, 1, ADPCM_ERR_HEADER, 0},
      {0x40000000, 22050, 1, ADPCM_ERR_HEADER, 0},  // x 4 wraps 32 bits to 0
      {0xFFFFFFFF, 22050, 0, ADPCM_ERR_HEADER, 0},
      {0, 1, 0, ADPCM_OK, 0},
  };
  for (const Case& c : cases) {
    auto h = Header(c.frames, c.rate, 0, 0, c.flags);
    // Stays 0 when the header is refused, which is the size those rows expect.
    uint32_t size = 0, rate, stereo;
    AdpcmStreamData s{};
    EXPECT_EQ(Adpcm_GetPcmSize(h.data(), &size, &rate, &stereo), c.expected)
        << std::hex << c.frames;
    EXPECT_EQ(Adpcm_InitDecodeStream(h.data(), &s), c.expected) << std::hex << c.frames;
    EXPECT_EQ(size, c.pcmSize) << std::hex << c.frames;
    if (c.expected == ADPCM_OK) EXPECT_EQ(s.remaining, int32_t(c.frames));
  }
}

TEST_F(AdpcmTest, CapFramesLowersTheCountToTheDataPresent) {
  // A data byte holds two mono frames or one stereo frame, and the count is only ever lowered. Ten
  // bytes cap 21 mono frames to 20 but leave 19 alone, and no data gives 0.
  struct Case {
    uint32_t frames, flags;
    // The byte count has 64 bits. Doubling 0x100000000 in 32 bits would give 0 and wrongly cap the
    // frames to nothing.
    uint64_t dataBytes;
    uint32_t capped;
  } cases[] = {
      {100, 0, 10, 20},
      {100, 1, 10, 10},
      {19, 0, 10, 19},
      {21, 0, 10, 20},
      {100, 0, 0, 0},
      {5, 1, 1000, 5},
      {0xFFFFFFFF, 0, 0x100000000ull, 0xFFFFFFFF},
      {0xFFFFFFFF, 0, 1000, 2000},  // a wild count becomes a usable one
  };
  for (const Case& c : cases) {
    auto h = Header(c.frames, 8000, 0, 0, c.flags);
    ASSERT_EQ(Adpcm_CapFrames(h.data(), c.dataBytes), ADPCM_OK);
    // The top byte is widened to unsigned before the shift, because shifting it as an int could
    // reach the sign bit.
    uint32_t frames = h[12] | h[13] << 8 | h[14] << 16 | uint32_t(h[15]) << 24;
    EXPECT_EQ(frames, c.capped) << c.frames << " frames, " << c.dataBytes << " bytes";
  }
  auto h = Header(100, 8000, 0, 0, 0);
  // Replaces the point in the version, so the magic still matches and the version check is the one
  // that refuses.
  h[9] = '3';
  EXPECT_EQ(Adpcm_CapFrames(h.data(), 1), ADPCM_ERR_VERSION);
  EXPECT_EQ(h[12], 100) << "a refused header is left alone";
  EXPECT_EQ(Adpcm_CapFrames(nullptr, 1), ADPCM_ERR_NULLBUF);
}

// The way a stream channel opens a file cut short: the capped header gives the PCM size the
// library plays and the frames the decoder delivers, so no byte past the file is decoded.
TEST_F(AdpcmTest, TruncatedFileDecodesOnlyWhatIsThere) {
  auto full = File(400, 0, RandomBytes(200, 14));
  // Keeps the header and 51 of the 200 data bytes, enough for 102 mono frames although the header
  // still promises 400.
  std::vector<uint8_t> cut(full.begin(), full.begin() + 32 + 51);
  std::vector<uint8_t> header(cut.begin(), cut.begin() + 32);
  ASSERT_EQ(Adpcm_CapFrames(header.data(), cut.size() - 32), ADPCM_OK);
  uint32_t size, rate, stereo;
  ASSERT_EQ(Adpcm_GetPcmSize(header.data(), &size, &rate, &stereo), ADPCM_OK);
  EXPECT_EQ(size, 102u * 2);

  AdpcmStreamData s{};
  ASSERT_EQ(Adpcm_InitDecodeStream(header.data(), &s), ADPCM_OK);
  // A buffer of exactly the remaining size lets a memory checker catch a read beyond the data.
  std::vector<uint8_t> data(cut.begin() + 32, cut.end());  // exactly the bytes present
  // The state was initialised from a copy that holds the header alone, so its data pointer stands
  // at the end of that copy. It must be set to the codes before the first decoding call.
  s.data = data.data();
  std::vector<int16_t> pcm(400);
  int16_t* out = pcm.data();
  uint32_t missing;
  ASSERT_EQ(Adpcm_DecodeStream(&out, &s, 400, &missing), ADPCM_OK);
  EXPECT_EQ(missing, 400u - 102u);
  EXPECT_EQ(s.data, data.data() + data.size());

  AdpcmStreamData r{};
  // The complete file gives the reference: cutting its end must not change the 102 frames that are
  // left.
  auto reference = DecodeSplit(full, {400}, r);
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + 102, reference.begin()));
}

TEST(AdpcmDuration, ComputesInSixtyFourBits) {
  // Both results are cut, not rounded. One byte short of three stereo seconds gives 2 seconds and
  // 2999 ms, and five bytes beyond three mono seconds still give 3000 ms. At rate 1 the size
  // stands for 1073741823 seconds, whose milliseconds exceed 32 bits.
  struct Case {
    uint32_t pcmSize, rate, stereo;
    uint32_t seconds, ms;
  } cases[] = {
      {22050 * 2 * 3 + 5, 22050, 0, 3, 3000},
      {22050 * 4 * 3 - 1, 22050, 1, 2, 2999},
      {22050 * 2 / 2, 22050, 0, 0, 500},
      {0x7FFFFFFC, 8000, 1, 67108, 67108863},  // x 8 would overflow 32 bits
      {0x7FFFFFFE, 44100, 0, 24347, 24347887},
      {0x7FFFFFFE, 1, 0, 0x3FFFFFFF, 0xFFFFFFFF},  // milliseconds saturate
      {1000, 0, 0, 0, 0},                          // no division by zero
      {0, 22050, 1, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Adpcm_DurationSeconds(c.pcmSize, c.rate, c.stereo), c.seconds) << c.pcmSize;
    EXPECT_EQ(Adpcm_DurationMs(c.pcmSize, c.rate, c.stereo), c.ms) << c.pcmSize;
  }
}

}  // namespace
