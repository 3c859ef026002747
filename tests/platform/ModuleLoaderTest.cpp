// In-process modules: loading by name, export look-up, balanced frees, and the test hooks that
// make a load fail or an export disappear.
#include <gtest/gtest.h>

#include "platform/Library.h"

namespace {

// The first test registers this function's address as an export, and calling it back through the
// loader proves the look-up returned the right pointer.
int Answer() { return 42; }

class ModuleLoaderTest : public ::testing::Test {
 protected:
  // A removed export or a forced load failure would otherwise carry over into the next test, and
  // the exact load and free counts checked below need a known start.
  void SetUp() override { platform::ResetModules(); }
  void TearDown() override {
    // This runs after every test, including those that never register test.dll, so unregistering
    // an unknown name has to be harmless.
    platform::UnregisterModule("test.dll");
    platform::ResetModules();
  }
};

TEST_F(ModuleLoaderTest, LoadsFindsAndFreesExportsCountingEachCall) {
  platform::RegisterModule("Test.DLL",
                           {{"Answer", reinterpret_cast<platform::ProcAddress>(&Answer)}});
  platform::Module* module = platform::LoadLibrary("test.dll");
  ASSERT_NE(module, nullptr);
  // The second load returns the same pointer but still counts, so two frees are needed before the
  // module is gone.
  EXPECT_EQ(platform::LoadLibrary("TEST.dll"), module);  // one module, loaded twice

  // The export was registered as "Answer", so this look-up also shows that case is ignored. The
  // pointer must be cast back to Answer's exact type before the call.
  auto answer = reinterpret_cast<int (*)()>(platform::GetProcAddress(module, "answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(platform::GetProcAddress(module, "Question"), nullptr);

  EXPECT_TRUE(platform::FreeLibrary(module));
  EXPECT_TRUE(platform::FreeLibrary(module));
  // A refused free leaves the counters alone: three calls are made on this module, yet frees ends
  // at 2.
  EXPECT_FALSE(platform::FreeLibrary(module));  // more frees than loads
  EXPECT_FALSE(platform::FreeLibrary(nullptr));
  EXPECT_EQ(platform::GetProcAddress(module, "Answer"), nullptr);  // not loaded any more

  const platform::ModuleCounts counts = platform::GetModuleCounts("test.dll");
  EXPECT_EQ(counts.loads, 2);
  EXPECT_EQ(counts.frees, 2);
  EXPECT_EQ(counts.loaded, 0);
}

TEST_F(ModuleLoaderTest, UnknownNamesAndFailingLoadsGiveNoModule) {
  EXPECT_EQ(platform::LoadLibrary("nothing.dll"), nullptr);
  platform::SetModuleLoadFails("spr_p5.dll", true);
  EXPECT_EQ(platform::LoadLibrary("spr_p5.dll"), nullptr);
  // A load that fails is not counted.
  EXPECT_EQ(platform::GetModuleCounts("spr_p5.dll").loads, 0);
  platform::SetModuleLoadFails("spr_p5.dll", false);
  platform::Module* module = platform::LoadLibrary("spr_p5.dll");
  ASSERT_NE(module, nullptr);
  platform::FreeLibrary(module);
}

TEST_F(ModuleLoaderTest, BothSpriteLibrariesOfferAllTwentyFiveExportsUntilOneIsRemoved) {
  const char* exports[] = {
      "SprDll_Init",   "SprDll_Free",   "AFF_SPR",      "AFF_SPRZOOM",   "AFF_SPW",
      "AFF_SPRTRS50",  "AFF_SPRTRS",    "AFF_SPRALPHA", "AFF_SPRECL",    "AFF_SPROMB",
      "SPR_CONVPAL32", "SPR_CONVPAL16", "GET_SPRZ",     "GET_SPWZ",      "GET_SPRT",
      "MOD_SPROFF",    "GET_SPROFF",    "GET_NBSPR",    "CONV_SPR32_64", "SPR_RESTOPAL",
      "SPR_SAVPAL",    "SPR_OMBREPAL",  "SPR_REPAL",    "SPR_COLLISION", "SPW_COLLISION"};
  // Neither library is registered here, so the loader has to know both by itself.
  for (const char* library : {"spr_p5.dll", "spr_p6.dll"}) {
    platform::Module* module = platform::LoadLibrary(library);
    ASSERT_NE(module, nullptr) << library;
    for (const char* name : exports)
      EXPECT_NE(platform::GetProcAddress(module, name), nullptr) << library << " " << name;
    platform::FreeLibrary(module);
  }
  // The removal is made while the library is not loaded and must still show at the next load.
  platform::RemoveModuleExport("spr_p6.dll", "SPW_COLLISION");
  platform::Module* module = platform::LoadLibrary("spr_p6.dll");
  EXPECT_EQ(platform::GetProcAddress(module, "SPW_COLLISION"), nullptr);
  EXPECT_NE(platform::GetProcAddress(module, "SPR_COLLISION"), nullptr);
  platform::FreeLibrary(module);
  // The other library is untouched, and a reset brings the export back.
  module = platform::LoadLibrary("spr_p5.dll");
  EXPECT_NE(platform::GetProcAddress(module, "SPW_COLLISION"), nullptr);
  platform::FreeLibrary(module);
  platform::ResetModules();
  module = platform::LoadLibrary("spr_p6.dll");
  EXPECT_NE(platform::GetProcAddress(module, "SPW_COLLISION"), nullptr);
  platform::FreeLibrary(module);
}

}  // namespace
