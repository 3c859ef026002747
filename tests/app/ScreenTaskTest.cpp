// The full-screen picture task on the virtual clock: drawn as it is, cross-faded in and out, a
// click during the fade-in, a very slow frame, the ends of its modal run, a picture that does not
// load, and a reset without a prepared fade.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "AppFakes.h"
#include "ui/screens/ScreenTask.h"
#include "common/File.h"
#include "image/Draw.h"
#include "image/Pixel16.h"
#include "platform/Clock.h"

namespace {

// A 24-bit top-down TaskTarga picture of one colour.
std::string TaskTarga(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
  std::string bytes(18, '\0');
  bytes[2] = 2;
  bytes[12] = char(width);
  bytes[14] = char(height);
  bytes[16] = 24;
  bytes[17] = 0x20;
  for (int i = 0; i < width * height; ++i) bytes += {char(blue), char(green), char(red)};
  return bytes;
}

constexpr uint16_t kGrey = 0x4210;  // the screen before it

// A small display (8 x 4, r5g5b5, the shell's fake) showing grey; the picture "Pic" is red.
class ScreenTaskTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    display.Resize(8, 4);
    savedFormat = ScreenPixelFormat;
    ScreenPixelFormat = display.format;  // pictures load in the screen's format
    dir.Write("pics/Pic.tga", TaskTarga(8, 4, 255, 0, 0));
    folder = GameFolder("pics");
    Fill(kGrey);
  }
  void TearDown() override {
    ScreenPixelFormat = savedFormat;
    ShellFixture::TearDown();
  }
  void Fill(uint16_t v) {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) std::memcpy(display.back.PixelAddress(x, y), &v, 2);
  }
  uint16_t Pixel(int x = 3, int y = 2) {
    uint16_t v;
    std::memcpy(&v, display.back.PixelAddress(x, y), 2);
    return v;
  }
  static uint16_t PicturePixel(CScreenTask& task) {
    uint16_t v;
    std::memcpy(&v, task.picture.PixelAddress(3, 2), 2);
    return v;
  }
  static int Red(uint16_t v) { return v >> 10 & 31; }
  static void Advance(int ms) { platform::AdvanceVirtualClock(uint64_t(ms) * 1000); }

  CPixelFormat savedFormat;
  std::string folder;
};

TEST_F(ScreenTaskTest, WithoutFadeThePictureIsCopiedAndTheTaskNeverEndsByItself) {
  auto* cover = new CScreenTask(folder.c_str(), "Pic", false, true, false, true);
  ASSERT_TRUE(CApp::AddTask(cover, true, false, true));
  for (int frame = 0; frame < 5; ++frame) {
    if (frame == 2) {
      InputDispatch(2, 0, 1, 1, 0);
      InputDispatch(2, 1, 1, 1, 0);
    }
    Advance(500);
    RunFrame();
  }
  EXPECT_EQ(Pixel(), PicturePixel(*cover));
  EXPECT_EQ(Red(Pixel()), 31);  // the picture, not the screen before it
  EXPECT_TRUE(cover->clicked);
  EXPECT_FALSE(cover->m_bEndRequest);
  EXPECT_NE(CApp::FindTaskByName("Pic"), nullptr);
}

// A picture smaller than the screen (an 800 x 600 picture at 1024 x 768): drawn at the top-left,
// the rest of the screen black, with and without the fades.
TEST_F(ScreenTaskTest, APictureSmallerThanTheScreenLeavesTheRestBlack) {
  dir.Write("pics/Small.tga", TaskTarga(6, 3, 255, 0, 0));
  for (bool fade : {false, true}) {
    SCOPED_TRACE(fade);
    Fill(kGrey);
    auto* task = new CScreenTask(folder.c_str(), "Small", fade, false, false, true);
    ASSERT_TRUE(CApp::AddTask(task, true, false, true));
    for (int frame = 0; frame < 2; ++frame) {
      Advance(100);
      RunFrame();
      for (auto [x, y] : {std::pair{6, 0}, {7, 2}, {0, 3}, {7, 3}})
        EXPECT_EQ(Pixel(x, y), 0) << x << "," << y << " frame " << frame;
    }
    Advance(5000);
    RunFrame();
    EXPECT_EQ(Red(Pixel(5, 2)), 31);
    EXPECT_EQ(Pixel(6, 2), 0);
    CApp::RemTask(task);
    delete task;
  }
}

TEST_F(ScreenTaskTest, WithEndWhenDoneAClickEndsTheModalRunWithOne) {
  CScreenTask screen(folder.c_str(), "Pic", false, true, true, false);
  CRecTask* later = Add("Other", 50, 100, true);  // stays active under the modal run
  later->usesInput = false;
  int frames = 0;
  CApp::FrameHook = [&] {
    if (++frames == 3) InputDispatch(2, 1, 4, 2, 0);
    ASSERT_LT(frames, 20);
  };
  EXPECT_EQ(CApp::AddTask(&screen, false, true, false), 1);
  EXPECT_EQ(frames, 4);  // the frame after the click
  // The click went on to the others.
  EXPECT_EQ(Only({"Other LUp"}), (EventLog{"Other LUp 4 2 0x0"}));
}

TEST_F(ScreenTaskTest, AClickDuringTheFadeInStartsTheFadeOutOnceItIsDone) {
  CScreenTask screen(folder.c_str(), "Pic", true, true, true, false);
  std::vector<int32_t> states;
  std::vector<uint16_t> pixels;
  int frames = 0;
  CApp::FrameHook = [&] {
    ++frames;
    states.push_back(screen.state);
    pixels.push_back(Pixel());
    if (frames == 2) InputDispatch(2, 1, 1, 1, 0);  // during the fade-in
    Advance(250);
    ASSERT_LT(frames, 40);
  };
  EXPECT_EQ(CApp::AddTask(&screen, false, true, false), 1);
  // 1000 ms in (the clock starts at the first step), one frame shown, 1000 ms out, the end.
  EXPECT_EQ(states, (std::vector<int32_t>{0, 0, 0, 0, 0, 1, 2, 2, 2, 2, 2, 3, 3}));
  const uint16_t red = PicturePixel(screen);
  EXPECT_LT(Red(pixels[0]), 17);  // the screen as it was
  EXPECT_GT(Red(pixels[2]), 16);  // half way
  EXPECT_LT(Red(pixels[2]), Red(red));
  EXPECT_EQ(pixels[5], red);          // faded in
  EXPECT_LT(Red(pixels[10]), 16);     // faded out again
  EXPECT_EQ(pixels[11], pixels[12]);  // and nothing drawn any more
}

TEST_F(ScreenTaskTest, AVerySlowFrameJumpsToTheFinalPicture) {
  CScreenTask screen(folder.c_str(), "Pic", true, false, false, true);
  ASSERT_TRUE(screen.Init());
  screen.Render();  // the fade's clock starts
  EXPECT_EQ(screen.state, CScreenTask::kFadingIn);
  Advance(5000);
  screen.Render();
  EXPECT_EQ(screen.state, CScreenTask::kShown);
  EXPECT_FALSE(screen.fading);
  EXPECT_EQ(Pixel(), PicturePixel(screen));
  // Shown with redraw: drawn again over whatever the frame had.
  Fill(kGrey);
  screen.Render();
  EXPECT_EQ(Pixel(), PicturePixel(screen));
}

TEST_F(ScreenTaskTest, APictureThatDoesNotLoadFailsInitWithItsWarning) {
  CScreenTask screen(folder.c_str(), "Absent", false, false, false, true);
  EXPECT_FALSE(screen.Init());
  EXPECT_NE(Traced().find("** WARNING: \xE9"
                          "chec CScreenTask::Load() : ouverture '" +
                          folder + "Absent.tga' impossible...\n"),
            std::string::npos);
}

TEST_F(ScreenTaskTest, ResetWithoutAPreparedFadeTakesTheScreenAtItsSize) {
  CScreenTask screen(folder.c_str(), "Pic", false, false, false, false);
  ASSERT_TRUE(screen.Init());
  screen.state = CScreenTask::kFadedOut;
  screen.clicked = true;
  screen.fading = true;
  screen.Reset();
  EXPECT_EQ(screen.state, CScreenTask::kFadingIn);
  EXPECT_FALSE(screen.clicked || screen.fading);
  ASSERT_EQ(screen.snapshot.Width(), 8u);
  ASSERT_EQ(screen.snapshot.Height(), 4u);
  EXPECT_EQ(screen.snapshot.Format().GetId(), uint32_t(PFID_R5G5B5));
  uint16_t v;
  std::memcpy(&v, screen.snapshot.PixelAddress(3, 2), 2);
  EXPECT_EQ(v, kGrey);
}

}  // namespace
