// The spr tool: frames packed from TGA pictures of several kinds, listed, and unpacked back to
// the same pixels; bad arguments and damaged banks are refused.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/sprites/SpriteBank.h"
#include "spr/SprCommand.h"
#include "spr/SprTool.h"
#include "tgawrite/TgaWrite.h"

namespace {

// What one run of the tool leaves behind: its exit status and the text of both streams, kept whole
// so that a test can compare a listing exactly.
struct Outcome {
  int status;
  std::string out, err;
};

Outcome Spr(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  // The command runs inside the test process and writes to string streams, so no program is
  // started and no console output has to be caught.
  const int status = sprtool::SprCommand(args, out, err);
  return {status, out.str(), err.str()};
}

// A 3 x 2 picture: 32-bit with alpha, 24-bit (opaque), or run-length coded 32-bit.
std::string Picture(uint8_t depth, uint8_t type = 2) {
  tgawrite::TgaFixture tga;
  tga.imageType = type;
  tga.width = 3;
  tga.height = 2;
  tga.pixelDepth = depth;
  // The low four bits of a TGA descriptor give the number of alpha bits: 8 for a 32-bit pixel, 0
  // for a 24-bit one.
  tga.otherDescriptorBits = depth == 32 ? 8 : 0;
  const uint32_t argb[6] = {0xFFFF0000, 0x00000000, 0x80FFFFFF, 0xFF00FF00, 0xFF0000FF, 0x40123456};
  // Bytes go out lowest first: blue, green, red, then alpha. At 24 bits the loop stops after
  // three, so 0x40123456 becomes 56 34 12 and loses its alpha.
  for (uint32_t p : argb)
    for (int b = 0; b < depth / 8; ++b) tga.pixels.push_back(uint8_t(p >> (8 * b)));
  const std::vector<uint8_t> bytes = tgawrite::WriteTga(tga);
  return std::string(bytes.begin(), bytes.end());
}

TEST(SprTool, PacksListsAndUnpacksFramesUnchanged) {
  testsupport::TempDir dir;
  const std::string a = dir.Write("a.tga", Picture(32));
  const std::string b = dir.Write("b.tga", Picture(24));
  const std::string c = dir.Write("c.tga", Picture(32, 10));
  const std::string bank = dir / "x.spr";
  // One --hot and one --flags serve the whole bank, so the listing below shows the same hot spot
  // for each of the three frames.
  ASSERT_EQ(Spr({"pack", bank, a, b, c, "--hot", "-2,7", "--flags", "0x10", "--magic1"}).status, 0);

  const Outcome list = Spr({"list", bank});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out,
            "magic SPRVEXA1\nflags 0x00000010\nframes 3\n"
            "0: 3x2 hot -2,7\n1: 3x2 hot -2,7\n2: 3x2 hot -2,7\n");

  ASSERT_EQ(Spr({"unpack", bank, dir / "out"}).status, 0);
  const std::string repacked = dir / "y.spr";
  // The options are given again so that the headers can match too; 16 is the 0x10 of the first
  // run, which also tries both ways of writing the number.
  ASSERT_EQ(Spr({"pack", repacked, dir / "out/frame000.tga", dir / "out/frame001.tga",
                 dir / "out/frame002.tga", "--hot", "-2,7", "--flags", "16", "--magic1"})
                .status,
            0);
  // The unpacked pictures pack into the same bank, byte for byte.
  EXPECT_EQ(testsupport::ReadFileBytes(repacked), testsupport::ReadFileBytes(bank));

  sprtool::SprFile file;
  std::string error;
  const std::string bytes = testsupport::ReadFileBytes(bank);
  ASSERT_TRUE(sprtool::ReadSpr(std::vector<uint8_t>(bytes.begin(), bytes.end()), file, error));
  EXPECT_EQ(file.frames[0].argb, (std::vector<uint32_t>{0xFFFF0000, 0x00000000, 0x80FFFFFF,
                                                        0xFF00FF00, 0xFF0000FF, 0x40123456}));
  // A picture without alpha is opaque.
  EXPECT_EQ(file.frames[1].argb[1], 0xFF000000u);
  // The last pixel, 0x40123456, lost its 0x40 in the 24-bit picture and gets full alpha instead.
  EXPECT_EQ(file.frames[1].argb[5], 0xFF123456u);
  EXPECT_EQ(file.frames[2].argb, file.frames[0].argb);
}

TEST(SprTool, PalettesAreAnnouncedAndPresent) {
  testsupport::TempDir dir;
  const std::string a = dir.Write("a.tga", Picture(32));
  ASSERT_EQ(Spr({"pack", dir / "p.spr", a, "--palettes"}).status, 0);
  const std::string bytes = testsupport::ReadFileBytes(dir / "p.spr");
  EXPECT_EQ(bytes.substr(0, 8), "SPRVEXA ");
  // The flags follow the eight-byte magic, lowest byte first. Here --palettes alone sets 0x04 and
  // 0x08.
  EXPECT_EQ(uint8_t(bytes[8]), 0x0C);
  // Eight bytes of magic, four of flags and tables of 512 and 1024 bytes put the first frame mark
  // at offset 1548.
  EXPECT_EQ(bytes.substr(8 + 4 + 512 + 1024, 4), "SPRF");
  // The check takes the bank without its magic, so the pointer moves on by 8 and the size shrinks
  // by 8.
  EXPECT_TRUE(platform::sprites::CheckBank(reinterpret_cast<const uint8_t*>(bytes.data()) + 8,
                                           bytes.size() - 8));
}

TEST(SprTool, RefusesBadArgumentsAndDamagedFiles) {
  testsupport::TempDir dir;
  const std::string a = dir.Write("a.tga", Picture(32));
  struct Case {
    std::vector<std::string> args;
    // Status 2 means the command line itself is wrong, as with an unpack that names no output
    // directory; status 1 means the arguments were fine but a file could not be read or used.
    int status;
  } cases[] = {
      {{}, 2},
      {{"pack"}, 2},
      {{"pack", dir / "o.spr"}, 2},
      {{"pack", dir / "o.spr", a, "--hot", "3"}, 2},
      {{"pack", dir / "o.spr", a, "--flags", "-1"}, 2},
      {{"pack", dir / "o.spr", a, "--bogus"}, 2},
      {{"pack", dir / "o.spr", dir / "missing.tga"}, 1},
      {{"pack", dir / "o.spr", dir.Write("bad.tga", "not a picture")}, 1},
      {{"list", dir / "missing.spr"}, 1},
      {{"list", dir.Write("magic.spr", "SPRVEXA2\0\0\0\0")}, 1},
      {{"list", dir.Write("cut.spr", std::string("SPRVEXA \x04\0\0\0", 12))}, 1},
      {{"unpack", dir / "missing.spr"}, 2},
      {{"frob"}, 2},
  };
  for (const Case& c : cases) {
    const Outcome run = Spr(c.args);
    EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.args);
    EXPECT_FALSE(run.err.empty());
  }
}

}  // namespace
