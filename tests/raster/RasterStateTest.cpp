// Selection of routine records, the table, and the values the state's setters derive.
#include <set>
#include <string>
#include <utility>

#include "RasterTestUtil.h"
#include "TestSupport.h"

using namespace rastertest;

namespace {

class RasterStateTest : public RasterFixture {};

// One selection request: processor class, bound images and flags, with the table row expected from
// it. Zero in curFlags or curClass skips that check, so a case cannot demand a value of zero
// there.
struct SelectionCase {
  const char* what;
  uint32_t cpuClass;
  uint32_t targetId;   // 0: no target
  uint32_t zBufferId;  // 0: none
  uint32_t textureId;  // 0: none
  bool palette;
  uint32_t flags;
  int row;
  uint32_t curFlags;  // 0: not checked
  uint32_t curClass;  // 0: not checked
};

// Row 0 is the expected result when an image the request needs is not bound or has an unusable
// format. Otherwise processor class and images pick the row: 0x20000e with a Z32 buffer gives row
// 276 on class 0x08 but row 90 on class 0x02, and in both cases the current flags gain 0x100 and
// become 0x20010e.
TEST_F(RasterStateTest, SelectionFollowsRequestProcessorAndBoundImages) {
  const SelectionCase cases[] = {
      {"perspective texture with depth on Pentium II", 0x08, PFID_R5G6B5, PFID_Z32, PFID_R5G6B5,
       false, 0x20000e, 276, 0x20010e, 0x408},
      {"the same on an FPU-only machine", 0x02, PFID_R5G6B5, PFID_Z32, PFID_R5G6B5, false, 0x20000e,
       90, 0x20010e, 0x401},
      {"z16 depth only, Pentium III", 0x20, 0, PFID_Z16, 0, false, 0x806, 210, 0x806, 0x20},
      {"z16 depth only, MMX", 0x04, 0, PFID_Z16, 0, false, 0x806, 317, 0, 0},
      {"z16 depth only, K6-3D", 0x10, 0, PFID_Z16, 0, false, 0x806, 102, 0, 0},
      {"z16 depth only, Pentium II falls to the portable row", 0x08, 0, PFID_Z16, 0, false, 0x806,
       1, 0x806, 0x01},
      {"z32 depth only, MMX", 0x04, 0, PFID_Z32, 0, false, 0x106, 2, 0, 0},
      {"shadow, K6-3D", 0x10, PFID_A4R4G4B4, PFID_Z32, PFID_Z16, false, 0x10117, 104, 0, 0},
      {"shadow, Pentium II", 0x08, PFID_A4R4G4B4, PFID_Z32, PFID_Z16, false, 0x10117, 212, 0, 0},
      {"shadow, Pentium III", 0x20, PFID_A4R4G4B4, PFID_Z32, PFID_Z16, false, 0x10117, 209, 0, 0},
      {"shadow, MMX", 0x04, PFID_A4R4G4B4, PFID_Z32, PFID_Z16, false, 0x10117, 5, 0, 0x2001},
      {"shadow, FPU only", 0x02, PFID_A4R4G4B4, PFID_Z32, PFID_Z16, false, 0x10117, 5, 0, 0},
      {"flat with depth, rhw bit added by the z format", 0x01, PFID_R5G6B5, PFID_Z32, 0, false, 0x7,
       3, 0x107, 0},
      {"texture on a 24-bit target", 0x08, PFID_R8G8B8, 0, PFID_R5G6B5, false, 0x8, 0, 0, 0},
      {"texture on a 32-bit target", 0x02, PFID_X8R8G8B8, 0, PFID_R5G6B5, false, 0x8, 0, 0, 0},
      {"texture not bound", 0x08, PFID_R5G6B5, 0, 0, false, 0x8, 0, 0, 0},
      {"palette indexes without a palette", 0x08, PFID_R5G6B5, 0, PFID_PALETTE8, false, 0x8008, 0,
       0, 0},
      {"palette indexes with a palette", 0x02, PFID_R5G6B5, 0, PFID_PALETTE8, true, 0x8008, 6, 0,
       0},
      {"palette indexes on Pentium II", 0x08, PFID_R5G6B5, 0, PFID_PALETTE8, true, 0x8008, 255, 0,
       0},
      {"per-vertex RGB shading", 0x01, PFID_R5G6B5, 0, PFID_R5G6B5, false, 0x80008, 0, 0, 0},
      {"the never-provided bit", 0x01, PFID_R5G6B5, PFID_Z32, PFID_Z16, false, 0x10137, 0, 0, 0},
      {"perspective without a depth buffer", 0x08, PFID_R5G6B5, 0, PFID_R5G6B5, false, 0x20000a, 0,
       0, 0},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The selection is held in the shared Raster context as well as in the state, so each case
    // starts from a reset context and cannot pass on the result of the case before it.
    ResetRasterContext();
    RasterState state;
    // SetCpuClass takes a processor feature word and derives the class from it, so the class in
    // the case is turned back into such a word first.
    state.SetCpuClass(FeaturesOfClass(c.cpuClass));
    // An id of 0 still builds an image, with a substitute format, because the constructor needs
    // one. Whether the image is bound depends on the id alone.
    TestImage target(8, 8, c.targetId ? c.targetId : PFID_R5G6B5);
    TestImage zBuffer(8, 8, c.zBufferId ? c.zBufferId : PFID_Z32);
    TestImage texture(16, 16, c.textureId ? c.textureId : PFID_R5G6B5);
    TestImage palette(256, 35, PFID_R5G6B5);
    state.SetTarget(c.targetId ? &target : nullptr);
    if (c.zBufferId) state.SetZBuffer(&zBuffer);
    if (c.textureId) state.SetTexture(&texture);
    if (c.palette) state.SetPalette(&palette);
    state.SelectRoutine(c.flags);
    EXPECT_EQ(RowOf(state), c.row);
    EXPECT_EQ(Raster.triangleRoutine, RasterRoutineTable[c.row].triangle);
    if (c.curFlags) EXPECT_EQ(Raster.curFlags, c.curFlags);
    if (c.curClass) EXPECT_EQ(Raster.curClass, c.curClass);
  }
}

// The selected routine belongs to the shared context, so constructing a second state takes it away
// from the first. Code that keeps two states has to select again after building the other one.
TEST_F(RasterStateTest, ConstructionResetsTheSharedSelectionToRecordZero) {
  RasterState first;
  TestImage target(8, 8, PFID_R5G6B5);
  first.SetTarget(&target);
  first.SelectRoutine(0x1);
  EXPECT_EQ(RowOf(first), 4);
  RasterState second;
  EXPECT_EQ(RowOf(second), 0);
  EXPECT_EQ(Raster.triangleRoutine, DrawWireframe);
  EXPECT_EQ(Raster.curFlags, 0x40000u);
  // This is the request's class word, not the one stored in record 0, which is 0x601.
  EXPECT_EQ(Raster.curClass, 0x201u);
  // The first state's selection must run again, not hit the cache of its own last request.
  first.SelectRoutine(0x1);
  EXPECT_EQ(Raster.spanRoutine, FlatC);
}

// If the failed first request were remembered, the identical second one would be answered with row
// 0 although the depth map is bound by then.
TEST_F(RasterStateTest, AFailedAvailabilityTestIsNotCached) {
  // The shadow drawer selects before it binds its depth map.
  RasterState state;
  state.SetCpuClass(kFeaturesPentium2);
  TestImage target(8, 8, PFID_A4R4G4B4), zBuffer(8, 8, PFID_Z32), map(8, 8, PFID_Z16);
  state.SetTarget(&target);
  state.SetZBuffer(&zBuffer);
  state.SelectRoutine(0x10117);
  EXPECT_EQ(RowOf(state), 0);
  state.SetTexture(&map);
  state.SelectRoutine(0x10117);
  EXPECT_EQ(RowOf(state), 212);
  // A real selection is cached: unbinding alone does not change it.
  state.SetZBuffer(nullptr);
  // The request would need a depth buffer, but it equals the last successful one and is not tested
  // again. After changing bindings, do not rely on repeating the same flags to get a fresh
  // selection.
  state.SelectRoutine(0x10117);
  EXPECT_EQ(RowOf(state), 212);
}

// The bits of available are cleared by different rules. 0x10 (Z16 map) and 0x2000 (Z32 map)
// survive rebinding and unbinding, while 0x8 goes with the colour texture and 0x6 with the depth
// buffer. A set 0x10 therefore means that such a map was bound at some time, not that it is bound
// now.
TEST_F(RasterStateTest, DepthMapKindsStayAvailableOnceBound) {
  RasterState state;
  TestImage map(8, 8, PFID_Z16), colour(8, 8, PFID_R5G6B5), z32(8, 8, PFID_Z32);
  state.SetTexture(&map);
  EXPECT_EQ(state.available, 0x10u);
  state.SetTexture(&colour);
  // The colour texture adds 0x8 to the 0x10 left by the depth map: 0x18.
  EXPECT_EQ(state.available, 0x18u);
  state.SetTexture(nullptr);
  EXPECT_EQ(state.available, 0x10u);
  state.SetTexture(&z32);
  EXPECT_EQ(state.available, 0x2010u);
  state.SetZBuffer(&z32);
  EXPECT_EQ(state.available, 0x2016u);
  state.SetZBuffer(nullptr);
  EXPECT_EQ(state.available, 0x2010u);
}

// The last two pairs check precedence: both contain the bits of 0x808001, which alone gives class
// 0x08, but the extra 0x80000000 makes it 0x10 and the extra 0x2000000 makes it 0x20.
TEST_F(RasterStateTest, ClassWordsFromFeatureWords) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x0, 0x01},        {0x1, 0x02},       {0x800001, 0x04},   {0x808001, 0x08},
      {0x80000000, 0x10}, {0x2800001, 0x20}, {0x80808001, 0x10}, {0x2808001, 0x20},
  };
  RasterState state;
  for (auto [features, cpuClass] : cases) {
    // Cleared before each call, so the 0x106 found afterwards must have been written by
    // SetCpuClass itself.
    state.zFormat = 0;
    state.SetCpuClass(features);
    EXPECT_EQ(state.cpuClass, cpuClass) << std::hex << features;
    EXPECT_EQ(state.zFormat, 0x106u);
  }
  TestImage target(4, 4, PFID_R5G5B5);
  state.SetTarget(&target);
  // The target class sits above the processor class: 0x02 for R5G5B5, shifted left by 8, plus the
  // 0x20 left by the last pair of the loop gives 0x220.
  EXPECT_EQ(state.ClassWord(), 0x220u);
  CPixelFormat format;
  // No depth buffer is bound here; the answer follows from the 0x106 that SetCpuClass stored.
  EXPECT_EQ(state.GetZBufferFormat(format), CPixelFormat(PFID_Z32));
}

// The source has to be installed before the state is built, because the constructor reads it and
// no SetCpuClass call follows.
TEST_F(RasterStateTest, ConstructorTakesTheInstalledFeatureWord) {
  SetRasterFeatureSource([] { return kFeaturesK63D; });
  RasterState state;
  EXPECT_EQ(state.cpuClass, 0x10);
}

// The index has one entry per value of a class word's low byte. Inserting or moving table rows
// shifts the numbers expected here and in the selection cases.
TEST_F(RasterStateTest, ClassIndexPointsAtEachClassesFirstRow) {
  const RasterRoutine* const* index = RasterClassIndex();
  const std::pair<int, int> expected[] = {{0x01, 0},   {0x04, 317}, {0x08, 212},
                                          {0x10, 102}, {0x20, 209}, {0x28, 210}};
  std::set<int> filled;
  for (auto [classByte, row] : expected) {
    EXPECT_EQ(index[classByte] - RasterRoutineTable, row) << classByte;
    filled.insert(classByte);
  }
  // A class byte without rows of its own, such as 0x02, points at the table's end, so a search
  // starting there has no record to look at.
  for (int i = 0; i < 256; ++i)
    if (!filled.count(i)) EXPECT_EQ(index[i], RasterRoutineTableEnd()) << i;
}

// The flags a processor row's name gives: every textured row is 0x8; the words add their bits.
// Stored names are cut short in places ("Goudmono", "Goudm156", "Gourdmon5", "Opacit").
uint32_t FlagsFromName(const std::string& name) {
  // The depth-only names also begin with Zi32, so they must be recognised and returned before the
  // general Zi32 test below, which would treat them as textured.
  if (name.rfind("Zi32b15", 0) == 0) return 0x806;
  if (name.rfind("Zi32b32", 0) == 0) return 0x106;
  if (name.rfind("Shadow", 0) == 0) return 0x10117;
  auto has = [&](const char* word) { return name.find(word) != std::string::npos; };
  uint32_t flags = 0x8;
  if (has("Texture8")) flags |= 0x8000;
  if (name.rfind("Zi32", 0) == 0) flags |= 0x106;
  // Includes the 0x40000000 mark of a record with a linear twin. Row 276,
  // Zi32Texture16FastPerspective1516II, builds up as 0x8, then 0x10e with the depth bits, then
  // 0x4020010e.
  if (has("FastPerspective")) flags |= 0x40200002;
  if (has("Opacit")) flags |= 0x400000;
  if (has("Gouraudmono") || has("Goud") || has("Gourdmon")) flags |= 0x100000;
  if (has("AddTransparency") || has("AddVarTransparency")) flags |= 0x2000000;
  if (has("SrcSubDest")) flags |= 0x4000000;
  if (has("DestSubSrc")) flags |= 0x8000000;
  // AddVarTransparency matches here as well as above, so it yields 0x12000000 in total.
  if (has("Var")) flags |= 0x10000000;
  return flags;
}

TEST_F(RasterStateTest, RoutineTableRecords) {
  std::set<std::pair<uint32_t, uint32_t>> seen;
  for (int row = 0; row < RasterRoutineCount; ++row) {
    const RasterRoutine& r = RasterRoutineTable[row];
    SCOPED_TRACE(std::to_string(row) + " " + r.name);
    // Flags are compared without 0x40000000, so two records of one class word may not differ in
    // that bit alone.
    EXPECT_TRUE(seen.insert({r.flags & ~0x40000000u, r.classWord}).second);
    // A marked record must directly follow its linear twin, so row 0 cannot carry the mark. Bit
    // 0x2 is part of the depth flags too, and is therefore removed only when there is no depth bit
    // 0x4: 0x4020010e pairs with 0x10e, but 0x4020000a with 0x8.
    if (r.flags & 0x40000000) {
      const RasterRoutine& twin = RasterRoutineTable[row - 1];
      const uint32_t less = (r.flags & 0x4) ? 0x40200000 : 0x40200002;
      EXPECT_EQ(twin.classWord, r.classWord);
      EXPECT_EQ(twin.flags, r.flags & ~less);
    }
    // From row 102 on, name and flags must agree. Earlier rows are exempt, and some of them are
    // pinned by number below.
    if (row >= 102) EXPECT_EQ(r.flags, FlagsFromName(r.name));
    if (row > 0) EXPECT_NE(r.triangle, nullptr);
  }
  // Rows whose flags, not their names, rule.
  const std::pair<int, uint32_t> telling[] = {
      {52, 0x1030810e}, {53, 0x1070810e}, {61, 0x12000008}, {62, 0x14000008}, {63, 0x18000008},
      {73, 0x1220000a}, {74, 0x1420000a}, {75, 0x1820000a}, {85, 0x1200010e}, {86, 0x1400010e},
      {87, 0x1800010e}, {97, 0x1220010e}, {98, 0x1420010e}, {99, 0x1820010e}};
  // Rows 61 to 63 share 0x10000008 and differ in one blend bit: 0x2000000, 0x4000000 or 0x8000000.
  // The groups at 73, 85 and 97 repeat that order with the perspective bits, the depth bits or
  // both.
  for (auto [row, flags] : telling) EXPECT_EQ(RasterRoutineTable[row].flags, flags) << row;
  const std::pair<int, uint32_t> classes[] = {{0, 0x601},    {5, 0x2001},   {102, 0x610},
                                              {104, 0x2010}, {209, 0x2020}, {210, 0x628},
                                              {212, 0x2008}, {213, 0x628},  {421, 0x604}};
  for (auto [row, classWord] : classes) EXPECT_EQ(RasterRoutineTable[row].classWord, classWord);
  EXPECT_STREQ(RasterRoutineTable[276].name, "Zi32Texture16FastPerspective1516II");
  EXPECT_STREQ(RasterRoutineTable[90].name, "Zi32Texture1516FastPerspective1516C");
  EXPECT_STREQ(RasterRoutineTable[0].name, "wireframe");
}

TEST_F(RasterStateTest, KeyAndBlendFactors) {
  RasterState state;
  // An index is cut to its low 8 bits, and colorKey holds that byte four times over: 0x1ff becomes
  // 0xff and 0xffffffff.
  state.SetColorKeyIndex(0x1ff);
  EXPECT_EQ(Raster.packedKey, 0xffu);
  EXPECT_EQ(state.colorKey, 0xffffffffu);

  // Factors become 32nds: 0.5 gives 16 and 1.0 gives 32. The wide fields hold the factor in the
  // upper 16 bits of each 32-bit half, so red 16 shows as 0x00100000 twice.
  state.SetBlendFactors(0.5f, 1.0f, 0.0f, 0.3f);
  EXPECT_EQ(Raster.blendRed, 16);
  EXPECT_EQ(Raster.blendGreen, 32);
  EXPECT_EQ(Raster.blendBlue, 0);
  EXPECT_EQ(Raster.blendRedBlue, 0x0010000000100000ull);
  EXPECT_EQ(Raster.blendGreenHigh, 0x0020000000200000ull);

  // The target re-packs the key as a colour; a later index restores the index.
  TestImage target(4, 4, PFID_R5G6B5);
  state.SetColorKeyIndex(5);
  state.SetTarget(&target);
  EXPECT_EQ(Raster.packedKey, PackColor(CPixelFormat(PFID_R5G6B5), 0x05050505));
  // Makes sure the packed colour differs from the plain index, or the checks around it could not
  // tell the two apart.
  EXPECT_NE(Raster.packedKey, 5u);
  state.SetColorKeyIndex(5);
  EXPECT_EQ(Raster.packedKey, 5u);

  // A black key on a 16-bit texture packs to 0.
  TestImage texture(16, 16, PFID_R5G6B5);
  state.SetTexture(&texture);
  state.SetColorKey(0xff000000);
  EXPECT_EQ(Raster.packedKey, 0u);
  state.SetColor(0xffff0000);
  EXPECT_EQ(Raster.packedColor, 0xf800u);
}

TEST_F(RasterStateTest, TargetChannelFields) {
  RasterState state;
  TestImage r565(4, 4, PFID_R5G6B5), r555(4, 4, PFID_R5G5B5), a4(4, 4, PFID_A4R4G4B4);
  state.SetTarget(&r565);
  EXPECT_EQ(state.targetClass, 0x04);
  EXPECT_EQ(Raster.redMask, 0xf800u);
  // A carry value has all bits above its channel set: green ends at bit 10 in 5-6-5, which leaves
  // 0xfffff800. The 64-bit masks repeat one 32-bit pattern for two lanes.
  EXPECT_EQ(Raster.greenCarry, 0xfffff800u);
  EXPECT_EQ(Raster.splitMask, 0x07e0f81f07e0f81full);
  EXPECT_EQ(Raster.splitHighMask, 0xf80000e0f80000e0ull);
  state.SetTarget(&r555);
  EXPECT_EQ(state.targetClass, 0x02);
  EXPECT_EQ(Raster.redMask, 0x7c00u);
  EXPECT_EQ(Raster.greenMask, 0x3e0u);
  EXPECT_EQ(Raster.redCarry, 0xffff8000u);
  EXPECT_EQ(Raster.splitHighMask, 0xfc0080e0fc0080e0ull);
  // Another 16-bit format keeps the channel fields of the last known one.
  state.SetTarget(&a4);
  // Only the class follows the new target. The masks still describe the R5G5B5 image, so they must
  // not be taken as the layout of the bound target.
  EXPECT_EQ(state.targetClass, 0x20);
  EXPECT_EQ(Raster.redMask, 0x7c00u);
  state.SetTarget(nullptr);
  EXPECT_EQ(state.targetClass, 0x00);
  EXPECT_EQ(Raster.target, nullptr);
}

// Texel index bits are log2 of the row length plus log2 of the height. 256 x 256 needs 8 + 8, so
// texelShift is 32 - 16 = 16; rows of 128 with height 64 need 7 + 6, so it is 19. uScale is the
// width times 2^(texelShift - 6): 256 x 1024 = 262144 and 100 x 8192 = 819200.
TEST_F(RasterStateTest, TextureAddressingValues) {
  RasterState state;
  TestImage square(256, 256, PFID_R5G6B5);
  state.SetTexture(&square);
  EXPECT_EQ(Raster.uScale, 262144.0f);
  EXPECT_EQ(Raster.vScale, 67108864.0f);
  EXPECT_EQ(Raster.uMask, 0x00ffffff00ffffffull);
  EXPECT_EQ(Raster.vMask, 0xff000000ff000000ull);
  EXPECT_EQ(Raster.texelShift, 16u);
  // Counted in bytes: 256 texels of 2 bytes make a row of 512, or 2^9.
  EXPECT_EQ(Raster.texPitchShift, 9);
  EXPECT_EQ(Raster.texWidthNotMask, ~255u);
  EXPECT_NE(state.available & 0x8, 0u);

  // Power-of-two rows and height: a 100 x 64 texture with rows 128 texels apart is addressable.
  TestImage padded(100, 64, PFID_R5G6B5, 128);
  state.SetTexture(&padded);
  EXPECT_EQ(Raster.uScale, 819200.0f);
  EXPECT_EQ(Raster.texelShift, 19u);
  EXPECT_NE(state.available & 0x8, 0u);
}

TEST_F(RasterStateTest, TexturesAndPalettesTheSpansCannotAddressAreNotMadeAvailable) {
  // The spans would read a 100 x 64 texture with pitch 100 up to 8,192 texels (128 x 64).
  RasterState state;
  TestImage target(8, 8, PFID_R5G6B5);
  state.SetTarget(&target);
  TestImage tight(100, 64, PFID_R5G6B5);
  state.SetTexture(&tight);
  // These values equal those of the padded texture in the previous test, so they do not show
  // whether a texture is addressable; the 0x8 bit in available does.
  EXPECT_EQ(Raster.uScale, 819200.0f);  // every field is still filled
  EXPECT_EQ(Raster.texelShift, 19u);
  EXPECT_EQ(state.available & 0x8, 0u);
  state.SelectRoutine(0x8);
  EXPECT_EQ(RowOf(state), 0);
  // Here the rows are a power of two and the height is not, which is refused as well.
  TestImage tall(64, 48, PFID_R5G6B5);
  state.SetTexture(&tall);
  EXPECT_EQ(state.available & 0x8, 0u);

  TestImage paletted(16, 16, PFID_PALETTE8);
  state.SetTexture(&paletted);
  // Each palette falls short in one dimension only, so the width and height limits are tested
  // separately.
  const std::pair<uint32_t, uint32_t> shortPalettes[] = {{128, 35}, {256, 34}};
  for (auto [width, height] : shortPalettes) {
    TestImage palette(width, height, PFID_R5G6B5);
    state.SetPalette(&palette);
    EXPECT_EQ(state.available & 0x8000, 0u) << width << " x " << height;
  }
  TestImage palette(256, 35, PFID_R5G6B5);
  state.SetPalette(&palette);
  EXPECT_NE(state.available & 0x8000, 0u);
  state.SelectRoutine(0x8008);
  EXPECT_EQ(RowOf(state), 6);
}

TEST_F(RasterStateTest, DrawTriangleDrawsNarrowPolygonsWithTheLinearTwin) {
  // A narrow draw leaves the record's own class word current; a wide one the request's. Which
  // record drew shows in the pixels: the polygon's depth varies, so the linear and perspective
  // rows fetch different texels.
  const struct {
    float x1;
    bool linear;
    uint32_t curClass;
  } cases[] = {{42.9f, true, 0x610}, {43.0f, false, 0x410}};
  // The leftmost vertex is at x = 10, so the polygon is 32.9 or 33.0 wide, on either side of the
  // limit between narrow and wide.
  for (const auto& tc : cases) {
    const float x1 = tc.x1;
    const bool linear = tc.linear;
    const uint32_t curClass = tc.curClass;
    SCOPED_TRACE(x1);
    RasterState state;
    state.SetCpuClass(kFeaturesK63D);
    TestImage zBuffer(64, 32, PFID_Z32), texture(16, 16, PFID_R5G6B5);
    // Texels run from 1 to 256, all different and none zero, so a pixel fetched from the wrong
    // place changes the image.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) texture.At<uint16_t>(x, y) = uint16_t(y * 16 + x + 1);
    state.SetZBuffer(&zBuffer);
    state.SetTexture(&texture);
    state.SetClipRect(CRect(0, 0, 63, 31));
    // Draws the same polygon in two ways: through the state, which may switch to the linear twin,
    // or by calling the selected routine directly, which bypasses that choice and gives a
    // reference image. SetTarget has to precede Begin, which latches the pixel address.
    auto draw = [&](TestImage& target, uint32_t flags, bool throughState) {
      // Cleared so that depths stored by one draw cannot influence the next.
      zBuffer.Fill<uint32_t>(0);
      state.SetTarget(&target);
      state.Begin();
      state.SelectRoutine(flags);
      Raster.ClearVertices();
      Vertex(10.0f, 2.0f, 1.0f, 0, 0);
      Vertex(x1, 10.0f, 0.125f, 1, 0);
      Vertex(20.0f, 20.0f, 0.5f, 0.5f, 1);
      if (throughState)
        Draw(state);
      else
        Raster.triangleRoutine();
    };
    TestImage drawn(64, 32, PFID_R5G6B5), byLinear(64, 32, PFID_R5G6B5),
        byPerspective(64, 32, PFID_R5G6B5);
    // This request selects perspective row 168; its linear twin, row 167, is drawn directly below
    // with 0x10e.
    draw(drawn, 0x4020000e, true);
    // The selected record is current again, with its own flags.
    EXPECT_EQ(RowOf(state), 168);
    EXPECT_EQ(Raster.curFlags, 0x4020010eu);
    EXPECT_EQ(Raster.curClass, curClass);
    draw(byLinear, 0x0000010e, false);
    EXPECT_EQ(RowOf(state), 167);
    draw(byPerspective, 0x4020000e, false);
    const size_t bytes = 64 * 32 * 2;
    // If the two references were equal, the comparison after this could not show which record had
    // drawn.
    ASSERT_NE(std::memcmp(byLinear.PixelAddress(0, 0), byPerspective.PixelAddress(0, 0), bytes), 0);
    EXPECT_EQ(std::memcmp(drawn.PixelAddress(0, 0),
                          (linear ? byLinear : byPerspective).PixelAddress(0, 0), bytes),
              0);
    state.End();
  }
}

TEST_F(RasterStateTest, ClipAndBeginLatchTheContext) {
  RasterState state;
  // The rectangle's right and bottom are inclusive and the End fields are one past them: 30 gives
  // 31 and 20 gives 21. The horizontal limits are also kept as floats.
  state.SetClipRect(CRect(3, 1, 30, 20));
  EXPECT_EQ(Raster.clipTop, 1);
  EXPECT_EQ(Raster.clipBottomEnd, 21);
  EXPECT_EQ(Raster.clipRightEnd, 31);
  EXPECT_EQ(Raster.clipRightEndF, 31.0f);
  EXPECT_EQ(Raster.clipLeft, 3);
  EXPECT_EQ(Raster.clipLeftF, 3.0f);

  TestImage target(40, 30, PFID_R5G6B5, 48), zBuffer(40, 30, PFID_Z32);
  state.SetTarget(&target);
  state.SetZBuffer(&zBuffer);
  EXPECT_EQ(Raster.targetBase, nullptr);  // latched by Begin only
  state.Begin();
  EXPECT_EQ(state.active, 1);
  EXPECT_EQ(Raster.targetBase, target.Pixels());
  // Pitches are in bytes: 48 texels x 2 = 96 here, and 40 x 4 = 160 for the depth buffer.
  EXPECT_EQ(Raster.targetPitch, 96);
  EXPECT_EQ(Raster.zBase, zBuffer.Pixels());
  EXPECT_EQ(Raster.zPitch, 160);
  state.End();
  EXPECT_EQ(state.active, 0);
}

TEST_F(RasterStateTest, TheVertexListNeverTakesA65thVertex) {
  Raster.ClearVertices();
  for (int i = 0; i < RasterMaxVertices; ++i) Vertex(float(i), 0);
  {
    // The enclosing block limits throwing assertions to the one call meant to overflow the list.
    testsupport::AssertionsThrow throwing;
#ifndef NDEBUG
    EXPECT_THROW(Vertex(99, 99), testsupport::AssertionFailure);
#else
    // With assertions compiled out, the extra vertex is dropped silently.
    Vertex(99, 99);
#endif
  }
  // Holds in both builds: the count stays at 64, and the last entry still has x = 63 rather than
  // 99.
  EXPECT_EQ(Raster.VertexCount(), RasterMaxVertices);
  EXPECT_EQ(Raster.vertices[RasterMaxVertices - 1].x, 63.0f);
}

}  // namespace
