// The sliding-block puzzle on a scene the test writes: 32 red cubes on the cells of the start
// layout, their six face boxes, the centre and the six arrows; an ending scene whose cube moves
// over three keys; an ending depth packed by the depth encoder. Pushes, turning, views, reset,
// the solved run to its end, save and restore, and the first frame in the real loop.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ForwardingShell.h"
#include "PuzzleFixture.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "framework/Screenshot.h"
#include "platform/MessageBox.h"
#include "puzzle/PuzzleFactory.h"
#include "puzzle/Taquin.h"
#include "ui/widgets/GestionInt.h"
#include "zbf3/Zbf3Tool.h"

namespace {

using namespace puzzletest;

enum { kButtonXP, kButtonXN, kButtonYP, kButtonYN, kButtonZP, kButtonZN };

// A cell's place in the centre's axes: k along -x, i along +y, j along -z (the push offsets'
// axes), cell (4, 6, 3) at the origin.
CVector CellPlace(int i, int j, int k) {
  return {-100.1f * float(k - 3), 100.1f * float(i - 4), -67.13f * float(j - 6)};
}

std::string Frame(const std::string& name, const std::string& mesh, const CVector& at) {
  return "frame \"" + name + "\"\n  mesh \"" + mesh + "\"\n  position " + std::to_string(at.x) +
         " " + std::to_string(at.y) + " " + std::to_string(at.z) + "\nend\n";
}

std::string TaquinMaterial(const std::string& name, const std::string& texture) {
  return "material \"" + name + "\"\n  texture \"" + texture +
         "\"\n  diffuse 0xFFFFFFFF\n  ambient 0xFFFFFFFF\nend\n";
}

// Cube n's cell in the start layout.
CVector StartPlace(int32_t n) {
  const CTaquinGrid start;
  int i = 0, j = 0, k = 0;
  start.Find(n, i, j, k);
  return CellPlace(i, j, k);
}

std::string Name(const char* format, int n) {
  char name[16];
  std::snprintf(name, sizeof name, format, n);
  return name;
}

// The puzzle's scene: three cameras (views 0, 1, 2) looking along +z from 2000 units away.
std::string TaquinScene() {
  std::string text = "version 11\n" + TaquinMaterial("Red", "RED.TGA") + TaquinMaterial("Grey", "GREY.TGA");
  text += BoxMesh("Cube", "Red", 45, 45, 30) + BoxMesh("Slab", "Grey", 10, 10, 3);
  text += Frame("_centre", "Slab", CVector());
  for (int n = 1; n <= 6; ++n) text += Frame(Name("_fleche%02d", n), "Slab", CVector());
  // The face box of a push sits on the face it is pushed from: opposite its offset.
  for (int32_t n = 1; n <= 32; ++n) {
    const CVector at = StartPlace(n);
    text += Frame(Name("cube%02d", n), "Cube", at);
    const CVector faces[6] = {{55, 0, 0},  {-55, 0, 0}, {0, 55, 0},
                              {0, -55, 0}, {0, 0, 40},  {0, 0, -40}};
    for (int d = 0; d < 6; ++d)
      text += Frame(std::string(CTaquin::kBoxPrefix[d]) + Name("%02d", n), "Slab", at + faces[d]);
  }
  for (const char* camera : {"View0", "View1", "View2"}) {
    const float y = camera[4] == '1' ? 300.0f : camera[4] == '2' ? -300.0f : 0.0f;
    text += std::string("camera \"") + camera + "\"\n  position 0 " + std::to_string(y) +
            " -2000\n  fov 1.0471976\nend\n";
  }
  return text;
}

// The ending: one cube that moves over three position keys, seen from its own camera.
std::string EndingScene() {
  return "version 11\n" + TaquinMaterial("Red", "RED.TGA") + BoxMesh("Cube", "Red", 45, 45, 30) +
         Frame("cubeEnd", "Cube", CVector()) +
         "animation \"cubeEnd\"\n  poskey 0 0 0 0\n  poskey 1 0 10 0\n  poskey 2 0 20 0\nend\n"
         "camera \"EndEye\"\n  position 0 0 -1000\n  fov 1.0471976\nend\n";
}

class TaquinTest : public PuzzleFixture {
 protected:
  void SetUp() override {
    PuzzleFixture::SetUp();
    puzzle::Shell().warpsPath = GameFolder("Warps").c_str();
    WritePicture("Taquin", 0, 0, 255);
    WritePicture("TaquinF", 0, 255, 0);
    WriteTga("Objets/Textures/Taquin/RED.TGA", Plain(8, 8, 255, 0, 0));
    WriteTga("Objets/Textures/Taquin/GREY.TGA", Plain(8, 8, 128, 128, 128));
    WriteScene("Taquin", TaquinScene());
    dir.Write("Objets/Anims/Taquin.db", dbtool::WriteDb(dbtool::ParseDbText(EndingScene())));
    WriteDepth(0.0004f);
    // The turn buttons, then reset and leave, 20 pixels square along the top.
    WriteSprite("640X480", "btn", uitest::Frames(2, 20, 20, 0xFF00FF00u));
    std::string text = "MAIN root 0 0 640 480\n";
    const int ids[] = {CTaquinScreen::kTurnLeft, CTaquinScreen::kTurnRight, CTaquinScreen::kReset,
                       CTaquinScreen::kLeave};
    for (int n = 0; n < 4; ++n)
      text += "BOUTON b" + std::to_string(n) + " " + std::to_string(ids[n]) + " " +
              std::to_string(10 + 30 * n) + " 10 20 20 BITMAPS btn - -\n";
    WriteTemplate("Taquin", text + "END\n");
    CTaquin::SharedState() = {};
  }
  void TearDown() override {
    if (CSaver::IsOpen()) CSaver::Close();
    if (CRestore::IsOpen()) CRestore::Close();
    CTaquin::SharedState() = {};
    PuzzleFixture::TearDown();
  }
  // The ending depth: every pixel at one reciprocal depth.
  void WriteDepth(float v) {
    zbf3tool::DepthImage depth;
    depth.view.width = 640;
    depth.view.height = 480;
    depth.pixels.assign(640 * 480, v);
    zbf3tool::EncodeOptions options;
    options.nearPlane = 20.0f;
    options.farPlane = 500000.0f;
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(zbf3tool::EncodeDepth(depth, options, file, error)) << error;
    dir.Write("Warps/Taquin.zbf3", std::string(file.begin(), file.end()));
  }
  // A save of the puzzle and what the body adds, then opened for reading.
  void SaveAndOpen(CTaquin& puzzle, const std::function<void()>& body = nullptr) {
    std::filesystem::create_directories(dir.Path() / "SAVES/USER01");
    CSaver::Create(GameFolder("SAVES").c_str(), 1, 2, nullptr, false);
    ASSERT_TRUE(CSaver::IsOpen());
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 1);
    EXPECT_TRUE(puzzle.Save());
    if (body) body();
    CSaver::Close();
    ASSERT_TRUE(CRestore::Open(GameFolder("SAVES").c_str(), 1, 2, false));
  }
  // The puzzle after its first Init, its opening fade over.
  std::unique_ptr<CTaquin> Start() {
    auto puzzle = std::make_unique<CTaquin>(nullptr);
    EXPECT_TRUE(puzzle->Init());
    puzzle->state = CScreenTask::kShown;
    puzzle->fading = false;
    return puzzle;
  }
  static CVector World(CPuzzleObject* object) {
    CVector at;
    object->Frame().GetPosition(at, RootFrame);
    return at;
  }
  // Points at a face box and clicks, as the play frame leaves it after placing the arrow.
  static bool Click(CTaquin& puzzle, int32_t cube, int direction) {
    puzzle.m_pHovered = puzzle.Box(cube, direction);
    puzzle.m_bArrowShown = true;
    return puzzle.OnLButtonUp(0, 0, 0);
  }
  // Frames until the play state changes (at most limit); the number run.
  static int FramesInState(CTaquin& puzzle, int limit) {
    const int32_t state = puzzle.m_nPlayState;
    int n = 0;
    while (puzzle.m_nPlayState == state && n < limit) {
      puzzle.Run();
      ++n;
    }
    return n;
  }
};

void ExpectNear(const CVector& a, const CVector& b, float tolerance, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST_F(TaquinTest, TheFirstInitWiresTheCubesToTheirBoxesAndTheBoxesToTheCentre) {
  auto puzzle = Start();
  ASSERT_NE(puzzle->m_pCentre, nullptr);
  for (int32_t n = 1; n <= 32; ++n) {
    ASSERT_NE(puzzle->Cube(n), nullptr) << n;
    EXPECT_EQ(puzzle->Cube(n)->Frame().Parent(), &puzzle->Box(n, kButtonZN)->Frame()) << n;
    EXPECT_FALSE(puzzle->Cube(n)->hidden) << n;
    for (int d = 0; d < 6; ++d) {
      EXPECT_EQ(puzzle->Box(n, d)->Frame().Parent(), &puzzle->m_pCentre->Frame()) << n;
      EXPECT_TRUE(puzzle->Box(n, d)->hidden) << "face boxes are hidden but pickable";
    }
    ExpectNear(World(puzzle->Cube(n)), StartPlace(n), 0.01f, "kept its world place");
  }
  for (CPuzzleObject* arrow : puzzle->m_pArrows) {
    ASSERT_NE(arrow, nullptr);
    EXPECT_TRUE(arrow->hidden);
  }
  EXPECT_TRUE(puzzle->m_pCentre->hidden);
  EXPECT_EQ(puzzle->m_Colours.size(), 32u) << "one material per cube";
  EXPECT_EQ(puzzle->m_nPlayState, CTaquin::kPlay);
  EXPECT_FALSE(puzzle->IsSolved());
  EXPECT_EQ(puzzle->m_Ending.length, 3.0f);
  EXPECT_NE(puzzle->m_Ending.camera, nullptr);
  EXPECT_EQ(puzzle->m_nEndingDepthWidth, 640u);
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("Sauvegarde mat\xE9riaux cube01"), std::string::npos);
  EXPECT_NE(trace.find("Camera anim pos : 0.000000 0.000000 -1000.000000"), std::string::npos);
  EXPECT_NE(trace.find("Lock FondZbuffer"), std::string::npos);
}

TEST_F(TaquinTest, AMissingEndingDepthIsFatalAndAMissingEndingIsEmpty) {
  std::filesystem::remove(dir.Path() / "Objets/Anims/Taquin.db");
  {
    auto puzzle = Start();
    EXPECT_EQ(puzzle->m_Ending.length, 0.0f);
    EXPECT_TRUE(puzzle->m_Ending.tracks.empty());
  }
  std::filesystem::remove(dir.Path() / "Warps/Taquin.zbf3");
  CTaquin puzzle(nullptr);
  try {
    puzzle.Init();
    ADD_FAILURE() << "no fatal error";
  } catch (const std::domain_error& error) {
    EXPECT_NE(std::string(error.what()).find("File not found..."), std::string::npos);
  }
}

TEST_F(TaquinTest, APushMovesTheLinesBoxesAndCubesAlongTheCentresAxes) {
  auto puzzle = Start();
  // The line 26 / 32 along k, pushed toward lower k: each cube moves +100.1 along x.
  const CVector before26 = World(puzzle->Cube(26)), before32 = World(puzzle->Cube(32));
  const CVector box24 = World(puzzle->Box(24, kButtonXN));
  EXPECT_TRUE(Click(*puzzle, 32, kButtonXN));
  EXPECT_EQ(puzzle->m_Grid.At(4, 7, 2).number, 26);
  EXPECT_EQ(puzzle->m_Grid.At(4, 7, 4).number, 0);
  ExpectNear(World(puzzle->Cube(26)), before26 + CVector{100.1f, 0, 0}, 0.01f, "cube 26");
  ExpectNear(World(puzzle->Cube(32)), before32 + CVector{100.1f, 0, 0}, 0.01f, "cube 32");
  ExpectNear(World(puzzle->Box(24, kButtonXN)), box24, 0.001f, "another line stays");

  // Refused: cube 32 is alone on its line along j; nothing moves, the log says why.
  const CVector moved32 = World(puzzle->Cube(32));
  EXPECT_TRUE(Click(*puzzle, 32, kButtonZP));
  ExpectNear(World(puzzle->Cube(32)), moved32, 0.001f, "refused");
  EXPECT_NE(TraceText().find("Mouvement impossible"), std::string::npos);

  // Turned a quarter about the centre's z axis: the push back still runs along the centre's
  // k axis, now the world's y.
  for (int i = 0; i < 18; ++i) {
    puzzle->m_bKeyRight = true;
    puzzle->Run();
  }
  puzzle->m_bKeyRight = false;
  const CTaquinGrid grid = puzzle->m_Grid;
  EXPECT_EQ(std::memcmp(&grid.cells, &puzzle->m_Grid.cells, sizeof grid.cells), 0);
  const CVector turned32 = World(puzzle->Cube(32));
  EXPECT_TRUE(Click(*puzzle, 32, kButtonXP));
  const CVector moved = World(puzzle->Cube(32)) - turned32;
  EXPECT_NEAR(std::fabs(moved.y), 100.1f, 0.05f);
  EXPECT_NEAR(moved.x, 0.0f, 0.05f);
  const CTaquinGrid start;
  EXPECT_EQ(std::memcmp(&start.cells, &puzzle->m_Grid.cells, sizeof start.cells), 0);
}

// The screen point of a world point seen by the puzzle's current camera.
std::pair<int, int> ScreenOf(CTaquin& puzzle, const CVector& world) {
  CCamera& camera = *puzzle.m_pCamera;
  CVector eye, view, screen;
  camera.frame.GetPosition(eye, RootFrame);
  CQuaternion q;
  camera.frame.GetRotation(q, RootFrame);
  CQuaternion::InverseRotate(view, q, world - eye);
  camera.Project(screen, view);
  return {int(screen.x), int(screen.y)};
}

// A pointer the test places.
struct TaquinPointerInput : NullInput {
  int MouseX() override { return x; }
  int MouseY() override { return y; }
  int x = 0, y = 0;
};

// The program's shell, with the pointer's last shown state noted.
class PointerShell : public testsupport::ForwardingShell {
 public:
  using ForwardingShell::ForwardingShell;
  void ShowMouse(bool on) override {
    shown = on;
    ForwardingShell::ShowMouse(on);
  }
  int shown = -1;  // never asked
};

TEST_F(TaquinTest, ThePointedFaceShowsItsArrowAndHighlightsALineThatCanMove) {
  auto puzzle = Start();
  TaquinPointerInput pointer;
  SetInputSource(&pointer);
  ui::IInterfaceShell& program = ui::InterfaceShell();
  PointerShell shell(program);
  ui::SetInterfaceShell(&shell);
  struct Case {
    int32_t cube;  // the nearest cube under the pointer, seen from the front (-z)
    bool canMove;
  } cases[] = {
      {23, true},   // the row 17..23 slides toward lower j
      {28, false},  // the row 24..28 has a gap at j = 8
  };
  for (const Case& c : cases) {
    ASSERT_EQ(puzzle->CanMove(c.cube, kButtonZN), c.canMove) << c.cube;
    auto [x, y] = ScreenOf(*puzzle, World(puzzle->Cube(c.cube)) + CVector{0, 0, -30});
    pointer.x = x;
    pointer.y = y;
    puzzle->Run();
    ASSERT_NE(puzzle->m_pHovered, nullptr) << c.cube;
    EXPECT_EQ(puzzle->m_pHovered, puzzle->Box(c.cube, kButtonZN)) << puzzle->m_pHovered->name;
    EXPECT_TRUE(puzzle->m_bArrowShown);
    EXPECT_EQ(shell.shown, 0) << "the arrow stands for the pointer";
    EXPECT_FALSE(puzzle->m_pArrows[4]->hidden) << "the arrow of direction 5 is \"_fleche05\"";
    EXPECT_TRUE(puzzle->m_pArrows[5]->hidden);
    EXPECT_EQ(puzzle->Cube(c.cube)->highlighted != 0, c.canMove) << c.cube;
    EXPECT_EQ(puzzle->Cube(c.cube == 23 ? 17 : 24)->highlighted != 0, c.canMove) << c.cube;
    EXPECT_FALSE(puzzle->Cube(32)->highlighted);
  }
  EXPECT_NE(TraceText().find("Cube name : BZN23"), std::string::npos);
  // Nothing under the pointer: no face, no arrow.
  pointer.x = 2;
  pointer.y = 470;
  puzzle->Run();
  EXPECT_EQ(puzzle->m_pHovered, nullptr);
  EXPECT_FALSE(puzzle->m_bArrowShown);
  EXPECT_EQ(shell.shown, 1);
  ui::SetInterfaceShell(&program);
  SetInputSource(&nullInput);
}

TEST_F(TaquinTest, TheScreensButtonsTurnTheCentreWhileHeldAndLeave) {
  auto puzzle = Start();
  CTaquinScreen& screen = *puzzle->m_pScreen;
  CQuaternion before, after;
  puzzle->m_pCentre->Frame().GetRotation(before, RootFrame);
  screen.OnLButtonDown(20, 20, 0);
  EXPECT_EQ(puzzle->m_nTurnLeft, 1);
  for (int i = 0; i < 2; ++i) puzzle->Run();
  screen.OnLButtonUp(20, 20, 0);
  EXPECT_EQ(puzzle->m_nTurnLeft, 0);
  puzzle->Run();
  puzzle->m_pCentre->Frame().GetRotation(after, RootFrame);
  const CQuaternion expected(CVector{0, 0, 1}, -2 * CTaquin::kTurnStep);
  EXPECT_NEAR(after.z, expected.z, 1e-5f) << "two frames of -5 degrees about z";
  EXPECT_NEAR(after.w, expected.w, 1e-5f);
  // Outside play the press turns nothing.
  puzzle->m_nPlayState = CTaquin::kViewGlide;
  screen.OnLButtonDown(50, 20, 0);
  EXPECT_EQ(puzzle->m_nTurnRight, 0);
  puzzle->m_nPlayState = CTaquin::kPlay;

  screen.OnEvent(screen.FindWidget(CTaquinScreen::kLeave), BOUTON_CLIC, 0, 0);
  EXPECT_EQ(puzzle->GetStatus(), CPuzzle::kLeft);
  puzzle->Run();
  EXPECT_TRUE(puzzle->clicked);
  EXPECT_FALSE(puzzle->m_bClosingPicture);
  EXPECT_EQ(puzzle->m_pScreen, nullptr);
  // Kept and run again: a new screen, nothing loaded again.
  const size_t loads = Count(TraceText(), "LoadDB()");
  EXPECT_TRUE(puzzle->Init());
  EXPECT_NE(puzzle->m_pScreen, nullptr);
  EXPECT_EQ(Count(TraceText(), "LoadDB()"), loads);
  EXPECT_EQ(puzzle->GetStatus(), CPuzzle::kRunning);
}

// The program's exit deletes the listed tasks, the blocks' screen among them, before the modal
// puzzle: the puzzle then neither removes nor deletes that screen a second time.
TEST_F(TaquinTest, AScreenTheShellDeletedFirstIsNotDeletedAgain) { DeleteTheScreenFirst(Start()); }

TEST_F(TaquinTest, AHighlightedCubeBrightensFrameByFrameAndFadesBack) {
  auto puzzle = Start();
  CMemoryImage target;
  std::vector<uint8_t> pixels(640 * 480 * 2);
  target.Attach(640, 480, CPixelFormat(PFID_R5G6B5), pixels.data());
  // The cubes share their material: each one's colour lives in the table, keyed by its name.
  const CColor& colour = puzzle->m_Colours.at({"cube01", 0});
  const float normal = CPuzzle::kNormalLevel, bright = CPuzzle::kHighlightLevel;
  EXPECT_FLOAT_EQ(colour.r, normal);
  auto frames = [&](bool highlighted, float until) {
    int n = 0;
    do {
      puzzle->Cube(1)->highlighted = highlighted ? 1 : 0;
      puzzle->DrawSceneSoft(target, nullptr, 0);
      ++n;
    } while (colour.r != until && n < 50);
    return n;
  };
  EXPECT_EQ(frames(true, bright), 6);
  EXPECT_EQ(frames(false, normal), 5);
  EXPECT_FLOAT_EQ(puzzle->m_Colours.at({"cube02", 0}).r, normal) << "the others stay";
}

// The puzzle's scene with its cube lit face by face and one light of the given intensity that
// shines on the faces turned toward the cameras.
std::string LitTaquinScene(float intensity) {
  std::string text = TaquinScene();
  const std::string cube = "mesh \"Cube\"\n";
  text.insert(text.find(cube) + cube.size(), "  flatNormals\n");
  return text + "light \"Sun\"\n  flags 2\n  diffuse 0xFFFFFFFF\n  intensity " +
         std::to_string(intensity) + "\nend\n";
}

// The blocks take the scene's light in software as they do on the device: the face toward the
// light shows its texture times the material's level (102/255) times the light, not the
// texture at full strength as an unlit face would.
TEST_F(TaquinTest, TheScenesLightsLightTheCubesInSoftwareAsOnTheDevice) {
  struct Case {
    float intensity;
    int red;  // of 31
  } cases[] = {{1.0f, 12}, {2.0f, 25}};
  auto red = [&](const Case& c) {
    SCOPED_TRACE(c.intensity);
    WriteScene("Taquin", LitTaquinScene(c.intensity));
    auto puzzle = Start();
    EXPECT_TRUE(puzzle->Render());
    const Rgb centre = Channels(Pixel(320, 240));
    EXPECT_NEAR(centre.r, c.red, 2) << std::hex << Pixel(320, 240);
    EXPECT_LT(centre.b, 4);
    return centre.r;
  };
  int software[2];
  for (int n = 0; n < 2; ++n) software[n] = red(cases[n]);
  OpenReferenceDevice();
  for (int n = 0; n < 2; ++n) EXPECT_NEAR(red(cases[n]), software[n], 1) << "device " << n;
}

TEST_F(TaquinTest, ResetGlidesEveryObjectBackInFiftyOneFrames) {
  auto puzzle = Start();
  ASSERT_TRUE(Click(*puzzle, 32, kButtonXN));
  puzzle->m_pCentre->Frame().Rotate(&puzzle->m_pCentre->Frame(),
                                    CQuaternion(CVector{0, 0, 1}, 0.5f));
  puzzle->ResetPuzzle();
  const CTaquinGrid start;
  EXPECT_EQ(std::memcmp(&start.cells, &puzzle->m_Grid.cells, sizeof start.cells), 0);
  EXPECT_EQ(FramesInState(*puzzle, 200), 51);
  EXPECT_EQ(puzzle->m_nPlayState, CTaquin::kPlay);
  for (int32_t n = 1; n <= 32; ++n)
    ExpectNear(World(puzzle->Cube(n)), StartPlace(n), 0.05f, "cube " + std::to_string(n));
}

TEST_F(TaquinTest, ViewsChangeOnlyInPlay) {
  struct Case {
    int32_t view;
    bool up;
    int32_t newView;
    bool glides;
  } cases[] = {{0, true, 1, true},  {2, true, 0, true},  {1, true, 1, false},
               {0, false, 2, true}, {1, false, 0, true}, {2, false, 2, false}};
  auto puzzle = Start();
  for (const Case& c : cases) {
    puzzle->m_nView = c.view;
    puzzle->m_nPlayState = CTaquin::kPlay;
    puzzle->OnKeyDown(c.up ? CTaquin::kKeyUp : CTaquin::kKeyDown, 0, 0);
    EXPECT_EQ(puzzle->m_nView, c.newView) << c.view << c.up;
    EXPECT_EQ(puzzle->m_nPlayState, c.glides ? CTaquin::kViewGlide : CTaquin::kPlay);
  }
  // Outside play the keys and the buttons do nothing.
  puzzle->m_nView = 0;
  puzzle->m_nPlayState = CTaquin::kResetGlide;
  puzzle->OnKeyDown(CTaquin::kKeyUp, 0, 0);
  puzzle->OnKeyDown(CTaquin::kKeyLeft, 0, 0);
  EXPECT_FALSE(puzzle->m_bKeyLeft);
  puzzle->m_pScreen->OnEvent(puzzle->m_pScreen->GetRoot(), BOUTON_CLIC, 0, 0);
  EXPECT_EQ(puzzle->m_nView, 0);
  EXPECT_EQ(puzzle->m_nPlayState, CTaquin::kResetGlide);

  // A glide ends on the chosen view's camera, the first camera put back where it was.
  puzzle->m_nPlayState = CTaquin::kPlay;
  CCamera* first = puzzle->m_pCamera;
  CVector firstAt;
  first->frame.GetPosition(firstAt, RootFrame);
  puzzle->ViewUp();
  EXPECT_EQ(FramesInState(*puzzle, 200), 51);
  EXPECT_EQ(puzzle->m_pCamera, puzzle->m_Cameras[1].get());
  CVector after;
  first->frame.GetPosition(after, RootFrame);
  ExpectNear(after, firstAt, 0.001f, "the first camera back");
}

TEST_F(TaquinTest, TheSolvingPushRunsTheClosingGlideAndTheEndingThenWins) {
  auto puzzle = Start();
  puzzle->m_Grid.SetGoal();
  ASSERT_TRUE(puzzle->m_Grid.DoMove(19, kButtonYN));
  ASSERT_TRUE(Click(*puzzle, 19, kButtonYP));
  EXPECT_TRUE(puzzle->IsSolved());
  std::vector<int32_t> states = {puzzle->m_nPlayState};
  for (int frame = 0; frame < 200 && !puzzle->clicked; ++frame) {
    puzzle->Run();
    if (puzzle->m_nPlayState != states.back()) states.push_back(puzzle->m_nPlayState);
  }
  EXPECT_EQ(states, (std::vector<int32_t>{3, 6, 4, 5}));
  EXPECT_EQ(puzzle->GetStatus(), CPuzzle::kWon);
  EXPECT_TRUE(puzzle->m_bEndingShown);
  EXPECT_TRUE(puzzle->m_bClosingPicture);
  // The ending's cube went through its keys to the last.
  ExpectNear(World(&puzzle->m_Ending.objects.front()), CVector{0, 20, 0}, 0.001f, "last key");
  // The centre turned back to where it was at the first Init.
  CQuaternion q;
  puzzle->m_pCentre->Frame().GetRotation(q, RootFrame);
  EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-4f);
}

TEST_F(TaquinTest, AnEmptyEndingEndsAtOnceOnceTheProgramsFirstEndingFrameWasSkipped) {
  std::filesystem::remove(dir.Path() / "Objets/Anims/Taquin.db");
  auto puzzle = Start();
  puzzle->m_nPlayState = CTaquin::kEnding;
  puzzle->Run();
  EXPECT_EQ(puzzle->m_nPlayState, CTaquin::kEnding) << "the program's first ending frame";
  puzzle->Run();
  EXPECT_EQ(puzzle->m_nPlayState, CTaquin::kWonState);
  // A later ending in the same program skips nothing.
  auto again = Start();
  again->m_nPlayState = CTaquin::kEnding;
  again->Run();
  EXPECT_EQ(again->m_nPlayState, CTaquin::kWonState);
}

TEST_F(TaquinTest, TheEndingDepthFillsTheDepthImageBeforeTheEndingScene) {
  auto puzzle = Start();
  ASSERT_FALSE(puzzle->m_EndingDepth32.empty());
  // v = 0.0004: device depth (1.00004 - 0.0080003) x 65535; rasterizer depth v x 2^31.
  EXPECT_NEAR(puzzle->m_EndingDepth16[1000], 65014, 2);
  EXPECT_NEAR(double(puzzle->m_EndingDepth32[1000]), 0.0004 * 2147483648.0,
              0.0004 * 2147483648.0 * 0.01);
  puzzle->m_bEndingShown = 1;
  CMemoryImage target;
  std::vector<uint8_t> pixels(640 * 480 * 2);
  target.Attach(640, 480, CPixelFormat(PFID_R5G6B5), pixels.data());
  puzzle->DrawSceneSoft(target, nullptr, 0);
  const CImage& depth = puzzle->m_SoftFrame.Depth();
  uint32_t corner = 0;
  std::memcpy(&corner, depth.PixelAddress(2, 2), 4);
  EXPECT_EQ(corner, puzzle->m_EndingDepth32[2 * 640 + 2]);
}

TEST_F(TaquinTest, SaveAndRestoreKeepTheGridTheCentreAndTheBoxes) {
  auto puzzle = Start();
  ASSERT_TRUE(Click(*puzzle, 32, kButtonXN));
  // Turned as the turn buttons turn it: the centre and the arrows with it.
  const CQuaternion turn(CVector{0, 0, 1}, 0.5f);
  puzzle->m_pCentre->Frame().Rotate(&puzzle->m_pCentre->Frame(), turn);
  for (CPuzzleObject* arrow : puzzle->m_pArrows) arrow->Frame().Rotate(&arrow->Frame(), turn);
  SaveAndOpen(*puzzle);

  RecInterp interp;
  std::unique_ptr<CPuzzle> restored = CPuzzleFactory::RestorePuzzle(interp);
  ASSERT_NE(restored, nullptr);
  auto& taquin = static_cast<CTaquin&>(*restored);
  EXPECT_EQ(std::memcmp(&taquin.m_Grid.cells, &puzzle->m_Grid.cells, sizeof taquin.m_Grid.cells),
            0);
  EXPECT_EQ(taquin.m_pScreen, nullptr) << "the run that follows makes its own screen";
  for (int32_t n = 1; n <= 32; ++n) {
    ExpectNear(World(taquin.Box(n, kButtonZN)), World(puzzle->Box(n, kButtonZN)), 0.05f,
               "box" + std::to_string(n));
    ExpectNear(World(taquin.Cube(n)), World(puzzle->Cube(n)), 0.05f, std::to_string(n));
  }
  CQuaternion a, b;
  taquin.m_pCentre->Frame().GetRotation(a, RootFrame);
  puzzle->m_pCentre->Frame().GetRotation(b, RootFrame);
  EXPECT_NEAR(a.z, b.z, 0.002f);
  EXPECT_NEAR(a.w, b.w, 0.002f);
  // The arrows are turned with the centre, each still pointing the way its push goes.
  for (int n = 0; n < 6; ++n) {
    taquin.m_pArrows[n]->Frame().GetRotation(a, RootFrame);
    puzzle->m_pArrows[n]->Frame().GetRotation(b, RootFrame);
    EXPECT_NEAR(a.x, b.x, 0.002f) << n;
    EXPECT_NEAR(a.y, b.y, 0.002f) << n;
    EXPECT_NEAR(a.z, b.z, 0.002f) << n;
    EXPECT_NEAR(a.w, b.w, 0.002f) << n;
  }
}

TEST_F(TaquinTest, ARestoredGridOutsideTheCellsKeepsTheStartAndItsPlaces) {
  auto puzzle = Start();
  ASSERT_TRUE(Click(*puzzle, 32, kButtonXN));
  // One more cell block naming cell (9, 0, 0).
  SaveAndOpen(*puzzle, [] {
    CSaver::BeginBlock();
    CSaver::WriteString("Class", "CTaquinElement");
    CSaver::WriteUInt("ID", 9);
    CSaver::WriteInt4("Val", 9, 0, 0, 5);
    CSaver::EndBlock();
  });
  RecInterp interp;
  std::unique_ptr<CPuzzle> restored = CPuzzleFactory::RestorePuzzle(interp);
  ASSERT_NE(restored, nullptr);
  auto& taquin = static_cast<CTaquin&>(*restored);
  const CTaquinGrid start;
  EXPECT_EQ(std::memcmp(&start.cells, &taquin.m_Grid.cells, sizeof start.cells), 0);
  ExpectNear(World(taquin.Cube(32)), StartPlace(32), 0.01f, "positions not applied either");
  EXPECT_NE(TraceText().find("grille de l'archive invalide"), std::string::npos);
}

// A block without its keys leaves its values and says so in the trace, without a box.
TEST_F(TaquinTest, MissingRestoreKeysAreTraceWarnings) {
  auto puzzle = Start();
  SaveAndOpen(*puzzle, [] {
    CSaver::BeginBlock();
    CSaver::WriteString("Class", "Elem3D");
    CSaver::WriteUInt("ID", 1);
    CSaver::EndBlock();
  });
  platform::TakeBoxRecords();
  RecInterp interp;
  std::unique_ptr<CPuzzle> restored = CPuzzleFactory::RestorePuzzle(interp);
  ASSERT_NE(restored, nullptr);
  for (const platform::BoxRecord& box : platform::TakeBoxRecords())
    EXPECT_EQ(box.text.find(u"Restore"), std::u16string::npos) << "a restore warning in a box";
  const std::string trace = TraceText();
  for (const char* key : {"Nom", "Trans"})
    EXPECT_NE(trace.find(std::string("** WARNING: CTaquin::Restore() : \xE9"
                                     "chec restauration cl\xE9 '") +
                         key + "'... "),
              std::string::npos)
        << key;
}

// On the reference device the cubes are drawn by the device, and the ending's depth goes into the
// device's depth buffer: the ending's cube (its front at 970 units from its camera) shows in
// front of a picture depth of 2500 units and is hidden behind one of 500.
TEST_F(TaquinTest, OnTheReferenceDeviceTheEndingDepthHidesWhatLiesBehindIt) {
  OpenReferenceDevice();
  struct Case {
    float v;
    bool hidden;
  } cases[] = {{0.0004f, false}, {0.002f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    WriteDepth(c.v);
    auto puzzle = Start();
    ASSERT_TRUE(puzzle->DeviceScene());
    ASSERT_TRUE(puzzle->Render());
    const Rgb cube = Channels(Pixel(320, 240)), picture = Channels(Pixel(5, 5));
    EXPECT_TRUE(cube.r > 20 && cube.b < 4) << std::hex << Pixel(320, 240);
    EXPECT_GT(picture.b, 24);
    puzzle->m_bEndingShown = 1;
    ASSERT_TRUE(puzzle->Render());
    const Rgb ending = Channels(Pixel(320, 240));
    if (c.hidden)
      EXPECT_TRUE(ending.b > 24 && ending.r < 4) << std::hex << Pixel(320, 240);
    else
      EXPECT_TRUE(ending.r > 20 && ending.b < 4) << std::hex << Pixel(320, 240);
    // Without the ending depth the cube always shows.
    puzzle->m_bUseEndingDepth = 0;
    ASSERT_TRUE(puzzle->Render());
    EXPECT_GT(Channels(Pixel(320, 240)).r, 20);
  }
}

TEST_F(TaquinTest, TheFirstFrameInTheRealLoopShowsTheCubesOverThePicture) {
  CTaquin puzzle(nullptr);
  const std::string shot = dir / "taquin.tga";
  int frames = 0;
  bool saved = false;
  uint32_t centre = 0, corner = 0;
  CApp::FrameHook = [&] {
    ++frames;
    if (!saved && puzzle.state == CScreenTask::kShown && !puzzle.fading) {
      saved = Vexagen::SaveScreenshot(shot);
      Vexagen::CDirectDrawSurface& front = Vexagen::BackBuffer;
      front.Lock(IMAGE_LOCK_READ, 0);
      uint16_t v = 0;
      std::memcpy(&v, front.PixelAddress(320, 240), 2);
      centre = v;
      std::memcpy(&v, front.PixelAddress(5, 5), 2);
      corner = v;
      front.UnlockAll();
      puzzle.m_nStatus = CPuzzle::kLeft;
    }
    if (frames > 3000) {
      puzzle.m_nResult = 9;
      puzzle.m_bEndRequest = 1;
    }
  };
  CApp::AddTask(&puzzle, false, true, true);
  CApp::FrameHook = nullptr;
  ASSERT_TRUE(saved);
  const Rgb c = Channels(centre), k = Channels(corner);
  EXPECT_GT(c.r, 20) << "a red cube in the middle";
  EXPECT_LT(c.b, 4);
  EXPECT_GT(k.b, 24) << "the picture around it";
  EXPECT_EQ(puzzle.GetStatus(), CPuzzle::kLeft);
  EXPECT_EQ(puzzle.m_pScreen, nullptr) << "leaving removes the screen";
}

}  // namespace
