// The textured spans of the portable rows: every pixel mode against its definition in channel
// units, the fast spans against the per-pixel reference, the row wiring, and the drawing
// examples (keys, depth ties, perspective runs, texel addressing).
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "RasterTestUtil.h"

namespace {

using namespace rastertest;

constexpr int kFirstRow = 6, kLastRow = 101;

// Pixel modes as the flags give them: 1 plain, 2 key, 3 shade, 4 key + shade, 5 add, 6 source
// minus destination, 7 destination minus source, 8-10 the same scaled, 11 blend toward the shaded
// texel, 12 with a key.
int ModeOfRow(int row) { return (row - kFirstRow) % 12 + 1; }
bool RowPaletted(int row) { return row < 54; }
bool RowDepth(int row) { return ((row - kFirstRow) / 24) % 2 == 1; }
bool RowPerspective(int row) { return ((row - kFirstRow) / 12) % 2 == 1; }

struct Layout {
  uint32_t format;
  int redShift, greenShift;
  uint32_t redMax, greenMax;
};
constexpr Layout kR5G6B5{PFID_R5G6B5, 11, 5, 31, 63};
constexpr Layout kR5G5B5{PFID_R5G5B5, 10, 5, 31, 31};

struct Rgb {
  uint32_t r, g, b;
};
uint32_t Pack(const Layout& l, Rgb c) { return c.r << l.redShift | c.g << l.greenShift | c.b; }
Rgb Unpack(const Layout& l, uint32_t p) {
  return {(p >> l.redShift) & l.redMax, (p >> l.greenShift) & l.greenMax, p & 31};
}

// One channel of a mode's result, in channel units, by definition. shaded: the shaded texel.
uint32_t Definition(int mode, uint32_t s, uint32_t shaded, uint32_t d, uint32_t f, uint32_t max) {
  const int64_t S = s, D = d, F = f, M = max;
  switch (mode) {
    case 5:
      return uint32_t(std::min(D + S, M));
    case 6:
      return uint32_t(std::max(S - D, int64_t(0)));
    case 7:
      return uint32_t(std::max(D - S, int64_t(0)));
    case 8:
      return uint32_t(std::min(D + S * F / 16, M));
    case 9:
      return uint32_t(std::max(std::min(S * F / 16, M) - D, int64_t(0)));
    case 10:
      return uint32_t(std::max(D - S * F / 16, int64_t(0)));
    case 11:
    case 12: {
      const int64_t scaled = (int64_t(shaded) - D) * F;
      return uint32_t(D + (scaled >= 0 ? scaled / 32 : -((-scaled + 31) / 32)));
    }
    default:
      return s;
  }
}

// A palette image of 35 rows: row 0 the colours, row 3 + k every colour scaled by k / 32.
void FillPalette(TestImage& palette, const Layout& l, const std::vector<uint32_t>& colours) {
  for (size_t i = 0; i < colours.size(); ++i) {
    palette.At<uint16_t>(int32_t(i), 0) = uint16_t(colours[i]);
    const Rgb c = Unpack(l, colours[i]);
    for (uint32_t k = 0; k < 32; ++k)
      palette.At<uint16_t>(int32_t(i), int32_t(3 + k)) =
          uint16_t(Pack(l, {c.r * k / 32, c.g * k / 32, c.b * k / 32}));
  }
}

// The context of one span: images bound through a state, the span fields set directly.
class RasterTexturedTest : public RasterFixture {
 protected:
  RasterEdge edge;

  void Span(int32_t start, int32_t end, uint16_t* row, uint32_t* depth) {
    Raster.curLeftEdge = &edge;
    Raster.spanStart = start;
    Raster.spanEnd = end;
    Raster.rowPtr = reinterpret_cast<uint8_t*>(row);
    Raster.zRowPtr = reinterpret_cast<uint8_t*>(depth);
  }
  // Affine coordinates stepping one texel column per pixel of a texture one row high.
  void ColumnWalk(uint32_t firstColumn) {
    edge = {};
    edge.x = 1.0f;  // with spanStart 0 the prestep is 0
    Raster.dudx = Raster.dvdx = 0;
    const uint32_t shift = uint32_t(Raster.texelShift);
    Raster.dudxFixed = shift >= 32 ? 0 : 1u << shift;  // a 1 x 1 texture has no column bits
    Raster.dvdxFixed = 0;
    edge.u = float(firstColumn << (uint32_t(Raster.texelShift) - 6));
  }
};

// Every transparency and blend mode against its definition, exhaustively over the channel value
// pairs and the factors 0 to 32, for both target layouts, through the row's span and the
// reference twin.
TEST_F(RasterTexturedTest, ModesMatchTheirDefinitionInChannelUnits) {
  constexpr int kPairs = 4096;  // every pair of 6-bit values; 5-bit channels repeat theirs
  for (const Layout& layout : {kR5G6B5, kR5G5B5}) {
    TestImage target(kPairs, 1, layout.format), texture(kPairs, 1, PFID_R5G6B5);
    std::vector<Rgb> s(kPairs), d(kPairs);
    for (int k = 0; k < kPairs; ++k) {
      s[k] = {uint32_t(k >> 5) & 31, uint32_t(k >> 6) & layout.greenMax, uint32_t(k >> 5) & 31};
      d[k] = {uint32_t(k) & 31, uint32_t(k) & layout.greenMax, uint32_t(k) & 31};
      texture.At<uint16_t>(k, 0) = uint16_t(Pack(layout, s[k]));
    }
    RasterState state;
    state.SetTarget(&target);
    state.SetTexture(&texture);
    ColumnWalk(0);
    edge.intensity = 32767.0f;  // level 31: the shaded texel is floor(s x 31 / 32)
    Raster.didx = 0;
    Raster.didxFixed = 0;
    for (int row : {58, 59, 60, 61, 62, 63, 64}) {
      const int mode = ModeOfRow(row);
      const uint32_t flags = RasterRoutineTable[row].flags;
      const bool scaled = mode >= 8;
      for (uint32_t f = 0; f <= (scaled ? 32u : 0u); ++f) {
        state.SetBlendFactors(f / 32.0f, f / 32.0f, f / 32.0f, 1.0f);
        for (bool reference : {false, true}) {
          SCOPED_TRACE(testing::Message() << "row " << row << " factor " << f << " layout "
                                          << layout.format << (reference ? " reference" : ""));
          for (int k = 0; k < kPairs; ++k) target.At<uint16_t>(k, 0) = uint16_t(Pack(layout, d[k]));
          Span(0, kPairs, &target.At<uint16_t>(0, 0), nullptr);
          if (reference)
            RasterTexturedSpanReference(flags);
          else
            RasterRoutineTable[row].span(0, kPairs, &edge, &edge);
          int failures = 0;
          for (int k = 0; k < kPairs && failures < 5; ++k) {
            const Rgb got = Unpack(layout, target.At<uint16_t>(k, 0));
            const Rgb want{Definition(mode, s[k].r, s[k].r * 31 / 32, d[k].r, f, 31),
                           Definition(mode, s[k].g, s[k].g * 31 / 32, d[k].g, f, layout.greenMax),
                           Definition(mode, s[k].b, s[k].b * 31 / 32, d[k].b, f, 31)};
            if (got.r != want.r || got.g != want.g || got.b != want.b) {
              ++failures;
              ADD_FAILURE() << "s " << s[k].r << "," << s[k].g << "," << s[k].b << " d " << d[k].r
                            << "," << d[k].g << "," << d[k].b << " got " << got.r << "," << got.g
                            << "," << got.b << " want " << want.r << "," << want.g << "," << want.b;
            }
          }
        }
      }
    }
  }
}

// The examples the modes are known by: one pixel each, r5g6b5 unless told.
TEST_F(RasterTexturedTest, SinglePixelExamples) {
  struct Case {
    const char* what;
    int row;
    uint32_t texel, target;
    float factor;  // blend factors, all three
    float intensity;
    uint32_t stored, z;  // depth members: the stored value and the span's Z
    uint32_t wantPixel, wantStored;
  };
  const Case cases[] = {
      {"add: red saturates", 58, 0x0800, 0xf800, 0, 0, 0, 0, 0xf800, 0},
      {"add: green saturates", 58, 0x0020, 0x07e0, 0, 0, 0, 0, 0x07e0, 0},
      {"source minus destination: blue 0, not wrapped", 59, 0x0010, 0x0018, 0, 0, 0, 0, 0x0000, 0},
      {"scaled add, factor 16: red 8 adds 8", 61, 8u << 11, 0, 0.5f, 0, 0, 0, 8u << 11, 0},
      {"scaled add, factor 32: red 8 adds 16", 61, 8u << 11, 0, 1.0f, 0, 0, 0, 16u << 11, 0},
      {"scaled add, factor 1: blue 15 adds 0", 61, 15, 3, 1 / 32.0f, 0, 0, 0, 3, 0},
      {"mode 3 at 32767: one step below", 56, 0xffff, 0, 0, 32767, 0, 0,
       (30u << 11) | (62u << 5) | 30u, 0},
      {"mode 3 at 32767: zero stays zero", 56, 1u << 5, 0, 0, 32767, 0, 0, 0, 0},
      {"mode 4 at 32767: c x 31 >> 5", 57, (4u << 11) | (40u << 5) | 1u, 0, 0, 32767, 0, 0,
       (3u << 11) | (38u << 5), 0},
      {"depth: an equal Z draws and stores", 78, 0x1234, 0, 0, 0, 500, 500, 0x1234, 500},
      {"depth: a lower Z is skipped", 78, 0x1234, 0x4321, 0, 0, 501, 500, 0x4321, 501},
      {"depth: a higher Z draws and stores", 78, 0x1234, 0, 0, 0, 499, 500, 0x1234, 500},
      {"transparency: an equal Z draws, the stored value stays", 82, 0x0001, 0x0002, 0, 0, 500, 500,
       0x0003, 500},
      {"transparency: a higher Z draws, the stored value stays", 82, 0x0001, 0x0002, 0, 0, 400, 500,
       0x0003, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestImage target(4, 1, PFID_R5G6B5), texture(1, 1, PFID_R5G6B5);
    texture.At<uint16_t>(0, 0) = uint16_t(c.texel);
    target.At<uint16_t>(0, 0) = uint16_t(c.target);
    uint32_t depth[4] = {c.stored, 0, 0, 0};
    RasterState state;
    state.SetTarget(&target);
    state.SetTexture(&texture);
    state.SetColorKey(0x00ff00ff);  // packs to a colour no case uses
    state.SetBlendFactors(c.factor, c.factor, c.factor, 1.0f);
    ColumnWalk(0);
    edge.intensity = c.intensity;
    edge.z = float(c.z);
    Raster.didx = Raster.dzdx = 0;
    Raster.didxFixed = Raster.dzdxFixed = 0;
    Span(0, 1, &target.At<uint16_t>(0, 0), depth);
    RasterRoutineTable[c.row].span(0, 1, &edge, &edge);
    EXPECT_EQ(target.At<uint16_t>(0, 0), c.wantPixel);
    if (RowDepth(c.row)) EXPECT_EQ(depth[0], c.wantStored);
    EXPECT_EQ(target.At<uint16_t>(1, 0), 0) << "nothing past the span";
  }
}

// Blend toward the shaded texel of an 8-bit texture: row 3 + 31 of the palette is the shaded value.
TEST_F(RasterTexturedTest, BlendTowardTheShadedTexel) {
  struct Case {
    uint32_t target, shaded;
    float factor;
    uint32_t want;
  };
  const Case cases[] = {{10, 20, 0.5f, 15},
                        {20, 10, 0.5f, 15},
                        {10, 20, 1.0f, 20},
                        {37, 5, 1.0f, 5},
                        {37, 5, 0.0f, 37}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << " toward " << c.shaded << " f " << c.factor);
    TestImage target(2, 1, PFID_R5G6B5), texture(1, 1, PFID_PALETTE8),
        palette(256, 35, PFID_R5G6B5);
    texture.At<uint8_t>(0, 0) = 7;
    palette.At<uint16_t>(7, 34) = uint16_t(c.shaded << 5);
    target.At<uint16_t>(0, 0) = uint16_t(c.target << 5);
    RasterState state;
    state.SetTarget(&target);
    state.SetTexture(&texture);
    state.SetPalette(&palette);
    state.SetBlendFactors(c.factor, c.factor, c.factor, 1.0f);
    ColumnWalk(0);
    edge.intensity = 32767.0f;
    Raster.didx = 0;
    Raster.didxFixed = 0;
    Span(0, 1, &target.At<uint16_t>(0, 0), nullptr);
    RasterRoutineTable[16].span(0, 1, &edge, &edge);
    EXPECT_EQ(target.At<uint16_t>(0, 0), c.want << 5);
  }
}

// The fast spans give the reference's pixels and depth values bit for bit: every row, both
// layouts, span lengths covering every remainder of 32 up to 999, random starts and gradients,
// stored depths below, equal to and above the span's.
TEST_F(RasterTexturedTest, FastSpansMatchTheReference) {
  std::mt19937 random(4242);
  auto uniform = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(random);
  };
  auto below = [&](uint32_t n) { return uint32_t(random() % n); };
  constexpr int kWidth = 1100;
  TestImage texture16(64, 32, PFID_R5G6B5), texture8(64, 32, PFID_PALETTE8),
      palette(256, 35, PFID_R5G6B5);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      texture16.At<uint16_t>(x, y) = uint16_t(random() & 0xffff);
      texture8.At<uint8_t>(x, y) = uint8_t(random() & 0x1f);  // few indexes: keys are met
    }
  for (int y = 0; y < 35; ++y)
    for (int x = 0; x < 256; ++x) palette.At<uint16_t>(x, y) = uint16_t(random() & 0xffff);
  std::vector<int> lengths;
  for (int n = 1; n <= 70; ++n) lengths.push_back(n);
  for (int n : {95, 96, 97, 127, 128, 129, 333, 640, 998, 999}) lengths.push_back(n);

  for (uint32_t format : {PFID_R5G6B5, PFID_R5G5B5}) {
    TestImage target(kWidth, 1, format);
    RasterState state;
    state.SetTarget(&target);
    state.SetPalette(&palette);
    for (int row = kFirstRow; row <= kLastRow; ++row) {
      const uint32_t flags = RasterRoutineTable[row].flags;
      state.SetTexture(RowPaletted(row) ? &texture8 : &texture16);
      for (int n : lengths) {
        SCOPED_TRACE(testing::Message()
                     << "row " << row << " length " << n << " format " << format);
        const int32_t start = int32_t(below(kWidth - n + 1));
        edge = {};
        edge.x = float(start) + uniform(0.0f, 1.0f);
        const float blend = uniform(0.0f, 1.1f);
        state.SetBlendFactors(blend, uniform(0.0f, 1.0f), uniform(0.0f, 1.0f), 1.0f);
        Raster.packedKey =
            RowPaletted(row) ? below(32) : texture16.At<uint16_t>(int32_t(below(64)), 0);
        edge.intensity = uniform(-3000.0f, 36000.0f);
        Raster.didx = uniform(-100.0f, 100.0f);
        Raster.didxFixed = uint32_t(RasterTrunc(Raster.didx));
        if (RowPerspective(row)) {
          edge.z = uniform(0.05f, 1.0f);
          Raster.dzdx = uniform(-1e-4f, 1e-4f);
          Raster.dzdx32 = 32.0f * Raster.dzdx;
          Raster.dzdxFixed = uint32_t(RasterTrunc(Raster.dzdx * 2147483648.0f));
          edge.u = uniform(-1e6f, 1e6f) * edge.z;
          edge.v = uniform(-1e7f, 1e7f) * edge.z;
          Raster.dudx = uniform(-2e5f, 2e5f) * edge.z;
          Raster.dvdx = uniform(-2e6f, 2e6f) * edge.z;
          Raster.dudx32 = 32.0f * Raster.dudx;
          Raster.dvdx32 = 32.0f * Raster.dvdx;
        } else {
          edge.z = uniform(1e8f, 2e9f);
          Raster.dzdx = uniform(-1e5f, 1e5f);
          Raster.dzdxFixed = uint32_t(RasterTrunc(Raster.dzdx));
          edge.u = uniform(-1e8f, 1e8f);
          edge.v = uniform(-2e9f, 2e9f);
          Raster.dudx = uniform(-4e5f, 4e5f);
          Raster.dvdx = uniform(-4e6f, 4e6f);
          Raster.dudxFixed = uint32_t(RasterTrunc(Raster.dudx)) << 6;
          Raster.dvdxFixed = uint32_t(RasterTrunc(Raster.dvdx)) << 6;
        }
        // Stored depths around the span's own: about a third each below, equal and above.
        const float prestep = float(start + 1) - edge.x;
        const uint32_t z0 =
            RowPerspective(row)
                ? uint32_t(RasterTrunc((edge.z + prestep * Raster.dzdx) * 2147483648.0f))
                : uint32_t(RasterTrunc(edge.z + prestep * Raster.dzdx));
        std::vector<uint16_t> pixels(kWidth);
        std::vector<uint32_t> depth(kWidth);
        for (int x = 0; x < kWidth; ++x) {
          pixels[x] = uint16_t(random());
          const uint32_t z = z0 + uint32_t(x - start) * Raster.dzdxFixed;
          depth[x] = z + below(3) - 1;
        }
        std::vector<uint16_t> fastPixels = pixels, refPixels = pixels;
        std::vector<uint32_t> fastDepth = depth, refDepth = depth;
        Span(start, start + n, fastPixels.data(), fastDepth.data());
        RasterRoutineTable[row].span(start, start + n, &edge, &edge);
        Span(start, start + n, refPixels.data(), refDepth.data());
        RasterTexturedSpanReference(flags);
        ASSERT_EQ(fastPixels, refPixels);
        ASSERT_EQ(fastDepth, refDepth);
        if (!RowDepth(row)) ASSERT_EQ(fastDepth, depth);
      }
    }
  }
}

// Every row 6-101, selected through the state by its own flags, draws a 1 x 8 span in its own
// mode and texel kind: the left half from a keyed texel (index 0, or the 16-bit texel 0x0000 of
// SetColorKey(0xff000000)), the right half from a texel of colour S. The 8-bit palette gives
// index 0 the same colour S: the key compares indexes, not colours.
TEST_F(RasterTexturedTest, EachRowDrawsInItsOwnModeAndTexelKind) {
  const Layout& l = kR5G6B5;
  const Rgb S{20, 44, 9}, D{6, 50, 30};
  constexpr float kIntensity = 0.5f;  // I = 16383, level 15
  constexpr uint32_t kStored = 0;     // every depth passes
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    SCOPED_TRACE(testing::Message() << "row " << row << " " << RasterRoutineTable[row].name);
    const int mode = ModeOfRow(row);
    const bool paletted = RowPaletted(row);
    TestImage target(16, 2, PFID_R5G6B5), depth(16, 2, PFID_Z32), palette(256, 35, PFID_R5G6B5);
    TestImage texture16(2, 1, PFID_R5G6B5), texture8(2, 1, PFID_PALETTE8);
    texture16.At<uint16_t>(0, 0) = 0x0000;
    texture16.At<uint16_t>(1, 0) = uint16_t(Pack(l, S));
    texture8.At<uint8_t>(0, 0) = 0;
    texture8.At<uint8_t>(1, 0) = 9;
    std::vector<uint32_t> colours(256, 0);
    colours[0] = colours[9] = Pack(l, S);
    FillPalette(palette, l, colours);
    target.Fill<uint16_t>(uint16_t(Pack(l, D)));
    depth.Fill<uint32_t>(kStored);

    RasterState state;
    state.SetTarget(&target);
    state.SetZBuffer(&depth);
    state.SetTexture(paletted ? &texture8 : &texture16);
    state.SetPalette(&palette);
    if (paletted)
      state.SetColorKeyIndex(0);
    else
      state.SetColorKey(0xff000000);
    state.SetBlendFactors(0.5f, 0.5f, 0.5f, 1.0f);
    state.SetClipRect(CRect(0, 0, 15, 1));
    state.Begin();
    state.SelectRoutine(RasterRoutineTable[row].flags);
    ASSERT_EQ(RowOf(state), row);
    Raster.ClearVertices();
    Vertex(0, 0, 0.5f, 0, 0, kIntensity);
    Vertex(8, 0, 0.5f, 1, 0, kIntensity);
    Vertex(8, 1, 0.5f, 1, 0, kIntensity);
    Vertex(0, 1, 0.5f, 0, 0, kIntensity);
    Draw(state);

    const bool keyed = mode == 2 || mode == 4 || mode == 12;
    for (int x = 0; x < 8; ++x) {
      SCOPED_TRACE(x);
      const bool keyTexel = x < 4;
      const Rgb s = keyTexel && !paletted ? Rgb{0, 0, 0} : S;
      const bool drawn = !(keyed && keyTexel);
      auto channel = [&](uint32_t sc, uint32_t dc, uint32_t max) {
        const uint32_t shaded = mode == 3 && !paletted ? sc * 16383 / 32768 : sc * 15 / 32;
        if (mode == 3 || mode == 4) return shaded;
        return Definition(mode, sc, shaded, dc, 16, max);
      };
      const Rgb want =
          drawn ? Rgb{channel(s.r, D.r, 31), channel(s.g, D.g, l.greenMax), channel(s.b, D.b, 31)}
                : D;
      const Rgb got = Unpack(l, target.At<uint16_t>(x, 0));
      EXPECT_EQ(got.r, want.r);
      EXPECT_EQ(got.g, want.g);
      EXPECT_EQ(got.b, want.b);
      const bool writesDepth = RowDepth(row) && mode <= 4 && drawn;
      if (writesDepth)
        EXPECT_NE(depth.At<uint32_t>(x, 0), kStored);
      else
        EXPECT_EQ(depth.At<uint32_t>(x, 0), kStored);
    }
    EXPECT_EQ(target.At<uint16_t>(8, 0), uint16_t(Pack(l, D))) << "nothing right of the span";
  }
}

// A 16 x 16 texture on a 16 x 16-pixel quad with dyadic coordinates puts each texel on its own
// pixel, affine and perspective, with and without depth.
TEST_F(RasterTexturedTest, EachTexelOnItsOwnPixel) {
  for (int row : {54, 66, 78, 90}) {
    SCOPED_TRACE(RasterRoutineTable[row].name);
    TestImage target(17, 17, PFID_R5G6B5), depth(17, 17, PFID_Z32), texture(16, 16, PFID_R5G6B5);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) texture.At<uint16_t>(x, y) = uint16_t(y * 16 + x + 1);
    RasterState state;
    state.SetTarget(&target);
    state.SetZBuffer(&depth);
    state.SetTexture(&texture);
    state.SetClipRect(CRect(0, 0, 16, 16));
    state.Begin();
    state.SelectRoutine(RasterRoutineTable[row].flags);
    ASSERT_EQ(RowOf(state), row);
    Raster.ClearVertices();
    Vertex(0, 0, 0.5f, 0, 0);
    Vertex(16, 0, 0.5f, 1, 0);
    Vertex(16, 16, 0.5f, 1, 1);
    Vertex(0, 16, 0.5f, 0, 1);
    Draw(state);
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 17; ++x) {
        const uint16_t want = x < 16 && y < 16 ? uint16_t(y * 16 + x + 1) : 0;
        ASSERT_EQ(target.At<uint16_t>(x, y), want) << x << "," << y;
      }
  }
}

// A 70-pixel perspective span: two runs of 32 exact at their ends, then 6 pixels stepped toward
// the exact value one past the span's last pixel.
TEST_F(RasterTexturedTest, PerspectiveRunsOf32ThenTheRemainder) {
  TestImage target(80, 1, PFID_R5G6B5), texture(4096, 1, PFID_R5G6B5);
  for (int x = 0; x < 4096; ++x) texture.At<uint16_t>(x, 0) = uint16_t(x);
  RasterState state;
  state.SetTarget(&target);
  state.SetTexture(&texture);
  ASSERT_EQ(Raster.texelShift, 20u);
  // Dyadic values: every float sum below is exact. Coordinates are column x 2^14 (<< 6: x 2^20).
  edge = {};
  edge.x = 1.0f;
  edge.z = 0.25f;
  Raster.dzdx = 1.0f / 256;
  Raster.dzdx32 = 32.0f / 256;
  edge.u = 100.0f * 16384 * 0.25f;
  Raster.dudx = 3.0f * 16384 * 0.25f;
  Raster.dudx32 = 32.0f * Raster.dudx;
  edge.v = Raster.dvdx = Raster.dvdx32 = 0;
  Span(0, 70, &target.At<uint16_t>(0, 0), nullptr);
  RasterRoutineTable[66].span(0, 70, &edge, &edge);

  auto exact = [&](int x) {  // the coordinate at pixel x, from the divisions
    const double zw = 0.25 + x / 256.0, uw = (100.0 + 3.0 * x) * 16384 * 0.25;
    return RasterTrunc((1.0 / zw) * uw);
  };
  const int32_t at0 = exact(0), at32 = exact(32), at64 = exact(64), at70 = exact(70);
  EXPECT_EQ(target.At<uint16_t>(0, 0), uint32_t(at0) >> 14);
  EXPECT_EQ(target.At<uint16_t>(32, 0), uint32_t(at32) >> 14) << "exact at the first run's end";
  EXPECT_EQ(target.At<uint16_t>(64, 0), uint32_t(at64) >> 14) << "exact at the second run's end";
  for (int x = 0; x < 70; ++x) {
    SCOPED_TRACE(x);
    const int32_t from = x < 32 ? at0 : x < 64 ? at32 : at64;
    const uint32_t step = x < 64 ? uint32_t(((x < 32 ? at32 : at64) - from) >> 5) << 6
                                 : uint32_t(RasterTrunc((at70 - at64) * (1.0 / 6))) << 6;
    const uint32_t U = (uint32_t(from) << 6) + uint32_t(x % 32) * step;
    EXPECT_EQ(target.At<uint16_t>(x, 0), (U >> 20) & 4095);
  }
  EXPECT_EQ(target.At<uint16_t>(70, 0), 0) << "the span ends at its end";
}

// A texture of 128 x 64 texels: lw 7, lh 6, texelShift 19; u = 1.25 wraps to column 32.
TEST_F(RasterTexturedTest, TexelAddressingWrapsBothAxes) {
  TestImage target(4, 1, PFID_R5G6B5), texture(128, 64, PFID_R5G6B5);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) texture.At<uint16_t>(x, y) = uint16_t(y << 8 | x);
  RasterState state;
  state.SetTarget(&target);
  state.SetTexture(&texture);
  EXPECT_EQ(Raster.texelShift, 19u);
  struct Case {
    float u, v;
    uint16_t want;
  };
  for (const Case& c : {Case{1.25f, 0, 32}, Case{-0.75f, 0, 32}, Case{0, 2.5f, 32 << 8},
                        Case{3.5f, -0.25f, 48 << 8 | 64}}) {
    SCOPED_TRACE(testing::Message() << c.u << "," << c.v);
    ColumnWalk(0);
    edge.u = c.u * Raster.uScale;
    edge.v = c.v * Raster.vScale;
    Span(0, 1, &target.At<uint16_t>(0, 0), nullptr);
    RasterRoutineTable[54].span(0, 1, &edge, &edge);
    EXPECT_EQ(target.At<uint16_t>(0, 0), c.want);
  }
}

// Intensity beyond 0..32767 (edges are not bounded below, stepping can pass the top) draws as the
// nearest end and never reads outside the palette's 35 rows.
TEST_F(RasterTexturedTest, IntensityOutOfRangeIsClamped) {
  TestImage target(4, 1, PFID_R5G6B5), texture(1, 1, PFID_PALETTE8), palette(256, 35, PFID_R5G6B5);
  texture.At<uint8_t>(0, 0) = 200;
  palette.At<uint16_t>(200, 3) = 0x1111;
  palette.At<uint16_t>(200, 34) = 0x2222;
  RasterState state;
  state.SetTarget(&target);
  state.SetTexture(&texture);
  state.SetPalette(&palette);
  struct Case {
    float intensity, perPixel;
    uint16_t first, second;
  };
  for (const Case& c :
       {Case{-5000.0f, 0, 0x1111, 0x1111}, Case{40000.0f, 0, 0x2222, 0x2222},
        Case{32767.0f, 30000.0f, 0x2222, 0x2222}, Case{0.0f, -2e9f, 0x1111, 0x1111}}) {
    SCOPED_TRACE(c.intensity);
    for (int row : {8, 20}) {
      ColumnWalk(0);
      edge.intensity = c.intensity;
      edge.z = 0.5f;
      Raster.didx = c.perPixel;
      Raster.didxFixed = uint32_t(RasterTrunc(c.perPixel));
      Span(0, 2, &target.At<uint16_t>(0, 0), nullptr);
      RasterRoutineTable[row].span(0, 2, &edge, &edge);
      EXPECT_EQ(target.At<uint16_t>(0, 0), c.first);
      EXPECT_EQ(target.At<uint16_t>(1, 0), c.second);
    }
  }
}

}  // namespace
