/*
 * Checks how images lay out, own and lend their pixel memory. Setup settles size and pitch without
 * memory, Create allocates a block, and Attach views memory that belongs to the caller. Lock
 * switches width, height, pitch and pixel pointer to the chosen mip level, and UnlockAll puts back
 * what was there before, so drawing and copying routines work on whichever level is current. Pitch
 * counts pixels, not bytes, and a negative one means the top row is last in memory.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image/Blit.h"
#include "image/Draw.h"
#include "image/Image.h"

namespace {

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(CImageSetup, PitchRules) {
  struct Case {
    int32_t pitch;
    uint32_t levels;
    int32_t expected;
  };
  // A pitch of 0 means the width. A given 16 is kept for one level but gives way to the width 10
  // once there are two.
  const Case cases[] = {{0, 1, 10}, {16, 1, 16}, {-10, 1, -10}, {16, 2, 10}, {0, 3, 10}};
  for (const Case& c : cases) {
    CMemoryImage image;
    image.Setup(10, 4, CPixelFormat(PFID_R5G6B5), c.pitch, 0, c.levels);
    EXPECT_EQ(image.Pitch(), c.expected) << c.pitch << " " << c.levels;
    EXPECT_EQ(image.Pixels(), nullptr);
  }
}

TEST(CMipImage, CreatePackedIsAligned) {
  CMipImage image;
  image.Create(13, 7, CPixelFormat(PFID_R8G8B8), 0, 1);
  EXPECT_EQ(image.Pitch(), 13);
  EXPECT_EQ(Address(image.Pixels()) % 64, 0u);
  EXPECT_EQ(image.Flags(), uint32_t(IMAGE_OWNS_PIXELS));
  // Rows of 13 three-byte pixels are packed without padding: 273 bytes in all.
  EXPECT_EQ(image.DataSize(), 13u * 7u * 3u);
}

TEST(CMipImage, NegativePitchAddressesTheTopRowLastInMemory) {
  CMipImage image;
  image.Create(8, 5, CPixelFormat(PFID_X8R8G8B8), -8, 1);
  EXPECT_EQ(image.Pitch(), -8);
  // The top row starts four rows of 32 bytes into the block, at byte 128, and row 4 ends up at the
  // start of the block.
  EXPECT_EQ(image.Pixels(), image.DataStart() + 4 * 8 * 4);
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(image.PixelAddress(0, y), image.Pixels() - y * 8 * 4);
  }
}

TEST(CMipImage, MipChainSizesAndLevelViews) {
  CMipImage image(64, 64, CPixelFormat(PFID_A8R8G8B8), 0, 3);
  EXPECT_EQ(image.DataSize(), 16384u + 4096u + 1024u);
  struct Case {
    uint32_t level;
    uint32_t size;
    size_t offset;
  };
  // Each offset is the sum of the larger levels before it: 16384 for level 1, then 16384 + 4096 =
  // 20480 for level 2.
  const Case cases[] = {{0, 64, 0}, {1, 32, 16384}, {2, 16, 20480}};
  for (const Case& c : cases) {
    image.Lock(IMAGE_LOCK_READ, c.level);
    EXPECT_EQ(image.Width(), c.size);
    EXPECT_EQ(image.Height(), c.size);
    EXPECT_EQ(image.Pitch(), int32_t(c.size));
    EXPECT_EQ(image.Pixels(), image.DataStart() + c.offset);
    image.UnlockAll();
    EXPECT_EQ(image.Width(), 64u);
    EXPECT_EQ(image.Pitch(), 64);
    EXPECT_EQ(image.Pixels(), image.DataStart());
    EXPECT_FALSE(image.IsLocked());
  }
  // The first argument is the byte size of level 0. Each further level takes a quarter of the one
  // before, so six terms are added for level 6.
  EXPECT_EQ(CMipImage::LevelOffset(64 * 64 * 2, 6), size_t(8192 + 2048 + 512 + 128 + 32 + 8));
}

TEST(CMipImage, LockOfALevelOnAOneLevelImageChangesNothing) {
  CMipImage image(16, 16, CPixelFormat(PFID_R5G6B5), 0, 1);
  uint8_t* pixels = image.Pixels();
  // The level is ignored, but the lock flag is still set and has to be released.
  image.Lock(IMAGE_LOCK_WRITE, 5);
  EXPECT_EQ(image.Pixels(), pixels);
  EXPECT_EQ(image.Width(), 16u);
  EXPECT_EQ(image.Flags() & IMAGE_LOCK_MASK, uint32_t(IMAGE_LOCK_WRITE));
  image.UnlockAll();
  EXPECT_EQ(image.Flags(), uint32_t(IMAGE_OWNS_PIXELS));
}

// A lock cycle used to reset the pitch to the width, so an image with a negative or padded pitch
// addressed memory outside its block after the first blit.
TEST(CMipImage, UnlockRestoresThePitchThatLockFound) {
  // With width 6, -6 is a packed bottom-up image and 9 leaves three pixels of padding per row.
  for (int32_t pitch : {-6, 9}) {
    CMipImage image(6, 4, CPixelFormat(PFID_R5G6B5), pitch, 1);
    uint8_t* pixels = image.Pixels();
    // ClearImage locks and unlocks by itself, so each pass is a full cycle; repeating it shows any
    // drift that a wrongly restored pitch would cause.
    for (int cycle = 0; cycle < 3; ++cycle) {
      ClearImage(image, 0x00FFFFFF);
      EXPECT_EQ(image.Pitch(), pitch);
      EXPECT_EQ(image.Pixels(), pixels);
    }
    image.Lock(IMAGE_LOCK_READ, 0);
    for (int y = 0; y < 4; ++y) {
      uint16_t v;
      // The last column of each row is read through the pitch, so a row cleared at the wrong place
      // would show here.
      std::memcpy(&v, image.PixelAddress(5, y), 2);
      EXPECT_EQ(v, 0xFFFF);
    }
    image.UnlockAll();
  }
}

TEST(CMipImage, CreatePalettedPutsThePaletteFirst) {
  CMipImage image;
  image.CreatePaletted(4, 2, CPixelFormat(PFID_PALETTE8), 16, 1, CPixelFormat(PFID_X8B8G8R8));
  EXPECT_EQ(image.Palette().Width(), 16u);
  EXPECT_EQ(image.Palette().Height(), 1u);
  EXPECT_EQ(image.Palette().Format(), CPixelFormat(PFID_X8B8G8R8));
  // Sixteen palette entries of 4 bytes put the pixels 64 bytes into the shared block. The palette
  // must not carry the owning flag, or the block would be freed twice.
  EXPECT_EQ(image.Pixels(), image.Palette().Pixels() + 64);
  EXPECT_EQ(image.Palette().Flags() & IMAGE_OWNS_PIXELS, 0u);
  // Create again frees the old block first.
  image.Create(2, 2, CPixelFormat(PFID_R5G6B5), 0, 1);
  // The new image has no palette, so the view must not keep pointing into the freed block.
  EXPECT_EQ(image.Palette().Pixels(), nullptr);
}

TEST(CMemoryImage, AttachViewsCallerMemoryAndNeverFreesIt) {
  uint16_t memory[12] = {};
  {
    CMemoryImage image;
    image.Attach(4, 3, CPixelFormat(PFID_R5G5B5), memory);
    EXPECT_EQ(image.Pitch(), 4);
    EXPECT_EQ(image.Levels(), 1u);
    EXPECT_EQ(image.Pixels(), reinterpret_cast<uint8_t*>(memory));
    image.Free();
    EXPECT_EQ(image.Pixels(), nullptr);
    // Attached again so that the destructor, and not just Free, runs on borrowed memory.
    image.Attach(4, 3, CPixelFormat(PFID_R5G5B5), memory);
  }
  memory[11] = 1;  // still ours after the image is gone (ASan would flag a free)
  EXPECT_EQ(memory[11], 1);
}

TEST(LockProtocol, RoutinesLockOnlyWhatIsNotLockedAndUnlockOnlyThat) {
  CMipImage destination(4, 4, CPixelFormat(PFID_R5G6B5), 0, 3);
  CMipImage source(4, 4, CPixelFormat(PFID_R5G6B5), 0, 1);
  ClearImage(source, 0x00FFFFFF);
  // The caller holds level 1 of the destination: the blit uses that 2 x 2 view, keeps it locked.
  destination.Lock(IMAGE_LOCK_WRITE, 1);
  // The source is 4 x 4, but only the 2 x 2 area common with the locked level is copied.
  CopyImage(destination, source);
  EXPECT_TRUE(destination.IsLocked());
  EXPECT_EQ(destination.Width(), 2u);
  // The blit locked the source itself, so it had to unlock it; the destination lock belongs to the
  // caller and ends with the UnlockAll below.
  EXPECT_FALSE(source.IsLocked());
  uint16_t v;
  std::memcpy(&v, destination.PixelAddress(1, 1), 2);
  EXPECT_EQ(v, 0xFFFF);
  destination.UnlockAll();
  EXPECT_EQ(destination.Width(), 4u);
}

}  // namespace
