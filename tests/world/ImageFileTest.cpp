/*
 * Writes a small save through CSaver and reads its picture back through CRestore, first with a
 * good picture, then with none or a damaged one. Save closes the save before it returns, so the
 * picture is on disk when a test inspects the path from Saved or opens the same save. The fixture
 * resets the file roots, screenshot writer and image services, since these are static and outlive
 * a single test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DiskFixture.h"
#include "common/File.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "image/Image.h"
#include "image/PixelFormat.h"
#include "world/ImageFile.h"

namespace {

class SaveScreenshotTest : public DiskFixture {
 protected:
  void SetUp() override {
    DiskFixture::SetUp();
    CFile::ClearRoots();
    CFile::AddRoot("C:\\GAME");
    Install("GAME/SAVES/USER01/readme.txt");
    InstallSaveScreenshots();
  }
  // Closes what a failed assertion left open while the roots and services are still in place, and
  // runs the base teardown last.
  void TearDown() override {
    if (CSaver::IsOpen()) CSaver::Close();
    if (CRestore::IsOpen()) CRestore::Close();
    CSaver::SetScreenshotWriter(nullptr);
    CRestore::SetImageServices(nullptr, nullptr, nullptr);
    CFile::ClearRoots();
    DiskFixture::TearDown();
  }
  void Save(CImage* picture) {
    ASSERT_TRUE(CSaver::Create("SAVES\\", 1, 2, picture, false));
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 1);
    ASSERT_TRUE(CSaver::Close());
  }
  std::filesystem::path Saved(const char* file) {
    return tmp.Path() / "overlay/c/GAME/SAVES/USER01" / file;
  }
};

// Gives each position its own colour without a channel overflowing: (4, 2) has red 160, green 140
// and blue 9.
uint32_t Pixel(uint32_t x, uint32_t y) { return 0xFF000000u | (x * 40) << 16 | (y * 70) << 8 | 9; }

}  // namespace

TEST_F(SaveScreenshotTest, PictureWrittenBesideTheSaveAndReadBack) {
  CMipImage picture(5, 3, CPixelFormat(PFID_X8R8G8B8), 0, 1);
  picture.Lock(IMAGE_LOCK_WRITE, 0);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x)
      reinterpret_cast<uint32_t*>(picture.PixelAddress(0, int32_t(y)))[x] = Pixel(x, y);
  picture.UnlockAll();
  Save(&picture);
  ASSERT_TRUE(std::filesystem::exists(Saved("G02c.tga")));
  // Header, the archive's stamp in the image id, then the pixels: the real reader skips the id.
  EXPECT_EQ(std::filesystem::file_size(Saved("G02c.tga")), 18u + 20 + 5 * 3 * 4);

  ASSERT_TRUE(CRestore::Open("SAVES\\", 1, 2, false));
  CImage* shot = CRestore::Shoot();
  ASSERT_NE(shot, nullptr);
  // A second call must hand back the same image, not load another.
  EXPECT_EQ(CRestore::Shoot(), shot);
  ASSERT_EQ(shot->Width(), 5u);
  ASSERT_EQ(shot->Height(), 3u);
  EXPECT_EQ(shot->Format().bitsPerPixel, 32u);
  shot->Lock(IMAGE_LOCK_READ, 0);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x)
      EXPECT_EQ(reinterpret_cast<const uint32_t*>(shot->PixelAddress(0, int32_t(y)))[x] & 0xFFFFFF,
                Pixel(x, y) & 0xFFFFFF)
          << x << "," << y;
  shot->UnlockAll();
}

TEST_F(SaveScreenshotTest, MissingOrDamagedPictureGivesAnEmptyImage) {
  Save(nullptr);  // no picture at all
  // The empty string writes no file, so the first pass reads a missing picture and the second a
  // damaged one.
  for (const char* bytes : {"", "not a tga file at all"}) {
    if (*bytes) tmp.Write("overlay/c/GAME/SAVES/USER01/G02c.tga", bytes);
    ASSERT_TRUE(CRestore::Open("SAVES\\", 1, 2, false));
    CImage* shot = CRestore::Shoot();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->Width(), 0u);
    CRestore::Close();
  }
}
