// A new game of the program's engines on a copy of the sample installation built with the
// program (quest 1 in the hall, quest 2 in the tower), and the round trip of its save: the
// place, the hero where he stood, his inventory, the quest and the chapter come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "GameFakes.h"
#include "adventure/AEngine.h"
#include "adventure/Confrontation.h"
#include "adventure/Event.h"
#include "app/AppInterface.h"
#include "app/Config.h"
#include "app/Game.h"
#include "common/File.h"
#include "common/Restore.h"
#include "decor/DecArea.h"
#include "decor/DecMan.h"
#include "decor/Decor.h"
#include "decor/DecorSound.h"
#include "engine/GEngine.h"
#include "engine/RenderAdapter.h"
#include "framework/DirectDraw.h"
#include "geometry3d/DbFile.h"
#include "geometry3d/Frame.h"
#include "geometry3d/Transform.h"
#include "image/Pixel16.h"
#include "interp/Engines.h"
#include "interp/Interp.h"
#include "meshd3d/MeshD3D.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/audio/DirectSound.h"
#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/backend/headless/NullAudio.h"
#include "platform/display/DirectDraw.h"
#include "platform/display/Window.h"
#include "puzzle/Puzzle.h"
#include "puzzle/PuzzleFactory.h"
#include "render/D3DDrawState.h"
#include "render/Display.h"
#include "render/MeshRender.h"
#include "render/PolyBuffer.h"
#include "render/Render.h"
#include "render/WarpMan.h"
#include "sound/SndStream.h"
#include "sound/SoundMan.h"
#include "ui/screens/IntOptionsSimples.h"
#include "ui/screens/OptionsServices.h"
#include "ui/widgets/GestionInt.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/Slider.h"
#include "world/ColModule.h"
#include "world/Door.h"
#include "world/Entity.h"
#include "world/EntitySound.h"
#include "world/GCamera.h"
#include "world/GLight.h"
#include "world/ObjMan.h"
#include "world/Objet.h"

namespace {

constexpr int32_t kHero = 0;
constexpr int32_t kRope = 2160;  // given by the chapter's prologue
constexpr int32_t kHook = 2195;
constexpr int32_t kChestKey = 2200;  // the study's chest, opened by its lock of five signs
constexpr int32_t kLantern = 110;    // in the hall; item 2110 once picked
constexpr int32_t kSteward = 120;    // on the hall's box 120: dialogue 120
constexpr int32_t kLetter = 2120;    // the steward's letter, given for the rope
constexpr int32_t kTower = 2130;     // the topic the steward's greeting gives
constexpr int32_t kGuardian = 7;     // the tower's, on its box 5
constexpr int32_t kDummy = 2170;     // his training dummy (on box 8), the opponent of his trial
constexpr int32_t kStone = 2220;  // the sling stone quest 2 begins with, picked up after each throw
constexpr int32_t kStairDoor = 250;  // door 1 of place 2, before the tower's stair
constexpr int32_t kIronKey = 251;    // the stair door's, dropped by the struck guardian
constexpr int32_t kIronKeyItem = 2250;
constexpr int32_t kSentry = 3;  // the armoury's (on its box 9), the opponent of confrontation 3
constexpr int32_t kShields[3] = {2101, 2102, 2103};  // its target shields, on boxes 10 to 12
constexpr int32_t kRam =
    6;  // the armoury's training ram (on box 13), the opponent of confrontation 4
// The armoury's drill, the third visit (confrontation 5): its master, its four targets on boxes
// 3010 to 3013, its two beds of spikes (one for each row of the floor) and its four spears.
constexpr int32_t kDrillMaster = 8;
constexpr int32_t kTargets[4] = {3005, 3006, 3007, 3008};
constexpr int32_t kSpikes[2] = {3010, 3011};
constexpr int32_t kSpears[4] = {3020, 3021, 3022, 3023};

// The armoury's fourth trial, its clockwork thrower.
constexpr int32_t kThrower = 9;      // the armoury's clockwork thrower, confrontation 6's opponent
constexpr int32_t kClawRack = 5300;  // on the thrower's head while it fights
// Its six clockwork targets (boxes 5200 to 5205), and where the hero stands to jam each one.
constexpr int32_t kCogs[6] = {5100, 5101, 5102, 5103, 5104, 5105};
// (The first one's spot lies behind the ram's pen, where the ram lies once its trial is over.)
constexpr float kBesideCogs[6][3] = {{-380, 300, 700}, {-400, 300, 960}, {-200, 300, 660},
                                     {200, 300, 660},  {400, 300, 960},  {380, 300, 620}};

// The armoury's cages' warden (on its box 205), the opponent of confrontation 7, and its three
// hanging cages (boxes 201, 202, 204): cage g hangs by ropes 8100 + 100g to 8102 + 100g, and its
// lock's glowing crystals, which the sling breaks, are 8103 + 100g and 8105 + 100g.
constexpr int32_t kWarden = 15;
constexpr int32_t kCages[3] = {8008, 8009, 8010};
constexpr int32_t kGlowing[2] = {8103, 8105};

constexpr uint64_t kFrame = 16667;  // microseconds: a frame at 60 Hz

// Every line is in the text, each after the one before.
void ExpectInOrder(const std::string& text, std::initializer_list<const char*> lines) {
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = text.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << text;
    if (found != std::string::npos) at = found;
  }
}

class SampleGameTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    const std::filesystem::path sample = WENDRIK_SAMPLE_DIR;
    ASSERT_TRUE(std::filesystem::exists(sample / "System/WENDRIK.INI"))
        << "the sample installation is built with the program: " << sample;
    InstallCopy(sample);
    // The chronometer (the guardian's trial in quest 2) draws from the interface's
    // 800 x 600 folder on the display's format, as in the program.
    savedFormat = ScreenPixelFormat;
    savedWidth = ScreenWidth, savedHeight = ScreenHeight;
    ScreenPixelFormat = display.format;
    ScreenWidth = 800, ScreenHeight = 600;
    CGestionInt::Init("INTERFACE\\", ".txt", "INTERFACE\\", nullptr, "Exact", 16);
    CGestionInt::OnResolutionChange(800);
  }
  void TearDown() override {
    game.reset();
    CGestionInt::Reset();
    ScreenPixelFormat = savedFormat;
    ScreenWidth = savedWidth, ScreenHeight = savedHeight;
    for (uint32_t type : {1u, 2u, 3u}) CPuzzleFactory::SetMaker(type, nullptr);
    if (CRestore::IsOpen()) CRestore::Close();
    CFile::ClearRoots();
    ShellFixture::TearDown();
  }

  CPixelFormat savedFormat;
  int32_t savedWidth = 0, savedHeight = 0;

  std::unique_ptr<IGameParts> Parts() {
    return std::make_unique<EnginesWithFakeScreens>(log, answers);
  }
  // The controlled character's items of inventory 0, in their order.
  std::vector<int32_t> Items() {
    std::vector<int32_t> items;
    const int32_t count = game->m_pAdv->NbrItemsInvent(0);
    for (int32_t index = -1; int32_t(items.size()) < count; ++index) {
      const int32_t item = game->m_pAdv->GetItemInvent(0, index);
      if (item < 0) break;
      items.push_back(item);
    }
    return items;
  }
  // The world's current place and module, and where the hero stands.
  struct Where {
    int32_t place = -1, module = -1, player = -1;
    CVector at;
  };
  static CEntite* Hero() {
    return TheObjMan ? TheObjMan->FindInList(LIST_CHARACTERS, kHero) : nullptr;
  }
  static Where Stand() {
    Where w;
    if (!TheGEngine || !TheGEngine->DecMan() || !Hero()) {
      ADD_FAILURE() << "no world or no hero";
      return w;
    }
    EXPECT_TRUE(TheGEngine->DecMan()->CurrentArea(w.place));
    EXPECT_TRUE(TheGEngine->DecMan()->CurrentModule(w.module));
    w.player = TheGEngine->PlayerID();
    Hero()->m_pReference->GetPosition(w.at, RootFrame);
    return w;
  }

  // The hero put at a point of the current module, and the frames that follow.
  void MoveHero(const CVector& at, int frames = 1) {
    Hero()->m_pReference->SetPosition(RootFrame, at);
    Hero()->ResetFrameCache();
    for (int i = 0; i < frames; ++i) {
      platform::AdvanceVirtualClock(40000);
      game->Run();
    }
  }
  // The hero put at `at`, then frames until a blow strikes him (state "touche...") or `frames`
  // pass: whether he was struck, and whether `opponent` went through `state` on the way.
  struct Blow {
    bool opponentState = false, hit = false;
  };
  Blow AwaitBlow(CEntite* opponent, const char* state, const CVector& at, int frames) {
    Blow blow;
    MoveHero(at, 1);
    for (int i = 0; i < frames && !blow.hit; ++i) {
      Frame();
      blow.opponentState = blow.opponentState || opponent->m_StateName == state;
      // Struck in a fight's running mode, he reels in that mode's own state ("touche10").
      blow.hit = Hero()->m_StateName.compare(0, 6, "touche") == 0;
    }
    return blow;
  }
  // One frame of the game, 1/60 s later.
  void Frame() {
    platform::AdvanceVirtualClock(kFrame);
    ASSERT_EQ(game->Run(), 1) << Traced();
  }
  // The hero walks toward a floor point as a click sends him, until the module changes. A camera
  // cut stops him, as in the game: the player clicks again.
  void WalkTo(const CVector& point) {
    int32_t from = -1, now = -1, clicks = 0;
    TheGEngine->DecMan()->CurrentModule(from);
    for (int i = 0; i < 1200; ++i) {
      if (!Hero()->m_bMoving) {
        ASSERT_LT(++clicks, 4) << "the hero does not get there";
        CFrame goal;
        goal.SetPosition(RootFrame, point);
        Hero()->GoTo(&goal, 0.0f, false);
      }
      Frame();
      TheGEngine->DecMan()->CurrentModule(now);
      if (now != from) return;
    }
    CVector at;
    Hero()->m_pReference->GetPosition(at, RootFrame);
    FAIL() << "no module change; the hero stands at " << at.x << ' ' << at.y << ' ' << at.z;
  }
  static constexpr float kToStoreRoom[3] = {220, 300, 1390};  // behind the hall's exit

  // A screen point over that entity, by the game's own hit test; false when none shows it. A run
  // without a display gives the cameras no screen size: the current one gets the 800 x 600 one
  // the tracker gives them on the sample's screen. With middle, the middle one of all the points
  // over it (for a figure that turns, whose edges come and go).
  bool PointOver(int32_t id, int32_t& x, int32_t& y, bool middle = false) {
    if (!ScreenCamera()) return false;
    HitRecord hit;
    std::vector<std::pair<int32_t, int32_t>> over;
    for (y = 8; y < 600; y += 8)
      for (x = 8; x < 800; x += 8) {
        game->m_nMouseX = x;
        game->m_nMouseY = y;
        game->HitTest(hit, 0xEFB);
        if (!hit.hitEntity || hit.hitEntity->m_nId != id) continue;
        if (!middle) return true;
        over.emplace_back(x, y);
      }
    if (over.empty()) return false;
    x = over[over.size() / 2].first;
    y = over[over.size() / 2].second;
    return true;
  }
  // The current camera, given the sample's 800 x 600 screen; none when there is no camera.
  static CCamera* ScreenCamera() {
    CGCamera* camera = TheGEngine->CurrentCamera();
    if (!camera) return nullptr;
    camera->m_Camera.SetCenter(400.0f, 300.0f);
    camera->m_Camera.SetViewport(0, 599, 799, 0);
    camera->m_Camera.SetProjection(camera->m_fFov * 3.1415927f / 180.0f, 800, 600, 800, 600);
    return &camera->m_Camera;
  }
  // The screen point where the current camera shows a world point.
  static std::pair<int32_t, int32_t> ScreenPoint(const CVector& world) {
    CCamera* camera = ScreenCamera();
    if (!camera) return {-1, -1};
    CVector screen;
    camera->Project(screen, ToFrameCoordinates(camera->frame, world));
    return {int32_t(std::lround(screen.x)), int32_t(std::lround(screen.y))};
  }
  // Every entity the game's hit test finds on the screen (a grid of points `step` apart), with the
  // middle one of the points over it.
  std::map<int32_t, std::pair<int32_t, int32_t>> EntitiesOnScreen(int32_t step) {
    std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> over;
    if (ScreenCamera()) {
      HitRecord hit;
      for (int32_t y = step / 2; y < 600; y += step)
        for (int32_t x = step / 2; x < 800; x += step) {
          game->m_nMouseX = x;
          game->m_nMouseY = y;
          game->HitTest(hit, 0xEFB);
          if (hit.hitEntity) over[hit.hitEntity->m_nId].emplace_back(x, y);
        }
    }
    std::map<int32_t, std::pair<int32_t, int32_t>> middles;
    for (const auto& [id, points] : over) middles[id] = points[points.size() / 2];
    return middles;
  }
  // Quest 2: the tower's stair door (door 1 of the place) and its entity.
  static CDoor* StairDoor() { return TheObjMan ? TheObjMan->FindDoor(1) : nullptr; }
  // The stair door unlocked and opened at once, and the wall it makes gone (collision object 1
  // of the tower), for what lies beyond it.
  static void OpenTheStairDoor() {
    ASSERT_TRUE(TheObjMan->LockDoor(1, false));
    ASSERT_TRUE(TheObjMan->ChangeDoorState(1, true, true));
    ASSERT_TRUE(TheGEngine->DisableColliObjet(1, 1));
  }
  // The player's clicks on that entity, through the game's own player control (which refuses them
  // while the hero is held in a pause), with the item selected first when one is given: one every
  // second and a half, as a player clicks again when nothing happens, for as many frames (1/60 s)
  // or until done() holds. (A click every frame would start the hero's walk over and over.)
  template <typename Done>
  void ClicksOn(int32_t id, int32_t item, Done done, int frames) {
    int32_t x = 0, y = 0;
    ASSERT_TRUE(PointOver(id, x, y)) << "entity " << id << " is not on the screen";
    ClicksAt(x, y, item, done, frames);
  }
  // The same at a screen point.
  template <typename Done>
  void ClicksAt(int32_t x, int32_t y, int32_t item, Done done, int frames) {
    if (item >= 0) game->m_pAdv->SetSelectedItem(item, 0);
    for (int i = 0; i < frames && !done(); ++i) {
      game->m_nMouseX = x;
      game->m_nMouseY = y;
      if (i % 90 == 0) game->m_nClickX = x, game->m_nClickY = y;
      Frame();
    }
  }
  // The same from a floor point the hero is put at.
  template <typename Done>
  void ClickOn(int32_t id, const CVector& from, int32_t item, Done done, int frames = 300) {
    Hero()->m_pReference->SetPosition(RootFrame, from);
    Hero()->ResetFrameCache();
    for (int i = 0; i < 3; ++i) Frame();
    ClicksOn(id, item, done, frames);
  }
  // The hero walks toward a floor point for that many frames, clicked again when he stops.
  void WalkFor(const CVector& point, int frames) {
    for (int i = 0; i < frames; ++i) {
      if (!Hero()->m_bMoving) {
        CFrame goal;
        goal.SetPosition(RootFrame, point);
        Hero()->GoTo(&goal, 0.0f, false);
      }
      Frame();
    }
  }
  static constexpr float kPassage[3] = {-500, 300, 1650};  // behind the door, in the exit

  // Quest 2: the hero beside the tower's guardian clicks him with the sling stone in his
  // objects; the stone flies and strikes him, which ends his guard.
  void StrikeTheGuardian() {
    for (int i = 0; i < 3; ++i) Frame();
    int32_t x = 0, y = 0;
    Hero()->m_pReference->SetPosition(RootFrame, CVector(100, 200, 800));
    Hero()->ResetFrameCache();
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_TRUE(PointOver(kGuardian, x, y)) << "the guardian is not on the screen";
    // Clicked until the stone is thrown (the hit's line comes as it leaves the sling).
    const size_t before = Traced().size();
    for (int i = 0; i < 30 && Traced().find("nouveau sous-titre #20", before) == std::string::npos;
         ++i) {
      game->m_nMouseX = x;
      game->m_nMouseY = y;
      TheAEngine->m_bAction = 1;
      Frame();
    }
    // His guard ends once the hit's line has been read: his trial of aim begins.
    for (int i = 0;
         i < 600 && Traced().find("INFO: CInterp::ActivateConf ( 2 )", before) == std::string::npos;
         ++i)
      Frame();
  }
  // Quest 2: a new game, the guardian struck, and frames until his trial of aim begins.
  void BeginTheGuardiansTrial() {
    game = std::make_unique<CGame>(256, 2, 1, 1, false, false, false, 80, false, Parts());
    ASSERT_TRUE(game->Init()) << Traced();
    StrikeTheGuardian();
    for (int i = 0;
         i < 600 && Traced().find("INFO: CInterp::ActivateConf ( 2 )") == std::string::npos; ++i)
      Frame();
    ASSERT_NE(Traced().find("INFO: CInterp::ActivateConf ( 2 )"), std::string::npos);
  }
  // Quest 2: the hero beside the guardian again (where he struck him), in sight of the dummy.
  void BesideTheGuardian() {
    Hero()->m_pReference->SetPosition(RootFrame, CVector(100, 200, 800));
    Hero()->ResetFrameCache();
    for (int i = 0; i < 3; ++i) Frame();
  }
  // Quest 2: the guardian struck, his trial of aim: the hero, where he stands, clicks the turning
  // dummy until five stones have struck it and the trial ends.
  void WinTheTrial() {
    for (int i = 0;
         i < 600 && Traced().find("INFO: CInterp::ActivateConf ( 2 )") == std::string::npos; ++i)
      Frame();
    for (int i = 0; i < 30; ++i) Frame();  // the guardian turns to the dummy, which starts turning
    int32_t x = 0, y = 0;
    ASSERT_TRUE(PointOver(kDummy, x, y, true)) << "the dummy is not on the screen";
    for (int i = 0; i < 3000 && Traced().find("INFO: CInterp::EndConf ( 2 )") == std::string::npos;
         ++i) {
      game->m_nMouseX = x;
      game->m_nMouseY = y;
      TheAEngine->m_bAction = 1;
      Frame();
    }
  }

  // Quest 2: the hero on the study's trapdoor (his feet on the floor), on its right part beyond
  // the walkable floor's right edge, the part that takes him down to the tower (a walk over the
  // rest only passes it).
  static constexpr CVector kTrapdoor{455, 300, 900};
  // Quest 2: the hero through the exit at the tower's back right, into the armoury.
  void EnterTheArmoury() {
    MoveHero(CVector(620, 200, 1200), 3);
    ASSERT_EQ(Stand().module, 3);
  }
  // The distance between two entities on the floor.
  static float Distance(CEntite* a, CEntite* b) {
    CVector pa, pb;
    a->m_pReference->GetPosition(pa, RootFrame);
    b->m_pReference->GetPosition(pb, RootFrame);
    return std::hypot(pa.x - pb.x, pa.z - pb.z);
  }
  // Quest 2: whether a floor point lies on the straw of the armoury's ram pen, between its rails.
  static bool InThePen(const CVector& at) {
    return at.x > -600 && at.x < -310 && at.z > 430 && at.z < 670;
  }
  // Quest 2: the hero on the armoury's way back (the dark square at its front left, his feet on
  // the floor), in its corner beyond the walkable floor's left edge, the part of the square that
  // takes him to the tower (a walk over the rest only passes it); there he also stands in the
  // volume of game trigger 210, which says why the way is shut while a trial runs.
  static constexpr CVector kWayBack{-505, 300, 200};
  void LeaveTheArmoury() {
    MoveHero(kWayBack, 3);
    ASSERT_EQ(Stand().module, 1);
  }
  // Quest 2, in the armoury: from its door, the player's sling stones on the sentry's three target
  // shields, each until the sentry speaks (texts 201, 202) or the fight ends.
  void StrikeTheShields() {
    const CVector door(0, 300, 450);
    for (int n = 0; n < 3; ++n) {
      const size_t before = Traced().size();
      const std::string said = n < 2 ? (n == 0 ? "#201..." : "#202...") : "EndConf ( 3 )";
      ClickOn(
          kShields[n], door, kStone,
          [&] { return Traced().find(said, before) != std::string::npos; }, 900);
      EXPECT_NE(Traced().find(said, before), std::string::npos) << kShields[n];
    }
  }

  // Quest 2, in the armoury's drill: the player's sling stone on that target from the door, until
  // it falls.
  void StrikeTheTarget(int32_t target) {
    CEntite* board = TheObjMan->FindEntite(target);
    ASSERT_NE(board, nullptr);
    ClickOn(
        target, CVector(0, 300, 450), kStone,
        [&] { return board->m_StateName == "tombe" || board->m_StateName == "abattue"; }, 600);
    EXPECT_TRUE(board->m_StateName == "tombe" || board->m_StateName == "abattue")
        << target << " stands in " << board->m_StateName;
  }

  // The game saved in slot 3, then a new game restored from that save and three frames of it:
  // the trace the restore wrote.
  void SaveAndRestore(std::string& restored) {
    ASSERT_TRUE(game->Save(3, false)) << Traced();
    game.reset();
    const size_t from = Traced().size();
    game = std::make_unique<CGame>(3, false, 1, 256, false, false, 80, false, Parts());
    ASSERT_TRUE(game->Init()) << Traced().substr(from);
    for (int i = 0; i < 3; ++i) Frame();
    restored = Traced().substr(from);
  }

  // Quest 2: one of the chapter's own variables, in the interpreter.
  uint32_t& ChapterVar(const char* name) {
    static uint32_t none = 0;
    CInterp* interp = game->m_pInterp->Interpreter();
    uint32_t index = 0;
    if (!interp || !interp->FindVar(name, 2, index)) {
      ADD_FAILURE() << "no variable " << name;
      return none;
    }
    return interp->GetScope(2).m_pValues[index - interp->GetScope(2).m_nBase];
  }
  // Quest 2: a new game, the armoury's trials before the one of confrontation `conf` (3 to 7)
  // marked as over (as if played), and the hero into the armoury, where that trial begins.
  void BeginAnArmouryTrial(int32_t conf) {
    static const char* const kOver[] = {"sentinelle", "belier", "pics", "cibles"};
    game = std::make_unique<CGame>(256, 2, 1, 1, false, false, false, 80, false, Parts());
    ASSERT_TRUE(game->Init()) << Traced();
    for (int i = 0; i < 3; ++i) Frame();
    for (int32_t n = 3; n < conf; ++n) ChapterVar(kOver[n - 3]) = 2;
    EnterTheArmoury();
    for (int i = 0; i < 10; ++i) Frame();
    ASSERT_NE(Traced().find("INFO: CInterp::ActivateConf ( " + std::to_string(conf) + " )\n"),
              std::string::npos)
        << Traced();
  }
  void WakeTheThrower() { BeginAnArmouryTrial(6); }

  // The effect entities the scene renderer draws in the current module (its own walk over the
  // world's effects, the shown ones), by id.
  static std::vector<int32_t> DrawnEffects() {
    std::vector<int32_t> ids;
    int32_t module = -1;
    if (!TheGEngine->DecMan()->CurrentModule(module)) return ids;
    CRenderWorldOf<CObjMan, CDecMan> world(*TheObjMan, *TheGEngine->DecMan());
    for (CEntite* e = world.GetFirstEntiteVFX(module); e; e = world.GetNextEntiteVFX(module))
      if (e->m_bVisible) ids.push_back(e->m_nId);
    return ids;
  }

  // The armoury's cage its warden shows (the first one when it shows two), -1 when none shows.
  static int32_t ShownCage() {
    for (int32_t g = 0; g < 3; ++g) {
      CEntite* cage = TheObjMan->FindEntite(kCages[g]);
      if (cage && cage->m_bVisible) return g;
    }
    return -1;
  }
  // Frames until the trace since `from` holds the end of that confrontation (at most `frames`),
  // then a second more for what follows it; the trace since `from`.
  std::string AwaitEnd(int32_t conf, size_t from, int frames) {
    const std::string end = "EndConf ( " + std::to_string(conf) + " )";
    for (int i = 0; i < frames && Traced().find(end, from) == std::string::npos; ++i) Frame();
    for (int i = 0; i < 60; ++i) Frame();
    return Traced().substr(from);
  }
  // Frames of the game 1/20 s apart (the warden's waits last seconds), until done() holds or
  // the frames run out.
  template <typename Done>
  void RunUntil(Done done, int frames) {
    for (int i = 0; i < frames && !done(); ++i) {
      platform::AdvanceVirtualClock(50000);
      ASSERT_EQ(game->Run(), 1) << Traced();
    }
  }

  // The armoury's trials won as a player wins them, each returning the trace from its first
  // move to a second after its end. The ram's: the hero waits in its pen until the ram charges
  // into the pen's mouth after him.
  std::string WinTheRam() {
    const size_t from = Traced().size();
    // First level with the pen's mouth in the room's middle, where the ram comes after him, then
    // in the pen: it charges at him through the mouth.
    MoveHero(CVector(0, 300, 550), 1);
    CEntite* ram = TheObjMan->FindEntite(kRam);
    for (int i = 0; i < 900 && Distance(ram, Hero()) > 300.0f; ++i) Frame();
    MoveHero(CVector(-530, 300, 550), 1);
    return AwaitEnd(4, from, 1800);
  }
  // The drill's: each risen target struck from the door.
  std::string WinTheDrill() {
    const size_t from = Traced().size();
    for (int32_t target : kTargets)
      if (TheObjMan->FindEntite(target)->m_StateName == "tir") StrikeTheTarget(target);
    return AwaitEnd(5, from, 300);
  }
  // The thrower's: a stone jammed into each cog still there, from beside it: it bursts and is
  // gone. This one returns where the trace stood as it began; the fight ends with the sixth.
  size_t JamTheCogs() {
    const size_t from = Traced().size();
    for (int n = 0; n < 6; ++n) {
      CEntite* cog = TheObjMan->FindEntite(kCogs[n]);
      if (!cog->m_bVisible) continue;
      const CVector beside(kBesideCogs[n][0], kBesideCogs[n][1], kBesideCogs[n][2]);
      ClickOn(
          kCogs[n], beside, kStone,
          [&] {
            if (n == 5 && cog->m_bVisible &&
                Traced().find("EndConf ( 6 )", from) == std::string::npos) {
              const std::vector<int32_t> drawn = DrawnEffects();
              lastBurstOverItsCog = lastBurstOverItsCog ||
                                    std::find(drawn.begin(), drawn.end(), 5515) != drawn.end();
            }
            return !cog->m_bVisible;
          },
          900);
      EXPECT_FALSE(cog->m_bVisible) << kCogs[n] << Traced().substr(from);
    }
    return from;
  }
  // The cages': from where the hero came in, the glowing crystals of whichever cage shows (a
  // crystal the warden hides with its cage is clicked again later), with no item chosen, as this
  // fight suspends the interface's input. `shaken`: whether a cage shook as its crystal broke.
  std::string BreakTheCrystals(bool& shaken) {
    const size_t from = Traced().size();
    auto over = [&] { return Traced().find("EndConf ( 7 )", from) != std::string::npos; };
    for (int n = 0; n < 12 && !over(); ++n) {
      RunUntil(
          [&] {
            const int32_t g = ShownCage();
            return g >= 0 && (TheObjMan->FindEntite(kGlowing[0] + 100 * g)->m_bVisible ||
                              TheObjMan->FindEntite(kGlowing[1] + 100 * g)->m_bVisible);
          },
          200);
      const int32_t g = ShownCage();
      if (g < 0) break;
      CEntite* target = TheObjMan->FindEntite(kGlowing[0] + 100 * g);
      if (!target->m_bVisible) target = TheObjMan->FindEntite(kGlowing[1] + 100 * g);
      CEntite* shown = TheObjMan->FindEntite(kCages[g]);
      lastBroken = target->m_nId;
      EXPECT_TRUE(PointOver(target->m_nId, lastBrokenAt.first, lastBrokenAt.second)) << lastBroken;
      ClicksOn(
          target->m_nId, -1, [&] { return !target->m_bVisible; }, 600);
      RunUntil([&] { return shaken = shaken || shown->m_StateName == "secoue"; }, 10);
    }
    RunUntil(over, 100);
    for (int i = 0; i < 60; ++i) Frame();
    return Traced().substr(from);
  }

  // The floor points the pointer offers over the picture, one every `step` pixels from pixel
  // (first, first), each with its pixel.
  struct FloorPoint {
    int32_t x, y;
    CVector at;
  };
  std::vector<FloorPoint> FloorUnderThePointer(int32_t first, int32_t step) {
    std::vector<FloorPoint> points;
    HitRecord hit;
    for (int32_t y = first; y < 600; y += step)
      for (int32_t x = first; x < 800; x += step) {
        game->m_nMouseX = x;
        game->m_nMouseY = y;
        game->HitTest(hit, 0xEFB);
        if (hit.hitKind == HIT_FLOOR)
          points.push_back({x, y, CVector(hit.hitPoint[0], hit.hitPoint[1], hit.hitPoint[2])});
      }
    return points;
  }

  GameAnswers answers;
  std::unique_ptr<CGame> game;
  // Whether the sixth cog's burst was drawn over the cog, before the fight ended (JamTheCogs).
  bool lastBurstOverItsCog = false;
  // The crystal the player clicked last (BreakTheCrystals), and where.
  int32_t lastBroken = -1;
  std::pair<int32_t, int32_t> lastBrokenAt{-1, -1};
};

TEST_F(SampleGameTest, ANewGameStartsInTheHallWithTheHeroAndTheRope) {
  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  EXPECT_TRUE(game->m_bReady);
  EXPECT_EQ(game->m_nQuest, 1);
  EXPECT_EQ(game->m_nChapter, 1);

  // Place 1, the hall (module 1); the hero on its position box 1, the box P001 of the scene.
  const Where w = Stand();
  EXPECT_EQ(w.place, 1);
  EXPECT_EQ(w.module, 1);
  EXPECT_EQ(w.player, kHero);
  EXPECT_FLOAT_EQ(w.at.x, 0);
  EXPECT_FLOAT_EQ(w.at.y, 300);
  EXPECT_FLOAT_EQ(w.at.z, 750);
  EXPECT_EQ(Items(), std::vector<int32_t>{kRope});
  // The prologue's control command made the hero's module the active one (its lamps lit).
  EXPECT_TRUE(TheGEngine->DecMan()->CurrentModuleActive());

  // The world's steps on the way, as the program's trace shows them.
  const std::string traced = Traced();
  for (const char* line : {"INFO: cr\xE9"
                           "ation base de donn\xE9"
                           "es entit\xE9"
                           "s...\n",
                           "INFO: chargement script d\xE9"
                           "cor Q1...\n",
                           "INFO: chargement lieu #1...\n"})
    EXPECT_NE(traced.find(line), std::string::npos) << line;
  EXPECT_EQ(traced.find("chec chargement"), std::string::npos) << traced;
}

TEST_F(SampleGameTest, ASaveOfTheGameRestoresThePlaceTheHeroAndHisInventory) {
  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();

  // The hero walks away from his box and is given the hook.
  ASSERT_TRUE(Hero());
  Hero()->m_pReference->SetPosition(RootFrame, CVector(-120, 200, 640));
  Hero()->ResetFrameCache();
  ASSERT_TRUE(game->m_pAdv->PutItemPlayer(0, kHook, false));
  ASSERT_EQ(Items(), (std::vector<int32_t>{kRope, kHook}));
  const Where saved = Stand();
  ASSERT_TRUE(game->Save(3, false)) << Traced();
  game.reset();
  ASSERT_TRUE(std::filesystem::exists(dir.Path() / "inst/SAVES/USER01/G03c.SAV"));

  const size_t from = Traced().size();
  game = std::make_unique<CGame>(3, false, 1, 256, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced().substr(from);
  EXPECT_TRUE(game->m_bReady);
  EXPECT_FALSE(CRestore::IsOpen());
  EXPECT_EQ(game->m_nQuest, 1);
  EXPECT_EQ(game->m_nChapter, 1);
  const Where back = Stand();
  EXPECT_EQ(back.place, saved.place);
  EXPECT_EQ(back.module, saved.module);
  EXPECT_EQ(back.player, kHero);
  EXPECT_NEAR(back.at.x, -120, 0.01f);
  EXPECT_NEAR(back.at.y, saved.at.y, 0.01f);
  EXPECT_NEAR(back.at.z, 640, 0.01f);
  // The prologue that ran again on the way gave no second rope.
  EXPECT_EQ(Items(), (std::vector<int32_t>{kRope, kHook}));
  // The info bar's page is rebuilt from the inventory, with the icons file's icons and the
  // items' catalog texts.
  std::vector<std::string> added;
  for (const std::string& line : log)
    if (line.find(" AddItem ") != std::string::npos) added.push_back(line);
  EXPECT_EQ(added, (std::vector<std::string>{"IntJeu AddItem 0 iic0001 2160 1 \"Rope\"",
                                             "IntJeu AddItem 0 iic0002 2195 1 \"Hook\""}));
  const std::string traced = Traced().substr(from);
  EXPECT_EQ(traced.find("introuvable"), std::string::npos) << traced;
}

// Quest 2 is the chapter a new game of user 2 starts (quest 2, chapter 1), in place 2: the
// tower's foot (module 1) and the study above it (module 2), each with an exit to the other.
TEST_F(SampleGameTest, QuestTwoStartsAtTheTowerAndItsExitsLeadUpAndDown) {
  game = std::make_unique<CGame>(256, 2, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  EXPECT_TRUE(game->m_bReady);
  EXPECT_EQ(game->m_nQuest, 2);
  EXPECT_EQ(game->m_nChapter, 1);
  Where w = Stand();
  EXPECT_EQ(w.place, 2);
  EXPECT_EQ(w.module, 1);
  EXPECT_EQ(w.player, kHero);
  EXPECT_FLOAT_EQ(w.at.x, 0);
  EXPECT_FLOAT_EQ(w.at.z, 550);
  const std::string loaded = Traced();
  EXPECT_NE(loaded.find("INFO: chargement lieu #2...\n"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("chec chargement"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("file not found"), std::string::npos) << loaded;

  // The hero in the stair's passage (its door open) goes up to the study's entry box; on the
  // trapdoor's right part, beyond the study's walkable floor, down to the tower's second entry box
  // beside the stair.
  OpenTheStairDoor();
  struct Step {
    CVector at;
    int32_t module;
    float x, z;
  };
  for (const Step& step :
       {Step{CVector(-500, 200, 1620), 2, 0, 400}, Step{kTrapdoor, 1, -300, 900}}) {
    Hero()->m_pReference->SetPosition(RootFrame, step.at);
    Hero()->ResetFrameCache();
    ASSERT_GE(TheGEngine->Run(), 0) << Traced();
    w = Stand();
    EXPECT_EQ(w.place, 2);
    EXPECT_EQ(w.module, step.module);
    EXPECT_NEAR(w.at.x, step.x, 0.01f);
    EXPECT_NEAR(w.at.z, step.z, 0.01f);
  }
  const std::string traced = Traced().substr(loaded.size());
  for (const char* line : {"change de module: de module #1 vers entr\xE9"
                           "e #2 ",
                           "INFO: DecArea: module courant = STUDY (#2)\n",
                           "change de module: de module #2 vers entr\xE9"
                           "e #3 ",
                           "INFO: DecArea: module courant = TOWER (#1)\n"})
    EXPECT_NE(traced.find(line), std::string::npos) << line;
}

// The study's trapdoor takes the hero down to the tower only when he is sent to it. Walks between
// points of the walkable floor on either side of it (over its left part, along the floor's right
// edge past its right part, to that edge and turned away on the way) end where they were sent,
// in the study. The pointer anywhere over the trapdoor finds its exit, and nowhere just beside it;
// the exit's point, where a click walks him, takes him down from anywhere in the room.
TEST_F(SampleGameTest, QuestTwoTheStudysTrapdoorTakesTheHeroDownOnlyWhenSentToIt) {
  game = std::make_unique<CGame>(256, 2, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  for (int i = 0; i < 3; ++i) Frame();
  OpenTheStairDoor();
  auto module = [] {
    int32_t m = -1;
    TheGEngine->DecMan()->CurrentModule(m);
    return m;
  };
  // The hero in the study at `from`, standing; then sent to `to` (and, after `turn` frames, to
  // `then` instead), until he stands still again or the module changes.
  auto walk = [&](const CVector& from, const CVector& to, int turn, const CVector& then) {
    if (module() != 2) MoveHero(CVector(-500, 200, 1620), 3);  // up the stair again
    ASSERT_EQ(module(), 2);
    Hero()->StopMove();
    CFrame start;
    start.SetPosition(RootFrame, from);
    Hero()->MoveToFrame(&start, false);
    for (int i = 0; i < 30; ++i) Frame();
    for (int i = 0; i < 1200 && module() == 2; ++i) {
      if (i == 0 || i == turn) {
        CFrame goal;
        goal.SetPosition(RootFrame, i == 0 ? to : then);
        Hero()->GoTo(&goal, 0.0f, false);
      }
      Frame();
      if (i > turn && !Hero()->m_bMoving && Hero()->m_StateName == "pause") return;
    }
  };
  const CVector none;
  const struct {
    CVector from, to;
    int turn;
    CVector then;
  } walks[] = {
      {CVector(300, 300, 600), CVector(300, 300, 1150), -1, none},   // over its left part
      {CVector(380, 300, 1150), CVector(-200, 300, 500), -1, none},  // and back, aslant
      {CVector(-300, 300, 1000), CVector(380, 300, 900), -1, none},  // onto its left part
      {CVector(389, 300, 1190), CVector(389, 300, 560), -1, none},   // along the floor's edge
      {CVector(389, 300, 560), CVector(389, 300, 1190), -1, none},   // the other way
      {CVector(-600, 300, 1100), CVector(389, 300, 700), -1, none},  // to the edge before it
      {CVector(-80, 300, 800), CVector(389, 300, 900), 240, CVector(300, 300, 1190)},
      {CVector(-80, 300, 800), CVector(389, 300, 900), 250, CVector(-300, 300, 900)},
  };
  for (const auto& w : walks) {
    SCOPED_TRACE(testing::Message() << w.from.x << ' ' << w.from.z << " to " << w.to.x << ' '
                                    << w.to.z << " turned " << w.turn);
    walk(w.from, w.to, w.turn, w.then);
    EXPECT_EQ(module(), 2) << "taken down to the tower";
    if (module() != 2) continue;
    const CVector& end = w.turn < 0 ? w.to : w.then;
    CVector at;
    Hero()->m_pReference->GetPosition(at, RootFrame);
    EXPECT_LT(std::hypot(at.x - end.x, at.z - end.z), 25.0f) << at.x << ' ' << at.z;
  }

  // The pointer: over the trapdoor (its corners drawn where the camera shows them, a few pixels in)
  // the exit, at its frame's point; a few pixels beyond its edges, the floor or nothing.
  auto hitAt = [&](float x, float y) {
    HitRecord hit;
    game->m_nMouseX = int32_t(std::lround(x));
    game->m_nMouseY = int32_t(std::lround(y));
    game->HitTest(hit, 0xEFB);
    return hit;
  };
  ASSERT_NE(ScreenCamera(), nullptr);
  std::pair<int32_t, int32_t> corner[4];
  const CVector corners[4] = {CVector(230, 300, 780), CVector(470, 300, 780),
                              CVector(470, 300, 1020), CVector(230, 300, 1020)};
  for (int c = 0; c < 4; ++c) corner[c] = ScreenPoint(corners[c]);
  // The screen point of the trapdoor at u along its front and back edges (left to right) and v
  // from its front edge to its back edge.
  auto quad = [&](float u, float v) {
    const float fx = corner[0].first + u * (corner[1].first - corner[0].first);
    const float fy = corner[0].second + u * (corner[1].second - corner[0].second);
    const float bx = corner[3].first + u * (corner[2].first - corner[3].first);
    const float by = corner[3].second + u * (corner[2].second - corner[3].second);
    return std::pair<float, float>(fx + v * (bx - fx), fy + v * (by - fy));
  };
  for (float u = 0.05f; u < 1.0f; u += 0.1f)
    for (float v = 0.05f; v < 1.0f; v += 0.1f) {
      const auto [x, y] = quad(u, v);
      const HitRecord hit = hitAt(x, y);
      EXPECT_EQ(hit.hitKind, uint32_t(HIT_EXIT)) << x << ' ' << y;
      EXPECT_NEAR(hit.hitPoint[0], kTrapdoor.x, 0.01f) << x << ' ' << y;
      EXPECT_NEAR(hit.hitPoint[2], kTrapdoor.z, 0.01f) << x << ' ' << y;
    }
  for (float t = 0.1f; t < 1.0f; t += 0.2f) {
    const std::pair<float, float> beside[] = {
        {quad(t, 0).first, quad(t, 0).second + 4},  // before its front edge
        {quad(t, 1).first, quad(t, 1).second - 4},  // behind its back edge
        {quad(0, t).first - 4, quad(0, t).second},  // left of it
        {quad(1, t).first + 4, quad(1, t).second},  // right of it
    };
    for (const auto& [x, y] : beside)
      EXPECT_NE(hitAt(x, y).hitKind, uint32_t(HIT_EXIT)) << x << ' ' << y;
  }

  // Sent to the exit's point from anywhere in the room, he goes down.
  for (const CVector& from :
       {CVector(0, 300, 440), CVector(-128, 300, 10), CVector(-600, 300, 1190),
        CVector(389, 300, 1195), CVector(389, 300, 560), CVector(200, 300, 900)}) {
    SCOPED_TRACE(testing::Message() << from.x << ' ' << from.z);
    walk(from, kTrapdoor, -1, none);
    EXPECT_EQ(module(), 1);
  }
}

// The tower's guardian watches the hero (confrontation 1) and bars the way: climbs ask for
// nothing. The sling stone clicked on him flies from the hero and strikes him (the hero picks it
// up again): the watch ends and his trial of aim begins (confrontation 2, the timed one of
// opponent 2170, his dummy): the dummy turns and the chronometer shows the trial's progress; the
// climbs still ask for nothing. Five stones on the dummy win the trial: the dummy stops, the key
// of the stair's door falls, and the next climb asks for a rune duel with a stake.
TEST_F(SampleGameTest, QuestTwoTheStruckGuardiansTrialWonThenAsksForADuel) {
  std::vector<uint32_t> asked;
  std::vector<int32_t> stakes;
  uint32_t status = CPuzzle::kLeft;
  for (uint32_t type : {1u, 2u, 3u})
    CPuzzleFactory::SetMaker(type, [&, type](puzzle::IPuzzleInterp& interp) {
      asked.push_back(type);
      stakes.push_back(interp.RuneDuelValue());
      return std::make_unique<EndingPuzzle>(log, status, type);
    });
  game = std::make_unique<CGame>(256, 2, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  CEntite* guardian = TheObjMan->FindEntite(kGuardian);
  ASSERT_NE(guardian, nullptr) << Traced();
  EXPECT_TRUE(guardian->m_bActive);
  CVector at;
  guardian->m_pReference->GetPosition(at, RootFrame);
  EXPECT_NEAR(at.x, 150, 0.01f);
  EXPECT_NEAR(at.z, 1250, 0.01f);
  EXPECT_EQ(Items(), std::vector<int32_t>{kStone});
  for (int i = 0; i < 3; ++i) Frame();
  // His guard is no fight: none runs while the hero looks round.
  EXPECT_EQ(Traced().find("ActivateConf"), std::string::npos);
  // The sling stone is there from the chapter's start, for the hero's hand at each throw.
  EXPECT_NE(Traced().find("INFO: CObjMan::LoadObjet(221, -1, -1)\n"), std::string::npos);
  EXPECT_TRUE(TheAEngine->ActiveConfs().empty());

  // The stair's door opened: the climbs pass it.
  OpenTheStairDoor();
  const CVector stair(-500, 200, 1620), trapdoor = kTrapdoor;
  MoveHero(stair, 3);
  MoveHero(trapdoor, 2);
  EXPECT_EQ(asked, std::vector<uint32_t>{});

  const size_t before = Traced().size();
  StrikeTheGuardian();
  for (int i = 0; i < 60; ++i) Frame();  // the guardian turns to the dummy
  const std::string traced = Traced().substr(before);
  EXPECT_EQ(Items(), std::vector<int32_t>{kStone});
  EXPECT_EQ(TheAEngine->ActiveConfs().size(), 1u);
  size_t from = 0;
  // The stone put in his hand exists: no step names a missing one.
  EXPECT_EQ(traced.find("inexistant"), std::string::npos) << traced;
  for (const char* line :
       {"INFO: nouveau sous-titre #20...\n",
        "INFO: entit\xE9 'Pierre' (#221) devient invisible...\n",
        " Projectile : Destruction CallbackTir [ID() : 6220]\n",
        "INFO: CInterp::ActivateConf ( 2 )\n"}) {
    const size_t found = traced.find(line, from);
    EXPECT_NE(found, std::string::npos) << line << traced;
    if (found != std::string::npos) from = found;
  }
  CEntite* dummy = TheObjMan->FindEntite(kDummy);
  ASSERT_NE(dummy, nullptr);
  EXPECT_EQ(dummy->m_StateName, "tourne");
  EXPECT_EQ(game->m_pInterp->GetPublicVar(8), 1u);  // the chronometer runs
  const uint32_t progress = game->m_pInterp->GetPublicVar(9);
  for (int i = 0; i < 120; ++i) Frame();
  EXPECT_GT(game->m_pInterp->GetPublicVar(9), progress);

  // Won: the dummy stops, the key falls, the chronometer stops.
  const size_t trial = Traced().size();
  WinTheTrial();
  for (int i = 0; i < 10; ++i) Frame();
  const std::string won = Traced().substr(trial);
  from = 0;
  for (const char* line : {"INFO: nouveau sous-titre #22...\n", "PlayVictoire confrontation\n",
                           "INFO: CInterp::EndConf ( 2 )\n", "INFO: nouveau sous-titre #21...\n"}) {
    const size_t found = won.find(line, from);
    EXPECT_NE(found, std::string::npos) << line << won;
    if (found != std::string::npos) from = found;
  }
  EXPECT_TRUE(TheAEngine->ActiveConfs().empty());
  EXPECT_EQ(dummy->m_StateName, "pause");
  EXPECT_EQ(game->m_pInterp->GetPublicVar(8), 0u);
  CEntite* key = TheObjMan->FindEntite(kIronKey);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(key->m_bActive);
  EXPECT_EQ(Items(), std::vector<int32_t>{kStone});

  MoveHero(stair, 3);
  EXPECT_EQ(asked, std::vector<uint32_t>{3});
  EXPECT_EQ(stakes, std::vector<int32_t>{1});
  EXPECT_NE(Traced().find("INFO: CInterp::LaunchPuzzle('3')\n"), std::string::npos);
}

// The run's first confrontation, the guardian's trial of aim begun by the stone, measures the
// frame rate of its first frames: below 20 per second the game's renderer falls back to blob
// shadows (type 1), and the trial's victory gives it back the shadows the settings ask for.
TEST_F(SampleGameTest, QuestTwoASlowFrameRateTurnsShadowsToBlobsUntilTheTrialIsWon) {
  CConfrontation::ResetFrameProbe();
  CConfig::Shadow = 2;
  CConfig::ShadowSize = 256;
  game = std::make_unique<CGame>(256, 2, 1, 2, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  auto* adapter = dynamic_cast<CGRenderAdapter*>(TheGEngine->Render());
  ASSERT_NE(adapter, nullptr);
  CRender& render = adapter->Renderer();
  EXPECT_EQ(render.m_nShadowType, 2);
  StrikeTheGuardian();
  for (int i = 0;
       i < 600 && Traced().find("INFO: CInterp::ActivateConf ( 2 )") == std::string::npos; ++i)
    Frame();
  ASSERT_NE(Traced().find("INFO: CInterp::ActivateConf ( 2 )"), std::string::npos);
  EXPECT_EQ(render.m_nShadowType, 2);
  // Ten frames a second.
  for (int i = 0; i < 10; ++i) {
    platform::AdvanceVirtualClock(100000);
    ASSERT_EQ(game->Run(), 1) << Traced();
  }
  EXPECT_NE(Traced().find("Changement type d'ombre\n"), std::string::npos) << Traced();
  EXPECT_EQ(render.m_nShadowType, 1);
  EXPECT_EQ(render.m_nShadowSize, 256);

  WinTheTrial();
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_NE(Traced().find("PlayVictoire confrontation\n"), std::string::npos);
  EXPECT_NE(Traced().find("Mode d'ombre initial\n"), std::string::npos);
  EXPECT_EQ(render.m_nShadowType, 2);
  EXPECT_EQ(render.m_nShadowSize, 256);
}

// The guardian's trial is lost when his dummy stops turning before its fifth strike: he says so
// (text 275), the chronometer stops and the trial waits, whatever the hero does elsewhere; back on
// the trigger before the entry box (game trigger 170), the hero has it start over a few seconds
// later: the dummy turns again, and five strikes still win it.
TEST_F(SampleGameTest, QuestTwoALostTrialStartsOverWhenTheHeroComesBackBeforeTheEntry) {
  ASSERT_NO_FATAL_FAILURE(BeginTheGuardiansTrial());
  for (int i = 0; i < 60; ++i) Frame();
  CEntite* dummy = TheObjMan->FindEntite(kDummy);
  ASSERT_NE(dummy, nullptr);
  ASSERT_EQ(dummy->m_StateName, "tourne");
  EXPECT_EQ(game->m_pInterp->GetPublicVar(8), 1u);

  const size_t lost = Traced().size();
  ASSERT_TRUE(TheObjMan->SetEntiteState(kDummy, "pause"));
  for (int i = 0; i < 300; ++i) Frame();
  const std::string said = Traced().substr(lost);
  EXPECT_NE(said.find("INFO: nouveau sous-titre #275...\n"), std::string::npos) << said;
  EXPECT_NE(said.find("PlayDefaite confrontation\n"), std::string::npos) << said;
  EXPECT_EQ(TheAEngine->ActiveConfs().size(), 1u);
  EXPECT_EQ(game->m_pInterp->GetPublicVar(8), 0u);
  EXPECT_EQ(dummy->m_StateName, "pause");

  Hero()->m_pReference->SetPosition(RootFrame, CVector(0, 300, 400));
  Hero()->ResetFrameCache();
  for (int i = 0; i < 600 && dummy->m_StateName != "tourne"; ++i) Frame();
  EXPECT_EQ(dummy->m_StateName, "tourne");
  EXPECT_EQ(game->m_pInterp->GetPublicVar(8), 1u);

  BesideTheGuardian();
  WinTheTrial();
  EXPECT_TRUE(TheAEngine->ActiveConfs().empty());
  CEntite* key = TheObjMan->FindEntite(kIronKey);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(key->m_bActive);
}

// Off the tower's foot lies the armoury (module 3, through the exit at the back right): the first
// time the hero goes in, its sentry wakes (confrontation 3) and the hero makes ready to shoot.
// In the middle of the room (game trigger 171) the sentry throws a pebble at him; right before it,
// it strikes him. From the door, three sling stones on its three target shields silence it: it
// speaks at the first two (texts 201, 202), falls still at the third, the hero puts his weapon
// away and the chapter says so (text 31). Coming back later wakes nothing.
TEST_F(SampleGameTest, QuestTwoTheArmourysSentryThrowsAndStrikesUntilItsThreeShieldsAreStruck) {
  game = std::make_unique<CGame>(256, 2, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  for (int i = 0; i < 3; ++i) Frame();
  EnterTheArmoury();
  Where w = Stand();
  EXPECT_EQ(w.place, 2);
  EXPECT_EQ(w.module, 3);
  EXPECT_NEAR(w.at.z, 400, 0.01f);
  CEntite* sentry = TheObjMan->FindEntite(kSentry);
  ASSERT_NE(sentry, nullptr) << Traced();
  EXPECT_TRUE(sentry->m_bActive);
  for (int i = 0; i < 120; ++i) Frame();
  EXPECT_NE(Traced().find("INFO: CInterp::ActivateConf ( 3 )\n"), std::string::npos);
  EXPECT_EQ(sentry->m_StateName, "pause03");
  EXPECT_EQ(Hero()->m_StateName, "pause22");  // ready to shoot
  EXPECT_EQ(Hero()->m_nBowState, 0);          // and free to walk or shoot

  // In its throwing zone: a pebble flies at the hero.
  size_t from = Traced().size();
  MoveHero(CVector(0, 300, 700), 1);  // 300 from it, beyond its reach
  for (int i = 0; i < 600 && Traced().find("CObjMan::LoadObjet(222", from) == std::string::npos;
       ++i)
    Frame();
  EXPECT_NE(Traced().find("CObjMan::LoadObjet(222", from), std::string::npos)
      << Traced().substr(from);
  for (int i = 0; i < 120; ++i) Frame();
  EXPECT_NE(Traced().find(" Projectile : Destruction CallbackTir [ID() : 1030]\n", from),
            std::string::npos);

  // Right before it: its blow strikes him.
  from = Traced().size();
  const Blow blow = AwaitBlow(sentry, "frappe", CVector(0, 300, 880), 600);
  EXPECT_TRUE(blow.opponentState);
  EXPECT_TRUE(blow.hit) << Traced().substr(from);

  // From the door, the three shields.
  from = Traced().size();
  const CVector door(0, 300, 450);
  for (int n = 0; n < 3; ++n) {
    const size_t before = Traced().size();
    const std::string said = n < 2 ? (n == 0 ? "#201..." : "#202...") : "EndConf ( 3 )";
    ClickOn(
        kShields[n], door, kStone, [&] { return Traced().find(said, before) != std::string::npos; },
        900);
    EXPECT_NE(Traced().find(said, before), std::string::npos)
        << kShields[n] << Traced().substr(before);
  }
  for (int i = 0; i < 120; ++i) Frame();
  const std::string won = Traced().substr(from);
  ExpectInOrder(won, {"INFO: nouveau sous-titre #201...\n", "INFO: nouveau sous-titre #202...\n",
                      "PlayVictoire confrontation\n", "Plus de callbacks\n",
                      "INFO: CInterp::EndConf ( 3 )\n", "INFO: nouveau sous-titre #31...\n"});
  EXPECT_EQ(sentry->m_StateName, "vaincu");
  EXPECT_EQ(Hero()->m_StateName, "pause");
  for (IConfrontation* conf : TheAEngine->ActiveConfs()) EXPECT_NE(conf->m_nId, 3);
  // Each shield struck makes the sentry's three warning lamps flare: the events of the shields
  // reach lamps that are there; silenced, the sentry takes them off with its trial.
  EXPECT_EQ(won.find("inexistante"), std::string::npos) << won;
  for (int32_t lamp : {2131, 2132, 2133}) {
    CEntite* e = TheObjMan->FindEntite(lamp);
    ASSERT_NE(e, nullptr) << lamp;
    EXPECT_FALSE(e->m_bVisible || e->m_bActive) << lamp;
  }

  // Out and in again: the sentry stays still.
  ASSERT_NO_FATAL_FAILURE(LeaveTheArmoury());
  from = Traced().size();
  MoveHero(CVector(620, 200, 1200), 3);
  EXPECT_EQ(Stand().module, 3);
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_EQ(Traced().find("ActivateConf ( 3 )", from), std::string::npos);
  EXPECT_EQ(sentry->m_StateName, "vaincu");
}

// The sentry silenced, the next time the hero comes into the armoury its training ram charges at
// him (confrontation 4) and he runs. Caught, he is butted; the blow over, a stone he throws stuns
// the ram. Lured so that the ram charges into the mouth of its pen (game trigger 201)
// facing the pen (box 600), it goes into the pen and tips over (text 283); the hero stops running
// and the chapter says so (text 32). It lies there, seen but no longer a figure of the trials.
TEST_F(SampleGameTest, QuestTwoTheArmourysRamButtsTheHeroUntilLuredIntoItsPen) {
  game = std::make_unique<CGame>(256, 2, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  for (int i = 0; i < 3; ++i) Frame();
  EnterTheArmoury();
  for (int i = 0; i < 120; ++i) Frame();
  StrikeTheShields();
  for (int i = 0; i < 120; ++i) Frame();
  CEntite* ram = TheObjMan->FindEntite(kRam);
  ASSERT_NE(ram, nullptr);
  EXPECT_EQ(Traced().find("ActivateConf ( 4 )"), std::string::npos);

  ASSERT_NO_FATAL_FAILURE(LeaveTheArmoury());
  EnterTheArmoury();
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_NE(Traced().find("INFO: CInterp::ActivateConf ( 4 )\n"), std::string::npos);
  EXPECT_EQ(Hero()->m_StateName, "pause10");  // running

  // Caught: the ram butts him.
  size_t from = Traced().size();
  const Blow blow = AwaitBlow(ram, "course", CVector(250, 300, 350), 900);
  EXPECT_TRUE(blow.opponentState) << "it charged";
  EXPECT_TRUE(blow.hit) << Traced().substr(from);
  for (int i = 0; i < 60; ++i) Frame();

  // The blow over, he is free again: a stone on the ram stuns it.
  CVector here;
  Hero()->m_pReference->GetPosition(here, RootFrame);
  EXPECT_EQ(Hero()->m_nBowState, 0);
  bool stunned = false;
  ClickOn(kRam, here, kStone, [&] {
    stunned = stunned || ram->m_StateName == "pause - touche";
    return stunned;
  });
  EXPECT_TRUE(stunned);

  // In the pen: the ram charges into its mouth and goes in.
  const std::string won = WinTheRam();
  ExpectInOrder(won, {"PlayVictoire confrontation\n", "INFO: nouveau sous-titre #283...\n",
                      "INFO: CInterp::EndConf ( 4 )\n", "INFO: nouveau sous-titre #32...\n"});
  EXPECT_TRUE(ram->m_bVisible);
  EXPECT_EQ(ram->m_StateName, "couche");
  EXPECT_EQ(ram->m_nObjType, OBJTYPE_OTHER);  // the pointer does not find it
  CVector lies;  // where it fell: between the rails, at the mouth or within
  ram->m_pReference->GetPosition(lies, RootFrame);
  EXPECT_TRUE(lies.x < -250 && lies.z > 430 && lies.z < 670) << lies.x << ' ' << lies.z;
  EXPECT_EQ(Hero()->m_StateName, "pause");
  for (IConfrontation* conf : TheAEngine->ActiveConfs()) EXPECT_NE(conf->m_nId, 4);

  // The trial over, its way back takes the hero to the tower again.
  ASSERT_NO_FATAL_FAILURE(LeaveTheArmoury());
}

// The ram follows the hero wherever he runs. He stands where he came in and it charges; while it
// runs he goes to the room's right, then, while it runs there, to its left: each time the ram
// runs on to where he stood, then sets off again toward him, and at the last place it butts him.
TEST_F(SampleGameTest, QuestTwoTheArmourysRamFollowsTheHeroWhereverHeRuns) {
  ASSERT_NO_FATAL_FAILURE(BeginAnArmouryTrial(4));
  CEntite* ram = TheObjMan->FindEntite(kRam);
  ASSERT_NE(ram, nullptr);
  // The ram's goal is where the hero stands, within a unit.
  auto headsFor = [&](const CVector& spot) {
    const CVector gap = ram->m_Target - spot;
    return ram->m_bMoving && ram->m_StateName == "course" && std::fabs(gap.x) < 1.0f &&
           std::fabs(gap.z) < 1.0f;
  };
  // Where he came in, then the room's right and its left, each out of the ram's reach from the
  // place before.
  const CVector spots[3] = {{0, 300, 400}, {400, 300, 250}, {-100, 300, 250}};
  CVector before;
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    const size_t from = Traced().size();
    if (n > 0) MoveHero(spots[n], 1);
    const CVector spot = Stand().at;
    bool set = false;
    for (int i = 0; i < 600 && !set; ++i) {
      Frame();
      set = headsFor(spot);
    }
    ASSERT_TRUE(set) << "the ram does not run toward the hero; it stands in " << ram->m_StateName
                     << Traced().substr(from);
    // It set off again only once it had come to where he stood before (within its reach of it).
    CVector at;
    ram->m_pReference->GetPosition(at, RootFrame);
    if (n > 0) EXPECT_LT(std::hypot(at.x - before.x, at.z - before.z), 150.0f);
    before = spot;
  }
  // At the last place it reaches him and butts him.
  bool butted = false;
  for (int i = 0; i < 600 && !butted; ++i) {
    Frame();
    butted = ram->m_StateName == "frappe";
  }
  EXPECT_TRUE(butted) << ram->m_StateName;
}

// The ram in its pen, the next time the hero comes into the armoury its drill master sets the
// drill going (confrontation 5, text 304): four targets rise before the back wall and the hero
// makes ready to shoot. The spears of the racks fly in turn from the back wall toward the door,
// each along its lane: one strikes the hero who stands in it. A bed of spikes bursts out of the
// floor two zones behind the hero in his row and runs into him. From the door, a stone on each
// risen target knocks it down (text 306 at the first); the fourth ends the drill: the hero puts his
// weapon away and the chapter says that the armoury holds one more trial (text 33).
TEST_F(SampleGameTest, QuestTwoTheArmourysDrillRunsSpikesAndSpearsUntilItsFourTargetsFall) {
  game = std::make_unique<CGame>(256, 2, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  for (int i = 0; i < 3; ++i) Frame();
  for (const char* name : {"sentinelle", "belier"}) ChapterVar(name) = 2;
  EnterTheArmoury();
  for (int i = 0; i < 120 && Hero()->m_StateName != "pause22"; ++i) Frame();
  EXPECT_NE(Traced().find("INFO: CInterp::ActivateConf ( 5 )\n"), std::string::npos);
  EXPECT_EQ(Traced().find("ActivateConf ( 3 )"), std::string::npos);
  EXPECT_EQ(Traced().find("ActivateConf ( 4 )"), std::string::npos);
  EXPECT_NE(Traced().find("INFO: nouveau sous-titre #304...\n"), std::string::npos);
  ASSERT_NE(TheObjMan->FindEntite(kDrillMaster), nullptr);
  for (int32_t target : kTargets) {
    CEntite* board = TheObjMan->FindEntite(target);
    ASSERT_NE(board, nullptr) << target;
    EXPECT_EQ(board->m_StateName, "tir") << target;
  }
  EXPECT_EQ(Hero()->m_StateName, "pause22");  // ready to shoot

  // The next spear shown on its rack: the hero steps into its lane before the door.
  CEntite* spear = nullptr;
  for (int i = 0; i < 300 && !spear; ++i) {
    Frame();
    for (int32_t id : kSpears)
      if (CEntite* e = TheObjMan->FindEntite(id); e && e->m_bVisible) spear = e;
  }
  ASSERT_NE(spear, nullptr) << "no spear is thrown";
  CVector rack;
  spear->m_pReference->GetPosition(rack, RootFrame);
  EXPECT_NEAR(rack.z, 1120, 1.0f);
  size_t from = Traced().size();
  const Blow speared = AwaitBlow(spear, "throw", CVector(rack.x, 300, 500), 120);
  EXPECT_TRUE(speared.opponentState) << "the spear flew";
  EXPECT_TRUE(speared.hit) << Traced().substr(from);

  // Dazed until he throws: the first target from the door.
  from = Traced().size();
  StrikeTheTarget(kTargets[0]);
  EXPECT_NE(Traced().find("INFO: nouveau sous-titre #306...\n", from), std::string::npos);

  // In the fourth zone of the left row: the spikes rise in its second zone and run into him.
  from = Traced().size();
  CEntite* spikes = TheObjMan->FindEntite(kSpikes[0]);
  ASSERT_NE(spikes, nullptr);
  const Blow spiked = AwaitBlow(spikes, "pointe1", CVector(-200, 300, 900), 300);
  EXPECT_TRUE(spiked.opponentState) << "the spikes rose";
  EXPECT_TRUE(spiked.hit) << Traced().substr(from);
  CVector bed;
  spikes->m_pReference->GetPosition(bed, RootFrame);
  EXPECT_NEAR(bed.x, -400, 1.0f);  // the row's second zone, two behind his
  EXPECT_NEAR(bed.z, 900, 1.0f);

  // The three other targets from the door end the drill.
  const std::string won = WinTheDrill();
  ExpectInOrder(won, {"PlayVictoire confrontation\n", "INFO: CInterp::EndConf ( 5 )\n",
                      "INFO: nouveau sous-titre #33...\n"});
  EXPECT_EQ(Hero()->m_StateName, "pause");
  for (IConfrontation* conf : TheAEngine->ActiveConfs()) EXPECT_NE(conf->m_nId, 5);

  // The trial over, its way back takes the hero to the tower again.
  ASSERT_NO_FATAL_FAILURE(LeaveTheArmoury());
}

// The spikes and spears overcome, the next visit to the armoury wakes its clockwork thrower
// (confrontation 6): six brass cogs glow on their posts, its claw rack spins and the hero runs;
// the chapter says what to do (text 36). Every few seconds it winds up and hurls two claws that
// knock the hero down. A sling stone jammed into each cog's heart (a use of the stone on it)
// bursts the cog and it is gone; the sixth ends the fight: the rack folds, the hero stops
// running, the thrower runs down and the chapter says one trial is left (text 37).
TEST_F(SampleGameTest, QuestTwoTheArmourysThrowerHurlsClawsUntilItsSixCogsAreJammed) {
  WakeTheThrower();
  EXPECT_NE(Traced().find("INFO: nouveau sous-titre #36..."), std::string::npos);
  for (const char* other : {"ActivateConf ( 3 )", "ActivateConf ( 4 )", "ActivateConf ( 5 )"})
    EXPECT_EQ(Traced().find(other), std::string::npos) << other;
  CEntite* thrower = TheObjMan->FindEntite(kThrower);
  CEntite* rack = TheObjMan->FindEntite(kClawRack);
  ASSERT_NE(thrower, nullptr);
  ASSERT_NE(rack, nullptr);
  EXPECT_EQ(rack->m_StateName, "arme");
  EXPECT_EQ(Hero()->m_StateName, "pause10");  // running
  for (int32_t cog : kCogs) {
    CEntite* e = TheObjMan->FindEntite(cog);
    ASSERT_NE(e, nullptr) << cog;
    EXPECT_TRUE(e->m_bVisible) << cog;
  }

  // A volley: wound up, the claws fly and knock him down.
  size_t from = Traced().size();
  const Blow blow = AwaitBlow(thrower, "tir", CVector(0, 300, 550), 600);
  EXPECT_TRUE(blow.opponentState) << "it threw";
  EXPECT_TRUE(blow.hit) << Traced().substr(from);
  EXPECT_NE(Traced().find("CObjMan::LoadObjet(5400", from), std::string::npos);
  for (int i = 0; i < 60; ++i) Frame();

  // A stone jammed into each cog: it bursts and is gone.
  from = JamTheCogs();
  // The sixth cog's burst plays over its cog as the others did, before the fight ends and the
  // chapter takes the cogs away; then no effect is left to draw.
  EXPECT_TRUE(lastBurstOverItsCog);
  for (int i = 0; i < 600 && Traced().find("nouveau sous-titre #37", from) == std::string::npos;
       ++i)
    Frame();
  for (int i = 0; i < 120 && !DrawnEffects().empty(); ++i) Frame();
  EXPECT_EQ(DrawnEffects(), std::vector<int32_t>{});
  const std::string won = AwaitEnd(6, from, 600);
  ExpectInOrder(won, {"PlayVictoire confrontation\n", "INFO: CInterp::EndConf ( 6 )\n",
                      "INFO: nouveau sous-titre #37...\n"});
  EXPECT_EQ(rack->m_StateName, "pause");  // folded
  EXPECT_EQ(thrower->m_StateName, "arrete");  // run down
  EXPECT_EQ(Hero()->m_StateName, "pause");
  for (IConfrontation* conf : TheAEngine->ActiveConfs()) EXPECT_NE(conf->m_nId, 6);
  EXPECT_EQ(ChapterVar("cibles"), 2u);
  EXPECT_EQ(Traced().find("instance d'effet non trouv"), std::string::npos);  // all were loaded

  // The trial over, its way back takes the hero to the tower again, where none of the armoury's
  // effects shows.
  ASSERT_NO_FATAL_FAILURE(LeaveTheArmoury());
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_EQ(DrawnEffects(), std::vector<int32_t>{});
}

// The thrower's trial played as a player plays it: from the door, the stone chosen, a click on a
// cog walks the hero up to it and a click once he stands there jams it (the claws that knock him
// down on the way only make him click again). The cogs are fixed targets: one that the hero walks
// up to or brushes past is neither shoved aside nor turned away from him, so that it stays where
// the player clicked it and shows him its heart.
TEST_F(SampleGameTest, QuestTwoTheThrowersCogsStayOnTheirPostsAsTheHeroWalksUpToJamThem) {
  WakeTheThrower();
  struct Post {
    CEntite* cog = nullptr;
    CVector at;
    CQuaternion turn;
  };
  std::vector<Post> posts;
  for (int32_t id : kCogs) {
    Post post;
    post.cog = TheObjMan->FindEntite(id);
    ASSERT_NE(post.cog, nullptr) << id;
    post.cog->m_pReference->GetPosition(post.at, RootFrame);
    post.cog->m_pReference->GetRotation(post.turn, RootFrame);
    posts.push_back(post);
  }
  // The farthest any cog has gone from its post, and the most it has turned (1 - |cos| of half
  // the angle between its turns, 0 for none).
  float moved = 0.0f, turned = 0.0f;
  std::string worst;
  auto measure = [&] {
    for (const Post& post : posts) {
      CVector at;
      CQuaternion turn;
      post.cog->m_pReference->GetPosition(at, RootFrame);
      post.cog->m_pReference->GetRotation(turn, RootFrame);
      const float d = std::hypot(at.x - post.at.x, at.y - post.at.y, at.z - post.at.z);
      const float t = 1.0f - std::fabs(turn.x * post.turn.x + turn.y * post.turn.y +
                                       turn.z * post.turn.z + turn.w * post.turn.w);
      if (d > moved || t > turned) worst = std::to_string(post.cog->m_nId);
      moved = std::max(moved, d);
      turned = std::max(turned, t);
    }
  };
  const size_t from = Traced().size();
  for (const Post& post : posts) {
    ClicksOn(
        post.cog->m_nId, kStone,
        [&] {
          measure();
          return !post.cog->m_bVisible;
        },
        1800);
    EXPECT_FALSE(post.cog->m_bVisible) << post.cog->m_nId << " not jammed";
  }
  EXPECT_LT(moved, 1.0f) << "cog " << worst << " shoved off its post";
  EXPECT_LT(turned, 1e-4f) << "cog " << worst << " turned";
  ExpectInOrder(AwaitEnd(6, from, 600),
                {"INFO: CEvtUse[5100]::Callback()...\n", "PlayVictoire confrontation\n",
                 "INFO: CInterp::EndConf ( 6 )\n", "INFO: nouveau sous-titre #37...\n"});
}

// Lost (the hero out of life points: nothing in the sample takes them, but a fight of life points
// may), the thrower's trial ends without its victory: the hero stops running and dies, and the
// game is over; the chapter never closes the trial (its line, text 37, is a victory's only).
TEST_F(SampleGameTest, QuestTwoTheArmourysThrowerLostIsTheHerosDeath) {
  WakeTheThrower();
  const size_t from = Traced().size();
  TheAEngine->m_pWorld->SetLifePoints(-1, 0);
  for (int i = 0; i < 120 && Traced().find("Conf : Mort", from) == std::string::npos; ++i) Frame();
  const std::string lost = Traced().substr(from);
  ExpectInOrder(lost, {"PlayDefaite confrontation\n", "INFO: CInterp::EndConf ( 6 )\n",
                       "***** Game : Conf : Mort *****\n"});
  EXPECT_EQ(lost.find("PlayVictoire"), std::string::npos);
  EXPECT_EQ(game->m_nMode, CGame::MODE_GAMEOVER);
  EXPECT_EQ(Hero()->m_StateName, "pause");  // no longer running
  EXPECT_EQ(lost.find("nouveau sous-titre #37"), std::string::npos);
}

// The clockwork targets beaten, the next time the hero comes into the armoury three cages hang
// from its ceiling, someone held in each by three ropes, and their hooded warden shows itself
// (confrontation 7); the chapter says what to do (text 39). The warden shows one cage, walks before
// it and looses arrows that cut its ropes one by one (the third would drop the one it holds: the
// trial lost). The hero shoots the sling stone he holds with no item chosen, as he must when this
// kind of fight suspends the interface's input: each glowing crystal of the shown cage's lock he
// breaks shakes the cage, which goes, and a cage still locked comes. Both crystals of every cage
// broken, the ropes and crystals go, the warden bows, the cages vanish and the chapter says so
// (text 40); coming back starts nothing.
TEST_F(SampleGameTest, QuestTwoTheArmourysWardenCutsTheCagesRopesUntilTheirCrystalsAreBroken) {
  game = std::make_unique<CGame>(256, 2, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  for (int i = 0; i < 3; ++i) Frame();
  for (const char* name : {"sentinelle", "belier", "pics", "cibles"}) ChapterVar(name) = 2;
  // Loaded with the chapter (so that a saved game finds it), out of sight and out of reach until
  // its trial.
  CEntite* warden = TheObjMan->FindEntite(kWarden);
  ASSERT_NE(warden, nullptr) << Traced();
  EXPECT_FALSE(warden->m_bActive);
  EXPECT_FALSE(warden->m_bVisible);
  EnterTheArmoury();
  // The first cage comes into sight whole: as soon as the one it holds shows, the cage shows
  // around him, bars and all (not only once its coming effect is over).
  static const int32_t kHeld[3] = {17, 14, 18};
  int32_t coming = -1;
  for (int i = 0; i < 120 && coming < 0; ++i) {
    for (int32_t g = 0; g < 3 && coming < 0; ++g)
      if (TheObjMan->FindEntite(kHeld[g])->m_bVisible) coming = g;
    if (coming < 0) Frame();
  }
  ASSERT_GE(coming, 0) << Traced();
  EXPECT_TRUE(TheObjMan->FindEntite(kCages[coming])->m_bVisible);
  RunUntil([] { return ShownCage() >= 0 && Hero()->m_StateName == "pause22"; }, 60);
  const int32_t first = ShownCage();
  ASSERT_GE(first, 0) << Traced();
  const std::string begun = Traced();
  for (const char* line :
       {"INFO: CInterp::ActivateConf ( 7 )\n", "INFO: nouveau sous-titre #39...\n",
        "Initialisation Confrontation Ylvra\n"})
    EXPECT_NE(begun.find(line), std::string::npos) << line;
  EXPECT_TRUE(warden->m_bVisible);
  EXPECT_EQ(Hero()->m_StateName, "pause22");  // ready to shoot
  EXPECT_EQ(Hero()->m_nBowState, 0);          // and free to walk or shoot
  // The cage's parts hang at its frames: its ropes above its roof, its crystals before it.
  CEntite* cage = TheObjMan->FindEntite(kCages[first]);
  CEntite* rope = TheObjMan->FindEntite(8100 + 100 * first);
  CEntite* crystal = TheObjMan->FindEntite(kGlowing[0] + 100 * first);
  ASSERT_TRUE(cage && rope && crystal);
  CVector base, top, lock;
  cage->m_pReference->GetPosition(base, RootFrame);
  rope->m_pReference->GetPosition(top, RootFrame);
  crystal->m_pReference->GetPosition(lock, RootFrame);
  EXPECT_NEAR(base.y - top.y, 420, 1) << "the rope hangs from the cage's roof";
  EXPECT_NEAR(base.y - lock.y, 404, 1);
  EXPECT_LT(lock.z, base.z) << "the crystals face the door";
  EXPECT_TRUE(rope->m_bVisible && crystal->m_bVisible);

  // The warden walks before the cage and cuts its first rope with an arrow.
  size_t from = Traced().size();
  bool shot = false;
  RunUntil(
      [&] {
        shot = shot || warden->m_StateName == "tir";
        const int32_t g = ShownCage();
        return g >= 0 && !TheObjMan->FindEntite(8100 + 100 * g)->m_bVisible;
      },
      600);
  EXPECT_TRUE(shot);
  const std::string cut = Traced().substr(from);
  EXPECT_NE(cut.find("CObjMan::LoadObjet(8402"), std::string::npos) << cut;
  EXPECT_NE(cut.find("INFO: CEntite[ Archere ]::Run() : appel callback goto #7...\n"),
            std::string::npos)
      << cut;
  EXPECT_EQ(cut.find("PlayDefaite"), std::string::npos);

  // From where he came in, the player's clicks on the glowing crystals of whichever cage shows,
  // until the fight is won.
  bool shaken = false;
  const std::string won = BreakTheCrystals(shaken);
  const int32_t lastCrystal = lastBroken;
  const std::pair<int32_t, int32_t> lastAt = lastBrokenAt;
  EXPECT_TRUE(shaken);
  ExpectInOrder(won, {"PlayVictoire confrontation\n", "INFO: CInterp::EndConf ( 7 )\n",
                      "INFO: nouveau sous-titre #40...\n"});
  EXPECT_EQ(won.find("PlayDefaite"), std::string::npos);
  EXPECT_EQ(warden->m_StateName, "vaincue");  // bowed
  for (int32_t g = 0; g < 3; ++g) {
    EXPECT_FALSE(TheObjMan->FindEntite(kCages[g])->m_bVisible) << g;
    for (int32_t part = 0; part < 7; ++part)
      EXPECT_FALSE(TheObjMan->FindEntite(8100 + 100 * g + part)->m_bVisible) << g << ' ' << part;
  }
  for (int32_t held : kHeld) EXPECT_FALSE(TheObjMan->FindEntite(held)->m_bVisible) << held;
  for (IConfrontation* conf : TheAEngine->ActiveConfs()) EXPECT_NE(conf->m_nId, 7);
  // The cages go out of reach with everything they hung, the crystals' stone events with them:
  // the pointer where the last crystal was finds nothing, and a click there throws no stone.
  for (int32_t g = 0; g < 3; ++g) {
    EXPECT_FALSE(TheObjMan->FindEntite(kCages[g])->m_bActive) << g;
    for (int32_t part = 0; part < 7; ++part)
      EXPECT_FALSE(TheObjMan->FindEntite(8100 + 100 * g + part)->m_bActive) << g << ' ' << part;
  }
  for (uint32_t event = 8001; event <= 8006; ++event) {
    CEvent* shot = TheAEngine->m_SrvEvt.GetEvent(event);
    ASSERT_NE(shot, nullptr) << event;
    EXPECT_FALSE(shot->IsEnabled()) << event;
  }
  EXPECT_FALSE(EntitiesOnScreen(8).count(lastCrystal));
  from = Traced().size();
  ClicksAt(
      lastAt.first, lastAt.second, kStone, [] { return false; }, 120);
  EXPECT_EQ(Traced().find("Cible : Cristal", from), std::string::npos) << Traced().substr(from);
  // The cages and their parts, shown again and again, each took its coming or going effect
  // afresh: none was loaded while it was still loaded.
  EXPECT_EQ(Traced().find("existe d\xE9j\xE0"), std::string::npos);

  // Out and in again: the warden stays bowed.
  ASSERT_NO_FATAL_FAILURE(LeaveTheArmoury());
  from = Traced().size();
  EnterTheArmoury();
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(Traced().find("ActivateConf ( 7 )", from), std::string::npos);
  EXPECT_EQ(warden->m_StateName, "vaincue");  // bowed
}

// Save is offered wherever no trial runs: in the tower as the hero comes in (the guardian's guard
// is no fight, and he may look round the tower and the armoury first), and in the armoury once a
// trial is won and before the next begins; while the guardian's trial of aim or an armoury trial
// runs it is not (the menu's line under its buttons says why).
TEST_F(SampleGameTest, QuestTwoSaveIsOfferedWhereverNoTrialRuns) {
  struct Case {
    const char* where;
    std::function<void()> reach;
    bool offered;
  };
  const Case cases[] = {
      {"the tower, as the hero comes in", [&] { for (int i = 0; i < 120; ++i) Frame(); }, true},
      {"the guardian's trial", [&] { StrikeTheGuardian(); }, false},
      {"the armoury's first trial", [&] { EnterTheArmoury(); }, false},
      {"the armoury, its first trial won",
       [&] {
         EnterTheArmoury();
         for (int i = 0; i < 120; ++i) Frame();
         const size_t from = Traced().size();
         StrikeTheShields();
         AwaitEnd(3, from, 300);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    game = std::make_unique<CGame>(256, 2, 1, 1, false, false, false, 80, false, Parts());
    ASSERT_TRUE(game->Init()) << Traced();
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_NO_FATAL_FAILURE(c.reach());
    for (int i = 0; i < 10; ++i) Frame();
    log.clear();
    answers.menuResult = 2;  // back to the game
    game->InGameMenu();
    const std::string asked = c.offered ? "Menu Run 1 0x3E" : "Menu Run 1 0x36";
    EXPECT_NE(std::find(log.begin(), log.end(), asked), log.end()) << asked;
    game.reset();
  }
}

// Lost, the cages' trial is the hero's death and the game's end (the warden's fight has no other
// defeat): the cage whose third rope is cut falls to the floor with the one it holds, as the hero
// says it does (text 375), before the view fades. The opening line said what losing costs.
TEST_F(SampleGameTest, QuestTwoTheCagesTrialLostDropsTheCage) {
  ASSERT_NO_FATAL_FAILURE(BeginAnArmouryTrial(7));
  const size_t from = Traced().size();
  RunUntil([&] { return Traced().find("Conf : Mort", from) != std::string::npos; }, 4000);
  ASSERT_NE(Traced().find("***** Game : Conf : Mort *****", from), std::string::npos);
  static const int32_t kHeld[3] = {17, 14, 18};
  int32_t fallen = -1;
  for (int32_t g = 0; g < 3; ++g)
    if (!TheObjMan->FindEntite(8102 + 100 * g)->m_bVisible &&
        TheObjMan->FindEntite(kCages[g])->m_bVisible)
      fallen = g;
  ASSERT_GE(fallen, 0);
  CEntite* cage = TheObjMan->FindEntite(kCages[fallen]);
  CEntite* held = TheObjMan->FindEntite(kHeld[fallen]);
  CVector hung;
  held->m_pReference->GetPosition(hung, RootFrame);
  bool falling = false;
  RunUntil(
      [&] {
        falling = falling || cage->m_StateName == "tombe";
        return cage->m_StateName == "tombee";
      },
      60);
  EXPECT_TRUE(falling);
  EXPECT_EQ(cage->m_StateName, "tombee");
  for (int i = 0; i < 10; ++i) Frame();
  CVector down;
  held->m_pReference->GetPosition(down, RootFrame);
  EXPECT_NEAR(down.y - hung.y, 260, 10)
      << "the one it holds fell with it to the floor: " << hung.x << ' ' << hung.y << ' ' << hung.z
      << " to " << down.x << ' ' << down.y << ' ' << down.z;
  const std::string lost = Traced().substr(from);
  ExpectInOrder(lost, {"***** Game : Conf : Mort *****\n", "INFO: nouveau sous-titre #375...\n"});
  EXPECT_EQ(game->m_nMode, CGame::MODE_GAMEOVER);
}

// Beaten, the clockwork thrower slumps on its plinth and the warden steps back and bows, and so
// they stay: a minute later, and in a game saved then and loaded, each stands and leans as it did
// as it was beaten, and every figure of the room is shown where it was before the save (the
// thrower's claw rack on its head), with no effect left drawn.
TEST_F(SampleGameTest, QuestTwoBeatenFiguresStayAsTheyFell) {
  struct Case {
    int32_t conf;
    int32_t figure;
    const char* still;  // its state once beaten
    std::function<std::string()> win;
  };
  const Case cases[] = {
      {6, kThrower, "arrete", [&] { return AwaitEnd(6, JamTheCogs(), 600); }},
      {7, kWarden, "vaincue",
       [&] {
         bool shaken = false;
         return BreakTheCrystals(shaken);
       }},
  };
  struct Placed {
    CVector at;
    CQuaternion turn;
  };
  // Every entity the scene renderer draws in the current module (its own walk over the world's
  // entities), where it stands and how it is turned: but the hero and his bow and arrow (499, 600,
  // 601), which move as he stands and breathes.
  auto shown = [] {
    std::map<int32_t, Placed> placed;
    int32_t module = -1;
    TheGEngine->DecMan()->CurrentModule(module);
    CRenderWorldOf<CObjMan, CDecMan> world(*TheObjMan, *TheGEngine->DecMan());
    for (CEntite* e = world.GetFirstEntite(module); e; e = world.GetNextEntite(module)) {
      if (e->m_nId == kHero || e->m_pHolder == Hero() || e->m_nId == 499 || e->m_nId == 600 ||
          e->m_nId == 601)
        continue;
      Placed p;
      e->m_pReference->GetPosition(p.at, RootFrame);
      e->m_pReference->GetRotation(p.turn, RootFrame);
      placed[e->m_nId] = p;
    }
    return placed;
  };
  auto expectAsBefore = [](const std::map<int32_t, Placed>& now,
                           const std::map<int32_t, Placed>& before) {
    EXPECT_EQ(now.size(), before.size());
    for (const auto& [id, p] : before) {
      const auto at = now.find(id);
      if (at == now.end()) {
        ADD_FAILURE() << id << " is no longer shown";
        continue;
      }
      const CVector gap = at->second.at - p.at;
      EXPECT_LT(std::sqrt(gap.SquaredLength()), 5.0f) << id << " moved";
      const CQuaternion& q = at->second.turn;
      const float dot =
          std::fabs(q.x * p.turn.x + q.y * p.turn.y + q.z * p.turn.z + q.w * p.turn.w);
      EXPECT_GT(dot, 0.999f) << id << " turned";
    }
    for (const auto& [id, p] : now)
      EXPECT_TRUE(before.count(id)) << id << " is shown, and was not";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conf);
    ASSERT_NO_FATAL_FAILURE(BeginAnArmouryTrial(c.conf));
    for (int i = 0; i < 120; ++i) Frame();
    const std::string won = c.win();
    ASSERT_NE(won.find("EndConf ( " + std::to_string(c.conf) + " )"), std::string::npos) << won;
    CEntite* figure = TheObjMan->FindEntite(c.figure);
    RunUntil([&] { return figure->m_StateName == c.still; }, 100);
    EXPECT_EQ(figure->m_StateName, c.still);
    const auto beaten = shown();
    ASSERT_TRUE(beaten.count(c.figure));
    for (int i = 0; i < 3600; ++i) Frame();  // a minute
    EXPECT_EQ(figure->m_StateName, c.still);
    {
      SCOPED_TRACE("a minute later");
      expectAsBefore(shown(), beaten);
    }
    EXPECT_EQ(DrawnEffects(), std::vector<int32_t>{});

    std::string restored;
    ASSERT_NO_FATAL_FAILURE(SaveAndRestore(restored));
    for (int i = 0; i < 600; ++i) Frame();
    figure = TheObjMan->FindEntite(c.figure);
    EXPECT_EQ(figure->m_StateName, c.still);
    {
      SCOPED_TRACE("loaded");
      expectAsBefore(shown(), beaten);
    }
    EXPECT_EQ(DrawnEffects(), std::vector<int32_t>{});
    game.reset();
  }
}

// The chapter's line as each armoury trial is won counts the trials still to come right: four after
// the sentry's... none after the cages'; and the one before the cages' trial, whose loss ends the
// game, says so and asks for a save first, as the cages' own opening line says what losing costs.
TEST_F(SampleGameTest, QuestTwoTheArmourysLinesCountTheTrialsLeftAndWarnOfTheLastOne) {
  std::ifstream file(std::filesystem::path(WENDRIK_SAMPLE_DIR) /
                     "LOCALE/english/Catalogs/Q02C01_C.cat");
  ASSERT_TRUE(file) << "the chapter's catalog";
  std::map<int32_t, std::string> lines;
  for (std::string line; std::getline(file, line);) {
    const size_t open = line.find('"'), close = line.rfind('"');
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0])) || open == close)
      continue;
    lines[std::stoi(line)] = line.substr(open + 1, close - open - 1);
  }
  struct Case {
    int32_t line;
    std::vector<const char*> says;
  };
  const Case cases[] = {
      {31, {"more trials"}},                             // the sentry's: four to come
      {32, {"next visit"}},                              // the ram's: the drill next
      {33, {"two more trials"}},                         // the drill's: the thrower, the cages
      {37, {"One more trial", "ends the game", "save"}},  // the thrower's: the cages
      {40, {"no trial left"}},                           // the cages'
      {39, {"cut", "falls", "the game is lost"}},        // the cages' opening line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(lines.count(c.line));
    for (const char* words : c.says)
      EXPECT_NE(lines[c.line].find(words), std::string::npos) << words;
    for (const char* wrong : {"one more trial", "One more trial"})
      if (c.line != 37) EXPECT_EQ(lines[c.line].find(wrong), std::string::npos) << wrong;
  }
}

// A trial of the armoury ends with its fight, not when the hero leaves the room: while any of
// the five runs, the armoury's way back (the dark square at its front left) is shut, and the
// hero who stands on it stays and says why (text 64). (Each trial's own test walks out that way
// once the fight is won.) Each trial but the sentry's (whose fight speaks for itself) opens with
// the line that says what to do: the ram's too (text 34).
TEST_F(SampleGameTest, QuestTwoWhileAnArmouryTrialRunsItsWayBackIsShut) {
  const CVector wayBack = kWayBack;
  struct Trial {
    uint32_t conf;
    std::vector<const char*> over;  // the trials before it, marked as played
    const char* says;               // its opening line, or none
  };
  const Trial trials[] = {
      {3, {}, nullptr},
      {4, {"sentinelle"}, "#34..."},
      {5, {"sentinelle", "belier"}, "#304..."},
      {6, {"sentinelle", "belier", "pics"}, "#36..."},
      {7, {"sentinelle", "belier", "pics", "cibles"}, "#39..."},
  };
  for (const Trial& trial : trials) {
    SCOPED_TRACE(trial.conf);
    game.reset();
    game = std::make_unique<CGame>(256, 2, 1, 1, false, false, false, 80, false, Parts());
    ASSERT_TRUE(game->Init()) << Traced();
    for (int i = 0; i < 3; ++i) Frame();
    for (const char* name : trial.over) ChapterVar(name) = 2;
    const size_t from = Traced().size();
    EnterTheArmoury();
    for (int i = 0; i < 10; ++i) Frame();
    const std::string begun = Traced().substr(from);
    ASSERT_NE(begun.find("INFO: CInterp::ActivateConf ( " + std::to_string(trial.conf) + " )\n"),
              std::string::npos)
        << begun;
    if (trial.says)
      EXPECT_NE(begun.find(std::string("INFO: nouveau sous-titre ") + trial.says),
                std::string::npos)
          << begun;

    // On the way back the hero stays in the armoury, and says why once he stands there.
    MoveHero(wayBack, 1);
    for (int i = 0;
         i < 600 && Traced().find("nouveau sous-titre #64...", from) == std::string::npos; ++i)
      Frame();
    EXPECT_NE(Traced().find("INFO: nouveau sous-titre #64...\n", from), std::string::npos);
    EXPECT_EQ(Stand().module, 3);
  }
}

// The figures of the armoury's three later trials (the drill, the clockwork thrower, the cages)
// are loaded with the chapter, out of sight and out of reach until their trial begins; a game
// saved once a trial has begun finds every one of them again, as it was saved, and the
// thrower's effects linked to its figures again: no restore warns that a saved figure or effect
// is missing, and the way back stays shut. (The menu offers no save while a trial runs, and a save
// keeps no running fight: this one, made by the game's own call, is a test of the world's part.)
TEST_F(SampleGameTest, QuestTwoTheArmourysLaterTrialsFiguresComeBackFromASave) {
  const std::vector<int32_t> drill = {kDrillMaster, 3005, 3006, 3007, 3008, 3010,
                                      3011,         3020, 3021, 3022, 3023};
  const std::vector<int32_t> thrower = {kThrower, kClawRack, 5100, 5101, 5102, 5103, 5104, 5105};
  std::vector<int32_t> cages = {kWarden, 8008, 8009, 8010, 17, 14, 18};  // and their parts
  for (int32_t g = 0; g < 3; ++g)
    for (int32_t part = 0; part < 7; ++part) cages.push_back(8100 + 100 * g + part);
  struct Trial {
    const char* name;
    std::vector<const char*> over;  // the trials before it, as played
    int32_t conf;
    const std::vector<int32_t>& figures;
  };
  for (const Trial& trial :
       {Trial{"drill", {"sentinelle", "belier"}, 5, drill},
        Trial{"thrower", {"sentinelle", "belier", "pics"}, 6, thrower},
        Trial{"cages", {"sentinelle", "belier", "pics", "cibles"}, 7, cages}}) {
    SCOPED_TRACE(trial.name);
    game = std::make_unique<CGame>(256, 2, 1, 1, false, false, false, 80, false, Parts());
    ASSERT_TRUE(game->Init()) << Traced();
    for (int i = 0; i < 3; ++i) Frame();
    for (const std::vector<int32_t>* figures : {&drill, &thrower, &std::as_const(cages)})
      for (int32_t id : *figures) {
        CEntite* e = TheObjMan->FindEntite(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_FALSE(e->m_bActive) << id;
        EXPECT_FALSE(e->m_bVisible) << id;
      }
    for (const char* name : trial.over) ChapterVar(name) = 2;
    EnterTheArmoury();
    const std::string begun = "INFO: CInterp::ActivateConf ( " + std::to_string(trial.conf) + " )";
    for (int i = 0; i < 60 && Traced().find(begun) == std::string::npos; ++i) Frame();
    ASSERT_NE(Traced().find(begun), std::string::npos);
    for (int i = 0; i < 60; ++i) Frame();
    std::vector<std::pair<bool, bool>> saved;  // active, visible
    for (int32_t id : trial.figures) {
      CEntite* e = TheObjMan->FindEntite(id);
      saved.emplace_back(e->m_bActive, e->m_bVisible);
    }
    std::string restored;
    ASSERT_NO_FATAL_FAILURE(SaveAndRestore(restored));
    for (const char* missing : {"Restore() : perso #", "Restore() : entite #", "pas charg"})
      EXPECT_EQ(restored.find(missing), std::string::npos) << missing << restored;
    for (size_t n = 0; n < trial.figures.size(); ++n) {
      CEntite* e = TheObjMan->FindEntite(trial.figures[n]);
      ASSERT_NE(e, nullptr) << trial.figures[n];
      EXPECT_EQ(e->m_bActive, saved[n].first) << trial.figures[n];
      EXPECT_EQ(e->m_bVisible, saved[n].second) << trial.figures[n];
    }
    int relinked = 0;
    for (size_t at = restored.find("restore FX link"); at != std::string::npos;
         at = restored.find("restore FX link", at + 1))
      ++relinked;
    EXPECT_EQ(relinked, 15);  // the thrower's effects on its figures' frames, loaded with them
    // Its way back is still shut, and the hero on it says why.
    const size_t from = Traced().size();
    MoveHero(kWayBack, 3);
    for (int i = 0; i < 600 && Traced().find("sous-titre #64...", from) == std::string::npos; ++i)
      Frame();
    EXPECT_NE(Traced().find("INFO: nouveau sous-titre #64...\n", from), std::string::npos);
    EXPECT_EQ(Stand().module, 3);
    game.reset();
  }
}

// The armoury's five trials in one game, played by a player who throws at everything: while each
// runs, a sling stone at every figure the pointer finds that is not one of its targets (the stone
// chosen, so that a use of it would be taken too) counts for no trial and disables nothing; the
// trial is then won by its own targets. Between two trials the game is saved in the tower and
// loaded again, and the next trial begins with its figures there, enabled and shown, its
// opponent standing. (A stone at the ram, which stood before a shield in the sentry's trial,
// counted as a shield and disabled the ram, whose trial then began with no ram.)
class ArmouryTrialsTest : public SampleGameTest {};

TEST_F(ArmouryTrialsTest, StrayStonesCountForNoTrialAndEachTrialBeginsWhole) {
  struct Trial {
    int32_t conf;
    std::vector<int32_t> targets;  // where a stone counts for it
    std::vector<int32_t> figures;  // enabled and shown as it begins, its opponent first
    std::function<std::string()> win;
    const char* closing;  // the chapter's line once it is won
  };
  const Trial trials[] = {
      {3,
       {2101, 2102, 2103},
       {kSentry, 2101, 2102, 2103},
       [&] {
         const size_t from = Traced().size();
         StrikeTheShields();
         return AwaitEnd(3, from, 300);
       },
       "#31..."},
      {4, {kRam}, {kRam}, [&] { return WinTheRam(); }, "#32..."},
      {5,
       {kTargets[0], kTargets[1], kTargets[2], kTargets[3]},
       {kDrillMaster, kTargets[0], kTargets[1], kTargets[2], kTargets[3]},
       [&] { return WinTheDrill(); },
       "#33..."},
      {6,
       {kCogs, kCogs + 6},
       {kThrower, kClawRack, kCogs[0], kCogs[1], kCogs[2], kCogs[3], kCogs[4], kCogs[5]},
       [&] { return AwaitEnd(6, JamTheCogs(), 600); },
       "#37..."},
      {7,
       {8103, 8105, 8203, 8205, 8303, 8305},
       {kWarden},
       [&] {
         bool shaken = false;
         return BreakTheCrystals(shaken);
       },
       "#40..."},
  };
  // Every figure of the armoury's trials.
  std::vector<int32_t> figures;
  for (const Trial& trial : trials)
    for (int32_t id : trial.figures) figures.push_back(id);
  for (int32_t crystal : {8103, 8105, 8203, 8205, 8303, 8305}) figures.push_back(crystal);
  // Whether each figure but the running trial's targets (which it shows and hides as it goes) is
  // active, and shown.
  auto states = [&](const Trial& running) {
    std::vector<std::pair<bool, bool>> now;
    for (int32_t id : figures) {
      if (std::count(running.targets.begin(), running.targets.end(), id)) continue;
      CEntite* e = TheObjMan->FindEntite(id);
      now.emplace_back(e && e->m_bActive, e && e->m_bVisible);
    }
    return now;
  };

  game = std::make_unique<CGame>(256, 2, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  for (int i = 0; i < 3; ++i) Frame();
  for (const Trial& trial : trials) {
    SCOPED_TRACE(trial.conf);
    const std::string begun = "INFO: CInterp::ActivateConf ( " + std::to_string(trial.conf) + " )";
    const size_t from = Traced().size();
    EnterTheArmoury();
    for (int i = 0; i < 60 && Traced().find(begun, from) == std::string::npos; ++i) Frame();
    ASSERT_NE(Traced().find(begun, from), std::string::npos) << Traced().substr(from);
    for (int32_t id : trial.figures) {
      CEntite* e = TheObjMan->FindEntite(id);
      ASSERT_NE(e, nullptr) << id;
      EXPECT_TRUE(e->m_bActive && e->m_bVisible) << id;
    }
    const std::string standing = TheObjMan->FindEntite(trial.figures[0])->m_StateName;
    for (const char* beaten : {"vaincu", "vaincue", "tombe", "couche", "arret", "arrete"})
      EXPECT_NE(standing, beaten);
    for (int i = 0; i < 120; ++i) Frame();  // the hero makes ready

    // A stone at each figure on the screen that is not one of the trial's targets.
    auto* conf = [&]() -> CConfrontation* {
      for (IConfrontation* c : TheAEngine->ActiveConfs())
        if (c->m_nId == trial.conf) return dynamic_cast<CConfrontation*>(c);
      return nullptr;
    }();
    ASSERT_NE(conf, nullptr);
    for (int32_t stray : figures) {
      if (std::count(trial.targets.begin(), trial.targets.end(), stray)) continue;
      const auto on = EntitiesOnScreen(16);
      const auto at = on.find(stray);
      if (at == on.end()) continue;
      SCOPED_TRACE(stray);
      const auto before = states(trial);
      Hero()->m_pReference->SetPosition(RootFrame, CVector(0, 300, 450));
      Hero()->ResetFrameCache();
      for (int i = 0; i < 3; ++i) Frame();
      ClicksAt(
          at->second.first, at->second.second, kStone, [] { return false; }, 150);
      // A click that walked him toward the figure: he goes on until he stands.
      for (int i = 0; i < 600 && Hero()->m_bMoving; ++i) Frame();
      EXPECT_TRUE(states(trial) == before) << "a figure was enabled, disabled, shown or hidden";
      EXPECT_EQ(conf->Hits(), 0);
      EXPECT_TRUE(std::count(TheAEngine->ActiveConfs().begin(), TheAEngine->ActiveConfs().end(),
                             static_cast<IConfrontation*>(conf)));
    }

    // Won by its own targets, then out to the tower, saved and loaded again.
    const std::string won = trial.win();
    ExpectInOrder(won, {"PlayVictoire confrontation\n",
                        ("INFO: CInterp::EndConf ( " + std::to_string(trial.conf) + " )\n").c_str(),
                        (std::string("INFO: nouveau sous-titre ") + trial.closing).c_str()});
    ASSERT_NO_FATAL_FAILURE(LeaveTheArmoury());
    std::string restored;
    ASSERT_NO_FATAL_FAILURE(SaveAndRestore(restored));
  }
  // The armoury done with: coming in again begins nothing.
  const size_t from = Traced().size();
  EnterTheArmoury();
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_EQ(Traced().find("ActivateConf", from), std::string::npos);
}

// The sample's glowing effects show the colours their scripts give: the burst of a cog hit by a
// stone, the charge over the thrower's head and the sparks' hearth. Under the records its effect
// last wrote, each of their elements is a group the device draws at once with the record's colour
// as its blend colour (a flat group or a deferred one would show its own colour instead).
TEST_F(ArmouryTrialsTest, TheBurstTheChargeAndTheHearthDrawTheirScriptsColours) {
  // Whether an effect wrote the records of every element of an entity: they differ from the
  // materials its type loaded.
  auto lit = [](const CEntite* e) {
    if (!e) return false;
    for (uint32_t i = 0; i < e->m_pType->m_nElements; ++i) {
      uint32_t flags = 0;
      if (!e->m_pType->GetSavedFlags(i, flags) || e->m_ElementMaterials.at(i).flags == flags)
        return false;
    }
    return true;
  };
  // The first drawn element entity, lit by its effect, of one of the effect instances (in the
  // current module or the given one) whose name begins with `prefix`.
  auto drawn = [&](std::vector<int32_t> instances, const std::string& prefix,
                   int32_t module = -1) -> CEntite* {
    if (module < 0 && !TheGEngine->DecMan()->CurrentModule(module)) return nullptr;
    CRenderWorldOf<CObjMan, CDecMan> world(*TheObjMan, *TheGEngine->DecMan());
    for (CEntite* e = world.GetFirstEntiteVFX(module); e; e = world.GetNextEntiteVFX(module))
      if (e->m_bVisible && std::count(instances.begin(), instances.end(), e->m_nId) &&
          std::string(e->GetName() ? e->GetName() : "").rfind(prefix, 0) == 0 && lit(e))
        return e;
    return nullptr;
  };
  // Frames until `find` gives an entity (at most `frames`), which it returns.
  auto await = [&](auto find, int frames) -> CEntite* {
    CEntite* e = find();
    for (int i = 0; i < frames && !e; ++i) {
      Frame();
      e = find();
    }
    return e;
  };
  auto expectGlowing = [](CEntite* e, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_NE(e, nullptr);
    CMeshRender renderer{16, 16, 0};
    CD3DDrawState state;
    state.m_nCaps = DRAWCAPS_DEFER_TRANSLUCENT | DRAWCAPS_MODULATE2X;
    renderer.drawState = &state;
    CD3DPolyBuffer buffer;
    for (uint32_t i = 0; i < e->m_pType->m_nElements; ++i) {
      const CElementMaterial& record = e->m_ElementMaterials.at(i);
      e->OverrideElementMaterials(i);
      for (const CMaterial* m : e->m_pType->m_Elements[i]->mesh->materials) {
        if (!m) continue;
        buffer.m_bColorMode = 0;
        EXPECT_EQ(meshd3d::SetGroupMaterialD3D(renderer, buffer, m), meshd3d::kGroupDraw) << i;
        EXPECT_EQ(buffer.m_bColorMode, 1) << i;
        EXPECT_EQ(buffer.m_nColor, record.specular.ToARGB()) << i;
      }
      e->m_pType->RestoreMaterials(i);
    }
  };
  WakeTheThrower();
  // A cog hit by a stone: its flash, then, when it jams, its last burst (instances 5410 to 5515,
  // linked to the cogs).
  std::vector<int32_t> bursts;
  for (int32_t id = 5410; id <= 5515; ++id) bursts.push_back(id);
  const CVector beside(kBesideCogs[0][0], kBesideCogs[0][1], kBesideCogs[0][2]);
  CEntite* burst = nullptr;
  ClickOn(
      kCogs[0], beside, kStone, [&] { return (burst = drawn(bursts, "x_eclat")) != nullptr; }, 900);
  expectGlowing(burst, "burst");
  // The thrower winds up its volley: the charge over its head (5015 or 5016).
  expectGlowing(await([&] { return drawn({5015, 5016}, "x_charge"); }, 1800), "charge");
  // The sparks (effect 50, which the closing sequence starts at the study's desk), here on the
  // hero, since effects run where he is.
  ASSERT_TRUE(TheObjMan->LoadVFX(50, 0, true));
  ASSERT_TRUE(TheObjMan->StartVFX(50));
  expectGlowing(await([&] { return drawn({50}, "x_foyer"); }, 300), "hearth");
}

// The ram's pen at the armoury's left wall: the ram's trial is won by a click on the middle of its
// straw (the hero walks in and the ram charges in after him); the ram then lies in the pen, on
// the visits after it too, and a click anywhere on the straw walks the hero in: neither the way
// back before the pen nor the ram lying in it takes the click.
TEST_F(SampleGameTest, QuestTwoTheRamLiesInItsPenAndAClickAnywhereOnTheStrawWalksTheHeroIn) {
  ASSERT_NO_FATAL_FAILURE(BeginAnArmouryTrial(4));
  CEntite* ram = TheObjMan->FindEntite(kRam);
  ASSERT_NE(ram, nullptr);

  // The click, from where the hero came in, on the middle of the straw, then the charge.
  const auto [mx, my] = ScreenPoint(CVector(-455, 300, 550));
  const size_t from = Traced().size();
  ClicksAt(
      mx, my, -1, [&] { return InThePen(Stand().at); }, 600);
  EXPECT_TRUE(InThePen(Stand().at)) << Stand().at.x << ' ' << Stand().at.z;
  const std::string won = AwaitEnd(4, from, 1800);
  ExpectInOrder(won, {"PlayVictoire confrontation\n", "INFO: CInterp::EndConf ( 4 )\n"});

  // Out to the tower, saved and loaded again, and back: the drill begins, the ram lies in its pen.
  ASSERT_NO_FATAL_FAILURE(LeaveTheArmoury());
  std::string restored;
  ASSERT_NO_FATAL_FAILURE(SaveAndRestore(restored));
  EnterTheArmoury();
  for (int i = 0; i < 60; ++i) Frame();
  ram = TheObjMan->FindEntite(kRam);
  ASSERT_NE(ram, nullptr);
  EXPECT_TRUE(ram->m_bActive && ram->m_bVisible);
  EXPECT_EQ(ram->m_StateName, "couche");
  CVector lies;  // where it fell: between the rails, at the mouth or within
  ram->m_pReference->GetPosition(lies, RootFrame);
  EXPECT_TRUE(lies.x < -250 && lies.z > 430 && lies.z < 670) << lies.x << ' ' << lies.z;

  // From where he came in, a click on each of nine points of the straw walks him into the pen
  // (its front left corner, at the picture's edge, is beyond the walkable floor, whose left edge
  // runs at x = -511 by the straw's front, and the ram lies across its mouth). The walkable floor
  // keeps the hero's reach from the rails and from the straw the front rail hides, so the points
  // lie between z = 555 and 605, where he stands clear of both rails.
  for (float x : {-500.0f, -455.0f, -400.0f})
    for (float z : {555.0f, 580.0f, 605.0f}) {
      SCOPED_TRACE(testing::Message() << x << ' ' << z);
      MoveHero(CVector(0, 300, 400), 3);
      const auto [px, py] = ScreenPoint(CVector(x, 300, z));
      ClicksAt(
          px, py, -1, [&] { return !Hero()->m_bMoving && InThePen(Stand().at); }, 400);
      const Where w = Stand();
      EXPECT_EQ(w.module, 3);
      EXPECT_TRUE(InThePen(w.at)) << "he stopped at " << w.at.x << ' ' << w.at.z;
    }
}

// The guardian's trial of aim counts every stone that strikes anything: while it runs, the way into
// the armoury (the tower's exit at its back right) is shut, so that no shield or figure of the
// armoury counts for it, and the hero who stands there stays and says why (text 64); the trial
// won, the way opens and the armoury's first trial begins.
TEST_F(SampleGameTest, QuestTwoWhileTheGuardiansTrialRunsTheWayToTheArmouryIsShut) {
  ASSERT_NO_FATAL_FAILURE(BeginTheGuardiansTrial());
  const size_t from = Traced().size();
  MoveHero(CVector(620, 300, 1200), 1);
  for (int i = 0; i < 600 && Traced().find("nouveau sous-titre #64...", from) == std::string::npos;
       ++i)
    Frame();
  EXPECT_NE(Traced().find("INFO: nouveau sous-titre #64...\n", from), std::string::npos);
  EXPECT_EQ(Stand().module, 1);
  EXPECT_EQ(Traced().find("ActivateConf ( 3 )", from), std::string::npos);

  BesideTheGuardian();
  WinTheTrial();
  ASSERT_NE(Traced().find("INFO: CInterp::EndConf ( 2 )"), std::string::npos);
  EnterTheArmoury();
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_NE(Traced().find("INFO: CInterp::ActivateConf ( 3 )\n"), std::string::npos);
}

// A game saves nothing of a running fight, so the game does not save itself at the stair's door
// (event 261) while the guardian's trial runs: loaded, that save would have the trial neither run
// nor begin again, and the key never dropped. Won, the trial lets the door's save come, and that
// save, loaded, goes on with the trial over and the way to the armoury open.
TEST_F(SampleGameTest, QuestTwoTheDoorsSaveWaitsForTheGuardiansTrialToEnd) {
  ASSERT_NO_FATAL_FAILURE(BeginTheGuardiansTrial());
  const char* saving = "demande de sauvegarde auto";
  const CVector atTheDoor(-450, 300, 1300);  // within the save event's reach of the door
  size_t from = Traced().size();
  MoveHero(atTheDoor, 60);
  EXPECT_EQ(Traced().find(saving, from), std::string::npos);

  BesideTheGuardian();
  WinTheTrial();
  ASSERT_NE(Traced().find("INFO: CInterp::EndConf ( 2 )"), std::string::npos);
  from = Traced().size();
  MoveHero(atTheDoor, 60);
  EXPECT_NE(Traced().find(saving, from), std::string::npos);

  game.reset();
  game = std::make_unique<CGame>(0, true, 1, 256, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(ChapterVar("garde"), 1u);
  CEntite* key = TheObjMan->FindEntite(kIronKey);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(key->m_bActive && key->m_bVisible);
  from = Traced().size();
  EnterTheArmoury();
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_NE(Traced().find("INFO: CInterp::ActivateConf ( 3 )\n", from), std::string::npos);
}

// Once the guardian is struck, each climb to the study asks for the first puzzle not yet solved:
// the guardian's rune duel (puzzle 3), the sliding blocks of the stair (puzzle 1), the study's
// lock of five signs (puzzle 2); a missed puzzle changes nothing; the lock found gives the chest
// key, the sequence shows the chest open, the closing cinematic plays and the game ends.
TEST_F(SampleGameTest, QuestTwoTheDuelTheBlocksThenTheLockOnceSolvedGiveTheKeyAndEndTheGame) {
  std::vector<uint32_t> asked;
  std::vector<uint32_t> outcomes;  // of the puzzles to come, in their order
  std::list<uint32_t> given;       // each made puzzle's, where it reads it
  for (uint32_t type : {1u, 2u, 3u})
    CPuzzleFactory::SetMaker(type, [&, type](puzzle::IPuzzleInterp&) {
      asked.push_back(type);
      given.push_back(outcomes.empty() ? CPuzzle::kLost : outcomes.front());
      if (!outcomes.empty()) outcomes.erase(outcomes.begin());
      return std::make_unique<EndingPuzzle>(log, given.back(), type);
    });
  CinemaVideo video{log};
  AppServices().video = &video;
  game = std::make_unique<CGame>(256, 2, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  OpenTheStairDoor();  // the climbs pass it
  const CVector stair(-500, 200, 1620), trapdoor = kTrapdoor;

  // The guardian struck, he asks for the rune duel at each climb until he is beaten at it; a
  // duel left is shown again (no new one made); then the blocks, then the lock.
  StrikeTheGuardian();
  WinTheTrial();
  ASSERT_EQ(Items(), std::vector<int32_t>{kStone});
  struct Climb {
    std::vector<uint32_t> outcomes;
    std::vector<uint32_t> asked;  // made since the start
  };
  for (const Climb& climb : {Climb{{CPuzzle::kLeft}, {3}}, Climb{{CPuzzle::kLost}, {3, 1}},
                             Climb{{CPuzzle::kWon, CPuzzle::kLost}, {3, 1, 1, 2}}}) {
    outcomes = climb.outcomes;
    // The kept duel reads its outcome where it was made: won this time.
    if (asked.size() == 1) given.front() = CPuzzle::kWon;
    MoveHero(stair, 3);
    int32_t module = -1;
    EXPECT_TRUE(TheGEngine->DecMan()->CurrentModule(module));
    EXPECT_EQ(module, 2);
    EXPECT_EQ(asked, climb.asked);
    EXPECT_EQ(Items(), std::vector<int32_t>{kStone});
    MoveHero(trapdoor, 2);
    EXPECT_TRUE(TheGEngine->DecMan()->CurrentModule(module));
    EXPECT_EQ(module, 1);
  }
  const size_t missed = Traced().size();

  outcomes = {CPuzzle::kWon};
  MoveHero(stair, 3);
  EXPECT_EQ(asked, (std::vector<uint32_t>{3, 1, 1, 2, 2}));
  EXPECT_EQ(Items(), (std::vector<int32_t>{kStone, kChestKey}));
  // The sequence shows the chest open: the sparks at the desk (effect 50 on the study's box 4),
  // the hero's aura (effect 51, his own).
  ASSERT_TRUE(TheObjMan);
  EXPECT_TRUE(TheObjMan->VFXExists(50));
  int32_t area = -1;
  EXPECT_TRUE(TheObjMan->VFXArea(50, area));
  EXPECT_EQ(area, 2);
  EXPECT_TRUE(TheObjMan->VFXExists(51));
  // The sequence's time-lines wait seconds of game time.
  int frames = 0;
  for (; frames < 200 && game->m_nMode != CGame::MODE_LEAVE; ++frames) {
    platform::AdvanceVirtualClock(100000);
    game->Run();
  }
  EXPECT_EQ(game->m_nMode, CGame::MODE_LEAVE) << Traced().substr(missed);
  EXPECT_NE(std::find(log.begin(), log.end(), "Movie Cine03"), log.end());

  const std::string traced = Traced().substr(missed);
  ExpectInOrder(traced, {"INFO: CInterp::LaunchPuzzle('2')\n", "INFO: CInterp::EndPuzzle()\n",
                         "INFO: CInterp::BeginCtr(1)\n", "INFO: CInterp::EndCtr(1)\n",
                         "INFO: CInterp::LaunchCPC('Cine03')\n", "INFO: CInterp::EndCPC()\n",
                         "INFO: CInterp::Run() : fin de chapitre...\n",
                         "INFO: CInterp::Run() : ex\xE9"
                         "cution \xE9pilogue jeu...\n",
                         "INFO: fichier tag \"EndGame\" g\xE9n\xE9r\xE9 pour user #1\n"});
}

// The tower's stair door is locked: a click on it only says so, and the wall it makes bars the
// hero's way to the exit behind it. The guardian struck by the sling stone and his trial won, he
// drops its key; picked up and used on the door, the key unlocks it and is used up, the door
// swings open (its opening state, then open), and the hero walks through the passage up to the
// study.
TEST_F(SampleGameTest, QuestTwoTheStairDoorStaysLockedUntilTheGuardiansKeyOpensIt) {
  uint32_t left = CPuzzle::kLeft;
  for (uint32_t type : {1u, 2u, 3u})
    CPuzzleFactory::SetMaker(type, [&, type](puzzle::IPuzzleInterp&) {
      return std::make_unique<EndingPuzzle>(log, left, type);
    });
  game = std::make_unique<CGame>(256, 2, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  for (int i = 0; i < 3; ++i) Frame();
  CDoor* door = StairDoor();
  ASSERT_NE(door, nullptr) << Traced();
  ASSERT_NE(door->m_pEntity, nullptr);
  EXPECT_EQ(door->m_pEntity->m_nId, kStairDoor);
  EXPECT_TRUE(door->m_bLocked);
  EXPECT_FALSE(door->m_bOpen);
  EXPECT_EQ(TheGEngine->PlayerID(), kHero);
  const std::string loaded = Traced();
  EXPECT_EQ(loaded.find("porte #"), std::string::npos) << loaded;  // the binding's warnings

  // Clicked with nothing in hand: it is locked.
  const CVector beforeTheDoor(-500, 300, 1250);
  const auto said = [&](const char* line) { return Traced().find(line) != std::string::npos; };
  ClickOn(kStairDoor, beforeTheDoor, -1, [&] { return said("nouveau sous-titre #60..."); });
  EXPECT_TRUE(said("nouveau sous-titre #60..."));
  for (int i = 0; i < 400 && TheAEngine->m_nSubTitle != interp::kUndefined; ++i) Frame();

  // It bars the way: the hero walking to the passage behind it stays in the tower, before the
  // door.
  const CVector passage(kPassage[0], kPassage[1], kPassage[2]);
  WalkFor(passage, 600);
  Where w = Stand();
  EXPECT_EQ(w.module, 1);
  EXPECT_LT(w.at.z, 1470.0f);
  EXPECT_FALSE(said("change de module: de module #1"));

  // The guardian struck and his trial won, he drops the key; picked up, it comes into the hero's
  // objects.
  StrikeTheGuardian();
  WinTheTrial();
  CEntite* key = TheObjMan->FindEntite(kIronKey);
  ASSERT_NE(key, nullptr) << Traced();
  EXPECT_TRUE(key->m_bActive);
  const size_t picking = Traced().size();
  ClickOn(kIronKey, CVector(-150, 300, 860), -1, [&] {
    return Items() == std::vector<int32_t>{kStone, kIronKeyItem};
  });
  ASSERT_EQ(Items(), (std::vector<int32_t>{kStone, kIronKeyItem})) << Traced().substr(picking);
  EXPECT_FALSE(key->m_bActive);
  for (int i = 0; i < 400 && TheAEngine->m_nSubTitle != interp::kUndefined; ++i) Frame();

  // Used on the door: unlocked, the key used up, the door plays its opening, then stands open.
  ClickOn(kStairDoor, beforeTheDoor, kIronKeyItem,
          [&] { return Items() == std::vector<int32_t>{kStone}; });
  EXPECT_EQ(Items(), std::vector<int32_t>{kStone});
  for (int i = 0; i < 400 && door->m_bLocked; ++i) Frame();
  EXPECT_FALSE(door->m_bLocked);
  bool opening = false;
  for (int i = 0; i < 300 && !door->m_bOpen; ++i) {
    opening |= door->m_nStatus == CDoor::kOpening && door->m_pEntity->m_StateName == "open";
    Frame();
  }
  EXPECT_TRUE(opening);
  EXPECT_TRUE(door->m_bOpen);
  EXPECT_EQ(door->m_nStatus, uint32_t(CDoor::kIdle));
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_EQ(door->m_pEntity->m_StateName, "ouverte");

  // Through the open door, up the stair to the study (the climb asks the duel, left here).
  WalkTo(passage);
  w = Stand();
  EXPECT_EQ(w.module, 2);
  const std::string traced = Traced();
  size_t from = 0;
  for (const char* line : {"INFO: nouveau sous-titre #61...\n", "INFO: nouveau sous-titre #62...\n",
                           "INFO: CObjMan::LockDoor (1, false) : open=false\n",
                           "INFO: Entit\xE9 Wen change de module: de module #1 vers entr\xE9"
                           "e #2 "}) {
    const size_t found = traced.find(line, from);
    EXPECT_NE(found, std::string::npos) << line << traced.substr(from);
    if (found != std::string::npos) from = found;
  }
  EXPECT_EQ(traced.find("chec CDoor"), std::string::npos) << traced;
}

// The stair door's state is kept by a save: saved locked, it reloads locked and closed; saved
// once the key opened it, it reloads open (its entity in its open state) and the hero walks
// through.
TEST_F(SampleGameTest, QuestTwoTheStairDoorComesBackFromASaveAsItWasSaved) {
  uint32_t left = CPuzzle::kLeft;
  for (uint32_t type : {1u, 2u, 3u})
    CPuzzleFactory::SetMaker(type, [&, type](puzzle::IPuzzleInterp&) {
      return std::make_unique<EndingPuzzle>(log, left, type);
    });
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "saved open" : "saved locked");
    game = std::make_unique<CGame>(256, 2, 1, 1, false, false, false, 80, false, Parts());
    ASSERT_TRUE(game->Init()) << Traced();
    for (int i = 0; i < 3; ++i) Frame();
    if (open) {
      // As the key's use does: the adventure engine's door of the chapter, unlocked and opened,
      // and its wall gone.
      ASSERT_TRUE(TheAEngine->UnlockDoor(2, 1, 2));
      ASSERT_TRUE(TheAEngine->OpenDoor(2, 1, 2, false));
      ASSERT_TRUE(TheGEngine->DisableColliObjet(1, 1));
      for (int i = 0; i < 300 && !StairDoor()->m_bOpen; ++i) Frame();
      for (int i = 0; i < 60; ++i) Frame();
      ASSERT_EQ(StairDoor()->m_pEntity->m_StateName, "ouverte");
    }
    std::string restored;
    ASSERT_NO_FATAL_FAILURE(SaveAndRestore(restored));
    CDoor* door = StairDoor();
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->m_bOpen, open);
    EXPECT_EQ(door->m_bLocked, !open);
    EXPECT_EQ(door->m_nStatus, uint32_t(CDoor::kIdle));
    EXPECT_EQ(door->m_pEntity->m_StateName, open ? "ouverte" : "pause");
    EXPECT_EQ(TheGEngine->PlayerID(), kHero);
    if (open) {
      WalkTo(CVector(kPassage[0], kPassage[1], kPassage[2]));
      EXPECT_EQ(Stand().module, 2);
    }
    game.reset();
  }
}

// The hero walks from the hall through the exit before its back doorway into the store room
// (the world moves him onto the store room's entry box and the cameras follow), then back
// through the store room's exit onto the hall's box before that doorway.
TEST_F(SampleGameTest, TheHeroWalksThroughTheExitsBetweenTheHallAndTheStoreRoom) {
  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  CDecMan& decor = *TheGEngine->DecMan();
  for (int i = 0; i < 3; ++i) Frame();  // the cameras find the hero
  const struct {
    const char* name;
    CVector goal;  // a floor point just behind the exit volume
    int32_t exit, module;
    const char* camera;
    CVector box;  // where the hero comes in
  } steps[] = {
      {"into the store room", CVector(kToStoreRoom[0], kToStoreRoom[1], kToStoreRoom[2]), 10, 2,
       "C01", CVector(-150, 300, 600)},
      {"back into the hall", CVector(-495, 300, 600), 11, 1, "C01", CVector(200, 300, 1000)},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    WalkTo(step.goal);
    const Where w = Stand();
    EXPECT_EQ(w.place, 1);
    ASSERT_EQ(w.module, step.module);
    EXPECT_NEAR(w.at.x, step.box.x, 0.01f);
    EXPECT_NEAR(w.at.y, step.box.y, 0.01f);
    EXPECT_NEAR(w.at.z, step.box.z, 0.01f);
    // The crossing is there for the scripts, once.
    EXPECT_TRUE(decor.ResetExitToMod(step.exit));
    EXPECT_FALSE(decor.ResetExitToMod(step.exit));
    // The camera whose trigger holds the hero shows the new module.
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_NE(TheGEngine->CurrentCamera(), nullptr);
    EXPECT_STREQ(TheGEngine->CurrentCamera()->GetName(), step.camera);
  }
  const std::string traced = Traced();
  for (const char* line : {"INFO: Entit\xE9 Wen change de module: de module #1 vers entr\xE9"
                           "e #2 ",
                           "INFO: Entit\xE9 Wen change de module: de module #2 vers entr\xE9"
                           "e #3 "})
    EXPECT_NE(traced.find(line), std::string::npos) << line;
}

// The lantern of the hall: once the hero stands near it, a click on it (the action the player
// control sets) has him pick it up: it leaves the scene and comes into his objects, and the info
// bar shows it with its icon and name.
TEST_F(SampleGameTest, TheHeroPicksTheLanternUpInTheHall) {
  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  CEntite* lantern = TheObjMan->FindEntite(kLantern);
  ASSERT_NE(lantern, nullptr);
  EXPECT_TRUE(lantern->m_bActive);
  // Too far: the click does nothing.
  for (int i = 0; i < 30; ++i) {
    TheAEngine->m_bAction = 1;
    Frame();
  }
  EXPECT_EQ(Items(), std::vector<int32_t>{kRope});
  // Beside it: the pick.
  Hero()->m_pReference->SetPosition(RootFrame, CVector(-120, 300, 640));
  Hero()->ResetFrameCache();
  for (int i = 0; i < 300 && Items().size() < 2; ++i) {
    TheAEngine->m_bAction = 1;
    Frame();
  }
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(Items(), (std::vector<int32_t>{kRope, kLantern + 2000}));
  EXPECT_FALSE(lantern->m_bActive);
  // The info bar shows it as a new item, with the icons file's icon and its catalog name.
  std::vector<std::string> added;
  for (const std::string& line : log)
    if (line.find("Item ") != std::string::npos) added.push_back(line);
  EXPECT_EQ(added, (std::vector<std::string>{"IntJeu AddItem 0 iic0001 2160 1 \"Rope\"",
                                             "IntJeu AddNewItem 0 iic0004 2110 1 \"Lantern\""}));
  const std::string traced = Traced();
  EXPECT_EQ(traced.find("out of range"), std::string::npos) << traced;
  EXPECT_EQ(traced.find("file not found"), std::string::npos) << traced;

  // Saved and reloaded: the lantern stays in his objects and out of the hall.
  std::string restored;
  ASSERT_NO_FATAL_FAILURE(SaveAndRestore(restored));
  EXPECT_EQ(Items(), (std::vector<int32_t>{kRope, kLantern + 2000}));
  CEntite* again = TheObjMan->FindEntite(kLantern);
  EXPECT_TRUE(again == nullptr || !again->m_bActive);
}

// In the store room, the lantern selected in the hero's objects and used on the lamp post (the
// click with the item selected) is hung there: it leaves his objects.
TEST_F(SampleGameTest, TheLanternIsUsedOnTheLampPostOfTheStoreRoom) {
  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  ASSERT_TRUE(game->m_pAdv->PutItemPlayer(0, kLantern + 2000, true));
  for (int i = 0; i < 3; ++i) Frame();
  WalkTo(CVector(kToStoreRoom[0], kToStoreRoom[1], kToStoreRoom[2]));
  ASSERT_EQ(Stand().module, 2);
  auto useOnPost = [&] {
    for (int i = 0; i < 60; ++i) {
      game->m_pAdv->SetSelectedItem(kLantern + 2000, 0);
      TheAEngine->m_bAction = 1;
      Frame();
    }
  };
  // From the door, too far from the post: nothing.
  useOnPost();
  EXPECT_EQ(Items(), (std::vector<int32_t>{kRope, kLantern + 2000}));
  // Beside the post.
  Hero()->m_pReference->SetPosition(RootFrame, CVector(150, 300, 600));
  Hero()->ResetFrameCache();
  useOnPost();
  EXPECT_EQ(Items(), std::vector<int32_t>{kRope});
  const std::string traced = Traced();
  EXPECT_EQ(traced.find("out of range"), std::string::npos) << traced;
}

// The lantern hung on the post is the goal of chapter 1: chapter 2 begins with an automatic
// save; the hero's way back into the hall ends chapter 2 and quest 1, and quest 2 begins.
TEST_F(SampleGameTest, TheLanternOnThePostLeadsToChapterTwoAndTheWayBackToQuestTwo) {
  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  ASSERT_TRUE(game->m_pAdv->PutItemPlayer(0, kLantern + 2000, true));
  for (int i = 0; i < 3; ++i) Frame();
  WalkTo(CVector(kToStoreRoom[0], kToStoreRoom[1], kToStoreRoom[2]));
  Hero()->m_pReference->SetPosition(RootFrame, CVector(150, 300, 600));
  Hero()->ResetFrameCache();
  const std::filesystem::path autosave = dir.Path() / "inst/SAVES/USER01/AUTOc.SAV";
  ASSERT_FALSE(std::filesystem::exists(autosave));
  // The click with the lantern selected; then the chapter ends once its subtitle is read.
  for (int i = 0; i < 60 && Items().size() > 1; ++i) {
    game->m_pAdv->SetSelectedItem(kLantern + 2000, 0);
    TheAEngine->m_bAction = 1;
    Frame();
  }
  for (int i = 0; i < 900 && !std::filesystem::exists(autosave); ++i) Frame();
  ASSERT_TRUE(std::filesystem::exists(autosave)) << Traced();
  EXPECT_EQ(game->m_nMode, CGame::MODE_PLAY);
  EXPECT_NE(Traced().find("INFO: CInterp::Run() : fin de chapitre...\n"), std::string::npos);

  // The automatic save brings the game back in chapter 2, in the store room.
  game.reset();
  game = std::make_unique<CGame>(0, true, 1, 256, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  EXPECT_EQ(game->m_nQuest, 1);
  EXPECT_EQ(game->m_nChapter, 2);
  EXPECT_EQ(Stand().module, 2);
  EXPECT_EQ(Items(), std::vector<int32_t>{kRope});
  for (int i = 0; i < 3; ++i) Frame();

  // Back into the hall: the end of quest 1, and quest 2 begins in the tower (place 2).
  CFrame goal;
  goal.SetPosition(RootFrame, CVector(-495, 300, 600));
  Hero()->GoTo(&goal, 0.0f, false);
  int result = 1;
  for (int i = 0; i < 1200 && result == 1 &&
                  Traced().find("INFO: chargement lieu #2...\n") == std::string::npos;
       ++i) {
    platform::AdvanceVirtualClock(kFrame);
    result = game->Run();
  }
  EXPECT_EQ(result, 1);
  const std::string traced = Traced();
  for (const char* line : {"INFO: CGame::EndIQuestCallback(1)\n", "INFO: chargement lieu #2...\n"})
    EXPECT_NE(traced.find(line), std::string::npos)
        << line << traced.substr(traced.size() > 4000 ? traced.size() - 4000 : 0);
  EXPECT_EQ(traced.find("cution \xE9pilogue jeu"), std::string::npos);
}

// The hall's lamps and shade: the modules load their ambient lamp, their cameras' far distance
// and the hall's shade map without a warning; the floor is shaded behind and under the crates
// and the table (away from the shadow lamp above the middle of the room) and lit in the open;
// walls round the crates keep the hero out of them.
TEST_F(SampleGameTest, TheHallIsLitAndItsCratesShadeTheFloorAndStandInTheWay) {
  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  for (int i = 0; i < 3; ++i) Frame();
  const std::string traced = Traced();
  for (const char* warning :
       {"pas de z-far", "pas d'ambient", "lampe", "shade map", "lights d'ombre"})
    EXPECT_EQ(traced.find(warning), std::string::npos) << warning << "\n" << traced;

  CDecMan& decor = *TheGEngine->DecMan();
  ASSERT_TRUE(decor.ShadeMap(1));
  EXPECT_FALSE(decor.ShadeMap(2)) << "the store room's map is unpacked only while it is current";
  ASSERT_NE(decor.GetAmbientLight(1), nullptr);
  EXPECT_NE(decor.GetFirstMapLight(1), nullptr);
  const struct {
    CVector at;
    bool shaded;
  } floor[] = {
      {CVector(0, 300, 750), false},     // the hero's box, in the open
      {CVector(-100, 300, 500), false},  // the lantern's box
      {CVector(480, 300, 980), true},    // behind the stacked crates
      {CVector(320, 300, 900), true},    // under them
      {CVector(-300, 300, 700), true},   // under the table
      {CVector(-600, 300, 200), false},  // the near left corner
  };
  for (const auto& f : floor) EXPECT_EQ(decor.Shaded(f.at, 1), f.shaded) << f.at.x << ' ' << f.at.z;

  // The crates stand in the way: a straight move through them stops at their walls; round
  // them the hero gets behind them, into their shade.
  MoveHero(CVector(480, 300, 980), 1);
  CVector at;
  Hero()->m_pReference->GetPosition(at, RootFrame);
  EXPECT_LT(at.x, 230.0f) << at.x << ' ' << at.z;
  MoveHero(CVector(0, 300, 750), 1);
  MoveHero(CVector(480, 300, 700), 1);
  MoveHero(CVector(480, 300, 980), 1);
  Hero()->m_pReference->GetPosition(at, RootFrame);
  EXPECT_NEAR(at.x, 480.0f, 1.0f);
  EXPECT_NEAR(at.z, 980.0f, 1.0f);
}

namespace {

using Triangle = std::array<CVector, 3>;

// How far a ground point (x, z) lies from a triangle's outline seen from above (0 inside it).
float GroundDistance(float x, float z, const Triangle& v) {
  float nearest = 3.4e38f;
  float area = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const CVector& a = v[i];
    const CVector& b = v[(i + 1) % 3];
    const float ex = b.x - a.x, ez = b.z - a.z, len = ex * ex + ez * ez;
    const float t = len > 0 ? std::clamp(((x - a.x) * ex + (z - a.z) * ez) / len, 0.0f, 1.0f) : 0;
    nearest = std::min(nearest, std::hypot(x - a.x - t * ex, z - a.z - t * ez));
    area += a.x * b.z - b.x * a.z;
  }
  if (std::fabs(area) > 1e-3f) {
    bool inside = true;
    for (int i = 0; i < 3 && inside; ++i) {
      const CVector& a = v[i];
      const CVector& b = v[(i + 1) % 3];
      inside = ((b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x)) * area >= 0;
    }
    if (inside) nearest = 0;
  }
  return nearest;
}

// The faces of the walls of a module's collision base, in world coordinates, the tower's stair
// door's wall aside (it goes with the door: open, it is off).
std::vector<Triangle> WallFaces(int32_t module) {
  std::vector<Triangle> faces;
  auto* base = dynamic_cast<CColModule*>(TheGEngine->DecMan()->GetColBase(module));
  EXPECT_NE(base, nullptr) << "module " << module << " has a collision base";
  if (!base) return faces;
  for (auto& e : base->m_Elements.elements) {
    if (!e->mesh || !(e->flags & kColWall) || e->name.rfind("COL_murPorte", 0) == 0) continue;
    CTransform toWorld;
    toWorld.SetRelative(RootFrame, &e->frame, CTransform::kRotationTranslationScale);
    const auto& vertices = e->mesh->vertices;
    const auto& indices = e->mesh->indices;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
      Triangle face;
      for (int k = 0; k < 3; ++k) toWorld.Apply(face[k], vertices[indices[i + k]]);
      faces.push_back(face);
    }
  }
  return faces;
}

}  // namespace

// No floor the pointer offers lies within the hero's reach of a solid, in any room: his centre
// cannot stand there, so a click there would walk him into its face, where he would stop. The
// pointer is tried over the whole picture, a point every two pixels; each floor point it finds
// is measured, on the ground, against every wall face of the room's collision base, but the
// tower's stair door's wall, which goes with the door (open, it is off).
TEST_F(SampleGameTest, NoFloorThePointerOffersLiesWithinTheHerosReachOfASolid) {
  struct Room {
    const char* name;
    int32_t quest, module;
  };
  // The rooms, each reached from the one before (the quest's first room is where it starts).
  const Room rooms[] = {
      {"hall", 1, 1}, {"store room", 1, 2}, {"tower", 2, 1}, {"study", 2, 2}, {"armoury", 2, 3}};
  for (const Room& room : rooms) {
    SCOPED_TRACE(room.name);
    if (!game || game->m_nQuest != room.quest) {
      game.reset();
      game =
          std::make_unique<CGame>(256, room.quest, 1, 1, false, false, false, 80, false, Parts());
      ASSERT_TRUE(game->Init()) << Traced();
      for (int i = 0; i < 3; ++i) Frame();
    }
    if (std::string(room.name) == "store room")
      WalkTo(CVector(kToStoreRoom[0], kToStoreRoom[1], kToStoreRoom[2]));
    if (std::string(room.name) == "study") {
      OpenTheStairDoor();
      MoveHero(CVector(-500, 200, 1620), 3);
    }
    if (std::string(room.name) == "armoury") {
      MoveHero(kTrapdoor, 3);
      EnterTheArmoury();
    }
    ASSERT_EQ(Stand().module, room.module);
    for (int i = 0; i < 3; ++i) Frame();
    // The faces of the solids, seen from above, in world coordinates.
    const std::vector<Triangle> faces = WallFaces(room.module);
    ASSERT_NE(ScreenCamera(), nullptr);
    const float reach = Hero()->GetRadius();
    int checked = 0, within = 0;
    std::string nearSolids;
    for (const FloorPoint& p : FloorUnderThePointer(1, 2)) {
      ++checked;
      float nearest = 3.4e38f;
      for (const auto& f : faces) nearest = std::min(nearest, GroundDistance(p.at.x, p.at.z, f));
      // A hundredth of a unit for the float sums of the hit point and of the faces.
      if (nearest >= reach - 0.01f) continue;
      if (++within <= 5)
        nearSolids += "\n  pixel " + std::to_string(p.x) + ", " + std::to_string(p.y) +
                      ": floor at " + std::to_string(p.at.x) + ", " + std::to_string(p.at.z) +
                      ", " + std::to_string(nearest) + " from a solid";
    }
    EXPECT_GT(checked, 10000) << "the pointer finds the room's floor";
    EXPECT_EQ(within, 0) << "of " << checked << " floor points" << nearSolids;
  }
}

// Every module of both places loads its shade map, its light-map lamp and a shadow lamp that
// gives the shadows a direction; its floor is shaded under what stands between it and the lamp
// and open elsewhere.
TEST_F(SampleGameTest, EveryModuleHasItsShadeMapLampsAndShadowDirection) {
  const struct {
    int32_t quest, module;
    const char* name;
    CVector open, under;
  } modules[] = {
      {1, 1, "hall", CVector(0, 300, 750), CVector(320, 300, 900)},        // a crate
      {1, 2, "store room", CVector(0, 300, 300), CVector(390, 300, 830)},  // the crate
      {2, 1, "tower", CVector(0, 300, 300), CVector(250, 300, 900)},       // the rune stone
      {2, 2, "study", CVector(0, 300, 300), CVector(-250, 300, 800)},      // the desk
  };
  for (int32_t quest : {1, 2}) {
    game = std::make_unique<CGame>(256, quest, 1, 1, false, false, false, 80, false, Parts());
    ASSERT_TRUE(game->Init()) << Traced();
    for (int i = 0; i < 3; ++i) Frame();
    CDecMan& decor = *TheGEngine->DecMan();
    for (const auto& m : modules) {
      if (m.quest != quest) continue;
      decor.SetCurrentModule(m.module);
      EXPECT_TRUE(decor.ShadeMap(m.module)) << m.name;
      EXPECT_NE(decor.GetFirstMapLight(m.module), nullptr) << m.name;
      CFrame shadow;
      float factor = 0.0f;
      ASSERT_TRUE(decor.ShadowFrame(m.module, shadow, factor)) << m.name;
      // The shadow frame's y axis points back up toward the lamp.
      CQuaternion turn;
      shadow.GetRotation(turn, RootFrame);
      CVector up;
      CQuaternion::Rotate(up, turn, CVector(0, 1, 0));
      EXPECT_LT(up.y, -0.9f) << m.name;
      EXPECT_FALSE(decor.Shaded(m.open, m.module)) << m.name;
      EXPECT_TRUE(decor.Shaded(m.under, m.module)) << m.name;
    }
    const std::string traced = Traced();
    for (const char* warning :
         {"pas de z-far", "pas d'ambient", "lampe", "shade map", "lights d'ombre"})
      EXPECT_EQ(traced.find(warning), std::string::npos) << warning << "\n" << traced;
    game.reset();
  }
}

// Every character of both quests casts its blob shadow, and the shadow lies on the floor under
// him: the renderer lays it where his mesh frame is, so that frame must stand at his feet, not
// at his waist (the shadow would then hang in the air, away from the figure).
TEST_F(SampleGameTest, EveryCharacterCastsItsShadowAtItsFeet) {
  const struct {
    int32_t quest, entity;
  } characters[] = {{1, kHero}, {1, kSteward}, {2, kHero}, {2, kGuardian}, {2, kDummy}};
  for (int32_t quest : {1, 2}) {
    game = std::make_unique<CGame>(256, quest, 1, 1, false, false, false, 80, false, Parts());
    ASSERT_TRUE(game->Init()) << Traced();
    for (int i = 0; i < 3; ++i) Frame();
    for (const auto& c : characters) {
      if (c.quest != quest) continue;
      SCOPED_TRACE(testing::Message() << "quest " << quest << ", entity " << c.entity);
      CEntite* figure = TheObjMan->FindEntite(c.entity);
      ASSERT_NE(figure, nullptr);
      EXPECT_TRUE(figure->m_bCastsShadow);
      CVector feet, plaque;
      figure->m_pReference->GetPosition(feet, RootFrame);
      figure->GetFrame()->GetPosition(plaque, RootFrame);
      EXPECT_NEAR(plaque.y, feet.y, 1.0f);
      EXPECT_NEAR(plaque.x, feet.x, 1.0f);
      EXPECT_NEAR(plaque.z, feet.z, 1.0f);
    }
    game.reset();
  }
}

// The steward of the hall: as the hero first comes near, he says that he listens; then the click
// beside him opens the conversation; each click shows the
// next line. After his greeting the player either asks about the tower (the topic the greeting
// gave) or clicks on, and the steward takes his leave; the rope given to him comes back as a
// letter that the album shows.
class StewardTest : public SampleGameTest {
 protected:
  void StartBesideHim() {
    game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
    ASSERT_TRUE(game->Init()) << Traced();
    for (int i = 0; i < 3; ++i) Frame();
    Hero()->m_pReference->SetPosition(RootFrame, CVector(120, 300, 620));
    Hero()->ResetFrameCache();
    // Come near him, the hero hears him say that he listens; the line holds the game's events
    // until it is said.
    std::string said;
    for (int i = 0; i < 600; ++i) {
      Frame();
      const std::string line = Subtitle();
      if (!line.empty())
        said = line;
      else if (!said.empty())
        break;
    }
    EXPECT_EQ(said, "Yes, traveller? Speak to me.");
    EXPECT_EQ(Subtitle(), "");
    // He stops and turns to the hero: the conversation opens and waits for the player's click.
    for (int i = 0; i < 600 && !game->m_bInDialogue; ++i) Frame();
    EXPECT_TRUE(game->m_bInDialogue);
  }
  std::string Subtitle() {
    CStrnW text;
    uint32_t colour = 0;
    if (!game->m_pAdv->GetSubTitle(text, colour)) return "";
    return platform::WideToNarrow(std::u16string_view(text.GetBuffer(), size_t(text.GetLength())));
  }
  // One click (with the item selected when one is given), then as many frames (or until the
  // conversation closes), and the subtitles shown on the way, each once.
  std::vector<std::string> Click(int frames, int32_t item = -1, int32_t page = 0,
                                 bool untilClosed = false) {
    std::vector<std::string> shown;
    if (item >= 0) game->m_pAdv->SetSelectedItem(item, page);
    TheAEngine->m_bAction = 1;
    for (int i = 0; i < frames && !(untilClosed && i > 0 && !game->m_bInDialogue); ++i) {
      Frame();
      const std::string line = Subtitle();
      if (!line.empty() && (shown.empty() || shown.back() != line)) shown.push_back(line);
    }
    return shown;
  }
};

TEST_F(StewardTest, HisGreetingThenEachClickGoesOnAndWalkingAwayClosesTheConversation) {
  StartBesideHim();
  CEntite* steward = TheObjMan->FindInList(LIST_CHARACTERS, kSteward);
  ASSERT_NE(steward, nullptr);
  CVector at;
  steward->m_pReference->GetPosition(at, RootFrame);
  EXPECT_FLOAT_EQ(at.x, 200);
  EXPECT_FLOAT_EQ(at.z, 550);
  EXPECT_EQ(Subtitle(), "");

  // The click beside him: the greeting, his line then the hero's.
  EXPECT_EQ(Click(420),
            (std::vector<std::string>{"Good day, traveller. I keep this hall for its master.",
                                      "Good day. I am looking for the way to the tower."}));
  EXPECT_TRUE(game->m_bInDialogue);
  // The greeting gave the hero the tower to ask about: a new item of his topics.
  EXPECT_EQ(game->m_pAdv->GetItemInvent(1, -1), kTower);
  EXPECT_NE(std::find(log.begin(), log.end(), "IntJeu SetItemState 1 2130 2"), log.end());

  // A click on: the way to the tower.
  EXPECT_EQ(Click(900),
            (std::vector<std::string>{
                "Tell me about the tower.", "It stands past the store room. Nobody climbs it now.",
                "Its chest is locked with five signs. Bring me something useful and "
                "I will help you."}));
  EXPECT_TRUE(game->m_bInDialogue);
  // Another: he has nothing more to say, and the choice is the player's again.
  EXPECT_EQ(Click(200), std::vector<std::string>{"I have told you all I know."});
  EXPECT_TRUE(game->m_bInDialogue);
  // The hero walks away: the conversation closes.
  MoveHero(CVector(-200, 300, 400), 10);
  EXPECT_FALSE(game->m_bInDialogue);
  const std::string traced = Traced();
  for (const char* fault : {"out of range", "n'existe pas", "dial inexistante", "arbo dialogues"})
    EXPECT_EQ(traced.find(fault), std::string::npos)
        << traced.substr(std::min(traced.find(fault), traced.size()) - 300, 400);

  // Every line of his has its voice in the installation (when espeak-ng made the voices).
  const std::filesystem::path voices = dir.Path() / "inst/LOCALE/english/Voices";
  if (!std::filesystem::exists(voices / "Q01C01V005.apc")) GTEST_SKIP() << "built without voices";
  for (const char* voice :
       {"Q01C01V020", "WENDQ01C01V021", "WENDQ01C01V022", "Q01C01V023", "WENDQ01C01V024",
        "Q01C01V025", "Q01C01V026", "Q01C01V027", "WENDQ01C01V028", "WENDQ01C01V029", "Q01C01V030",
        "Q01C01V031", "Q01C01V032"})
    EXPECT_TRUE(std::filesystem::exists(voices / (std::string(voice) + ".apc"))) << voice;
}

// A spoken line ends on the game's own clock: the world's frame steps the stream channels, so
// the voice channel is seen to stop once its sound has played (on the null output, which plays
// as the virtual clock moves), not never.
TEST_F(StewardTest, AVoiceOnTheStreamChannelEndsWithTheFramesOfTheGame) {
  const char* voice = "LOCALE\\english\\Voices\\Q01C01V020.apc";
  if (!std::filesystem::exists(dir.Path() / "inst/LOCALE/english/Voices/Q01C01V020.apc"))
    GTEST_SKIP() << "built without voices";
  StartBesideHim();
  platform::SetAudioOutput(std::make_unique<platform::NullAudioOutput>());
  ASSERT_TRUE(CSoundMan::Initialize(3.0f, 30.0f, 1.0f));
  static char window;
  ASSERT_TRUE(CSoundMan::OpenDevice(reinterpret_cast<platform::Window*>(&window), 0, false));
  ASSERT_TRUE(CSndStream::Initialize());
  ASSERT_TRUE(CSndStream::InitChannel(0, voice, 1, 100, 0, nullptr));
  uint32_t pcmBytes = 0, rate = 0, bits = 0, channels = 0;
  ASSERT_TRUE(CSndStream::GetChannel(0)->OpenADPCM(voice, &pcmBytes, &rate, &bits, &channels));
  const double seconds = double(pcmBytes) / (rate * channels * bits / 8);
  ASSERT_GT(seconds, 0.5);
  ASSERT_TRUE(CSndStream::PlayChannel(0, false));
  int frames = 0;
  for (; frames < 3000 && CSndStream::IsChannelPlaying(0); ++frames) Frame();
  CSndStream::Exit();
  CSoundMan::Terminate();
  platform::SetAudioOutput(nullptr);
  EXPECT_GE(frames, int(seconds * 60) - 2);
  EXPECT_LE(frames, int(seconds * 60) + 20);
}

// The tower picked among the hero's topics has its own answer, and the conversation goes on.
TEST_F(StewardTest, TheTowerPickedAmongTheTopicsHasItsOwnAnswer) {
  StartBesideHim();
  Click(420);
  EXPECT_EQ(Click(300, kTower, 1),
            (std::vector<std::string>{"What is kept in the tower?",
                                      "Old papers, and a chest that nobody has opened."}));
  EXPECT_TRUE(game->m_bInDialogue);
}

// The rope given to him comes back as a letter, announced in the info bar, and the album's
// letter becomes readable; then he takes his leave, which ends his part. A save keeps the
// letter and his part over.
TEST_F(StewardTest, TheRopeGivenToHimComesBackAsALetterThatTheAlbumShows) {
  StartBesideHim();
  Click(420);
  ASSERT_EQ(Items(), std::vector<int32_t>{kRope});
  EXPECT_EQ(Click(1000, kRope, 0, true),
            (std::vector<std::string>{"A good rope. Take this letter in exchange.",
                                      "A letter for the tower. I will keep it safe.",
                                      "Thank you. I will find my own way.",
                                      "As you wish. Mind the stairs."}));
  EXPECT_FALSE(game->m_bInDialogue);
  EXPECT_EQ(Items(), std::vector<int32_t>{kLetter});
  // His objects in the info bar (the topics' states aside) and the album's entry.
  std::vector<std::string> bar;
  for (const std::string& line : log)
    if (line.find("Item 0 ") != std::string::npos ||
        line.find("ActivateEntry") != std::string::npos)
      bar.push_back(line);
  EXPECT_EQ(bar, (std::vector<std::string>{"IntJeu AddItem 0 iic0001 2160 1 \"Rope\"",
                                           "IntJeu AddNewItem 0 iic0006 2120 1 \"Letter\"",
                                           "IntJeu RemoveItem 0 2160",
                                           "BaseJeu ActivateEntry 40010 1 1"}));

  std::string restored;
  ASSERT_NO_FATAL_FAILURE(SaveAndRestore(restored));
  EXPECT_EQ(Items(), std::vector<int32_t>{kLetter});
  EXPECT_EQ(game->m_pAdv->GetItemInvent(1, -1), kTower);
  // His part is over: clicked again, with or without the letter selected, he says nothing.
  Hero()->m_pReference->SetPosition(RootFrame, CVector(120, 300, 620));
  Hero()->ResetFrameCache();
  EXPECT_EQ(Click(200), std::vector<std::string>{});
  EXPECT_EQ(Click(200, kLetter, 0), std::vector<std::string>{});
  EXPECT_FALSE(game->m_bInDialogue);
  EXPECT_EQ(Items(), std::vector<int32_t>{kLetter});
}

// The game on the program's sound device (the null output, opened in 3D as the program opens it:
// emulated, or with 3D hardware when the first device has it) and its two stream channels.
class GameSoundTest : public StewardTest {
 protected:
  void OpenSound(bool hardware3D) {
    savedConfig = platform::CurrentSoundConfig();
    platform::SoundSystemConfig config = platform::DefaultSoundConfig("null");
    config.devices[0].caps = platform::SoftwareDeviceCaps(hardware3D);
    platform::ResetSoundSystem(config);
    platform::SetAudioOutput(std::make_unique<platform::NullAudioOutput>());
    opened = true;
    ASSERT_TRUE(CSoundMan::Initialize(3.0f, 30.0f, 1.0f));
    static char window;
    ASSERT_TRUE(CSoundMan::OpenDevice(reinterpret_cast<platform::Window*>(&window), 0, true));
    ASSERT_TRUE(CSndStream::Initialize());
  }
  void TearDown() override {
    game.reset();
    if (opened) {
      CSndStream::Exit();
      CSoundMan::Terminate();
      platform::SetAudioOutput(nullptr);
      platform::ResetSoundSystem(savedConfig);
    }
    StewardTest::TearDown();
  }
  // The installation's settings file with these lines added at the head of their sections, read
  // again.
  void Settings(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string ini = dir.Read("inst/System/WENDRIK.INI");
    for (const auto& [section, line] : lines) {
      const std::string header = "[" + section + "]\n";
      const size_t at = ini.find(header);
      if (at == std::string::npos)
        ini += header + line + "\n";
      else
        ini.insert(at + header.size(), line + "\n");
    }
    dir.Write("inst/System/WENDRIK.INI", ini);
    CConfig::LoadConfig();
  }
  // A decor sound of the current place: its ambient sound, or a box sound of its current module.
  static CDecorSounds::Entry* Ambient(int32_t id) {
    return g_pDecArea && g_pDecArea->m_pAmbient ? g_pDecArea->m_pAmbient->Find(id) : nullptr;
  }
  static CDecorSounds::Entry* BoxSound(int32_t id) {
    CDecor* module = g_pDecArea ? g_pDecArea->CurrentModule() : nullptr;
    return module && module->m_pSounds ? module->m_pSounds->Find(id) : nullptr;
  }
  static bool Plays(const CDecorSounds::Entry* sound) {
    return sound && sound->state && sound->state->playing && sound->sound->IsPlaying();
  }

  void PlayThePlaces(bool hardware3D);

  platform::SoundSystemConfig savedConfig;
  bool opened = false;
};

// The hall's draught (the place's ambient sound, switched on by the hall's module and heard softer
// from the store room) and the tower's torch (a box sound of its module) are loaded from the
// decor's sounds folder and played, as soon as the place is entered. The tower's module reads the
// box-sound line of the device's kind (the installation's BSND line is changed to volume 60, its
// BSND_E line says 100), the [Sound] roll-off of the settings without 3D hardware and [Display]
// LightSoft for its lamps.
void GameSoundTest::PlayThePlaces(bool hardware3D) {
  Settings({{"Sound", "Rolloff=25"}, {"Display", "LightSoft=1"}});
  std::string decor = dir.Read("inst/SDC/Q002.sdc");
  const std::string hardwareLine = "BSND 1 5 100 100 0 1 \"Torche\"";
  ASSERT_NE(decor.find(hardwareLine), std::string::npos);
  decor.replace(decor.find(hardwareLine), hardwareLine.size(), "BSND 1 5 60 100 0 1 \"Torche\"");
  dir.Write("inst/SDC/Q002.sdc", decor);
  ASSERT_NO_FATAL_FAILURE(OpenSound(hardware3D));

  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_NE(Traced().find("INFO: module 'Hall' : cr\xE9"
                          "ation son ambiant 'HallVent'...\n"),
            std::string::npos);
  CDecorSounds::Entry* draught = Ambient(1);
  ASSERT_NE(draught, nullptr);
  EXPECT_TRUE(Plays(draught));
  EXPECT_EQ(draught->state->volume, 100);
  WalkTo(CVector(kToStoreRoom[0], kToStoreRoom[1], kToStoreRoom[2]));
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_EQ(Stand().module, 2);
  EXPECT_TRUE(Plays(draught));
  EXPECT_EQ(draught->state->volume, 40);
  game.reset();

  game = std::make_unique<CGame>(256, 2, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  for (int i = 0; i < 5; ++i) Frame();
  CDecorSounds::Entry* torch = BoxSound(1);
  ASSERT_NE(torch, nullptr);
  EXPECT_EQ(torch->file, "Torche");
  EXPECT_TRUE(Plays(torch));
  EXPECT_EQ(torch->state->volume, hardware3D ? 60 : 100);
  // The roll-off: the settings' 25 tenths without 3D hardware; the script's, which gives none,
  // with it.
  float rolloff = 0.0f;
  EXPECT_EQ(g_pDecArea->ModuleRolloff(rolloff), !hardware3D);
  if (!hardware3D) EXPECT_FLOAT_EQ(rolloff, 2.5f);
  // The torch's lamp (2) fades with distance: with LightSoft it is lit as a plain point lamp.
  CGLight* torchLamp = nullptr;
  for (CGLight* lamp = g_pDecArea->GetFirstLight(-1); lamp; lamp = g_pDecArea->GetNextLight(-1))
    if (lamp->m_nId == 2) torchLamp = lamp;
  ASSERT_NE(torchLamp, nullptr);
  EXPECT_EQ(torchLamp->m_Light.flags, uint32_t(CLight::kPoint));
}

TEST_F(GameSoundTest, ThePlacesDecorSoundsPlayOnAnEmulated3DDevice) { PlayThePlaces(false); }

TEST_F(GameSoundTest, ThePlacesDecorSoundsPlayOnADeviceWith3DHardware) { PlayThePlaces(true); }

// The [Sound] General, Voices and Musique levels reach the game: the quest's music (its level 60)
// plays at 60 x General x Musique / 10000, the steward's voice at General x Voices / 100, and a
// level the options keep during the game counts when they apply it to the music.
TEST_F(GameSoundTest, GeneralAndMusiqueSetTheLevelsOfTheGamesVoicesAndMusic) {
  Settings({{"Sound", "General=50"}, {"Sound", "Voices=80"}, {"Sound", "Musique=40"}});
  ASSERT_NO_FATAL_FAILURE(OpenSound(false));
  const bool voices =
      std::filesystem::exists(dir.Path() / "inst/LOCALE/english/Voices/Q01C01V020.apc");
  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  ASSERT_NE(CSndStream::GetChannel(1), nullptr) << Traced();
  EXPECT_EQ(CSndStream::GetChannel(1)->m_nVolume, 12);
  if (voices) {
    // Near the steward, who says that he listens.
    for (int i = 0; i < 3; ++i) Frame();
    MoveHero(CVector(120, 300, 620));
    for (int i = 0; i < 600 && !CSndStream::GetChannel(0); ++i) Frame();
    ASSERT_NE(CSndStream::GetChannel(0), nullptr);
    EXPECT_EQ(CSndStream::GetChannel(0)->m_nVolume, 40);
  }
  // The options keep General 100 and Musique 50, then apply the music level.
  CConfig::VolumeGeneral = 100;
  CConfig::VolumeMusic = 50;
  ASSERT_TRUE(TheAEngine->ApplyMusicLevel(false));
  EXPECT_EQ(CSndStream::GetChannelVolume(1), 30);
}

// The options screen opened during the game over the game's own adventure engine: General moved
// from 50 to 100 and kept sets the playing music to 60 x 100 x 40 / 10000; refused, the music
// keeps its level. A level kept on one visit lasts through the later visits that keep nothing,
// whether their change is refused or they change nothing: closing the screen resumes the music,
// which must not fall back to the level its tune started with.
TEST_F(GameSoundTest, AGeneralLevelKeptInTheOptionsDuringTheGameReachesItsMusic) {
  Settings({{"Sound", "General=50"}, {"Sound", "Musique=40"}});
  ASSERT_NO_FATAL_FAILURE(OpenSound(false));
  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  ASSERT_NE(CSndStream::GetChannel(1), nullptr) << Traced();
  ASSERT_EQ(CSndStream::GetChannelVolume(1), 12);
  // The screen draws on the program's display: a software one of 800 x 600.
  struct Display {
    Display() {
      Vexagen::CDirectDraw::ForgetDrivers();
      platform::ResetDisplaySystem(platform::DefaultDisplayConfig(true, false));
      platform::SetDisplayBackend(nullptr);
      opened =
          EnumDisplayDrivers() && OpenDisplay("display", 800, 600, true, "game", DISPLAY_MODE_SOFT);
    }
    ~Display() {
      ui::SetOptionsGame(nullptr);
      ui::SetOptionsShell(nullptr);
      ResetDisplayGlobals();
      Vexagen::CDirectDraw::ForgetDrivers();
      platform::ResetWindows();
      platform::ResetDisplaySystem(platform::DefaultDisplayConfig());
    }
    bool opened = false;
  } window;
  ASSERT_TRUE(window.opened);
  InstallInterface();
  ui::COptionsGameLink<CAEngine, CRender, CWarpMan> link(TheAEngine, nullptr, nullptr);
  ui::SetOptionsGame(&link);
  // In order, on one game: each row opens the screen on what the rows before it kept.
  const struct {
    const char* name;
    int32_t slider;  // the General slider's new value (tens), or -1: left alone
    int32_t button;  // of the box asking whether to keep the changes: 3 yes, 4 no
    int32_t volume;
  } cases[] = {{"refused", 10, 4, 12},
               {"kept", 10, 3, 24},
               {"kept earlier, now refused", 3, 4, 24},
               {"kept earlier, opened with no change", -1, 4, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      CIntOptionsSimples screen("OptionsSimples", false);
      ASSERT_TRUE(screen.Init()) << Traced();
      auto* slider =
          dynamic_cast<CWidgetSlider*>(screen.FindWidget(CIntOptionsSimples::kGeneralId));
      ASSERT_NE(slider, nullptr);
      if (c.slider >= 0) slider->SetValue(c.slider);  // reported to the screen as a new value
      int frames = 0;
      CApp::FrameHook = [&] {
        if (++frames > 100) throw std::runtime_error("the box was left unanswered");
        auto* box =
            dynamic_cast<CWidgetMessageBox*>(static_cast<GTask*>(CApp::ModalStack.GetTail()));
        if (box) box->OnEvent(box->FindWidget(c.button), BOUTON_CLIC, 0, 0);
      };
      screen.OnEvent(screen.FindWidget(CIntOptionsSimples::kQuitId), BOUTON_CLIC, 0, 0);
      CApp::FrameHook = nullptr;
    }
    Frame();
    EXPECT_EQ(CSndStream::GetChannelVolume(1), c.volume) << Traced();
    EXPECT_TRUE(CSndStream::IsChannelPlaying(1));
  }
  EXPECT_EQ(CConfig::VolumeGeneral, 100);
}

}  // namespace

// A save by hand: the in-game menu offers saving in the hall (no confrontation, no timed
// sequence); the slot the player chooses there is written at the end of the frame. Loading it
// from the front end puts the hero back where he stood, shown, active and in the module that is
// current and active, so the world draws him at once.
TEST_F(SampleGameTest, TheMenusSaveByHandReloadsWithTheHeroShownWhereHeStood) {
  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  for (int i = 0; i < 3; ++i) Frame();
  MoveHero(CVector(60, 300, 640), 2);
  const Where saved = Stand();

  answers.menuResult = 8;
  answers.menuSlot = 4;
  game->InGameMenu();
  EXPECT_NE(std::find(log.begin(), log.end(), "Menu Run 1 0x3E"), log.end())
      << "saving is offered: options 0x36 and 8";
  EXPECT_TRUE(game->m_bSaveRequest);
  Frame();
  EXPECT_FALSE(game->m_bSaveRequest);
  ASSERT_TRUE(std::filesystem::exists(dir.Path() / "inst/SAVES/USER01/G04c.SAV")) << Traced();
  game.reset();

  game = std::make_unique<CGame>(4, false, 1, 256, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  for (int i = 0; i < 3; ++i) Frame();
  const Where back = Stand();
  EXPECT_EQ(back.place, saved.place);
  EXPECT_EQ(back.module, saved.module);
  EXPECT_NEAR(back.at.x, 60, 0.01f);
  EXPECT_NEAR(back.at.z, 640, 0.01f);
  CEntite* hero = Hero();
  ASSERT_TRUE(hero);
  EXPECT_TRUE(hero->m_bVisible);
  EXPECT_TRUE(hero->m_bActive);
  EXPECT_EQ(hero->m_nMod, back.module);
  EXPECT_TRUE(TheGEngine->DecMan()->CurrentModuleActive());
}

// --- The floor the pointer offers, as the player sees the hero on it ----------------------------

namespace {

// The hero's body as the pictures show it: it reaches further from his axis than the radius the
// walk keeps from the walls, up to the top of his head.
constexpr float kFigureReach = 32.0f;
constexpr float kFigureHeight = 178.0f;
constexpr float kRoomFloor = 300.0f;  // every room's floor (+y is down)

// Whether the way from a to b passes through the triangle before it reaches b.
bool Crosses(const CVector& a, const CVector& b, const Triangle& t) {
  const CVector d = b - a;
  const CVector e1 = t[1] - t[0], e2 = t[2] - t[0];
  const CVector p = CrossProduct(d, e2);
  const float det = DotProduct(e1, p);
  if (std::fabs(det) < 1e-6f) return false;
  const CVector s = a - t[0];
  const float u = DotProduct(s, p) / det;
  if (u < 0.0f || u > 1.0f) return false;
  const CVector q = CrossProduct(s, e1);
  const float v = DotProduct(d, q) / det;
  if (v < 0.0f || u + v > 1.0f) return false;
  const float along = DotProduct(e2, q) / det;
  return along > 0.0f && along < 0.999f;
}

// A room of the sample: how it is reached, its scene database, the frame of its shell (walls,
// floor and ceiling) and the entities that stand in it for good, as its furniture does.
struct SampleRoom {
  const char* name;
  int32_t quest, module;
  const char* scene;
  const char* shell;
  std::vector<int32_t> furniture;
};
const SampleRoom kSampleRooms[] = {
    {"hall", 1, 1, "DECOR\\HALL.db", "Hall", {}},
    {"store room", 1, 2, "DECOR\\ANNEX.db", "Store", {111, 113}},  // the lamp post, the barrel
    {"tower", 2, 1, "DECOR\\TOWER.db", "Tower", {}},
    {"study", 2, 2, "DECOR\\STUDY.db", "Study", {}},
    {"armoury", 2, 3, "DECOR\\ARMORY.db", "Armory", {}},
};

// What a room's background shows, from its scene database: the faces of its walls and of the
// things that stand in it, those that rise from the floor to the hero's height (not what lies
// flat on the floor, nor the ceiling). Collision geometry, volumes, boxes and the doorways the
// hero walks through are not drawn as things.
struct DrawnRoom {
  std::vector<Triangle> walls, things;
  std::vector<std::string> thingNames;  // the frame of each of things
  float minX = 3.4e38f, maxX = -3.4e38f, minZ = 3.4e38f, maxZ = -3.4e38f;  // inside the walls
};
bool IsMarker(const std::string& name) {
  if (name.size() < 3 || !std::strchr("ZzPpTtCc", name[0])) return false;
  return std::isdigit(static_cast<unsigned char>(name[1])) &&
         std::isdigit(static_cast<unsigned char>(name[2]));
}
bool ReadDrawnRoom(const SampleRoom& room, DrawnRoom& drawn) {
  CDbFile db;
  if (!ReadDbFile(room.scene, db)) return false;
  for (const auto& [name, record] : db.frames) {
    const auto mesh = db.meshes.find(record.meshName);
    if (mesh == db.meshes.end() || name.rfind("COL_", 0) == 0 || IsMarker(name) ||
        name == "Door" || name == "Stair")
      continue;
    CFrame frame;
    frame.SetPosition(RootFrame, record.position);
    frame.SetRotation(RootFrame, record.rotation);
    frame.SetScale(RootFrame, record.scale);
    CTransform toWorld;
    toWorld.SetRelative(RootFrame, &frame, CTransform::kRotationTranslationScale);
    std::vector<CVector> points;
    for (const CVector& v : mesh->second.vertices) toWorld.Apply(points.emplace_back(), v);
    const bool shell = name == room.shell;
    const auto& indices = mesh->second.indices;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
      if (indices[i] >= points.size() || indices[i + 1] >= points.size() ||
          indices[i + 2] >= points.size())
        return false;
      const Triangle face{points[indices[i]], points[indices[i + 1]], points[indices[i + 2]]};
      float low = -3.4e38f, high = 3.4e38f;  // +y is down
      for (const CVector& v : face) low = std::max(low, v.y), high = std::min(high, v.y);
      if (high >= kRoomFloor - 2.0f || kRoomFloor - low > kFigureHeight) continue;
      (shell ? drawn.walls : drawn.things).push_back(face);
      if (!shell) drawn.thingNames.push_back(name);
    }
    if (shell)
      for (const CVector& v : points) {
        drawn.minX = std::min(drawn.minX, v.x), drawn.maxX = std::max(drawn.maxX, v.x);
        drawn.minZ = std::min(drawn.minZ, v.z), drawn.maxZ = std::max(drawn.maxZ, v.z);
      }
  }
  return !drawn.walls.empty();
}

}  // namespace

class SampleFloorTest : public SampleGameTest {
 protected:
  // A new game of the room's quest, and the hero into that room the way the sample's other tests
  // take him there.
  void EnterRoom(const SampleRoom& room) {
    game.reset();
    game = std::make_unique<CGame>(256, room.quest, 1, 1, false, false, false, 80, false, Parts());
    ASSERT_TRUE(game->Init()) << Traced();
    for (int i = 0; i < 3; ++i) Frame();
    const std::string name = room.name;
    if (name == "store room") WalkTo(CVector(kToStoreRoom[0], kToStoreRoom[1], kToStoreRoom[2]));
    if (name == "study") {
      OpenTheStairDoor();
      MoveHero(CVector(-500, 200, 1620), 3);
    }
    if (name == "armoury") {
      MoveHero(kTrapdoor, 3);
      EnterTheArmoury();
    }
    ASSERT_EQ(Stand().module, room.module);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_NE(ScreenCamera(), nullptr);
    drawn = DrawnRoom();
    ASSERT_TRUE(ReadDrawnRoom(room, drawn)) << room.scene;
    // The walls the walk meets (the armoury has none).
    walls = WallFaces(room.module);
    furniture.clear();
    for (int32_t id : room.furniture) {
      CEntite* thing = TheObjMan->FindEntite(id);
      ASSERT_NE(thing, nullptr) << id;
      furniture.push_back(thing->GetBoundingBox());
    }
  }

  // Why the hero standing at that floor point would not show whole: "" when he does. His body
  // is a cylinder of his figure's reach about his axis, up to his head: no wall, no drawn thing
  // and no piece of furniture may come within it, and the camera must see all of it past the
  // things drawn in the room.
  std::string FigureFault(const CVector& at) const {
    const auto within = [&](const std::vector<Triangle>& faces) {
      for (const Triangle& f : faces)
        if (GroundDistance(at.x, at.z, f) < kFigureReach - 0.01f) return true;
      return false;
    };
    const bool inside =
        at.x > drawn.minX && at.x < drawn.maxX && at.z > drawn.minZ && at.z < drawn.maxZ;
    if (within(walls)) return "a wall the walk meets crosses him";
    if (inside && within(drawn.walls)) return "the room's wall crosses him";
    for (size_t i = 0; i < drawn.things.size(); ++i)
      if (GroundDistance(at.x, at.z, drawn.things[i]) < kFigureReach - 0.01f)
        return drawn.thingNames[i] + ", drawn in the room, crosses him";
    for (const COrientedBox& box : furniture) {
      // The nearest point of the box to his axis, at the box's height.
      CVector d(at.x - box.centre.x, 0.0f, at.z - box.centre.z);
      CVector nearest = box.centre;
      for (int i = 0; i < 3; ++i)
        nearest = nearest + box.axis[i] * std::clamp(DotProduct(d, box.axis[i]),
                                                     -box.halfExtent[i], box.halfExtent[i]);
      if (std::hypot(at.x - nearest.x, at.z - nearest.z) < kFigureReach - 0.01f)
        return "a piece of furniture crosses him";
    }
    CVector eye;
    ScreenCamera()->frame.GetPosition(eye, RootFrame);
    // His outline as the camera sees it: his axis and his sides across the view and along it.
    CVector across(at.z - eye.z, 0.0f, eye.x - at.x);
    const float length = std::hypot(across.x, across.z);
    if (length < 1e-3f) return "";
    across = across * (kFigureReach / length);
    const CVector along(-across.z, 0.0f, across.x);
    for (const CVector& side : {CVector(), across, across * -1.0f, along, along * -1.0f})
      for (float height : {0.0f, kFigureHeight / 3, 2 * kFigureHeight / 3, kFigureHeight}) {
        const CVector point = at + side + CVector(0.0f, -height, 0.0f);
        for (size_t i = 0; i < drawn.things.size(); ++i)
          if (Crosses(eye, point, drawn.things[i]))
            return drawn.thingNames[i] + ", drawn in the room, hides him";
      }
    return "";
  }

  DrawnRoom drawn;
  std::vector<Triangle> walls;
  std::vector<COrientedBox> furniture;
};

// Wherever the pointer offers floor, in every room, the hero sent there shows whole and in
// sight: his body (further from his axis than the radius the walk keeps) crosses no wall, no
// thing drawn on the background and no piece of furniture, and no drawn thing hides any of it
// (the blob of his shadow, drawn over the background with no depth test, would lie on its face).
// The pointer is tried over the whole picture, a point every four pixels.
TEST_F(SampleFloorTest, TheHeroShowsWholeAndInSightOnEveryFloorThePointerOffers) {
  for (const SampleRoom& room : kSampleRooms) {
    SCOPED_TRACE(room.name);
    ASSERT_NO_FATAL_FAILURE(EnterRoom(room));
    int checked = 0, faults = 0;
    std::string found;
    for (const FloorPoint& p : FloorUnderThePointer(2, 4)) {
      ++checked;
      const std::string fault = FigureFault(p.at);
      if (fault.empty()) continue;
      if (++faults <= 6)
        found += "\n  pixel " + std::to_string(p.x) + ", " + std::to_string(p.y) + ": floor at " +
                 std::to_string(p.at.x) + ", " + std::to_string(p.at.z) + ": " + fault;
    }
    EXPECT_GT(checked, 2000) << "the pointer finds the room's floor";
    EXPECT_EQ(faults, 0) << "of " << checked << " floor points" << found;
  }
}

// A walk to any floor the pointer offers keeps the hero in the room he is in: a room is left
// only by a click that shows the exit cursor. In every room he walks from each of its entry boxes
// and from three points of its floor to every floor point of a coarse grid of the picture, as a
// click there sends him.
TEST_F(SampleFloorTest, AWalkToAnyFloorThePointerOffersStaysInTheRoom) {
  const std::map<std::string, std::vector<CVector>> entries = {
      {"hall", {CVector(0, 300, 750), CVector(200, 300, 1000)}},
      {"store room", {CVector(-150, 300, 600)}},
      {"tower", {CVector(0, 300, 550), CVector(-300, 300, 900), CVector(450, 300, 1050)}},
      {"study", {CVector(0, 300, 400)}},
      {"armoury", {CVector(0, 300, 400)}},
  };
  for (const SampleRoom& room : kSampleRooms) {
    SCOPED_TRACE(room.name);
    ASSERT_NO_FATAL_FAILURE(EnterRoom(room));
    const std::vector<FloorPoint> floor = FloorUnderThePointer(20, 40);
    ASSERT_GT(floor.size(), 20u) << "the pointer finds the room's floor";
    std::vector<CVector> starts = entries.at(room.name);
    for (size_t k : {size_t(0), floor.size() / 2, floor.size() - 1}) starts.push_back(floor[k].at);
    int left = 0;
    std::string found;
    for (const CVector& start : starts)
      for (size_t k = 0; k < floor.size(); ++k) {
        MoveHero(start, 1);
        CFrame goal;
        goal.SetPosition(RootFrame, floor[k].at);
        Hero()->GoTo(&goal, 0.0f, false);
        int32_t now = room.module;
        for (int i = 0; i < 900 && now == room.module; ++i) {
          Frame();
          TheGEngine->DecMan()->CurrentModule(now);
          if (!Hero()->m_bMoving) break;
        }
        if (now == room.module) continue;
        if (++left <= 6)
          found += "\n  from " + std::to_string(start.x) + ", " + std::to_string(start.z) +
                   " to pixel " + std::to_string(floor[k].x) + ", " + std::to_string(floor[k].y) +
                   " (floor at " + std::to_string(floor[k].at.x) + ", " +
                   std::to_string(floor[k].at.z) + "): into module " + std::to_string(now);
        // Back into the room for the next walk.
        ASSERT_NO_FATAL_FAILURE(EnterRoom(room));
      }
    EXPECT_EQ(left, 0) << "of " << starts.size() * floor.size() << " walks" << found;
  }
}

// A click on anything drawn on a room's background, from the room's entry box and from the
// middle of its floor, leaves the hero in the room, whole and in sight: no floor behind a drawn
// thing takes him there, hidden, with his shadow on its face. Each thing is clicked at its middle
// and low on its face, a quarter of its height above its foot, there and a quarter of its width
// to each side, unless a figure stands there before it (a click on the figure walks the hero up
// to that figure).
TEST_F(SampleFloorTest, AClickOnWhatIsDrawnLeavesTheHeroInTheRoomWholeAndInSight) {
  const std::map<std::string, CVector> entries = {
      {"hall", CVector(0, 300, 750)},   {"store room", CVector(-150, 300, 600)},
      {"tower", CVector(0, 300, 550)},  {"study", CVector(0, 300, 400)},
      {"armoury", CVector(0, 300, 400)},
  };
  for (const SampleRoom& room : kSampleRooms) {
    SCOPED_TRACE(room.name);
    ASSERT_NO_FATAL_FAILURE(EnterRoom(room));
    // The middle of the floor: where the pointer finds it at the middle of its rows.
    const std::vector<FloorPoint> floor = FloorUnderThePointer(20, 40);
    ASSERT_FALSE(floor.empty());
    const CVector places[] = {entries.at(room.name), floor[floor.size() / 2].at};
    // The points of the picture over each thing.
    std::vector<std::pair<std::string, std::pair<int32_t, int32_t>>> targets;
    for (size_t i = 0; i < drawn.things.size();) {
      const std::string& name = drawn.thingNames[i];
      CVector sum;
      float foot = -3.4e38f, top = 3.4e38f, left = 3.4e38f, right = -3.4e38f;
      int n = 0;
      for (; i < drawn.things.size() && drawn.thingNames[i] == name; ++i)
        for (const CVector& v : drawn.things[i]) {
          sum = sum + v, ++n;
          foot = std::max(foot, v.y), top = std::min(top, v.y);
          left = std::min(left, v.x), right = std::max(right, v.x);
        }
      CVector middle = sum * (1.0f / float(n));
      targets.emplace_back(name + " (middle)", ScreenPoint(middle));
      middle.y = foot - (foot - top) / 4;
      targets.emplace_back(name + " (low)", ScreenPoint(middle));
      for (float side : {-1.0f, 1.0f}) {
        CVector low = middle;
        low.x += side * (right - left) / 4;
        targets.emplace_back(name + (side < 0 ? " (low left)" : " (low right)"), ScreenPoint(low));
      }
    }
    ASSERT_FALSE(targets.empty());
    int clicked = 0;
    for (const CVector& from : places)
      for (const auto& [what, pixel] : targets) {
        SCOPED_TRACE(what + " at pixel " + std::to_string(pixel.first) + ", " +
                     std::to_string(pixel.second) + ", from " + std::to_string(from.x) + ", " +
                     std::to_string(from.z));
        if (pixel.first < 0 || pixel.first >= 800 || pixel.second < 0 || pixel.second >= 600)
          continue;
        MoveHero(from, 3);
        // A figure standing before the thing there takes the click: the hero walks up to it.
        HitRecord hit;
        game->m_nMouseX = pixel.first;
        game->m_nMouseY = pixel.second;
        game->HitTest(hit, 0xEFB);
        if (hit.hitEntity) continue;
        ++clicked;
        game->m_nMouseX = game->m_nClickX = pixel.first;
        game->m_nMouseY = game->m_nClickY = pixel.second;
        int32_t now = room.module;
        for (int i = 0; i < 900 && now == room.module; ++i) {
          Frame();
          TheGEngine->DecMan()->CurrentModule(now);
          if (i > 10 && !Hero()->m_bMoving) break;
        }
        EXPECT_EQ(now, room.module) << "the click took him out of the room";
        if (now != room.module) {
          ASSERT_NO_FATAL_FAILURE(EnterRoom(room));
          continue;
        }
        const CVector at = Stand().at;
        EXPECT_EQ(FigureFault(at), "") << "he stands at " << at.x << ", " << at.z;
      }
    EXPECT_GT(clicked, 0) << "the things are clicked";
  }
}
