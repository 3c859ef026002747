/*
 * Checks how TGA bytes become an icon picture of 0xAARRGGBB pixels, top row first. Small files are
 * built in memory by one helper and decoded directly, some in accepted orders and depths, others
 * with a fault whose reason is compared. The last test goes through the disk: it installs such a
 * file and loads it by resource number, where a missing icon and a damaged one must give different
 * results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiskFixture.h"
#include "platform/WindowIcon.h"

using namespace platform;

namespace {

// A TGA file: header, image id, then the pixel bytes as given (raw or already run-length coded).
std::string Tga(int type, int width, int height, int depth, int descriptor,
                const std::vector<uint8_t>& pixels, const std::string& id = "") {
  // The header is 18 bytes, sizes low byte first: a width of 257 is stored as 1, 1. Fields not set
  // here stay zero.
  std::string bytes(18, '\0');
  bytes[0] = char(id.size());
  bytes[2] = char(type);
  bytes[12] = char(width & 0xFF);
  bytes[13] = char(width >> 8);
  bytes[14] = char(height & 0xFF);
  bytes[15] = char(height >> 8);
  bytes[16] = char(depth);
  bytes[17] = char(descriptor);
  return bytes + id + std::string(pixels.begin(), pixels.end());
}

// Four pixels, blue green red (alpha), lowest byte first.
const std::vector<uint8_t> kBgra = {0x01, 0x02, 0x03, 0x80, 0x11, 0x12, 0x13, 0xFF,
                                    0x21, 0x22, 0x23, 0x00, 0x31, 0x32, 0x33, 0x40};
const std::vector<uint8_t> kBgr = {0x01, 0x02, 0x03, 0x11, 0x12, 0x13,
                                   0x21, 0x22, 0x23, 0x31, 0x32, 0x33};

TEST(WindowIconPicture, DecodesTrueColourPicturesInEveryOrder) {
  // The descriptor's low four bits count the alpha bits, 0x10 means right to left and 0x20 top row
  // first: 0x38 is both with 8 alpha bits. With a count of zero, as in 0x20, the fourth byte is
  // ignored and the pixel is opaque.
  struct Case {
    const char* name;
    std::string file;
    std::vector<uint32_t> pixels;  // 2 x 2, top row first
  } cases[] = {
      {"32 bits with alpha, top row first",
       Tga(2, 2, 2, 32, 0x28, kBgra, "id"),
       {0x80030201, 0xFF131211, 0x00232221, 0x40333231}},
      {"32 bits, bottom row first",
       Tga(2, 2, 2, 32, 0x08, kBgra),
       {0x00232221, 0x40333231, 0x80030201, 0xFF131211}},
      {"32 bits, right to left",
       Tga(2, 2, 2, 32, 0x38, kBgra),
       {0xFF131211, 0x80030201, 0x40333231, 0x00232221}},
      {"32 bits without alpha bits: opaque",
       Tga(2, 2, 2, 32, 0x20, kBgra),
       {0xFF030201, 0xFF131211, 0xFF232221, 0xFF333231}},
      {"24 bits: opaque",
       Tga(2, 2, 2, 24, 0x20, kBgr),
       {0xFF030201, 0xFF131211, 0xFF232221, 0xFF333231}},
      // A run of three, then one raw pixel.
      {"run-length coded",
       Tga(10, 2, 2, 32, 0x28, {0x82, 1, 2, 3, 4, 0x00, 5, 6, 7, 8}),
       {0x04030201, 0x04030201, 0x04030201, 0x08070605}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IconPicture picture;
    std::string error;
    ASSERT_TRUE(DecodeIconTga(c.file, picture, error)) << error;
    EXPECT_EQ(picture.width, 2);
    EXPECT_EQ(picture.height, 2);
    EXPECT_EQ(picture.pixels, c.pixels);
  }
}

TEST(WindowIconPicture, RefusesWhatIsNoIconWithAReason) {
  // Enough bytes for 257 x 4 pixels of 32 bits, so that the width is the only fault.
  std::vector<uint8_t> big(size_t(257) * 4 * 4, 0);
  // A packet's first byte holds its length less one, with 0x80 marking a run: 0x84 repeats a pixel
  // five times in a picture of four, while 0x81 fills two and leaves the other two without data.
  struct Case {
    const char* name;
    std::string file;
    const char* reason;
  } cases[] = {
      {"too short", "TRUEVISION", "shorter than its header"},
      {"colour-mapped", Tga(1, 2, 2, 8, 0, {0, 0, 0, 0}), "true-colour TGA of 24 or 32 bits"},
      {"16 bits", Tga(2, 2, 2, 16, 0, {0, 0, 0, 0, 0, 0, 0, 0}), "24 or 32 bits"},
      {"no pixel", Tga(2, 0, 2, 32, 0x28, {}), "1 to 256 pixels a side, not 0 x 2"},
      {"too wide", Tga(2, 257, 4, 32, 0x28, big), "not 257 x 4"},
      {"pixels cut short", Tga(2, 2, 2, 32, 0x28, {1, 2, 3, 4, 5, 6, 7, 8}), "cut short"},
      {"run past the end", Tga(10, 2, 2, 32, 0x28, {0x84, 1, 2, 3, 4}), "past the picture's end"},
      {"packets cut short", Tga(10, 2, 2, 32, 0x28, {0x81, 1, 2, 3, 4}), "cut short"},
      {"a raw packet cut short", Tga(10, 2, 2, 32, 0x28, {0x01, 1, 2, 3, 4}), "cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IconPicture picture;
    std::string error;
    EXPECT_FALSE(DecodeIconTga(c.file, picture, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // A refused file leaves no half-decoded pixels behind.
    EXPECT_TRUE(picture.pixels.empty());
  }
}

class WindowIconFile : public DiskFixture {};

// The game's icon is read from its installation; one without it has no picture and no fault.
TEST_F(WindowIconFile, TheGamesIconIsTheInstallationsPicture) {
  IconPicture picture;
  std::string error;
  // Nothing is installed yet: false with an empty error means no icon, as against a damaged one,
  // which gives a reason.
  EXPECT_FALSE(LoadIconPicture(102, picture, error));
  EXPECT_EQ(error, "");

  Install("system/icon.tga", Tga(2, 2, 2, 32, 0x28, kBgra));
  ASSERT_TRUE(LoadIconPicture(102, picture, error)) << error;
  EXPECT_EQ(picture.pixels[1], 0xFF131211u);
  EXPECT_FALSE(LoadIconPicture(7, picture, error));  // no such resource
  EXPECT_EQ(error, "");

  // A damaged picture is named with its fault.
  Install("system/icon.tga", Tga(2, 2, 2, 32, 0x28, {1, 2, 3}));
  EXPECT_FALSE(LoadIconPicture(102, picture, error));
  EXPECT_NE(error.find("icon.tga\": the pixels are cut short"), std::string::npos) << error;
}

}  // namespace
