// Raw 16-bit pictures: TGA in, the exact pixel words out in either display format, back to TGA,
// and the refusal of files that are too short or of no size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MappedTga.h"
#include "image/Tga.h"
#include "rawimg/RawImg.h"
#include "tgawrite/TgaWrite.h"

namespace {

TEST(RawImg, EncodesTopRowFirstInTheDisplayFormatAndDecodesBack) {
  struct Case {
    rawimg::Format format;
    std::vector<uint16_t> words;  // red, green, blue, then three whites
  };
  const Case cases[] = {
      {rawimg::Format::R5G6B5, {0xF800, 0x07E0, 0x001F, 0xFFFF, 0xFFFF, 0xFFFF}},
      {rawimg::Format::R5G5B5, {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x7FFF, 0x7FFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.format));
    std::vector<uint8_t> raw;
    std::string error;
    ASSERT_TRUE(rawimg::EncodeTga(MappedTga(), c.format, raw, error)) << error;
    std::vector<uint8_t> want = {3, 0, 2, 0};
    for (uint16_t w : c.words) {
      want.push_back(uint8_t(w & 0xFF));
      want.push_back(uint8_t(w >> 8));
    }
    EXPECT_EQ(raw, want);

    std::vector<uint8_t> tga;
    ASSERT_TRUE(rawimg::DecodeToTga(raw, c.format, tga, error)) << error;
    CMipImage image, palette;
    ASSERT_TRUE(LoadTga(tga.data(), tga.size(), image, palette));
    ASSERT_EQ(image.Width(), 3u);
    ASSERT_EQ(image.Height(), 2u);
    // Back to the same words: the round trip loses nothing of a 16-bit picture.
    rawimg::RawPicture again;
    ASSERT_TRUE(rawimg::FromImage(image, c.format, again, error)) << error;
    EXPECT_EQ(again.pixels, c.words);
  }
}

TEST(RawImg, ShortOrEmptyFilesAreRefusedTrailingBytesIgnored) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
  };
  const Case cases[] = {
      {"empty", {}, false},
      {"half a header", {2, 0, 1}, false},
      {"zero width", {0, 0, 5, 0}, false},
      {"zero height", {5, 0, 0, 0, 1, 2}, false},
      {"one byte short", {2, 0, 1, 0, 1, 2, 3}, false},
      {"huge header, no pixels", {0xFF, 0xFF, 0xFF, 0xFF}, false},
      {"exact", {2, 0, 1, 0, 1, 2, 3, 4}, true},
      {"trailing bytes", {1, 0, 1, 0, 0x34, 0x12, 9, 9, 9}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rawimg::RawPicture picture;
    std::string error;
    EXPECT_EQ(rawimg::ReadRaw(c.bytes, picture, error), c.ok);
    EXPECT_EQ(error.empty(), c.ok) << error;
  }
  rawimg::RawPicture picture;
  std::string error;
  ASSERT_TRUE(rawimg::ReadRaw({1, 0, 1, 0, 0x34, 0x12, 9}, picture, error));
  EXPECT_EQ(picture.pixels, std::vector<uint16_t>{0x1234});

  std::vector<uint8_t> raw;
  const std::string text = "not a picture";
  EXPECT_FALSE(rawimg::EncodeTga({text.begin(), text.end()}, rawimg::Format::R5G6B5, raw, error));
  EXPECT_TRUE(raw.empty());
}

}  // namespace
