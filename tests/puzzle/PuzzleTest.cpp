// The puzzle base in the shell's real loop on the headless display in software: its picture, the
// opening and closing fades, its scene (a textured cube in front of a textured quad, over the
// picture), the second run of a kept puzzle, the scene built from its database, the subtitles
// and their voices.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "PuzzleFixture.h"
#include "adventure/DialScript.h"
#include "framework/Direct3D.h"
#include "framework/Screenshot.h"
#include "meshd3d/MeshD3D.h"
#include "platform/DebugOutput.h"
#include "platform/device3d/D3DStates.h"
#include "platform/display/Direct3D.h"
#include "platform/display/DirectDraw.h"

namespace {

using namespace puzzletest;

// The cube (200 units wide, red and green squares) at the origin, a yellow quad 600 units wide
// behind it; the camera 500 units in front. The camera's own depth range (5 to 100) would leave
// both out: the puzzle's range applies after every camera record. "ACube" comes first in the
// object list, so only depth testing keeps the quad from covering it.
std::string CubeScene() {
  std::string text = R"(version 11
material "Check"
  texture "CHECK.TGA"
  diffuse 0xFFFFFFFF
  ambient 0xFFFFFFFF
end
material "Yellow"
  texture "YELLOW.TGA"
  diffuse 0xFFFFFFFF
  ambient 0xFFFFFFFF
end
)";
  text += BoxMesh("Cube", "Check", 100, 100, 100);
  text += R"(mesh "Quad"
  materials "Yellow"
  vertex -300 -300 0
  vertex 300 -300 0
  vertex 300 300 0
  vertex -300 300 0
  face 0 3 2 0
  face 0 2 1 0
  texCoords 0 0  0 1  1 1
  texCoords 0 0  1 1  1 0
end
frame "ACube"
  mesh "Cube"
end
frame "BFar"
  mesh "Quad"
  position 0 0 300
end
camera "Eye"
  position 0 0 -500
  fov 1.0471976
  near 5
  far 100
end
)";
  return text;
}

class PuzzleRunTest : public PuzzleFixture {
 protected:
  void WriteCubePuzzle() {
    WritePicture("Test", 0, 0, 255);
    WriteTga("Objets/Textures/Test/CHECK.TGA", Checker());
    WriteTga("Objets/Textures/Test/YELLOW.TGA", Plain(8, 8, 255, 255, 0));
    WriteScene("Test", CubeScene());
    WriteSubtitles("Test", "7 \"Hello\"\n", "7 1 \"\" 0\n");
  }
  static uint16_t ImagePixel(CImage& image, int x, int y) {
    CImageLockScope lock(image, IMAGE_LOCK_READ);
    uint16_t v = 0;
    std::memcpy(&v, image.PixelAddress(x, y), 2);
    return v;
  }
  // The screenshot's pixel at (x, y) counted from the top, from its x1r5g5b5 into r5g6b5.
  static uint16_t ShotPixel(const std::string& file, int x, int y) {
    std::ifstream in(file, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    if (data.size() < 18) return 0;
    const int width = uint8_t(data[12]) | uint8_t(data[13]) << 8;
    const int height = uint8_t(data[14]) | uint8_t(data[15]) << 8;
    const bool topDown = (data[17] & 0x20) != 0;
    const size_t at =
        18 + uint8_t(data[0]) + 2 * size_t((topDown ? y : height - 1 - y) * width + x);
    if (at + 2 > data.size()) return 0;
    const uint16_t v = uint16_t(uint8_t(data[at]) | uint8_t(data[at + 1]) << 8);
    return uint16_t((v & 0x7FE0) << 1 | (v & 0x1F));
  }
};

// Red or green from the checker texture: one of them strong, blue absent.
bool IsChecker(uint32_t v) {
  const Rgb c = Channels(v);
  return c.b < 4 && ((c.r > 24 && c.g < 8) || (c.g > 24 && c.r < 8));
}
bool IsYellow(uint32_t v) {
  const Rgb c = Channels(v);
  return c.r > 24 && c.g > 24 && c.b < 4;
}
bool IsBlue(uint32_t v) {
  const Rgb c = Channels(v);
  return c.b > 24 && c.r < 4 && c.g < 4;
}

TEST_F(PuzzleRunTest, RunsModallyWithItsFadesAndDrawsTheSceneOverThePicture) {
  WriteCubePuzzle();
  const uint16_t grey = 0x8410;
  FillBack(grey);
  CTestPuzzle puzzle(1, "Test", true);

  int frames = 0, shownAt = -1, fadingOutAt = -1;
  uint32_t atShown = 0;
  std::vector<uint32_t> probes;
  const std::string shot = dir / "shot.tga";
  bool saved = false;
  CApp::FrameHook = [&] {
    ++frames;
    if (shownAt < 0 && puzzle.state == CScreenTask::kShown) {
      shownAt = frames;
      atShown = Pixel(290, 210);
    }
    if (shownAt > 0 && frames == shownAt + 2) {
      // The scene drawn live: the cube in the middle, the quad around it, the picture outside.
      for (auto [x, y] : {std::pair{290, 210}, {250, 300}, {320 + 175, 240}, {10, 10}})
        probes.push_back(Pixel(x, y));
      saved = Vexagen::SaveScreenshot(shot);
      puzzle.End(CPuzzle::kWon);
    }
    if (fadingOutAt < 0 && puzzle.state == CScreenTask::kFadingOut) fadingOutAt = frames;
    if (frames > 3000) {  // a safety net: the run must end by itself long before
      puzzle.m_nResult = 9;
      puzzle.m_bEndRequest = 1;
    }
  };
  const uint8_t result = CApp::AddTask(&puzzle, false, true, true);
  CApp::FrameHook = nullptr;

  EXPECT_EQ(result, 1);
  EXPECT_EQ(puzzle.GetStatus(), CPuzzle::kWon);
  ASSERT_GT(shownAt, 1) << "the opening fade runs over several frames; frames " << frames
                        << " state " << puzzle.state << " interface " << puzzle.interfaceFrames;
  // The opening fade ends on the puzzle's first frame.
  EXPECT_TRUE(IsChecker(atShown)) << std::hex << atShown;
  ASSERT_EQ(probes.size(), 4u);
  EXPECT_TRUE(IsChecker(probes[0])) << std::hex << probes[0];
  EXPECT_TRUE(IsChecker(probes[1])) << std::hex << probes[1];
  EXPECT_TRUE(IsYellow(probes[2])) << "the quad behind, around the cube " << std::hex << probes[2];
  EXPECT_TRUE(IsBlue(probes[3])) << "the picture " << std::hex << probes[3];
  // The closing fade ran and ended back on the screen as it was before the puzzle.
  EXPECT_GT(fadingOutAt, shownAt);
  EXPECT_EQ(puzzle.state, CScreenTask::kFadedOut);
  EXPECT_EQ(Pixel(290, 210), grey);
  EXPECT_EQ(puzzle.interfaceFrames, 1) << "drawn into the first frame";
  EXPECT_GT(puzzle.m_fFrameRate, 0.0f);
  // The saved screenshot shows the scene.
  ASSERT_TRUE(saved);
  EXPECT_TRUE(IsChecker(ShotPixel(shot, 290, 210))) << std::hex << ShotPixel(shot, 290, 210);
  EXPECT_TRUE(IsBlue(ShotPixel(shot, 10, 10)));
  // No textured request fell to the rasterizer's white lines.
  EXPECT_EQ(TraceText().find("no rasterizer routine"), std::string::npos);
}

TEST_F(PuzzleRunTest, ASecondRunLoadsNothingAndRestartsTheOpeningFade) {
  WriteCubePuzzle();
  CTestPuzzle puzzle(3, "Test", true);
  ASSERT_TRUE(puzzle.Init());
  puzzle.state = CScreenTask::kShown;
  puzzle.End(CPuzzle::kLeft);
  puzzle.state = CScreenTask::kFadedOut;

  ASSERT_TRUE(puzzle.Init());
  EXPECT_EQ(puzzle.state, CScreenTask::kFadingIn);
  EXPECT_FALSE(puzzle.clicked);
  const std::string trace = TraceText();
  EXPECT_EQ(Count(trace, "INFO : Test : LoadDB()"), 1u);
  EXPECT_EQ(Count(trace, "INFO : Test : InitRenderer()"), 1u);
  // The opening fade ends on the background again.
  EXPECT_TRUE(IsBlue(ImagePixel(puzzle.picture, 10, 10)));
}

// A screen larger than the puzzle's picture (1024 x 768 over the 800 x 600 pictures; here 800 x
// 600 over a picture of 640 x 480): black where the picture does not reach, not what the memory
// of the background held.
class PuzzleLargeScreenTest : public PuzzleRunTest {
 protected:
  void SetUp() override {
    screenWidth = 800;
    PuzzleRunTest::SetUp();
  }
};

TEST_F(PuzzleLargeScreenTest, TheScreenBeyondThePictureIsBlack) {
  WriteCubePuzzle();
  WriteTga("Screens/800x600/Test.tga", Plain(640, 480, 0, 0, 255));
  FillBack(0x8410);
  CTestPuzzle puzzle(1, "Test", true);
  ASSERT_TRUE(puzzle.Init());
  puzzle.state = CScreenTask::kShown;
  ASSERT_TRUE(puzzle.Render());
  EXPECT_TRUE(IsBlue(Pixel(10, 10))) << std::hex << Pixel(10, 10);
  for (auto [x, y] : {std::pair{700, 0}, {650, 1}, {799, 300}, {10, 500}, {799, 599}})
    EXPECT_EQ(Pixel(x, y), 0u) << x << "," << y;
}

// With a 3D device the scene's textures are built for it and the device draws the meshes over
// the picture, depth-tested, in one batch of triangles per frame. The scene has no light: its
// textures show as they are, as on the software path (multiplied by vertex colours that no
// lighting gave, they were black).
TEST_F(PuzzleRunTest, OnTheReferenceDeviceTheDeviceDrawsTheSceneOverThePicture) {
  WriteCubePuzzle();
  OpenReferenceDevice();

  CTestPuzzle puzzle(1, "Test", true);
  ASSERT_TRUE(puzzle.Init());
  EXPECT_NE(TraceText().find("BSOFT  false\n"), std::string::npos);
  puzzle.state = CScreenTask::kShown;
  ASSERT_TRUE(puzzle.Render());
  // The cube in the middle in front of the quad, the quad around it, the picture outside.
  const uint32_t cube = Pixel(290, 210), side = Pixel(250, 300), quad = Pixel(320 + 175, 240);
  const Rgb c = Channels(cube), s = Channels(side), q = Channels(quad);
  EXPECT_TRUE(c.b < 4 && (c.r > 2 * c.g + 4 || c.g > 2 * c.r + 4)) << std::hex << cube;
  EXPECT_TRUE(s.b < 4 && (s.r > 2 * s.g + 4 || s.g > 2 * s.r + 4)) << std::hex << side;
  EXPECT_TRUE(q.r > 4 && q.g > 4 && q.b < 2) << "the quad behind " << std::hex << quad;
  EXPECT_TRUE(IsBlue(Pixel(10, 10))) << std::hex << Pixel(10, 10);
  EXPECT_EQ(TraceText().find("no rasterizer routine"), std::string::npos);

  // The subtitle's backdrop is the device's half-grey quad blended by its alpha: white becomes
  // three-quarter grey (the software rows would halve it), nothing outside the backdrop changes.
  puzzle.BeginSubtitle(7);
  FillBack(0xFFFF);
  puzzle.RenderSubtitles();
  const Rgb under = Channels(Pixel(20, 465));
  EXPECT_TRUE(under.r >= 20 && under.r <= 26 && under.b >= 20 && under.b <= 26)
      << std::hex << Pixel(20, 465);
  EXPECT_EQ(Pixel(20, 470), 0xFFFFu);
  EXPECT_EQ(Pixel(5, 465), 0xFFFFu) << "left of the box";
}

TEST_F(PuzzleRunTest, InitFailsWithoutItsPictureOrItsScene) {
  WriteTga("Objets/Textures/Test/CHECK.TGA", Checker());
  WriteScene("Test", CubeScene());
  CTestPuzzle noPicture(1, "Test", true);
  EXPECT_FALSE(noPicture.Init());

  WritePicture("Test", 0, 0, 255);
  dir.Write("Objets/Meshes/Test.db", "not a scene database");
  CTestPuzzle damaged(1, "Test", true);
  EXPECT_FALSE(damaged.Init());
  dir.Write("Objets/Meshes/Test.db", "");
  std::filesystem::remove(dir.Path() / "Objets/Meshes/Test.db");
  CTestPuzzle missing(1, "Test", true);
  EXPECT_FALSE(missing.Init());
  // Without a scene to load the picture is enough.
  CTestPuzzle flat(2, "Test", false);
  EXPECT_TRUE(flat.Init());
}

TEST_F(PuzzleRunTest, TheClosingPictureIsWhereTheClosingFadeEnds) {
  WritePicture("Test", 0, 0, 255);
  WriteTga("Screens/640x480/TestF.tga", Plain(640, 480, 255, 255, 0));
  CTestPuzzle puzzle(1, "Test", false);
  ASSERT_TRUE(puzzle.Init());
  ASSERT_TRUE(puzzle.Load());
  puzzle.m_bClosingPicture = 1;
  puzzle.End(CPuzzle::kWon);
  EXPECT_TRUE(IsYellow(ImagePixel(puzzle.snapshot, 5, 5)));

  CTestPuzzle without(1, "Other", false);
  EXPECT_FALSE(without.Load());
  EXPECT_NE(TraceText().find("chec CPuzzle::Load() : ouverture '"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The scene built from the database.

class PuzzleSceneTest : public PuzzleFixture {};

TEST_F(PuzzleSceneTest, BuildsCamerasLightsMaterialsAndObjectsWithThePuzzleSettings) {
  CTestPuzzle puzzle(3, "Runes", false);
  puzzle.m_Db.Clear();
  const std::string text = R"(version 11
material "Stone"
  diffuse 0xFF204060
end
mesh "Rock"
  materials "Stone"
  vertex 0 0 0
  vertex 10 0 0
  vertex 0 10 0
  face 0 1 2 0
end
frame "Rock1"
  mesh "Rock"
  position 1 2 3
end
frame "Rock2"
  mesh "Rock"
  parent "Rock1"
  position 10 0 0
end
frame "Spine"
  kind 1
end
frame "skel"
  class "skeleton"
end
frame "Empty"
end
camera "B"
  position 0 0 -100
  fov 0.5
  near 1
  far 50
end
camera "A"
  fov 1.0
end
light "Sun"
  diffuse 0xFFFFFFFF
  range 1 2 3
  flags 8
end
)";
  const std::string bytes = dbtool::WriteDb(dbtool::ParseDbText(text));
  puzzle.m_Db.Read(bytes.data(), bytes.size());
  puzzle.BuildScene();

  ASSERT_EQ(puzzle.m_Cameras.size(), 2u);
  EXPECT_EQ(puzzle.m_pCamera, puzzle.m_Cameras.front().get());
  for (const auto& camera : puzzle.m_Cameras) {
    EXPECT_FLOAT_EQ(camera->near, CPuzzle::kNear);
    EXPECT_FLOAT_EQ(camera->far, CPuzzle::kFar);
  }
  EXPECT_EQ(puzzle.m_pCamera->name, "A");
  ASSERT_EQ(puzzle.m_Lights.size(), 1u);
  EXPECT_EQ(puzzle.m_pLastLight, puzzle.m_Lights.back().get());
  EXPECT_FLOAT_EQ(puzzle.m_pLastLight->range0, 1e-10f);
  EXPECT_FLOAT_EQ(puzzle.m_pLastLight->range1, 0.0002f);
  EXPECT_FLOAT_EQ(puzzle.m_pLastLight->range2, 5e-6f);
  const CColor& diffuse = puzzle.m_Materials.at("Stone").diffuse;
  for (float c : {diffuse.r, diffuse.g, diffuse.b, diffuse.a}) EXPECT_FLOAT_EQ(c, 102.0f / 255.0f);

  // Skeleton records become bones, not objects; every other frame is an object.
  std::vector<std::string> objects, bones;
  for (const CPuzzleObject& o : puzzle.m_Objects) objects.push_back(o.name);
  for (const auto& e : puzzle.m_Bones.elements) bones.push_back(e->name);
  EXPECT_EQ(objects, (std::vector<std::string>{"Empty", "Rock1", "Rock2"}));
  EXPECT_EQ(bones, (std::vector<std::string>{"Spine", "skel"}));

  const std::string trace = TraceText();
  EXPECT_NE(trace.find("Runes : Chargement camera A\n"), std::string::npos);
  EXPECT_NE(trace.find("Runes : Chargement camera B\n"), std::string::npos);
  EXPECT_NE(trace.find("INFO : Runes : Chargement light Sun\n"), std::string::npos);
  EXPECT_NE(trace.find("Rock1\t1.000000\t2.000000\t3.000000\n"), std::string::npos);
  EXPECT_NE(trace.find("Rock2\t11.000000\t2.000000\t3.000000\n"), std::string::npos);
  EXPECT_EQ(trace.find("Empty\t"), std::string::npos) << "only objects with a mesh are listed";

  // The last object with a mesh and that name; frames without a mesh are never found.
  puzzle.m_Objects[2].name = "Rock1";
  EXPECT_EQ(puzzle.FindObject("Rock1"), &puzzle.m_Objects[2]);
  EXPECT_EQ(puzzle.FindObject("Empty"), nullptr);
  EXPECT_EQ(puzzle.FindObject("None"), nullptr);
  puzzle.m_Objects[1].name.clear();
  EXPECT_EQ(puzzle.FindObject(nullptr), &puzzle.m_Objects[1]);

  // InitRenderer gives the current camera the screen; the software renderer stays unlit.
  puzzle.InitRenderer();
  EXPECT_EQ(puzzle.m_Viewport[1], 479);
  EXPECT_EQ(puzzle.m_Viewport[2], 639);
  EXPECT_FLOAT_EQ(puzzle.m_pCamera->centreX, 320.0f);
  EXPECT_EQ(puzzle.m_D3DRender.lights.size(), 1u);
  EXPECT_TRUE(puzzle.m_SoftRender.lights.empty());
}

TEST_F(PuzzleSceneTest, WithoutFrameRecordsEveryMeshIsAnObjectAtTheOrigin) {
  CTestPuzzle puzzle(1, "Taquin", false);
  const std::string text =
      "version 11\nmesh \"M1\"\n vertex 0 0 0\n vertex 1 0 0\n vertex 0 1 0\n face 0 1 2\nend\n"
      "mesh \"M2\"\n vertex 0 0 0\n vertex 1 0 0\n vertex 0 1 0\n face 0 1 2\nend\n";
  const std::string bytes = dbtool::WriteDb(dbtool::ParseDbText(text));
  puzzle.m_Db.Read(bytes.data(), bytes.size());
  puzzle.BuildScene();
  ASSERT_EQ(puzzle.m_Objects.size(), 2u);
  EXPECT_EQ(puzzle.m_Objects[0].mesh, &puzzle.m_Meshes.at("M1"));
  EXPECT_EQ(puzzle.m_Objects[1].name, "M2");
  EXPECT_EQ(puzzle.m_pCamera, nullptr);
  // No camera: nothing is drawn, nothing breaks.
  puzzle.DrawSceneSoft(Vexagen::BackBuffer, nullptr, 0);
}

TEST_F(PuzzleSceneTest, InitRendererProbesTheDeviceItRunsOn) {
  using namespace platform;
  struct Case {
    uint32_t alphaCompare;
    uint32_t caps;  // alpha test 1, deferred translucency 2, modulate 2x 4
  } cases[] = {{0xFF, 0x7}, {0x2, 0x7}, {0x4, 0x6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alphaCompare);
    DisplayConfig config = DefaultDisplayConfig(true, true);
    config.drivers.at(0).devices.at(0).hardware->dpcTriCaps.dwAlphaCmpCaps = c.alphaCompare;
    ResetDisplayGlobals();
    Vexagen::CDirectDraw::ForgetDrivers();
    ResetDisplaySystem(config);
    ASSERT_TRUE(EnumDisplayDrivers());
    ASSERT_TRUE(OpenDisplay("display", 640, 480, true, "puzzle", DISPLAY_MODE_3D));
    auto* device = dynamic_cast<RecordingDevice*>(Vexagen::D3DDeviceInterface.get());
    ASSERT_NE(device, nullptr);
    device->ClearCalls();
    TakeDebugCapture();

    CTestPuzzle puzzle(3, "Runes", false);
    puzzle.InitRenderer();
    EXPECT_EQ(puzzle.m_DrawState.m_nCaps, c.caps);
    EXPECT_EQ(puzzle.m_DrawState.m_bStatesInitialised, 1);
    const std::string lines = TakeDebugCapture();
    EXPECT_NE(lines.find("src D3DBLENDCAPS_BOTHSRCALPHA\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("D3DTEXOPCAPS_MODULATE2X\n"), std::string::npos) << lines;
    // Alpha function greater than 63 first when the device compares, then cull mode none.
    std::vector<std::pair<uint32_t, uint32_t>> states;
    for (const DeviceCall& call : device->Calls())
      if (call.kind == DeviceCall::SetRenderState) states.push_back({call.a, call.b});
    ASSERT_GE(states.size(), 3u);
    if (c.caps & 1) {
      EXPECT_EQ(states[0], std::pair(uint32_t(D3DRENDERSTATE_ALPHAFUNC), uint32_t(D3DCMP_GREATER)));
      EXPECT_EQ(states[1], std::pair(uint32_t(D3DRENDERSTATE_ALPHAREF), 63u));
      EXPECT_EQ(states[2], std::pair(uint32_t(D3DRENDERSTATE_CULLMODE), uint32_t(D3DCULL_NONE)));
    } else {
      EXPECT_EQ(states[0], std::pair(uint32_t(D3DRENDERSTATE_CULLMODE), uint32_t(D3DCULL_NONE)));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Subtitles and voices.

class PuzzleSubtitleTest : public PuzzleFixture {
 protected:
  void SetUp() override {
    PuzzleFixture::SetUp();
    // 7: 32 characters without a voice; 8: a voice; 9: an entry naming a voice outside the
    // voices folder; 5: no catalog string.
    WriteSubtitles("Sub", "7 \"abcdefghijklmnopqrstuvwxyz012345\"\n8 \"Spoken\"\n9 \"Away\"\n",
                   "7 1 \"\" 0\n8 1 \"voice8\" 0\n9 1 \"..\\x\" 0\n5 1 \"\" 0\n");
  }
  // Steps the puzzle's clock as the frames do, `seconds` of virtual time in 0.1 s frames.
  static void Frames(CPuzzle& puzzle, double seconds) {
    for (int i = 0; i < int(std::lround(seconds * 10)); ++i) {
      Advance(0.1);
      puzzle.Run();
    }
  }
};

TEST_F(PuzzleSubtitleTest, ATextWithoutVoiceLastsOneSixteenthSecondPerCharacterOfActiveTime) {
  sound.deviceOpen = false;
  CTestPuzzle puzzle(2, "Sub", false);
  puzzle.InitSubtitles();
  puzzle.BeginSubtitle(7);
  CStrnW text;
  uint32_t colour = 0;
  ASSERT_TRUE(puzzle.GetSubtitleText(text, colour));
  EXPECT_EQ(text.GetLength(), 32);
  EXPECT_EQ(colour, CDialScript::kOtherColour);
  Frames(puzzle, 1.9);
  EXPECT_EQ(puzzle.m_nSubtitle, 7u);
  Frames(puzzle, 0.1);
  EXPECT_EQ(puzzle.m_nSubtitle, CPuzzle::kNoSubtitle) << "over after 2.0 s";

  // Five seconds inactive in the middle do not count.
  puzzle.BeginSubtitle(7);
  Frames(puzzle, 1.0);
  puzzle.OnActivate(false);
  Frames(puzzle, 5.0);
  EXPECT_EQ(puzzle.m_nSubtitle, 7u);
  puzzle.OnActivate(true);
  Frames(puzzle, 0.9);
  EXPECT_EQ(puzzle.m_nSubtitle, 7u);
  Frames(puzzle, 0.1);
  EXPECT_EQ(puzzle.m_nSubtitle, CPuzzle::kNoSubtitle);
  EXPECT_NE(TraceText().find("PlayVoice() : \xE9"
                             "chec CSndStream::GetChannel(0)"),
            std::string::npos);
}

TEST_F(PuzzleSubtitleTest, AMissingStringShowsItsNumber) {
  CTestPuzzle puzzle(2, "Sub", false);
  puzzle.InitSubtitles();
  puzzle.BeginSubtitle(5);
  CStrnW text;
  uint32_t colour = 0;
  ASSERT_TRUE(puzzle.GetSubtitleText(text, colour));
  CStrnW expected;
  expected.Format(u"%s", u"[ subtitle #5 not found ]");
  EXPECT_TRUE(text == expected);
}

TEST_F(PuzzleSubtitleTest, WithSubtitlesOffNoCatalogButTheVoicePlays) {
  puzzle::Shell().subtitles = false;
  CTestPuzzle puzzle(2, "Sub", false);
  puzzle.InitSubtitles();
  EXPECT_EQ(puzzle.m_pCatalog, nullptr);
  puzzle.BeginSubtitle(8);
  CStrnW text;
  uint32_t colour = 0;
  EXPECT_FALSE(puzzle.GetSubtitleText(text, colour));
  const std::string path = GameFolder("Voices") + "voice8.apc";
  // Voices 80 x General 50 / 100.
  EXPECT_EQ(Only({"InitChannel", "PlayChannel"}),
            (std::vector<std::string>{"InitChannel 0 " + path + " 1 40", "PlayChannel 0"}));
  // While the voice plays the subtitle stays; once it ends, the subtitle ends.
  Frames(puzzle, 30.0);
  EXPECT_EQ(puzzle.m_nSubtitle, 8u);
  sound.states[0] = IAdvSound::kStopped;
  Frames(puzzle, 0.1);
  EXPECT_EQ(puzzle.m_nSubtitle, CPuzzle::kNoSubtitle);
}

TEST_F(PuzzleSubtitleTest, ANewSubtitleStopsTheVoiceAndAVoiceThatFailsEndsAtTheNextUpdate) {
  CTestPuzzle puzzle(2, "Sub", false);
  puzzle.InitSubtitles();
  puzzle.BeginSubtitle(8);
  ASSERT_EQ(sound.ChannelState(0), IAdvSound::kPlaying);
  log.clear();
  sound.initSucceeds = false;
  puzzle.BeginSubtitle(8);
  EXPECT_EQ(
      log, (std::vector<std::string>{"StopChannel 0", "ReleaseChannel 0",
                                     "InitChannel 0 " + GameFolder("Voices") + "voice8.apc 1 40"}));
  EXPECT_NE(TraceText().find("chec CSndStream::InitChannel(0, \""), std::string::npos);
  Frames(puzzle, 0.1);
  EXPECT_EQ(puzzle.m_nSubtitle, CPuzzle::kNoSubtitle);
}

TEST_F(PuzzleSubtitleTest, AVoiceNameOutsideTheVoicesFolderIsRefused) {
  struct Case {
    const char* name;
    bool plain;
  } cases[] = {{"voice8", true}, {"..\\x", false}, {"a\\b", false}, {"a/b", false},
               {"c:x", false},   {"..", false},    {"", false},     {"v.1", true}};
  for (const Case& c : cases) EXPECT_EQ(puzzle::IsPlainFileName(c.name), c.plain) << c.name;

  CTestPuzzle puzzle(2, "Sub", false);
  puzzle.InitSubtitles();
  puzzle.BeginSubtitle(9);
  EXPECT_TRUE(Only({"InitChannel"}).empty());
  EXPECT_NE(TraceText().find("nom de voix refus\xE9 '..\\x'"), std::string::npos);
}

TEST_F(PuzzleSubtitleTest, MissingCatalogAndScriptOnlyWarn) {
  CTestPuzzle puzzle(2, "None", false);
  EXPECT_TRUE(puzzle.InitSubtitles());
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("impossible de charger le catalogue '"), std::string::npos);
  EXPECT_NE(trace.find("impossible de charger le script dialogue '"), std::string::npos);
  puzzle.BeginSubtitle(3);
  EXPECT_TRUE(Only({"InitChannel"}).empty());
}

TEST(PuzzleSubtitleBox, BoxesAt640AndAbove) {
  EXPECT_EQ(CPuzzle::SubtitleBoxFor(640).left, 16);
  EXPECT_EQ(CPuzzle::SubtitleBoxFor(640).width, 608);
  EXPECT_EQ(CPuzzle::SubtitleBoxFor(640).bottom, 460);
  for (int width : {800, 1024}) {
    EXPECT_EQ(CPuzzle::SubtitleBoxFor(width).left, 24);
    EXPECT_EQ(CPuzzle::SubtitleBoxFor(width).width, 752);
    EXPECT_EQ(CPuzzle::SubtitleBoxFor(width).bottom, 574);
  }
}

TEST(PuzzleSubtitleBackdrop, RowsAreHalvedAndClippedToTheSurface) {
  const CPixelFormat format(PFID_R5G6B5);
  std::vector<uint16_t> pixels(16 * 8, 0xFFFF);
  CMemoryImage image;
  image.Attach(16, 8, format, pixels.data());
  // Reaches past every side, as a long text's backdrop does at the top of the screen.
  CPuzzle::BlendBackdrop(image, CRect(-20, -50, 40, 3));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(pixels[size_t(y) * 16 + x], y <= 3 ? 0x7BEF : 0xFFFF) << x << "," << y;
  // Wholly outside: nothing.
  CPuzzle::BlendBackdrop(image, CRect(20, 0, 30, 7));
  CPuzzle::BlendBackdrop(image, CRect(0, 9, 15, 20));
  EXPECT_EQ(pixels[size_t(7) * 16], 0xFFFF);
}

TEST_F(PuzzleSubtitleTest, TheSubtitleIsDrawnOverADarkenedBackdrop) {
  CTestPuzzle puzzle(2, "Sub", false);
  puzzle.InitSubtitles();
  puzzle.BeginSubtitle(8);
  FillBack(0xFFFF);
  puzzle.RenderSubtitles();
  // 460 is the box's bottom at 640 wide: the backdrop reaches 8 rows under it.
  EXPECT_NE(Pixel(20, 465), 0xFFFF);
  EXPECT_EQ(Pixel(20, 470), 0xFFFF);
  EXPECT_EQ(Pixel(5, 465), 0xFFFF) << "left of the box";
}

}  // namespace
