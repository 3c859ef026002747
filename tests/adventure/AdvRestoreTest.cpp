/*
 * Saves an engine in a known state to an archive on disk, builds a second engine in a deliberately
 * different state, and checks what loading the archive changes in it. The usual order is SaveGame,
 * an optional Damage, Replay, Open, Restore and then RestorePass2, which finishes the work on
 * effects and notices. Both engines run on the same fake world, so whatever the first leaves there
 * is visible to the second unless a test removes it. Results are read from the engine's state and
 * from the captured log, which is emptied before the step under test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "../common/TraceCapture.h"
#include "AdvFakes.h"
#include "DiskFixture.h"
#include "adventure/AEngine.h"
#include "common/File.h"
#include "common/Restore.h"
#include "common/Saver.h"

namespace {

// An engine saved into an archive of the test's folder, then a second engine (the scripts'
// replay) restored from it.
class AdvRestoreTest : public DiskFixture {
 protected:
  void SetUp() override {
    DiskFixture::SetUp();
    CFile::ClearRoots();
    trace = std::make_unique<TraceCapture>("trace.txt", tmp / "overlay/c/trace.txt");
    CFile::AddRoot("C:\\GAME");
    Install("GAME/SAVES/USER03/readme.txt");
  }
  // The engine goes first, while the log capture and the fakes it points to still exist. The
  // archives are closed only if open, because a failed assertion can leave a test halfway and some
  // tests end without closing theirs.
  void TearDown() override {
    engine.reset();
    if (CSaver::IsOpen()) CSaver::Close();
    if (CRestore::IsOpen()) CRestore::Close();
    trace.reset();
    CFile::ClearRoots();
    DiskFixture::TearDown();
  }
  // Destroys the previous engine before building the next, so two never share the world at once; a
  // reference from an earlier call is dead afterwards. The clock and levels are constants, which
  // keeps runs repeatable.
  CAEngine& NewEngine() {
    engine.reset();
    CAdvServices services;
    services.world = &world;
    services.sound = &sound;
    services.effects = &world;
    services.clock = [] { return 100.0; };
    services.generalLevel = [] { return 100; };
    services.musicLevel = [] { return 100; };
    services.seconds = [] { return 1000u; };
    engine =
        std::make_unique<CAEngine>("DIAL\\", "CAT\\", "VOICES\\", "SOUNDS\\", true, 100, services);
    engine->m_nQuest = 1;
    engine->m_nChapter = 3;
    return *engine;
  }
  // Follows from the 3 and 7 given to CSaver::Create and CRestore::Open: USER03 and G07c. Changing
  // either number means changing this path and the folder installed in SetUp.
  std::string ArchivePath() {
    return (tmp.Path() / "overlay/c/GAME/SAVES/USER03/G07c.SAV").string();
  }
  // The saved game: character 5 of area 4 with a third inventory holding item 42 and effect 30
  // linked to its frame "main_d"; door 12 of area 4 locked and open; exit 62 of area 4
  // inactive; dialogue 8 of area 4.
  void SaveGame() {
    world.EnterArea(4);
    // Indexing alone creates the entry, so the world has a door 12 before the engine locks and
    // opens it.
    world.doors[12];
    CAEngine& e = NewEngine();
    e.m_nArea = 4;
    ASSERT_TRUE(e.LoadPerso(1, 5, 3, 4, 0, 0, true, true, true));
    ASSERT_TRUE(e.AddInvent(5, 2));
    ASSERT_TRUE(e.AddItemInvent(5, 2, 42));
    ASSERT_TRUE(e.LoadVFXLink(1, 30, 5, "main_d", true));
    ASSERT_TRUE(e.LockDoor(1, 12, 4));
    ASSERT_TRUE(e.OpenDoor(1, 12, 4, false));
    e.EnableExitMod(1, 62, 4, false);
    ASSERT_TRUE(e.m_SrvEvt.CreateEvtDial(2, Dialogue()));
    WriteSave(e);
  }
  static CDialDesc Dialogue() {
    CDialDesc dialog;
    dialog.id = 8;
    dialog.area = 4;
    dialog.entite = 6;
    return dialog;
  }
  void WriteSave(CAEngine& e) {
    ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 7, nullptr, false));
    // The interpreter's section comes first in every save.
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 3);
    // Drops what the setup logged, so the check below sees only the lines of the save itself.
    trace->Take();
    ASSERT_TRUE(e.Save());
    ASSERT_TRUE(CSaver::Close());
    EXPECT_NE(trace->Take().find("INFO: CAEngine::Save ()...\n"), std::string::npos);
  }
  // The replay: character 5 re-created by the scripts but walked into area 7, no door.
  CAEngine& Replay() {
    // The saving engine loaded this entity into the shared world; it is taken out so that the
    // replay starts without it.
    world.ReleaseEntite(0, 5);
    CAEngine& e = NewEngine();
    world.EnterArea(4);
    world.doors[12];
    e.m_nArea = 4;
    // EXPECT rather than ASSERT, since a fatal assertion needs a void function and this one
    // returns a reference.
    EXPECT_TRUE(e.LoadPerso(1, 5, 3, 7, 0, 0, true, true, true));
    e.AddInvent(5, 2);
    e.m_SrvEvt.CreateEvtDial(2, Dialogue());
    // Gives RestorePass2 something to clear: the first test expects this list to be empty
    // afterwards.
    e.m_AddedItems.Insert(new CNode(99));  // a notice produced by the replay
    trace->Take();
    return e;
  }
  bool Open() {
    const bool ok = CRestore::Open("SAVES\\", 3, 7, false);
    if (!ok) ADD_FAILURE() << trace->Take();
    return ok;
  }
  // Replaces the first occurrence only, so the text must be specific enough to hit the intended
  // entry. The lengths may differ because the whole file is rewritten. The temporary stream closes
  // at the end of its statement, so the file is complete before Open reads it.
  void Damage(const std::string& from, const std::string& to) {
    std::string text = testsupport::ReadFileBytes(ArchivePath());
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(ArchivePath(), std::ios::binary) << text;
  }

  // The engine keeps raw pointers to these two fakes, so they are declared before it and destroyed
  // after it.
  CFakeAdvWorld world;
  CFakeAdvSound sound;
  std::unique_ptr<CAEngine> engine;
  std::unique_ptr<TraceCapture> trace;
};

TEST_F(AdvRestoreTest, ACharacterThatWalkedAwayComesBackWithItsInventoryAndTheDoors) {
  SaveGame();
  CAEngine& e = Replay();
  ASSERT_TRUE(Open());
  EXPECT_TRUE(e.Restore());
  const std::string log = trace->Take();
  EXPECT_NE(log.find("INFO: CAEngine::RestoreDoors() : restauration porte #12...\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("INFO: fin CAEngine::Restore ()...\n"), std::string::npos) << log;

  CPerso* perso = e.GetPersoInArea(5, 4);
  ASSERT_NE(perso, nullptr);
  EXPECT_EQ(e.GetPersoInArea(5, 7), nullptr);
  EXPECT_EQ(perso->m_nArea, 4u);
  EXPECT_EQ(perso->m_nUpdateFlags, 2);  // loaded in the current area, not in the extra list
  EXPECT_TRUE(e.HasItemInvent(5, 2, 42));

  CAdvDoor* door = e.GetAdvDoor(12, 4);
  ASSERT_NE(door, nullptr);
  EXPECT_TRUE(door->IsLocked());
  EXPECT_FALSE(door->IsClosed());

  EXPECT_TRUE(e.RestorePass2());
  EXPECT_EQ(e.m_AddedItems.GetCount(), 0);
  EXPECT_NE(trace->Take().find("INFO: fin CAEngine::RestorePass2()...\n"), std::string::npos);
}

TEST_F(AdvRestoreTest, DamagedArchivesAreWarnedNeverFollowed) {
  struct Case {
    const char* from;
    const char* to;
    bool result;
    const char* warning;
  };
  // A missing section, object or key makes Restore return false; an unknown character, such as 5
  // turned into 6, is only warned about and the result stays true. The literals are split after
  // \xE9 because a hex escape swallows every hex digit that follows, and the c of "chec" is one.
  const Case cases[] = {
      {"[Adv]", "[Axx]", false,
       "** WARNING: \xE9"
       "chec CAEngine::Restore() : section 'Adv' introuvable...\n"},
      {"\"PLinker\"", "\"PLinkez\"", false,
       "** WARNING: \xE9"
       "chec CAEngine::Restore() : objet 'PLinker' introuvable...\n"},
      {"Locked\t\ttrue", "Lockex\t\ttrue", false,
       "** WARNING: \xE9"
       "chec CAEngine::Restore() : objet 'DLinker/AdvDoor' : cl\xE9 'Locked'"
       " inexistante...\n"},
      {"\"FXLinker\"", "\"FXLinkez\"", false,
       "** WARNING: \xE9"
       "chec CAEngine::Restore() : objet 'FXLinker' introuvable...\n"},
      {"ID       \t\t5", "ID       \t\t6", true,
       "** WARNING: \xE9"
       "chec CAEngine::Restore() : perso #6 inexistant...\n"},
      {"Active\t\tfalse", "Activ\t\tfalse", false,
       "** WARNING: \xE9"
       "chec CAEngine::Restore() : objet 'EMoLinker/LinkExitMod' : cl\xE9"
       " 'Active' inexistante...\n"},
  };
  // Each pass writes a new save, since Damage altered the last one, and closes the archive before
  // the next begins.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    SaveGame();
    Damage(c.from, c.to);
    CAEngine& e = Replay();
    ASSERT_TRUE(Open());
    EXPECT_EQ(e.Restore(), c.result);
    EXPECT_NE(trace->Take().find(c.warning), std::string::npos);
    CRestore::Close();
  }
}

TEST_F(AdvRestoreTest, SavedValuesOutOfRangeAreWarnedAndTheRestGoesOn) {
  struct Case {
    const char* from;
    const char* to;
    const char* warning;
  };
  const Case cases[] = {
      // An event the replay did not make.
      {"ID    \t\t8", "ID    \t\t9",
       "** WARNING: \xE9"
       "chec CSrvEvt::Restore() : evt #9 inexistant...\n"},
      // A linked effect's scope picks a floating list in the second pass.
      {"Scope  \t\t1", "Scope  \t\t7",
       "** WARNING: CPerso[5]::Restore() : \xE9"
       "chec restauration FX #30 : port\xE9"
       "e 7 invalide...\n"},
      // A dialogue's mode indexes its sub-dialogue lists.
      {"Mode \t\t0", "Mode \t\t9",
       "** WARNING: CEvtDial[8]::RestoreEvent() : 'Mode' 9 hors limites, ignor\xE9...\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    SaveGame();
    Damage(c.from, c.to);
    CAEngine& e = Replay();
    ASSERT_TRUE(Open());
    EXPECT_TRUE(e.Restore());
    EXPECT_TRUE(e.RestorePass2());
    // Taken once after both passes, because the warning may come from either: the effect's scope
    // is used only in the second.
    const std::string log = trace->Take();
    EXPECT_NE(log.find(c.warning), std::string::npos) << log;
    EXPECT_NE(log.find("INFO: fin CAEngine::RestorePass2()...\n"), std::string::npos);
    CRestore::Close();
  }
}

TEST_F(AdvRestoreTest, AMovedCharacterWhoseEntityIsLoadedIsReleasedForTheWorldToRemake) {
  SaveGame();
  CAEngine& e = Replay();
  // With the entity present, the moved character ends with flags 7 instead of the 2 seen in the
  // first test, and its entry leaves the world.
  world.entities[5] = 0;  // the replay left its entity in the object manager
  ASSERT_TRUE(Open());
  EXPECT_TRUE(e.Restore());
  CPerso* perso = e.GetPersoInArea(5, 4);
  ASSERT_NE(perso, nullptr);
  EXPECT_EQ(perso->m_nUpdateFlags, 7);
  EXPECT_EQ(world.entities.count(5), 0u);
}

TEST_F(AdvRestoreTest, LinkedAndFloatingEffectsAreSwappedBackAsSaved) {
  // Saved: effect 30 on the character's frame "main_d", started; effect 31 floating.
  world.EnterArea(4);
  CAEngine& saved = NewEngine();
  saved.m_nArea = 4;
  ASSERT_TRUE(saved.LoadPerso(1, 5, 3, 4, 0, 0, true, true, true));
  ASSERT_TRUE(saved.LoadVFXLink(1, 30, 5, "main_d", true));
  ASSERT_TRUE(saved.LoadVFXFloat(1, 31));
  WriteSave(saved);

  // The replay made them the other way round.
  engine.reset();
  // Clears the saved run's effects once their engine is gone, so the started flag checked at the
  // end cannot be left over from it.
  world.effects.clear();
  CAEngine& e = NewEngine();
  e.m_nArea = 4;
  ASSERT_TRUE(e.LoadPerso(1, 5, 3, 4, 0, 0, true, true, true));
  ASSERT_TRUE(e.LoadVFXFloat(1, 30));
  ASSERT_TRUE(e.LoadVFXLink(1, 31, 5, "tete", false));
  trace->Take();

  ASSERT_TRUE(Open());
  EXPECT_TRUE(e.Restore());
  EXPECT_TRUE(e.RestorePass2());
  // The two lines name frames from different sides: "main_d" for effect 30 comes from the archive,
  // "tete" for effect 31 from the replay.
  const std::string log = trace->Take();
  EXPECT_NE(log.find("INFO: CAEngine::RestorePass2() : FX flottant #30 devient link\xE9 sur perso "
                     "#5 (frame=\"main_d\")\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("INFO: CAEngine::RestorePass2() : FX #31 link\xE9 sur perso #5 "
                     "(frame=\"tete\") devient flottant\n"),
            std::string::npos)
      << log;

  CPerso* perso = e.GetPerso(5);
  ASSERT_NE(perso, nullptr);
  EXPECT_TRUE(perso->HasLinkedFX(30));
  EXPECT_FALSE(perso->HasLinkedFX(31));
  // Index 1 is the scope given when the effects were loaded.
  EXPECT_EQ(e.m_FloatFX[1].FindById(30), nullptr);
  EXPECT_NE(e.m_FloatFX[1].FindById(31), nullptr);
  EXPECT_TRUE(world.effects[30].started);
}

TEST_F(AdvRestoreTest, AnArchiveCutShortEndsTheRestoreWithFalse) {
  SaveGame();
  std::string text = testsupport::ReadFileBytes(ArchivePath());
  const size_t at = text.find("\"AdvDoor\"");
  ASSERT_NE(at, std::string::npos);
  // The quoted name is 9 characters long, so 12 keeps it and 3 more bytes: found at 100, the file
  // ends after byte 111. Open still succeeds, and the cut shows only when Restore reads that far.
  std::ofstream(ArchivePath(), std::ios::binary) << text.substr(0, at + 12);
  CAEngine& e = Replay();
  ASSERT_TRUE(Open());
  EXPECT_FALSE(e.Restore());
}

}  // namespace
