// The sprite library front end: the library chosen by processor class, the processor name it is
// started with, refused bindings and versions, and bank reading with its conversions and checks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DiskFixture.h"
#include "platform/Processor.h"
#include "platform/sprites/SpriteBank.h"
#include "platform/sprites/SpriteLibrary.h"
#include "render/SprLib.h"
#include "spr/SprTool.h"

namespace {

using platform::sprites::LastSpriteLibraryCalls;

// Drives the sprite library front end against scripted processors, modules and a recording
// library, then checks return codes, load counts and the pointers handed over. The loaded library
// is global state, so the fixture unloads it and resets the records around each test. The bank
// tests build on that: they initialise the library, register callbacks that serve a file from
// memory, write a one-frame bank, sometimes damage it, and load it into a buffer.
const uint8_t kScreen565[7] = {0, 0, 5, 0, 6, 0, 5};
// The first byte is the mode: 0 above, 1 here. The conversion tests use the pair to show that flag
// 0x80 leads to a call only in mode 0.
const uint8_t kScreen555[7] = {1, 0, 5, 0, 5, 0, 5};

class SprLibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unload comes before the resets, so that freeing a library left from earlier is not counted
    // against this test.
    SprLib_Unload();
    platform::ResetModules();
    platform::sprites::ResetSpriteLibraryRecord();
    UseProcessor("pentium2");
  }
  void TearDown() override {
    SprLib_Unload();
    platform::ResetModules();
    // The platform holds a bare pointer to m_cpu, so it is taken back before the fixture destroys
    // the object.
    platform::SetProcessor(nullptr);
  }
  // The parsed description is used unchecked, so the preset must be one the parser knows. m_cpu
  // owns the processor and must live as long as the platform points to it.
  void UseProcessor(const char* preset) {
    m_cpu = std::make_unique<platform::ScriptedProcessor>();
    m_cpu->description = *platform::ParseCpuDescription(preset);
    platform::SetProcessor(m_cpu.get());
  }
  std::unique_ptr<platform::ScriptedProcessor> m_cpu;
};

TEST_F(SprLibTest, TheProcessorClassChoosesTheLibraryAndTheNameItIsStartedWith) {
  struct Case {
    const char* preset;
    int32_t processorClass;
    const char* library;
    // Classes 4 and 5 take the p6 library and all others p5. Class -1 has no entry in the name
    // table and is started as i386, like class 0.
    const char* name;
  } cases[] = {
      {"pentium2", 5, "spr_p6.dll", "PentiumII"},
      {"pentium-pro", 4, "spr_p6.dll", "PentiumPro"},
      {"pentium-mmx", 3, "spr_p5.dll", "PentiumMMX"},
      {"pentium", 2, "spr_p5.dll", "Pentium"},
      {"486", 1, "spr_p5.dll", "i486"},
      {"none", 1, "spr_p5.dll", "i486"},
      {"386", 0, "spr_p5.dll", "i386"},
      {"pentium4", -1, "spr_p5.dll", "i386"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    // Clears the module counts, so the loaded figures of 1 and then 0 belong to this row alone.
    platform::ResetModules();
    UseProcessor(c.preset);
    EXPECT_EQ(SprLib_ProcessorClass(), c.processorClass);
    ASSERT_EQ(SprLib_Init(SPRLIB_VERSION, kScreen565, 0), SPRLIB_OK);
    EXPECT_STREQ(LastSpriteLibraryCalls().processor, c.name);
    EXPECT_EQ(platform::GetModuleCounts(c.library).loaded, 1);
    EXPECT_EQ(std::memcmp(SprLib_ScreenDescription(), kScreen565, 7), 0);
    SprLib_Unload();
    EXPECT_EQ(platform::GetModuleCounts(c.library).loaded, 0);
  }
  // The names are a table of 20-byte entries.
  EXPECT_EQ(sizeof SprProcessorNames, 6u * 20u);
}

TEST_F(SprLibTest, RefusalsLeaveNoLibraryLoaded) {
  // A wrong version is refused before either library is loaded, as the zero load counts show.
  EXPECT_EQ(SprLib_Init(11899, kScreen565, 0), SPRLIB_BAD_VERSION);
  EXPECT_EQ(platform::GetModuleCounts("spr_p6.dll").loads, 0);
  EXPECT_EQ(platform::GetModuleCounts("spr_p5.dll").loads, 0);

  platform::SetModuleLoadFails("spr_p6.dll", true);
  EXPECT_EQ(SprLib_Init(SPRLIB_VERSION, kScreen565, 0), SPRLIB_NO_DLL);
  EXPECT_EQ(SprLib.module, nullptr);

  // The reset also lifts the load failure set above, so the next attempt gets as far as looking up
  // the functions.
  platform::ResetModules();
  // One missing export is enough: the module is loaded once, freed once, and no entry point stays
  // set.
  platform::RemoveModuleExport("spr_p6.dll", "SPW_COLLISION");
  EXPECT_EQ(SprLib_Init(SPRLIB_VERSION, kScreen565, 0), SPRLIB_NO_FUNCTION);
  const platform::ModuleCounts counts = platform::GetModuleCounts("spr_p6.dll");
  EXPECT_EQ(counts.loads, 1);
  EXPECT_EQ(counts.frees, 1);
  EXPECT_EQ(SprLib.module, nullptr);
  EXPECT_EQ(SprLib.AFF_SPR, nullptr);  // every entry point cleared
  // Holds across all three refusals: the library's own start-up is never reached unless everything
  // is bound.
  EXPECT_EQ(LastSpriteLibraryCalls().inits, 0);
}

TEST_F(SprLibTest, UnloadStopsTheLibraryOnceAndClearsTheCallbacks) {
  ASSERT_EQ(SprLib_Init(SPRLIB_VERSION, kScreen565, 0), SPRLIB_OK);
  EXPECT_NE(SprLib.GET_NBSPR, nullptr);
  SprLib_Unload();
  // The second call must do nothing: both the library's own shutdown and the module release stay
  // at one.
  SprLib_Unload();
  EXPECT_EQ(LastSpriteLibraryCalls().frees, 1);
  EXPECT_EQ(platform::GetModuleCounts("spr_p6.dll").frees, 1);
  EXPECT_EQ(SprLib.GET_NBSPR, nullptr);
}

// A bank file in memory behind the file callbacks.
struct MemoryFile {
  std::string name;
  std::vector<uint8_t> bytes;
  size_t position = 0;
  bool opened = false, closed = false;

  // Returns 0 for an unknown name, which the loader takes as failure. Any other value is a handle;
  // 7 is arbitrary, and Read checks that it comes back. Rewinding lets one test load the same file
  // repeatedly.
  static intptr_t Open(const char* name, void* context) {
    auto* f = static_cast<MemoryFile*>(context);
    if (f->name != name) return 0;
    f->opened = true;
    f->position = 0;
    return 7;
  }
  static uint32_t Read(intptr_t handle, void* buffer, uint32_t count, uint32_t capacity,
                       void* context) {
    auto* f = static_cast<MemoryFile*>(context);
    EXPECT_EQ(handle, 7);
    const size_t rest = f->bytes.size() - f->position;
    // A count of 0 asks for everything left. A request beyond the remaining bytes or the capacity,
    // or one with nothing left, returns 0 and copies nothing, so there are no partial reads.
    const size_t n = count ? count : rest;
    if (n > rest || n > capacity || n == 0) return 0;
    std::memcpy(buffer, f->bytes.data() + f->position, n);
    f->position += n;
    return uint32_t(n);
  }
  static void Close(intptr_t, void* context) { static_cast<MemoryFile*>(context)->closed = true; }
};

class SprLibBankTest : public SprLibTest {
 protected:
  void SetUp() override {
    // The base set-up must run first: it unloads the library and selects the processor that Init
    // looks at.
    SprLibTest::SetUp();
    ASSERT_EQ(SprLib_Init(SPRLIB_VERSION, kScreen565, 0), SPRLIB_OK);
    file.name = "BANK.SPR";
    ASSERT_EQ(SprLib_SetIoCallbacks(MemoryFile::Open, MemoryFile::Read, MemoryFile::Close, &file),
              SPRLIB_OK);
  }
  // Rebuilds the file from scratch with one opaque white 1 x 1 frame, which undoes any damage done
  // earlier in the test. magic1 selects the other of the two accepted magics.
  void Bank(uint32_t flags, bool magic1 = false) {
    sprtool::SprFile spr;
    spr.flags = flags;
    spr.magic1 = magic1;
    platform::sprites::BankFrame frame;
    frame.width = frame.height = 1;
    frame.argb = {0xFFFFFFFF};
    spr.frames = {frame};
    file.bytes = sprtool::WriteSpr(spr);
  }
  int32_t Load() {
    // The 0xEE fill makes stale contents visible: a zero found afterwards must have come from the
    // load. The size includes the 8 magic bytes, which are not stored, so there is room to spare.
    buffer.assign(file.bytes.size(), 0xEE);
    return SprLib_LoadBank("BANK.SPR", buffer.data(), buffer.size());
  }
  MemoryFile file;
  std::vector<uint8_t> buffer;
};

TEST_F(SprLibBankTest, ReadsBothMagicsAndRefusesAnyOther) {
  Bank(0);
  EXPECT_EQ(Load(), SPRLIB_OK);
  EXPECT_TRUE(file.closed);
  EXPECT_EQ(buffer[0], 0);  // the bank starts with the flags word
  Bank(0, true);
  EXPECT_EQ(Load(), SPRLIB_OK);
  for (char last : {'2', '\0', 'A'}) {
    Bank(0);
    // Byte 7 is the last of the 8-byte magic, so all the bytes before it still match.
    file.bytes[7] = uint8_t(last);
    // Cleared so that the check below proves the file is closed on the refusal path too.
    file.closed = false;
    EXPECT_EQ(Load(), SPRLIB_BAD_MAGIC);
    EXPECT_TRUE(file.closed);
  }
  file.name = "OTHER.SPR";
  EXPECT_EQ(Load(), SPRLIB_FILE_ERROR);
  file.name = "BANK.SPR";
  Bank(0);
  // With the magic consumed, the read for the rest finds nothing and returns 0, so this is a file
  // error and not a corrupt bank.
  file.bytes.resize(8);  // a magic and nothing else
  EXPECT_EQ(Load(), SPRLIB_FILE_ERROR);
}

TEST_F(SprLibBankTest, ConversionsAreHandedTheirBlocks) {
  struct Case {
    uint32_t flags;
    const uint8_t* screen;
    // The 16-bit palette block starts at 512 when flag 0x4 puts a 32-bit one before it, and at 0
    // when it stands alone.
    int palette32, palette16, convert64;  // offset from the buffer, -1 for no call
  } cases[] = {
      {0x4 | 0x8, kScreen565, 0, 512, -1},
      {0x8, kScreen565, -1, 0, -1},
      {0x4, kScreen565, 0, -1, -1},
      {0x80, kScreen565, -1, -1, 0},
      {0x80, kScreen555, -1, -1, -1},  // only a mode-0 screen
      {0x80 | 0x4 | 0x8, kScreen565, 0, 512, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ASSERT_EQ(SprLib_Init(SPRLIB_VERSION, c.screen, 0), SPRLIB_OK);
    ASSERT_EQ(SprLib_SetIoCallbacks(MemoryFile::Open, MemoryFile::Read, MemoryFile::Close, &file),
              SPRLIB_OK);
    // Forgets the pointers recorded for the previous row, so that an expected nullptr really means
    // no call in this one.
    platform::sprites::ResetSpriteLibraryRecord();
    Bank(c.flags);
    ASSERT_EQ(Load(), SPRLIB_OK);
    // Captures the buffer by reference and is used only after Load, which refills the buffer and
    // may move it.
    auto at = [&](int offset) { return offset < 0 ? nullptr : buffer.data() + offset; };
    EXPECT_EQ(LastSpriteLibraryCalls().convertPalette32, at(c.palette32));
    EXPECT_EQ(LastSpriteLibraryCalls().convertPalette16, at(c.palette16));
    EXPECT_EQ(LastSpriteLibraryCalls().convert64, at(c.convert64));
  }
}

TEST_F(SprLibBankTest, BanksShorterThanTheirFlagsOrWithBadFramesAreCorrupt) {
  // Flags announcing palette blocks the file lacks.
  Bank(0);
  // Byte 8 is the low byte of the flags word, straight after the magic. The file keeps its length,
  // so the announced palettes are missing.
  file.bytes[8] = 0x4 | 0x8;
  EXPECT_EQ(Load(), SPRLIB_BAD_BANK);
  EXPECT_EQ(LastSpriteLibraryCalls().convertPalette32, nullptr);  // nothing converted
  // A frame count the file cannot hold.
  Bank(0);
  // Offset 20 is 8 bytes of magic, 4 of flags and 8 more. The file still holds a single frame.
  file.bytes[8 + 4 + 8] = 0xFF;
  EXPECT_EQ(Load(), SPRLIB_BAD_BANK);
  // Only the flags word.
  Bank(0);
  // 12 bytes are the magic and the flags. Unlike a bare magic, this leaves something to read, so
  // the failure is a bad bank.
  file.bytes.resize(12);
  EXPECT_EQ(Load(), SPRLIB_BAD_BANK);
}

TEST_F(SprLibBankTest, NeverReadsMoreThanTheBufferHolds) {
  Bank(0);
  // A buffer measured before the file grew: on the heap at its exact size, so any write past
  // it is caught.
  const size_t size = file.bytes.size() - 8 - 1;
  std::unique_ptr<uint8_t[]> small(new uint8_t[size]);
  EXPECT_EQ(SprLib_LoadBank("BANK.SPR", small.get(), size), SPRLIB_FILE_ERROR);
}

TEST_F(SprLibBankTest, CallbacksAreAllOrNothing) {
  EXPECT_EQ(SprLib_SetIoCallbacks(nullptr, MemoryFile::Read, MemoryFile::Close, &file),
            SPRLIB_NO_CALLBACK);
  EXPECT_EQ(SprLib_SetIoCallbacks(MemoryFile::Open, nullptr, MemoryFile::Close, &file),
            SPRLIB_NO_CALLBACK);
  EXPECT_EQ(SprLib_SetIoCallbacks(MemoryFile::Open, MemoryFile::Read, nullptr, &file),
            SPRLIB_NO_CALLBACK);
  // The earlier callbacks stay.
  Bank(0);
  // BANK.SPR exists only in memory, so a successful load shows that the refused calls replaced
  // nothing.
  EXPECT_EQ(Load(), SPRLIB_OK);
}

TEST_F(SprLibBankTest, WithoutCallbacksTheFileIsReadFromDisk) {
  testsupport::TempDir dir;
  HostPathsOnDriveC drive;
  Bank(0x4);
  // Written before the unload from the same bytes the memory file would serve, flags 0x4 included.
  const std::string path = dir.Write("disk.spr", std::string(file.bytes.begin(), file.bytes.end()));
  SprLib_Unload();  // clears the callbacks
  ASSERT_EQ(SprLib_Init(SPRLIB_VERSION, kScreen565, 0), SPRLIB_OK);
  std::vector<uint8_t> data(file.bytes.size());
  EXPECT_EQ(SprLib_LoadBank(path.c_str(), data.data(), data.size()), SPRLIB_OK);
  // The low byte of the flags word, proof that the bank came from the file on disk.
  EXPECT_EQ(data[0], 0x4);
  EXPECT_EQ(SprLib_LoadBank((path + "x").c_str(), data.data(), data.size()), SPRLIB_FILE_ERROR);
}

}  // namespace
