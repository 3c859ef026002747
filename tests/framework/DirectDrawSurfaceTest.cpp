/*
 * Checks CDirectDrawSurface and CDirectDrawPalette against the headless display: which
 * capabilities a request turns into, how locks reach a mip level, who owns a surface, and which
 * errors are raised. Each test starts with a selected driver and device, makes a surface through
 * Initialize, and compares the wrapper's view with the platform surface beneath it. Faults are
 * injected just before the call that should meet them.
 */
#include <cstring>
#include <memory>

#include "DisplayFixture.h"
#include "image/Draw.h"

namespace {

using namespace platform;
using Vexagen::CDirectDrawPalette;
using Vexagen::CDirectDrawSurface;

class SurfaceTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // Initialize needs a selected driver; without one the surface stays empty, as the last test
    // shows.
    Choose();
  }
};

// The shorter side sets the number of levels: 64, 32, 16, 8, 4, 2, 1 makes 7, where the longer
// side of 256 would give 9.
TEST_F(SurfaceTest, AMipMappedManagedTextureHasOneLevelPerHalving) {
  CDirectDrawSurface texture;
  texture.Initialize(256, 64, CPixelFormat(PFID_R5G6B5), 0x100011);
  EXPECT_EQ(texture.Levels(), 7u);
  EXPECT_EQ(texture.Width(), 256u);
  EXPECT_EQ(texture.Flags(), 0x40100011u);
  const SurfacePtr& top = texture.Surface();
  ASSERT_TRUE(top);
  EXPECT_TRUE(top->Caps().dwCaps & DDSCAPS_TEXTURE);
  EXPECT_TRUE(top->Caps().dwCaps & DDSCAPS_MIPMAP);
  EXPECT_TRUE(top->Caps().dwCaps & DDSCAPS_ALLOCONLOAD);
  EXPECT_TRUE(top->Caps().dwCaps2 & DDSCAPS2_TEXTUREMANAGE);
  int levels = 1;
  // Each level hangs on the one above it as its first attached surface, so the walk starts at 1
  // for the top and ends at the level with nothing attached.
  for (SurfacePtr s = top; !s->Attached().empty(); s = s->Attached().front()) ++levels;
  EXPECT_EQ(levels, 7);
  EXPECT_TRUE(texture.Texture());
  EXPECT_EQ(top->LoadCount(), 1u);  // loaded from itself once
  EXPECT_FALSE(texture.Flags() & Vexagen::DDS_LOCKCOPY);
}

TEST_F(SurfaceTest, PlacementFollowsTheFlagsAndTheDevice) {
  struct Case {
    uint32_t flags;
    uint32_t wantCaps;
  };
  const Case cases[] = {
      {0x0, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY},
      {0x4, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM},
      {0x8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY | DDSCAPS_NONLOCALVIDMEM},
      // A texture without placement follows the device: the default one has video memory.
      {0x1, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM},
      {0x3, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY},
  };
  for (const Case& c : cases) {
    CDirectDrawSurface surface;
    surface.Initialize(32, 16, CPixelFormat(PFID_R5G6B5), c.flags);
    ASSERT_TRUE(surface.Surface()) << c.flags;
    // Only the wanted bits are compared, so a case passes with further bits set; the depth surface
    // below is compared in full.
    EXPECT_EQ(surface.Surface()->Caps().dwCaps & c.wantCaps, c.wantCaps) << c.flags;
    // The pitch counts pixels, not bytes: 32 for a row of 32 pixels of 16 bits each.
    EXPECT_EQ(surface.Pitch(), 32);
    EXPECT_TRUE(surface.Flags() & Vexagen::DDS_OWNER);
  }
  CDirectDrawSurface depth;
  depth.Initialize(16, 16, CPixelFormat(PFID_D16), 0);
  EXPECT_EQ(depth.Surface()->Caps().dwCaps,
            DDSCAPS_OFFSCREENPLAIN | DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY);
  CDirectDrawSurface hinted;
  hinted.Initialize(16, 16, CPixelFormat(PFID_R5G6B5), 0x1 | 0x20 | 0x80 | 0x200);
  // An exact comparison: a further bit such as DDSCAPS2_TEXTUREMANAGE would fail it.
  EXPECT_EQ(hinted.Surface()->Caps().dwCaps2, DDSCAPS2_HINTSTATIC | DDSCAPS2_OPAQUE);
  EXPECT_EQ(hinted.Surface()->TextureStage(), 2u);
}

TEST_F(SurfaceTest, ATextureThatCannotBeLockedIsLockedThroughACopy) {
  DisplayConfig config = DefaultDisplayConfig();
  // Makes the device refuse to lock this one format, which Initialize has to notice and record as
  // DDS_LOCKCOPY.
  config.lockNotImplementedFormats = {R5G6B5()};
  Machine(config);
  Choose();
  CDirectDrawSurface texture;
  texture.Initialize(64, 64, CPixelFormat(PFID_R5G6B5), 0x100001);
  ASSERT_TRUE(texture.Flags() & Vexagen::DDS_LOCKCOPY);

  // While level 2 is locked, the wrapper reports that level's size: 64 halved twice is 16.
  // UnlockAll puts 64 back.
  texture.Lock(IMAGE_LOCK_WRITE, 2);
  EXPECT_EQ(texture.Width(), 16u);
  EXPECT_EQ(texture.Height(), 16u);
  EXPECT_EQ(texture.Pitch(), 16);
  ASSERT_NE(texture.Pixels(), nullptr);
  // One running index covers the level because the pitch equals the width, so no row has padding.
  for (uint32_t i = 0; i < 16 * 16; ++i) reinterpret_cast<uint16_t*>(texture.Pixels())[i] = 0x1234;
  texture.UnlockAll();

  EXPECT_EQ(texture.Width(), 64u);
  EXPECT_EQ(texture.Height(), 64u);
  // Two steps down the chain from the top is level 2, the one that was locked.
  SurfacePtr level = texture.Surface()->Attached().front()->Attached().front();
  EXPECT_EQ(level->Width(), 16u);
  EXPECT_EQ(level->PixelAt(0, 0), 0x1234u);
  EXPECT_EQ(level->PixelAt(15, 15), 0x1234u);
  // The copy was loaded into the locked level once. The top level still reads 0, so the write did
  // not spread to other levels.
  EXPECT_EQ(level->LoadCount(), 1u);
  EXPECT_EQ(texture.Surface()->PixelAt(0, 0), 0u);
}

TEST_F(SurfaceTest, DirectLocksReachEachLevelAndPutTheSizeBack) {
  CDirectDrawSurface texture;
  // The flags include 0x3, which the placement test shows to mean a texture in system memory; here
  // it is locked directly.
  texture.Initialize(32, 8, CPixelFormat(PFID_R5G6B5), 0x100003);
  texture.Lock(IMAGE_LOCK_READ | IMAGE_LOCK_WRITE, 1);
  EXPECT_EQ(texture.Width(), 16u);
  EXPECT_EQ(texture.Height(), 4u);
  EXPECT_EQ(texture.Pitch(), 16);
  EXPECT_EQ(texture.LockedLevel(), 1);
  // The pointer is the level's own memory, so there is no copy in between.
  EXPECT_EQ(texture.Pixels(), texture.Surface()->Attached().front()->Memory());
  texture.UnlockAll();
  EXPECT_EQ(texture.Width(), 32u);
  EXPECT_FALSE(texture.Surface()->Attached().front()->Locked());
}

TEST_F(SurfaceTest, WrappingAndReleasingLeavesTheSurfaceAlive) {
  DDSurfaceDesc desc;
  // No pixel format is asked for; the wrapper further down reads R5G6B5 from the surface that was
  // made.
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = 8;
  desc.dwHeight = 8;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  SurfacePtr surface;
  ASSERT_EQ(Vexagen::DDInterface->CreateSurface(desc, surface), DD_OK);
  std::weak_ptr<DirectDrawSurface> watch = surface;
  {
    CDirectDrawSurface wrapper;
    wrapper.Initialize(surface);
    // DDS_OWNER is among the flags missing here, unlike on a surface that Initialize creates
    // itself.
    EXPECT_EQ(wrapper.Flags(), 0u);
    EXPECT_EQ(wrapper.Width(), 8u);
    EXPECT_EQ(wrapper.Format(), CPixelFormat(PFID_R5G6B5));
    // Leaves the wrapper's reference as the last one, so that Release decides whether the surface
    // lives on.
    surface.reset();
    wrapper.Release();
  }
  EXPECT_TRUE(watch.expired());  // the wrapper held the only other reference
  CDirectDrawSurface owner;
  owner.Initialize(8, 8, CPixelFormat(PFID_R5G6B5), 0);
  SurfacePtr kept = owner.Surface();
  CDirectDrawSurface wrapper;
  wrapper.Initialize(kept);
  wrapper.Release();
  EXPECT_EQ(owner.Surface(), kept);
  // The two are the owner's reference and kept; the released wrapper must not hold a third.
  EXPECT_EQ(kept.use_count(), 2);
}

TEST_F(SurfaceTest, PaletteSizes) {
  CDirectDrawPalette palette;
  palette.Initialize(16);
  ASSERT_TRUE(palette.Interface());
  EXPECT_EQ(palette.Interface()->Caps(), uint32_t(DDPCAPS_4BIT));
  EXPECT_EQ(palette.Width(), 16u);
  EXPECT_EQ(palette.Format(), CPixelFormat(PFID_X8B8G8R8));
  // The entries can be written right after Initialize, with no Lock call, and reach the palette
  // interface at Unlock.
  reinterpret_cast<uint32_t*>(palette.Pixels())[3] = 0x00112233;
  palette.Unlock();
  EXPECT_EQ(palette.Interface()->Entries()[3], 0x00112233u);

  palette.Initialize(256);
  EXPECT_EQ(palette.Interface()->Caps(), uint32_t(DDPCAPS_8BIT | DDPCAPS_ALLOW256));
  // A size of 8 is refused, and the error code is the size itself. The null context makes the
  // macro skip the message check.
  EXPECT_DD_ERROR(palette.Initialize(8), nullptr, 8);
  // Zero entries is not an error: it drops the interface made for 256.
  palette.Initialize(0);
  EXPECT_FALSE(palette.Interface());
}

TEST_F(SurfaceTest, APalettisedSurfaceGetsItsPalette) {
  CDirectDrawSurface surface;
  surface.Initialize(8, 8, CPixelFormat(PFID_PALETTE8), 0);
  ASSERT_TRUE(surface.Palette().Interface());
  EXPECT_EQ(surface.Palette().Width(), 256u);
  // The surface wrapper keeps the palette and also attaches it to the platform surface, so both
  // must name the same object.
  EXPECT_EQ(surface.Surface()->Palette(), surface.Palette().Interface());
}

TEST_F(SurfaceTest, ClearOfALockedSurfaceWritesThePixelsWithoutABlit) {
  CDirectDrawSurface surface;
  surface.Initialize(4, 4, CPixelFormat(PFID_R5G6B5), 0);
  surface.Lock(IMAGE_LOCK_WRITE, 0);
  int blits = DisplayCallCount(DisplayCall::Blt);
  // Clear takes its colour as 8 bits per channel and converts it. Red 0xFF keeps its top 5 bits,
  // 31, which land at bit 11 and give 0xF800.
  Vexagen::Clear(surface, 0x00FF0000);
  EXPECT_EQ(DisplayCallCount(DisplayCall::Blt), blits);
  EXPECT_EQ(reinterpret_cast<uint16_t*>(surface.Pixels())[5], 0xF800);
  surface.UnlockAll();

  // Unlocked, the same call goes through one blit. Blue 0xFF becomes 31 in the lowest bits, 0x1F.
  Vexagen::Clear(surface, 0x000000FF);
  EXPECT_EQ(DisplayCallCount(DisplayCall::Blt), blits + 1);
  EXPECT_EQ(surface.Surface()->PixelAt(3, 3), 0x1Fu);
  InjectDisplayFault(DisplayCall::Blt, 1, DDERR_SURFACEBUSY);
  EXPECT_DD_ERROR(Vexagen::Clear(surface, 0), "Clear", DDERR_SURFACEBUSY);
}

TEST_F(SurfaceTest, ARowStepThatIsNotWholePixelsIsRefused) {
  // 24-bit rows of 5 pixels take 15 bytes and start every 16: no whole number of pixels.
  CPixelFormat rgb24(PFID_R8G8B8);
  CDirectDrawSurface odd;
  EXPECT_DD_ERROR(odd.Initialize(5, 2, rgb24, 0), "CDirectDrawSurface::Initialize",
                  DDERR_INVALIDPIXELFORMAT);
  // The refused Initialize leaves no pitch behind, and Release must still work on the object
  // afterwards.
  EXPECT_EQ(odd.Pitch(), 0);
  odd.Release();
  EXPECT_FALSE(odd.Surface());

  CDirectDrawSurface even;
  even.Initialize(4, 2, rgb24, 0);
  // Four pixels of 3 bytes take 12 bytes, which needs no padding, so the pitch is a whole 4 pixels
  // while RowStep gives the 12 bytes.
  EXPECT_EQ(even.Pitch(), 4);
  even.Lock(IMAGE_LOCK_WRITE, 0);
  EXPECT_EQ(even.RowStep(), 12);
  even.UnlockAll();
}

TEST_F(SurfaceTest, FailingCallsRaiseWithTheirContext) {
  CDirectDrawSurface surface;
  InjectDisplayFault(DisplayCall::CreateSurface, 1, DDERR_OUTOFMEMORY);
  EXPECT_DD_ERROR(surface.Initialize(8, 8, CPixelFormat(PFID_R5G6B5), 0),
                  "CDirectDrawSurface::Initialize", DDERR_OUTOFMEMORY);

  surface.Initialize(8, 8, CPixelFormat(PFID_R5G6B5), 0);
  InjectDisplayFault(DisplayCall::Lock, 1, DDERR_SURFACEBUSY);
  EXPECT_DD_ERROR(surface.Lock(IMAGE_LOCK_WRITE, 0), "CDirectDrawSurface::Lock", DDERR_SURFACEBUSY);
  // The Lock raised without getting a lock, so the flags are masked by hand rather than through
  // UnlockAll.
  surface.SetFlags(surface.Flags() & IMAGE_UNLOCK_MASK);
  EXPECT_EQ(surface.Width(), 8u);

  LoseSurfaces();
  CDirectDrawSurface video;
  // Flag 0x4 places this surface in video memory, so the loss strikes it. The earlier one, made
  // with 0, is in system memory and can still be locked below.
  video.Initialize(8, 8, CPixelFormat(PFID_R5G6B5), 0x4);
  LoseSurfaces();
  EXPECT_DD_ERROR(video.Lock(IMAGE_LOCK_WRITE, 0), "CDirectDrawSurface::Lock", DDERR_SURFACELOST);
  video.SetFlags(video.Flags() & IMAGE_UNLOCK_MASK);

  surface.Lock(IMAGE_LOCK_WRITE, 0);
  InjectDisplayFault(DisplayCall::Unlock, 1, DDERR_NOTLOCKED);
  EXPECT_DD_ERROR(surface.UnlockAll(), "CDirectDrawSurface::Unlock", DDERR_NOTLOCKED);
  // The injected failure left the platform surface locked; unlocking it directly ends that lock.
  EXPECT_EQ(surface.Surface()->Unlock(), DD_OK);

  InjectDisplayFault(DisplayCall::GetDC, 1, DDERR_CANTCREATEDC);
  EXPECT_DD_ERROR(surface.GetDC(), "CDirectDrawSurface::GetDC", DDERR_CANTCREATEDC);
  platform::DeviceContext* dc = surface.GetDC();
  EXPECT_EQ(dc->surface, surface.Surface().get());
  surface.ReleaseDC(dc);
  // The context was already given back on the line before, so the second release is refused.
  EXPECT_DD_ERROR(surface.ReleaseDC(dc), "CDirectDrawSurface::ReleaseDC", DDERR_INVALIDPARAMS);
}

TEST_F(SurfaceTest, ABlockCompressedTextureKeepsItsLinearSize) {
  CDirectDrawSurface texture;
  texture.Initialize(16, 8, CPixelFormat(PFID_DXT1), 0x1);
  const SurfacePtr& s = texture.Surface();
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->Caps().dwCaps & DDSCAPS_TEXTURE);
  EXPECT_FALSE(s->Caps().dwCaps & DDSCAPS_ALLOCONLOAD);
  EXPECT_EQ(s->LoadCount(), 0u);  // a compressed texture is not loaded from itself
  // For block formats the pitch is the size of the whole level in bytes: 16 by 8 pixels are 4 by 2
  // blocks of 8 bytes, 64 in all. The lock below must not change that.
  EXPECT_EQ(texture.Pitch(), 4 * 2 * 8);
  texture.Lock(IMAGE_LOCK_READ, 0);
  EXPECT_EQ(texture.Pitch(), 64);
  EXPECT_EQ(texture.Width(), 16u);
  EXPECT_EQ(texture.Pixels(), s->Memory());
  texture.UnlockAll();
}

TEST_F(SurfaceTest, WithoutADriverASurfaceStaysEmpty) {
  // Starting over forgets the driver that SetUp chose, and Choose is not called again. Initialize
  // then returns without raising.
  Machine(DefaultDisplayConfig());
  CDirectDrawSurface surface;
  surface.Initialize(8, 8, CPixelFormat(PFID_R5G6B5), 0);
  EXPECT_FALSE(surface.Surface());
  EXPECT_EQ(surface.Pitch(), 0);
}

}  // namespace
