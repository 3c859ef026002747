/*
 * Draws small shapes through ReferenceDevice and compares the resulting pixels, depths, counts and
 * faults with values worked out by hand. A typical test makes a target and device with MakeTarget,
 * binds a texture, sets stage and render states, calls Draw, which wraps the triangles in a scene,
 * and reads the result back. The fixture shares the target, depth buffer and device between its
 * helpers, and a new device starts from default states, so table rows do not affect one another.
 * The closing tests compare the call log with that of RecordingDevice and check that the display
 * configuration can select this device.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/DirectXErrors.h"
#include "platform/device3d/D3DStates.h"
#include "platform/device3d/ReferenceDevice.h"
#include "platform/display/Direct3D.h"
#include "platform/display/DirectDraw.h"

namespace {

using namespace platform;

// The masks are given in the order red, green, blue, alpha.
const DDPixelFormat kA8R8G8B8 = RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
const DDPixelFormat kA4R4G4B4 = RgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
const DDPixelFormat kA1R5G5B5 = RgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000);

// Positions are already in screen space. The default rhw of 1 on all corners means no perspective,
// and specular stays zero from the initialiser, so the default specular add changes nothing.
GameVertex Vertex(float x, float y, float u = 0, float v = 0, uint32_t diffuse = 0xFFFFFFFF,
                  float z = 0.5f, float rhw = 1) {
  GameVertex g{};
  g.sx = x;
  g.sy = y;
  g.sz = z;
  g.rhw = rhw;
  g.diffuse = diffuse;
  g.tu = u;
  g.tv = v;
  return g;
}

// The two triangles of a rectangle, with texture coordinates (u0, v0) to (u1, v1).
std::vector<GameVertex> Quad(float x0, float y0, float x1, float y1, float u0 = 0, float v0 = 0,
                             float u1 = 1, float v1 = 1, uint32_t diffuse = 0xFFFFFFFF,
                             float z = 0.5f) {
  // Corners run clockwise on screen from the top left. Both triangles share the diagonal from a to
  // c, so a fill rule that drew shared edges twice would show in the pixel count.
  GameVertex a = Vertex(x0, y0, u0, v0, diffuse, z), b = Vertex(x1, y0, u1, v0, diffuse, z);
  GameVertex c = Vertex(x1, y1, u1, v1, diffuse, z), d = Vertex(x0, y1, u0, v1, diffuse, z);
  return {a, b, c, a, c, d};
}

// Owns the objects a drawing test needs and the helpers that build them. The tests assign target
// and device themselves when they need a format or memory type that MakeTarget does not offer.
class ReferenceDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The display system outlives a single test, so it is put back to its defaults before and
    // after each one; one test below changes its configuration.
    ResetDisplaySystem(DefaultDisplayConfig());
    ASSERT_EQ(DirectDrawCreate(nullptr, draw), DD_OK);
  }
  void TearDown() override { ResetDisplaySystem(DefaultDisplayConfig()); }

  SurfacePtr Surface(uint32_t width, uint32_t height, const DDPixelFormat& format, uint32_t caps) {
    DDSurfaceDesc desc;
    // The flags tell CreateSurface which fields of the description hold values, so a field set
    // without its flag would not count.
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddpfPixelFormat = format;
    desc.ddsCaps.dwCaps = caps;
    SurfacePtr s;
    // ASSERT_EQ needs a function returning void, so a failure here is recorded and the helper
    // still returns.
    EXPECT_EQ(draw->CreateSurface(desc, s), DD_OK);
    return s;
  }
  // A 16-bit r5g6b5 render target, with a d16 z-buffer when asked.
  void MakeTarget(uint32_t width, uint32_t height, bool zBuffer = false) {
    target = Surface(width, height, R5G6B5(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    if (zBuffer) {
      // The z-buffer must have the same size as the target it is attached to.
      depth = Surface(width, height, DepthFormat(16, 0xFFFF), DDSCAPS_ZBUFFER);
      ASSERT_EQ(target->AddAttachedSurface(depth), DD_OK);
    }
    // Each call builds a new device, so states, faults and the pixel count start afresh. Set
    // states after MakeTarget, not before.
    device = std::make_shared<ReferenceDevice>(target, std::vector<DDPixelFormat>{}, true);
  }
  TexturePtr Texture(uint32_t width, uint32_t height, const DDPixelFormat& format,
                     const std::vector<uint32_t>& texels) {
    // Each entry of texels is one raw value in the texture's own format, row by row. A 16-bit
    // format takes the low two bytes of the entry, which relies on little-endian memory.
    SurfacePtr s = Surface(width, height, format, DDSCAPS_TEXTURE);
    // Holding the surface here keeps it alive for the whole test, even after the caller's
    // reference has gone.
    textures.push_back(s);
    // Rows are stepped by the pitch, since a surface row may be longer than width times bytes per
    // pixel.
    uint32_t bytes = s->BytesPerPixel();
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        std::memcpy(s->Memory() + y * s->PitchBytes() + x * bytes, &texels[y * width + x], bytes);
    TexturePtr t;
    EXPECT_EQ(s->QueryTexture(t), DD_OK);
    return t;
  }
  // The value is raw, in the target's format. The rectangle is far larger than the targets and is
  // cut to their size.
  void Fill(uint32_t value) { target->FillRect({0, 0, 1 << 20, 1 << 20}, value); }
  void Draw(const std::vector<GameVertex>& v) {
    // Draw opens and closes its own scene, so it must not be called between BeginScene and
    // EndScene. It expects DD_OK even where the device skips the triangles; such cases show in
    // Faults.
    ASSERT_EQ(device->BeginScene(), DD_OK);
    EXPECT_EQ(
        device->DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, v.data(), uint32_t(v.size()),
                              D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTLIGHT),
        DD_OK);
    ASSERT_EQ(device->EndScene(), DD_OK);
  }
  void Stage(uint32_t colourOp, uint32_t colourArg1, uint32_t colourArg2, uint32_t alphaOp,
             uint32_t alphaArg1, uint32_t alphaArg2) {
    // Stage 0 alone is set here; stage 1 is off by default, so its result goes straight to the
    // pixel.
    device->SetTextureStageState(0, D3DTSS_COLOROP, colourOp);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, colourArg1);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, colourArg2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaOp);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, alphaArg1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, alphaArg2);
  }
  uint32_t Pixel(uint32_t x, uint32_t y) const { return target->PixelAt(x, y); }
  // Expected colours are packed just as the target stores them, so differences in the bits lost by
  // packing do not fail a test.
  static uint32_t Rgb565(uint32_t argb) { return PackArgb(R5G6B5(), argb); }

  DirectDrawPtr draw;
  SurfacePtr target, depth;
  std::vector<SurfacePtr> textures;
  std::shared_ptr<ReferenceDevice> device;
};

// ---------------------------------------------------------------------------------------------
// Coverage: top-left fill rule, pixel centres at integer coordinates.

TEST_F(ReferenceDeviceTest, PixelCentresOnTheTopAndLeftEdgesAreDrawnOthersAreNot) {
  MakeTarget(4, 4);
  Fill(0);
  // No texture is bound; both operations take the second argument, so the white vertex colour is
  // drawn and covered pixels are not zero.
  Stage(D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
        D3DTA_DIFFUSE);
  // Pixels (0, 0) and (1, 0) lie on the top edge and (0, 1) on the left edge, so they are drawn.
  // Corner (0, 2) is left out, as it also ends the long edge.
  Draw({Vertex(0, 0), Vertex(2, 0), Vertex(0, 2)});
  std::string covered;
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 3; ++x) covered += Pixel(x, y) ? '#' : '.';
    covered += '|';
  }
  // (1, 1) and (2, 0) lie on the long edge, which is neither a top nor a left edge.
  EXPECT_EQ(covered, "##.|#..|...|");
}

TEST_F(ReferenceDeviceTest, AFullScreenQuadMapsTexelExactlyAndDrawsEveryPixelOnce) {
  constexpr uint32_t W = 64, H = 48;
  MakeTarget(W, H);
  std::vector<uint32_t> texels(W * H);
  // Multiplying by a large odd number and keeping the top 16 bits gives neighbouring texels
  // unrelated values, so sampling one texel off shows up as a mismatch.
  for (uint32_t i = 0; i < W * H; ++i) texels[i] = (i * 2654435761u) >> 16;
  device->SetTexture(0, Texture(W, H, R5G6B5(), texels));
  Stage(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
        D3DTA_DIFFUSE);
  // Pixel x gets u = x / 64, which falls on the very start of texel x. An interpolated value
  // slightly too low would fetch the texel before it.
  Draw(Quad(0, 0, W, H));
  EXPECT_EQ(device->PixelsDrawn(), uint64_t(W) * H);  // the shared diagonal is drawn once
  uint32_t mismatches = 0;
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) mismatches += Pixel(x, y) != (texels[y * W + x] & 0xFFFF);
  EXPECT_EQ(mismatches, 0u);
  EXPECT_TRUE(device->Faults().empty());
}

// ---------------------------------------------------------------------------------------------
// Texture stage 0.

struct ColourOpCase {
  const char* name;
  uint32_t colourOp, colourArg1, colourArg2;
  // When false, the stage samples nothing and the texture argument reads as opaque white.
  bool bindTexture;
  uint32_t expected;  // 0xAARRGGBB before packing into r5g6b5
};

// Products are divided by 255 and rounded. For modulate 2x, red is 2 x 192 x 128 / 255 = 192.8,
// which gives 0xC1.
TEST_F(ReferenceDeviceTest, ColourOperationsOfStageZero) {
  const uint32_t texel = 0xFFC04020, diffuse = 0xFF808080;
  const ColourOpCase cases[] = {
      {"texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, true, texel},
      {"diffuse", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, true, diffuse},
      {"current is diffuse", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT, true, diffuse},
      // 0xC0 x 0x80 / 255 = 96.4, 0x40 x 0x80 / 255 = 32.1, 0x20 x 0x80 / 255 = 16.1
      {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, true, 0xFF602010},
      {"modulate 2x", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, true, 0xFFC14020},
      {"no texture is white", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, false, 0xFFFFFFFF},
      {"no texture modulated", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, false, diffuse},
      {"disabled gives diffuse", D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE, true, diffuse},
  };
  for (const ColourOpCase& c : cases) {
    SCOPED_TRACE(c.name);
    MakeTarget(8, 8);
    Fill(0);
    if (c.bindTexture)
      device->SetTexture(0, Texture(2, 2, kA8R8G8B8, {texel, texel, texel, texel}));
    Stage(c.colourOp, c.colourArg1, c.colourArg2, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    // All corners have the same diffuse colour, so interpolation cannot alter it. Pixel (2, 2)
    // lies well inside the triangle, where the fill rule plays no part.
    Draw({Vertex(0, 0, 0, 0, diffuse), Vertex(8, 0, 1, 0, diffuse), Vertex(0, 8, 0, 1, diffuse)});
    EXPECT_EQ(Pixel(2, 2), Rgb565(c.expected));
  }
}

// After stage 0 the vertex specular colour is added when SPECULARENABLE is on (saturating, alpha
// untouched), and the colour is mixed toward FOGCOLOR by the specular alpha when FOGENABLE is on.
TEST_F(ReferenceDeviceTest, SpecularAddAndFogFollowTheirStates) {
  struct Case {
    // Names the row in the trace when an expectation fails.
    const char* name;
    bool specular, fog;
    uint32_t diffuse, specularColour;
    uint32_t colourOp, colourArg1;
    bool texture;  // a white 16-bit texture, modulated: the row loop made for the game's states
    uint32_t expected;
  };
  // The specular alpha is the share of the pixel's own colour that remains: 255 keeps all of it
  // and 0 leaves pure fog colour. In the row with a texture, white x 0x80 stays 0x80, and adding
  // 0x20 gives 0xA0.
  const Case cases[] = {
      {"specular added", true, false, 0xFF808080, 0x00402010, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
       false, 0xFFC0A090},
      {"specular off", false, false, 0xFF808080, 0x00402010, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
       false, 0xFF808080},
      {"held at 255", true, false, 0xFFF0F0F0, 0x00404040, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, false,
       0xFFFFFFFF},
      {"after a modulated texture", true, false, 0xFF808080, 0x00202020, D3DTOP_MODULATE,
       D3DTA_TEXTURE, true, 0xFFA0A0A0},
      {"no fog: alpha 255", false, true, 0xFF808080, 0xFF000000, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
       false, 0xFF808080},
      {"all fog: alpha 0", false, true, 0xFF808080, 0x00000000, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
       false, 0xFFFF0000},
      // (128 x 128 + 255 x 127) / 255 = 191.3, 128 x 128 / 255 = 64.3
      {"half fog", false, true, 0xFF808080, 0x80000000, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, false,
       0xFFBF4040},
      {"specular, then fog", true, true, 0xFF404040, 0x80404040, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
       false, 0xFFBF4040},
      {"the specular argument", false, false, 0xFF808080, 0x00306090, D3DTOP_SELECTARG1,
       D3DTA_SPECULAR, false, 0xFF306090},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeTarget(8, 8);
    Fill(0);
    if (c.texture) device->SetTexture(0, Texture(2, 2, R5G6B5(), {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}));
    // The colour's second argument is fixed to diffuse, which matters just for the modulate row.
    Stage(c.colourOp, c.colourArg1, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    // This state is on by default, so the rows without specular must turn it off.
    device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, c.specular);
    device->SetRenderState(D3DRENDERSTATE_FOGENABLE, c.fog);
    device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x00FF0000);
    std::vector<GameVertex> quad = Quad(0, 0, 8, 8, 0, 0, 1, 1, c.diffuse);
    // Quad has no parameter for specular, so it is set on the corners afterwards.
    for (GameVertex& v : quad) v.specular = c.specularColour;
    Draw(quad);
    // The combined row proves the order. Specular first gives 0x40 + 0x40 = 0x80, and half fog
    // then gives 0xBF4040. Fog first would leave red at 159 and green at 32, and the add would
    // make 0xDF6060.
    EXPECT_EQ(Pixel(3, 3), Rgb565(c.expected));
  }
}

TEST_F(ReferenceDeviceTest, AlphaOperationsPickTextureOrDiffuseAlpha) {
  // Drawn through blending so that the alpha shows: source x alpha + destination x (1 - alpha).
  struct Case {
    uint32_t alphaOp;
    uint32_t expectedGreen;  // of 255 green over black
  } cases[] = {
      {D3DTOP_SELECTARG1, 51},   // texture alpha 0x33
      {D3DTOP_SELECTARG2, 204},  // diffuse alpha 0xCC
      {D3DTOP_MODULATE, 41},     // 0x33 x 0xCC / 255 = 40.8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alphaOp);
    MakeTarget(8, 8);
    Fill(0);
    device->SetTexture(0, Texture(1, 1, kA8R8G8B8, {0x33FFFFFF}));
    // Colour comes from the diffuse in all rows, so just the choice of alpha can change the pixel.
    Stage(D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, c.alphaOp, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Full green over black makes the green channel equal to the alpha used: 255 x 51 / 255 = 51.
    Draw(Quad(0, 0, 8, 8, 0, 0, 1, 1, 0xCC00FF00));
    EXPECT_EQ(Pixel(3, 3), Rgb565(c.expectedGreen << 8));
  }
}

// Narrow channels are widened so that their highest value becomes 255: in 0x8F80, the four-bit 8
// becomes 0x88 and F becomes 0xFF. Formats without an alpha mask read as alpha 255, while a
// one-bit alpha of 0 reads as 0.
TEST_F(ReferenceDeviceTest, TextureFormatsAreReadWithTheirChannelsWidened) {
  struct Case {
    const char* name;
    DDPixelFormat format;
    uint32_t texel;
    uint32_t expected;  // 0xAARRGGBB after widening
  } cases[] = {
      {"r5g6b5", R5G6B5(), 0xF81F, 0xFFFF00FF},        {"r5g5b5", R5G5B5(), 0x03E0, 0xFF00FF00},
      {"a1r5g5b5", kA1R5G5B5, 0x7C00, 0x00FF0000},     {"a4r4g4b4", kA4R4G4B4, 0x8F80, 0x88FF8800},
      {"a8r8g8b8", kA8R8G8B8, 0x40102030, 0x40102030},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A 32-bit target shows the colour and the alpha as they were sampled.
    target = Surface(4, 4, kA8R8G8B8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    device = std::make_shared<ReferenceDevice>(target, std::vector<DDPixelFormat>{}, true);
    device->SetTexture(0, Texture(1, 1, c.format, {c.texel}));
    // The quad's diffuse is white, so modulating with it leaves the texel's colour unchanged.
    Draw(Quad(0, 0, 4, 4));  // initial states: colour texture x diffuse, alpha of the texture
    EXPECT_EQ(Pixel(1, 1), c.expected);
  }
}

TEST_F(ReferenceDeviceTest, AddressingModesRepeatMirrorClampOrBorder) {
  // Sixteen pixels over u from -1 to 3 on a four-texel texture: pixel x samples texel x - 4.
  const std::vector<uint32_t> texels = {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
  const uint32_t border = 0xFFFFFFFF;
  struct Case {
    uint32_t mode;
    const char* expected;  // texel per pixel, B for the border colour
  } cases[] = {
      {D3DTADDRESS_WRAP, "0123012301230123"},
      {D3DTADDRESS_MIRROR, "3210012332100123"},
      {D3DTADDRESS_CLAMP, "0000012333333333"},
      {D3DTADDRESS_BORDER, "BBBB0123BBBBBBBB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    MakeTarget(16, 1);
    device->SetTexture(0, Texture(4, 1, kA8R8G8B8, texels));
    Stage(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
          D3DTA_DIFFUSE);
    // D3DTSS_ADDRESS sets the mode for u and v together. v stays at 0 on the single row, so the
    // results depend on u alone.
    device->SetTextureStageState(0, D3DTSS_ADDRESS, c.mode);
    device->SetTextureStageState(0, D3DTSS_BORDERCOLOR, border);
    Draw(Quad(0, 0, 16, 1, -1, 0, 3, 1));
    std::string seen;
    // Pixel 0 asks for texel -4: wrapping gives 0, mirroring gives 3, clamping gives 0, and border
    // mode gives the border colour.
    for (uint32_t x = 0; x < 16; ++x) {
      uint32_t p = Pixel(x, 0);
      // A colour that matches no texel stays '?', so a failed comparison shows where the wrong
      // pixel is.
      char name = '?';
      for (size_t i = 0; i < texels.size(); ++i)
        if (p == Rgb565(texels[i])) name = char('0' + i);
      if (p == Rgb565(border)) name = 'B';
      seen += name;
    }
    EXPECT_EQ(seen, c.expected);
  }
}

TEST_F(ReferenceDeviceTest, AddressingOfUAndVMayDiffer) {
  MakeTarget(4, 4);
  device->SetTexture(0, Texture(2, 2, kA8R8G8B8, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}));
  Stage(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
        D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
  device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  // With u and v running from 0 to 2 over four pixels, pixel (x, y) asks for texel (x, y) of a 2 x
  // 2 texture.
  Draw(Quad(0, 0, 4, 4, 0, 0, 2, 2));
  // u repeats after two pixels, v stays on the last row.
  EXPECT_EQ(Pixel(2, 0), Rgb565(0xFF0000FF));
  // Column 3 wraps to 1 and row 3 clamps to 1, which is the fourth texel.
  EXPECT_EQ(Pixel(3, 3), Rgb565(0xFFFFFFFF));
  // Column 2 wraps to 0 while row 3 clamps to 1, giving the third texel. Swapped modes would give
  // the second one.
  EXPECT_EQ(Pixel(2, 3), Rgb565(0xFFFF0000));
}

TEST_F(ReferenceDeviceTest, LinearFilteringWeighsTheFourNearestTexels) {
  // Four pixels over a black and a white texel: texel centres fall on pixels 1 and 3.
  target = Surface(4, 1, kA8R8G8B8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
  device = std::make_shared<ReferenceDevice>(target, std::vector<DDPixelFormat>{}, true);
  device->SetTexture(0, Texture(2, 1, kA8R8G8B8, {0xFF000000, 0xFFFFFFFF}));
  Stage(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
        D3DTA_DIFFUSE);
  // Pixel 0 lies half a texel before the first centre, so half its weight falls outside the
  // texture. Wrapping would fetch the white texel from the other end and make it grey.
  device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  Draw(Quad(0, 0, 4, 1));
  EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(Pixel(1, 0), 0xFF000000u);
  // Pixel 2 lies midway between both centres: 255 / 2 = 127.5, rounded to 0x80.
  EXPECT_EQ(Pixel(2, 0), 0xFF808080u);
  EXPECT_EQ(Pixel(3, 0), 0xFFFFFFFFu);
}

TEST_F(ReferenceDeviceTest, MinifiedTexturesUseTheirMipChain) {
  // A 4 x 4 texture with levels 4, 2 and 1, each of one colour: red, green, blue.
  DDSurfaceDesc desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT;
  desc.dwWidth = desc.dwHeight = 4;
  desc.dwMipMapCount = 3;
  desc.ddpfPixelFormat = R5G6B5();
  // The complex and mipmap flags together make one CreateSurface call build the whole chain, with
  // the smaller levels attached below the top one.
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
  SurfacePtr top;
  ASSERT_EQ(draw->CreateSurface(desc, top), DD_OK);
  const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  SurfacePtr level = top;
  for (uint32_t colour : colours) {
    // Stops the test if the chain has fewer than the three levels asked for.
    ASSERT_TRUE(level);
    // The rectangle has the size of the top level and is cut down on the smaller ones.
    level->FillRect({0, 0, 4, 4}, Rgb565(colour));
    SurfacePtr next;
    DDSurfaceCaps caps;
    caps.dwCaps = DDSCAPS_MIPMAP;
    // The result is not checked because the last level has nothing attached; next then stays null
    // and the loop has run out of colours.
    level->GetAttachedSurface(caps, next);
    level = next;
  }
  TexturePtr texture;
  ASSERT_EQ(top->QueryTexture(texture), DD_OK);
  struct Case {
    uint32_t mipFilter;
    float size;         // of the quad showing the whole texture: 4 / size texels per pixel
    uint32_t expected;  // of the pixel at (0, 0)
  } cases[] = {
      {D3DTFP_NONE, 1, colours[0]},
      {D3DTFP_POINT, 4, colours[0]},
      {D3DTFP_POINT, 2, colours[1]},
      {D3DTFP_POINT, 1, colours[2]},
      {D3DTFP_LINEAR, 2, colours[1]},
      // 3.2 texels a pixel: level of detail log2(3.2) = 1.68, so 174/256 of the way from
      // green to blue: green 255 x 82 / 256 = 82, blue 255 x 174 / 256 = 173
      {D3DTFP_LINEAR, 1.25f, 0xFF0052AD},
  };
  // The level is the base-2 logarithm of texels per pixel: size 2 shows 2 texels a pixel and picks
  // level 1, size 1 shows 4 and picks level 2. Without a mip filter, the top level is used even at
  // 4 texels a pixel.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "filter " << c.mipFilter << " size " << c.size);
    MakeTarget(4, 4);
    Fill(0);
    device->SetTexture(0, texture);
    Stage(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
          D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, c.mipFilter);
    Draw(Quad(0, 0, c.size, c.size));
    EXPECT_EQ(Pixel(0, 0), Rgb565(c.expected));
  }
}

TEST_F(ReferenceDeviceTest, TextureCoordinatesAndColoursArePerspectiveCorrect) {
  // A strip whose right end is four times as far: halfway on screen is a fifth of the way in u.
  target = Surface(16, 1, kA8R8G8B8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
  device = std::make_shared<ReferenceDevice>(target, std::vector<DDPixelFormat>{}, true);
  std::vector<uint32_t> ramp(10);
  // The index goes in blue and the vertex colours vary in red alone, so after the add one pixel
  // shows both the texel chosen and the interpolated colour.
  for (uint32_t i = 0; i < 10; ++i) ramp[i] = 0xFF000000 | i;
  device->SetTexture(0, Texture(10, 1, kA8R8G8B8, ramp));
  // rhw is the reciprocal of the distance, so 0.25 puts the right end four times as far as the
  // left. Plain linear interpolation would give u = 0.5 at the middle, which is texel 5.
  GameVertex a = Vertex(0, 0, 0, 0, 0xFF000000, 0.5f, 1),
             b = Vertex(16, 0, 1, 0, 0xFFFF0000, 0.5f, 0.25f);
  GameVertex c = Vertex(16, 1, 1, 1, 0xFFFF0000, 0.5f, 0.25f),
             d = Vertex(0, 1, 0, 1, 0xFF000000, 0.5f, 1);
  Stage(D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  Draw({a, b, c, a, c, d});
  // At x = 8: u = (0.5 x 0.25) / (0.5 x 1 + 0.5 x 0.25) = 0.2, texel 2; red 255 x 0.2 = 51.
  EXPECT_EQ(Pixel(8, 0), 0xFF330002u);
}

// ---------------------------------------------------------------------------------------------
// Alpha test and blending.

TEST_F(ReferenceDeviceTest, AlphaTestFunctionsAgainstTheReference) {
  struct Case {
    uint32_t func, ref;
    bool drawn;  // with alpha 100
  } cases[] = {
      {D3DCMP_NEVER, 0, false},          {D3DCMP_LESS, 100, false},
      {D3DCMP_LESS, 101, true},          {D3DCMP_EQUAL, 100, true},
      {D3DCMP_EQUAL, 99, false},         {D3DCMP_LESSEQUAL, 100, true},
      {D3DCMP_LESSEQUAL, 99, false},     {D3DCMP_GREATER, 100, false},
      {D3DCMP_GREATER, 99, true},        {D3DCMP_NOTEQUAL, 100, false},
      {D3DCMP_NOTEQUAL, 1, true},        {D3DCMP_GREATEREQUAL, 100, true},
      {D3DCMP_GREATEREQUAL, 101, false}, {D3DCMP_ALWAYS, 255, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "func " << c.func << " ref " << c.ref);
    MakeTarget(4, 4, true);
    Fill(0);
    // The depth buffer starts at the farthest value, so the depth test passes and the alpha test
    // alone decides.
    depth->FillRect({0, 0, 4, 4}, 0xFFFF);
    Stage(D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
          D3DTA_DIFFUSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRENDERSTATE_ALPHAREF, c.ref);
    device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, c.func);
    // The alpha 0x64 is 100, the value the references are placed around, so each comparison is
    // tried at or next to its boundary.
    Draw(Quad(0, 0, 4, 4, 0, 0, 1, 1, 0x64FFFFFF));
    EXPECT_EQ(Pixel(1, 1), c.drawn ? 0xFFFFu : 0u);
    // A pixel that fails the alpha test writes no depth either.
    EXPECT_EQ(depth->PixelAt(1, 1), c.drawn ? 32767u : 0xFFFFu);
  }
}

TEST_F(ReferenceDeviceTest, BlendPairsOverASixteenBitTarget) {
  // Source: blue 255 with alpha 128; destination: white (r5g6b5 0xFFFF, read as 255 each).
  // Channels: (s x sf + d x df) / 255 rounded, at most 255, re-packed keeping the top bits.
  struct Case {
    uint32_t src, dest;
    uint32_t expected;  // r5g6b5
  } cases[] = {
      {D3DBLEND_ONE, D3DBLEND_ZERO, 0x001F},
      {D3DBLEND_ZERO, D3DBLEND_ONE, 0xFFFF},
      {D3DBLEND_ONE, D3DBLEND_ONE, 0xFFFF},
      // red and green 255 x 127 / 255 = 127 (15 of 31, 31 of 63), blue 255
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x7BFF},
      // both-source-alpha overrides the destination factor
      {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ONE, 0x7BFF},
      {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, 0x7BFF},
      // red and green 255 x 128 / 255 = 128 (16 of 31, 32 of 63)
      {D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_ZERO, 0x841F},
      // the destination multiplied by the source colour
      {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 0x001F},
      {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 0xFFE0},
  };
  // In the last row the factor is one minus the source colour: red and green are kept in full and
  // blue is multiplied by 0, giving 0xFFE0.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "src " << c.src << " dest " << c.dest);
    MakeTarget(4, 4);
    Fill(0xFFFF);
    Stage(D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
          D3DTA_DIFFUSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, c.src);
    // The rows with a both-source-alpha factor set this state as well, to show that its value
    // makes no difference.
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, c.dest);
    Draw(Quad(0, 0, 4, 4, 0, 0, 1, 1, 0x800000FF));
    EXPECT_EQ(Pixel(2, 2), c.expected);
  }
}

TEST_F(ReferenceDeviceTest, BlendingReadsAFiveFiveFiveTargetWithItsOwnMasks) {
  target = Surface(4, 4, R5G5B5(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
  device = std::make_shared<ReferenceDevice>(target, std::vector<DDPixelFormat>{}, true);
  target->FillRect({0, 0, 4, 4}, 0x7C00);  // red
  Stage(D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
        D3DTA_DIFFUSE);
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
  Draw(Quad(0, 0, 4, 4, 0, 0, 1, 1, 0xFF0000FF));
  // Red 0x7C00 and blue 0x001F are added without touching each other. Read with 5-6-5 masks, the
  // red would be taken for a mix of red and green.
  EXPECT_EQ(Pixel(0, 0), 0x7C1Fu);
}

// ---------------------------------------------------------------------------------------------
// Depth.

TEST_F(ReferenceDeviceTest, DepthTestAgainstAHandFilledD16Buffer) {
  MakeTarget(8, 4, true);
  Fill(0);
  // Left half nearer than 0.5, right half farther; one column holds exactly trunc(0.5 x 65535).
  depth->FillRect({0, 0, 4, 4}, 0x4000);
  depth->FillRect({4, 0, 8, 4}, 0xC000);
  // Equality separates the two comparisons: this column is drawn with LESSEQUAL and would be
  // skipped with LESS.
  depth->FillRect({3, 0, 4, 4}, 32767);
  Stage(D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
        D3DTA_DIFFUSE);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
  device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
  device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
  Draw(Quad(0, 0, 8, 4, 0, 0, 1, 1, 0xFFFFFFFF, 0.5f));
  std::string drawn, stored;
  for (uint32_t x = 0; x < 8; ++x) {
    drawn += Pixel(x, 2) ? '#' : '.';
    // The letters tell the new depth (z) from the untouched near one (n); any other value shows as
    // '?'.
    stored += depth->PixelAt(x, 2) == 32767 ? 'z' : depth->PixelAt(x, 2) == 0x4000 ? 'n' : '?';
  }
  EXPECT_EQ(drawn, "...#####");
  EXPECT_EQ(stored, "nnnzzzzz");  // d16 = trunc(0.5 x 65535) = 32767

  // Without depth writes the buffer keeps its values; depth off draws everywhere.
  depth->FillRect({0, 0, 8, 4}, 0x1000);
  Fill(0);
  device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
  // ALWAYS lets the quad pass although the buffer holds a nearer 0x1000, so an unchanged buffer
  // can be put down to the disabled writes.
  device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  Draw(Quad(0, 0, 8, 4));
  EXPECT_EQ(Pixel(0, 0), 0xFFFFu);
  EXPECT_EQ(depth->PixelAt(0, 0), 0x1000u);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
  // Writes are enabled again to show that turning the depth buffer off also stops them. Otherwise
  // 0.9 would be stored as 58981.
  device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
  Fill(0);
  Draw(Quad(0, 0, 8, 4, 0, 0, 1, 1, 0xFFFFFFFF, 0.9f));
  EXPECT_EQ(Pixel(5, 1), 0xFFFFu);
  EXPECT_EQ(depth->PixelAt(5, 1), 0x1000u);
}

TEST_F(ReferenceDeviceTest, DepthIsInterpolatedAndClampedBeforeTheMapping) {
  MakeTarget(4, 1, true);
  depth->FillRect({0, 0, 4, 1}, 0xFFFF);
  device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  // z from -1 at the left edge to 3 at the right: pixel x has z = -1 + x.
  GameVertex a = Vertex(0, 0, 0, 0, ~0u, -1), b = Vertex(4, 0, 0, 0, ~0u, 3);
  GameVertex c = Vertex(4, 1, 0, 0, ~0u, 3), d = Vertex(0, 1, 0, 0, ~0u, -1);
  // Clamping happens per pixel, after interpolation. Had the corners been clamped to 0 and 1
  // first, pixel 1 would hold 16383 and pixel 2 would hold 32767.
  Draw({a, b, c, a, c, d});
  EXPECT_EQ(depth->PixelAt(0, 0), 0u);
  EXPECT_EQ(depth->PixelAt(1, 0), 0u);
  EXPECT_EQ(depth->PixelAt(2, 0), 65535u);
  EXPECT_EQ(depth->PixelAt(3, 0), 65535u);
}

// ---------------------------------------------------------------------------------------------
// Clipping and faults.

TEST_F(ReferenceDeviceTest, TrianglesAreClippedToTheViewportAndTheTarget) {
  MakeTarget(16, 16);
  Fill(0);
  std::shared_ptr<Direct3D> d3d;
  ASSERT_EQ(draw->QueryDirect3D(d3d), DD_OK);
  ViewportPtr viewport;
  ASSERT_EQ(d3d->CreateViewport(viewport), DD_OK);
  // A viewport has to be added to the device before it can be made current.
  ASSERT_EQ(device->AddViewport(viewport), DD_OK);
  D3DViewport2 v;
  v.dwX = 4;
  v.dwY = 2;
  v.dwWidth = 8;
  v.dwHeight = 100;  // beyond the target
  ASSERT_EQ(viewport->SetViewport2(v), DD_OK);
  ASSERT_EQ(device->SetCurrentViewport(viewport), DD_OK);
  Stage(D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
        D3DTA_DIFFUSE);
  // Corners far outside the target are still valid input; they are clipped, not recorded as
  // faults.
  Draw(Quad(-5000, -5000, 5000, 5000));
  // Columns 4 to 11 come from the viewport. Rows 2 to 15 end at the target's edge, since the
  // viewport would reach row 101.
  EXPECT_EQ(device->PixelsDrawn(), 8u * 14u);
  EXPECT_EQ(Pixel(3, 5), 0u);
  EXPECT_EQ(Pixel(4, 2), 0xFFFFu);
  EXPECT_EQ(Pixel(11, 15), 0xFFFFu);
  EXPECT_EQ(Pixel(12, 15), 0u);
  EXPECT_EQ(Pixel(5, 1), 0u);
}

// The calls are made in the same order as the fault kinds listed at the end, so adding or moving
// one means changing that list.
TEST_F(ReferenceDeviceTest, FaultyCallsAreRecordedAndSkipped) {
  MakeTarget(8, 8);
  Fill(0);
  Stage(D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
        D3DTA_DIFFUSE);
  std::vector<GameVertex> quad = Quad(0, 0, 8, 8);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, quad.data(), 6, 0x18),
            D3DERR_SCENE_NOT_IN_SCENE);
  EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
  ASSERT_EQ(device->BeginScene(), DD_OK);
  EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
  // Five vertices do not make whole triangles, so the call is refused.
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, quad.data(), 5, 0x18),
            DDERR_INVALIDPARAMS);
  // Vertices that cannot be drawn: not finite, too far away, rhw not above zero.
  std::vector<GameVertex> bad = {Vertex(0, 0), Vertex(8, 0), Vertex(0, 8)};
  // One value is spoiled at a time, and sx is restored before rhw is broken, so each fault has a
  // single cause.
  bad[1].sx = std::numeric_limits<float>::quiet_NaN();
  // A bad vertex does not fail the call: it returns DD_OK, skips the triangle and leaves a fault
  // behind.
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, bad.data(), 3, 0x18),
            DD_OK);
  bad[1].sx = 1e30f;
  device->DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, bad.data(), 3, 0x18);
  bad[1].sx = 8;
  bad[2].rhw = 0;
  device->DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, bad.data(), 3, 0x18);
  // Line lists are accepted with DD_OK but not drawn; the PrimitiveType fault is the sign of it.
  EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, kGameVertexFormat, quad.data(), 6, 0x18), DD_OK);
  ASSERT_EQ(device->EndScene(), DD_OK);
  EXPECT_EQ(device->PixelsDrawn(), 0u);
  EXPECT_EQ(Pixel(1, 1), 0u);
  std::vector<DeviceFault::Kind> kinds;
  for (const DeviceFault& f : device->Faults()) kinds.push_back(f.kind);
  EXPECT_EQ(kinds,
            (std::vector<DeviceFault::Kind>{
                DeviceFault::DrawOutsideScene, DeviceFault::EndWithoutScene,
                DeviceFault::NestedScene, DeviceFault::VertexCount, DeviceFault::BadVertex,
                DeviceFault::BadVertex, DeviceFault::BadVertex, DeviceFault::PrimitiveType}));
  // The scene still works after the faults.
  Draw(quad);
  // The counter had stayed at 0 through the faulty calls, so this one 8 x 8 quad accounts for all
  // 64.
  EXPECT_EQ(device->PixelsDrawn(), 64u);
}

TEST_F(ReferenceDeviceTest, IndexedStripsAndFansDrawTheirTriangles) {
  MakeTarget(8, 8);
  Stage(D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
        D3DTA_DIFFUSE);
  GameVertex v[4] = {Vertex(0, 0), Vertex(8, 0), Vertex(8, 8), Vertex(0, 8)};
  ASSERT_EQ(device->BeginScene(), DD_OK);
  device->DrawPrimitive(D3DPT_TRIANGLEFAN, kGameVertexFormat, v, 4, 0x18);
  // A strip forms triangles from each run of three indices, here (0, 1, 3) and (1, 3, 2), which
  // fill the square. In the order 0, 1, 2, 3 they would overlap and leave a quarter of it
  // uncovered.
  uint16_t strip[4] = {0, 1, 3, 2};
  device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, kGameVertexFormat, v, 4, strip, 4, 0x18);
  uint16_t list[6] = {0, 1, 2, 0, 2, 3};
  device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, v, 4, list, 6, 0x18);
  ASSERT_EQ(device->EndScene(), DD_OK);
  // Pixels are counted each time they are drawn, so three draws over the same square add up to
  // 192.
  EXPECT_EQ(device->PixelsDrawn(), 3u * 64u);
  EXPECT_TRUE(device->Faults().empty());
}

TEST_F(ReferenceDeviceTest, ALostTargetIsNotDrawn) {
  DDSurfaceDesc desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = 4;
  desc.dwHeight = 4;
  // Video memory is asked for because that is the kind of surface DirectDraw can lose.
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
  ASSERT_EQ(draw->CreateSurface(desc, target), DD_OK);
  device = std::make_shared<ReferenceDevice>(target, std::vector<DDPixelFormat>{}, true);
  // The loss comes after the device is built, so the device has to notice it when drawing.
  LoseSurfaces();
  Draw(Quad(0, 0, 4, 4));
  EXPECT_EQ(device->PixelsDrawn(), 0u);
  ASSERT_EQ(device->Faults().size(), 1u);
  EXPECT_EQ(device->Faults()[0].kind, DeviceFault::SurfaceLost);
}

TEST_F(ReferenceDeviceTest, InitialStatesAreTheDevicesDefaults) {
  MakeTarget(4, 4, true);
  uint32_t value = 0;
  device->GetRenderState(D3DRENDERSTATE_ZENABLE, value);
  EXPECT_EQ(value, D3DZB_TRUE);
  device->GetRenderState(D3DRENDERSTATE_ZFUNC, value);
  EXPECT_EQ(value, D3DCMP_LESSEQUAL);
  // By default stage 0 multiplies texture and diffuse while stage 1 is off, so a test that sets no
  // stage states still shows its texture.
  device->GetTextureStageState(0, D3DTSS_COLOROP, value);
  EXPECT_EQ(value, D3DTOP_MODULATE);
  device->GetTextureStageState(1, D3DTSS_COLOROP, value);
  EXPECT_EQ(value, D3DTOP_DISABLE);
  device->GetRenderState(D3DRENDERSTATE_SPECULARENABLE, value);
  // Being on by default, this adds vertex specular unless a test turns it off.
  EXPECT_EQ(value, 1u);
  device->GetRenderState(D3DRENDERSTATE_FOGENABLE, value);
  EXPECT_EQ(value, 0u);
  device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_MIRROR);
  // The combined address state is stored in the separate u and v states, so reading v alone gives
  // the mode back.
  device->GetTextureStageState(0, D3DTSS_ADDRESSV, value);
  EXPECT_EQ(value, D3DTADDRESS_MIRROR);
  // Stages are numbered 0 to 7, so 8 is the first one refused.
  EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, 1), DDERR_INVALIDPARAMS);
}

// ---------------------------------------------------------------------------------------------
// The call log.

bool SameCall(const DeviceCall& a, const DeviceCall& b) {
  // z is compared exactly, without a tolerance, because both devices are handed the same numbers
  // and do no arithmetic the log should show.
  return a.kind == b.kind && a.a == b.a && a.b == b.b && a.c == b.c && a.count == b.count &&
         a.vertices == b.vertices && a.indices == b.indices && a.texture == b.texture &&
         a.viewport == b.viewport && a.rects == b.rects && a.z == b.z;
}

// One frame as the renderer sends it: default states, a viewport, a clear, textured and
// blended draws, plus refused calls.
template <typename Device>
std::vector<int32_t> PlayFrame(Device& device, Direct3D& d3d, const TexturePtr& texture) {
  // Result codes are gathered in call order so that two devices can be compared call by call,
  // refusals included. The function checks nothing itself.
  std::vector<int32_t> results;
  auto r = [&](int32_t code) { results.push_back(code); };
  r(device.SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1));
  r(device.SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE));
  r(device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1));
  r(device.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR));
  r(device.SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_MIRROR));
  // Stage 9 does not exist; this is a refused call in the middle of valid ones.
  r(device.SetTextureStageState(9, D3DTSS_ADDRESS, D3DTADDRESS_MIRROR));
  ViewportPtr viewport;
  d3d.CreateViewport(viewport);
  r(device.AddViewport(viewport));
  D3DViewport2 v;
  v.dwWidth = 16;
  v.dwHeight = 16;
  v.dvMaxZ = 1;
  r(viewport->SetViewport2(v));
  r(device.SetCurrentViewport(viewport));
  D3DRect all{0, 0, 16, 16};
  // The clear is sent before the scene begins and covers both colour and depth, the latter with
  // the farthest value, so the quad at 0.25 passes the depth test.
  r(viewport->Clear2(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0));
  std::vector<GameVertex> quad = Quad(0, 0, 16, 16, 0, 0, 1, 1, 0x80FFFFFF, 0.25f);
  // This draw comes before BeginScene on purpose.
  r(device.DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, quad.data(), 6, 0x18));
  r(device.BeginScene());
  // A second BeginScene inside the open scene must be refused without ending it, as the draws
  // below depend on it.
  r(device.BeginScene());
  r(device.SetTexture(0, texture));
  r(device.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1));
  r(device.SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_BOTHSRCALPHA));
  r(device.DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, quad.data(), 6, 0x18));
  uint16_t indices[3] = {0, 1, 2};
  r(device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, quad.data(), 6, indices, 3,
                                0x18));
  // Type 0 is no primitive type, so both devices must treat this call alike.
  r(device.DrawPrimitive(0, kGameVertexFormat, quad.data(), 6, 0x18));
  r(device.SetTexture(0, nullptr));
  // Starting at the fourth vertex draws just the quad's second triangle, now without a texture.
  r(device.DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, quad.data() + 3, 3, 0x18));
  r(device.EndScene());
  // The scene is already closed, so this call has nothing to end.
  r(device.EndScene());
  return results;
}

TEST_F(ReferenceDeviceTest, TheRecordingAndTheReferenceDeviceLogTheSameFrame) {
  std::shared_ptr<Direct3D> d3d;
  ASSERT_EQ(draw->QueryDirect3D(d3d), DD_OK);
  TexturePtr texture = Texture(4, 4, kA4R4G4B4, std::vector<uint32_t>(16, 0x8F0F));
  MakeTarget(16, 16, true);
  // The recording device gets a target and z-buffer of its own with the same sizes and formats, so
  // the two runs share the texture but no drawing surface.
  auto recordingTarget = Surface(16, 16, R5G6B5(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
  ASSERT_EQ(recordingTarget->AddAttachedSurface(
                Surface(16, 16, DepthFormat(16, 0xFFFF), DDSCAPS_ZBUFFER)),
            DD_OK);
  RecordingDevice recording(recordingTarget, {});
  std::vector<int32_t> recorded = PlayFrame(recording, *d3d, texture);
  std::vector<int32_t> referenced = PlayFrame(*device, *d3d, texture);
  EXPECT_EQ(recorded, referenced);
  // Equal lengths are required before the loop, which indexes both logs with one counter.
  ASSERT_EQ(recording.Calls().size(), device->Calls().size());
  for (size_t i = 0; i < recording.Calls().size(); ++i)
    EXPECT_TRUE(SameCall(recording.Calls()[i], device->Calls()[i])) << "call " << i;
  // Equal logs alone would not show that anything was drawn.
  EXPECT_GT(device->PixelsDrawn(), 0u);
  EXPECT_EQ(recording.Scenes(), device->Scenes());
}

TEST_F(ReferenceDeviceTest, TheDisplayConfigurationChoosesTheReferenceDevice) {
  DisplayConfig config = DefaultDisplayConfig();
  config.referenceDevice = true;
  ResetDisplaySystem(config);
  // The object made in SetUp belongs to the earlier configuration, so a new one is created after
  // the reset.
  ASSERT_EQ(DirectDrawCreate(nullptr, draw), DD_OK);
  std::shared_ptr<Direct3D> d3d;
  ASSERT_EQ(draw->QueryDirect3D(d3d), DD_OK);
  Guid hal;
  d3d->EnumDevices([&](const D3DDeviceEnumeration& e) {
    // The identifier is copied, and returning false ends the enumeration, so the first device
    // listed is the one created.
    hal = *e.guid;
    return false;
  });
  DevicePtr created;
  ASSERT_EQ(d3d->CreateDevice(hal, Surface(4, 4, R5G6B5(), DDSCAPS_3DDEVICE), created), DD_OK);
  // The cast gives null for another device class, so this checks the type that was really built.
  EXPECT_NE(dynamic_cast<ReferenceDevice*>(created.get()), nullptr);
}

}  // namespace
