// The video player: offsets, subtitles and their timing, skip keys, channels, pacing, and whole
// videos made by the vid tool played headless with their pictures and sound.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "SoundFixture.h"
#include "VideoWriter.h"
#include "common/File.h"
#include "image/Draw.h"
#include "image/Image.h"
#include "image/PixelFormat.h"
#include "platform/display/Window.h"
#include "platform/input/InputScript.h"
#include "platform/input/Keyboard.h"
#include "sound/Bink.h"

namespace {

// The reference points into the format table. An unknown name marks the test as failed but still
// returns the first entry, because the function has to return some format.
const CPixelFormat& Format(const char* name) {
  for (const PixelFormatRecord& record : PixelFormatTable)
    if (std::strcmp(record.name, name) == 0) return record.format;
  ADD_FAILURE() << name;
  return PixelFormatTable[0].format;
}

// A display whose flips are recorded: the frame shown (read from one pixel of the counter
// pattern), the clock, and the subtitles drawn since the flip before.
class RecordingDisplay : public IBinkDisplay {
 public:
  // The width is only what Width() reports. The buffer stays 800 by 600 even when a test asks for
  // 640.
  explicit RecordingDisplay(const char* format = "r5g6b5", int width = 800)
      : m_Back(800, 600, Format(format), 0, 1), m_nWidth(width) {
    // The buffer is locked once for the display's whole life, and Flip reads its pixels without
    // locking again.
    m_Back.Lock(0);
  }
  struct Shown {
    std::vector<uint16_t> pixels;
    uint64_t time;
    std::vector<std::u16string> subtitles;
  };
  CImage& BackBuffer() override { return m_Back; }
  int Width() override { return m_nWidth; }
  void Clear() override { ClearImage(m_Back, CColor32(0)); }
  // The whole picture is copied, because the next frame is drawn over the same buffer. The pitch
  // counts pixels here, not bytes, as it is added to a 16-bit pointer.
  void Flip() override {
    const auto* p = reinterpret_cast<const uint16_t*>(m_Back.Pixels());
    shown.push_back({std::vector<uint16_t>(p, p + size_t(m_Back.Pitch()) * 600),
                     platform::VirtualClockNow(), pending});
    // Emptying the list ties each subtitle to the one flip that follows it; a text that stays on
    // screen has to be drawn again for every frame.
    pending.clear();
  }
  void DrawSubtitle(const CStrnW& text, const char* face, int size, bool, int left, int width,
                    int top, int bottom) override {
    // A text without a buffer is recorded as an empty string, so drawing an empty subtitle can be
    // told from drawing none.
    pending.push_back(text.GetBuffer() ? std::u16string(text.GetBuffer()) : std::u16string());
    lastFace = face;
    lastSize = size;
    box = {left, width, top, bottom};
  }
  uint16_t Pixel(const Shown& s, int x, int y) const {
    // Rows are a pitch apart, which need not equal the width.
    return s.pixels[size_t(y) * size_t(m_Back.Pitch()) + size_t(x)];
  }

  CMipImage m_Back;
  int m_nWidth;
  std::vector<Shown> shown;
  std::vector<std::u16string> pending;
  std::string lastFace;
  int lastSize = 0;
  std::vector<int> box;
};

// The low bits are cut off, not rounded: 0xFF8040 gives 31, 32 and 8, packed as 0xFC08.
uint16_t Pack565(uint32_t rgb) {
  const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

class BinkTest : public SoundFixture {
 protected:
  // The file roots, the skip flag, the pacing remainder, the faults and the video library's sound
  // system are global, so what an earlier test left behind would otherwise leak into this one.
  void SetUp() override {
    SoundFixture::SetUp();
    CFile::ClearRoots();
    VideoSkipped = false;
    CBink::ResetPacing();
    platform::ClearVideoFaults();
    platform::BinkSetSoundSystem(nullptr, nullptr);
  }
  void TearDown() override {
    CFile::ClearRoots();
    platform::SetInputScript(nullptr);
    platform::ResetWindows();
    // The video library lets go of the sound system before the base fixture tears down.
    platform::BinkSetSoundSystem(nullptr, nullptr);
    SoundFixture::TearDown();
  }
  // A counter video in `dir` (a host folder ending in '/').
  void MakeVideo(const std::string& dir, const std::string& name, int w, int h, int fps, int frames,
                 const apctool::PcmSound& audio = {}) {
    vidtool::VideoSpec spec;
    spec.width = w;
    spec.height = h;
    spec.fps = fps;
    // The pattern depends on the frame number, so the pixels on screen tell which frame is being
    // shown.
    for (int k = 0; k < frames; ++k) spec.frames.push_back(vidtool::CounterFrameImage(w, h, k));
    spec.audio = audio;
    std::filesystem::create_directories(dir);
    std::string error;
    // A failed ASSERT leaves only this helper; the calling test runs on without its video.
    ASSERT_TRUE(vidtool::WriteVideo(dir + name + ".bik", spec, error)) << error;
  }
  // The trailing slash is needed, since MakeVideo appends the file name directly.
  std::string Dir(const std::string& sub) { return (tmp.Path() / sub).string() + "/"; }
  // The folder as the game names it (drive C is the host's root).
  static CStrn Game(const std::string& host) {
    // For example "/tmp/t/hd/" becomes "C:\tmp\t\hd\".
    std::string s = "C:" + host;
    for (char& c : s)
      if (c == '/') c = '\\';
    return CStrn(s.c_str());
  }
};

TEST(BinkOffsets, CentreTheVideoOnTheScreen) {
  // Each offset is half of what the video leaves free: (800 - 640) / 2 is 80 and (600 - 432) / 2
  // is 84. A video as large as the screen gets 0.
  struct Case {
    int sw, sh, vw, vh, x, y;
  } cases[] = {
      {800, 600, 640, 480, 80, 60}, {800, 600, 800, 432, 0, 84}, {640, 480, 640, 480, 0, 0}};
  for (const Case& c : cases) {
    CBink bink(nullptr, c.sw, c.sh, c.vw, c.vh, 0, 0);
    EXPECT_EQ(bink.XOffset(), c.x);
    EXPECT_EQ(bink.YOffset(), c.y);
  }
}

TEST(BinkPacing, IdleWaitSleepsOnceHalfMillisecondsAddUpPastOne) {
  platform::SetClockMode(platform::ClockMode::Virtual);
  platform::ResetVirtualClock(0);
  CBink::ResetPacing();
  std::vector<uint64_t> advanced;
  // The waits add up to 500, 1000 and 1500 microseconds. Exactly one millisecond is not yet
  // enough, so only the third call sleeps.
  for (int i = 0; i < 3; ++i) {
    const uint64_t before = platform::VirtualClockNow();
    CBink::IdleWait(500);
    advanced.push_back(platform::VirtualClockNow() - before);
  }
  EXPECT_EQ(advanced[0], 0u);
  EXPECT_EQ(advanced[1], 0u);
  // One 1 ms sleep, plus the counter's rise of one tick on each of its two reads.
  EXPECT_GE(advanced[2], 1000u);
  EXPECT_LE(advanced[2], 1002u);
  // This test has no fixture to clean up after it, so it puts the real clock back itself for the
  // tests that follow.
  platform::SetClockMode(platform::ClockMode::Real);
}

TEST_F(BinkTest, ACounterVideoShowsEveryFrameInOrderAtItsTime) {
  const std::string hd = Dir("hd");
  MakeVideo(hd + "Movies/", "clip", 64, 48, 25, 30);
  CFile::AddRoot(Game(hd));
  RecordingDisplay display;
  CBink bink(nullptr, 800, 600, 64, 48, 0, 0);
  ASSERT_TRUE(
      bink.Init("Movies\\", "clip", 0, &display, "Movies\\", "Movies\\", nullptr, 20, 15, true));
  EXPECT_EQ(bink.CopyType(), platform::BINKSURFACE565);
  ASSERT_NE(bink.Handle(), nullptr);
  EXPECT_EQ(bink.Handle()->Frames, 30u);
  EXPECT_EQ(bink.Handle()->FrameRate, 25u);
  // Whatever was flipped while opening is dropped, so that the counts below belong to Run alone.
  display.shown.clear();
  EXPECT_FALSE(bink.Run());
  EXPECT_FALSE(VideoSkipped);
  EXPECT_EQ(bink.Handle(), nullptr);
  // Three black flips, then one flip per frame.
  ASSERT_EQ(display.shown.size(), 33u);
  const int x0 = (800 - 64) / 2, y0 = (600 - 48) / 2;
  const uint64_t start = display.shown[3].time;
  for (uint32_t k = 0; k < 30; ++k) {
    SCOPED_TRACE(k);
    const auto& s = display.shown[3 + k];
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {5, 47}, {63, 47}})
      EXPECT_EQ(display.Pixel(s, x0 + x, y0 + y), Pack565(vidtool::CounterPixel(k, x, y)));
    // Round the video the screen stays black, to its corners.
    for (auto [x, y] : {std::pair{x0 - 1, y0}, {x0, y0 + 48}, {0, 0}, {799, 599}})
      EXPECT_EQ(display.Pixel(s, x, y), 0) << x << ',' << y;
    // At 25 frames a second a frame lasts 40000 microseconds. No frame may come early, and the
    // lateness may not pile up: the last one, due at 1160000, has the same one millisecond of
    // slack as the second.
    EXPECT_GE(s.time - start, uint64_t(k) * 40000);
    EXPECT_LE(s.time - start, uint64_t(k) * 40000 + 1000);
  }
}

TEST_F(BinkTest, SkipKeysEndTheVideoAndOtherMessagesDoNot) {
  const std::string hd = Dir("hd");
  MakeVideo(hd, "v", 16, 16, 25, 4);
  CFile::AddRoot(Game(hd));
  struct Case {
    uint32_t message;
    uintptr_t key;
    bool skips;
  } cases[] = {
      {platform::WM_KEYDOWN, platform::VK_ESCAPE, true},
      {platform::WM_KEYDOWN, platform::VK_SPACE, true},
      {platform::WM_KEYDOWN, platform::VK_RETURN, true},
      {platform::WM_KEYUP, platform::VK_ESCAPE, false},
      {0x201, 1, false},  // a left click
      {platform::WM_KEYDOWN, 'A', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.message << " " << c.key);
    VideoSkipped = false;
    RecordingDisplay display;
    CBink bink(nullptr, 800, 600, 16, 16, 0, 0);
    ASSERT_TRUE(bink.Init("", "v", 0, &display, "", "", nullptr, 20, 15, true));
    display.shown.clear();
    // The message is queued before Run starts, so it is already waiting when playback begins.
    platform::PostMessage(nullptr, c.message, c.key, 0);
    EXPECT_EQ(bink.Run(), c.skips);
    EXPECT_EQ(VideoSkipped, c.skips);
    // A skip leaves just the three black flips and no picture; otherwise the four frames follow
    // them.
    EXPECT_EQ(display.shown.size(), c.skips ? 3u : 7u);
  }
}

TEST_F(BinkTest, AnInputScriptSkipsTheVideo) {
  const std::string hd = Dir("hd");
  MakeVideo(hd, "v", 16, 16, 25, 30);
  CFile::AddRoot(Game(hd));
  // The script's key press needs a window to go to, so one is made even though the player is given
  // none.
  platform::WindowClass c;
  c.className = "BinkTest";
  c.procedure = platform::DefWindowProc;
  platform::RegisterClass(c);
  ASSERT_NE(platform::CreateWindowEx(0, "BinkTest", "t", 0, 0, 0, 800, 600, nullptr, nullptr,
                                     nullptr, nullptr),
            nullptr);
  std::string error;
  auto script = platform::InputScript::Parse("pass 200\nkey tap escape\n", "skip", error);
  ASSERT_TRUE(script) << error;
  platform::SetInputScript(std::move(script));
  RecordingDisplay display;
  CBink bink(nullptr, 800, 600, 16, 16, 0, 0);
  ASSERT_TRUE(bink.Init("", "v", 0, &display, "", "", nullptr, 20, 15, true));
  display.shown.clear();
  EXPECT_TRUE(bink.Run());
  EXPECT_TRUE(VideoSkipped);
  // The bounds only ask that the key came after the first picture and before the last of the 30,
  // not at one exact frame.
  EXPECT_GT(display.shown.size(), 3u);
  EXPECT_LT(display.shown.size(), 33u);
}

TEST_F(BinkTest, SubtitlesShowFromTheirStartThroughTheirEnd) {
  const std::string hd = Dir("hd");
  MakeVideo(hd, "s", 16, 16, 25, 80);
  // The .cat file maps ids to texts and the .tmc file gives an id with its start and end in
  // milliseconds. At 40 ms a frame, the 80 frames cover 3200 ms.
  tmp.Write("hd/s.cat", "VEXA_CATALOG\n7 \"seven\"\n8 \"eight\"\n9 \"never\"\n");
  // Subtitle 1 ends below its start; subtitle 3's id is not in the catalog.
  tmp.Write("hd/s.tmc", "7 1000 2500\n9 2600 2550\n8 2600 2700\n\n 5 3000 3100\n");
  CFile::AddRoot(Game(hd));
  RecordingDisplay display;
  CBink bink(nullptr, 800, 600, 16, 16, 0, 0);
  ASSERT_TRUE(bink.Init("", "s", 0, &display, "", "", nullptr, 22, 15, true));
  ASSERT_NE(CBink::m_pSubtitles, nullptr);
  // The blank line adds no entry, while the reversed subtitle and the one without a text both
  // count.
  EXPECT_EQ(CBink::m_pSubtitles->GetCount(), 4);
  // No face was passed to Init, so the default is used.
  EXPECT_EQ(CBink::m_FontFace, CStrn("Times"));
  display.shown.clear();
  bink.Run();
  ASSERT_EQ(display.shown.size(), 83u);
  std::vector<std::u16string> expected(80);
  for (int k = 25; k <= 62; ++k) expected[k] = u"seven";  // 1000 ms through 2480 ms
  // Frame 63 (2520 ms) only moves past "seven"; frame 64 (2560 ms) past the reversed one.
  for (int k = 65; k <= 67; ++k) expected[k] = u"eight";  // 2600 through 2680 ms
  for (int k = 75; k <= 77; ++k) expected[k] = u"";       // 3000 through 3080 ms, no text
  for (int k = 0; k < 80; ++k) {
    SCOPED_TRACE(k);
    const auto& drawn = display.shown[3 + k].subtitles;
    // The ranges are written out again because the expected text alone is ambiguous: frames 75 to
    // 77 draw one empty text, while the frames between subtitles draw nothing at all.
    if (k == 25 || (k > 25 && k <= 62) || (k >= 65 && k <= 67) || (k >= 75 && k <= 77)) {
      ASSERT_EQ(drawn.size(), 1u);
      EXPECT_EQ(drawn[0], expected[k]);
    } else {
      EXPECT_TRUE(drawn.empty());
    }
  }
  EXPECT_EQ(display.lastFace, "Times");
  EXPECT_EQ(display.lastSize, 22);
  // The text box leaves 8 pixels free on both sides: 800 - 16 is 784, and on a 640 screen it is
  // 624.
  EXPECT_EQ(display.box, (std::vector<int>{8, 784, -1, 574}));
}

TEST_F(BinkTest, SubtitlesNeedBothFilesAndTheOption) {
  const std::string hd = Dir("hd");
  MakeVideo(hd, "s", 16, 16, 25, 30);
  tmp.Write("hd/s.cat", "VEXA_CATALOG\n7 \"seven\"\n");
  CFile::AddRoot(Game(hd));
  {
    RecordingDisplay display(("r5g6b5"), 640);
    CBink bink(nullptr, 640, 480, 16, 16, 0, 0);
    ASSERT_TRUE(bink.Init("", "s", 0, &display, "", "", "Arial", 20, 15, true));
    // The catalog is there but the timing file is not, so no subtitles are loaded, even with the
    // option on.
    EXPECT_EQ(CBink::m_nCurrentSubtitle, -1);
    EXPECT_EQ(CBink::m_pSubtitles, nullptr);
    bink.Run();
    for (const auto& s : display.shown) EXPECT_TRUE(s.subtitles.empty());
  }
  tmp.Write("hd/s.tmc", "7 0 5000\n");
  {
    RecordingDisplay display("r5g6b5", 640);
    CBink bink(nullptr, 640, 480, 16, 16, 0, 0);
    ASSERT_TRUE(bink.Init("", "s", 0, &display, "", "", "Arial", 20, 15, false));
    // With the option off the subtitles are still loaded and stand at the first one; they are just
    // never drawn.
    EXPECT_EQ(CBink::m_nCurrentSubtitle, 0);
    EXPECT_EQ(CBink::m_FontFace, CStrn("Arial"));
    bink.Run();
    for (const auto& s : display.shown) EXPECT_TRUE(s.subtitles.empty());
  }
  {
    RecordingDisplay display("r5g6b5", 640);
    CBink bink(nullptr, 640, 480, 16, 16, 0, 0);
    ASSERT_TRUE(bink.Init("", "s", 0, &display, "", "", "Arial", 20, 15, true));
    bink.Run();
    // The video lasts 1.2 seconds and the subtitle runs to 5, so it is still on screen at the last
    // flip.
    EXPECT_EQ(display.shown.back().subtitles, std::vector<std::u16string>{u"seven"});
    EXPECT_EQ(display.box, (std::vector<int>{8, 624, -1, 460}));
  }
}

TEST_F(BinkTest, TheFirstChannelHoldingTheVideoIsUsed) {
  const std::string hd = Dir("hd"), cd = Dir("cd");
  // The same name is given a different size in each folder, so the width of the open video tells
  // which file was found.
  MakeVideo(hd, "v", 16, 16, 25, 2);
  MakeVideo(cd, "v", 32, 32, 25, 2);
  MakeVideo(cd, "only", 8, 8, 25, 2);
  CFile::AddRoot(Game(hd));
  CFile::AddRoot(Game(cd));
  RecordingDisplay display;
  CBink bink(nullptr, 800, 600, 16, 16, 0, 0);
  ASSERT_TRUE(bink.Init("", "v", 0, &display, "", "", nullptr, 20, 15, true));
  ASSERT_NE(bink.Handle(), nullptr);
  EXPECT_EQ(bink.Handle()->Width, 16u);
  EXPECT_NE(trace.Take().find("INFO: CBink::Init (\"v.bik\") : open ok."), std::string::npos);
  ASSERT_TRUE(bink.Init("", "only", 0, &display, "", "", nullptr, 20, 15, true));
  ASSERT_NE(bink.Handle(), nullptr);
  EXPECT_EQ(bink.Handle()->Width, 8u);
  // No channel holds it: nothing opens and Run returns at once.
  ASSERT_TRUE(bink.Init("", "absent", 0, &display, "", "", nullptr, 20, 15, true));
  EXPECT_EQ(bink.Handle(), nullptr);
  display.shown.clear();
  EXPECT_FALSE(bink.Run());
  EXPECT_TRUE(display.shown.empty());
}

TEST_F(BinkTest, AVideoTheLibraryCannotOpenIsFatal) {
  const std::string hd = Dir("hd");
  // The file exists, so the search finds it and the failure comes from opening it. That is fatal,
  // unlike a video found in no channel.
  tmp.Write("hd/bad.bik", "not a video at all");
  CFile::AddRoot(Game(hd));
  RecordingDisplay display;
  CBink bink(nullptr, 800, 600, 16, 16, 0, 0);
  try {
    bink.Init("", "bad", 0, &display, "", "", nullptr, 20, 15, true);
    FAIL() << "no fatal error";
  } catch (const std::domain_error& e) {
    EXPECT_NE(std::string(e.what()).find("bad.bik:\nbink file not found..."), std::string::npos)
        << e.what();
  }
}

TEST_F(BinkTest, AnotherBackBufferFormatPlaysNothing) {
  const std::string hd = Dir("hd");
  MakeVideo(hd, "v", 16, 16, 25, 3);
  CFile::AddRoot(Game(hd));
  RecordingDisplay display("r8g8b8");
  CBink bink(nullptr, 800, 600, 16, 16, 0, 0);
  // Init also succeeds for a back buffer it cannot draw to; the zero copy type marks the case, and
  // Run then closes the video without playing it.
  ASSERT_TRUE(bink.Init("", "v", 0, &display, "", "", nullptr, 20, 15, true));
  EXPECT_EQ(bink.CopyType(), 0u);
  EXPECT_NE(trace.Take().find("back buffer format r8g8b8 not played"), std::string::npos);
  EXPECT_FALSE(bink.Run());
  EXPECT_EQ(bink.Handle(), nullptr);
}

TEST_F(BinkTest, TheSoundTrackPlaysBitForBitFromTheFirstFrame) {
  Open(false);
  const std::string hd = Dir("hd");
  apctool::PcmSound ramp;
  ramp.channels = 2;
  ramp.rate = 22050;
  // 26460 frames at 22050 Hz last 1.2 seconds, as long as the 30 pictures. The values run from 1
  // to 20000 and are never 0, so leading zeros can only be silence, and the negated right channel
  // would reveal swapped sides.
  for (int i = 0; i < 26460; ++i) {
    ramp.samples.push_back(int16_t(i % 20000 + 1));
    ramp.samples.push_back(int16_t(-(i % 20000) - 1));
  }
  MakeVideo(hd, "a", 16, 16, 25, 30, ramp);
  CFile::AddRoot(Game(hd));
  // Output captured before the video starts is thrown away.
  null->TakeCaptured();
  RecordingDisplay display;
  CBink bink(nullptr, 800, 600, 16, 16, 0, 0);
  ASSERT_TRUE(bink.Init("", "a", 0, &display, "", "", nullptr, 20, 15, true));
  bink.Run();
  Advance(2000);
  const std::vector<uint8_t> bytes = null->TakeCaptured();
  const platform::WaveFormatEx format = null->Format();
  // Samples can match bit for bit only if the output runs at the track's own rate and channel
  // count.
  ASSERT_EQ(format.nSamplesPerSec, 22050u);
  ASSERT_EQ(format.nChannels, 2u);
  std::vector<int16_t> pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  size_t first = 0;
  while (first < pcm.size() && pcm[first] == 0) ++first;
  ASSERT_LT(first, pcm.size());
  // The whole ramp until the video closed (its buffer stops then).
  size_t matched = 0;
  while (first + matched < pcm.size() && matched < ramp.samples.size() &&
         pcm[first + matched] == ramp.samples[matched])
    ++matched;
  // The end may be cut off when the video closes, so more than nine tenths of the 52920 samples is
  // enough. An even count means the match ended on a whole stereo frame.
  EXPECT_GT(matched, ramp.samples.size() * 9 / 10);
  EXPECT_EQ(matched % 2, 0u);
}

}  // namespace
