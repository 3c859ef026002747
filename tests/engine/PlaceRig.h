#pragma once
// A world engine over a loaded place, made by the project's tools: the decor script of quest 1
// places the modules Hall (4) and Annex (5) in place 4, with the Hall scene of the decor tests
// (cameras C01 and C02, camera trigger Z01 round the origin, boxes, trigger volumes T01 at
// x = 100 and T02 at x = -100, a collision floor) and packed backgrounds "Hall01" and "Annex01"
// for camera 1. Hall holds exit 20 (T01, to entry box 2 of Annex), exit 62 (T02, naming entity 77),
// box sound 60, fixed decor object 61 "statue" (on) and position boxes 5 and 11. Entities are of
// the walker type of the world tests, put into the object manager's lists by the rig, since the
// entity database names no loadable type; door 12 is a door entity of list 8 in the same way.
//
// The rig sets up its own installation (drive C on a temporary folder) without touching the
// trace file, so a test's trace capture made before it keeps reading what the world traces.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DbText.h"
#include "DbWriter.h"
#include "DecorTestSupport.h"
#include "ObjManFixture.h"
#include "TestSupport.h"
#include "WarpFiles.h"
#include "adventure/AdvServices.h"
#include "common/File.h"
#include "decor/DecMan.h"
#include "decor/DecorServices.h"
#include "engine/AdvWorld.h"
#include "engine/GEngine.h"
#include "image/Pixel16.h"
#include "platform/Clock.h"
#include "platform/Drives.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "render/Tracker.h"
#include "render/WarpMan.h"
#include "world/Door.h"
#include "world/Entity.h"
#include "world/EventNames.h"
#include "world/Family.h"
#include "world/ObjMan.h"
#include "world/Objet.h"

namespace placetest {

constexpr uint32_t kWarpWidth = 32;
constexpr uint32_t kWarpHeight = 24;

constexpr char kQuest[] =
    "SCRIPT_DECOR\n"
    "SECTION IN\n[def,1]\nID 0\nAREA 0 4\nSECTION END\n"
    "SECTION ZINTER\n[def,1]\nID 4\nNAME \"Cour\"\n"
    "[mod,4]\nFILE \"Hall\"\nZFAR 1000\nIN 1 5 2\nPBOX 11 1 0\nPBOX 5 5 0\n"
    "TODEC 20 1 2 0 0 1 1\nTODEC 62 2 1 0 77 0 1\n"
    "BSND 60 11 50 100 0 1 \"drip.wav\"\nOBJF 61 \"statue\" 11 1\n"
    "[mod,5]\nFILE \"Annex\"\nZFAR 1000\nIN 2 1 0\nPBOX 21 2 0\n"
    "SECTION END\n";

constexpr char kDatabase[] =
    "SCRIPT_ENTITE\n"
    "[Path]\nID 0\nMesh \"MESH\\\"\nAnim \"ANIM\\\"\nTexture \"TEX\\\"\nAuto \"AUT\\\"\n"
    "Program \"PROG\\\"\nSound \"SONS\\\"\nIcon \"ICONES\\\"\nEffet \"effets.txt\"\n"
    "[Config]\nID 0\nUnit 12\n"
    "[Type coffre]\nNom \"Coffre\"\nID 20\n"
    "[Entite 1]\nNom \"Wen\"\nID 100\nType \"Coffre\"\n"
    "[Entite 2]\nNom \"Coffre\"\nID 200\nType \"Coffre\"\n"
    "[End]\n";

// Effect instances modelled by id; the adventure engine's effect questions are answered from
// the same model.
class ModelFXMan : public IFXMan, public IAdvEffects {
 public:
  struct Instance {
    int32_t area = -1;
    bool started = false, stopped = false, paused = false, done = false;
  };
  void DefineInstance(int32_t, const char*, int32_t, int32_t, int32_t) override {}
  bool LoadFX(int32_t i, CGFrameNode* box, int32_t area, bool) override {
    Instance& made = instances[i] = Instance{};
    if (box) made.area = area;
    return true;
  }
  bool LoadFX(int32_t i, CEntite*, const char*, bool, bool started) override {
    instances[i] = Instance{};
    instances[i].started = started;
    return true;
  }
  bool LoadFX(int32_t i, CEntite*, bool) override { return instances[i] = Instance{}, true; }
  bool ReleaseFX(int32_t i) override { return instances.erase(i) != 0; }
  bool StartFX(int32_t i) override {
    return Set(i, [](Instance& x) { x.started = true, x.stopped = false; });
  }
  bool StopFX(int32_t i) override {
    return Set(i, [](Instance& x) { x.started = false, x.stopped = true; });
  }
  bool PauseFX(int32_t i) override {
    return Set(i, [](Instance& x) { x.paused = true; });
  }
  bool ResumeFX(int32_t i) override {
    return Set(i, [](Instance& x) { x.paused = false; });
  }
  bool UnlinkFX(int32_t i) override { return instances.count(i) != 0; }
  bool IsFXDone(int32_t i) override { return !instances.count(i) || instances[i].done; }
  bool IsFXStopped(int32_t i) override { return instances.count(i) && instances[i].stopped; }
  bool IsFXStopped(uint32_t i) override { return IsFXStopped(int32_t(i)); }
  bool FXExists(int32_t i) override { return instances.count(i) != 0; }
  bool GetFXArea(int32_t i, int32_t& area) override {
    if (!instances.count(i) || instances[i].area < 0) return false;
    area = instances[i].area;
    return true;
  }
  bool MoveFXToEntite(int32_t i, CEntite*, const char*, bool) override {
    return instances.count(i) != 0;
  }
  // Effect callbacks by id, owned until the test plays the instance to its end.
  bool RegisterFXCallback(CCallbackNode* node) override {
    auto* callback = dynamic_cast<CFXCallback*>(node);
    if (!callback || !instances.count(callback->m_nInstance)) return false;
    callbacks[callback->m_nId].reset(callback);
    return true;
  }
  bool UnregisterFXCallback(int32_t id, int32_t) override { return callbacks.erase(id) != 0; }
  CEntite* GetFirstEntiteFX(int32_t, int32_t) override { return nullptr; }
  CEntite* GetNextEntiteFX(int32_t, int32_t) override { return nullptr; }
  void RunEffects(double) override {}
  bool Save() override { return true; }
  bool Restore() override { return true; }

  // The instance ends: it is done and its callbacks are called and dropped.
  void Finish(int32_t i) {
    instances[i].done = true;
    for (auto it = callbacks.begin(); it != callbacks.end();) {
      if (it->second->m_nInstance != i) {
        ++it;
        continue;
      }
      std::unique_ptr<CFXCallback> node = std::move(it->second);
      it = callbacks.erase(it);
      node->Call(i, node->GetOwner());
    }
  }

  std::map<int32_t, Instance> instances;
  std::map<int32_t, std::unique_ptr<CFXCallback>> callbacks;

 private:
  template <typename F>
  bool Set(int32_t i, F f) {
    if (!instances.count(i)) return false;
    f(instances[i]);
    return true;
  }
};

class PlaceRig {
 public:
  PlaceRig() {
    platform::ClearDrives();
    platform::SetDrive({'C', platform::DriveType::Fixed, tmp / "install", "DISK", true, false});
    std::filesystem::create_directories(tmp.Path() / "install/GAME");
    std::filesystem::create_directories(tmp.Path() / "install/CD");
    platform::SetOverlayFolder(tmp / "overlay");
    platform::SetCurrentDirectory("C:\\");
    CFile::ClearRoots();
    CFile::AddRoot("C:\\GAME");
    CFile::AddRoot("C:\\CD");
    savedFormats[0] = ScreenPixelFormat;
    savedFormats[1] = KeyedTexturePixelFormat;
    savedFormats[2] = AlphaTexturePixelFormat;
    ScreenPixelFormat = CPixelFormat(PFID_R5G6B5);
    KeyedTexturePixelFormat = CPixelFormat(PFID_A1R5G5B5);
    AlphaTexturePixelFormat = CPixelFormat(PFID_A4R4G4B4);
    clockMode = platform::GetClockMode();
    platform::SetClockMode(platform::ClockMode::Virtual);
    platform::ResetVirtualClock(1000000);
    SetDecorServices(&services);

    const std::string hall = testsupport::ReadFileBytes(ENGINE_DATA_DIR "/Hall.db");
    const std::string walk = testsupport::ReadFileBytes(ENGINE_DATA_DIR "/walk.db");
    Put("DECOR/Hall.db", hall);
    Put("DECOR/Annex.db", hall);
    Put("SDC/Q001.sdc", kQuest);
    Put("OBJETS/Entite.cfg", kDatabase);
    names = entitytest::EventNames();
    Put("OBJETS/events.txt", names);
    Put("MESH/walker.db", walk);
    Put("ANIM/walk.db", walk);
    Put("AUT/perso.aut", objmantest::CharacterAutomaton());
    Put("AUT/porte.aut", objmantest::DoorAutomaton());
    Background("Hall01");
    Background("Annex01");

    events = std::make_unique<CEventNameList>(names.data(), names.size());
    family = std::make_unique<CFamily>("humain", 1, "ANIM\\", true);
    type = std::make_unique<CGAnimType>("walker", 6, 100, family.get());
    EXPECT_TRUE(type->LoadAnimated("MESH\\", nullptr, "walk"));
    MakeEngine();
  }
  ~PlaceRig() {
    adv.reset();
    engine.reset();
    type.reset();
    family.reset();
    SetDecorServices(nullptr);
    platform::SetClockMode(clockMode);
    ScreenPixelFormat = savedFormats[0];
    KeyedTexturePixelFormat = savedFormats[1];
    AlphaTexturePixelFormat = savedFormats[2];
    CFile::ClearRoots();
    platform::TakeBoxRecords();
    platform::SetCurrentDirectory("C:\\");
    platform::ClearDrives();
    platform::SetOverlayFolder("");
  }

  // A fresh engine (the earlier one, with its adventure view, goes first), its entity database
  // read and a small background manager; no place yet.
  void MakeEngine() {
    adv.reset();
    engine.reset();
    CGEngineServices s;
    s.fx = [this](CObjMan*, const char*) {
      fx = new ModelFXMan;
      return static_cast<IFXMan*>(fx);
    };
    engine = std::make_unique<CGEngine>("SDC\\", "DECOR\\", "OBJETS\\", "WARPS\\", "SON\\",
                                        "events.txt", 1, 32, false, false, 0, false, s);
    EXPECT_TRUE(engine->ObjMan()->Init());
    engine->m_pWarpMan = new CWarpMan("WARPS\\", CPixelFormat(PFID_D16), true, false, nullptr,
                                      int32_t(kWarpWidth), int32_t(kWarpHeight), 32, 32, 1);
    TheWarpMan = engine->m_pWarpMan;
    adv = std::make_unique<CAdvWorld>(*engine);
  }

  // A packed background of the test size.
  void Background(const std::string& name) {
    using namespace warpfiles;
    Put("WARPS/" + name + ".zbf3", Str(Zbf3(Depth(kWarpWidth, kWarpHeight))));
    Put("WARPS/" + name + ".tgp", Str(Tgp(kWarpWidth, kWarpHeight)));
  }
  void Put(const std::string& name, const std::string& bytes) {
    tmp.Write("install/GAME/" + name, bytes);
  }

  // The rules' rig.
  IAdvWorld& World() { return *adv; }
  IAdvEffects& Effects() { return *fx; }
  void NoArea() { engine->DecMan()->DropArea(true); }
  void FinishEffect(uint32_t id) { fx->Finish(int32_t(id)); }
  // The quest's place with the hero (100, Hall, at the origin), entity 77, the statue of decor
  // object 61 and door 12.
  void Enter(uint32_t area) {
    EXPECT_TRUE(engine->NewQuete(1, false));
    EXPECT_TRUE(engine->LoadArea(int32_t(area), false, false));
    hero = Add(LIST_CHARACTERS, "Wen", "wen", 100, 4);
    Add(LIST_CHARACTERS, "garde", "per", 77, 4, "perso", -60, 30);
    Add(LIST_FIXED_DECOR, "statue", "objet_dec", 610, 4, "perso", 0, 300)->Enable(true);
    CEntite* leaf = Add(LIST_CHARACTERS, "porte", "door", 120, 4, "porte", 300, 0);
    engine->ObjMan()->m_Lists[LIST_DOORS].Insert(new CDoor(12, leaf, 0, 40, false, false, 0));
    platform::TakeBoxRecords();
  }

  // A loaded entity of the walker type at (x, 0, z) of the module, put into the list.
  CEntite* Add(int32_t list, const char* name, const char* className, int32_t id, int32_t module,
               const char* automaton = "perso", float x = 0, float z = 0) {
    CFrame spawn;
    spawn.SetPosition(RootFrame, CVector(x, 0, z));
    auto* e =
        new CEntite(engine->DecMan(), name, className, id, type.get(), nullptr, 4, module, spawn,
                    100, 0.0f, 0.0f, 0.0f, -1, 1, 0, entitytest::kGrey, entitytest::kGrey);
    e->m_pObjMan = engine->ObjMan();
    EXPECT_TRUE(e->Load(nullptr, automaton, "AUT\\", events.get(), nullptr));
    e->Enable(true);
    engine->ObjMan()->AddToList(list, e);
    return e;
  }

  // Stands the entity so that its frame (the one exits and triggers test) is at the point.
  void Stand(CEntite& e, const CVector& point) {
    CVector reference, frame;
    e.m_pReference->GetPosition(reference, RootFrame);
    e.GetFrame()->GetPosition(frame, RootFrame);
    e.m_pReference->SetPosition(RootFrame, point - (frame - reference));
    e.ResetFrameCache();
  }

  // Frames of a 30th of a second through the adventure view.
  int32_t Frames(int count) {
    int32_t result = 0;
    for (int i = 0; i < count; ++i) {
      platform::AdvanceVirtualClock(33333);
      result = adv->Run();
    }
    return result;
  }

  testsupport::TempDir tmp;
  testsupport::QuietPlatform quiet;
  FakeDecorServices services;
  std::string names;
  std::unique_ptr<CEventNameList> events;
  std::unique_ptr<CFamily> family;
  std::unique_ptr<CGAnimType> type;
  std::unique_ptr<CGEngine> engine;
  std::unique_ptr<CAdvWorld> adv;
  ModelFXMan* fx = nullptr;  // owned by the object manager
  CEntite* hero = nullptr;
  CPixelFormat savedFormats[3];
  platform::ClockMode clockMode = platform::ClockMode::Real;
};

}  // namespace placetest
