// The puzzles of the sample installation built with the program, played with their own data
// (templates, sprites, pictures, scenes, subtitles copied from the sample into the test's
// folder): the lock of five signs of quest 2 (the code-guessing puzzle), the stair's sliding
// blocks and the rune duel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Clicks.h"
#include "PuzzleFixture.h"
#include "common/Catalog.h"
#include "geometry3d/Geometry.h"
#include "platform/DateTime.h"
#include "platform/Options.h"
#include "puzzle/Mastermind.h"
#include "puzzle/Runes.h"
#include "puzzle/Taquin.h"

namespace {

class SamplePuzzleTest : public puzzletest::PuzzleFixture {
 protected:
  // The sample game's screen, unless a derived fixture picks another before SetUp.
  SamplePuzzleTest() { screenWidth = 800; }
  void SetUp() override {
    PuzzleFixture::SetUp();
    sample = WENDRIK_SAMPLE_DIR;
    ASSERT_TRUE(std::filesystem::exists(sample / "System/WENDRIK.INI"))
        << "the sample installation is built with the program: " << sample;
  }
  // A file of the sample, copied to a place of the test's folder.
  void Take(const std::string& from, const std::string& to) {
    const std::filesystem::path target = dir.Path() / to;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(sample / from, target,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // The sliding blocks' template, sprites, pictures (at the fixture's screen size), scene,
  // catalog and script.
  void TakeSlidingBlocks() {
    const std::string size = screenWidth == 800 ? "800x600" : "640x480";
    Take("INTERFACE/IntTaquin.txt", "int/IntTaquin.txt");
    TakeSprites("Tq", screenWidth == 800 ? "800X600" : "640X480");
    for (const char* picture : {"Taquin", "TaquinF"})
      Take("SCREENS/" + size + "/" + picture + ".tga",
           "Screens/" + size + "/" + picture + ".tga");
    Take("Objets/Meshes/Taquin.db", "Objets/Meshes/Taquin.db");
    Take("Objets/Anims/Taquin.db", "Objets/Anims/Taquin.db");
    Take("Objets/Textures/Taquin/taquin.tga", "Objets/Textures/Taquin/taquin.tga");
    Take("WARPS/Taquin.zbf3", "Warps/Taquin.zbf3");
    Take("LOCALE/english/Catalogs/Taquin.cat", "Catalogs/Taquin.cat");
    Take("Scenario/Taquin.din", "Scenario/Taquin.din");
    puzzle::Shell().warpsPath = GameFolder("Warps").c_str();
  }
  // The rune duel's board, its colours, picture and subtitles.
  void TakeRuneDuel() {
    Take("Objets/Meshes/Runes.db", "Objets/Meshes/Runes.db");
    Take("Objets/Textures/Runes/runes.tga", "Objets/Textures/Runes/runes.tga");
    Take("SCREENS/800x600/Runes.tga", "Screens/800x600/Runes.tga");
    Take("LOCALE/english/Catalogs/Runes.cat", "Catalogs/Runes.cat");
    Take("Scenario/Runes.din", "Scenario/Runes.din");
  }
  // The colour that the texture coordinates of the first face of the mesh's material group m
  // name in that material's texture, as loaded for the software drawing (0..31 channels).
  static puzzletest::Rgb Texel(const CMesh& mesh, size_t m) {
    size_t corner = 0;
    for (size_t g = 0; g < m; ++g) corner += 3 * size_t(mesh.materialFaceCounts.at(g));
    const CMaterial* material = mesh.materials.at(m);
    if (!material->texture) {
      ADD_FAILURE() << material->name << " has no texture";
      return {};
    }
    CMipImage& image = material->texture->image;
    image.Lock(IMAGE_LOCK_READ, 0);
    const uint32_t x = uint32_t(mesh.texCoords.at(corner).u * float(image.Width()));
    const uint32_t y = uint32_t(mesh.texCoords.at(corner).v * float(image.Height()));
    uint16_t v = 0;
    if (image.Pixels()) std::memcpy(&v, image.PixelAddress(x, y), 2);
    image.UnlockAll();
    return puzzletest::Channels(v);
  }
  // The interface's sprite banks whose names begin with the prefix, at 800 x 600 unless told.
  void TakeSprites(const std::string& prefix, const std::string& size = "800X600") {
    for (const auto& entry : std::filesystem::directory_iterator(sample / "INTERFACE" / size)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0)
        Take("INTERFACE/" + size + "/" + name, "int/" + size + "/" + name);
    }
  }

  // The code lock's template, sprites, picture, subtitles and dialogue, its shared state fresh.
  void TakeLock() {
    Take("INTERFACE/IntMaster.txt", "int/IntMaster.txt");
    TakeSprites("M");
    Take("SCREENS/800x600/Master.tga", "Screens/800x600/Master.tga");
    Take("LOCALE/english/Catalogs/Master.cat", "Catalogs/Master.cat");
    Take("Scenario/Master.din", "Scenario/Master.din");
    CMastermind::SharedState() = {};
  }

  std::filesystem::path sample;
};

TEST_F(SamplePuzzleTest, TheLockOfFiveSignsIsPlayedWithTheSamplesScreenAndWon) {
  TakeLock();

  CMastermind puzzle(nullptr);
  // The template's places, within 640 x 480 for every size: symbol N at (28 + 40 N, 360), guess
  // place N at (208 + 50 N, 160), check at (596, 436); 24 x 24 each (the full play-through clicks
  // them).
  auto centre = [](int id) {
    if (id == CMastermindScreen::kCheck) return std::pair{608, 448};
    if (id >= CMastermindScreen::kFirstSlot)
      return std::pair{220 + 50 * (id - CMastermindScreen::kFirstSlot), 172};
    return std::pair{40 + 40 * (id - CMastermindScreen::kFirstSymbol), 372};
  };
  // The code: red, yellow and blue squares, then a red cross and a yellow cross.
  const int code[5] = {0, 5, 10, 1, 6};
  std::vector<int> clicks;
  for (int symbol : code) clicks.push_back(CMastermindScreen::kFirstSymbol + symbol);
  clicks.push_back(CMastermindScreen::kCheck);
  clicks.push_back(CMastermindScreen::kCheck);  // a click anywhere cuts the wait short
  std::vector<puzzletest::Rgb> places;
  // One click every second frame.
  const ModalRun run = RunShown(
      puzzle, [&] { std::copy(code, code + 5, puzzle.m_Rules.code); },
      [&](size_t frame) {
        const size_t n = frame / 2;
        if (frame % 2 != 0 || n >= clicks.size()) return;
        if (n == 5)
          for (int i = 0; i < 3; ++i) {
            auto [x, y] = centre(CMastermindScreen::kFirstSlot + i);
            places.push_back(puzzletest::Channels(Pixel(x, y)));
          }
        auto [x, y] = centre(clicks[n]);
        testsupport::DispatchClick(x, y);
      });

  EXPECT_EQ(run.result, 1);
  EXPECT_GT(run.shownAt, 0);
  EXPECT_LT(run.frames, 3000);
  EXPECT_EQ(puzzle.GetStatus(), CPuzzle::kWon);
  EXPECT_EQ(puzzle.m_Rules.tries, 0);
  // The places of the complete guess show its signs in their colours.
  ASSERT_EQ(places.size(), 3u);
  EXPECT_TRUE(places[0].r > 24 && places[0].g < 12 && places[0].b < 12);
  EXPECT_TRUE(places[1].r > 24 && places[1].g > 24 && places[1].b < 12);
  EXPECT_TRUE(places[2].r < 12 && places[2].g < 12 && places[2].b > 24);
  // Every screen part, picture and text of the puzzle was found.
  const std::string trace = TraceText();
  for (const char* missing : {"WARNING: CPuzzle", "WARNING: CSpr", "introuvable"})
    EXPECT_EQ(trace.find(missing), std::string::npos) << trace;
  CMastermind::SharedState() = {};
}

// The pointer's pictures never stay on the lock's screen, which draws no scene of its own and so
// is never drawn again in full: before the lock opens a frame shows the pointer at (0, 0) and the
// next the wait cursor where the click opened it; the lock fades in under it, the pointer leaves
// for the symbols, a guess is made and checked. The frames shown then have the lock's picture at
// both places.
TEST_F(SamplePuzzleTest, ThePointersPicturesDoNotStayOnTheLocksScreen) {
  TakeLock();
  for (const char* cursor : {"suite", "objet", "dialogue", "pointoff", "pointon", "epee", "tir",
                             "interaction"})
    TakeSprites(cursor);
  AddMouse();
  ASSERT_NE(mouse->sprite, nullptr);
  mouse->visible = true;
  constexpr int kOpenX = 600, kOpenY = 150;

  // The frames before the lock: the pointer at (0, 0), then the wait cursor at the click.
  CRecTask before(log, "Tower", -1, 100, 100);
  int runs = 0;
  before.run = [&] {
    if (++runs == 2) {
      mouse->x = kOpenX;
      mouse->y = kOpenY;
      mouse->SetWaitCursor(true);
    }
    if (runs == 3) before.m_bEndRequest = 1;
    return 1;
  };
  CApp::AddTask(&before, false, true, true);
  ASSERT_EQ(mouse->kind, CURSOR_WAIT);

  CMastermind puzzle(nullptr);
  const int code[5] = {0, 5, 10, 1, 6};
  struct Place {
    const char* name;
    int x, y;
  };
  const Place places[] = {{"the top left corner", 0, 0},
                          {"where the lock opened", kOpenX, kOpenY},
                          {"below the first symbol clicked", 28, 385}};
  std::vector<std::string> ghosts;
  int checked = 0;
  const ModalRun run = RunShown(
      puzzle, [&] { std::copy(code, code + 5, puzzle.m_Rules.code); },
      [&](size_t frame) {
        if (frame == 0) mouse->SetWaitCursor(false);
        // The guess, one symbol every second frame from the second, then the check.
        const size_t n = frame / 2;
        if (frame % 2 == 0 && n >= 1 && n <= 5)
          testsupport::DispatchClick(40 + 40 * code[n - 1], 372);
        if (frame == 12) testsupport::DispatchClick(608, 448);
        if (frame < 16) return;
        // The frame shown against the lock's picture, over the cursor's size around each place.
        const platform::PresentedFrame* shown = platform::DisplayBackend().LastFrame();
        ASSERT_NE(shown, nullptr);
        CImageLockScope lock(puzzle.m_Background, IMAGE_LOCK_READ);
        for (const Place& place : places) {
          int differing = 0;
          for (int y = place.y; y < place.y + 24; ++y)
            for (int x = place.x; x < place.x + 24; ++x) {
              uint16_t want = 0, got = 0;
              std::memcpy(&want, puzzle.m_Background.PixelAddress(x, y), 2);
              std::memcpy(&got, shown->pixels.data() + (size_t(y) * shown->width + x) * 2, 2);
              differing += want != got;
            }
          if (differing > 0)
            ghosts.push_back(std::string(place.name) + ": " + std::to_string(differing) +
                             " pixels");
        }
        checked = int(frame);
        puzzle.m_nResult = 1;
        puzzle.m_bEndRequest = 1;
      });

  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(checked, 16);
  EXPECT_EQ(puzzle.m_Rules.tries, 0);
  EXPECT_EQ(puzzle.m_nWaitState, CMastermind::kWaiting);
  EXPECT_TRUE(ghosts.empty()) << testing::PrintToString(ghosts);
  CMastermind::SharedState() = {};
}

// A symbol taken back leaves its place of the guess: the frames shown have the lock's picture
// there again.
TEST_F(SamplePuzzleTest, ASymbolTakenBackLeavesTheLocksScreen) {
  TakeLock();
  CMastermind puzzle(nullptr);
  // The pixels of the first place of the guess (288, 228; 24 x 24) unlike the lock's picture.
  auto differing = [&] {
    const platform::PresentedFrame* shown = platform::DisplayBackend().LastFrame();
    CImageLockScope lock(puzzle.m_Background, IMAGE_LOCK_READ);
    int n = 0;
    for (int y = 160; y < 184; ++y)
      for (int x = 208; x < 232; ++x) {
        uint16_t want = 0, got = 0;
        std::memcpy(&want, puzzle.m_Background.PixelAddress(x, y), 2);
        std::memcpy(&got, shown->pixels.data() + (size_t(y) * shown->width + size_t(x)) * 2, 2);
        n += want != got;
      }
    return n;
  };
  int placed = -1, takenBack = -1;
  RunShown(puzzle, nullptr, [&](size_t frame) {
    if (frame == 2) testsupport::DispatchClick(40, 372);
    if (frame == 5) placed = differing();
    if (frame == 6) puzzle.Undo();
    if (frame == 9) {
      takenBack = differing();
      puzzle.m_nResult = 1;
      puzzle.m_bEndRequest = 1;
    }
  });
  EXPECT_GT(placed, 100);
  EXPECT_EQ(takenBack, 0);
  EXPECT_EQ(puzzle.m_Rules.entered, 0);
  CMastermind::SharedState() = {};
}

TEST_F(SamplePuzzleTest, TheSlidingBlocksLoadTheirSceneAndEndingAndPushInSoftware) {
  TakeSlidingBlocks();

  CTaquin puzzle(nullptr);
  ASSERT_TRUE(puzzle.Init());
  puzzle.state = CScreenTask::kShown;
  puzzle.fading = false;
  // Every cube and its six face boxes, the three views and the ending with its keys.
  for (int32_t n = 1; n <= 32; ++n) {
    ASSERT_NE(puzzle.Cube(n), nullptr) << n;
    for (int d = 0; d < 6; ++d) ASSERT_NE(puzzle.Box(n, d), nullptr) << n << " " << d;
  }
  EXPECT_EQ(puzzle.m_Cameras.size(), 3u);
  EXPECT_GE(puzzle.m_Ending.length, 24.0f);
  EXPECT_NE(puzzle.m_Ending.camera, nullptr);

  // The view from the front, drawn in software: the blocks cover the middle of the picture.
  auto middle = [&] {
    EXPECT_TRUE(puzzle.Render());
    return Pixel(400, 300);
  };
  const uint32_t drawn = middle();
  for (int32_t n = 1; n <= 32; ++n) puzzle.Cube(n)->hidden = 1;
  EXPECT_NE(middle(), drawn);
  for (int32_t n = 1; n <= 32; ++n) puzzle.Cube(n)->hidden = 0;

  // Cube 32 pushed from its low-k face: the line 26 / 32 slides one cell.
  puzzle.m_pHovered = puzzle.Box(32, 1);
  puzzle.m_bArrowShown = true;
  EXPECT_TRUE(puzzle.OnLButtonUp(0, 0, 0));
  EXPECT_EQ(puzzle.m_Grid.At(4, 7, 2).number, 26);
  EXPECT_EQ(puzzle.m_Grid.At(4, 7, 4).number, 0);
  const std::string trace = TraceText();
  for (const char* missing :
       {"WARNING: CPuzzle", "WARNING: CTaquin", "introuvable", "Mouvement impossible"})
    EXPECT_EQ(trace.find(missing), std::string::npos) << trace;
}

TEST_F(SamplePuzzleTest, TheRuneDuelTakesItsModelsAndDealsOnTheSamplesBoard) {
  TakeRuneDuel();
  puzzletest::RunesInterp interp;
  interp.value = 1;  // with a stake: three bouts to win

  CRunes puzzle(&interp);
  ASSERT_TRUE(puzzle.Init());
  // The 21 models left the scene; the board's markers and named objects are there.
  for (int owner = 0; owner < 3; ++owner)
    for (int kind = 0; kind < 7; ++kind)
      EXPECT_NE(puzzle.Model(owner, kind).mesh, nullptr) << owner << " " << kind;
  for (const char* name :
       {"_D_JT_06", "_D_JA_06", "_D_JC_03", "_D_AT_03", "_D_AA_03", "S_JT_06", "S_AA_03", "P_T",
        "P_A", "Crane", "Sortie", "Plateau", "Tirage_T_2", "Tirage_A_1"})
    EXPECT_NE(puzzle.FindObject(name), nullptr) << name;
  EXPECT_TRUE(puzzle.m_Rules.stake);
  // A bout begins: four neutral runes on the common row, each on its marker.
  for (int slot = 0; slot < 4; ++slot) {
    CRune* rune = puzzle.Cell(runes::kZoneFirst[runes::kCommonRow] + slot);
    ASSERT_NE(rune, nullptr) << slot;
    CVector at, marker;
    rune->object.Frame().GetPosition(at, RootFrame);
    puzzle.FindObject(("_D_JC_0" + std::to_string(slot)).c_str())
        ->Frame()
        .GetPosition(marker, RootFrame);
    EXPECT_NEAR(at.x, marker.x, 0.01f) << slot;
    EXPECT_NEAR(at.z, marker.z, 0.01f) << slot;
  }
  // Drawn in software, the board covers the middle of the picture.
  puzzle.state = CScreenTask::kShown;
  puzzle.fading = false;
  auto middle = [&] {
    EXPECT_TRUE(puzzle.Render());
    return Pixel(400, 375);
  };
  const uint32_t drawn = middle();
  puzzle.FindObject("Plateau")->hidden = 1;
  EXPECT_NE(middle(), drawn);
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("RUNES : FIN INIT"), std::string::npos);
  for (const char* missing : {"WARNING: CPuzzle", "WARNING: CRunes", "introuvable", "ignor"})
    EXPECT_EQ(trace.find(missing), std::string::npos) << trace;
}

// The duel shows a rules line along the top, as the sliding blocks and the lock do: the sample's
// overlay template "Runes" with the interface catalog's text, drawn over the board's sky (white
// letters on the picture's dusk). Its keys stay the puzzle's own (the win and lose keys):
// Escape leaves it running (the board's door is its way out).
TEST_F(SamplePuzzleTest, TheRuneDuelShowsItsRulesLineOverTheBoard) {
  TakeRuneDuel();
  Take("INTERFACE/IntRunes.txt", "int/IntRunes.txt");
  Take("LOCALE/english/Catalogs/Wendrik.cat", "Wendrik.cat");
  CGestionInt::Init(folder.c_str(), ".txt", folder.c_str(), GameFolder("Wendrik.cat").c_str(),
                    "Exact", 16);
  puzzletest::RunesInterp interp;
  interp.value = 1;
  CRunes puzzle(&interp);
  ASSERT_TRUE(puzzle.Init());
  ASSERT_NE(puzzle.m_pOverlay, nullptr);
  // White pixels in the line's box (20, 20, 600 x 24): the picture and the board have none.
  auto lettered = [&] {
    int white = 0;
    for (int y = 20; y < 44; ++y)
      for (int x = 20; x < 620; ++x) {
        const puzzletest::Rgb p = puzzletest::Channels(Pixel(x, y));
        white += p.r > 28 && p.g > 28 && p.b > 28;
      }
    return white;
  };
  puzzle.state = CScreenTask::kShown;
  puzzle.fading = false;
  ASSERT_TRUE(puzzle.Render());
  EXPECT_GT(lettered(), 200);
  // The same frame without the overlay: no letters.
  auto overlay = std::move(puzzle.m_pOverlay);
  ASSERT_TRUE(puzzle.Render());
  EXPECT_EQ(lettered(), 0);
  puzzle.m_pOverlay = std::move(overlay);

  EXPECT_FALSE(puzzle.OnKeyUp(1, 27, 0));  // Escape
  EXPECT_EQ(puzzle.GetStatus(), CPuzzle::kRunning);
  EXPECT_FALSE(puzzle.clicked);
  const std::string trace = TraceText();
  for (const char* missing : {"Template non trouv", "WARNING: CRunes", "introuvable"})
    EXPECT_EQ(trace.find(missing), std::string::npos) << trace;
}

// What a player reads is what he needs to play by hand: the skull's rules, told row by row
// before the first deal, tell every move the duel's board takes (the play-through quest2 reads
// them and wins the duel by hand, a held rune laid on the pile among its moves), and the
// sliding blocks' line tells their goal and how a push works. Each case: the text, the move,
// and the words that tell it.
TEST_F(SamplePuzzleTest, TheRulesAPlayerReadsTellEveryMove) {
  auto catalogText = [&](const char* file, const std::vector<int32_t>& ids) {
    CCatalog catalog;
    EXPECT_TRUE(catalog.Load((sample / file).string().c_str())) << file;
    std::string all;
    for (int32_t id : ids) {
      CStrnW text;
      EXPECT_TRUE(catalog.GetString(id, text)) << file << " " << id;
      for (int32_t n = 0; n < text.GetLength(); ++n)
        all += char(std::tolower(int(text.GetAt(n) & 0x7F)));
      all += '\n';
    }
    return all;
  };
  std::vector<int32_t> rows;
  for (const auto& row : CRunes::kRules)
    for (int32_t entry : row)
      if (entry >= 0) rows.push_back(entry);
  const std::string duel = catalogText("LOCALE/english/Catalogs/Runes.cat", rows);
  const std::string blocks = catalogText("LOCALE/english/Catalogs/Wendrik.cat", {2031});
  struct Case {
    const std::string* text;
    const char* move;
    std::vector<const char*> words;
  };
  const Case cases[] = {
      {&duel, "a rune's kind", {"kind", "colour of their top"}},
      {&duel, "a rune of the hand taken", {"click a rune of your hand"}},
      {&duel, "a neutral common rune taken", {"grey common rune of its kind"}},
      {&duel, "the opponent's rune claimed", {"claim", "empty place in front of it"}},
      {&duel, "the claimed rune taken", {"another rune of its kind on the red rune"}},
      {&duel, "a rune discarded on one's own", {"common rune of your own", "discarded"}},
      {&duel, "an exchange", {"opponent's hand", "exchanged"}},
      {&duel, "a held rune redrawn", {"fits nothing", "your pile", "another kind", "one action"}},
      {&duel, "a move within the hand", {"within your hand is free"}},
      {&duel, "the held rune put back", {"right click puts a held rune back"}},
      {&duel, "a turn", {"three actions make a turn"}},
      {&duel, "an empty hand", {"empty hand", "twice a bout", "bout is lost"}},
      {&duel, "a bout won", {"own all four common runes"}},
      {&blocks, "the goal", {"each colour", "wall"}},
      {&blocks, "a push", {"pushes the row", "arrow"}},
      {&blocks, "a push refused", {"lights up", "two blocks or more", "none left apart"}},
  };
  for (const Case& c : cases)
    for (const char* word : c.words)
      EXPECT_NE(c.text->find(word), std::string::npos)
          << c.move << ": \"" << word << "\" not in\n" << *c.text;
}

// Each block shows the colour of the row it stands in when the puzzle is solved, so that the
// goal shows: solved, each colour is one upright wall. The rows' colours differ.
TEST_F(SamplePuzzleTest, EachSlidingBlockShowsTheColourOfItsRowWhenSolved) {
  TakeSlidingBlocks();
  CTaquin puzzle(nullptr);
  ASSERT_TRUE(puzzle.Init());
  CTaquinGrid goal;
  goal.SetGoal();
  std::map<int, std::set<std::string>> kindsOfRow;
  for (int32_t cube = 1; cube <= CTaquinGrid::kCubes; ++cube) {
    int i = 0, j = 0, k = 0;
    ASSERT_TRUE(goal.Find(cube, i, j, k)) << cube;
    kindsOfRow[i].insert(puzzle.Cube(cube)->mesh->materials.at(0)->name);
  }
  ASSERT_EQ(kindsOfRow.size(), 3u);
  std::set<std::string> all;
  for (const auto& [row, kinds] : kindsOfRow) {
    EXPECT_EQ(kinds.size(), 1u) << "row " << row << ": " << ::testing::PrintToString(kinds);
    all.insert(kinds.begin(), kinds.end());
  }
  EXPECT_EQ(all.size(), 3u) << "each row its own colour";
}

// The runes of the common row show their kind's colour on their tops, and the skull its own, in
// software and on the device: the board's lights leave a face turned up at full strength.
TEST_F(SamplePuzzleTest, TheDuelsRunesShowTheirKindsColoursOnBothPaths) {
  TakeRuneDuel();
  // Each material's colour as the software drawing loads its texture (the device's are surfaces).
  std::map<std::string, puzzletest::Rgb> colours;
  for (bool device : {false, true}) {
    SCOPED_TRACE(device ? "device" : "software");
    if (device) OpenReferenceDevice();
    puzzletest::RunesInterp interp;
    interp.value = 1;
    CRunes puzzle(&interp);
    ASSERT_TRUE(puzzle.Init());
    ASSERT_EQ(puzzle.DeviceScene(), device);
    puzzle.state = CScreenTask::kShown;
    puzzle.fading = false;
    ASSERT_TRUE(puzzle.Render());
    // The centre of the object's face turned up (up units above its frame's origin) shows the
    // colour of the material that face takes.
    auto expectTop = [&](CPuzzleObject& object, float up, size_t material, const char* what) {
      int32_t x = 0, y = 0;
      ASSERT_TRUE(CPuzzle::ScreenPoint(puzzle.m_pCamera,
                                       puzzle::ToWorld(object.Frame(), CVector{0, -up, 0}), x, y));
      const puzzletest::Rgb pixel = puzzletest::Channels(Pixel(x, y));
      const std::string& name = object.mesh->materials.at(material)->name;
      if (!device) colours[name] = Texel(*object.mesh, material);
      ASSERT_EQ(colours.count(name), 1u) << name;
      const puzzletest::Rgb texel = colours[name];
      EXPECT_NEAR(pixel.r, texel.r, 1) << what << " at " << x << "," << y;
      EXPECT_NEAR(pixel.g, texel.g, 1) << what << " at " << x << "," << y;
      EXPECT_NEAR(pixel.b, texel.b, 1) << what << " at " << x << "," << y;
    };
    expectTop(*puzzle.FindObject("Crane"), 62, 0, "skull's crown");
    if (!device) {
      // The rune models' tops, whichever kinds the deal gave.
      std::set<std::tuple<int, int, int>> tops;
      const puzzletest::Rgb skull = colours.at("Os");
      tops.insert({skull.r, skull.g, skull.b});
      for (int owner = 0; owner < 3; ++owner)
        for (int kind = 0; kind < 7; ++kind) {
          const CMesh& model = *puzzle.Model(owner, kind).mesh;
          const puzzletest::Rgb top = colours[model.materials.at(1)->name] = Texel(model, 1);
          tops.insert({top.r, top.g, top.b});
        }
      EXPECT_EQ(tops.size(), 8u) << "the skull and seven kinds of rune, each its own colour";
    }
    for (int slot = 0; slot < 4; ++slot) {
      CRune* rune = puzzle.Cell(runes::kZoneFirst[runes::kCommonRow] + slot);
      ASSERT_NE(rune, nullptr) << slot;
      expectTop(rune->object, 12, 1, "common rune");
    }
  }
}

}  // namespace

namespace {

// The sliding blocks of the sample at a screen size (the parameter: its width), pointed at and
// pushed with the pointer. The buttons are where the sample's one template puts them, within
// 640 x 480 for every screen size, so that the blocks' picking is played at both sizes.
// A pointer the test places, read by the puzzles as the shell's pointer.
struct Pointer : NullInput {
  int MouseX() override { return x; }
  int MouseY() override { return y; }
  int x = 0, y = 0;
};

class SampleTaquinTest : public SamplePuzzleTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    screenWidth = GetParam();
    SamplePuzzleTest::SetUp();
    TakeSlidingBlocks();
    SetInputSource(&pointer);
    CTaquin::SharedState() = {};
  }
  void TearDown() override {
    SetInputSource(&nullInput);
    CTaquin::SharedState() = {};
    SamplePuzzleTest::TearDown();
  }

  // The centre of a cube's face (the face a push in the direction is made from), in world space.
  static constexpr CVector kFace[CTaquinGrid::kDirections] = {
      {48, 0, 0}, {-48, 0, 0}, {0, 48, 0}, {0, -48, 0}, {0, 0, 32}, {0, 0, -32}};
  static CVector FaceCentre(CTaquin& puzzle, int32_t cube, int direction) {
    return puzzle::ToWorld(puzzle.Cube(cube)->Frame(), kFace[direction]);
  }
  // Whether the face is drawn at its centre's screen point (x, y) in the current view: no cube
  // lies in the cell it faces, and the first cube surface under that point is this face.
  bool Drawn(CTaquin& puzzle, int32_t cube, int direction, int32_t& x, int32_t& y) {
    int cell[3] = {};
    if (!puzzle.m_Grid.Find(cube, cell[0], cell[1], cell[2])) return false;
    const CTaquinGrid::Direction push = CTaquinGrid::DirectionOf(direction);
    cell[push.axis] -= push.step;
    const int sizes[3] = {CTaquinGrid::kSizeI, CTaquinGrid::kSizeJ, CTaquinGrid::kSizeK};
    if (cell[push.axis] >= 0 && cell[push.axis] < sizes[push.axis] &&
        puzzle.m_Grid.At(cell[0], cell[1], cell[2]).number != 0)
      return false;
    const CVector centre = FaceCentre(puzzle, cube, direction);
    if (!CPuzzle::ScreenPoint(puzzle.m_pCamera, centre, x, y)) return false;
    pointer.x = x;
    pointer.y = y;
    CVector p0, p1;
    CPuzzle::CursorSegment(puzzle.m_pCamera, p0, p1);
    float nearest = 3.4e38f;
    int32_t firstCube = 0;
    CVector first;
    for (int32_t n = 1; n <= CTaquinGrid::kCubes; ++n) {
      CFrame& frame = puzzle.Cube(n)->Frame();
      const CVector a = puzzle::FromWorld(frame, p0), b = puzzle::FromWorld(frame, p1);
      const CMesh& mesh = *puzzle.Cube(n)->mesh;
      for (size_t f = 0; f + 2 < mesh.indices.size(); f += 3) {
        const CContact hit = IntersectSegmentTriangle(
            a, b, mesh.vertices[mesh.indices[f]], mesh.vertices[mesh.indices[f + 1]],
            mesh.vertices[mesh.indices[f + 2]], CContact::kFront | CContact::kBack);
        if (!hit.flags) continue;
        const CVector at = puzzle::ToWorld(frame, hit.point);
        if (puzzle::Distance(p0, at) < nearest) {
          nearest = puzzle::Distance(p0, at);
          firstCube = n;
          first = hit.point;
        }
      }
    }
    // On the face's plane, in the cube's own axes.
    const CVector& face = kFace[direction];
    const CVector off = first - face;
    return firstCube == cube && std::fabs(off.x * face.x + off.y * face.y + off.z * face.z) <
                                    std::sqrt(face.x * face.x + face.y * face.y + face.z * face.z);
  }
  static std::string BoxName(int32_t cube, int direction) {
    char name[8];
    std::snprintf(name, sizeof name, "%s%02d", CTaquin::kBoxPrefix[direction], cube);
    return name;
  }

  Pointer pointer;
};

TEST_P(SampleTaquinTest, EveryFaceDrawnInEachViewPicksItsOwnBoxAndEveryPushIsOffered) {
  CTaquin puzzle(nullptr);
  ASSERT_TRUE(puzzle.Init());
  puzzle.InitRenderer();
  bool offered[CTaquinGrid::kDirections] = {};
  // Each view, then each again with the puzzle turned half round.
  for (size_t view = 0; view < 2 * puzzle.m_Cameras.size(); ++view) {
    if (view == puzzle.m_Cameras.size())
      puzzle.m_pCentre->Frame().Rotate(&puzzle.m_pCentre->Frame(),
                                       CQuaternion(CVector{0.0f, 0.0f, 1.0f}, 3.14159265f));
    puzzle.m_pCamera = puzzle.m_Cameras[view % puzzle.m_Cameras.size()].get();
    puzzle.InitRenderer();
    int drawn = 0;
    for (int32_t cube = 1; cube <= CTaquinGrid::kCubes; ++cube)
      for (int d = 0; d < CTaquinGrid::kDirections; ++d) {
        int32_t x = 0, y = 0;
        if (!Drawn(puzzle, cube, d, x, y)) continue;
        ++drawn;
        offered[d] = true;
        puzzle.PickObject();
        ASSERT_NE(puzzle.m_pHovered, nullptr) << BoxName(cube, d) << " at " << x << "," << y;
        EXPECT_EQ(puzzle.m_pHovered->name, BoxName(cube, d))
            << "view " << view << ", the face's centre at " << x << "," << y;
        // The arrow stands on the face pointed at, where the player sees it, not on the far side
        // of the cube (hidden by it, with the pointer, which the arrow stands for).
        ASSERT_TRUE(puzzle.PlaceArrow(d)) << BoxName(cube, d);
        CVector arrow;
        puzzle.m_pArrows[CTaquin::kArrowOf[d]]->Frame().GetPosition(arrow, RootFrame);
        const CVector local = puzzle::FromWorld(puzzle.Cube(cube)->Frame(), arrow);
        const CVector& face = kFace[d];
        const float depth = std::sqrt(face.x * face.x + face.y * face.y + face.z * face.z);
        EXPECT_NEAR((local.x * face.x + local.y * face.y + local.z * face.z) / depth, depth, 1.0f)
            << BoxName(cube, d) << " view " << view << ": the arrow at " << local.x << ","
            << local.y << "," << local.z << " in the cube's axes";
      }
    EXPECT_GT(drawn, 12) << "view " << view;
  }
  // The puzzle turns about its upright axis: from the three views every side of the blocks is
  // seen, so a push in each of the six directions can be asked for.
  for (int d = 0; d < CTaquinGrid::kDirections; ++d)
    EXPECT_TRUE(offered[d]) << CTaquin::kBoxPrefix[d];
}

// The cosine of the angle between two colours: 1 when one is the other scaled.
double Likeness(const puzzletest::Rgb& a, const puzzletest::Rgb& b) {
  const double dot = double(a.r) * b.r + double(a.g) * b.g + double(a.b) * b.b;
  const double la = std::sqrt(double(a.r) * a.r + double(a.g) * a.g + double(a.b) * a.b);
  const double lb = std::sqrt(double(b.r) * b.r + double(b.g) * b.g + double(b.b) * b.b);
  return la > 0 && lb > 0 ? dot / (la * lb) : 0.0;
}

// Every face drawn in each view shows its block's colour (the texel its material's texture
// gives, scaled by the light: more like it than like any other kind's), faces turned different
// ways differ in brightness (the blocks are lit, not flat), and the device draws what the
// software drawing draws.
TEST_P(SampleTaquinTest, EveryDrawnFaceShowsItsBlocksColourLitTheSameOnBothPaths) {
  struct Face {
    int32_t cube;
    int direction;
    size_t view;
    std::string kind;  // the name of the block's material
    puzzletest::Rgb soft, device;
  };
  std::vector<Face> faces;
  std::map<std::string, puzzletest::Rgb> kinds;
  auto where = [](const Face& f) {
    return BoxName(f.cube, f.direction) + " view " + std::to_string(f.view);
  };
  // Each view drawn; the first pass finds the drawn faces, both read their pixels.
  auto draw = [&](bool device) {
    CTaquin puzzle(nullptr);
    ASSERT_TRUE(puzzle.Init());
    ASSERT_EQ(puzzle.DeviceScene(), device);
    puzzle.state = CScreenTask::kShown;
    puzzle.fading = false;
    size_t n = 0;
    for (size_t view = 0; view < puzzle.m_Cameras.size(); ++view) {
      puzzle.m_pCamera = puzzle.m_Cameras[view].get();
      puzzle.InitRenderer();
      ASSERT_TRUE(puzzle.Render());
      for (int32_t cube = 1; cube <= CTaquinGrid::kCubes; ++cube) {
        const CMesh& mesh = *puzzle.Cube(cube)->mesh;
        if (!device) kinds.emplace(mesh.materials.at(0)->name, Texel(mesh, 0));
        for (int d = 0; d < CTaquinGrid::kDirections; ++d) {
          int32_t x = 0, y = 0;
          if (!Drawn(puzzle, cube, d, x, y)) continue;
          if (!device) faces.push_back({cube, d, view, mesh.materials.at(0)->name, {}, {}});
          ASSERT_LT(n, faces.size());
          (device ? faces[n].device : faces[n].soft) = puzzletest::Channels(Pixel(x, y));
          ++n;
        }
      }
    }
    EXPECT_EQ(n, faces.size());
  };
  draw(false);
  ASSERT_EQ(kinds.size(), 3u) << "three kinds of block, one per row of the solved blocks";
  ASSERT_GT(faces.size(), 40u);
  OpenReferenceDevice();
  draw(true);

  std::map<std::string, std::pair<int, int>> brightness;  // darkest, brightest face
  for (const Face& face : faces) {
    for (const puzzletest::Rgb& pixel : {face.soft, face.device}) {
      const double own = Likeness(pixel, kinds.at(face.kind));
      for (const auto& [kind, texel] : kinds)
        if (kind != face.kind) EXPECT_GT(own, Likeness(pixel, texel)) << where(face) << " " << kind;
    }
    EXPECT_NEAR(face.device.r, face.soft.r, 2) << where(face);
    EXPECT_NEAR(face.device.g, face.soft.g, 2) << where(face);
    EXPECT_NEAR(face.device.b, face.soft.b, 2) << where(face);
    const int sum = face.soft.r + face.soft.g + face.soft.b;
    auto [range, fresh] = brightness.try_emplace(face.kind, sum, sum);
    range->second.first = std::min(range->second.first, sum);
    range->second.second = std::max(range->second.second, sum);
  }
  for (const auto& [kind, range] : brightness)
    EXPECT_GT(range.second, range.first * 3 / 2) << kind << ": lit faces and faces in the shade";
}

TEST_P(SampleTaquinTest, TheBlocksAreSolvedWithThePointerAlone) {
  CTaquin puzzle(nullptr);
  // The six pushes that solve the start, each asked for on a face of its line that shows: the
  // view it is seen from (0 the first, from the front left and above; 1 above), the frames the
  // turn-right button is held before (negative: turn left), the cube and the direction. The
  // first view shows the blocks a player tries first: the three blocks that stick out toward
  // him and the blue block in the ochre front wall are pushed from it as it is; only the green
  // block sticking out at the back asks for a half turn.
  struct Push {
    int view;
    int turn;
    int32_t cube;
    int direction;
  };
  const Push pushes[] = {{0, 0, 16, 3}, {0, 0, 32, 1}, {0, 0, 7, 3},
                         {0, 36, 15, 2}, {1, 0, 1, 4},  {1, 0, 1, 4}};
  // Each step is one frame's input; a push's point is where its face shows at that frame.
  std::vector<std::function<void()>> steps;
  auto at = [&](int32_t x, int32_t y) {
    steps.push_back([this, x, y] {
      pointer.x = x;
      pointer.y = y;
      InputDispatch(5, 0, x, y, 0);
    });
  };
  auto button = [&](bool down) {
    steps.push_back([this, down] { InputDispatch(2, down ? 2 : 1, pointer.x, pointer.y, 0); });
  };
  auto wait = [&](int frames) {
    for (int n = 0; n < frames; ++n) steps.push_back([] {});
  };
  int view = 0;
  std::vector<std::string> pointed;
  for (const Push& push : pushes) {
    if (push.view != view) {
      at(36, push.view == 1 ? 156 : 212);  // view up, view down
      button(true);
      button(false);
      wait(60);  // the camera's glide
      view = push.view;
    }
    if (push.turn != 0) {
      at(push.turn > 0 ? 36 : 80, 444);  // turn right, turn left
      button(true);
      wait(std::abs(push.turn) - 1);
      button(false);
    }
    steps.push_back([&, push] {
      int32_t x = 0, y = 0;
      EXPECT_TRUE(CPuzzle::ScreenPoint(puzzle.m_pCamera, FaceCentre(puzzle, push.cube, push.direction), x, y));
      pointer.x = x;
      pointer.y = y;
      InputDispatch(5, 0, x, y, 0);
    });
    wait(1);  // the face under the pointer is picked and shows its arrow
    steps.push_back([&] {
      pointed.push_back(puzzle.m_pHovered ? puzzle.m_pHovered->name : "");
      InputDispatch(2, 2, pointer.x, pointer.y, 0);
    });
    button(false);
  }
  const ModalRun run = RunShown(puzzle, nullptr, [&](size_t frame) {
    if (frame < steps.size()) steps[frame]();
  });

  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(puzzle.GetStatus(), CPuzzle::kWon);
  EXPECT_TRUE(puzzle.IsSolved());
  ASSERT_EQ(pointed.size(), std::size(pushes));
  for (size_t n = 0; n < pointed.size(); ++n)
    EXPECT_EQ(pointed[n], BoxName(pushes[n].cube, pushes[n].direction)) << "push " << n;
  const std::string trace = TraceText();
  EXPECT_EQ(trace.find("Mouvement impossible"), std::string::npos);
}

// The rune duel at 800 x 600, played with the pointer alone: with the date frozen as in a
// headless run the draws are known, and these clicks (zone and slot; zone 8 the hero's pile)
// win the match with the stake.
class SampleRunesTest : public SamplePuzzleTest {
 protected:
  void SetUp() override {
    screenWidth = 800;
    SamplePuzzleTest::SetUp();
    Take("Objets/Meshes/Runes.db", "Objets/Meshes/Runes.db");
    Take("SCREENS/800x600/Runes.tga", "Screens/800x600/Runes.tga");
    Take("LOCALE/english/Catalogs/Runes.cat", "Catalogs/Runes.cat");
    Take("Scenario/Runes.din", "Scenario/Runes.din");
    SetInputSource(&pointer);
    platform::SetTimeSource([] { return platform::kHeadlessDateMs; });
    CRunes::SharedState() = {};
  }
  void TearDown() override {
    platform::SetTimeSource(nullptr);
    SetInputSource(&nullInput);
    CRunes::SharedState() = {};
    SamplePuzzleTest::TearDown();
  }
  Pointer pointer;
};

TEST_F(SampleRunesTest, TheDuelIsWonWithThePointerAlone) {
  const int clicks[][2] = {
      {8, -1}, {0, 4}, {2, 0}, {0, 6}, {2, 1}, {0, 2}, {1, 6}, {0, 2}, {2, 2}, {0, 1}, {1, 6},
      {0, 1},  {3, 1}, {0, 5}, {3, 0}, {0, 0}, {1, 2}, {0, 3}, {1, 2}, {0, 0}, {8, -1}, {0, 0},
      {3, 3},  {0, 3}, {8, -1}, {0, 3}, {1, 0}, {0, 3}, {2, 1}, {0, 3}, {2, 0}, {0, 2}, {2, 3},
      {8, -1}, {0, 5}, {2, 3}, {0, 4}, {2, 1}, {0, 6}, {1, 0}, {0, 6}, {2, 0}, {0, 2}, {3, 3},
      {0, 0},  {8, -1}, {0, 0}, {2, 3}, {0, 3}, {8, -1}, {0, 3}, {2, 2}, {8, -1}, {0, 6}, {2, 3},
      {0, 2},  {2, 0}, {0, 4}, {2, 2}, {0, 1}, {3, 0}, {0, 5}, {2, 0}, {0, 3}, {3, 1}, {0, 0},
      {8, -1}, {0, 0}, {2, 1}};
  puzzletest::RunesInterp interp;
  interp.value = 1;
  CRunes puzzle(&interp);
  using R = runes::CRunesRules;
  auto ready = [&] {
    return puzzle.m_bInitialised && !puzzle.m_Intro.pending && !puzzle.m_RulesSeq.active &&
           puzzle.m_Rules.status == R::kRunning && puzzle.m_Rules.side == runes::kHero &&
           (puzzle.m_Rules.state == R::kNothingHeld || puzzle.m_Rules.state == R::kHeld) &&
           !puzzle.m_Glide.moving && puzzle.m_nOpponentDelay < 0 && puzzle.m_bMouseShown;
  };
  auto pointOf = [&](int zone, int slot, int32_t& x, int32_t& y) {
    static const char* kSlots[] = {"S_JT_0%d", "S_JA_0%d", "S_JC_0%d", "S_AT_0%d"};
    char name[16] = "P_T";
    if (zone != runes::kHeroPile) std::snprintf(name, sizeof name, kSlots[zone], slot);
    CVector at;
    CPuzzleObject* object = puzzle.FindObject(name);
    if (!object) return false;
    object->Frame().GetPosition(at, RootFrame);
    return CPuzzle::ScreenPoint(puzzle.m_pCamera, at, x, y);
  };
  size_t next = 0;
  int phase = 0, settle = 0;
  std::vector<std::string> missed;
  const ModalRun run = RunShown(puzzle, nullptr, [&](size_t) {
    Advance(0.1);
    if (next >= std::size(clicks)) return;
    const int zone = clicks[next][0], slot = clicks[next][1];
    if (phase == 0) {
      if (!ready() || ++settle < 3) return;
      int32_t x = 0, y = 0;
      if (!pointOf(zone, slot, x, y)) {
        missed.push_back("no point for click " + std::to_string(next));
        next = std::size(clicks);
        return;
      }
      pointer.x = x;
      pointer.y = y;
      InputDispatch(5, 0, x, y, 0);
      phase = 1;
      settle = 0;
    } else if (++settle >= 3 && ready()) {
      // The board has looked at what lies under the pointer: the click.
      if (puzzle.m_Hover.zone != zone || (zone != runes::kHeroPile && puzzle.m_Hover.slot != slot))
        missed.push_back("click " + std::to_string(next) + " points at " +
                         std::to_string(puzzle.m_Hover.zone) + "," +
                         std::to_string(puzzle.m_Hover.slot));
      InputDispatch(2, 2, pointer.x, pointer.y, 0);
      InputDispatch(2, 1, pointer.x, pointer.y, 0);
      ++next;
      phase = 0;
      settle = 0;
    }
  });
  EXPECT_TRUE(missed.empty()) << ::testing::PrintToString(missed);
  EXPECT_EQ(next, std::size(clicks));
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(puzzle.GetStatus(), CPuzzle::kWon);
  EXPECT_EQ(puzzle.m_Rules.victories, 0u) << "every bout the stake asks for was won";
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, SampleTaquinTest, ::testing::Values(640, 800));

}  // namespace
