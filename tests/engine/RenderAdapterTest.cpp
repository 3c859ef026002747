// The world engine drawing with the scene renderer: the engine's Init makes the renderer through
// the adapter's factory, over the engine's own object and decor managers, and a frame of a loaded
// place shows a textured box hidden where the background's wall is nearer, its blob shadow and an
// alpha rectangle: in software mode without touching any 3D device, and on the display's reference
// 3D device, where the device's z-buffer decides what the wall hides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../render/WarpFiles.h"
#include "DbText.h"
#include "DbWriter.h"
#include "TestSupport.h"
#include "WorldTestSupport.h"
#include "decor/DecMan.h"
#include "decor/DecorServices.h"
#include "engine/GEngine.h"
#include "engine/RenderAdapter.h"
#include "framework/Cpu.h"
#include "framework/Direct3D.h"
#include "framework/DirectDraw.h"
#include "fx/FXMan.h"
#include "geometry3d/DbFile.h"
#include "geometry3d/Mesh.h"
#include "image/Pixel16.h"
#include "meshd3d/MeshD3D.h"
#include "meshsoft/MeshSoft.h"
#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/device3d/ReferenceDevice.h"
#include "platform/display/Direct3D.h"
#include "platform/display/DirectDraw.h"
#include "platform/display/Window.h"
#include "raster/RasterContext.h"
#include "render/Display.h"
#include "render/WarpMan.h"
#include "tgawrite/TgaWrite.h"
#include "world/Entity.h"
#include "world/GCamera.h"
#include "world/ObjMan.h"
#include "world/Objet.h"

namespace {

constexpr uint32_t kWidth = 800, kHeight = 600;
constexpr int32_t kPlace = 1, kModule = 4;
const int32_t kAdapterGrey[3] = {64, 64, 64};

class NoSettings : public IDecorServices {
 public:
  int GetProfileInt(const char*, const char*, int fallback) override { return fallback; }
  ISoundMan* GetSoundMan() override { return nullptr; }
};

// Place 1 holds the module "Hall": a camera and the lamp blob shadows are cast from, whose frame
// leaves the plaques level with the floor.
constexpr char kQuest[] =
    "SCRIPT_DECOR\n"
    "SECTION IN\n[def,1]\nID 0\nAREA 0 1\nSECTION END\n"
    "SECTION ZINTER\n[def,1]\nID 1\n[mod,4]\nFILE \"Hall\"\nIN 1 11 0\nPBOX 11 1 0\nSECTION END\n";
constexpr char kHall[] =
    "version 11\n"
    "camera \"C01\"\n  position 0 -300 0\n  far 5000\nend\n"
    "light \"Ombre01\"\n  position 0 -500 400\n  rotation -0.684653 0.176777 0 0.707107\n"
    "  flags 2\nend\n"
    "frame \"P001\"\n  position 0 0 400\nend\n"
    "frame \"P011\"\n  position 0 0 400\nend\n";

// A cube of half side 1, faces wound outward, one material.
constexpr char kCube[] = R"(
mesh "M"
  materials "A"
  vertex -1 -1 -1
  vertex 1 -1 -1
  vertex 1 1 -1
  vertex -1 1 -1
  vertex -1 -1 1
  vertex 1 -1 1
  vertex 1 1 1
  vertex -1 1 1
  face 0 3 2 0
  face 0 2 1 0
  face 4 5 6 0
  face 4 6 7 0
  face 0 4 7 0
  face 0 7 3 0
  face 1 2 6 0
  face 1 6 5 0
  face 0 1 5 0
  face 0 5 4 0
  face 3 7 6 0
  face 3 6 2 0
end
)";

// A square picture of a dark disc whose alpha falls off from the middle: the blob shadow and
// the plaque. Outside the disc it is black, the colour key of the software drawers, so the software
// pictures are dark grey inside; the 3D device's shadow ("ombreH.tga") blends by alpha alone and
// is black throughout, as a shadow is.
std::string RadialTga(uint16_t size, uint8_t grey) {
  const std::vector<uint8_t> bytes = tgawrite::WriteTga(tgawrite::RadialDisc(size, grey));
  return std::string(bytes.begin(), bytes.end());
}

class RenderAdapterTest : public WorldDiskTest {
 protected:
  void SetUp() override {
    WorldDiskTest::SetUp();
    // The portable routines, whatever the host's processor.
    savedFeatures = Vexagen::CpuFeatures;
    Vexagen::CpuFeatures = 0;
    SetDecorServices(&settings);
    ResetDisplayGlobals();
    ResetRasterContext();
    ScreenWidth = int32_t(kWidth);
    ScreenHeight = int32_t(kHeight);
    ScreenPixelFormat = CPixelFormat(PFID_R5G6B5);
    KeyedTexturePixelFormat = CPixelFormat(PFID_A1R5G5B5);
    AlphaTexturePixelFormat = CPixelFormat(PFID_A4R4G4B4);
    SoftwareRendering = true;
    meshsoft::RegisterSoftDrawers();
    if (onDevice) OpenReferenceDisplay();

    Put(0, "OBJETS/events.txt", "\"#EVENT\"\n\"default\"\n");
    Put(0, "OBJETS/Entite.cfg",
        "SCRIPT_ENTITE base vide\n[Path]\nID 0\nMesh \"MESH\\\"\nAnim \"ANIM\\\"\n"
        "Texture \"MESH\\\"\nAuto \"AUT\\\"\nProgram \"PROG\\\"\nSound \"SONS\\\"\n"
        "Icon \"ICONES\\\"\nEffet \"EFFETS\\\"\n[Config]\nID 0\nUnit 10\n[end]\n");
    for (const char* name : {"ombre.tga", "Plak_ST.tga"})
      Put(0, std::string("OBJETS/MESH/") + name, RadialTga(32, 40));
    Put(0, "OBJETS/MESH/ombreH.tga", RadialTga(32, 0));
    Put(0, "SDC/Q001.sdc", kQuest);
    Put(0, "DECOR/Hall.db", dbtool::WriteDb(dbtool::ParseDbText(kHall)));
    // The wall: the left half of the screen at depth 200 in "NEAR", everything far in "FAR".
    for (const char* name : {"NEAR", "FAR"}) {
      zbf3tool::DepthImage depth = warpfiles::Depth(kWidth, kHeight, {0, -300, 0}, {0, 0, 400});
      for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
          depth.pixels[y * kWidth + x] =
              std::string(name) == "NEAR" && x < kWidth / 2 ? 1.0f / 200.0f : 1.0f / 5000.0f;
      Put(0, std::string("WARPS/") + name + ".zbf3", warpfiles::Str(warpfiles::Zbf3(depth)));
      Put(0, std::string("WARPS/") + name + ".tgp",
          warpfiles::Str(warpfiles::Tgp(kWidth, kHeight)));
    }

    engine = std::make_unique<CGEngine>(
        "SDC\\", "DECOR\\", "OBJETS\\", "WARPS\\", "SON\\", "events.txt", 1, 128, false, false, 0,
        false,
        CGEngineServices{
            nullptr,
            [](CObjMan* owner, const char* folder) -> IFXMan* { return new CFXMan(owner, folder); },
            MakeGRenderFactory(),
            {},
            {}});
    ASSERT_TRUE(engine->Init()) << trace->Take();
    ASSERT_TRUE(engine->DecMan()->NewQuete(1, true)) << trace->Take();
    adapter = dynamic_cast<CGRenderAdapter*>(engine->Render());
    ASSERT_NE(adapter, nullptr);
    // In software mode the recording device shows that nothing calls a device; on the display's
    // device the renderer draws with the device the display opened.
    if (!onDevice) adapter->Renderer().SetDevice(&device);
    adapter->Renderer().m_RasterState.SetCpuClass(0);

    // A green box of side 100 standing on the floor 400 ahead, across the wall's edge (green, with
    // the top bit clear, is a colour the background's pixels never take).
    CImage& texels = onDevice ? static_cast<CImage&>(texture.surface) : texture.image;
    if (onDevice)
      texture.surface.Initialize(4, 4, CPixelFormat(PFID_R5G6B5), Vexagen::DDS_TEXTURE);
    else
      texture.image.Create(4, 4, CPixelFormat(PFID_R5G6B5), 0, 1);
    texels.Lock(IMAGE_LOCK_WRITE, 0);
    for (uint32_t i = 0; i < 16; ++i) std::memcpy(texels.PixelAddress(i % 4, i / 4), &kGreen, 2);
    texels.UnlockAll();
    material.diffuse = {1, 1, 1, 1};
    material.texture = &texture;
    const std::string cube = dbtool::WriteDb(dbtool::ParseDbText(kCube));
    CDbFile db;
    db.Read(cube.data(), cube.size());
    ASSERT_TRUE(mesh.Build(db.meshes.at("M"), CMesh::kBuildRender));
    mesh.materials = {&material};
    type = std::make_unique<CObjet>("box", 1);
    CFrame spawn;
    spawn.SetPosition(RootFrame, CVector(0, 0, 400));
    box = new CEntite(engine->DecMan(), "box", "objet", 5, type.get(), nullptr, kPlace, kModule,
                      spawn, 100, 0.0f, 0.0f, 0.0f, -1, 1, 0, kAdapterGrey, kAdapterGrey);
    box->m_bValid = true;
    box->m_bActive = true;
    box->m_MeshSet.AddElement("B", nullptr, CVector(0, -50, 0), CQuaternion(), 50.0f).mesh = &mesh;
    box->m_MeshSet.SetPosition(RootFrame, CVector(0, 0, 400));
    box->GetFrame()->SetPosition(RootFrame, CVector(0, 0, 400));
    for (int k = 0; k < 4; ++k) {
      const float sx = k == 1 || k == 2 ? 1.0f : -1.0f, sz = k < 2 ? 1.0f : -1.0f;
      box->m_ShadowQuad[k] = CVector(90.0f * sx, 0.0f, 90.0f * sz);
    }
    engine->ObjMan()->AddToList(0, box);
  }
  void TearDown() override {
    Vexagen::CpuFeatures = savedFeatures;
    engine.reset();
    type.reset();
    texture.surface.Release();
    SetDecorServices(nullptr);
    ResetDisplayGlobals();
    if (onDevice) {
      Vexagen::CDirectDraw::ForgetDrivers();
      platform::ResetWindows();
      platform::ResetDisplaySystem(platform::DefaultDisplayConfig());
    }
    ResetRasterContext();
    WorldDiskTest::TearDown();
  }
  // The display opened at 800 x 600 with the reference 3D device and its z-buffer, the device's
  // mesh drawers registered, as the program does when a 3D device is there.
  void OpenReferenceDisplay() {
    platform::DisplayConfig config = platform::DefaultDisplayConfig(true, true);
    config.referenceDevice = true;
    ResetDisplayGlobals();
    Vexagen::CDirectDraw::ForgetDrivers();
    platform::ResetDisplaySystem(config);
    platform::SetDisplayBackend(nullptr);
    ASSERT_TRUE(EnumDisplayDrivers());
    ASSERT_TRUE(
        OpenDisplay("display", int32_t(kWidth), int32_t(kHeight), true, "render", DISPLAY_MODE_3D));
    ASSERT_FALSE(SoftwareRendering);
    ASSERT_NE(Vexagen::D3DDeviceInterface, nullptr);
    ASSERT_EQ(Vexagen::ZBuffer.Format().BytesPerPixel(), 2u);
    meshd3d::RegisterD3DDrawers();
  }
  // One frame over the named background, from above and in front of the box. On the device the
  // frame is drawn into the display's back buffer; its z-buffer is filled from the background's
  // depth, or, with clearDepth, cleared to the farthest depth and left so.
  std::vector<uint16_t> Frame(const char* background, bool clearDepth = false) {
    CGCamera camera("C01", CVector(0, -300, 0), CQuaternion(CVector(1, 0, 0), -0.6435f), kModule);
    EXPECT_TRUE(engine->WarpMan()->SetWarp(background, camera.m_Camera));
    std::vector<uint16_t> pixels(size_t(kWidth) * kHeight, 0);
    if (!onDevice) {
      CMemoryImage target;
      target.Attach(kWidth, kHeight, ScreenPixelFormat, pixels.data());
      engine->Render()->Render(camera, target, nullptr, 0);
      return pixels;
    }
    if (clearDepth) Fill(Vexagen::ZBuffer, 0xFFFF);
    engine->Render()->Render(camera, Vexagen::BackBuffer, clearDepth ? nullptr : &Vexagen::ZBuffer,
                             0);
    return Read(Vexagen::BackBuffer);
  }
  static void Fill(CImage& image, uint16_t value) {
    CImageLockScope lock(image, IMAGE_LOCK_WRITE);
    for (uint32_t y = 0; y < image.Height(); ++y)
      for (uint32_t x = 0; x < image.Width(); ++x) std::memcpy(image.PixelAddress(x, y), &value, 2);
  }
  static std::vector<uint16_t> Read(CImage& image) {
    std::vector<uint16_t> out(size_t(image.Width()) * image.Height());
    CImageLockScope lock(image, IMAGE_LOCK_READ);
    for (uint32_t y = 0; y < image.Height(); ++y)
      for (uint32_t x = 0; x < image.Width(); ++x)
        std::memcpy(&out[size_t(y) * image.Width() + x], image.PixelAddress(x, y), 2);
    return out;
  }
  static int Luma(uint16_t p) { return ((p >> 11) & 31) * 2 + ((p >> 5) & 63) + (p & 31) * 2; }

  static constexpr uint16_t kGreen = 0x07E0;
  bool onDevice = false;  // set by the device fixture before SetUp
  testsupport::QuietPlatform quietDisplay;
  uint32_t savedFeatures = 0;
  NoSettings settings;
  platform::RecordingDevice device{nullptr, {}};
  CTexture texture;
  CMaterial material;
  CMesh mesh;
  std::unique_ptr<CObjet> type;
  CEntite* box = nullptr;  // owned by the object manager
  std::unique_ptr<CGEngine> engine;
  CGRenderAdapter* adapter = nullptr;
};

TEST_F(RenderAdapterTest,
       TheEngineFrameHidesTheBoxWhereTheWallIsNearerAndShowsItsShadowWithNoDevice) {
  box->m_bVisible = false;
  const std::vector<uint16_t> background = Frame("NEAR");
  EXPECT_EQ(Frame("FAR"), background);  // the same picture behind both depths
  box->m_bVisible = true;
  box->m_bCastsShadow = false;
  const std::vector<uint16_t> alone = Frame("FAR");
  const std::vector<uint16_t> frame = Frame("NEAR");
  size_t boxPixels = 0, shown = 0;
  int32_t boxBottom = -1;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const size_t i = size_t(y) * kWidth + x;
      if (alone[i] == background[i]) {
        ASSERT_EQ(frame[i], background[i]) << x << "," << y;
        continue;
      }
      ++boxPixels;
      boxBottom = std::max(boxBottom, int32_t(y));
      if (x < kWidth / 2) {
        ASSERT_EQ(frame[i], background[i]) << x << "," << y;
      } else {
        ASSERT_EQ(frame[i], alone[i]) << x << "," << y;
        ++shown;
      }
    }
  // The box stands across the wall's edge: part of it hidden, part shown.
  EXPECT_GT(shown, 200u);
  EXPECT_GT(boxPixels, shown + 200u);

  // Its blob shadow only darkens, and reaches below the box's lowest pixel: the floor in front.
  box->m_bCastsShadow = true;
  const std::vector<uint16_t> shadowed = Frame("FAR");
  size_t darker = 0, belowBox = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const size_t i = size_t(y) * kWidth + x;
      if (shadowed[i] == alone[i]) continue;
      ASSERT_LT(Luma(shadowed[i]), Luma(alone[i])) << x << "," << y;
      ++darker;
      belowBox += int32_t(y) > boxBottom;
    }
  EXPECT_GT(darker, 100u);
  EXPECT_GT(belowBox, 10u);
  EXPECT_TRUE(device.Calls().empty());
}

TEST_F(RenderAdapterTest, AlphaRectanglesGoThroughTheEngineAndDarkenOnlyTheirArea) {
  box->m_bVisible = false;
  const std::vector<uint16_t> background = Frame("FAR");
  engine->AddAlphaRect(7, CRect(100, 50, 299, 149), 300);
  engine->AddAlphaRect(8, CRect(400, 50, 599, 149), -5);
  CRect rect;
  ASSERT_TRUE(engine->GetAlphaRect(7, rect));
  EXPECT_EQ(rect, CRect(100, 50, 299, 149));
  EXPECT_FALSE(engine->GetAlphaRect(9, rect));
  const std::vector<uint16_t> frame = Frame("FAR");
  size_t changed = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const size_t i = size_t(y) * kWidth + x;
      const bool inside = x >= 100 && x <= 299 && y >= 50 && y <= 149;
      if (!inside) {
        ASSERT_EQ(frame[i], background[i]) << x << "," << y;
        continue;
      }
      ASSERT_LE(Luma(frame[i]), Luma(background[i])) << x << "," << y;
      changed += frame[i] != background[i];
    }
  EXPECT_GT(changed, 200u * 100u / 4);
  EXPECT_TRUE(device.Calls().empty());

  // Removed, the rectangle leaves the frame as it was; a second removal warns.
  EXPECT_TRUE(engine->RemAlphaRect(7));
  EXPECT_TRUE(engine->RemAlphaRect(8));
  EXPECT_EQ(Frame("FAR"), background);
  trace->Take();
  EXPECT_FALSE(engine->RemAlphaRect(7));
  EXPECT_NE(trace->Take().find("CRender::RemAlphaRect (7)"), std::string::npos);
}

TEST_F(RenderAdapterTest, TheViewRectangleAndDepthFormatComeFromTheRenderer) {
  int32_t x, y, w, h;
  engine->GetViewRect(x, y, w, h);
  EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{0, 0, 800, 600}));
  engine->SetViewRect(10, 20, 100, 50);
  engine->GetViewRect(x, y, w, h);
  EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{10, 20, 100, 50}));
  EXPECT_EQ(adapter->DepthFormat(), adapter->Renderer().DepthFormat());
  EXPECT_EQ(TheRender, adapter);
  EXPECT_EQ(TheSceneRender, &adapter->Renderer());
}

// The same place drawn on the display's reference 3D device: the background's depth goes into
// the device's z-buffer and the device's depth test hides the box.
class RenderAdapterDeviceTest : public RenderAdapterTest {
 protected:
  RenderAdapterDeviceTest() { onDevice = true; }
};

TEST_F(RenderAdapterDeviceTest, TheDeviceHidesTheBoxWhereTheWallsDepthIsNearerThanTheBoxs) {
  box->m_bVisible = false;
  const std::vector<uint16_t> background = Frame("NEAR");
  const std::vector<uint16_t> wall = Read(Vexagen::ZBuffer);
  EXPECT_EQ(Frame("FAR"), background);  // the same picture behind both depths
  // The box alone over a cleared z-buffer leaves its own depth wherever it is drawn.
  box->m_bVisible = true;
  box->m_bCastsShadow = false;
  const std::vector<uint16_t> alone = Frame("FAR", true);
  const std::vector<uint16_t> boxDepth = Read(Vexagen::ZBuffer);
  const std::vector<uint16_t> frame = Frame("NEAR");
  size_t boxPixels = 0, hidden = 0, shown = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const size_t i = size_t(y) * kWidth + x;
      if (boxDepth[i] == 0xFFFF) {
        ASSERT_EQ(frame[i], background[i]) << x << "," << y;
        continue;
      }
      ASSERT_NE(alone[i], background[i]) << "box pixel " << x << "," << y;
      ++boxPixels;
      // One d16 step from equal either answer is right.
      if (std::abs(int32_t(boxDepth[i]) - int32_t(wall[i])) <= 1) continue;
      if (boxDepth[i] > wall[i]) {
        ASSERT_EQ(frame[i], background[i]) << x << "," << y;
        ++hidden;
      } else {
        ASSERT_EQ(frame[i], alone[i]) << x << "," << y;
        ++shown;
      }
    }
  // The box stands across the wall's edge: part of it hidden, part shown.
  EXPECT_GT(hidden, 200u);
  EXPECT_GT(shown, 200u);
  EXPECT_GE(boxPixels, hidden + shown);
  auto* device3D = dynamic_cast<platform::ReferenceDevice*>(Vexagen::D3DDeviceInterface.get());
  ASSERT_NE(device3D, nullptr);
  EXPECT_TRUE(device3D->Faults().empty());
}

// The floor around the box: the shadow only darkens it, and reaches below the box's lowest pixel.
// (The box's own pixels are left out: drawn after the plaques, they show the box.)
TEST_F(RenderAdapterDeviceTest, TheBlobShadowDarkensOnlyTheFloorBeneathTheBox) {
  box->m_bVisible = false;
  const std::vector<uint16_t> background = Frame("FAR");
  box->m_bVisible = true;
  box->m_bCastsShadow = false;
  const std::vector<uint16_t> alone = Frame("FAR");
  int32_t boxBottom = -1;
  for (size_t i = 0; i < alone.size(); ++i)
    if (alone[i] != background[i]) boxBottom = std::max(boxBottom, int32_t(i / kWidth));
  ASSERT_GT(boxBottom, 0);
  box->m_bCastsShadow = true;
  const std::vector<uint16_t> shadowed = Frame("FAR");
  size_t darker = 0, belowBox = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const size_t i = size_t(y) * kWidth + x;
      if (alone[i] != background[i] || shadowed[i] == alone[i]) continue;
      ASSERT_LT(Luma(shadowed[i]), Luma(alone[i])) << x << "," << y;
      ++darker;
      belowBox += int32_t(y) > boxBottom;
    }
  EXPECT_GT(darker, 100u);
  EXPECT_GT(belowBox, 10u);
}

TEST_F(RenderAdapterDeviceTest, AnAlphaRectangleDarkensItsAreaByItsLevel) {
  box->m_bVisible = false;
  const std::vector<uint16_t> background = Frame("FAR");
  auto framed = [&](int32_t level) {
    engine->AddAlphaRect(7, CRect(100, 50, 299, 149), level);
    std::vector<uint16_t> frame = Frame("FAR");
    EXPECT_TRUE(engine->RemAlphaRect(7));
    return frame;
  };
  const std::vector<uint16_t> light = framed(100), dark = framed(300), none = framed(-5);
  EXPECT_EQ(none, background);
  size_t changed = 0, darkerThanLight = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const size_t i = size_t(y) * kWidth + x;
      if (x < 100 || x > 299 || y < 50 || y > 149) {
        ASSERT_EQ(light[i], background[i]) << x << "," << y;
        ASSERT_EQ(dark[i], background[i]) << x << "," << y;
        continue;
      }
      ASSERT_LE(Luma(light[i]), Luma(background[i])) << x << "," << y;
      ASSERT_LE(Luma(dark[i]), Luma(light[i])) << x << "," << y;
      changed += dark[i] != background[i];
      darkerThanLight += Luma(dark[i]) < Luma(light[i]);
    }
  EXPECT_GT(changed, 200u * 100u / 4);
  EXPECT_GT(darkerThanLight, 200u * 100u / 8);
  EXPECT_EQ(Frame("FAR"), background);
}

// ---------------------------------------------------------------------------------------------
// Effects. An effect writes the override records of the entity it runs on (flags word, colour,
// transparency; of one element, or of every element) between its Start and its Stop, which mark
// and unmark the entity; while it is marked the frame draws each element with its record, and
// once unmarked with its own materials again. The box here has two elements, "B" and, to its
// right, "C".

// A pixel's channels, 0 to 1.
struct Rgb {
  float r, g, b;
};
Rgb Channels(uint16_t p) {
  return {float((p >> 11) & 31) / 31.0f, float((p >> 5) & 63) / 63.0f, float(p & 31) / 31.0f};
}

// A texel of distinct channels, low enough that the additive sums seldom clip.
constexpr uint16_t kTexel = (12 << 11) | (24 << 5) | 6;
const CColor kColour{0.5f, 1.0f, 0.25f, 0.58333f};
const CColor kOtherColour{1.0f, 0.25f, 0.5f, 0.58333f};

struct RecordRow {
  const char* name;
  uint32_t flags;
  float transparency;
  bool every;              // the every-element forms
  bool thenColour;         // then another colour alone, as a running effect's step writes it
  float thenTransparency;  // then a transparency alone, when not negative
};

// The five transparency types' words and values, then the colour and the transparency alone.
const RecordRow kRecordRows[] = {
    {"additive", 0x1000002, 0.0f, false, false, -1.0f},
    {"additive_variable", 0x3000002, 0.0f, false, false, -1.0f},
    {"variable", 0x3000000, 0.25f, false, false, -1.0f},
    {"substractive", 0x1000004, 0.0f, false, false, -1.0f},
    {"substractive_variable", 0x3000004, 0.0f, false, false, -1.0f},
    {"colour alone", 0x3000002, 0.0f, false, true, -1.0f},
    {"transparency alone", 0x3000000, 0.25f, false, false, 0.5f},
    {"every element, additive_variable", 0x3000002, 0.0f, true, false, -1.0f},
    {"every element, substractive_variable", 0x3000004, 0.0f, true, false, -1.0f},
    {"every element, variable", 0x3000000, 0.25f, true, false, -1.0f},
    {"every element, colour alone", 0x3000004, 0.0f, true, true, -1.0f},
};

class EffectRecordTest : public RenderAdapterTest {
 protected:
  void SetUp() override {
    RenderAdapterTest::SetUp();
    CImage& texels = onDevice ? static_cast<CImage&>(texture.surface) : texture.image;
    texels.Lock(IMAGE_LOCK_WRITE, 0);
    for (uint32_t i = 0; i < 16; ++i) std::memcpy(texels.PixelAddress(i % 4, i / 4), &kTexel, 2);
    texels.UnlockAll();
    // Half grey: the weights of the software drawing's translucent pass.
    material.diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
    second = material;
    secondMesh = mesh;
    secondMesh.materials = {&second};
    box->m_MeshSet.AddElement("C", nullptr, CVector(150, -50, 0), CQuaternion(), 50.0f).mesh =
        &secondMesh;
    // The type's two counted elements, their materials as loaded, and the entity's records.
    type->m_SavedMaterials = std::make_unique<CNodeList[]>(2);
    for (auto& element : box->m_MeshSet.elements) {
      const size_t k = type->m_Elements.size();
      type->m_Elements.push_back(element.get());
      type->m_SavedMaterials[k].Insert(
          new CSavedMaterial("A", 0, material.flags, material.specular, 0.0f, 127));
    }
    type->m_nElements = 2;
    box->m_ElementMaterials.assign(2, CElementMaterial{material.flags, material.specular, 0.0f});
    box->m_TextureOffsets.assign(2, {0.0f, 0.0f});
    box->m_bCastsShadow = false;
  }
  // What a pixel of background b under an element whose own picture is l shows with the record.
  Rgb Expected(const RecordRow& row, Rgb b, Rgb l, const CColor& c, float transparency) const {
    const bool variable = row.flags & 0x2000000;
    // The device modulates the texture by the blend colour, twice when it can; the software
    // drawing weighs the texture by twice the colour.
    const bool modulate2x = adapter->Renderer().m_DrawState.m_nCaps & DRAWCAPS_MODULATE2X;
    const float twice = !onDevice || modulate2x ? 2.0f : 1.0f;
    const Rgb t = Channels(kTexel);
    const float ts[3] = {t.r, t.g, t.b}, bs[3] = {b.r, b.g, b.b}, ls[3] = {l.r, l.g, l.b};
    const float cs[3] = {c.r, c.g, c.b};
    float out[3];
    for (int i = 0; i < 3; ++i) {
      const float s = std::min(variable ? ts[i] * cs[i] * twice : ts[i], 1.0f);
      if (row.flags & 2) {
        out[i] = std::min(bs[i] + s, 1.0f);
      } else if (row.flags & 4) {
        // The device multiplies the background by one minus the source; the software drawing
        // takes the source from it.
        out[i] = onDevice ? bs[i] * (1.0f - s) : std::max(bs[i] - s, 0.0f);
      } else {
        // Translucent, drawn after the rest: on the device with the opacity 1 - transparency; in
        // software weighted by the material's colour (grey 0.5), whatever the transparency.
        const float a = onDevice ? 1.0f - transparency : 0.5f;
        out[i] = a * ls[i] + (1.0f - a) * bs[i];
      }
    }
    return {out[0], out[1], out[2]};
  }
  void Table();

  CMaterial second;
  CMesh secondMesh;
};

void EffectRecordTest::Table() {
  box->m_bVisible = false;
  const std::vector<uint16_t> background = Frame("FAR");
  box->m_bVisible = true;
  const std::vector<uint16_t> own = Frame("FAR");
  // Which element each pixel shows: "B" is what is drawn without "C"'s mesh.
  box->m_MeshSet.elements[1]->mesh = nullptr;
  const std::vector<uint16_t> onlyB = Frame("FAR");
  box->m_MeshSet.elements[1]->mesh = &secondMesh;
  std::vector<int> element(own.size(), -1);
  size_t counts[2] = {0, 0};
  for (size_t i = 0; i < own.size(); ++i) {
    if (own[i] == background[i]) continue;
    element[i] = onlyB[i] != background[i] ? 0 : 1;
    ++counts[element[i]];
  }
  ASSERT_GT(counts[0], 500u);
  ASSERT_GT(counts[1], 500u);
  const std::vector<CElementMaterial> loaded = box->m_ElementMaterials;

  for (const RecordRow& row : kRecordRows) {
    SCOPED_TRACE(row.name);
    box->m_ElementMaterials = loaded;
    CColor colour = kColour;
    float transparency = row.transparency;
    // In the order of a transparency's Apply.
    auto write = [&] {
      if (row.every) {
        box->SetAllElementsColour(colour);
        box->SetAllElementsFlags(row.flags);
        box->SetAllElementsTransparency(transparency);
      } else {
        box->SetElementColour(0, colour);
        box->SetElementFlags(0, row.flags);
        box->SetElementTransparency(0, transparency);
      }
    };
    // Records on an entity that no effect marks are not drawn.
    write();
    ASSERT_EQ(Frame("FAR"), own);
    // The effect's Start marks the entity; its steps write the records.
    box->SetAccessLink(1);
    write();
    if (row.thenColour) {
      colour = kOtherColour;
      if (row.every)
        box->SetAllElementsColour(colour);
      else
        box->SetElementColour(0, colour);
    }
    if (row.thenTransparency >= 0.0f) {
      transparency = row.thenTransparency;
      box->SetElementTransparency(0, transparency);
    }
    const std::vector<uint16_t> frame = Frame("FAR");
    size_t near[2] = {0, 0}, same[2] = {0, 0};
    for (size_t i = 0; i < frame.size(); ++i) {
      const int e = element[i];
      if (e < 0) {
        ASSERT_EQ(frame[i], background[i]) << i % kWidth << "," << i / kWidth;
        continue;
      }
      same[e] += frame[i] == own[i];
      const Rgb want =
          Expected(row, Channels(background[i]), Channels(own[i]), colour, transparency);
      const Rgb got = Channels(frame[i]);
      near[e] += std::abs(got.r - want.r) <= 0.08f && std::abs(got.g - want.g) <= 0.08f &&
                 std::abs(got.b - want.b) <= 0.08f;
    }
    // Drawn with the record (the edges aside); an element the record does not reach keeps its
    // own picture.
    EXPECT_GE(near[0], counts[0] * 95 / 100) << near[0] << " of " << counts[0];
    EXPECT_LT(same[0], counts[0] / 2);
    if (row.every) {
      EXPECT_GE(near[1], counts[1] * 95 / 100) << near[1] << " of " << counts[1];
      EXPECT_LT(same[1], counts[1] / 2);
    } else {
      EXPECT_EQ(same[1], counts[1]);
    }
    // The effect's Stop unmarks it: its own materials again, exactly.
    box->ClearAccessLink();
    EXPECT_EQ(Frame("FAR"), own);
  }
}

TEST_F(EffectRecordTest, EachRecordIsDrawnWhileMarkedAndTheOwnMaterialsComeBackAfter) { Table(); }

class EffectRecordDeviceTest : public EffectRecordTest {
 protected:
  EffectRecordDeviceTest() { onDevice = true; }
};

TEST_F(EffectRecordDeviceTest, EachRecordIsDrawnWhileMarkedAndTheOwnMaterialsComeBackAfter) {
  Table();
}

// Shadow and plate textures without alpha are colour-keyed on the device: the renderer loads them
// in the keyed texture format, their black (the key) clear and every other colour opaque, so the
// key colour never shows.
TEST_F(RenderAdapterDeviceTest, KeyedShadowAndPlateTexturesWithoutAlphaLeaveTheirKeyClear) {
  // Black cells top left and bottom right, grey ones between: 24-bit, no alpha.
  const std::vector<uint8_t> cells =
      tgawrite::WriteTga(tgawrite::ColourCells(8, 8, 2, 2, {0x000000, 0x808080, 0x808080, 0}));
  for (const char* name : {"ombreH.tga", "Plak_ST.tga"})
    Put(0, std::string("OBJETS/MESH/") + name, std::string(cells.begin(), cells.end()));
  CRender& render = adapter->Renderer();
  render.SetShadowType(1, 128, 128);  // loads both again
  for (CTextureEntry* entry : {&render.m_ShadowTexture, &render.m_PlaqueTexture}) {
    SCOPED_TRACE(entry->name);
    CImage& surface = entry->texture.surface;
    ASSERT_TRUE(surface.Format() == KeyedTexturePixelFormat);
    CImageLockScope lock(surface, IMAGE_LOCK_READ);
    uint16_t black = 0, grey = 0;
    std::memcpy(&black, surface.PixelAddress(0, 0), 2);
    std::memcpy(&grey, surface.PixelAddress(7, 0), 2);
    EXPECT_EQ(black & 0x8000, 0);
    EXPECT_NE(grey & 0x8000, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Effect elements through the program's own effect manager: an element defined "nozbuffer" is
// drawn over the wall that hides an element without it. Both are a block of side 100 on the
// floor where the box stands (the box itself hidden), across the wall's edge.
std::string BlockScene() {
  std::string text =
      "version 11\nmaterial \"braise\"\n  ambient 0xFFFF00FF\n  diffuse 0xFFFF00FF\n"
      "  emissive 0xFFFF00FF\nend\nmesh \"bloc\"\n  materials \"braise\"\n";
  for (int v = 0; v < 8; ++v)
    text += "  vertex " + std::to_string(v & 1 ? 50 : -50) + " " +
            std::to_string(v & 2 ? 0 : -100) + " " + std::to_string(v & 4 ? 50 : -50) + "\n";
  // The cube's faces, each square as two triangles.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    text += "  face " + std::to_string(q[0]) + " " + std::to_string(q[1]) + " " +
            std::to_string(q[2]) + " 0\n";
    text += "  face " + std::to_string(q[0]) + " " + std::to_string(q[2]) + " " +
            std::to_string(q[3]) + " 0\n";
  }
  return text +
         "end\nframe \"coeur\"\n  mesh \"bloc\"\nend\n"
         "animation \"coeur\"\n  word 30\n  poskey 0 0 0 0\n  poskey 30 0 0 0\nend\n";
}

TEST_F(RenderAdapterDeviceTest, ANozbufferEffectElementShowsThroughTheWallThatHidesTheOther) {
  const std::string scene = dbtool::WriteDb(dbtool::ParseDbText(BlockScene()));
  Put(0, "OBJETS/EFFETS/MESH/braise.db", scene);
  Put(0, "OBJETS/EFFETS/ANIM/braise.db", scene);
  Put(0, "OBJETS/EFFETS/fxauto.cfg",
      "SCRIPT_ENTITE\n[Path]\nID 0\nMesh \"MESH\\\"\nAnim \"ANIM\\\"\nTexture \"MESH\\\"\n"
      "[end]\n");
  // A texture scroll (the block has no texture) that keeps the element running.
  Put(0, "OBJETS/EFFETS/lueur.ses",
      "MAPPING = { defile : NumberOfTextures = 4 Duree = 30 SizeX = 256 SizeY = 64 "
      "SizeTextureX = 64 SizeTextureY = 64 }\nmain : braise coeur { loop() { defile(30); }; }\n");
  Put(0, "OBJETS/EFFETS/devant.eff", "effet devant\nAUTONOME\nbraise x_devant lueur nozbuffer\n");
  Put(0, "OBJETS/EFFETS/derriere.eff", "effet derriere\nAUTONOME\nbraise x_derriere lueur\n");
  IFXMan* fx = engine->ObjMan()->m_pFXMan;
  ASSERT_NE(fx, nullptr);
  box->m_bVisible = false;
  const std::vector<uint16_t> background = Frame("NEAR");
  // Pixels of the frame that differ from the background, left (the wall nearer) and right.
  struct Shown {
    size_t left = 0, right = 0;
  };
  auto frameWith = [&](int32_t id, const char* effect) {
    fx->DefineInstance(id, effect, 0, 100, 0);
    EXPECT_TRUE(fx->LoadFX(id, box, kPlace, false)) << trace->Take();
    EXPECT_TRUE(fx->StartFX(id));
    const std::vector<uint16_t> frame = Frame("NEAR");
    EXPECT_TRUE(fx->ReleaseFX(id));
    Shown shown;
    for (size_t i = 0; i < frame.size(); ++i)
      if (frame[i] != background[i]) (i % kWidth < kWidth / 2 ? shown.left : shown.right)++;
    return shown;
  };
  const Shown over = frameWith(60, "devant"), tested = frameWith(61, "derriere");
  EXPECT_GT(over.right, 500u);
  EXPECT_GT(tested.right, 500u);
  EXPECT_GT(over.left, 500u);  // over the wall
  EXPECT_EQ(tested.left, 0u);  // behind it
  EXPECT_EQ(Frame("NEAR"), background);
}

}  // namespace
