/*
 * Checks the conversion of TGA pictures to TGP files, first through the library call and then
 * through the command line. Results are unpacked again and compared as R5G6B5 pixels, which tests
 * header, packing and colour reduction together. The command test takes the library's bytes as its
 * reference, adding file handling and exit codes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "MappedTga.h"
#include "TestSupport.h"
#include "image/Tgp.h"
#include "lzpack/TgpWrite.h"
#include "tgawrite/TgaWrite.h"

namespace {

// Uses EXPECT because gtest's ASSERT macros need a function returning void.
std::vector<uint16_t> Unpacked(const std::vector<uint8_t>& file) {
  TgpHeader header;
  EXPECT_EQ(CheckTgpFile(file.data(), file.size(), header), nullptr);
  std::vector<uint16_t> pixels(size_t(header.width) * header.height);
  EXPECT_TRUE(
      UnpackTgpPixels(file.data(), file.size(), header, reinterpret_cast<uint8_t*>(pixels.data())));
  return pixels;
}

TEST(TgpWriter, AnyTgaBecomesPackedR5G6B5TopRowFirst) {
  std::vector<uint8_t> tgp;
  std::string error;
  ASSERT_TRUE(lzpack::TgaToTgp(MappedTga(), tgp, error)) << error;
  TgpHeader header;
  ASSERT_EQ(CheckTgpFile(tgp.data(), tgp.size(), header), nullptr);
  EXPECT_EQ(header.width, 3u);
  EXPECT_EQ(header.height, 2u);
  // The packed data must run exactly to the end of the file, with no bytes after it.
  EXPECT_EQ(header.PackedSize(), tgp.size() - TgpHeaderSize);
  for (size_t i = 8; i < TgpPackedSizeOffset; ++i) EXPECT_EQ(tgp[i], 0) << i;
  EXPECT_EQ(Unpacked(tgp), (std::vector<uint16_t>{0xF800, 0x07E0, 0x001F, 0xFFFF, 0xFFFF, 0xFFFF}));

  tgawrite::TgaFixture trueColour;
  trueColour.width = 2;
  trueColour.height = 1;
  trueColour.pixelDepth = 32;
  // Bytes are blue, green, red, alpha, and alpha is dropped. The second pixel has red 0x30 >> 3 =
  // 6, green 0x20 >> 2 = 8 and blue 0x10 >> 3 = 2, giving 0x3000 | 0x0100 | 0x0002 = 0x3102.
  trueColour.pixels = {0x00, 0x00, 0xFF, 0x80, 0x10, 0x20, 0x30, 0xFF};
  ASSERT_TRUE(lzpack::TgaToTgp(tgawrite::WriteTga(trueColour), tgp, error)) << error;
  EXPECT_EQ(Unpacked(tgp), (std::vector<uint16_t>{0xF800, 0x3102}));

  EXPECT_FALSE(lzpack::TgaToTgp(std::vector<uint8_t>(30, 7), tgp, error));
  EXPECT_FALSE(error.empty());
}

TEST(TgpWriter, CommandConvertsAndRefuses) {
  testsupport::TempDir dir;
  const std::vector<uint8_t> tga = MappedTga();
  dir.Write("in.tga", std::string(tga.begin(), tga.end()));
  dir.Write("bad.tga", "not a picture");
  const std::string command = LZPACK_COMMAND;
  EXPECT_EQ(std::system((command + " tgp " + (dir / "in.tga") + " " + (dir / "out.tgp")).c_str()),
            0);
  std::vector<uint8_t> expected;
  std::string error;
  ASSERT_TRUE(lzpack::TgaToTgp(tga, expected, error));
  EXPECT_EQ(dir.Read("out.tgp"), std::string(expected.begin(), expected.end()));
  // Keeps the expected error messages out of the test log.
  const std::string quiet = " 2>/dev/null";
  EXPECT_NE(
      std::system((command + " tgp " + (dir / "bad.tga") + " " + (dir / "x.tgp") + quiet).c_str()),
      0);
  // The output operand is left out here, which must also give a nonzero status.
  EXPECT_NE(std::system((command + " tgp " + (dir / "in.tga") + quiet).c_str()), 0);
}

}  // namespace
