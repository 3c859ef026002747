// The APC encoder, its WAV reader and writer and the `apc` command: decoding what the encoder
// wrote gives back its reconstruction exactly, whatever the split of the decoding calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ApcCodec.h"
#include "ApcCommand.h"
#include "TestSupport.h"
#include "Wav.h"
#include "sound/Adpcm.h"

namespace {

using apctool::PcmSound;

// Sound of the given kind: a sweep, noise, full-scale square waves, silence, or clicks.
PcmSound MakeSound(const std::string& kind, uint16_t channels, size_t frames, unsigned seed = 1) {
  // The samples are interleaved, and a kind that matches no branch stays at zero, which is how
  // "silence" is made. Three channels work too, which the refusal test needs.
  PcmSound s;
  s.channels = channels;
  s.rate = 22050;
  s.samples.resize(frames * channels);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < frames; ++i) {
    for (uint16_t c = 0; c < channels; ++c) {
      double t = double(i) / s.rate;
      int32_t v = 0;
      if (kind == "sweep") {
        // The phase (200 + 3000t)t gives a pitch of 200 + 6000t, so one second climbs from 200 to
        // 6200 Hz. Adding c shifts the second channel by a radian, which keeps swapped channels
        // from passing unnoticed.
        v = int32_t(20000 * std::sin(2 * std::numbers::pi * (200 + 3000 * t) * t + c));
      } else if (kind == "noise") {
        // The generator's sequence is fixed by the C++ standard, so a seed gives the same noise on
        // every platform. The range is the full -32768 to 32767.
        v = int32_t(rng() % 65536) - 32768;
      } else if (kind == "square") {
        // The left channel flips every 40 frames and the right every 57, so their edges drift
        // apart instead of always falling together.
        v = ((i / (40 + 17 * c)) % 2) ? 32767 : -32768;
      } else if (kind == "clicks") {
        // The period is odd, so clicks land on even and odd frames in turn, and in mono on both
        // halves of a code byte.
        v = (i % 301 == 0) ? 32767 : (i % 301 == 150 ? -32768 : 0);
      }
      s.samples[i * channels + c] = int16_t(v);
    }
  }
  return s;
}

// Decodes an APC image with the engine's decoder in calls of the sizes given (cycled).
std::vector<int16_t> DecodeInCalls(const std::vector<uint8_t>& file,
                                   const std::vector<uint32_t>& sizes, bool checkRange = false) {
  // The checks here are EXPECT because an ASSERT can only be used in a function returning void.
  EXPECT_EQ(Adpcm_Init(180), ADPCM_OK);
  AdpcmStreamData s{};
  EXPECT_EQ(Adpcm_InitDecodeStream(file.data(), &s), ADPCM_OK);
  std::vector<int16_t> pcm(size_t(s.total) * (s.stereo ? 2 : 1));
  // This pointer lives across the calls: each call has to write on from where the last one
  // stopped.
  int16_t* out = pcm.data();
  uint32_t missing = 0;
  // An image of no frames never enters the loop. A request may be larger than what remains, and
  // the decoder must stop by itself, since pcm has room for exactly the total.
  for (size_t k = 0; s.remaining > 0; ++k) {
    EXPECT_EQ(Adpcm_DecodeStream(&out, &s, sizes[k % sizes.size()], &missing), ADPCM_OK);
    // The predictors are looked at only between calls, so a value out of range in the middle of a
    // long call would be missed. Pass sizes of 1 to see every frame.
    if (checkRange) {
      EXPECT_GE(s.predictorLeft, INT16_MIN);
      EXPECT_LE(s.predictorLeft, INT16_MAX);
      EXPECT_GE(s.predictorRight, INT16_MIN);
      EXPECT_LE(s.predictorRight, INT16_MAX);
    }
  }
  EXPECT_EQ(s.data, file.data() + file.size()) << "every code byte used, none beyond";
  return pcm;
}

TEST(ApcEncoder, DecodingReproducesTheReconstructionForAnySplit) {
  // Odd sizes make a mono call end halfway through a code byte, so the next call must take up the
  // other half. With 1365, the 4097 frames are decoded as three full calls and a last one of 2.
  const std::vector<std::vector<uint32_t>> splits = {{1u << 30}, {1},       {3},
                                                     {2, 7},     {1000, 1}, {2730 / 2}};
  for (const char* kind : {"sweep", "noise", "square", "silence", "clicks"}) {
    for (uint16_t channels : {1, 2}) {
      // No frames, a single one and odd counts are the edge cases; 4097 is long enough for the
      // larger splits to need several calls.
      for (size_t frames : {0, 1, 2, 5, 4097}) {
        PcmSound sound = MakeSound(kind, channels, frames);
        apctool::ApcEncoded enc;
        std::string error;
        ASSERT_TRUE(apctool::EncodeApc(sound, enc, error)) << error;
        // A code takes four bits. A stereo frame fills one byte, while mono packs two frames in a
        // byte and rounds up: 5 frames take 3 bytes.
        const size_t codeBytes = channels == 2 ? frames : (frames + 1) / 2;
        ASSERT_EQ(enc.file.size(), ADPCM_HEADER_SIZE + codeBytes);
        ASSERT_EQ(enc.reconstruction.size(), sound.samples.size());
        for (const auto& split : splits) {
          // The coding is lossy, so the decoder is held to the encoder's own reconstruction and
          // not to the source samples.
          EXPECT_EQ(DecodeInCalls(enc.file, split), enc.reconstruction)
              << kind << " channels " << channels << " frames " << frames << " split " << split[0];
        }
      }
    }
  }
}

TEST(ApcEncoder, HeaderDescribesTheSound) {
  PcmSound sound = MakeSound("sweep", 2, 11);
  sound.rate = 44100;
  apctool::ApcEncoded enc;
  std::string error;
  ASSERT_TRUE(apctool::EncodeApc(sound, enc, error)) << error;
  ASSERT_EQ(Adpcm_Init(180), ADPCM_OK);
  uint32_t size = 0, rate = 0, stereo = 0;
  ASSERT_EQ(Adpcm_GetPcmSize(enc.file.data(), &size, &rate, &stereo), ADPCM_OK);
  // The size is in bytes of decoded PCM: 11 frames of 2 channels at 2 bytes each.
  EXPECT_EQ(size, 44u);
  EXPECT_EQ(rate, 44100u);
  EXPECT_EQ(stereo, 1u);
  EXPECT_EQ(std::memcmp(enc.file.data(), "VEXA_APC1.20", 12), 0);
  // The predictors start on the first frame.
  AdpcmStreamData s{};
  ASSERT_EQ(Adpcm_InitDecodeStream(enc.file.data(), &s), ADPCM_OK);
  // The sweep starts at 0 on the left and at 16829 (20000 times the sine of 1) on the right, so
  // exchanged predictors would fail here.
  EXPECT_EQ(s.predictorLeft, sound.samples[0]);
  EXPECT_EQ(s.predictorRight, sound.samples[1]);
}

// The decoder does not clamp: an encoder that let the predictor leave the 16-bit range would
// make the written sample wrap to the other end. Full-scale material must never do that.
TEST(ApcEncoder, PredictorStaysInSixteenBitsOnFullScaleSound) {
  for (const char* kind : {"square", "clicks", "noise"}) {
    for (uint16_t channels : {1, 2}) {
      PcmSound sound = MakeSound(kind, channels, 3001, 7);
      apctool::ApcEncoded enc;
      std::string error;
      ASSERT_TRUE(apctool::EncodeApc(sound, enc, error)) << error;
      // The decoded samples are dropped on purpose: the range checks inside the helper are the
      // test, and one frame per call lets them see each step.
      DecodeInCalls(enc.file, {1}, /*checkRange=*/true);
    }
  }
}

TEST(ApcEncoder, FollowsASmoothSignalClosely) {
  PcmSound sound = MakeSound("sweep", 1, 22050);
  apctool::ApcEncoded enc;
  std::string error;
  ASSERT_TRUE(apctool::EncodeApc(sound, enc, error)) << error;
  double signal = 0, noise = 0;
  for (size_t i = 0; i < sound.samples.size(); ++i) {
    double x = sound.samples[i], e = x - enc.reconstruction[i];
    signal += x * x;
    noise += e * e;
  }
  // This is the signal-to-noise ratio in decibels: above 20 means the error holds less than a
  // hundredth of the signal's power.
  EXPECT_GT(10 * std::log10(signal / noise), 20.0);
}

TEST(ApcEncoder, RefusesWhatTheFormatCannotHold) {
  apctool::ApcEncoded enc;
  std::string error;
  PcmSound three = MakeSound("silence", 3, 4);
  EXPECT_FALSE(apctool::EncodeApc(three, enc, error));
  EXPECT_NE(error.find("mono or stereo"), std::string::npos);
  PcmSound rateZero = MakeSound("silence", 1, 4);
  rateZero.rate = 0;
  EXPECT_FALSE(apctool::EncodeApc(rateZero, enc, error));
}

TEST(ApcDecoder, CapsAFrameCountBeyondTheData) {
  PcmSound sound = MakeSound("sweep", 1, 1000);
  apctool::ApcEncoded enc;
  std::string error, warning;
  ASSERT_TRUE(apctool::EncodeApc(sound, enc, error)) << error;
  // The header still claims 1000 frames, but only 101 code bytes are kept. At two mono frames a
  // byte, 202 can be decoded.
  std::vector<uint8_t> cut(enc.file.begin(), enc.file.begin() + 32 + 101);
  PcmSound out;
  ASSERT_TRUE(apctool::DecodeApc(cut, out, error, &warning)) << error;
  EXPECT_EQ(out.samples.size(), 202u);
  // Only the start of the reconstruction is compared, as the decoded sound is shorter. Cutting the
  // end must not change what comes before it.
  EXPECT_TRUE(std::equal(out.samples.begin(), out.samples.end(), enc.reconstruction.begin()));
  EXPECT_NE(warning.find("1000 frames"), std::string::npos) << warning;

  struct Case {
    std::vector<uint8_t> file;
    const char* message;
  } cases[] = {
      {std::vector<uint8_t>(enc.file.begin(), enc.file.begin() + 31), "shorter than"},
      {apctool::MakeApcHeader(10, 0, 0, 0, 0), "rate 0"},
      {[] {
         auto f = apctool::MakeApcHeader(0x7FFFFFFF, 0, 0, 0, 0);
         f.resize(f.size() + 8);
         return f;
       }(),
       "rate 0"},  // refused even though the cap would make the count small
      {std::vector<uint8_t>(40, 'x'), "magic"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(apctool::DecodeApc(c.file, out, error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The low byte comes first and higher bits are dropped: 0xFFFE becomes FE FF.
std::string Le16(uint32_t v) { return std::string{char(v), char(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
// The size field counts the body without its padding: "abc" is stored with size 3 but takes 4
// bytes, so that the next chunk starts on an even offset.
std::string Chunk(const std::string& tag, const std::string& body) {
  return tag + Le32(uint32_t(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}
// The alignment is a parameter of its own, not worked out from channels and bits, so that a test
// can write a header that contradicts itself. The file order is alignment, then bits, the reverse
// of the parameters.
std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t align) {
  return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits);
}
// The 4 added to the size is the "WAVE" tag, which the RIFF size covers along with the chunks.
std::string Riff(const std::string& chunks) {
  return "RIFF" + Le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

TEST(ApcWav, WriteThenReadGivesTheSoundBack) {
  for (uint16_t channels : {1, 2}) {
    PcmSound sound = MakeSound("noise", channels, 333, channels);
    sound.rate = 11025;
    auto bytes = apctool::WriteWav(sound);
    // The 44 bytes are the RIFF header (12), the format chunk (8 + 16) and the data chunk's header
    // (8).
    EXPECT_EQ(bytes.size(), 44 + sound.samples.size() * 2);
    PcmSound back;
    std::string error;
    ASSERT_TRUE(apctool::ReadWav(bytes, back, error)) << error;
    EXPECT_EQ(back.channels, channels);
    EXPECT_EQ(back.rate, 11025u);
    EXPECT_EQ(back.samples, sound.samples);
  }
}

TEST(ApcWav, ReadsPaddedChunksAndTheExtensibleFormat) {
  const std::string samples = Le16(1) + Le16(uint16_t(-2)) + Le16(3) + Le16(uint16_t(-4));
  // After the 16 basic bytes come the extension's size, the valid bits, the channel mask and a
  // 16-byte sub-format. Only the first two bytes of that sub-format say PCM; the rest is filler,
  // so the reader must accept it by those two alone.
  std::string extensible = Fmt(0xFFFE, 2, 8000, 16, 4) + Le16(22) + Le16(16) + Le32(3) + Le16(1) +
                           std::string(14, '\x11');
  struct Case {
    const char* name;
    std::string file;
    uint16_t channels;
  } cases[] = {
      {"odd chunk padded",
       Riff(Chunk("LIST", "abc") + Chunk("fmt ", Fmt(1, 1, 8000, 16, 2)) + Chunk("fact", "x") +
            Chunk("data", samples)),
       1},
      {"long format chunk",
       Riff(Chunk("fmt ", Fmt(1, 2, 8000, 16, 4) + Le16(0)) + Chunk("data", samples)), 2},
      {"extensible PCM", Riff(Chunk("fmt ", extensible) + Chunk("data", samples)), 2},
  };
  for (const Case& c : cases) {
    PcmSound sound;
    std::string error;
    ASSERT_TRUE(apctool::ReadWav(Bytes(c.file), sound, error)) << c.name << ": " << error;
    EXPECT_EQ(sound.channels, c.channels) << c.name;
    EXPECT_EQ(sound.rate, 8000u) << c.name;
    // Each case holds the same four samples, read as four mono frames or two stereo ones. The
    // negative values show that the sign survives.
    EXPECT_EQ(sound.samples, (std::vector<int16_t>{1, -2, 3, -4})) << c.name;
  }
}

TEST(ApcWav, RefusesWhatIsNotSixteenBitPcm) {
  const std::string data = Chunk("data", std::string(8, '\0'));
  // The message is a fragment the error must contain, so a file refused for another reason fails
  // the test. Among the rows, 6 bytes are one and a half stereo frames, and a size of 0xFFFFFFFF
  // would wrap around if it were added to an offset in 32 bits.
  struct Case {
    std::string file;
    const char* message;
  } cases[] = {
      {"RIFX" + Riff(data).substr(4), "not a RIFF WAVE"},
      {"RIFF", "not a RIFF WAVE"},
      {Riff(Chunk("fmt ", Fmt(3, 1, 8000, 32, 4)) + data), "not PCM"},
      {Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8, 1)) + data), "8-bit"},
      {Riff(Chunk("fmt ", Fmt(1, 3, 8000, 16, 6)) + data), "3 channels"},
      {Riff(Chunk("fmt ", Fmt(1, 2, 8000, 16, 2)) + data), "block alignment"},
      {Riff(Chunk("fmt ", Fmt(1, 1, 0, 16, 2)) + data), "rate 0"},
      {Riff(Chunk("fmt ", "short")), "too short"},
      {Riff(data), "before the format"},
      {Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16, 2))), "no data chunk"},
      {Riff(Chunk("LIST", "")), "no format chunk"},
      {Riff(Chunk("fmt ", Fmt(1, 2, 8000, 16, 4)) + Chunk("data", std::string(6, '\0'))),
       "partial frame"},
      {Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16, 2)) + "data" + Le32(100) + "abcd"), "past the end"},
      {Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16, 2)) + "data" + Le32(0xFFFFFFFF)), "past the end"},
  };
  for (const Case& c : cases) {
    PcmSound sound;
    std::string error;
    EXPECT_FALSE(apctool::ReadWav(Bytes(c.file), sound, error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.message << " / " << error;
  }
}

TEST(ApcCommand, EncodesAndDecodesFiles) {
  testsupport::TempDir dir;
  PcmSound sound = MakeSound("sweep", 2, 1001);
  auto wav = apctool::WriteWav(sound);
  dir.Write("in.wav", std::string(wav.begin(), wav.end()));

  ASSERT_EQ(apctool::ApcCommand({"encode", dir / "in.wav", dir / "voice.apc"}), 0);
  auto apc = Bytes(dir.Read("voice.apc"));
  apctool::ApcEncoded enc;
  std::string error;
  ASSERT_TRUE(apctool::EncodeApc(sound, enc, error));
  EXPECT_EQ(apc, enc.file) << "the command writes what the library encodes";

  ASSERT_EQ(apctool::ApcCommand({"decode", dir / "voice.apc", dir / "out.wav"}), 0);
  PcmSound back;
  ASSERT_TRUE(apctool::ReadWav(Bytes(dir.Read("out.wav")), back, error)) << error;
  EXPECT_EQ(back.channels, 2);
  EXPECT_EQ(back.rate, sound.rate);
  // The decoded file holds the reconstruction, not the samples of in.wav, because encoding loses
  // detail.
  EXPECT_EQ(back.samples, enc.reconstruction);

  // The status tells the failures apart: 1 when a file cannot be read or is not valid input, 2
  // when the command line itself is wrong, by an unknown verb or a missing path.
  EXPECT_EQ(apctool::ApcCommand({"encode", dir / "missing.wav", dir / "x.apc"}), 1);
  EXPECT_EQ(apctool::ApcCommand({"decode", dir / "in.wav", dir / "x.wav"}), 1);  // not APC
  EXPECT_EQ(apctool::ApcCommand({"play", dir / "in.wav", dir / "x.wav"}), 2);
  EXPECT_EQ(apctool::ApcCommand({"encode", dir / "in.wav"}), 2);
}

}  // namespace
