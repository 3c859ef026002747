// Sprites: banks shared by name, the library started with the first bank and stopped with the
// last, the screen description, start-up errors, load warnings, animation in step and time mode,
// and drawing through the manager with its clip rectangle.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DiskFixture.h"
#include "TestSupport.h"
#include "common/Log.h"
#include "platform/Processor.h"
#include "platform/sprites/SpriteLibrary.h"
#include "render/SprLib.h"
#include "render/Sprite.h"
#include "spr/SprTool.h"

namespace {

using platform::sprites::BankFrame;

// The time that sprites see, in seconds. Tests set it by hand, so time mode gives the same frames
// on every run; SetUp puts it back to zero.
double g_now = 0.0;
double ScriptedClock() { return g_now; }

// n frames of w x h pixels, each filled with its own opaque colour (frame i: blue i + 1).
sprtool::SprFile Frames(int n, uint32_t w = 1, uint32_t h = 1, int32_t hotX = 0, int32_t hotY = 0) {
  sprtool::SprFile spr;
  for (int i = 0; i < n; ++i) {
    BankFrame f;
    f.width = w;
    f.height = h;
    f.hotX = hotX;
    f.hotY = hotY;
    // Blue loses its low three bits in a 5-6-5 screen, so the shift by 3 makes frame i read back
    // as i + 1: frame 0 is 0xFF000008 and becomes 0x0001. This holds up to frame 30; from frame 31
    // on the value spills into green.
    f.argb.assign(size_t(w) * h, 0xFF000000u | uint32_t(i + 1) << 3);
    spr.frames.push_back(f);
  }
  return spr;
}

class SpriteTest : public DiskFixture {
 protected:
  void SetUp() override {
    DiskFixture::SetUp();
    // The library, the module counts and the call record are global and outlive a test. They are
    // cleared here because the tests expect exact numbers of loads and frees.
    SprLib_Unload();
    platform::ResetModules();
    platform::sprites::ResetSpriteLibraryRecord();
    // The processor decides which build of the library is started; with this one it is spr_p6.dll,
    // the name that Library() counts.
    m_cpu.description = *platform::ParseCpuDescription("pentium2");
    platform::SetProcessor(&m_cpu);
    CSprite::SetTimeSource(ScriptedClock);
    g_now = 0.0;
    ASSERT_TRUE(OpenTraceFile("TRACE.TXT"));  // written into the overlay
  }
  void TearDown() override {
    // TraceText may have closed the file already.
    if (TraceFile.IsOpen()) TraceFile.Close();
    CSprite::SetTimeSource(nullptr);
    // The global pointer refers to a member of this fixture, so it is cleared before the fixture
    // goes away.
    platform::SetProcessor(nullptr);
    SprLib_Unload();
    platform::ResetModules();
    DiskFixture::TearDown();
  }
  void WriteBank(const std::string& name, const sprtool::SprFile& spr) {
    const std::vector<uint8_t> bytes = sprtool::WriteSpr(spr);
    Install("SPR/" + name + ".spr", std::string(bytes.begin(), bytes.end()));
  }
  std::string TraceText() {
    // Closing first makes sure that all the text has reached the disk. Nothing can be traced
    // afterwards, so call this once the work under test is done.
    TraceFile.Close();
    return tmp.Read("overlay/c/TRACE.TXT");
  }
  platform::ModuleCounts Library() { return platform::GetModuleCounts("spr_p6.dll"); }

  platform::ScriptedProcessor m_cpu;
};

const CPixelFormat k565(PFID_R5G6B5);

TEST_F(SpriteTest, BanksAreSharedByNameAndTheLibraryLivesFromTheFirstToTheLast) {
  WriteBank("Fire", Frames(3));
  WriteBank("Smoke", Frames(2));
  {
    // The inner block ends the manager's life before the final counts are checked. Smoke is not
    // deleted by hand, so the manager's destructor has to release it.
    CSpriteMan man("SPR\\", k565);
    CSpriteE* a = man.CreateSprite("Fire", 1);
    CSpriteE* b = man.CreateSprite("FIRE", 2);  // names match without regard to case
    CSpriteE* c = man.CreateSprite("Smoke", 3);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->m_pBank, b->m_pBank);
    EXPECT_EQ(man.m_Banks.GetCount(), 2);
    // Two sprites hold the one Fire bank; it must stay until both are gone.
    EXPECT_EQ(a->m_pBank->m_nUsers, 2);
    EXPECT_EQ(a->m_pBank->GetCount(), 3);
    EXPECT_TRUE(a->m_bFlag);
    EXPECT_TRUE(a->m_bUseBankPos);
    EXPECT_EQ(Library().loads, 1);  // one start for every bank
    EXPECT_EQ(CSprBuffer::GetInstanceCount(), 2);

    EXPECT_TRUE(man.DeleteSprite(1));
    EXPECT_EQ(man.m_Banks.GetCount(), 2);  // Fire still has a user
    // The number is free after the first deletion, so a second one finds nothing and reports it.
    EXPECT_FALSE(man.DeleteSprite(1));
    man.DeleteSprite(b);
    EXPECT_EQ(man.m_Banks.GetCount(), 1);
    // Smoke is still loaded, so the library must keep running although Fire's bank has gone.
    EXPECT_EQ(Library().frees, 0);
  }
  // The manager went with the last bank: the library is stopped once.
  EXPECT_EQ(CSprBuffer::GetInstanceCount(), 0);
  EXPECT_EQ(Library().frees, 1);
  EXPECT_EQ(Library().loaded, 0);
  // The library's own record is checked as well as the module count: it was told to stop once, not
  // merely unloaded.
  EXPECT_EQ(platform::sprites::LastSpriteLibraryCalls().frees, 1);
}

TEST_F(SpriteTest, AMissingBankGivesBothWarningsAndNoSprite) {
  CSpriteMan man("SPR\\", k565);
  EXPECT_EQ(man.CreateSprite("Ghost", 4), nullptr);
  EXPECT_EQ(man.m_Banks.GetCount(), 0);
  EXPECT_EQ(man.m_Sprites.GetCount(), 0);
  // A bank that failed to load must not keep the library in memory.
  EXPECT_EQ(Library().loaded, 0);
  const std::string trace = TraceText();
  // The bank warns first, with the full file name made from folder, name and ".spr"; the sprite
  // that asked for it follows and names only the folder.
  EXPECT_NE(trace.find("** WARNING: CSprBufferE[ Ghost ]::Load ('SPR\\Ghost.spr') failed... \n\r\n"
                       "** WARNING: CSprite[ Ghost ]::Load ('SPR\\') failed... \n\r\n"),
            std::string::npos)
      << trace;
}

TEST_F(SpriteTest, ACorruptBankIsALoadFailureToo) {
  std::vector<uint8_t> bytes = sprtool::WriteSpr(Frames(2, 4, 4));
  // Only the end is cut off, so the file still begins like a proper bank and the damage shows only
  // when its data runs out.
  bytes.resize(bytes.size() - 10);
  Install("SPR/Cut.spr", std::string(bytes.begin(), bytes.end()));
  WriteBank("Good", Frames(1));
  CSpriteMan man("SPR\\", k565);
  // A good bank is loaded first to show that the later failure leaves it alone: one bank remains
  // in the list.
  ASSERT_NE(man.CreateSprite("Good", 1), nullptr);
  EXPECT_EQ(man.CreateSprite("Cut", 2), nullptr);
  EXPECT_EQ(man.m_Banks.GetCount(), 1);
  EXPECT_NE(TraceText().find("CSprBufferE[ Cut ]::Load ('SPR\\Cut.spr') failed"),
            std::string::npos);
}

TEST_F(SpriteTest, TheScreenDescriptionFollowsThePixelFormat) {
  struct Case {
    CPixelFormat format;
    // Seven bytes: a leading code, then a pair for each of red, green and blue with the bit count
    // in its second byte. The code is 1 for the 5-5-5 formats, 2 for the 32-bit one and 0 for the
    // others, so 5-6-5 and 4-4-4 differ only in their bit counts. Alpha bits are not described.
    std::vector<uint8_t> description;
  } cases[] = {
      {CPixelFormat(PFID_R5G5B5), {1, 0, 5, 0, 5, 0, 5}},
      {CPixelFormat(PFID_R5G6B5), {0, 0, 5, 0, 6, 0, 5}},
      {CPixelFormat(PFID_A1R5G5B5), {1, 0, 5, 0, 5, 0, 5}},
      {CPixelFormat(PFID_X8R8G8B8), {2, 0, 8, 0, 8, 0, 8}},
      {CPixelFormat(PFID_A4R4G4B4), {0, 0, 4, 0, 4, 0, 4}},
  };
  for (const Case& c : cases) {
    uint8_t d[7];
    CSprBuffer::DescribeScreen(c.format, d);
    EXPECT_EQ(std::vector<uint8_t>(d, d + 7), c.description) << DescribePixelFormat(c.format);
  }
  uint8_t d[7];
  try {
    CSprBuffer::DescribeScreen(CPixelFormat(PFID_R8G8B8), d);
    ADD_FAILURE() << "a 24-bit screen was accepted";
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "SprLib: invalid screen pixel size...");
  }
  EXPECT_THROW(CSprBufferE("x", CPixelFormat(PFID_R8G8B8), 0), std::domain_error);
  // The constructor that threw must not leave the count raised, since the library is stopped when
  // the count of banks falls to zero.
  EXPECT_EQ(CSprBuffer::GetInstanceCount(), 0);
}

// Stands in for the library's start-up function. Its result, 3, has to appear in the error text.
// The cast that registers it hides its type from the compiler, so the signature must be kept equal
// to the real one by hand.
int8_t FailingInit(const char*, const uint8_t*, int32_t) { return 3; }

TEST_F(SpriteTest, StartUpFailuresThrowTheirTextAndUnload) {
  // Beyond the text, each failure must leave no trace: no counted bank, no loaded module and no
  // module handle in the global table, so that a later bank can try again from the start.
  auto expectError = [&](const char* text) {
    try {
      CSprBufferE bank("x", k565, 0);
      ADD_FAILURE() << "no error";
    } catch (const std::domain_error& e) {
      EXPECT_STREQ(e.what(), text);
    }
    EXPECT_EQ(CSprBuffer::GetInstanceCount(), 0);
    EXPECT_EQ(Library().loaded, 0);
    EXPECT_EQ(SprLib.module, nullptr);
  };
  platform::SetModuleLoadFails("spr_p6.dll", true);
  expectError("SprLib: DLL not found...");
  // Takes back the forced load failure; otherwise the next case would stop at the same error and
  // never look up a function.
  platform::ResetModules();
  // Now the module loads and only one lookup fails, so start-up has to free a module it already
  // holds.
  platform::RemoveModuleExport("spr_p6.dll", "GET_SPRZ");
  expectError("SprLib: function not found...");
  // A library whose own start-up fails is unloaded too.
  platform::ModuleExports exports = platform::sprites::SpriteLibraryExports();
  // The start-up function is the first export, so this line depends on the order of that list.
  exports[0].second = reinterpret_cast<platform::ProcAddress>(&FailingInit);
  platform::RegisterModule("spr_p6.dll", exports);
  expectError("SprLib: start-up failed (3)...");
}

class SpriteAnimationTest : public SpriteTest {
 protected:
  // The frame count serves as bank name and as sprite number, so a test that makes two sprites
  // must give them different counts.
  CSpriteE* Make(int frames) {
    WriteBank("Anim" + std::to_string(frames), Frames(frames));
    CSpriteE* s = man.CreateSprite(("Anim" + std::to_string(frames)).c_str(), frames);
    EXPECT_NE(s, nullptr);
    return s;
  }
  // Notes the frame before each step. The first entry is therefore the starting frame, and the
  // sprite ends one step beyond the last entry.
  std::vector<int> Steps(CSpriteE* s, int n) {
    std::vector<int> seen;
    for (int i = 0; i < n; ++i) {
      seen.push_back(s->m_nFrame);
      s->Animate();
    }
    return seen;
  }
  // As a fixture member the manager is built before SetUp and destroyed after TearDown, so sprites
  // are made only from test bodies, when the disk and the processor are in place.
  CSpriteMan man{"SPR\\", k565};
};

TEST_F(SpriteAnimationTest, StepModeWrapsOrBounces) {
  CSpriteE* s = Make(10);
  s->m_nStep = 1;
  s->m_bPingPong = true;
  // The end frames 9 and 0 are shown once at each turn, not twice.
  EXPECT_EQ(Steps(s, 22),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3}));
  s->m_bPingPong = false;
  s->m_nStep = 1;
  s->m_nFrame = 9;
  s->Animate();
  EXPECT_EQ(s->m_nFrame, 0);
  s->m_nStep = 3;
  s->m_nFrame = 8;
  s->Animate();
  // 8 + 3 = 11, which is 1 after a round of 10.
  EXPECT_EQ(s->m_nFrame, 1);
  // 1 - 23 = -22, and adding three rounds of 10 gives 8. The remainder operator alone would give
  // -2, which is no frame.
  s->m_nStep = -23;  // more than the count: still a frame of the bank
  s->Animate();
  EXPECT_EQ(s->m_nFrame, 8);
}

TEST_F(SpriteAnimationTest, OneFrameStaysAtZeroAndNoFrameNeverHangs) {
  CSpriteE* one = Make(1);
  one->m_nStep = 1;
  one->m_bPingPong = true;
  EXPECT_EQ(Steps(one, 3), (std::vector<int>{0, 0, 0}));
  // A bank without frames loads, but its count of 0 can be neither a divisor nor a turning point,
  // in step mode or in time mode.
  CSpriteE* none = Make(0);
  none->m_nStep = 1;
  none->m_bPingPong = true;
  EXPECT_EQ(Steps(none, 3), (std::vector<int>{0, 0, 0}));
  // A rate switches the sprite to time mode. The first call starts the clock at 5.0; the second,
  // four seconds later, would be at position 100 in a bank of no frames.
  none->m_fRate = 25.0f;
  g_now = 5.0;
  none->Animate();
  g_now = 9.0;
  none->Animate();
  EXPECT_EQ(none->m_nFrame, 0);
}

TEST_F(SpriteAnimationTest, TimeModeRunsAtItsRateAndLoops) {
  CSpriteE* s = Make(10);
  s->m_nStep = 1;
  s->m_fRate = 25.0f;
  g_now = 100.0;
  s->Animate();  // the first step starts the clock
  EXPECT_EQ(s->m_nFrame, 0);
  EXPECT_EQ(s->m_dStartTime, 100.0);
  g_now = 100.2;
  s->Animate();
  // 0.2 seconds at 25 frames a second is 5 frames.
  EXPECT_EQ(s->m_nFrame, 5);
  g_now = 101.0;
  s->Animate();
  EXPECT_EQ(s->m_nFrame, 5);  // position 25, less two rounds of 10
  g_now = 1101.04;            // a long pause is one division, not thousands of rounds
  s->Animate();
  // 1001.04 seconds since the start at 25 a second is 25026 frames, which leaves 6 after the full
  // rounds.
  EXPECT_EQ(s->m_nFrame, 6);
  s->m_fRate = -25.0f;
  g_now = 1101.08;
  s->Animate();
  // 0.04 seconds at -25 is one frame back from 6. A change of rate goes on from the frame shown;
  // counting again from 100.0 would give -25027 and so frame 3.
  EXPECT_EQ(s->m_nFrame, 5);
}

// A 16-bit image of w x h filled with `fill`, locked for reading back.
struct Screen {
  CMipImage image;
  Screen(uint32_t w, uint32_t h, const CPixelFormat& format, uint32_t fill) {
    image.Create(w, h, format, 0, 1);
    image.Lock(IMAGE_LOCK_READ | IMAGE_LOCK_WRITE, 0);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) Set(x, y, fill);
  }
  uint32_t At(uint32_t x, uint32_t y) const {
    // Zeroed first because a 16-bit pixel fills only the low two bytes; the rest must be 0 for
    // comparisons with values such as 0xFFFF.
    uint32_t v = 0;
    std::memcpy(&v, image.PixelAddress(int32_t(x), int32_t(y)), image.BytesPerPixel());
    return v;
  }
  void Set(uint32_t x, uint32_t y, uint32_t v) {
    std::memcpy(image.PixelAddress(int32_t(x), int32_t(y)), &v, image.BytesPerPixel());
  }
  // Counts the pixels that no longer hold the fill, so a test has to choose a fill that differs
  // from the colours it draws.
  int Changed(uint32_t fill) const {
    int n = 0;
    for (uint32_t y = 0; y < image.Height(); ++y)
      for (uint32_t x = 0; x < image.Width(); ++x) n += At(x, y) != fill;
    return n;
  }
};

TEST_F(SpriteTest, DrawingUsesTheClipRectangleOrTheWholeTarget) {
  // A 6 x 6 frame whose hot spot puts it over the whole 4 x 4 target at (1, 1).
  WriteBank("Big", Frames(2, 6, 6, 2, 2));
  CSpriteMan man("SPR\\", k565);
  CSpriteE* s = man.CreateSprite("Big", 1);
  ASSERT_NE(s, nullptr);
  s->m_bUseBankPos = false;
  // The hot spot is taken off the position: 1 - 2 = -1, so the frame covers -1 to 4 both ways and
  // passes the target on each side.
  s->m_nX = 1;
  s->m_nY = 1;
  s->m_nStep = 1;

  Screen whole(4, 4, k565, 0xFFFF);
  // Rectangles include their right and bottom edges, so 0 to 3 is four pixels.
  EXPECT_EQ(s->GetZone(whole.image, SPR_CURRENT_FRAME), CRect(0, 0, 3, 3));
  man.DrawAll(whole.image);  // zero clip rectangle: the whole target
  EXPECT_EQ(whole.Changed(0xFFFF), 16);
  // Frame 0 was drawn, whose colour is 1; the step to frame 1 came after the drawing.
  EXPECT_EQ(whole.At(3, 3), 1u);
  EXPECT_EQ(s->m_nFrame, 1);  // one step per draw

  man.SetClipRect(CRect(1, 2, 2, 3));  // left, top, right, bottom
  Screen clipped(4, 4, k565, 0xFFFF);
  EXPECT_EQ(s->GetZone(clipped.image, SPR_CURRENT_FRAME), CRect(1, 2, 2, 3));
  EXPECT_EQ(s->m_nFrame, 1);  // measuring is no step
  s->Draw(clipped.image, SPR_CURRENT_FRAME);
  // Columns 1 to 2 and rows 2 to 3, edges included, make four pixels.
  EXPECT_EQ(clipped.Changed(0xFFFF), 4);
  EXPECT_EQ(clipped.At(1, 2), 2u);  // frame 1
  EXPECT_EQ(clipped.At(0, 2), 0xFFFFu);

  // A clip rectangle larger than the target never draws outside it.
  man.SetClipRect(CRect(-5, -5, 100, 100));
  Screen exact(4, 4, k565, 0xFFFF);
  s->Draw(exact.image, 0);
  EXPECT_EQ(exact.Changed(0xFFFF), 16);
  // Neither does a target of another pixel size than the screen's.
  Screen wide(4, 4, CPixelFormat(PFID_X8R8G8B8), 0);
  s->Draw(wide.image, 0);
  EXPECT_EQ(wide.Changed(0), 0);
}

TEST_F(SpriteTest, WithoutAPositionAFrameStandsAtItsHotSpot) {
  WriteBank("Layer", Frames(1, 2, 2, 5, 3));
  CSpriteMan man("SPR\\", k565);
  CSpriteE* s = man.CreateSprite("Layer", 1);
  ASSERT_NE(s, nullptr);
  Screen screen(10, 8, k565, 0);
  // The sprite keeps its default of using the bank's position, so the hot spot is the top left
  // corner here and is not subtracted.
  EXPECT_EQ(s->GetZone(screen.image, 0), CRect(5, 3, 6, 4));
  s->Draw(screen.image, 0);
  EXPECT_EQ(screen.At(5, 3), 1u);
  EXPECT_EQ(screen.At(6, 4), 1u);
  EXPECT_EQ(screen.Changed(0), 4);
  int32_t x = 0, y = 0;
  s->GetOffset(SPR_CURRENT_FRAME, x, y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 3);
  int32_t w = 0, h = 0;
  s->m_pBank->GetSize(0, w, h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
}

TEST_F(SpriteTest, NextSpriteWalksFromWhereTheCallerStarted) {
  WriteBank("A", Frames(1));
  CSpriteMan man("SPR\\", k565);
  CSpriteE* a = man.CreateSprite("A", 1);
  CSpriteE* b = man.CreateSprite("A", 2);
  // The caller puts the iterator on a sprite it already has. NextSprite moves on before it
  // returns, so the first result is the one after it, and past the end it goes on returning null.
  man.m_pIterator = a;
  EXPECT_EQ(man.NextSprite(), b);
  EXPECT_EQ(man.NextSprite(), nullptr);
  EXPECT_EQ(man.NextSprite(), nullptr);
}

TEST_F(SpriteTest, TheBankCallbacksNeverReadPastTheMeasuredSize) {
  // The file grew after it was measured: the rest no longer fits and the read refuses it.
  WriteBank("Grown", Frames(3, 4, 4));
  // The bank is never loaded itself. It starts the library and keeps it running while the test
  // calls the load function directly, which is why the callbacks are set by hand.
  CSprBufferE bank("Grown", k565, 0);
  bank.SetIoCallbacks();
  uint32_t size = 0;
  ASSERT_TRUE(CFile::FileSize("SPR\\Grown.spr", size, 0));
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size - 9]);
  // The eight bytes of magic do not go into the buffer, so a bank needs the file size less 8. One
  // byte less must be refused, and the exact size below must be accepted.
  EXPECT_EQ(SprLib_LoadBank("SPR\\Grown.spr", buffer.get(), size - 9), SPRLIB_FILE_ERROR);
  std::unique_ptr<uint8_t[]> fits(new uint8_t[size - 8]);
  EXPECT_EQ(SprLib_LoadBank("SPR\\Grown.spr", fits.get(), size - 8), SPRLIB_OK);
}

}  // namespace

namespace {

TEST_F(SpriteTest, UsingABankThatIsNotLoadedIsAnAssertion) {
  // Turns failed assertions into exceptions that the test can catch.
  testsupport::AssertionsThrow assertions;
  CSprBufferE bank("Unloaded", k565, 0);
  // Built by hand because the manager gives out no sprite whose bank failed to load.
  CSpriteE sprite(&bank, "Unloaded", 1);
  Screen screen(4, 4, k565, 0);
  EXPECT_THROW(sprite.Draw(screen.image, 0), testsupport::AssertionFailure);
  EXPECT_THROW(sprite.GetZone(screen.image, 0), testsupport::AssertionFailure);
  EXPECT_THROW(bank.GetCount(), testsupport::AssertionFailure);
  // The assertion comes before any pixel is written.
  EXPECT_EQ(screen.Changed(0), 0);
}

}  // namespace
