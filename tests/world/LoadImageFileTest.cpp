/*
 * Runs LoadImageFile on small pictures built in memory and placed on the test disk or in a fake
 * archive, then checks size, format and single pixels of the result. The name is passed without an
 * extension: a packed .tgp is preferred and a .tga is the fallback. The flags decide whether the
 * image is created in the screen's format (3), in the picture's own (1), or must already fit (0).
 * Refused pictures have to leave the caller's image as it was and a line in the trace.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "WorldTestSupport.h"
#include "image/Image.h"
#include "image/Tgp.h"
#include "lzpack/TgpWrite.h"
#include "tgawrite/TgaWrite.h"
#include "world/ImageFile.h"

namespace {

// Two rows of four R5G6B5 pixels. The first three are pure red, green and blue, so their five-bit
// forms can be worked out by hand.
const uint16_t kPixels[8] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410, 0x1234, 0xABCD};

std::string Tgp4x2() { return Bytes(lzpack::WriteTgp(4, 2, kPixels)); }

// A 2 x 1 true-colour TGA (blue, then white).
std::string Tga2x1() {
  tgawrite::TgaFixture f;
  f.width = 2;
  f.height = 1;
  f.pixelDepth = 24;
  // Three bytes a pixel, blue byte first, so FF 00 00 is blue and not red.
  f.pixels = {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
  return Bytes(tgawrite::WriteTga(f));
}

// Fits two-byte formats only. The value is copied out before the unlock, because the pixel address
// is used only while the lock is held.
uint16_t Pixel16(CImage& image, int x, int y) {
  image.Lock(IMAGE_LOCK_READ, 0);
  uint16_t value;
  std::memcpy(&value, image.PixelAddress(x, y), 2);
  image.UnlockAll();
  return value;
}

class LoadImageFileTest : public WorldDiskTest {};

TEST_F(LoadImageFileTest, PackedPictureIsCreatedInTheScreenFormatOrInItsOwn) {
  Put(0, "PICS/card.tgp", Tgp4x2());
  // Differs from the 5-6-5 source, so the load with flags 3 has to convert: the six-bit green
  // 0x07E0 becomes 0x03E0.
  ScreenPixelFormat = CPixelFormat(PFID_R5G5B5);
  CMipImage screen;
  ASSERT_TRUE(LoadImageFile("PICS\\card", screen, 3, false));
  EXPECT_EQ(screen.Width(), 4u);
  EXPECT_EQ(screen.Height(), 2u);
  EXPECT_EQ(screen.Format(), CPixelFormat(PFID_R5G5B5));
  EXPECT_EQ(Pixel16(screen, 0, 0), 0x7C00);  // red, green, blue in five bits each
  EXPECT_EQ(Pixel16(screen, 1, 0), 0x03E0);
  EXPECT_EQ(Pixel16(screen, 2, 0), 0x001F);

  CMipImage own;
  ASSERT_TRUE(LoadImageFile("PICS\\card", own, 1, false));
  EXPECT_EQ(own.Format(), CPixelFormat(PFID_R5G6B5));
  // Index i is column i % 4 of row i / 4, so kPixels[6] is expected at (2, 1).
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Pixel16(own, i % 4, i / 4), kPixels[i]) << i;

  // Into the caller's image of the right size and format, as it is.
  CMipImage given(4, 2, CPixelFormat(PFID_R5G6B5), 0, 1);
  ASSERT_TRUE(LoadImageFile("PICS\\card", given, 0, false));
  EXPECT_EQ(Pixel16(given, 3, 1), 0xABCD);
}

TEST_F(LoadImageFileTest, PackedPictureWinsAndTheTgaIsNeverOpened) {
  Put(0, "PICS/both.tgp", Tgp4x2());
  Put(0, "PICS/both.tga", Tga2x1());
  CMipImage image;
  ASSERT_TRUE(LoadImageFile("PICS\\both", image, 3, false));
  EXPECT_EQ(image.Width(), 4u);
  const std::string lines = trace->Take();
  EXPECT_NE(lines.find("both.tgp"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("both.tga"), std::string::npos) << lines;

  // The same names now exist in an archive too. The list of opened entries proves that its .tga
  // was not touched either.
  UseArchive();
  archive.Add(1, "PICS\\both.tgp", Tgp4x2());
  archive.Add(1, "PICS\\both.tga", Tga2x1());
  ASSERT_TRUE(LoadImageFile("PICS\\both", image, 3, false));
  EXPECT_EQ(image.Width(), 4u);
  EXPECT_EQ(archive.opened, std::vector<std::string>{"PICS\\both.tgp"});
}

TEST_F(LoadImageFileTest, TgaComesFromTheFirstChannelAndDiskOnlySkipsTheArchives) {
  Put(1, "PICS/cd.tga", Tga2x1());
  CMipImage image;
  ASSERT_TRUE(LoadImageFile("PICS\\cd", image, 3, false));
  EXPECT_EQ(image.Width(), 2u);
  EXPECT_EQ(image.Format(), CPixelFormat(PFID_R5G6B5));
  EXPECT_EQ(Pixel16(image, 0, 0), 0x001F);
  EXPECT_EQ(Pixel16(image, 1, 0), 0xFFFF);

  UseArchive();
  archive.Add(0, "PICS\\packed.tga", Tga2x1());
  CMipImage fromArchive;
  // The last argument limits the search to the disk. The picture is only in the archive, so the
  // load fails and the image stays empty until the next call allows archives.
  EXPECT_FALSE(LoadImageFile("PICS\\packed", fromArchive, 3, true));
  EXPECT_EQ(fromArchive.Width(), 0u);
  EXPECT_TRUE(LoadImageFile("PICS\\packed", fromArchive, 3, false));
  EXPECT_EQ(fromArchive.Width(), 2u);
  EXPECT_FALSE(LoadImageFile("PICS\\nothing", fromArchive, 3, false));
}

TEST_F(LoadImageFileTest, ColourMappedTgaIsDeliveredInItsColours) {
  tgawrite::TgaFixture f;
  f.imageType = 1;
  f.width = 3;
  f.height = 1;
  f.pixelDepth = 8;
  f.colorMapType = 1;
  f.colorMapEntrySize = 24;
  f.colorMapLength = 3;
  // Unused, red, green (blue byte first); index 0 is the copy's key colour.
  f.colorMap = {0x11, 0x22, 0x33, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00};
  // Indexes into the map above: 2 is green and 1 is red, so the row reads green, red, green.
  f.pixels = {2, 1, 2};
  Put(0, "PICS/mapped.tga", Bytes(tgawrite::WriteTga(f)));
  for (uint32_t flags : {3u, 1u}) {
    CMipImage image;
    ASSERT_TRUE(LoadImageFile("PICS\\mapped", image, flags, false)) << flags;
    EXPECT_FALSE(image.Format().flags & PF_PALETTED) << flags;
    image.Lock(IMAGE_LOCK_READ, 0);
    // The delivered format may differ between the two flag values, so the expected colours are
    // converted into whatever format came back.
    const uint32_t green = ConvertPixel(image.Format(), CPixelFormat(PFID_R8G8B8), 0x00FF00);
    const uint32_t red = ConvertPixel(image.Format(), CPixelFormat(PFID_R8G8B8), 0xFF0000);
    // Start at zero because only BytesPerPixel bytes are copied in; with two-byte pixels the upper
    // half must not hold leftovers.
    uint32_t first = 0, second = 0;
    std::memcpy(&first, image.PixelAddress(0, 0), image.BytesPerPixel());
    std::memcpy(&second, image.PixelAddress(1, 0), image.BytesPerPixel());
    image.UnlockAll();
    EXPECT_EQ(first & 0xFFFFFF, green & 0xFFFFFF) << flags;
    EXPECT_EQ(second & 0xFFFFFF, red & 0xFFFFFF) << flags;
  }
}

TEST_F(LoadImageFileTest, DamagedPackedPicturesAndMisfittingImagesAreRefused) {
  const std::string good = Tgp4x2();
  // Rewrites only the size in the header and keeps the packed data for 8 pixels. A 4 x 3 header
  // then promises 12 pixels and a 4 x 1 header only 4.
  auto withSize = [&](uint32_t width, uint32_t height) {
    std::string bytes = good;
    TgpHeader header = DecodeTgpHeader(reinterpret_cast<const uint8_t*>(bytes.data()));
    header.width = width;
    header.height = height;
    EncodeTgpHeader(header, reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
  };
  std::string beyond = good;
  beyond[40] = char(0xFF);
  const struct {
    const char* what;
    std::string bytes;
    uint32_t flags;
    CPixelFormat imageFormat;
    uint32_t imageWidth;
  } cases[] = {
      {"shorter than the header", good.substr(0, 43), 3, {}, 0},
      {"packed size beyond the file", beyond, 3, {}, 0},
      {"packed data cut short", good.substr(0, good.size() - 3), 3, {}, 0},
      {"too wide", withSize(8193, 1), 3, {}, 0},
      {"too high", withSize(1, 8193), 3, {}, 0},
      {"unpacks to fewer pixels than the header says", withSize(4, 3), 3, {}, 0},
      {"unpacks to more pixels than the header says", withSize(4, 1), 3, {}, 0},
      {"caller's image of another size", good, 0, CPixelFormat(PFID_R5G6B5), 5},
      {"caller's image of another format", good, 0, CPixelFormat(PFID_R5G5B5), 4},
  };
  for (const auto& c : cases) {
    Put(0, "PICS/bad.tgp", c.bytes);
    CMipImage image;
    // Width 0 leaves the image uncreated. Otherwise the height is 2 like the picture's, so the
    // last two cases each differ from it in one thing, the width or the format.
    if (c.imageWidth) image.Create(c.imageWidth, 2, c.imageFormat, 0, 1);
    // Drops earlier lines so that the search below can only find the message of this case.
    trace->Take();
    EXPECT_FALSE(LoadImageFile("PICS\\bad", image, c.flags, false)) << c.what;
    EXPECT_EQ(image.Width(), c.imageWidth) << c.what;
    EXPECT_NE(trace->Take().find("LoadImageFile(\"PICS\\bad.tgp\")"), std::string::npos) << c.what;
  }
}

TEST_F(LoadImageFileTest, TgaThatIsFoundButCannotBeOpenedIsFatal) {
  // A folder of that name is seen by the search but cannot be opened as a file.
  std::filesystem::create_directories(tmp.Path() / "install/GAME/PICS/odd.tga");
  CMipImage image;
  try {
    LoadImageFile("PICS\\odd", image, 3, false);
    ADD_FAILURE() << "no fatal error";
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "PICS\\odd.tga:\nfile not found...");
  }
  // The literal is split after \xE9 because the c that follows is a hex digit and would be read as
  // part of the escape.
  EXPECT_NE(trace->Take().find("** \xE9"
                               "chec **"),
            std::string::npos);
}

}  // namespace
