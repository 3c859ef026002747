// The background manager: construction, switching with and without the memory cache (what is
// traced, opened, kept and deleted), placing the camera, the failed switch, the full and partial
// restores with their countdown, the span copy's cell order and the copies refused between
// formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DiskFixture.h"
#include "TestSupport.h"
#include "WarpFiles.h"
#include "common/Log.h"
#include "framework/DebugStream.h"
#include "geometry3d/Camera.h"
#include "image/Pixel16.h"
#include "platform/Processor.h"
#include "platform/sprites/SpriteLibrary.h"
#include "render/Display.h"
#include "render/SprLib.h"
#include "render/Sprite.h"
#include "render/Warp.h"
#include "render/WarpMan.h"
#include "spr/SprTool.h"

namespace {

using warpfiles::ColourAt;
using warpfiles::Count;
using warpfiles::Depth;
using warpfiles::Str;
using warpfiles::Tgp;
using warpfiles::Zbf3;

const CPixelFormat k565(PFID_R5G6B5), kD16(PFID_D16), kD32(PFID_D32), kZ32(PFID_Z32);

constexpr uint32_t kWidth = 64, kHeight = 48;

uint16_t Pixel16(const CImage& image, uint32_t x, uint32_t y) {
  uint16_t v;
  std::memcpy(&v, image.PixelAddress(int32_t(x), int32_t(y)), 2);
  return v;
}

void Fill(CImage& image, uint8_t byte) {
  CImageLockScope lock(image, IMAGE_LOCK_WRITE);
  for (uint32_t y = 0; y < image.Height(); ++y)
    std::memset(image.PixelAddress(0, int32_t(y)), byte, image.Width() * image.BytesPerPixel());
}

std::vector<std::string>* DebugLines = nullptr;
void RecordDebug(const char* text) {
  if (DebugLines) DebugLines->push_back(text);
}

class WarpManTest : public DiskFixture {
 protected:
  void SetUp() override {
    DiskFixture::SetUp();
    SprLib_Unload();
    platform::ResetModules();
    platform::sprites::ResetSpriteLibraryRecord();
    m_cpu.description = *platform::ParseCpuDescription("pentium2");
    platform::SetProcessor(&m_cpu);
    m_SavedFormat = ScreenPixelFormat;
    m_SavedCount = BackBufferCount;
    m_SavedCurrent = CurrentBackBuffer;
    m_SavedWidth = ScreenWidth;
    m_SavedHeight = ScreenHeight;
    ScreenPixelFormat = k565;
    BackBufferCount = 2;
    CurrentBackBuffer = 0;
    ScreenWidth = int32_t(kWidth);
    ScreenHeight = int32_t(kHeight);
    ASSERT_TRUE(OpenTraceFile("TRACE.TXT"));
    std::filesystem::create_directories(tmp.Path() / "install/WARPS");
  }
  void TearDown() override {
    if (TraceFile.IsOpen()) TraceFile.Close();
    ScreenPixelFormat = m_SavedFormat;
    BackBufferCount = m_SavedCount;
    CurrentBackBuffer = m_SavedCurrent;
    ScreenWidth = m_SavedWidth;
    ScreenHeight = m_SavedHeight;
    platform::SetProcessor(nullptr);
    SprLib_Unload();
    platform::ResetModules();
    DiskFixture::TearDown();
  }

  std::unique_ptr<CWarpMan> Man(bool cache, int32_t shadowType = 1) {
    return std::make_unique<CWarpMan>("WARPS\\", kD16, cache, false, nullptr, int32_t(kWidth),
                                      int32_t(kHeight), 32, 32, shadowType);
  }
  // A background with packed depth and picture; its view looks from `from` at `at`.
  void Packed(const std::string& name, uint16_t salt, CVector from = {1, 2, 3},
              CVector at = {4, 5, 6}, float fov = 60.0f) {
    Install("WARPS/" + name + ".zbf3", Str(Zbf3(Depth(kWidth, kHeight, from, at, fov))));
    Install("WARPS/" + name + ".tgp", Str(Tgp(kWidth, kHeight, salt)));
  }
  // The trace since the last call.
  std::string TakeTrace() {
    TraceFile.Close();
    std::string text = tmp.Read("overlay/c/TRACE.TXT");
    EXPECT_TRUE(OpenTraceFile("TRACE.TXT"));
    return text;
  }
  static size_t Opens(const std::string& trace, const char* extension) {
    return Count(trace, std::string(extension) + "\"");
  }

  platform::ScriptedProcessor m_cpu;
  CPixelFormat m_SavedFormat;
  uint32_t m_SavedCount = 0, m_SavedCurrent = 0;
  int32_t m_SavedWidth = 0, m_SavedHeight = 0;
  CCamera camera;
};

TEST_F(WarpManTest, ConstructionSizesTheSpanBuffersAndImagesAndSaysWhetherItCaches) {
  std::vector<std::string> lines;
  DebugLines = &lines;
  Vexagen::DebugOutputFunction previous = Vexagen::SetDebugOutputFunction(RecordDebug);
  for (bool cache : {true, false}) {
    lines.clear();
    auto man = Man(cache, 2);
    EXPECT_EQ(lines, (std::vector<std::string>{"D\xE9"
                                               "but constructeur CWarpMan \n",
                                               cache ? "Cache m\xE9moire CWarpMan actif\n"
                                                     : "Cache m\xE9moire CWarpMan inactif\n",
                                               "Fin constructeur CWarpMan \n"}));
    EXPECT_EQ(man->ClipRect(), CRect(0, 0, kWidth - 1, kHeight - 1));
    ASSERT_EQ(man->DirtySpanCount(), 2u);
    EXPECT_EQ(man->DirtySpans(1).rows.size(), kHeight);
    EXPECT_EQ(man->DirtySpans(1).cellSize, 1u);
    EXPECT_EQ(man->ColourImage().Format(), k565);
    EXPECT_EQ(man->DepthImage().Format(), kD16);
    EXPECT_EQ(man->ShadowImage().Format(), kZ32);
    EXPECT_EQ(man->ShadowImage().Width(), 32u);
    EXPECT_EQ(man->Countdown(), 3);
    EXPECT_EQ(man->Current(), nullptr);
  }
  Vexagen::SetDebugOutputFunction(previous);
  DebugLines = nullptr;
  // Shadows off, then on: the shadow image goes and comes back at the new size.
  auto man = Man(true, 2);
  man->SetShadowType(1, 16, 8);
  EXPECT_EQ(man->ShadowImage().DataStart(), nullptr);
  man->SetShadowType(2, 16, 8);
  EXPECT_EQ(man->ShadowImage().Width(), 16u);
  EXPECT_EQ(man->ShadowImage().Format(), kZ32);
}

TEST_F(WarpManTest, TheCacheKeepsBackgroundsAndRefillsThemWithoutReadingTheirFiles) {
  Packed("A", 0);
  Packed("B", 100);
  auto man = Man(true);
  TakeTrace();
  ASSERT_TRUE(man->SetWarp("A", camera));
  CWarp* a = man->Current();
  ASSERT_TRUE(man->SetWarp("B", camera));
  for (int i = 0; i < 3; ++i) man->RestoreBackground(man->ColourImage(), true);
  EXPECT_EQ(man->Countdown(), 0);
  std::string trace = TakeTrace();
  EXPECT_EQ(Count(trace, "CWarpMan : A non trouv\xE9 dans le cache\n"), 1u);
  EXPECT_EQ(Count(trace, "CWarpMan : B non trouv\xE9 dans le cache\n"), 1u);

  // Back to A (the name in another case): found, refilled from its kept data, nothing opened.
  ASSERT_TRUE(man->SetWarp("a", camera));
  trace = TakeTrace();
  EXPECT_EQ(Count(trace, "CWarpMan : a trouv\xE9 dans le cache\n"), 1u) << trace;
  EXPECT_EQ(Opens(trace, ".zbf3"), 0u);
  EXPECT_EQ(Opens(trace, ".tgp"), 0u);
  EXPECT_EQ(man->Current(), a);
  EXPECT_EQ(man->Cache().GetCount(), 2);
  EXPECT_EQ(static_cast<CWarp*>(man->Cache().GetTail())->GetLoadState(), CWarp::kStateLoaded);
  EXPECT_EQ(man->Countdown(), 3);
  EXPECT_EQ(Pixel16(man->ColourImage(), 5, 7), ColourAt(5, 7) | 0x8000);

  // The same name again refills but keeps the countdown and deletes nothing.
  man->RestoreBackground(man->ColourImage(), true);
  ASSERT_TRUE(man->SetWarp("A", camera));
  EXPECT_EQ(man->Countdown(), 2);
  EXPECT_EQ(man->Current(), a);
  EXPECT_EQ(man->Cache().GetCount(), 2);

  // A module change empties the cache; restores then do nothing.
  man->EmptyCache();
  EXPECT_EQ(man->Current(), nullptr);
  EXPECT_EQ(man->Cache().GetCount(), 0);
  CMipImage target(kWidth, kHeight, k565, 0, 1);
  Fill(target, 0x11);
  man->RestoreBackground(target, false);
  EXPECT_EQ(Pixel16(target, 0, 0), 0x1111);
}

// A screen larger than the backgrounds (1024 x 768 over 800 x 600): what lies beyond them is
// cleared at every restore, whole or by the dirty spans, so nothing drawn there stays.
TEST_F(WarpManTest, AScreenLargerThanTheBackgroundsIsClearedBeyondThem) {
  Packed("A", 0);
  ScreenWidth = int32_t(kWidth) + 16;
  ScreenHeight = int32_t(kHeight) + 8;
  auto man = Man(false);
  ASSERT_TRUE(man->SetWarp("A", camera));
  CMipImage target(kWidth + 16, kHeight + 8, k565, 0, 1);
  CMipImage depth(kWidth + 16, kHeight + 8, kD16, 0, 1);
  for (int frame = 0; frame < 5; ++frame) {  // three whole restores, then the spans (none dirty)
    SCOPED_TRACE(frame);
    Fill(target, 0x11);
    Fill(depth, 0x22);
    man->RestoreBackground(target, true);
    man->RestoreDepth(depth, true);
    for (auto [x, y] : {std::pair{kWidth, 0u}, std::pair{kWidth + 15, kHeight - 1},
                        std::pair{0u, kHeight}, std::pair{kWidth + 15, kHeight + 7}}) {
      EXPECT_EQ(Pixel16(target, x, y), 0) << x << "," << y;
      EXPECT_EQ(Pixel16(depth, x, y), 0xFFFF) << x << "," << y;
    }
    const uint16_t inside = frame < 3 ? uint16_t(ColourAt(kWidth - 1, kHeight - 1) | 0x8000)
                                      : uint16_t(0x1111);
    EXPECT_EQ(Pixel16(target, kWidth - 1, kHeight - 1), inside);
  }
}

TEST_F(WarpManTest, WithoutTheCacheEverySwitchReadsTheFilesAgain) {
  Packed("A", 0);
  Packed("B", 100);
  auto man = Man(false);
  ASSERT_TRUE(man->SetWarp("A", camera));
  ASSERT_TRUE(man->SetWarp("B", camera));
  TakeTrace();
  for (const char* name : {"A", "A"}) {
    for (int i = 0; i < 3; ++i) man->RestoreBackground(man->ColourImage(), true);
    CWarp* before = man->Current();
    ASSERT_TRUE(man->SetWarp(name, camera));
    const std::string trace = TakeTrace();
    EXPECT_EQ(Count(trace, "CWarpMan : A non trouv\xE9 dans le cache\n"), 1u) << trace;
    EXPECT_EQ(Opens(trace, ".zbf3"), 1u);
    EXPECT_EQ(Opens(trace, ".tgp"), 1u);
    // The old background is gone (the sanitizer sees a use of it), a new one is current.
    EXPECT_NE(man->Current(), before);
    EXPECT_EQ(man->Cache().GetCount(), 0);
    EXPECT_EQ(man->Countdown(), 3);
  }
}

TEST_F(WarpManTest, TheCameraTakesTheBackgroundsPlaceFieldOfViewAndAim) {
  const CVector from(100, -50, 20), at(-300, 80, 900);
  Packed("A", 0, from, at, 60.0f);
  auto man = Man(true);
  camera.SetProjection(1.0f, 640, 480, 4, 3);
  ASSERT_TRUE(man->SetWarp("A", camera));
  EXPECT_EQ(camera.fov, 1.0471976f);
  EXPECT_EQ(camera.width, 640);  // width -1 keeps the screen size
  camera.frame.UpdateWorld();
  EXPECT_EQ(camera.frame.WorldPosition().x, from.x);
  EXPECT_EQ(camera.frame.WorldPosition().z, from.z);
  // A point straight ahead of the camera, as far as the target, is the target.
  const CVector d = at - from;
  const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  CFrame probe(&camera.frame, CVector(0, 0, distance), CQuaternion(), 1.0f);
  probe.UpdateWorld();
  EXPECT_NEAR(probe.WorldPosition().x, at.x, 0.05f);
  EXPECT_NEAR(probe.WorldPosition().y, at.y, 0.05f);
  EXPECT_NEAR(probe.WorldPosition().z, at.z, 0.05f);
  const CQuaternion& q = camera.frame.WorldRotation();
  EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
}

TEST_F(WarpManTest, AFailedSwitchChangesNothingAndIsNotCached) {
  Packed("A", 0);
  Install("WARPS/BAD.zbf3", Str(Zbf3(Depth(kWidth, kHeight))));
  Install("WARPS/BAD.tga", std::string(30, '\0'));  // a header and no rows
  for (bool cache : {true, false}) {
    SCOPED_TRACE(cache);
    auto man = Man(cache);
    camera.frame.SetPosition(RootFrame, CVector(0, 0, 0));
    ASSERT_TRUE(man->SetWarp("A", camera));
    for (int i = 0; i < 3; ++i) man->RestoreBackground(man->ColourImage(), true);
    CWarp* a = man->Current();
    camera.frame.SetPosition(RootFrame, CVector(7, 8, 9));
    TakeTrace();
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_FALSE(man->SetWarp("BAD", camera));
      EXPECT_EQ(Count(TakeTrace(), "CWarpMan : BAD non trouv\xE9 dans le cache\n"), 1u);
    }
    EXPECT_EQ(man->Current(), a);
    EXPECT_EQ(man->Cache().GetCount(), cache ? 1 : 0);
    EXPECT_EQ(man->Countdown(), 0);
    camera.frame.UpdateWorld();
    EXPECT_EQ(camera.frame.WorldPosition().x, 7.0f);
    // The shared images hold A again, whatever the attempt wrote into them.
    EXPECT_EQ(Pixel16(man->ColourImage(), 9, 3), ColourAt(9, 3) | 0x8000);
  }
}

TEST_F(WarpManTest, ThreeFullRestoresAfterAChangeThenOnlyTheDirtySpans) {
  Packed("A", 0);
  Packed("B", 100);
  auto man = Man(true);
  ASSERT_TRUE(man->SetWarp("A", camera));
  CMipImage target(kWidth, kHeight, k565, 0, 1);
  CMipImage depth(kWidth, kHeight, kD16, 0, 1);
  CurrentBackBuffer = 1;
  man->DirtySpans().AddRect(CRect(0, 2, 0, 2));  // cell 0 of row 2
  for (int restore = 1; restore <= 4; ++restore) {
    SCOPED_TRACE(restore);
    Fill(target, 0);
    man->RestoreBackground(target, true);
    EXPECT_EQ(Pixel16(target, 0, 2), ColourAt(0, 2) | 0x8000);
    EXPECT_EQ(Pixel16(target, 63, 47) != 0, restore <= 3);
  }
  // A new background: three full copies again; a full restore asked is always full.
  ASSERT_TRUE(man->SetWarp("B", camera));
  EXPECT_EQ(man->Countdown(), 3);
  for (int i = 0; i < 3; ++i) man->RestoreBackground(target, true);
  Fill(target, 0);
  man->RestoreBackground(target, false);
  EXPECT_EQ(Pixel16(target, 63, 47), uint16_t((ColourAt(63, 47) + 100) | 0x8000));

  // The depth lands in a 16-bit depth buffer, partially or whole.
  Fill(depth, 0);
  man->RestoreDepth(depth, true);
  EXPECT_EQ(Pixel16(depth, 0, 2), Pixel16(man->DepthImage(), 0, 2));
  EXPECT_EQ(Pixel16(depth, 1, 2), 0);
  man->RestoreDepth(depth, false);
  EXPECT_NE(Pixel16(depth, 40, 40), 0);
  EXPECT_EQ(Pixel16(depth, 40, 40), Pixel16(man->DepthImage(), 40, 40));
}

TEST(WarpManSpans, EachMaskBitCopiesItsCellFromTheLeft) {
  struct Case {
    uint32_t width;
    uint64_t mask;
    std::vector<uint32_t> cells;  // copied cells, counted from the left
  } cases[] = {
      {800, uint64_t(1) << 63, {0}},
      {800, 1, {63}},
      {640, uint64_t(1) << 63, {0}},
      {640, 1, {63}},
      {800, 0xF00000000000000Full, {0, 1, 2, 3, 60, 61, 62, 63}},
      {640, 0x0180000000000001ull, {7, 8, 63}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    SCOPED_TRACE(c.mask);
    CSpanBuffer spans;
    spans.Resize(int32_t(c.width), 3);
    ASSERT_EQ(spans.cellSize, 16u);
    spans.rows[1] = c.mask;
    spans.topRow = spans.bottomRow = 1;
    // Wide enough for every cell of the mask: cell 63 ends at column 1023.
    CMipImage source(1024, 3, CPixelFormat(PFID_R5G6B5), 0, 1);
    CMipImage target(1024, 3, CPixelFormat(PFID_R5G6B5), 0, 1);
    Fill(source, 0xAB);
    Fill(target, 0);
    source.Lock(IMAGE_LOCK_READ, 0);
    target.Lock(IMAGE_LOCK_WRITE, 0);
    CWarpMan::CopySpans(target, spans, source);
    for (uint32_t x = 0; x < 1024; ++x) {
      const bool copied = std::find(c.cells.begin(), c.cells.end(), x / 16) != c.cells.end();
      ASSERT_EQ(Pixel16(target, x, 1), copied ? 0xABAB : 0) << x;
      ASSERT_EQ(Pixel16(target, x, 0), 0);
    }
    source.UnlockAll();
    target.UnlockAll();
  }
}

TEST(WarpManSpans, CopiesBetweenFormatsOfOtherSizesAreRefused) {
  // A 4-byte depth into a 2-byte depth buffer would write twice the row's bytes.
  CMipImage wide(64, 4, CPixelFormat(PFID_D32), 0, 1), narrow(64, 4, CPixelFormat(PFID_D16), 0, 1);
  Fill(wide, 0xCD);
  Fill(narrow, 0);
  CSpanBuffer spans;
  spans.Resize(64, 4);
  spans.AddRect(CRect(0, 0, 63, 3));
  wide.Lock(IMAGE_LOCK_READ, 0);
  narrow.Lock(IMAGE_LOCK_WRITE, 0);
  CWarpMan::CopySpans(narrow, spans, wide);
  wide.UnlockAll();
  narrow.UnlockAll();
  CWarpMan::CopyImageRect(narrow, CRect(0, 0, 63, 3), wide, CRect(0, 0, 63, 3));
  for (uint32_t x = 0; x < 64; ++x) EXPECT_EQ(Pixel16(narrow, x, 3), 0) << x;

  // Equal formats: rectangles clipped to each image, the overlap copied from the corners.
  CMipImage small(8, 4, CPixelFormat(PFID_D16), 0, 1);
  Fill(small, 0x22);
  CWarpMan::CopyImageRect(narrow, CRect(60, 2, 100, 9), small, CRect(-3, -1, 7, 3));
  EXPECT_EQ(Pixel16(narrow, 59, 2), 0);
  EXPECT_EQ(Pixel16(narrow, 60, 2), 0x2222);
  EXPECT_EQ(Pixel16(narrow, 63, 3), 0x2222);
  EXPECT_EQ(Pixel16(narrow, 60, 1), 0);
}

TEST_F(WarpManTest, TheForegroundSetIsDrawnWholeAtItsCurrentFrames) {
  Packed("A", 0);
  sprtool::SprFile spr;
  for (uint32_t colour : {0xFFFF0000u, 0xFF0000FFu}) {
    platform::sprites::BankFrame f;
    f.width = f.height = 2;
    f.argb.assign(4, colour);
    spr.frames.push_back(f);
  }
  Install("WARPS/AFG0.spr", Str(sprtool::WriteSpr(spr)));
  auto man = Man(true);
  CMipImage target(kWidth, kHeight, k565, 0, 1);
  man->DrawForeground(target);  // no set yet: nothing
  ASSERT_TRUE(man->SetWarp("A", camera));
  ASSERT_NE(man->Foreground(), nullptr);
  auto* sprite = static_cast<CSpriteE*>(man->Foreground()->m_Sprites.GetHead());
  ASSERT_NE(sprite, nullptr);
  sprite->m_bFlag = false;  // hidden sprites are drawn too
  sprite->m_nFrame = 1;
  Fill(target, 0);
  man->DrawForeground(target);
  EXPECT_EQ(Pixel16(target, 0, 0), 0x001F);  // the second frame's blue
}

}  // namespace
