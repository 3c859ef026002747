// The background maker: a scene drawn from its camera agrees with the depth the engine loads
// from the files, the files round-trip through the dump, given pictures and depths pack the
// same way, and the command refuses what it cannot make.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "DbText.h"
#include "DbWriter.h"
#include "DiskFixture.h"
#include "TestSupport.h"
#include "bgbake/BgBake.h"
#include "bgbake/BgBakeCommand.h"
#include "common/Log.h"
#include "geometry3d/DbFile.h"
#include "image/Tga.h"
#include "platform/Processor.h"
#include "platform/sprites/SpriteLibrary.h"
#include "render/ShadeMap.h"
#include "render/SprLib.h"
#include "render/Sprite.h"
#include "render/Warp.h"
#include "zbf3/Zbf3Tool.h"

namespace {

// Seen from the origin looking along +Z (a 60-degree camera): a grey wall 1000 ahead that
// leaves the picture's corners empty, a red crate at 500 on the right, and a camera trigger
// volume at 300 in the middle that is not part of the picture.
constexpr const char* kRoom = R"(version 11
material "Stone"
  diffuse 0xFF808080
end
material "Red"
  diffuse 0xFFFF0000
end
mesh "Wall"
  materials "Stone"
  vertex -400 -300 1000
  vertex 400 -300 1000
  vertex 400 300 1000
  vertex -400 300 1000
  face 0 1 2 0
  face 0 2 3 0
end
mesh "Box"
  materials "Red"
  vertex -50 -50 0
  vertex 50 -50 0
  vertex 50 50 0
  vertex -50 50 0
  face 0 1 2 0
  face 0 2 3 0
end
frame "Crate"
  mesh "Box"
  position 250 0 500
end
frame "Z01"
  mesh "Box"
  position 0 0 300
end
camera "C01"
  position 0 0 0
  fov 1.0471976
end
camera "Up"
  position 0 0 0
  rotation 0.38268343 0 0 0.92387953
  fov 1.0471976
end
)";

std::string DbBytes(const char* text) { return dbtool::WriteDb(dbtool::ParseDbText(text)); }

CDbFile Room() {
  const std::string bytes = DbBytes(kRoom);
  CDbFile db;
  db.Read(bytes.data(), bytes.size());
  return db;
}

bgbake::Background Bake(const char* camera = "C01", uint32_t width = 800, uint32_t height = 600) {
  bgbake::Background out;
  std::string error;
  bgbake::BakeOptions options;
  options.width = width;
  options.height = height;
  EXPECT_TRUE(bgbake::Bake(Room(), camera, options, out, error)) << error;
  return out;
}

// Where a view-space point lands on an 800 x 600 picture of a 60-degree camera.
int ScreenX(double x, double z) { return int(400.0 + x * 400.0 / std::tan(M_PI / 6) / z); }

TEST(BgBake, VolumeFramesAreKnownByTheirNames) {
  struct Case {
    const char* name;
    bool volume;
  } cases[] = {{"Z01", true},      {"z12_1", true},   {"T07", true},   {"t99", true},
               {"P012", true},     {"p001", true},    {"PP_03", true}, {"pp_14_salle", true},
               {"Z1", false},      {"T7", false},     {"P01", false},  {"Crate", false},
               {"COL_mur", false}, {"Pilier", false}, {"", false},     {"Zone", false}};
  for (const Case& c : cases) EXPECT_EQ(bgbake::IsVolumeFrame(c.name), c.volume) << c.name;
}

TEST(BgBake, TheSceneIsDrawnAsTheEngineWillPlaceItsCamera) {
  const bgbake::Background bg = Bake();
  EXPECT_EQ(bg.view.position, CVector(0, 0, 0));
  EXPECT_EQ(bg.view.target, CVector(0, 0, 1000));
  EXPECT_NEAR(bg.view.fov, 60.0f, 1e-4f);
  EXPECT_EQ(bg.view.width, 800u);
  auto at = [&](int x, int y) { return size_t(y) * 800 + size_t(x); };
  // The middle is the wall (the trigger volume in front of it is not drawn), the corners sky.
  EXPECT_NEAR(bg.depth[at(400, 300)], 0.001f, 1e-9f);
  EXPECT_EQ(bg.colours[at(400, 300)] & 0xFFFF, (bg.colours[at(400, 300)] >> 8) & 0xFFFF);  // grey
  EXPECT_EQ(bg.depth[at(2, 2)], 0.0f);
  EXPECT_EQ(bg.colours[at(2, 2)], 0u);
  // The crate, right of the middle (+X is to the right), lit red.
  const int crate = ScreenX(250, 500);
  EXPECT_NEAR(bg.depth[at(crate, 300)], 0.002f, 1e-8f);
  EXPECT_EQ(bg.colours[at(crate, 300)] & 0x00FFFF, 0u);
  EXPECT_GT(bg.colours[at(crate, 300)] >> 16, 0x80u);
  EXPECT_EQ(bg.depth[at(ScreenX(-250, 1000), 300)],
            bg.depth[at(400, 300)]);  // no crate on the left
  // The wall's top edge (y = -300, up since +Y points down) is above the middle.
  const int top = int(300.0 - 300.0 * 400.0 / std::tan(M_PI / 6) / 1000.0);
  EXPECT_EQ(bg.depth[at(400, top - 2)], 0.0f);
  EXPECT_GT(bg.depth[at(400, top + 2)], 0.0f);

  // A camera turned 45 degrees about X looks down toward +Y: its target follows.
  const bgbake::Background up = Bake("Up", 80, 60);
  EXPECT_NEAR(up.view.target.y, -707.1f, 0.1f);
  EXPECT_NEAR(up.view.target.z, 707.1f, 0.1f);
}

TEST(BgBake, FilesRoundTripThroughTheDumpAndGivenFilesPackTheSameWay) {
  const bgbake::Background bg = Bake("C01", 160, 120);
  bgbake::Files files;
  std::string error;
  ASSERT_TRUE(bgbake::MakeFiles(bg, true, true, files, error)) << error;
  ASSERT_EQ(files.files.size(), 4u);
  std::map<std::string, std::vector<uint8_t>> by;
  for (const auto& [ext, bytes] : files.files) by[ext] = bytes;

  bgbake::Dump packed, raw;
  ASSERT_TRUE(bgbake::DumpFiles(by[".tgp"], by[".zbf3"], false, packed, error)) << error;
  ASSERT_TRUE(bgbake::DumpFiles(by[".tgp"], by[".zbf#"], true, raw, error)) << error;
  EXPECT_EQ(packed.view, "position 0 0 0\ntarget 0 0 1000\nfov 60\nsize 160 120\n");
  EXPECT_EQ(raw.view, packed.view);
  EXPECT_EQ(packed.picture, raw.picture);
  // The picture comes back in r5g6b5 precision; the packed depth within its tolerance.
  CMipImage picture, palette;
  ASSERT_TRUE(LoadTga(packed.picture.data(), packed.picture.size(), picture, palette));
  ASSERT_EQ(picture.Width(), 160u);
  picture.Lock(IMAGE_LOCK_READ, 0);
  for (uint32_t y = 0; y < 120; y += 7)
    for (uint32_t x = 0; x < 160; x += 5) {
      uint32_t p = 0;
      std::memcpy(&p, picture.PixelAddress(int32_t(x), int32_t(y)), 3);
      ASSERT_EQ(bgbake::To565(p), bgbake::To565(bg.colours[y * 160 + x])) << x << "," << y;
    }
  picture.UnlockAll();
  uint32_t w = 0, h = 0;
  std::vector<uint16_t> a, b;
  ASSERT_TRUE(zbf3tool::ReadSampleTga(packed.depth, w, h, a, error)) << error;
  ASSERT_TRUE(zbf3tool::ReadSampleTga(raw.depth, w, h, b, error)) << error;
  ASSERT_EQ(a.size(), 160u * 120u);
  for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 10) << i;

  // The same picture and raw depth, given: the same packed files.
  bgbake::Files given;
  ASSERT_TRUE(bgbake::PackGiven(by[".tga"], by[".zbf#"], false, false, given, error)) << error;
  ASSERT_EQ(given.files.size(), 2u);
  EXPECT_EQ(given.files[0].second, by[".tgp"]);
  EXPECT_EQ(given.files[1].second, by[".zbf3"]);
  // Damaged inputs are refused with the part named.
  EXPECT_FALSE(bgbake::PackGiven({1, 2, 3}, by[".zbf#"], false, false, given, error));
  EXPECT_EQ(error.rfind("picture: ", 0), 0u) << error;
  EXPECT_FALSE(bgbake::PackGiven(by[".tga"], {1, 2, 3}, false, false, given, error));
  EXPECT_EQ(error.rfind("depth: ", 0), 0u) << error;
  EXPECT_FALSE(bgbake::DumpFiles({1, 2}, by[".zbf3"], false, packed, error));
  EXPECT_FALSE(bgbake::DumpFiles(by[".tgp"], {1, 2}, false, packed, error));
}

TEST(BgBake, TheCommandWritesTheFilesAndRefusesWhatItCannotMake) {
  testsupport::TempDir dir;
  dir.Write("room.db", DbBytes(kRoom));
  dir.Write("junk.db", "not a scene");
  const std::string room = dir / "room.db", out = dir / "r1";
  auto run = [](std::vector<std::string> args) { return bgbake::BgBakeCommand(args); };
  EXPECT_EQ(run({room, "C01", out, "--size", "80x60", "--raw"}), 0);
  for (const char* ext : {".tgp", ".zbf3", ".zbf#"})
    EXPECT_TRUE(std::filesystem::exists(out + ext)) << ext;
  EXPECT_FALSE(std::filesystem::exists(out + ".tga"));
  EXPECT_EQ(run({"--dump", out, dir / "back"}), 0);
  EXPECT_EQ(dir.Read("back/r1.view.txt"), "position 0 0 0\ntarget 0 0 1000\nfov 60\nsize 80 60\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "back/r1.depth.tga"));
  EXPECT_EQ(run({"--picture", dir / "back/r1.tga", "--depth", out + ".zbf#", dir / "again"}), 0);
  EXPECT_EQ(dir.Read("again.tgp"), dir.Read("r1.tgp"));
  EXPECT_EQ(dir.Read("again.zbf3"), dir.Read("r1.zbf3"));

  struct Refusal {
    std::vector<std::string> args;
    int code;
  } refusals[] = {
      {{room, "C09", dir / "x"}, 1},                     // no such camera
      {{dir / "junk.db", "C01", dir / "x"}, 1},          // not a scene
      {{room, "C01", dir / "x", "--size", "82x60"}, 1},  // not whole blocks
      {{room, "C01", dir / "x", "--size", "12"}, 2},
      {{room, "C01"}, 2},
      {{"--dump", out}, 2},
      {{"--dump", out, dir / "y", "--raw"}, 2},
      {{"--picture", "p.tga", dir / "x"}, 2},
      {{"--picture", "p.tga", "--depth", "d.zbf", room, "C01", dir / "x"}, 2},
      {{"--dump", dir / "nothing", dir / "y"}, 1},
  };
  for (const Refusal& r : refusals) {
    std::string line;
    for (const std::string& a : r.args) line += a + " ";
    EXPECT_EQ(run(r.args), r.code) << line;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "x.tgp"));
  EXPECT_FALSE(std::filesystem::exists(dir / "y"));
}

// A floor 400 x 400 in its own x-y plane, laid on the world's y = 0 plane by its frame (local
// (x, y, 0) lands on world (x, 0, -y)), the shadow lamp 1000 above its middle (up is -y), a
// crate of side 40 whose centre stands 100 above world (100, 0, 100), a camera trigger volume as
// high above (-100, 0, 100) and a collision wall block above (-100, 0, -100): only the crate
// casts shade.
constexpr const char* kShadeRoom = R"(version 11
mesh "Cube"
  vertex -20 -20 -20
  vertex 20 -20 -20
  vertex 20 20 -20
  vertex -20 20 -20
  vertex -20 -20 20
  vertex 20 -20 20
  vertex 20 20 20
  vertex -20 20 20
  face 0 1 2
  face 0 2 3
  face 4 5 6
  face 4 6 7
  face 0 1 5
  face 0 5 4
  face 3 2 6
  face 3 6 7
  face 0 3 7
  face 0 7 4
  face 1 2 6
  face 1 6 5
end
mesh "COL_mur"
  vertex -20 -20 -20
  vertex 20 -20 -20
  vertex 20 -20 20
  vertex -20 -20 20
  face 0 1 2
  face 0 2 3
end
mesh "COL_sol"
  vertex -200 -200 0
  vertex 200 -200 0
  vertex 200 200 0
  vertex -200 200 0
  face 0 1 2
  face 0 2 3
end
frame "COL_mur"
  mesh "COL_mur"
  position -100 -100 -100
end
frame "COL_sol"
  mesh "COL_sol"
  rotation -0.70710677 0 0 0.70710677
end
frame "Crate"
  mesh "Cube"
  position 100 -100 100
end
frame "Z01"
  mesh "Cube"
  position -100 -100 100
end
light "Ombre01"
  position 0 -1000 0
end
)";

TEST(BgBake, TheShadeMapShadesTheFloorWhereTheCrateHidesTheShadowLamp) {
  const std::string bytes = DbBytes(kShadeRoom);
  CDbFile db;
  db.Read(bytes.data(), bytes.size());
  bgbake::ShadeMap map;
  std::string error;
  ASSERT_TRUE(bgbake::BakeShade(db, bgbake::ShadeOptions(), map, error)) << error;
  ASSERT_EQ(map.lit.size(), 64u * 64u);

  // Read back as the decor reads it: the engine's unpacker, scaled to the floor's bounds.
  std::vector<uint8_t> file;
  ASSERT_TRUE(zbf3tool::WriteShadeMap(map, file, error)) << error;
  CShadeMap reader;
  ASSERT_TRUE(reader.Load(file.data(), file.size()));
  EXPECT_EQ(reader.Width(), 64);
  EXPECT_EQ(reader.Height(), 64);
  const auto bits = reader.Unpack();
  ASSERT_NE(bits, nullptr);
  const float scale = 64.0f / 400.0f;
  struct Case {
    float x, y;  // the floor's own coordinates
    bool shaded;
    const char* what;
  } cases[] = {
      {111, -111, true, "the crate's shade, world (111, 0, 111)"},
      {100, -100, true, "right under the crate"},
      {111, 111, false, "the crate's mirror across the floor's x axis"},
      {-111, -111, false, "under the trigger volume"},
      {-111, 111, false, "under the collision wall"},
      {0, 0, false, "the middle"},
      {170, -170, false, "beyond the crate's shade"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reader.Shaded(bits.get(), c.x, c.y, scale, scale), c.shaded) << c.what;

  // What the shade map needs.
  struct Refusal {
    std::string from, to;
    bgbake::ShadeOptions options;
  } refusals[] = {
      {"light \"Ombre01\"", "light \"Lamp01\"", {}},
      // No frame named COL_ places a COL_ mesh.
      {"frame \"COL_mur\"\n  mesh \"COL_mur\"\n  position -100 -100 -100\nend\nframe \"COL_sol\"",
       "frame \"Wall\"\n  mesh \"COL_mur\"\n  position -100 -100 -100\nend\nframe \"Floor\"",
       {}},
      // The floor lying in its own x-z plane: no extent in y to scale the cells to.
      {"vertex -200 -200 0\n  vertex 200 -200 0\n  vertex 200 200 0\n  vertex -200 200 0",
       "vertex -200 0 -200\n  vertex 200 0 -200\n  vertex 200 0 200\n  vertex -200 0 200",
       {}},
      {"version 11", "version 11", {60, 64}},
  };
  for (const Refusal& r : refusals) {
    std::string text = kShadeRoom;
    const size_t at = text.find(r.from);
    ASSERT_NE(at, std::string::npos) << r.from;
    text.replace(at, r.from.size(), r.to);
    const std::string b = DbBytes(text.c_str());
    CDbFile other;
    other.Read(b.data(), b.size());
    bgbake::ShadeMap refused;
    std::string reason;
    EXPECT_FALSE(bgbake::BakeShade(other, r.options, refused, reason)) << r.to;
    EXPECT_FALSE(reason.empty());
  }

  testsupport::TempDir dir;
  dir.Write("room.db", bytes);
  EXPECT_EQ(bgbake::BgBakeCommand({"--shade", dir / "room.db", dir / "HALL", "--cells", "64x64"}),
            0);
  EXPECT_EQ(dir.Read("HALL.smc"), std::string(file.begin(), file.end()));
  EXPECT_EQ(bgbake::BgBakeCommand({"--shade", dir / "room.db"}), 2);
  EXPECT_EQ(bgbake::BgBakeCommand({"--shade", dir / "room.db", dir / "x", "--size", "8x8"}), 2);
  EXPECT_EQ(bgbake::BgBakeCommand({dir / "room.db", "C01", dir / "x", "--cells", "8x8"}), 2);
}

// The engine's side: a baked background loaded by a background gives the wall's depth.
class BakedWarpTest : public DiskFixture {
 protected:
  void SetUp() override {
    DiskFixture::SetUp();
    SprLib_Unload();
    platform::ResetModules();
    platform::sprites::ResetSpriteLibraryRecord();
    m_cpu.description = *platform::ParseCpuDescription("pentium2");
    platform::SetProcessor(&m_cpu);
  }
  void TearDown() override {
    delete m_pForeground;
    delete m_pBackground;
    platform::SetProcessor(nullptr);
    SprLib_Unload();
    platform::ResetModules();
    DiskFixture::TearDown();
  }
  platform::ScriptedProcessor m_cpu;
  CSpriteMan* m_pForeground = nullptr;
  CSpriteMan* m_pBackground = nullptr;
};

TEST_F(BakedWarpTest, ABakedWallLoadsAtItsDistanceToOneStep) {
  bgbake::Files files;
  std::string error;
  ASSERT_TRUE(bgbake::MakeFiles(Bake(), false, false, files, error)) << error;
  for (const auto& [ext, bytes] : files.files)
    Install("WARPS/room" + ext, std::string(bytes.begin(), bytes.end()));
  CMipImage colour(800, 600, CPixelFormat(PFID_R5G6B5), 800, 1);
  CMipImage depth(800, 600, CPixelFormat(PFID_D16), 0, 1);
  CMipImage shadow;
  CStrn folder("WARPS\\");
  CWarp warp("room", &colour, &depth, &shadow, CPixelFormat(PFID_R5G6B5), CPixelFormat(PFID_D16),
             800, 600, &folder, 1, &m_pForeground, &m_pBackground);
  ASSERT_TRUE(warp.Load());
  EXPECT_EQ(warp.GetPosCam(), CVector(0, 0, 0));
  EXPECT_EQ(warp.GetTargetCam(), CVector(0, 0, 1000));
  EXPECT_NEAR(warp.GetFov(), 60.0f, 1e-4f);
  auto d16 = [&](int x, int y) {
    uint16_t v;
    std::memcpy(&v, depth.PixelAddress(x, y), 2);
    return int(v);
  };
  const int wall = CWarp::DepthToD16(0.001f), crate = CWarp::DepthToD16(0.002f);
  for (int x : {300, 400, 450})
    for (int y : {250, 300, 350}) EXPECT_NEAR(d16(x, y), wall, 1) << x << "," << y;
  EXPECT_NEAR(d16(ScreenX(250, 500), 300), crate, 1);
  EXPECT_EQ(d16(2, 2), 65535);  // sky stays far
  const bgbake::Background bg = Bake();
  uint16_t pixel;
  std::memcpy(&pixel, colour.PixelAddress(400, 300), 2);
  EXPECT_EQ(pixel, bgbake::To565(bg.colours[300 * 800 + 400]));
}

}  // namespace
