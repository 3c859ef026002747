/*
 * Checks that game objects written into a save archive come back with their state. The fixture
 * leaves the archive open in the section Adv; a test saves live objects or writes blocks by hand,
 * then Reopen switches from writing to reading. The usual order from there is that NextObject
 * enters a block and gives its class and id, the object restores itself from the keys, and
 * SkipBlock leaves the block. A restore works on an object that already exists, as a replay would
 * leave it. CSaver and CRestore are used through static calls, so the open archive is shared state
 * that must be closed after a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../common/TraceCapture.h"
#include "AdvFakes.h"
#include "DiskFixture.h"
#include "ScriptedEvent.h"
#include "adventure/AdvDoor.h"
#include "adventure/AdvFX.h"
#include "adventure/AdvSound.h"
#include "adventure/EvtDial.h"
#include "adventure/LinkDecor.h"
#include "adventure/Perso.h"
#include "adventure/SrvEvt.h"
#include "adventure/SubDial.h"
#include "common/File.h"
#include "common/Restore.h"
#include "common/Saver.h"

namespace {

class SaveBlockTest : public DiskFixture {
 protected:
  void SetUp() override {
    DiskFixture::SetUp();
    CFile::ClearRoots();
    trace = std::make_unique<TraceCapture>("trace.txt", tmp / "overlay/c/trace.txt");
    CFile::AddRoot("C:\\GAME");
    Install("GAME/SAVES/USER03/readme.txt");
    // The 3 and the 7 come back in the path Reopen reads: USER03 and G07c.SAV.
    ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 7, nullptr, false));
    // The interpreter's section comes first in every save.
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 3);
    ASSERT_TRUE(CSaver::WriteSection("Adv"));
  }
  void TearDown() override {
    // A test may end before or after Reopen, or fail in between, so either archive can still be
    // open; left so, it would carry over into the next test through the static state.
    if (CSaver::IsOpen()) CSaver::Close();
    if (CRestore::IsOpen()) CRestore::Close();
    trace.reset();
    CFile::ClearRoots();
    DiskFixture::TearDown();
  }
  // Ends the archive, opens it for reading at the section, and gives its text.
  std::string Reopen() {
    // Non-fatal checks, because gtest's ASSERT macros need a function that returns void. After a
    // failure here the test still runs on.
    EXPECT_TRUE(CSaver::Close());
    EXPECT_TRUE(CRestore::Open("SAVES\\", 3, 7, false));
    EXPECT_TRUE(CRestore::FindSection("Adv", false));
    trace->Take();
    return testsupport::ReadFileBytes(
        (tmp.Path() / "overlay/c/GAME/SAVES/USER03/G07c.SAV").string());
  }

  CFakeAdvWorld world;
  CFakeAdvSound sound;
  std::unique_ptr<TraceCapture> trace;
};

// A block as the archive holds it: four blanks before the braces, eight before the keys.
std::string Block(const std::vector<std::string>& lines) {
  std::string text = "    {\r\n";
  for (const std::string& line : lines) text += "        " + line + "\r\n";
  return text + "    }\r\n";
}

TEST_F(SaveBlockTest, EveryLinkerWritesItsBlockAndReadsBackByBareKeys) {
  world.EnterArea(9);
  world.effects[30].stopped = true;
  CAdvDoor door(1, 12, 4, &world);
  door.Lock(true);
  // Opens the door in spite of its false argument and its lock: the block below holds Locked true
  // and Closed false.
  door.Open(false);
  CAdvFX fx(-1, 30, 4, 5, true, &world, &world);  // a signed scope shows as signed
  fx.m_bStart = 1;
  CLinkDecSnd decSound(0, 60, 4, &world);
  decSound.SetActive(false);
  CLinkObjDec object(2, 61, 7, &world);
  CLinkExitMod exit(1, 62, 4, &world);
  exit.SetActive(false);
  CAdvSound sound(0, nullptr, "bell", 70, 4, 5, true, &world);
  // The sound comes last and also answers true, though it adds no block.
  for (CLinker* linker : std::vector<CLinker*>{&door, &fx, &decSound, &object, &exit, &sound})
    EXPECT_TRUE(linker->Save());
  // The test set m_bStart only. Save itself took the stop from the world, where effect 30 is
  // marked as stopped, and wrote it as Stop true.
  EXPECT_EQ(fx.m_bStop, 1);
  EXPECT_EQ(fx.m_bDone, 0);

  const std::string text = Reopen();
  // The blanks after the keys are part of the archive's text and differ from block to block: Scope
  // is followed by one blank in a door and by none in an effect. The reads further down use the
  // bare name for both.
  const std::string blocks[] = {
      Block({"Class\t\t\"AdvDoor\"", "ID    \t\t12", "Scope \t\t1", "Area  \t\t4", "Locked\t\ttrue",
             "Closed\t\tfalse"}),
      Block({"Class\t\t\"AdvFX\"", "ID   \t\t30", "Scope\t\t-1", "Start \t\ttrue", "Stop  \t\ttrue",
             "Done  \t\tfalse"}),
      Block({"Class \t\t\"LinkDecSnd\"", "ID    \t\t60", "Scope \t\t0", "Area  \t\t4",
             "Active\t\tfalse"}),
      Block({"Class \t\t\"LinkObjDec\"", "ID    \t\t61", "Scope \t\t2", "Area  \t\t7",
             "Active\t\ttrue"}),
      Block({"Class \t\t\"LinkExitMod\"", "ID    \t\t62", "Scope \t\t1", "Area  \t\t4",
             "Active\t\tfalse"}),
  };
  std::string all;
  // Joined with one empty line between them, so the search also proves the order of the blocks and
  // that nothing else stands between them.
  for (const std::string& block : blocks) all += "\r\n" + block;
  EXPECT_NE(text.find(all), std::string::npos) << text;
  EXPECT_EQ(text.find("bell"), std::string::npos);  // sounds are not saved

  struct Key {
    const char* name;
    const char* format;
    uint32_t value;
  };
  struct Object {
    const char* className;
    uint32_t id;
    std::vector<Key> keys;
  };
  const Object objects[] = {
      {"AdvDoor",
       12,
       {{"Scope", "u", 1}, {"Area", "u", 4}, {"Locked", "b", 1}, {"Closed", "b", 0}}},
      {"AdvFX",
       30,
       {{"Scope", "d", uint32_t(-1)}, {"Start", "b", 1}, {"Stop", "b", 1}, {"Done", "b", 0}}},
      {"LinkDecSnd", 60, {{"Scope", "d", 0}, {"Area", "u", 4}, {"Active", "b", 0}}},
      {"LinkObjDec", 61, {{"Scope", "d", 2}, {"Area", "u", 7}, {"Active", "b", 1}}},
      {"LinkExitMod", 62, {{"Scope", "d", 1}, {"Area", "u", 4}, {"Active", "b", 0}}},
  };
  for (const Object& o : objects) {
    SCOPED_TRACE(o.className);
    CStrn className;
    uint32_t id = 0;
    ASSERT_TRUE(CRestore::NextObject(true, className, id));
    EXPECT_EQ(std::string(className), o.className);
    EXPECT_EQ(id, o.id);
    for (const Key& k : o.keys) {
      ParseValue v[1] = {};
      int32_t count = 0;
      ASSERT_TRUE(CRestore::ReadKey(k.name, k.format, v, count)) << k.name;
      EXPECT_EQ(v[0].n, k.value) << k.name;
    }
    EXPECT_TRUE(CRestore::SkipBlock());
  }
  CStrn className;
  uint32_t id = 0;
  // Five blocks were read and there is no sixth, so the sound left nothing behind, not even an
  // empty block.
  EXPECT_FALSE(CRestore::NextObject(true, className, id));
}

TEST_F(SaveBlockTest, AnEffectRestoresTheSavedStateOverTheReplayedOne) {
  // What the save says (-1: key missing), the start flag the replay left, and the outcome.
  struct Case {
    int start, stop, done;
    bool replayedStart;
    bool instance;
    const char* flags;  // start stop done after the restore
    bool changed;       // a change also clears pause and resume
    std::vector<std::string> calls;
  };
  // The rows follow two rules. A start left by the replay is stopped when the save holds Stop or
  // Done; an effect not started is started when the save holds Start without Done, even beside
  // Stop, as in the sixth row. Otherwise nothing changes, so 0 0 0 over a replayed start leaves 1
  // 0 0. Without an instance in the world the flags change the same way but no call is made.
  const Case cases[] = {
      {0, 1, 0, true, true, "0 1 1", true, {"StopVFX(100)"}},
      {1, 0, 1, true, true, "0 1 1", true, {"StopVFX(101)"}},
      {1, 1, 1, true, false, "0 1 1", true, {}},
      {1, 0, 0, true, true, "1 0 0", false, {}},
      {1, 0, 0, false, true, "1 0 0", true, {"StartVFX(104)"}},
      {1, 1, 0, false, true, "1 0 0", true, {"StartVFX(105)"}},
      {1, 0, 0, false, false, "1 0 0", true, {}},
      {1, 0, 1, false, true, "0 0 0", false, {}},
      {0, 0, 0, false, true, "0 0 0", false, {}},
      {0, 0, 0, true, true, "1 0 0", false, {}},
      {-1, -1, -1, true, true, "1 0 0", false, {}},
      {-1, -1, -1, false, true, "0 0 0", false, {}},
  };
  uint32_t id = 100;
  for (const Case& c : cases) {
    CSaver::BeginBlock();
    CSaver::WriteString("Class", "AdvFX");
    CSaver::WriteUInt("ID   ", id++);
    if (c.start >= 0) CSaver::WriteBool("Start ", c.start);
    if (c.stop >= 0) CSaver::WriteBool("Stop  ", c.stop);
    if (c.done >= 0) CSaver::WriteBool("Done  ", c.done);
    CSaver::EndBlock();
  }
  Reopen();
  id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(id);
    if (c.instance) world.effects[id];
    CAdvFX fx(1, id, 4, 5, true, &world, &world);
    fx.m_bStart = c.replayedStart;
    // Both start at 1 so that a change, which clears them, can be told from a restore that leaves
    // the effect alone.
    fx.m_bPause = fx.m_bResume = 1;
    CStrn className;
    uint32_t readId = 0;
    ASSERT_TRUE(CRestore::NextObject(true, className, readId));
    ASSERT_EQ(readId, id);
    world.Take();
    EXPECT_TRUE(fx.Restore());
    std::vector<std::string> calls;
    // Queries for the effect's existence are left out of the comparison, so how often Restore asks
    // is not fixed here.
    for (std::string& call : world.Take())
      if (call.rfind("VFXExists", 0) != 0) calls.push_back(call);
    EXPECT_EQ(calls, c.calls);
    const std::string flags = std::to_string(fx.m_bStart) + " " + std::to_string(fx.m_bStop) + " " +
                              std::to_string(fx.m_bDone);
    EXPECT_EQ(flags, c.flags);
    std::string expected = "INFO: CAdvFX[" + std::to_string(id) + "]::Restore()...\n\r\n";
    // One condition is enough for the three keys, since the rows leave out all of them or none.
    // Each missing key costs a warning, yet Restore still answers true.
    if (c.start < 0) {
      for (const char* key : {"Start", "Stop", "Done"})
        expected += "** WARNING: CAdvFX[" + std::to_string(id) + "]::Restore() : \xE9" +
                    "chec restauration '" + key + "'...\n\r\n";
    }
    EXPECT_EQ(trace->Take(), expected);
    EXPECT_EQ(fx.m_bPause, c.changed ? 0 : 1);
    EXPECT_EQ(fx.m_bResume, c.changed ? 0 : 1);
    EXPECT_TRUE(CRestore::SkipBlock());
    world.effects.clear();
    ++id;
  }
}

TEST_F(SaveBlockTest, AStopOrStartRefusedByTheWorldIsTheRestoresAnswer) {
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "AdvFX");
  CSaver::WriteUInt("ID   ", 30);
  CSaver::WriteBool("Start ", true);
  CSaver::WriteBool("Stop  ", true);
  CSaver::WriteBool("Done  ", false);
  CSaver::EndBlock();
  Reopen();
  world.effects[30];
  // The save holds Stop over a replayed start, so Restore has to call StopVFX, which the world now
  // refuses.
  world.refuse.insert("StopVFX");
  CAdvFX fx(1, 30, 4, 5, true, &world, &world);
  fx.m_bStart = 1;
  CStrn className;
  uint32_t id = 0;
  ASSERT_TRUE(CRestore::NextObject(true, className, id));
  EXPECT_FALSE(fx.Restore());
  // The flag follows the save even though the world refused; the return value is what tells of the
  // failure.
  EXPECT_EQ(fx.m_bStop, 1);
}

TEST_F(SaveBlockTest, ACharacterBlockRestoresIntoTheReplayedCharacter) {
  world.effects[40];
  world.effects[41];
  CPerso saved(1, 5, 4, 3, 0, 0, true, true, true, &world);
  saved.m_nConfTrigger = 7;
  saved.AddInvent(0);
  saved.GetInvent(0)->AddItem(21);
  saved.GetInvent(0)->AddItem(22);
  // The replayed character further down has no inventory 3, so item 23 is saved but finds no place
  // on restore.
  saved.AddInvent(3);
  saved.GetInvent(3)->AddItem(23);
  ASSERT_TRUE(saved.SetFX(40));
  ASSERT_TRUE(saved.StartFX(40, true));
  ASSERT_TRUE(saved.LinkFX(41, "main_d", true));
  ASSERT_TRUE(saved.Save());
  // A block whose linked effect names no floating list.
  CSaver::BeginBlock();
  CSaver::WriteString("Class    ", "Perso");
  CSaver::WriteUInt("ID       ", 6);
  CSaver::BeginBlock();
  CSaver::WriteString("Class  ", "FX");
  CSaver::WriteInt("ID     ", 42);
  CSaver::WriteString("Frame  ", "tete");
  CSaver::WriteInt("Scope  ", 5);
  CSaver::WriteBool("Started", true);
  CSaver::EndBlock();
  CSaver::EndBlock();

  const std::string text = Reopen();
  // The blanks in front show the nesting: eight for the character's keys, twelve for its
  // inventories and effects, sixteen for the items of an inventory.
  for (const char* line : {"        Class    \t\t\"Perso\"\r\n", "        ID       \t\t5\r\n",
                           "        Scope    \t\t1\r\n", "        Area     \t\t4\r\n",
                           "        ConfTrig \t\t7\r\n", "            Class\t\t\"Inventaire\"\r\n",
                           "            ID\t\t3\r\n", "                Class\t\t\"Node\"\r\n",
                           "                ID   \t\t23\r\n", "            Class  \t\t\"FX\"\r\n",
                           "            ID     \t\t41\r\n", "            Frame  \t\t\"main_d\"\r\n",
                           "            Scope  \t\t1\r\n", "            Started\t\ttrue\r\n",
                           "            Class  \t\t\"FXP\"\r\n", "            ID     \t\t40\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;

  // The replay re-created the character with inventory 0 only.
  CPerso replayed(1, 5, 4, 3, 0, 0, true, true, true, &world);
  replayed.AddInvent(0);
  // Item 99 is in the replay but not in the save. It must be gone afterwards, because the restored
  // list replaces the old one instead of adding to it.
  replayed.GetInvent(0)->AddItem(99);
  CStrn className;
  uint32_t id = 0;
  ASSERT_TRUE(CRestore::NextObject(true, className, id));
  EXPECT_EQ(std::string(className), "Perso");
  EXPECT_TRUE(replayed.Restore());
  EXPECT_EQ(replayed.m_nConfTrigger, 7);
  CInventory* inventory = replayed.GetInvent(0);
  ASSERT_EQ(inventory->m_Items.GetCount(), 2);
  EXPECT_EQ(inventory->m_Items.GetHead()->m_nId, 21);
  EXPECT_EQ(inventory->m_Items.GetTail()->m_nId, 22);
  // The restore fills an inventory that exists but does not create a missing one: number 3 is
  // skipped with a warning and Restore still succeeds.
  EXPECT_EQ(replayed.GetInvent(3), nullptr);
  EXPECT_EQ(replayed.m_nFX, 40u);
  EXPECT_EQ(replayed.m_bFXStarted, 1);
  // The character's own effect is already set by Restore. Linked ones are handed out afterwards:
  // the caller rewinds the list here, then takes them one at a time until the answer is false.
  replayed.ResetRestoredFX();
  uint32_t effect = 0;
  const char* frame = nullptr;
  int32_t scope = 0;
  bool started = false;
  ASSERT_TRUE(replayed.NextRestoredFX(effect, frame, scope, started));
  EXPECT_EQ(effect, 41u);
  EXPECT_STREQ(frame, "main_d");
  EXPECT_EQ(scope, 1);
  EXPECT_TRUE(started);
  EXPECT_FALSE(replayed.NextRestoredFX(effect, frame, scope, started));
  EXPECT_EQ(trace->Take(),
            "INFO: CPerso[5]::Restore()...\n\r\n"
            "INFO: CPerso[5]::Restore() : restauration item 0/21\n\r\n"
            "INFO: CPerso[5]::Restore() : restauration item 0/22\n\r\n"
            "** WARNING: CPerso[5]::Restore() : \xE9"
            "chec restauration inventaire #3...\n\r\n"
            "INFO: CPerso[5]::SetFX(40)\n\r\n");
  // The caller's skip ends the character's block: the next one follows.
  EXPECT_TRUE(CRestore::SkipBlock());
  CPerso other(1, 6, 4, 3, 0, 0, true, true, true, &world);
  ASSERT_TRUE(CRestore::NextObject(true, className, id));
  EXPECT_EQ(id, 6u);
  EXPECT_TRUE(other.Restore());
  other.ResetRestoredFX();
  // The scope 5 is refused with a trace line and its effect left out, while Restore as a whole
  // still answered true.
  EXPECT_FALSE(other.NextRestoredFX(effect, frame, scope, started));
  EXPECT_NE(trace->Take().find("FX #42 : port\xE9"
                               "e 5 invalide"),
            std::string::npos);
}

}  // namespace

namespace {

TEST_F(SaveBlockTest, EventServerBlockRoundTripsEventStates) {
  CNodeList queue;
  {
    CSrvEvt server(world, sound, queue);
    server.m_nQuest = 1;
    server.m_nChapter = 3;
    server.ChangeLieu(4);
    CEventDesc d;
    d.id = 21;
    d.area = 4;
    auto* e = new ScriptedEvent(world, d);
    e->m_nStatus = 15;
    e->m_nCount = 2;
    ASSERT_TRUE(server.Register(e, 50, interp::kUndefined, 0, 0));
    d.id = 22;
    d.enabled = false;
    ASSERT_TRUE(server.Register(new ScriptedEvent(world, d), 50, interp::kUndefined, 0, 0));
    ASSERT_TRUE(server.Save());
  }
  const std::string text = Reopen();
  for (const char* line : {"Class\t\t\"SrvEvt\"", "Quest\t\t1", "Chapt\t\t3", "Area\t\t4",
                           "Class \t\t\"Event\"", "ID    \t\t21", "Status\t\t15", "Count \t\t2",
                           "Active\t\ttrue", "ID    \t\t22", "Active\t\tfalse"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

  // The chapter's compile re-creates the events (22 is missing this time), then the restore.
  CSrvEvt server(world, sound, queue);
  CEventDesc d;
  d.id = 21;
  d.area = 9;
  auto* e = new ScriptedEvent(world, d);
  ASSERT_TRUE(server.Register(e, 50, interp::kUndefined, 0, 0));
  CStrn className;
  uint32_t id = 0;
  ASSERT_TRUE(CRestore::NextObject(false, className, id));
  EXPECT_EQ(std::string(className), "SrvEvt");
  EXPECT_TRUE(server.Restore());
  // Comes from the save: ChangeLieu was not called on this server.
  EXPECT_EQ(server.m_nArea, 4u);
  EXPECT_EQ(e->m_nStatus, 15);
  EXPECT_EQ(e->GetCount(), 2u);
  EXPECT_TRUE(e->IsEnabled());
  // Event 22 is in the save but not on the server. It costs a warning and is passed over, and
  // neither event 21 nor the result of Restore suffers.
  EXPECT_EQ(trace->Take(),
            "INFO: CSrvEvt::Restore()...\n\r\n"
            "INFO: CEvent[21]::Restore()...\n\r\n"
            "** WARNING: \xE9"
            "chec CSrvEvt::Restore() : evt #22 inexistant...\n\r\n");
  queue.DeleteAll();
}

}  // namespace

namespace {

// A conversation with a greeting 1 and a closing line 9, filed with its zone on character 33.
CEvtDial* AddDial(CSrvEvt& server, CFakeAdvWorld& world, uint32_t id, bool enabled) {
  CEventDesc d;
  d.id = id;
  d.area = 4;
  d.enabled = enabled;
  auto* dial = new CEvtDial(world, d, 33, true);
  // Each sub-dialogue is filed under its type, so a later Find needs the type and the number:
  // kStand with 1, kFin with 9.
  for (auto [sub, type] :
       {std::pair<uint32_t, int32_t>{1, CSubDial::kStand}, {9, CSubDial::kFin}}) {
    CNodeList none;
    dial->SubDials(type).Insert(
        new CSDStand(world, sub, type, 33, none, "", 0, interp::kUndefined, -1, -1, false, true));
  }
  EXPECT_TRUE(server.Register(dial, 50, interp::kUndefined, 33, 0));
  return dial;
}

TEST_F(SaveBlockTest, AConversationRestoresItsSubDialoguesAndStartsOverFromTheApproach) {
  struct Row {
    uint32_t id;
    int32_t status;
    bool enabled;
    int32_t restored;
  };
  // Status 1 and 4 go back to 2, 0 and 5 stay, and the disabled conversations end at 0 although 3
  // and 2 were saved.
  const Row rows[] = {{21, 1, true, 2}, {22, 3, false, 0}, {23, 4, true, 2},
                      {24, 5, true, 5}, {25, 2, false, 0}, {26, 0, true, 0}};
  CNodeList queue;
  {
    CSrvEvt server(world, sound, queue);
    server.ChangeLieu(4);
    for (const Row& r : rows) {
      CEvtDial* dial = AddDial(server, world, r.id, r.enabled);
      dial->m_nStatus = r.status;
      dial->m_nMode = 3;
      dial->m_nSub = 9;
      dial->m_bOnce = 1;
      auto* greeting = dial->Find(CSubDial::kStand, 1);
      greeting->SetActive(false);
      greeting->m_nStatus = CSubDial::kFinished;
      greeting->m_bOnce = 1;
      greeting->m_nCount = 2;
      dial->Find(CSubDial::kFin, 9)->m_bFirstEc = 1;
    }
    ASSERT_TRUE(server.Save());
  }
  const std::string text = Reopen();
  for (const char* line : {"Class\t\t\"EvtDial\"", "Mode \t\t3", "Sub  \t\t9",
                           "Class  \t\t\"SubDial\"", "Count  \t\t2", "FirstEc\t\ttrue"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

  CSrvEvt server(world, sound, queue);
  server.ChangeLieu(4);
  std::vector<CEvtDial*> dials;
  for (const Row& r : rows) dials.push_back(AddDial(server, world, r.id, r.enabled));
  world.Take();
  CStrn className;
  uint32_t id = 0;
  ASSERT_TRUE(CRestore::NextObject(false, className, id));
  EXPECT_TRUE(server.Restore());
  for (size_t i = 0; i < dials.size(); ++i) {
    SCOPED_TRACE(rows[i].id);
    CEvtDial* dial = dials[i];
    EXPECT_EQ(dial->m_nStatus, rows[i].restored);
    // Mode and sub-dialogue are restored as saved in each row, even where the status goes back.
    EXPECT_EQ(dial->m_nMode, 3);
    EXPECT_EQ(dial->m_nSub, 9u);
    auto* greeting = dial->Find(CSubDial::kStand, 1);
    EXPECT_FALSE(greeting->IsActive());
    EXPECT_EQ(greeting->m_nStatus, CSubDial::kFinished);
    EXPECT_EQ(greeting->m_nCount, 2u);
    EXPECT_TRUE(greeting->IsOnce());
    EXPECT_EQ(dial->Find(CSubDial::kFin, 9)->m_bFirstEc, 1);
  }
  // The interlocutors of the conversations taken back to the approach stand still.
  const std::vector<std::string> calls = world.Take();
  // Two, for rows 21 and 23, the ones whose status was taken back to 2. The character is 33 in all
  // rows, so the calls can be counted but not told apart.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "PurgeEvtQueue(33)"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetEntiteState(33, \"pause\")"), 2);
  queue.DeleteAll();
}

TEST_F(SaveBlockTest, ADamagedConversationBlockWarnsAndSkips) {
  CNodeList queue;
  CSrvEvt server(world, sound, queue);
  server.ChangeLieu(4);
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "EvtDial");
  CSaver::WriteUInt("Mode", 9);
  CSaver::WriteUInt("Sub", 1);
  // Three sub-dialogues follow, each unusable in its own way: 1 exists but is given type 8, 4 has
  // no type, and 5 has a type but is not in the conversation.
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "SubDial");
  CSaver::WriteUInt("ID", 1);
  CSaver::WriteUInt("Type", 8);
  CSaver::EndBlock();
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "SubDial");
  CSaver::WriteUInt("ID", 4);
  CSaver::EndBlock();
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "SubDial");
  CSaver::WriteUInt("ID", 5);
  CSaver::WriteUInt("Type", 0);
  CSaver::EndBlock();
  CSaver::EndBlock();
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "Other");
  CSaver::EndBlock();
  Reopen();
  CEvtDial* dial = AddDial(server, world, 21, true);
  // A value other than the archive's 9, to show that a mode out of range leaves the old one in
  // place.
  dial->m_nMode = 2;
  // Called without NextObject, so it enters the block and checks the class itself. The missing
  // Gone and the three bad sub-dialogues each cost a warning but do not make it fail.
  EXPECT_TRUE(dial->RestoreEvent());
  EXPECT_EQ(dial->m_nMode, 2);  // kept
  EXPECT_EQ(dial->m_nSub, 1u);
  const std::string log = trace->Take();
  for (const char* line : {"CEvtDial[21]::RestoreEvent() : 'Mode' 9 hors limites",
                           "\xE9"
                           "chec restauration 'Gone'",
                           "subdial #1 : type 8 hors limites", "subdial #4 : pas de type",
                           "subdial #5 : subdial inexistant"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // The next block is not a conversation's.
  EXPECT_FALSE(dial->RestoreEvent());
  // No SkipBlock came in between: the first call left its block behind, so the second one met the
  // block of class Other and refused it.
  EXPECT_NE(trace->Take().find("\xE9"
                               "chec CEvtDial[21]::RestoreEvent() : archive corrompue"),
            std::string::npos);
  queue.DeleteAll();
}

}  // namespace
