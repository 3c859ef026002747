// The video library: which files open, the frame count and rate, pacing on the clock, the
// 16-bit copy with its cropping, and decoding faults.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DiskFixture.h"
#include "VideoWriter.h"
#include "platform/Clock.h"
#include "platform/video/Bink.h"

using namespace platform;

namespace {

class VideoTest : public DiskFixture {
 protected:
  // The faults are set through free functions, not held by the fixture, so one armed and not spent
  // could fail an open or a decode in a later test.
  void SetUp() override {
    DiskFixture::SetUp();
    ClearVideoFaults();
  }
  // The clock mode goes back to Real because the pacing test switches it to Virtual, which would
  // otherwise still be in force for whatever runs next in the process.
  void TearDown() override {
    ClearVideoFaults();
    SetClockMode(ClockMode::Real);
    DiskFixture::TearDown();
  }
  // A counter video of the installation, named by its game path.
  std::string Make(const std::string& name, int w, int h, int fps, int frames) {
    vidtool::VideoSpec spec;
    spec.width = w;
    spec.height = h;
    spec.fps = fps;
    // Frame k is drawn from its own number, which lets the tests read back from the decoded pixels
    // which frame they have.
    for (int k = 0; k < frames; ++k) spec.frames.push_back(vidtool::CounterFrameImage(w, h, k));
    std::string error;
    EXPECT_TRUE(vidtool::WriteVideo((tmp.Path() / "install" / name).string(), spec, error))
        << error;
    return "C:\\" + name;
  }
};

// Closes the video when the scope ends, also when an ASSERT leaves the test early; refused opens
// put a null handle here.
struct Closer {
  HBINK bink;
  ~Closer() { BinkClose(bink); }
};

TEST_F(VideoTest, OpensOnlyDecodableVideosInKnownContainers) {
  const std::string good = Make("clip.bik", 8, 6, 25, 7);
  Install("text.bik", "VEXA_CATALOG\n1 \"not a video\"\n");
  // A WAV file holds sound only, and its container is not one a video comes in.
  const char kWav[] =
      "RIFF\x24\x08\0\0WAVEfmt "
      "\x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x44\xac\0\0\x02\0\x10\0data\4\0\0\0\1\0\2\0";
  // The length is given because the bytes contain zeros, at which a plain conversion from the
  // literal would stop; the minus one leaves out the literal's own terminator.
  const std::string wav(kWav, sizeof kWav - 1);
  Install("sound.bik", wav);
  Install("empty.bik", "");
  struct Case {
    std::string path;
    bool opens;
  } cases[] = {{good, true},
               {"c:\\CLIP.BIK", true},
               {"C:\\text.bik", false},
               {"C:\\sound.bik", false},
               {"C:\\empty.bik", false},
               {"C:\\missing.bik", false},
               {"C:\\", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Closer open{BinkOpen(c.path.c_str(), 0)};
    ASSERT_EQ(open.bink != nullptr, c.opens);
    if (!open.bink) continue;
    EXPECT_EQ(open.bink->Width, 8u);
    EXPECT_EQ(open.bink->Height, 6u);
    EXPECT_EQ(open.bink->Frames, 7u);
    EXPECT_EQ(open.bink->FrameRate, 25u);
    EXPECT_EQ(open.bink->FrameNum, 0u);
  }
  // One fault is armed: the next open fails although the file is good, and the one after it
  // succeeds.
  InjectVideoFault(VideoCall::Open, 1);
  EXPECT_EQ(BinkOpen(good.c_str(), 0), nullptr);
  Closer again{BinkOpen(good.c_str(), 0)};
  EXPECT_NE(again.bink, nullptr);
}

TEST_F(VideoTest, CopiesIntoTheDestinationOnlyCroppedAndPacked) {
  Closer open{BinkOpen(Make("c.bik", 20, 10, 25, 3).c_str(), 0)};
  ASSERT_NE(open.bink, nullptr);
  // One step on from frame 0, so the picture compared below is frame 1, the number given to
  // CounterPixel.
  BinkNextFrame(open.bink);
  ASSERT_EQ(BinkDoFrame(open.bink), 1);
  struct Case {
    int32_t pitchPixels;
    uint32_t rows, height, x, y, type;
  } cases[] = {
      {30, 14, 10, 5, 2, BINKSURFACE565},  // the whole frame inside
      {30, 14, 10, 5, 2, BINKSURFACE555},
      {12, 6, 4, 3, 2, BINKSURFACE565},    // cropped right (pitch) and below (height)
      {20, 10, 99, 0, 0, BINKSURFACE555},  // a height above the frame's
      {8, 4, 4, 8, 0, BINKSURFACE565},     // x at the pitch: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pitchPixels << "x" << c.rows << " at " << c.x << "," << c.y
                                    << " type " << c.type);
    const size_t guard = 64;
    std::vector<uint16_t> buffer(guard * 2 + size_t(c.pitchPixels) * c.rows, 0xBEEF);
    uint16_t* dest = buffer.data() + guard;
    ASSERT_EQ(BinkCopyToBuffer(open.bink, dest, c.pitchPixels * 2, c.height, c.x, c.y, c.type), 1);
    for (size_t i = 0; i < guard; ++i) {
      ASSERT_EQ(buffer[i], 0xBEEF);
      ASSERT_EQ(buffer[buffer.size() - 1 - i], 0xBEEF);
    }
    for (uint32_t row = 0; row < c.rows; ++row)
      for (int32_t col = 0; col < c.pitchPixels; ++col) {
        // In the third case, x 3 in a pitch of 12 leaves room for columns 3 to 11 of the 20, and
        // height 4 from y 2 fills rows 2 to 5. Columns past the pitch must be dropped, not run on
        // into the next row.
        const bool inside = row >= c.y && row < c.y + std::min(10u, c.height) &&
                            uint32_t(col) >= c.x && uint32_t(col) < c.x + 20;
        uint16_t expected = 0xBEEF;
        if (inside) {
          const uint32_t p = vidtool::CounterPixel(1, col - c.x, row - c.y);
          const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
          // 555 leaves the top bit clear and keeps five bits of green; 565 keeps six, so full
          // green is 0x03E0 in one and 0x07E0 in the other.
          expected = c.type == BINKSURFACE555 ? uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
                                              : uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        }
        ASSERT_EQ(dest[size_t(row) * c.pitchPixels + col], expected) << row << "," << col;
      }
  }
  uint16_t one = 0;
  EXPECT_EQ(BinkCopyToBuffer(open.bink, &one, 2, 1, 0, 0, 8), 0);  // not a 16-bit type
  EXPECT_EQ(BinkCopyToBuffer(open.bink, nullptr, 2, 1, 0, 0, BINKSURFACE565), 0);
}

TEST_F(VideoTest, AFrameThatFailsKeepsTheLastPicture) {
  Closer open{BinkOpen(Make("f.bik", 4, 4, 25, 4).c_str(), 0)};
  ASSERT_NE(open.bink, nullptr);
  auto frameShown = [&] { return vidtool::CounterFrame(BinkPicture(open.bink)[0]); };
  ASSERT_EQ(BinkDoFrame(open.bink), 1);
  EXPECT_EQ(frameShown(), 0u);
  // The fault falls on frame 1. Its decoding returns 0 and the picture stays at frame 0; the next
  // step goes on to frame 2, so the failed frame is not tried again.
  InjectVideoFault(VideoCall::Decode, 1);
  BinkNextFrame(open.bink);
  EXPECT_EQ(BinkDoFrame(open.bink), 0);
  EXPECT_EQ(frameShown(), 0u);
  BinkNextFrame(open.bink);
  EXPECT_EQ(BinkDoFrame(open.bink), 1);
  EXPECT_EQ(frameShown(), 2u);
  // The frame number stops at the last frame.
  BinkNextFrame(open.bink);
  BinkNextFrame(open.bink);
  EXPECT_EQ(open.bink->FrameNum, 3u);
  EXPECT_EQ(BinkDoFrame(open.bink), 1);
  EXPECT_EQ(frameShown(), 3u);
}

TEST_F(VideoTest, FramesFallDueAtTheirTimeOnTheClock) {
  SetClockMode(ClockMode::Virtual);
  ResetVirtualClock(0);
  Closer open{BinkOpen(Make("t.bik", 4, 4, 25, 3).c_str(), 0)};
  ASSERT_NE(open.bink, nullptr);
  // At 25 frames a second, frame 1 falls due 40000 microseconds after the start, so 39000 is still
  // early and 40001 is due.
  const uint64_t start = VirtualClockNow();
  EXPECT_EQ(BinkWait(open.bink), 0);  // frame 0 at once
  BinkDoFrame(open.bink);
  BinkNextFrame(open.bink);
  MoveVirtualClockTo(start + 39000);
  EXPECT_EQ(BinkWait(open.bink), 1);
  MoveVirtualClockTo(start + 40001);
  EXPECT_EQ(BinkWait(open.bink), 0);
}

}  // namespace
