// The decor manager and its places over a quest written by the test: place 1 has the modules
// Hall (with a shade map) and Annex, joined by a linked exit; place 2 has one module.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DecorTestSupport.h"
#include "common/File.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "decor/DecArea.h"
#include "decor/DecMan.h"
#include "decor/DecorSound.h"
#include "decor/ScriptDec.h"
#include "render/Trigger.h"
#include "world/ColModule.h"

namespace {

// Place 1 holds modules 4 and 5 and is entered at box 1. Exit 20 belongs to module 4 and leads to
// module 5. Both modules use sound 70, now and then in Hall and continuously in Annex. Place 2 has
// module 6 and entry box 3, and place 3 has no module, so it cannot load.
constexpr char kQuest[] =
    "SCRIPT_DECOR\n"
    "SECTION IN\n[def,1]\nID 0\nAREA 0 1\nSECTION END\n"
    "SECTION ZINTER\n[def,1]\nID 1\nNAME \"Cour\"\nAASND 70 \"rain.wav\"\n"
    "[mod,4]\nFILE \"Hall\"\nIN 1 5 2\nPBOX 11 1 0\nTODEC 20 1 21 1 5 1 1\nROTSPEED 7\n"
    "ASND 0 100 50 10 1 70\n"
    "[mod,5]\nFILE \"Annex\"\nIN 2 1 0\nPBOX 21 2 0\nASND 0 100 100 0 1 70\n"
    "SECTION END\n"
    "SECTION ZINTER\n[def,1]\nID 2\n[mod,6]\nFILE \"Cellar\"\nIN 3 5 0\nSECTION END\n"
    "SECTION ZINTER\n[def,1]\nID 3\nSECTION END\n";

// Writes each call into the test's log as tag, place, entry box and user value, so one comparison
// checks which callbacks ran, in what order and with what arguments. The user value is fixed at 9
// in the constructor.
class Recorder : public CAreaCallback {
 public:
  Recorder(std::vector<std::string>* log, const char* tag, bool keep, int32_t place)
      : CAreaCallback(0, 9, keep, place), log(log), tag(tag) {}
  void Run(int32_t place, int32_t entryBox, int32_t user) override {
    log->push_back(tag + std::to_string(place) + "/" + std::to_string(entryBox) + "/" +
                   std::to_string(user));
  }
  std::vector<std::string>* log;
  std::string tag;
};

class DecManTest : public DecorTest {
 protected:
  void SetUp() override {
    DecorTest::SetUp();
    // All three modules get the same decor data under different names, so their cameras, triggers
    // and objects are alike and a test can tell them apart by name and id alone.
    std::string hall = testsupport::ReadFileBytes(DECOR_DATA_DIR "/Hall.db");
    for (const char* name : {"Hall", "Annex", "Cellar"})
      Put(0, std::string("DECOR/") + name + ".db", hall);
    Put(0, "DECOR/Hall.smc", ShadeMapFile(16, 8, {{8, 4}}));
    Put(0, "SDC/Q001.sdc", kQuest);
  }
  // Taking the trace empties it. Each call sees what was logged since the last one, and a text
  // that was skipped over cannot be looked for afterwards.
  bool Has(const std::string& text) { return trace->Take().find(text) != std::string::npos; }

  CDecMan man{"SDC\\", "DECOR\\"};
};

// Walks through the life of one place: loading, switching between its modules, looking up boxes
// and exits, and making copies for the tracker.
TEST_F(DecManTest, NewQueteLoadsTheFirstPlaceAndModulesSwitch) {
  ASSERT_TRUE(man.NewQuete(1, true));
  ASSERT_TRUE(man.m_pArea);
  CDecArea& area = *man.m_pArea;
  EXPECT_STREQ(area.GetName(), "Cour");
  EXPECT_EQ(area.m_Modules.GetCount(), 2);
  EXPECT_EQ(man.m_nLastInBox, 1);
  // Loading makes no module active. That takes a call to SetCurrentModule.
  EXPECT_FALSE(area.CurrentModule()->m_bActive);

  // Asking for the quest or the place that is already loaded succeeds with a warning.
  EXPECT_TRUE(man.NewQuete(1, true));
  EXPECT_TRUE(
      Has("** WARNING: CDecMan::NewQuete (1, true) : script d\xE9"
          "cor d\xE9j\xE0 charg\xE9..."));
  EXPECT_TRUE(man.LoadArea(1, false, false));
  EXPECT_TRUE(Has("lieu d\xE9j\xE0 charg\xE9"));

  man.SetCurrentModule(4);
  CDecor* hall = area.GetModule(4);
  EXPECT_TRUE(hall->m_bActive);
  EXPECT_TRUE(area.ShadeMap(4));
  // Here -1 stands for the current module, and 7 is the ROTSPEED of Hall in the script.
  EXPECT_EQ(man.ModuleRotSpeed(-1), 7);
  man.SetCurrentModule(4);
  EXPECT_TRUE(Has("INFO: DecArea: module courant = Hall (#4)"));
  // A box of the other module, and the link through the exit.
  ASSERT_NE(man.GetPosBox(21, -1), nullptr);
  // With -1 the search is not limited to the current module: Hall is current, and the box found
  // belongs to Annex.
  EXPECT_EQ(man.GetPosBox(21, -1)->m_nMod, 5);
  EXPECT_TRUE(area.IsModuleLinked(5, 4));
  // Module 6 belongs to the other place, so it has no link here.
  EXPECT_FALSE(area.IsModuleLinked(6, 4));

  // Exits crossed, records gathered, copies for the tracker.
  ASSERT_NE(area.FindExitToMod(20, -1), nullptr);
  // The result tells whether there was a crossing to clear. It is false for an exit nobody
  // crossed, and true once the flag was set and has been taken back.
  EXPECT_FALSE(man.ResetExitToMod(20));
  area.FindExitToMod(20, -1)->m_bCrossed = true;
  EXPECT_TRUE(man.ResetExitToMod(20));
  EXPECT_FALSE(area.FindExitToMod(20, -1)->m_bCrossed);
  // The list is made for the caller, who has to delete it.
  std::unique_ptr<CNodeList> copies(man.GetModuleCopies());
  ASSERT_EQ(copies->GetCount(), 2);
  auto* copy = static_cast<CModuleCopy*>(copies->GetHead());
  EXPECT_STREQ(copy->GetName(), "Hall");
  EXPECT_EQ(copy->m_Cameras.GetCount(), hall->m_Cameras.GetCount());
  EXPECT_EQ(copy->m_CameraTriggers.GetCount(), hall->m_CameraTriggers.GetCount());
  // The copies keep the chains (Z01_1 after Z01), made of their own clones.
  auto* head = static_cast<CTrigger*>(copy->m_CameraTriggers.FindById(1));
  ASSERT_NE(head, nullptr);
  ASSERT_NE(head->Linked(), nullptr);
  EXPECT_STREQ(head->Linked()->GetName(), "Z01_1");
  // A link copied as it stands would lead from the clone into the module's own triggers, and would
  // dangle once the place is gone.
  EXPECT_NE(head->Linked(), static_cast<CTrigger*>(hall->m_CameraTriggers.FindById(1))->Linked());
  EXPECT_EQ(head->Linked()->Linked(), nullptr);
  ASSERT_NE(man.GetWayPoints(), nullptr);

  man.SetCurrentModule(5);
  EXPECT_FALSE(hall->m_bActive);
  EXPECT_TRUE(area.GetModule(5)->m_bActive);
  int32_t current = -1;
  EXPECT_TRUE(man.CurrentModule(current));
  EXPECT_EQ(current, 5);
}

TEST_F(DecManTest, KeptPlacesComeBackWithoutLoadAndActiveAgain) {
  // With false the script is loaded but no place yet, so the first LoadArea can set the keep flag.
  ASSERT_TRUE(man.NewQuete(1, false));
  // The second argument marks the place being loaded as one to keep. The third, used further down,
  // asks to keep the place being left.
  ASSERT_TRUE(man.LoadArea(1, true, false));
  man.SetCurrentModule(4);
  CDecArea* first = man.m_pArea.get();
  // A change made while playing, used below to tell the kept place from one loaded afresh.
  ASSERT_TRUE(man.m_pArea->EnableExitToMod(20, false));

  ASSERT_TRUE(man.LoadArea(2, false, false));
  // Leaving place 1 moves it into the kept list as the same object, with its current module
  // switched off.
  EXPECT_EQ(man.m_KeptAreas.GetCount(), 1);
  EXPECT_FALSE(first->GetModule(4)->m_bActive);
  EXPECT_EQ(man.m_nLastInBox, 3);
  // Drops the lines of the loads so far, so the search below sees those of the return to place 1
  // alone.
  trace->Take();

  ASSERT_TRUE(man.LoadArea(1, false, false));
  EXPECT_EQ(man.m_pArea.get(), first);
  // No module was built again, and the exit switched off earlier is still off.
  EXPECT_EQ(trace->Take().find("new CDecor"), std::string::npos);
  EXPECT_FALSE(first->ExitToModActive(20));
  // The kept place comes back without an active module, so the module has to be chosen again.
  man.SetCurrentModule(4);
  EXPECT_TRUE(first->GetModule(4)->m_bActive);
  EXPECT_TRUE(first->ShadeMap(4));

  // A place without the keep flag is kept when the caller asks for it, and only then.
  ASSERT_TRUE(man.LoadArea(2, false, false));
  CDecArea* second = man.m_pArea.get();
  // Place 2 has no keep flag of its own, so it is the third argument that puts it into the kept
  // list.
  ASSERT_TRUE(man.LoadArea(1, false, true));
  EXPECT_EQ(man.m_KeptAreas.FindById(2), second);
  ASSERT_TRUE(man.LoadArea(2, false, false));
  EXPECT_EQ(man.m_pArea.get(), second);
  // Now nothing asks for place 2 to be kept. It is not in the list afterwards, so the pointer in
  // second must not be used any more.
  ASSERT_TRUE(man.LoadArea(1, false, false));
  EXPECT_EQ(man.m_KeptAreas.FindById(2), nullptr);
}

TEST_F(DecManTest, PlacesThatCannotLoadAreNotMadeCurrent) {
  ASSERT_TRUE(man.NewQuete(1, false));
  // The failed load leaves no current place, not even a half-loaded one.
  EXPECT_FALSE(man.LoadArea(3, false, false));
  EXPECT_EQ(man.m_pArea, nullptr);
  CDecArea area(3, man.m_pScript.get(), "DECOR\\", false);
  EXPECT_FALSE(area.Load());
  EXPECT_TRUE(
      Has("** WARNING: \xE9"
          "chec CDecArea[3]::Load() : aucun module d\xE9"
          "fini dans ce lieu..."));
  // Without a sound device the place loads without ambient sounds.
  services.sound.open = false;
  ASSERT_TRUE(man.LoadArea(1, false, false));
  EXPECT_EQ(man.m_pArea->m_pAmbient, nullptr);
}

// The last two arguments are the keep flag and the place. A callback with -1 runs in any place,
// and one without the keep flag runs a single time. The one meant for place 2 waits through both
// calls made in place 1.
TEST_F(DecManTest, CallbacksRunWithTheEntryBoxFilteredByPlace) {
  std::vector<std::string> log;
  man.AddAreaCallback(new Recorder(&log, "once", false, -1));
  man.AddAreaCallback(new Recorder(&log, "kept", true, 1));
  man.AddAreaCallback(new Recorder(&log, "two", false, 2));
  ASSERT_TRUE(man.NewQuete(1, true));
  man.FinalizeArea();
  man.FinalizeArea();
  // The first call runs "once" and "kept", the second "kept" alone. Entry box 1 is the one of
  // place 1.
  EXPECT_EQ(log, (std::vector<std::string>{"once1/1/9", "kept1/1/9", "kept1/1/9"}));
  ASSERT_TRUE(man.LoadArea(2, false, false));
  log.clear();
  man.FinalizeArea();
  // In place 2 the kept callback is filtered out, and the entry box is now 3.
  EXPECT_EQ(log, (std::vector<std::string>{"two2/3/9"}));
}

TEST_F(DecManTest, AmbientSoundsFollowTheDecorClock) {
  ASSERT_TRUE(man.NewQuete(1, true));
  CDecArea& area = *man.m_pArea;
  man.SetCurrentModule(4);
  ASSERT_TRUE(area.m_pAmbient);
  CDecorSounds::Entry* rain = area.m_pAmbient->Find(70);
  ASSERT_TRUE(rain && rain->state);
  auto* sound = static_cast<FakeSound*>(rain->sound);
  // Occasional (50, 10): one try per 10 s of decor time, playing on draws of 50 or less.
  // Every play ends within the second (the timer does not run while the sound plays).
  services.sound.clock.length = 0.5;
  // The six draws are worked out in advance, and the generator is then seeded alike so the decor
  // gets the same numbers. This holds as long as an update draws once per try and nothing else
  // draws in between.
  platform::Srand(1234);
  std::vector<bool> expected;
  // The factor is 1 / 32767, which brings the draw into the range 0 to 100 before the fraction is
  // cut off.
  for (int i = 0; i < 6; ++i)
    expected.push_back(int(float(platform::Rand()) * 3.0518509e-05f * 100.0f) <= 50);
  platform::Srand(1234);
  for (int i = 0; i < 6; ++i) {
    int before = sound->plays;
    for (int s = 1; s <= 10; ++s) {
      // Two clocks move together: the sound clock ends a playing sound, and the time passed to
      // Update drives the tries. Round 0 covers seconds 1 to 10, round 1 seconds 11 to 20.
      services.sound.clock.now += 1.0;
      area.Update(i * 10.0 + s);
      // Within a round nothing may start before the tenth second.
      if (s < 10) EXPECT_EQ(sound->plays, before) << i << " " << s;
    }
    EXPECT_EQ(sound->plays - before, expected[i] ? 1 : 0) << i;
  }
  // Continuous in Annex: stopped from outside, it starts again at the next update.
  man.SetCurrentModule(5);
  area.Update(100.0);
  EXPECT_TRUE(sound->looping && sound->playing);
  sound->Stop();
  area.Update(101.0);
  EXPECT_TRUE(sound->playing);
}

// Queries without a place return fixed values, and some also log a warning. Each warning is
// checked right after its call, because Has empties the trace.
TEST_F(DecManTest, WithoutAPlaceQueriesAnswerTheirFailureValues) {
  CFrame frame;
  float factor = 0.0f;
  EXPECT_EQ(man.ModuleShadowLevel(-1), 50);
  EXPECT_EQ(man.ModuleRotSpeed(-1), 1);
  EXPECT_EQ(man.ModuleRotSpeedIni(-1), 1);
  EXPECT_EQ(man.ModuleAntenna(-1), 1);
  EXPECT_EQ(man.GetPosBox(1, -1), nullptr);
  EXPECT_EQ(man.GetColBase(-1), nullptr);
  EXPECT_EQ(man.TriggerContains(1, CVector()), -1);
  // The result is the general failure value 1, not the 5 passed in.
  EXPECT_EQ(man.ModuleValue(-1, "ROTSPEED", 5.0f), 1.0f);
  float minimum = 0.0f, maximum = 0.0f;
  EXPECT_FALSE(man.ModuleSoundDistances(minimum, maximum, 4));
  EXPECT_TRUE(
      Has("** WARNING: \xE9"
          "chec CDecMan::ModuleSoundDistances (4) : aucun lieu charg\xE9..."));
  EXPECT_EQ(man.ModuleAudioEnv(4), 0);
  EXPECT_TRUE(
      Has("** WARNING: \xE9"
          "chec CDecMan::ModuleAudioEnv (4) : aucun lieu charg\xE9..."));
  EXPECT_FALSE(man.ShadowFrame(-1, frame, factor));
  EXPECT_TRUE(
      Has("** WARNING: \xE9"
          "chec CDecMan::ShadowFrame() : aucun lieu charg\xE9..."));
  EXPECT_FALSE(man.Shaded(CVector(), -1));
  EXPECT_TRUE(
      Has("** WARNING: \xE9"
          "chec CDecMan::Shaded() : aucun lieu charg\xE9..."));
  EXPECT_EQ(man.GetFirstInBox(2), nullptr);
  EXPECT_TRUE(
      Has("** WARNING: \xE9"
          "chec CDecMan::GetFirstInBox (2) : aucun lieu charg\xE9..."));
  // The table's texts for the look-ups that log one.
  struct Logged {
    const char* text;
    bool (*call)(CDecMan&);
  };
  const Logged logged[] = {
      {"AreaDoorsAngle() :",
       [](CDecMan& m) {
         uint32_t a = 0;
         return m.AreaDoorsAngle(-1, a);
       }},
      {"GetFirstPosBox (3) :", [](CDecMan& m) { return m.GetFirstPosBox(3) != nullptr; }},
      {"GetAmbientLight() :", [](CDecMan& m) { return m.GetAmbientLight(-1) != nullptr; }},
      {"ShadowLightFrame() :",
       [](CDecMan& m) {
         CFrame f;
         return m.ShadowLightFrame(-1, f);
       }},
      {"ShadeMap() :", [](CDecMan& m) { return m.ShadeMap(-1); }},
  };
  for (const Logged& c : logged) {
    EXPECT_FALSE(c.call(man)) << c.text;
    EXPECT_TRUE(Has(std::string("** WARNING: \xE9"
                                "chec CDecMan::") +
                    c.text + " aucun lieu charg\xE9..."))
        << c.text;
  }
  float rolloff = 0.0f;
  EXPECT_FALSE(man.ModuleRolloff(rolloff));
  EXPECT_FALSE(man.StopSounds());
  EXPECT_FALSE(man.ResetExitToMod(20));
  EXPECT_EQ(man.GetDoors(), nullptr);
  EXPECT_EQ(man.GetWayPoints(), nullptr);
  EXPECT_EQ(man.GetModuleCopies(), nullptr);
  man.FinalizeArea();
  // Two texts are looked for in the same output, so it is taken once and searched twice.
  std::string t = trace->Take();
  EXPECT_NE(t.find("** WARNING: \xE9"
                   "chec CDecMan::CurrentArea() : aucun lieu charg\xE9..."),
            std::string::npos);
  EXPECT_NE(
      t.find("** WARNING: echec CDecMan::FinalizeArea() : aucun changement de lieu effectu\xE9..."),
      std::string::npos);
}

class DecManSaveTest : public DecManTest {
 protected:
  // The archives are static and would stay open for the next test if an assertion ended this one
  // early. They are closed before the base fixture takes its folders down.
  void TearDown() override {
    if (CSaver::IsOpen()) CSaver::Close();
    if (CRestore::IsOpen()) CRestore::Close();
    DecManTest::TearDown();
  }
  // Saves the manager and opens the archive again inside its "DecMan" block.
  void Save() {
    // Writing a file creates the folder of user 3, where the archive goes.
    Put(0, "SAVES/USER03/readme.txt", "");
    ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 7, nullptr, false));
    // The interpreter's section comes first in every save.
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 1);
    // The manager's block is written in the section that Reopen looks for, so both names have to
    // match.
    CSaver::WriteSection("Eng");
    ASSERT_TRUE(man.Save());
    ASSERT_TRUE(CSaver::Close());
  }
  // Stops right after the header of the "DecMan" object, which is where Restore has to begin
  // reading.
  void Reopen() {
    ASSERT_TRUE(CRestore::Open("SAVES\\", 3, 7, false)) << trace->Take();
    ASSERT_TRUE(CRestore::FindSection("Eng", false));
    CStrn className;
    uint32_t id = 0;
    ASSERT_TRUE(CRestore::NextObject(false, className, id));
    ASSERT_TRUE(className == "DecMan");
  }
  // The flags of the Hall module's wall (object 1).
  uint32_t WallFlags() {
    for (auto& e : man.m_pArea->GetModule(4)->m_pColBase->m_Elements.elements)
      if (e->name == "COL_mur_a01") return e->flags;
    ADD_FAILURE() << "no wall";
    return 0;
  }
};

TEST_F(DecManSaveTest, RestoreBringsBackTheModuleAndTheSwitchedOffObjects) {
  ASSERT_TRUE(man.NewQuete(1, true));
  man.SetCurrentModule(4);
  CColModule* hall = man.m_pArea->GetModule(4)->m_pColBase.get();
  ASSERT_TRUE(hall);
  const uint32_t on = WallFlags();
  ASSERT_TRUE(hall->EnableObjet(1, false));
  const uint32_t off = WallFlags();
  ASSERT_NE(on, off);
  // Annex is current when the game is saved, so the wall of Hall has to be saved although its
  // module is not active.
  man.SetCurrentModule(5);
  man.m_pArea->m_bNew = false;
  Save();
  // The game goes on: back to Hall, the wall on again.
  man.SetCurrentModule(4);
  hall->EnableObjet(1, true);
  Reopen();
  ASSERT_TRUE(man.Restore());
  int32_t current = -1;
  EXPECT_TRUE(man.CurrentModule(current));
  EXPECT_EQ(current, 5);
  EXPECT_FALSE(man.m_pArea->GetModule(4)->m_bActive);
  EXPECT_TRUE(man.m_pArea->GetModule(5)->m_bActive);
  EXPECT_EQ(WallFlags(), off);
  EXPECT_FALSE(man.m_pArea->m_bNew);  // New was set by the restore, then spent by the switch
  EXPECT_EQ(man.m_nLastInBox, 1);
  CRestore::Close();

  // A wall saved switched on (any other tag) stays as the game has it.
  hall->EnableObjet(1, true);
  Save();
  hall->EnableObjet(1, false);
  man.m_pArea->m_bNew = false;
  Reopen();
  ASSERT_TRUE(man.Restore());
  EXPECT_EQ(WallFlags(), off);
  // The saved module is already the current one, so no switch follows that would use up the flag.
  EXPECT_TRUE(man.m_pArea->m_bNew);  // saved false, the module unchanged: true
}

// The archive holds place 1 with module 4, and the game is in place 2 with module 6. Restore warns
// and still succeeds, and module 6 stays current.
TEST_F(DecManSaveTest, ASavedPlaceOtherThanTheCurrentOneRestoresNothingOfIt) {
  ASSERT_TRUE(man.NewQuete(1, true));
  man.SetCurrentModule(4);
  Save();
  ASSERT_TRUE(man.LoadArea(2, false, false));
  man.SetCurrentModule(6);
  Reopen();
  // Clears the lines from loading and reopening, so the warning found below comes from Restore.
  trace->Take();
  EXPECT_TRUE(man.Restore());
  EXPECT_TRUE(
      Has("** WARNING: CDecMan::Restore() : lieu courant (#2) diff\xE9rent de celui sauvegard\xE9 "
          "(#1)..."));
  int32_t current = -1;
  EXPECT_TRUE(man.CurrentModule(current));
  EXPECT_EQ(current, 6);
}

}  // namespace
