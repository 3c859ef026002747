// Picture comparison: the tolerance bound is inclusive and applies to each channel, colour-mapped
// and true-colour files of the same picture agree, the difference picture marks exactly the
// differing pixels, and the command's status tells agree (0), differ (1) and trouble (2) apart.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MappedTga.h"
#include "TestSupport.h"
#include "imgcmp/ImgCmp.h"
#include "tgawrite/TgaWrite.h"

namespace {

// A 24-bit picture, top row first, from 0xRRGGBB values.
std::vector<uint8_t> TrueColour(uint16_t width, uint16_t height, const std::vector<uint32_t>& rgb) {
  tgawrite::TgaFixture f;
  f.width = width;
  f.height = height;
  for (uint32_t c : rgb)
    f.pixels.insert(f.pixels.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
  return tgawrite::WriteTga(f);
}

imgcmp::Picture Read(const std::vector<uint8_t>& tga) {
  imgcmp::Picture picture;
  std::string error;
  EXPECT_TRUE(imgcmp::ReadPicture(tga, picture, error)) << error;
  return picture;
}

const std::vector<uint32_t> kBase = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};

TEST(ImgCmp, ToleranceIsPerChannelAndInclusive) {
  struct Case {
    const char* name;
    size_t pixel;
    uint32_t value;  // the second picture's pixel
    unsigned tolerance;
    uint64_t differing;
    unsigned largest;
  };
  const Case cases[] = {
      {"same", 0, 0xFF0000, 0, 0, 0},
      {"blue off by 8, tolerance 8", 2, 0x0000F7, 8, 0, 8},
      {"blue off by 9, tolerance 8", 2, 0x0000F6, 8, 1, 9},
      {"green alone counts", 4, 0xFFF0FF, 8, 1, 15},
      {"red alone counts", 5, 0x00FFFF, 254, 1, 255},
      {"largest difference 255 within tolerance 255", 1, 0xFF00FF, 255, 0, 255},
  };
  const imgcmp::Picture a = Read(TrueColour(3, 2, kBase));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> other = kBase;
    other[c.pixel] = c.value;
    const imgcmp::Picture b = Read(TrueColour(3, 2, other));
    const imgcmp::Result r = imgcmp::Compare(a, b, c.tolerance);
    EXPECT_EQ(r.differing, c.differing);
    EXPECT_EQ(r.largest, c.largest);
    if (c.differing) {
      EXPECT_EQ(r.firstX, c.pixel % 3);
      EXPECT_EQ(r.firstY, c.pixel / 3);
    }
  }
}

TEST(ImgCmp, ColourMappedAndTrueColourFilesOfOnePictureAgree) {
  // MappedTga is stored bottom row first and run-length coded: it reads as the same picture.
  const imgcmp::Picture mapped = Read(MappedTga());
  const imgcmp::Picture direct = Read(TrueColour(3, 2, kBase));
  EXPECT_EQ(mapped.rgb, kBase);
  EXPECT_EQ(imgcmp::Compare(mapped, direct, 0).differing, 0u);

  imgcmp::Picture picture;
  std::string error;
  const std::string text = "not a picture";
  EXPECT_FALSE(imgcmp::ReadPicture({text.begin(), text.end()}, picture, error));
  EXPECT_NE(error, "");
}

TEST(ImgCmp, DifferencePictureMarksTheDifferingPixelsInRed) {
  std::vector<uint32_t> other = kBase;
  other[1] = 0x00EE00;  // within 20
  other[4] = 0x000000;  // far off
  const imgcmp::Picture a = Read(TrueColour(3, 2, kBase));
  const imgcmp::Picture b = Read(TrueColour(3, 2, other));
  const imgcmp::Picture diff = Read(imgcmp::DifferencePicture(a, b, 20));
  ASSERT_EQ(diff.width, 3u);
  ASSERT_EQ(diff.height, 2u);
  // Agreeing pixels are the first picture in dim grey (a third of its mean level).
  const std::vector<uint32_t> want = {0x1C1C1C, 0x1C1C1C, 0x1C1C1C, 0x555555, 0xFF0000, 0x555555};
  EXPECT_EQ(diff.rgb, want);
}

struct Outcome {
  int code = -1;
  std::string out, err;
};

Outcome RunImgCmp(const testsupport::TempDir& dir, const std::string& arguments) {
  const std::string line = "cd '" + dir.Path().string() + "' && '" IMGCMP_COMMAND "' " + arguments +
                           " > stdout.txt 2> stderr.txt";
  const int status = std::system(line.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("stdout.txt"),
          dir.Read("stderr.txt")};
}

TEST(ImgCmp, CommandStatusTellsAgreeDifferAndTroubleApart) {
  testsupport::TempDir dir;
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    dir.Write(name, std::string(bytes.begin(), bytes.end()));
  };
  std::vector<uint32_t> two = kBase;
  two[0] = 0xF00000;
  two[3] = 0x000000;
  write("a.tga", TrueColour(3, 2, kBase));
  write("b.tga", TrueColour(3, 2, two));
  write("small.tga", TrueColour(2, 2, {0, 0, 0, 0}));
  dir.Write("text.tga", "not a picture");

  struct Case {
    const char* arguments;
    int code;
    const char* says;  // in standard output (codes 0 and 1) or standard error (2)
  };
  const Case cases[] = {
      {"a.tga a.tga", 0, "agree: 0 of 6 pixels differ by more than 0 (largest difference 0)"},
      {"a.tga b.tga", 1,
       "differ: 2 of 6 pixels differ by more than 0 (largest difference 255, "
       "first at 0,0)"},
      {"a.tga b.tga --tolerance 15", 1, "differ: 1 of 6 pixels differ by more than 15"},
      {"a.tga b.tga --tolerance 15 --max-differing 1", 0, "agree: 1 of 6 pixels"},
      {"a.tga small.tga", 1, "differ: 'a.tga' is 3x2, 'small.tga' is 2x2"},
      {"a.tga missing.tga", 2, "missing.tga"},
      {"a.tga text.tga", 2, "'text.tga': is not a TGA picture"},
      {"a.tga b.tga --tolerance 256", 2, "--tolerance '256' is not a level"},
      {"a.tga b.tga --tolerance -1", 2, "is not a level"},
      {"a.tga", 2, "expected two pictures"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome run = RunImgCmp(dir, c.arguments);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_NE((c.code == 2 ? run.err : run.out).find(c.says), std::string::npos)
        << run.out << run.err;
  }
  // The difference picture is written whether or not the pictures agree; trouble writes none.
  ASSERT_EQ(RunImgCmp(dir, "a.tga b.tga --diff d.tga").code, 1);
  const std::string diff = dir.Read("d.tga");
  EXPECT_EQ(Read({diff.begin(), diff.end()}).rgb[3], 0xFF0000u);
  EXPECT_EQ(RunImgCmp(dir, "a.tga text.tga --diff e.tga").code, 2);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "e.tga"));
}

}  // namespace
