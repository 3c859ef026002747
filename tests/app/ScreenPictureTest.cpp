/*
 * Checks how the shell puts a still picture on the display: which folder it comes from, how many
 * frames are presented, and what fading in adds. The fixture stores a red Couv.tga for 640x480 and
 * a blue one for 800x600, so a single pixel of the back buffer tells which was loaded. The fake
 * display writes its calls to the log, and the tests compare that log entry by entry.
 */
#include <gtest/gtest.h>

#include <string>

#include "AppFakes.h"
#include "app/Config.h"
#include "common/File.h"
#include "image/Draw.h"

namespace {

// A 24-bit top-down ScreenTarga picture of one colour (blue, green, red bytes).
std::string ScreenTarga(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
  // The 18 header bytes start as zeros and only the low byte of each side is filled in, so a side
  // must stay below 256.
  std::string bytes(18, '\0');
  bytes[2] = 2;  // true colour
  bytes[12] = char(width);
  bytes[14] = char(height);
  bytes[16] = 24;
  bytes[17] = 0x20;  // rows from the top
  for (int i = 0; i < width * height; ++i) bytes += {char(blue), char(green), char(red)};
  return bytes;
}

// The installation (root 0) with its screens folder; the display is the shell's fake (r5g5b5).
class ScreenPictureTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // Settings and roots are static, so both are emptied before the test adds its own and again in
    // TearDown.
    CConfig::Reset();
    CFile::ClearRoots();
    // The host path gets a drive and backslashes: /tmp/t/inst becomes C:\tmp\t\inst\.
    std::string root = "C:" + (dir.Path() / "inst").string() + "/";
    for (char& c : root)
      if (c == '/') c = '\\';
    CFile::AddRoot(root.c_str());
    CConfig::DataPaths[CConfig::PATH_SCREENS] = "Screens";
    dir.Write("inst/Screens/640x480/Couv.tga", ScreenTarga(4, 2, 255, 0, 0));
    dir.Write("inst/Screens/800x600/Couv.tga", ScreenTarga(4, 2, 0, 0, 255));
  }
  void TearDown() override {
    CFile::ClearRoots();
    CConfig::Reset();
    ShellFixture::TearDown();
  }
  uint16_t Pixel(int x, int y) {
    return *reinterpret_cast<uint16_t*>(display.back.PixelAddress(x, y));
  }
};

TEST_F(ScreenPictureTest, ThePictureOfTheDisplaySizeInThreeFrames) {
  struct Case {
    int width, height;
    uint16_t pixel;  // r5g5b5
  };
  // In r5g5b5 full red is 31 << 10 = 0x7C00 and full blue is 0x001F.
  for (const Case& c : {Case{640, 480, 0x7C00}, Case{800, 600, 0x001F}}) {
    SCOPED_TRACE(c.width);
    display.Resize(c.width, c.height);
    // Black everywhere first, so that column 4, just right of the 4-pixel picture, shows whether
    // drawing went too far.
    ClearImage(display.back, 0);
    log.clear();
    EXPECT_TRUE(CApp::ShowCover(false));
    EXPECT_EQ(Pixel(3, 1), c.pixel);
    EXPECT_EQ(Pixel(4, 1), 0);  // the picture's size only
    EXPECT_EQ(log, (std::vector<std::string>{"Present", "Present", "Present"}));
  }
}

TEST_F(ScreenPictureTest, FadingInCrossFadesFromTheScreen) {
  display.withFade = true;
  EXPECT_TRUE(CApp::ShowScreenPicture("Couv", true));
  // Each of the three fade steps is followed by its own Present; the three after them are the same
  // frames a picture without fade gets.
  EXPECT_EQ(Only({"CreateFade16", "Fade", "Present"}),
            (std::vector<std::string>{"CreateFade16 0", "Fade 1500 0", "FadeStep locked=1 from to",
                                      "Present", "FadeStep locked=1 from to", "Present",
                                      "FadeStep locked=1 from to", "Present", "Present", "Present",
                                      "Present"}));
  EXPECT_EQ(Pixel(0, 0), 0x7C00);
}

TEST_F(ScreenPictureTest, AMissingPictureShowsNothing) {
  // The fade is asked for, yet the empty log shows that nothing is prepared or presented before
  // the load fails.
  EXPECT_FALSE(CApp::ShowScreenPicture("Absent", true));
  EXPECT_TRUE(log.empty());
}

}  // namespace
