/*
 * Checks reading and writing of TGA files, using files that WriteTga builds from a fixture or that
 * are patched byte by byte afterwards. Reading goes in stream order: the 18-byte header with its
 * id, then the colour map, then the pixels into a locked image. ReadTgaPixels brings either row
 * order to top row first and leaves an image alone that cannot hold the data. LoadTga runs the
 * whole path on a memory block and refuses damaged files, and SaveTga writes uncompressed files of
 * 16 or 32 bits.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "ImageTestUtil.h"
#include "TestSupport.h"
#include "image/Blit.h"
#include "image/MemoryStream.h"
#include "image/Tga.h"
#include "tgawrite/TgaWrite.h"

namespace {

using imagetest::Fill;
using imagetest::Get;
using imagetest::Pixels;
using tgawrite::TgaFixture;
using V = std::vector<uint32_t>;

// 3 x 2 picture, top row first, as pixel values of the file's format.
std::vector<uint8_t> TgaBytes(const V& values, size_t pixelBytes) {
  std::vector<uint8_t> out;
  for (uint32_t v : values) {
    // The lowest byte goes first, so 0x112233 with three bytes becomes 33 22 11.
    for (size_t b = 0; b < pixelBytes; ++b) out.push_back(uint8_t(v >> (8 * b)));
  }
  return out;
}

// Reads a whole file the way the loaders do: header, colour map, pixels into a locked image.
V ReadAll(const std::vector<uint8_t>& file, CMipImage& image, CMipImage* palette = nullptr) {
  CMemoryInputStream stream(file.data(), file.size());
  TgaHeader header;
  ReadTgaHeader(stream, header);
  CMipImage localPalette;
  // The map lies before the pixels, so it is read even when the caller passes no palette;
  // otherwise its bytes would be taken for pixels.
  if (header.colorMapType != 0) ReadTgaColorMap(stream, header, palette ? *palette : localPalette);
  image.Create(header.width, header.height, TgaPixelFormat(header), 0, 1);
  // Write access is for ReadTgaPixels and read access is for Pixels, which both work on the same
  // lock.
  image.Lock(IMAGE_LOCK_READ | IMAGE_LOCK_WRITE, 0);
  ReadTgaPixels(stream, header, image);
  V pixels = Pixels(image);
  image.UnlockAll();
  return pixels;
}

TEST(TgaFormats, ByDepthAndEntrySize) {
  struct Case {
    uint8_t depth, mapType;
    uint32_t id;
  };
  // Depths 15 and 16 give the same format, and the map type decides between a palette index and a
  // colour. Depths without a format give PFID_UNKNOWN.
  const Case pixels[] = {{8, 1, PFID_PALETTE8},  {15, 1, PFID_PALETTE16}, {16, 1, PFID_PALETTE16},
                         {15, 0, PFID_R5G5B5},   {16, 0, PFID_R5G5B5},    {24, 0, PFID_R8G8B8},
                         {32, 0, PFID_A8R8G8B8}, {12, 0, PFID_UNKNOWN},   {0, 0, PFID_UNKNOWN}};
  for (const Case& c : pixels) {
    TgaHeader h;
    h.pixelDepth = c.depth;
    h.colorMapType = c.mapType;
    EXPECT_EQ(TgaPixelFormat(h).GetId(), c.id) << int(c.depth);
  }
  // Palette entries have their own list: an 8-bit entry is an r3g3b2 colour, whereas an 8-bit
  // pixel above is an index.
  const std::pair<uint8_t, uint32_t> entries[] = {{8, PFID_R3G3B2},    {15, PFID_R5G5B5},
                                                  {16, PFID_R5G5B5},   {24, PFID_R8G8B8},
                                                  {32, PFID_A8R8G8B8}, {20, PFID_UNKNOWN}};
  for (const auto& [size, id] : entries) {
    TgaHeader h;
    h.colorMapEntrySize = size;
    EXPECT_EQ(TgaPaletteFormat(h).GetId(), id) << int(size);
  }
}

// Types 1, 2, 9 and 10, each stored top row first and bottom row first, read back the same.
TEST(ReadTgaPixels, AllTypesInBothRowOrders) {
  // The four equal values are pixels 1 to 4 of a picture three wide, so a run of them crosses from
  // the first row into the second.
  const V picture = {0x112233, 0x445566, 0x445566, 0x445566, 0x445566, 0x778899};
  const V indices = {1, 2, 2, 2, 2, 0};
  struct Case {
    uint8_t type, depth;
    const V* values;
  };
  const Case cases[] = {{2, 24, &picture}, {10, 24, &picture}, {1, 8, &indices},
                        {9, 8, &indices},  {2, 32, &picture},  {10, 16, &indices}};
  for (const Case& c : cases) {
    for (bool topDown : {true, false}) {
      TgaFixture f;
      f.imageType = c.type;
      f.width = 3;
      f.height = 2;
      f.pixelDepth = c.depth;
      f.topDown = topDown;
      // The id holds a zero byte, so it must be skipped by its stored length and not as a
      // terminated string.
      f.imageId = {'i', 'd', '!', 0, 9};
      if (c.type == 1 || c.type == 9) {
        f.colorMapType = 1;
        f.colorMapEntrySize = 24;
        f.colorMapLength = 3;
        // Entries are stored blue, green, red, so the bytes 0, 0, 0xFF read back as 0xFF0000.
        f.colorMap = {0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF};
      }
      // Depth is rounded up to whole bytes: 24 bits take 3.
      f.pixels = TgaBytes(*c.values, (c.depth + 7) / 8);
      CMipImage image, palette;
      EXPECT_EQ(ReadAll(tgawrite::WriteTga(f), image, &palette), *c.values)
          << int(c.type) << " " << int(c.depth) << " top-down " << topDown;
      if (f.colorMapType) {
        palette.Lock(IMAGE_LOCK_READ, 0);
        EXPECT_EQ(Pixels(palette), (V{0, 0xFFFFFF, 0xFF0000}));
        palette.UnlockAll();
      }
    }
  }
}

TEST(ReadTgaPixels, BottomUpFileLastRowIsImageRowZero) {
  TgaFixture f;
  f.width = 2;
  f.height = 3;
  f.pixelDepth = 24;
  f.topDown = true;
  f.pixels = TgaBytes({1, 2, 3, 4, 5, 6}, 3);
  std::vector<uint8_t> file = tgawrite::WriteTga(f);
  // Byte 17 is the descriptor, whose bit 0x20 marks top row first. With it cleared, the file's
  // first row (1, 2) belongs at the bottom of the image.
  file[17] = 0;  // same bytes, now declared bottom row first
  CMipImage image;
  EXPECT_EQ(ReadAll(file, image), (V{5, 6, 3, 4, 1, 2}));
}

TEST(ReadTgaPixels, RunLengthPacketsAcrossRowsAndRepeats) {
  // Header of a 3 x 2 16-bit type-10 image, then: 0x83 + one pixel (four copies, crossing the
  // row end), then a raw packet of two pixels.
  TgaFixture f;
  // The fixture has no pixels of its own; the packets are appended by hand. The top bit of a
  // packet byte marks a run and the low seven bits hold the count minus one, so 0x83 means four
  // copies and 0x01 two separate pixels.
  f.imageType = 10;
  f.width = 3;
  f.height = 2;
  f.pixelDepth = 16;
  std::vector<uint8_t> file = tgawrite::WriteTga(f);
  const uint8_t packets[] = {0x83, 0x34, 0x12, 0x01, 0xCD, 0xAB, 0xEF, 0x01};
  file.insert(file.end(), std::begin(packets), std::end(packets));
  CMipImage image;
  EXPECT_EQ(ReadAll(file, image), (V{0x1234, 0x1234, 0x1234, 0x1234, 0xABCD, 0x01EF}));
  EXPECT_EQ(image.Format().GetId(), uint32_t(PFID_R5G5B5));

  // A packet running past the end is cut; a stream that ends early leaves zeros.
  std::vector<uint8_t> longRun = tgawrite::WriteTga(f);
  // 0xFF asks for 128 copies, but the image has room for 6.
  const uint8_t big[] = {0xFF, 0x11, 0x11};
  longRun.insert(longRun.end(), std::begin(big), std::end(big));
  EXPECT_EQ(ReadAll(longRun, image), V(6, 0x1111));
  std::vector<uint8_t> shortRun = tgawrite::WriteTga(f);
  // The run fills two of six pixels and then the stream ends.
  const uint8_t few[] = {0x81, 0x22, 0x22};
  shortRun.insert(shortRun.end(), std::begin(few), std::end(few));
  EXPECT_EQ(ReadAll(shortRun, image), (V{0x2222, 0x2222, 0, 0, 0, 0}));
}

TEST(ReadTgaPixels, FifteenBitFileReadsTwoBytesPerPixel) {
  TgaFixture f;
  f.width = 2;
  f.height = 1;
  f.pixelDepth = 15;
  // Fifteen bits round up to (15 + 7) / 8 = 2 bytes per pixel.
  f.pixels = TgaBytes({0x7FFF, 0x001F}, 2);
  CMipImage image;
  EXPECT_EQ(ReadAll(tgawrite::WriteTga(f), image), (V{0x7FFF, 0x001F}));
  EXPECT_EQ(image.Format().GetId(), uint32_t(PFID_R5G5B5));
}

TEST(ReadTgaPixels, HonoursTheImagesOwnPitch) {
  TgaFixture f;
  f.width = 2;
  f.height = 2;
  f.pixelDepth = 32;
  f.pixels = TgaBytes({1, 2, 3, 4}, 4);
  const std::vector<uint8_t> file = tgawrite::WriteTga(f);
  // The pitch is in pixels. With -2 the rows run backwards in memory, and with 5 each row of two
  // pixels is followed by three unused ones, so rows must be placed by the image's pitch and not
  // by the file's width.
  for (int32_t pitch : {-2, 5}) {
    // Reading moves the stream, so each pitch gets a new one over the same bytes.
    CMemoryInputStream stream(file.data(), file.size());
    TgaHeader header;
    ReadTgaHeader(stream, header);
    CMipImage image;
    Fill(image, 2, 2, PFID_A8R8G8B8, {}, pitch);
    image.Lock(IMAGE_LOCK_READ | IMAGE_LOCK_WRITE, 0);
    ReadTgaPixels(stream, header, image);
    EXPECT_EQ(Pixels(image), (V{1, 2, 3, 4})) << pitch;
    image.UnlockAll();
  }
}

// Unknown types and depths, and images smaller than the header, used to read into buffers too
// small for the data; now nothing is read and the image keeps its pixels.
TEST(ReadTgaPixels, ReadsNothingWhenTheImageCannotHoldThePixels) {
  struct Case {
    const char* what;
    uint8_t type, depth;
    uint16_t width, height;
    uint32_t imageId;
    uint32_t imageWidth, imageHeight;
  };
  const Case cases[] = {
      {"image type 3", 3, 8, 2, 2, PFID_PALETTE8, 2, 2},
      {"depth 12", 2, 12, 2, 2, PFID_R5G6B5, 2, 2},
      {"depth 0", 10, 0, 2, 2, PFID_R5G6B5, 2, 2},
      {"image narrower than the header", 2, 16, 3, 2, PFID_R5G5B5, 2, 2},
      {"image lower than the header", 10, 16, 2, 3, PFID_R5G5B5, 2, 2},
      {"image of another pixel size", 2, 32, 2, 2, PFID_R5G5B5, 2, 2},
  };
  for (const Case& c : cases) {
    TgaFixture f;
    f.imageType = c.type;
    f.width = c.width;
    f.height = c.height;
    f.pixelDepth = c.depth;
    std::vector<uint8_t> file = tgawrite::WriteTga(f);
    // The extra bytes give a reader something to consume. Reading them by mistake would replace
    // the 0x42 pixels or move the stream.
    file.insert(file.end(), 64, 0xEE);
    CMemoryInputStream stream(file.data(), file.size());
    TgaHeader header;
    ReadTgaHeader(stream, header);
    CMipImage image;
    Fill(image, c.imageWidth, c.imageHeight, c.imageId, V(c.imageWidth * c.imageHeight, 0x42));
    image.Lock(IMAGE_LOCK_READ | IMAGE_LOCK_WRITE, 0);
    ReadTgaPixels(stream, header, image);
    EXPECT_EQ(Pixels(image), V(c.imageWidth * c.imageHeight, 0x42)) << c.what;
    // The position is still just past the 18-byte header, so no pixel byte was consumed.
    EXPECT_EQ(stream.tellg(), std::streampos(18)) << c.what;
    image.UnlockAll();
  }
}

TEST(ReadTgaColorMap, UnknownEntrySizeSkipsTheMap) {
  TgaFixture f;
  f.imageType = 1;
  f.width = 2;
  f.height = 1;
  f.pixelDepth = 8;
  f.colorMapType = 1;
  f.colorMapEntrySize = 20;
  f.colorMapLength = 4;
  // Entries of 20 bits occupy 3 bytes each, so four of them take 12.
  f.colorMap = std::vector<uint8_t>(12, 0x99);
  f.pixels = {3, 1};
  const std::vector<uint8_t> file = tgawrite::WriteTga(f);
  CMemoryInputStream stream(file.data(), file.size());
  TgaHeader header;
  ReadTgaHeader(stream, header);
  CMipImage palette;
  EXPECT_FALSE(ReadTgaColorMap(stream, header, palette));
  // The palette was not created, yet the stream has moved past the map, so the pixels that follow
  // could still be read.
  EXPECT_EQ(palette.Pixels(), nullptr);
  EXPECT_EQ(stream.tellg(), std::streampos(18 + 12));
}

TEST(SaveTga, SixteenBitImagesBecomeR5G5B5) {
  CMipImage image;
  Fill(image, 2, 1, PFID_R5G6B5, {0xFFFF, 0x07E0});
  std::ostringstream out;
  SaveTga(out, image);
  const std::string bytes = out.str();
  ASSERT_EQ(bytes.size(), 18u + 4u);
  // Byte 2 is the image type, uncompressed true colour. Width 2 and height 1 are little-endian
  // words at bytes 12 and 14, followed by depth 16 and the descriptor with the top-down bit.
  const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 16, 0x20};
  EXPECT_EQ(bytes.substr(0, 18), std::string(reinterpret_cast<const char*>(header), 18));
  // Green shrinks from six bits to five: 0x07E0 holds 63, which becomes 31 << 5 = 0x03E0, stored
  // as E0 03. White becomes 0x7FFF.
  EXPECT_EQ(bytes.substr(18), std::string("\xFF\x7F\xE0\x03", 4));
  // SaveTga leaves no lock behind on the image it was given.
  EXPECT_FALSE(image.IsLocked());
}

TEST(SaveTga, WideImagesBecomeOpaqueA8R8G8B8AndReadBack) {
  CMipImage image;
  Fill(image, 3, 2, PFID_X8R8G8B8, {0x123456, 0, 0xFFFFFF, 0x010203, 0xABCDEF, 0x808080});
  std::ostringstream out;
  SaveTga(out, image);
  const std::string bytes = out.str();
  ASSERT_EQ(bytes.size(), 18u + 24u);
  EXPECT_EQ(uint8_t(bytes[16]), 32);
  EXPECT_EQ(uint8_t(bytes[17]), 0x20);
  // Each pixel is four bytes with alpha last. The source format has no alpha, so 0xFF is written
  // to make the pixels opaque.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(uint8_t(bytes[18 + 4 * i + 3]), 0xFF) << i;
  CMipImage back;
  const std::vector<uint8_t> file(bytes.begin(), bytes.end());
  EXPECT_EQ(ReadAll(file, back),
            (V{0xFF123456, 0xFF000000, 0xFFFFFFFF, 0xFF010203, 0xFFABCDEF, 0xFF808080}));
}

TEST(SaveTga, ImagesTheConversionCannotHandleAreWrittenBlack) {
  CMipImage image;
  Fill(image, 2, 2, PFID_L8, V(4, 0x77));
  std::ostringstream out;
  SaveTga(out, image);
  // Four pixels give eight bytes, so an 8-bit image is also written with 16 bits per pixel. The
  // zeros replace the 0x77 values, which do not reach the file.
  EXPECT_EQ(out.str().substr(18), std::string(8, '\0'));
}

TEST(TgaFiles, LoadAndSaveThroughPaths) {
  testsupport::TempDir dir;
  CMipImage image;
  Fill(image, 4, 3, PFID_A8R8G8B8, {});
  // Each pixel gets its own grey level and an alpha of 0x80. The source has an alpha channel, so
  // that value must survive the round trip and not turn into 0xFF.
  for (uint32_t i = 0; i < 12; ++i) imagetest::Set(image, i % 4, i / 4, 0x80000000u | i * 0x10101);
  ASSERT_TRUE(SaveTgaFile(dir / "shot.tga", image));
  CMipImage loaded, palette;
  ASSERT_TRUE(LoadTgaFile(dir / "shot.tga", loaded, palette));
  EXPECT_EQ(loaded.Format().GetId(), uint32_t(PFID_A8R8G8B8));
  EXPECT_EQ(Pixels(loaded), Pixels(image));
  // A file that cannot be opened is reported by the return value.
  EXPECT_FALSE(LoadTgaFile(dir / "missing.tga", loaded, palette));
}

TEST(LoadTga, DamagedFilesAreRefused) {
  TgaFixture f;
  f.width = 4;
  f.height = 4;
  f.pixelDepth = 24;
  f.pixels = std::vector<uint8_t>(48, 0x10);
  const std::vector<uint8_t> good = tgawrite::WriteTga(f);
  CMipImage image, palette;
  // The undamaged file must load first, so that each refusal below can be put down to its one
  // change.
  ASSERT_TRUE(LoadTga(good.data(), good.size(), image, palette));
  // Truncated pixel data, a truncated header, an absurd size, an unknown depth or type.
  EXPECT_FALSE(LoadTga(good.data(), good.size() - 1, image, palette));
  // Ten bytes end inside the 18-byte header.
  EXPECT_FALSE(LoadTga(good.data(), 10, image, palette));
  std::vector<uint8_t> huge = good;
  // Width and height both become 65535. At three bytes per pixel that is more than 12 thousand
  // million bytes, too much for a 32-bit size.
  huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;
  // The run-length type is used because its stored size does not follow from width and height.
  huge[2] = 10;
  EXPECT_FALSE(LoadTga(huge.data(), huge.size(), image, palette));
  std::vector<uint8_t> depth = good;
  // Byte 16 is the pixel depth.
  depth[16] = 7;
  EXPECT_FALSE(LoadTga(depth.data(), depth.size(), image, palette));
  std::vector<uint8_t> type = good;
  type[2] = 3;
  EXPECT_FALSE(LoadTga(type.data(), type.size(), image, palette));
}

}  // namespace

namespace {

// A colour-mapped file as the texture loaders use it: indices and palette, then converted.
TEST(LoadTga, ColourMappedFileConvertsThroughItsPalette) {
  TgaFixture f;
  f.imageType = 9;
  f.width = 4;
  f.height = 2;
  f.pixelDepth = 8;
  f.topDown = false;
  f.colorMapType = 1;
  f.colorMapEntrySize = 24;
  f.colorMapLength = 3;
  f.colorMap = {0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};  // black, red, white
  // The indices are listed top row first, although the file is written with its bottom row first;
  // the result below is in the listed order.
  f.pixels = {1, 1, 1, 2, 2, 2, 0, 1};
  const std::vector<uint8_t> file = tgawrite::WriteTga(f);
  CMipImage image, palette;
  ASSERT_TRUE(LoadTga(file.data(), file.size(), image, palette));
  EXPECT_EQ(image.Format().GetId(), uint32_t(PFID_PALETTE8));
  EXPECT_EQ(palette.Format().GetId(), uint32_t(PFID_R8G8B8));
  CMipImage screen;
  Fill(screen, 4, 2, PFID_R5G6B5, {});
  // The screen starts with filler bytes, so the expected colours can come only from looking up
  // each index: 1 is red, or 0xF800, and 2 is white, or 0xFFFF.
  CopyPalettedImage(screen, image, palette);
  EXPECT_EQ(Pixels(screen), (V{0xF800, 0xF800, 0xF800, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0xF800}));

  // An unusable entry size refuses an indexed file but not a true-colour one.
  std::vector<uint8_t> odd = file;
  // Byte 7 of the header is the entry size. The map keeps its length of 9 bytes, so the pixels
  // stay where they were and only the format of the entries is unusable.
  odd[7] = 20;  // entry size: 3 bytes per entry either way
  EXPECT_FALSE(LoadTga(odd.data(), odd.size(), image, palette));
  // The copy keeps the colour map, so the loader has to step over nine bytes before it reaches the
  // pixels.
  TgaFixture truecolour = f;
  truecolour.imageType = 2;
  truecolour.pixelDepth = 24;
  truecolour.colorMapEntrySize = 20;
  truecolour.pixels = std::vector<uint8_t>(24, 0x40);
  const std::vector<uint8_t> tc = tgawrite::WriteTga(truecolour);
  ASSERT_TRUE(LoadTga(tc.data(), tc.size(), image, palette));
  EXPECT_EQ(Pixels(image), V(8, 0x404040));
  // The first load left three colours in this palette. After a load whose map was skipped, it
  // holds no pixels, so a caller cannot pick up the old ones.
  EXPECT_EQ(palette.Pixels(), nullptr);
}

}  // namespace
