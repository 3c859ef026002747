/*
 * Checks characters as the engine and the simulated world see them: loading, visibility and
 * collision flags, inventories, player control and effects. Most tests load character 5 of area 4
 * and compare the exact sequence of world calls, log text or notices that an operation leaves. The
 * recurring distinction is whether the character's area is current: if it is, a change reaches the
 * world at once, otherwise it is stored and applied when the character is loaded there.
 * WorldCalls() and Trace() also empty what they return, so a bare call to either discards the
 * output of the preparation steps.
 */
#include <gtest/gtest.h>

#include <string>

#include "AdvTestSupport.h"

namespace {

class PersoTest : public AdvTest {
 protected:
  void SetUp() override {
    // The sink captures this fixture, so TearDown() has to remove it before the fixture is
    // destroyed.
    CAEngine::SetConsoleSink([this](const char* text) { console += text; });
    Engine().m_nQuest = 1;
    Engine().m_nChapter = 3;
  }
  void TearDown() override { CAEngine::SetConsoleSink(nullptr); }
  // Character 5 of area 4, box 3, loaded while `area` is current.
  void Load5(uint32_t area) {
    // The area has to be entered first, because it decides whether loading also creates the entity
    // or only the record.
    world.EnterArea(area);
    ASSERT_TRUE(Engine().LoadPerso(1, 5, 3, 4, 11, 12, true, true, true));
  }
  std::string console;
};

TEST_F(PersoTest, LoadingInTheCurrentAreaMakesTheEntityAndLogsTheLoad) {
  Load5(4);
  // The entity is created first, then its flags are applied, and event 18 is sent last, once the
  // character is complete.
  EXPECT_EQ(WorldCalls(),
            (Calls{"LoadPerso(5, 3, 4, -1)", "Enable(5, true)", "Show(5, true)", "FindEntite(5)",
                   "EnableColliDec(5, true)", "EnableColliEnt(5, true)", "SendEvent(18, 5)"}));
  EXPECT_EQ(Trace(), "INFO: CAEgine::LoadPerso (1, 5, 3, 4, 11, 12, true, true, true)\n\r\n");
  // The first console line about the link appears only when the id is new; the refused second load
  // of character 5 below goes from "Debut" straight to "Fin".
  EXPECT_EQ(console,
            "Debut LoadPerso \nce lien n'existe pas encore \n"
            "le lieu est charg\xE9  on charge Cperso entite : 5 Box : 3\nFin LoadPerso \n");
  console.clear();
  // Another area: only the record; the same id at the same scope is refused.
  EXPECT_TRUE(Engine().LoadPerso(2, 6, 3, 7, 0, 0, false, false, false));
  EXPECT_FALSE(Engine().LoadPerso(1, 5, 3, 4, 0, 0, true, true, true));
  EXPECT_EQ(WorldCalls(), Calls{});
  EXPECT_EQ(console,
            "Debut LoadPerso \nce lien n'existe pas encore \nFin LoadPerso \n"
            "Debut LoadPerso \nFin LoadPerso \n");
  // The lookup needs both the id and the area: character 6 belongs to area 7, so asking for it in
  // area 4 gives null.
  EXPECT_EQ(Engine().GetPersoInArea(6, 7)->Scope(), 2);
  EXPECT_EQ(Engine().GetPersoInArea(6, 4), nullptr);
}

TEST_F(PersoTest, CharacterServicesWithTheAreaCurrentOrNot) {
  struct Case {
    const char* op;
    Calls current;  // the world calls with area 4 current and the entity loaded
  };
  // Rows with no calls change or read only the record, even with the entity loaded. "MoveToBox"
  // and "PersoReady" first ask the world whether the entity exists.
  const Case cases[] = {
      {"Show", {"Show(5, true)"}},
      {"Hide", {"Show(5, false)"}},
      {"ColliDec", {"EnableColliDec(5, false)"}},
      {"ColliEnt", {"EnableColliEnt(5, false)"}},
      {"ColliBox", {"EnableColliBox(5, true)"}},
      {"Enable", {"Enable(5, false)"}},
      {"MoveToBox", {"FindEntite(5)", "MoveEntiteToIPBox(5, 8, 1, 0)"}},
      {"SetAATarget", {}},
      {"PersoActive", {}},
      {"PersoReady", {"FindEntite(5)", "EntiteTargetting(5)"}},
  };
  // Ten operations run in both situations. With area 4 current the calls of the table are
  // expected; with area 7 current the same operation still returns true but leaves the entity
  // alone.
  for (bool current : {true, false}) {
    for (const Case& c : cases) {
      const std::string op = c.op;
      SCOPED_TRACE(op + (current ? " current" : " elsewhere"));
      // The engine is rebuilt for each operation so that a flag set by one does not leak into the
      // next. The world outlives the engine, so its entities have to be cleared separately.
      DestroyEngine();
      world.entities.clear();
      Load5(current ? 4 : 7);
      WorldCalls();
      auto run = [&](uint32_t id) {
        if (op == "Show") return Engine().ShowPerso(id);
        if (op == "Hide") return Engine().HidePerso(id);
        if (op == "ColliDec") return Engine().EnableColliDec(id, false);
        if (op == "ColliEnt") return Engine().EnableColliEnt(id, false);
        if (op == "ColliBox") return Engine().EnableColliBox(id, true);
        if (op == "Enable") return Engine().EnablePerso(id, false);
        if (op == "MoveToBox") return Engine().MoveToBox(id, 8);
        if (op == "SetAATarget") return Engine().SetAATarget(id, 9);
        if (op == "PersoActive") return Engine().PersoActive(id);
        return Engine().PersoReady(id);
      };
      EXPECT_TRUE(run(5));
      Calls expected = current ? c.current : Calls{};
      // These two look for the entity in either area; elsewhere the search finds nothing, so no
      // second call follows.
      if (!current && (op == "MoveToBox" || op == "PersoReady")) expected = {"FindEntite(5)"};
      EXPECT_EQ(WorldCalls(), expected);
      // No character has id 99, and each of the operations answers that with false.
      EXPECT_FALSE(run(99));
    }
  }
  // The stored flags.
  CPerso* perso = Engine().GetPerso(5);
  // The loop ended with area 7 current, so these changes reach only the record, and the
  // expectations below read stored values.
  Engine().HidePerso(5);
  Engine().EnableColliBox(5, true);
  Engine().SetAATarget(5, 9);
  Engine().MoveToBox(5, 8);
  EXPECT_EQ(perso->m_bVisible, 0);
  EXPECT_EQ(perso->m_bColliBox, 1);
  EXPECT_EQ(perso->m_nTargetBox, 9u);
  EXPECT_EQ(perso->m_nBox, 8u);

  // A loaded character that is aiming is not ready; one whose entity is not loaded always is.
  DestroyEngine();
  world.entities.clear();
  Load5(4);
  world.targetting.insert(5);
  EXPECT_FALSE(Engine().PersoReady(5));
  // Character 5 is still marked as aiming, but without an entity that mark no longer counts.
  world.entities.clear();
  EXPECT_TRUE(Engine().PersoReady(5));
}

TEST_F(PersoTest, AHiddenCharacterComesInHiddenAndTurnsToItsTarget) {
  // Area 7 is current, so hiding, targeting and box collision are only remembered here; the load
  // after entering area 4 has to bring them into the world.
  Load5(7);
  Engine().HidePerso(5);
  Engine().SetAATarget(5, 9);
  Engine().EnableColliBox(5, true);
  world.EnterArea(4);
  WorldCalls();
  CPerso* perso = Engine().GetPerso(5);
  ASSERT_TRUE(perso->Load(4));
  ASSERT_TRUE(perso->Update());
  // Load() and Update() together replay the stored state: Show gets false, the box collision is
  // switched on, and the turn towards box 9 comes just before the final event 18.
  EXPECT_EQ(WorldCalls(),
            (Calls{"LoadPerso(5, 3, 4, -1)", "Enable(5, true)", "Show(5, false)", "FindEntite(5)",
                   "EnableColliDec(5, true)", "EnableColliEnt(5, true)", "EnableColliBox(5, true)",
                   "OrienteEntiteVersBox(5, 9, 1, 30)", "SendEvent(18, 5)"}));
  // Cleared flags mean that the pending changes were applied, so the next Update() only looks the
  // entity up.
  EXPECT_EQ(perso->m_nUpdateFlags, 0);
  EXPECT_TRUE(perso->Update());  // nothing left to apply
  EXPECT_EQ(WorldCalls(), Calls{"FindEntite(5)"});
  EXPECT_TRUE(perso->OrienteToTarget());
  // An explicit turn passes 0 and 15 as its last arguments, where the turn made during Update()
  // passed 1 and 30.
  EXPECT_EQ(WorldCalls(), Calls{"OrienteEntiteVersBox(5, 9, 0, 15)"});
}

TEST_F(PersoTest, InventoriesKeepOneOfEachItemAndAnswerByPosition) {
  Load5(4);
  Trace();
  EXPECT_TRUE(Engine().AddInvent(5, 0));
  EXPECT_TRUE(Engine().AddItemInvent(5, 0, 21));
  // Adding an item already held succeeds without storing it again, so the count stays 1.
  EXPECT_TRUE(Engine().AddItemInvent(5, 0, 21));
  EXPECT_EQ(Engine().NbrItemsInvent(5, 0), 1);
  EXPECT_TRUE(Engine().AddItemInvent(5, 0, 22));
  struct Case {
    int32_t index, item;
  };
  // Positions are shifted by one: index -1 answers the first item and index 0 the second. With 21
  // and 22 held, index 1 is already past the end and gives -1, as does -2.
  for (Case c : {Case{-1, 21}, Case{0, 22}, Case{1, -1}, Case{5, -1}, Case{-2, -1}})
    EXPECT_EQ(Engine().GetItemInvent(5, 0, c.index), c.item) << c.index;
  EXPECT_TRUE(Engine().HasItemInvent(5, 0, 22));
  EXPECT_TRUE(Engine().RemItemInvent(5, 0, 22));
  EXPECT_TRUE(Engine().RemItemInvent(5, 0, 22));  // the inventory exists
  EXPECT_FALSE(Engine().HasItemInvent(5, 0, 22));
  EXPECT_EQ(Trace(), "");

  // Without the inventory: the Part's warnings and false, 0, 0.
  EXPECT_FALSE(Engine().AddItemInvent(5, 2, 21));
  EXPECT_FALSE(Engine().RemItemInvent(5, 2, 21));
  EXPECT_FALSE(Engine().HasItemInvent(5, 2, 21));
  EXPECT_EQ(Engine().NbrItemsInvent(5, 2), 0);
  // A missing inventory answers 0, whereas a position without an item, or a missing character,
  // answers -1.
  EXPECT_EQ(Engine().GetItemInvent(5, 2, -1), 0);
  // The literal is split after \xE9 because a hexadecimal escape takes as many hex digits as
  // follow, and the c of "chec" would be read as one of them.
  const std::string w =
      "** WARNING: \xE9"
      "chec CPerso[5]::";
  const std::string tail =
      "perso n'a pas l'inventaire sp\xE9"
      "cifi\xE9...\n\r\n";
  // One warning for each failed call, in call order, with the arguments printed as item first and
  // inventory second.
  EXPECT_EQ(Trace(), w + "AddItemInvent(21, 2): " + tail + w + "RemItemInvent(21, 2): " + tail + w +
                         "HasItemInvent(21, 2): " + tail + w + "NbrItemsInvent(2): " + tail + w +
                         "GetItemInvent(2, -1): " + tail);
  // A missing character: no stop, no warning.
  EXPECT_FALSE(Engine().HasInvent(99, 0));
  EXPECT_FALSE(Engine().HasItemInvent(99, 0, 21));
  EXPECT_EQ(Engine().NbrItemsInvent(99, 0), 0);
  EXPECT_EQ(Engine().GetItemInvent(99, 0, -1), -1);
  EXPECT_FALSE(Engine().AddItemInvent(99, 0, 21));
  EXPECT_EQ(Trace(), "");
}

TEST_F(PersoTest, PlayerItemsAndControlPostTheirNotices) {
  Load5(4);
  Engine().LoadPerso(1, 6, 3, 4, 0, 0, true, true, true);
  for (int32_t inventory : {0, 1, 2}) Engine().AddInvent(5, inventory);
  world.player = 5;

  // Of these calls only the one into inventory 0 posts a notice. Inventory 1 stores its item
  // silently, the call with true is silent too, and inventory 3 does not exist, so the call fails.
  EXPECT_TRUE(Engine().PutItemPlayer(1, 30, false));
  EXPECT_EQ(Engine().m_AddedItems.GetCount(), 0);
  EXPECT_TRUE(Engine().PutItemPlayer(0, 31, false));
  EXPECT_TRUE(Engine().PutItemPlayer(2, 32, true));
  EXPECT_FALSE(Engine().PutItemPlayer(3, 33, false));
  ASSERT_EQ(Engine().m_AddedItems.GetCount(), 1);
  auto* added = static_cast<CAEngineMsg*>(Engine().m_AddedItems.GetHead());
  EXPECT_EQ(added->m_nValue1, 31u);
  EXPECT_EQ(added->m_nValue2, 0u);
  EXPECT_EQ(added->m_nValue3, 0u);
  // Emptied so that the notices posted by the later change of control are counted from index 0.
  Engine().m_AddedItems.DeleteAll();

  // The result tells only that the inventory exists; the notice depends on an item really having
  // been removed.
  EXPECT_TRUE(Engine().RemItemPlayer(1, 99));  // nothing removed: no notice
  EXPECT_EQ(Engine().m_RemovedItems.GetCount(), 0);
  EXPECT_TRUE(Engine().RemItemPlayer(1, 30));
  ASSERT_EQ(Engine().m_RemovedItems.GetCount(), 1);
  auto* removed = static_cast<CAEngineMsg*>(Engine().m_RemovedItems.GetHead());
  EXPECT_EQ(removed->m_nValue1, 30u);
  // The second value is the inventory the item came from.
  EXPECT_EQ(removed->m_nValue2, 1u);

  EXPECT_TRUE(Engine().DelInvent(5, 1));
  EXPECT_FALSE(Engine().HasInvent(5, 1));
  EXPECT_FALSE(Engine().DelInvent(99, 1));

  // Character 6 takes over from 5, then 5 takes back with its items announced quietly.
  Engine().AddItemInvent(5, 0, 40);
  EXPECT_TRUE(Engine().ControlPerso(6));
  EXPECT_TRUE(Engine().ControlPerso(5));
  struct Notice {
    const CNodeList* list;
    uint32_t v1, v2, v3;
  };
  // The item notices follow the inventories and then the order of insertion: 31 and 40 from
  // inventory 0, then 32 from inventory 2. Inventory 1 was deleted above and adds nothing. The
  // third value is 1 here, where PutItemPlayer() posted 0.
  const Notice notices[] = {
      {&Engine().m_GeneralNotices, 5, 1, 0}, {&Engine().m_GeneralNotices, 6, 0, 0},
      {&Engine().m_GeneralNotices, 6, 0, 0}, {&Engine().m_AddedItems, 31, 0, 1},
      {&Engine().m_AddedItems, 40, 0, 1},    {&Engine().m_AddedItems, 32, 2, 1},
  };
  int32_t general = 0, items = 0;
  for (const Notice& n : notices) {
    // Each list has its own counter, so a row is matched against the next unread notice of the
    // list it names.
    const int32_t index = n.list == &Engine().m_GeneralNotices ? general++ : items++;
    auto* msg = static_cast<CAEngineMsg*>(n.list->GetAt(index));
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->m_nValue1, n.v1);
    EXPECT_EQ(msg->m_nValue2, n.v2);
    EXPECT_EQ(msg->m_nValue3, n.v3);
  }
  // The totals catch surplus notices, which the loop over the expected rows would not notice.
  EXPECT_EQ(Engine().m_GeneralNotices.GetCount(), 3);
  EXPECT_EQ(Engine().m_AddedItems.GetCount(), 3);
  EXPECT_FALSE(Engine().ControlPerso(99));
}

TEST_F(PersoTest, DisablingStopsTheStartedEffectsAndKeepsThemStopped) {
  Load5(4);
  EXPECT_TRUE(Engine().LoadVFX(1, 40, 5));
  EXPECT_TRUE(Engine().LoadVFXLink(1, 41, 5, "main_d", false));
  EXPECT_TRUE(Engine().StartVFX(40));
  EXPECT_TRUE(Engine().StartVFX(41));
  CPerso* perso = Engine().GetPerso(5);
  EXPECT_EQ(perso->m_bFXStarted, 1);
  WorldCalls();
  EXPECT_TRUE(Engine().EnablePerso(5, false));
  // Both started effects are stopped before the entity is disabled, the character's own effect 40
  // first and the linked effect 41 after it.
  EXPECT_EQ(WorldCalls(), (Calls{"StopVFX(40)", "StopVFX(41)", "Enable(5, false)"}));
  EXPECT_EQ(perso->m_bFXStarted, 0);
  // NextLinkedFX() goes on from a stored position, so the walk is rewound first. It fills the four
  // variables, whose starting values differ from the expected ones, and yields only effect 41,
  // since 40 is not a linked effect.
  perso->ResetLinkedFX();
  uint32_t effect = 0;
  const char* frame = nullptr;
  int32_t scope = 0;
  bool started = true;
  ASSERT_TRUE(perso->NextLinkedFX(effect, frame, scope, started));
  EXPECT_EQ(effect, 41u);
  EXPECT_STREQ(frame, "main_d");
  EXPECT_EQ(scope, 1);
  EXPECT_FALSE(started);
  EXPECT_FALSE(perso->NextLinkedFX(effect, frame, scope, started));
}

TEST_F(PersoTest, StopFindsOnlyCharactersOfTheCurrentAreaWhileStartFindsAny) {
  Load5(7);  // area 4 is not current
  EXPECT_TRUE(Engine().LoadVFXLink(1, 41, 5, "tete", false));
  // The link exists, but character 5 is not in the current area, so stopping does not find it;
  // starting the same effect succeeds. After area 4 is entered, stopping works too.
  EXPECT_FALSE(Engine().StopVFX(41));
  EXPECT_TRUE(Engine().StartVFX(41));
  EXPECT_FALSE(Engine().StartVFX(42));
  world.EnterArea(4);
  EXPECT_TRUE(Engine().StopVFX(41));
}

TEST_F(PersoTest, FloatingEffectsLinkAndUnlinkThroughTheirScopeLists) {
  Load5(4);
  ASSERT_TRUE(Engine().LoadVFXFloat(2, 50));
  WorldCalls();
  EXPECT_TRUE(Engine().LinkVFX(50, 5, "main_g"));
  EXPECT_EQ(WorldCalls(), (Calls{"FindEntite(5)", "MoveVFXToEntite(50, 5, \"main_g\", 1)"}));
  // The effect was loaded at scope 2 and leaves that scope's list once it is linked, which is why
  // a second link finds nothing to attach.
  EXPECT_EQ(Engine().m_FloatFX[2].GetCount(), 0);
  EXPECT_FALSE(Engine().LinkVFX(50, 5, "main_g"));  // no longer floating
  EXPECT_FALSE(Engine().LinkVFX(51, 99, "main_g"));

  EXPECT_TRUE(Engine().UnlinkVFX(50, 5));
  // Unlinking returns the effect to the list of its original scope, so its scope must be kept
  // while it is linked.
  EXPECT_EQ(Engine().m_FloatFX[2].GetCount(), 1);
  EXPECT_FALSE(Engine().UnlinkVFX(50, 5));

  // A refused link leaves the effect floating.
  world.refuse.insert("MoveVFXToEntite");
  // The world now fails the named call, and the effect must leave the floating list only after a
  // successful move, or it would be lost.
  EXPECT_FALSE(Engine().LinkVFX(50, 5, "main_g"));
  EXPECT_EQ(Engine().m_FloatFX[2].GetCount(), 1);
}

TEST_F(PersoTest, UnloadingReleasesTheEffectsAndTheEntity) {
  Load5(4);
  Engine().LoadVFX(1, 40, 5);
  Engine().LoadVFXLink(1, 41, 5, "tete", true);
  Trace();
  WorldCalls();
  EXPECT_TRUE(Engine().UnloadPerso(5));
  EXPECT_FALSE(Engine().UnloadPerso(5));
  // Effects go before the entity: the character's own effect 40, then the linked effect 41, and
  // the entity itself last.
  EXPECT_EQ(WorldCalls(),
            (Calls{"ReleaseVFX(40)", "FindEntite(5)", "ReleaseVFX(41)", "ReleaseEntite(0, 5)"}));
  EXPECT_EQ(Trace(), "INFO: CPerso[ 5 ]::~CPerso()\n\r\n");
  EXPECT_TRUE(world.effects.empty());
}

TEST_F(PersoTest, EffectStartsAndStopsWithTheirLogs) {
  Load5(4);
  CPerso* perso = Engine().GetPerso(5);
  WorldCalls();
  ASSERT_TRUE(perso->SetFX(40));
  // Indexing the map creates the entry, so the world already has an instance of 41; that makes
  // LinkFX() move it, whereas 42, unknown to the world, is loaded.
  world.effects[41];
  ASSERT_TRUE(perso->LinkFX(41, "tete", false));  // an instance already there is moved
  ASSERT_TRUE(perso->LinkFX(42, "main_g", true));
  EXPECT_EQ(WorldCalls(), (Calls{"FindEntite(5)", "LoadVFX(40, 5, 0)", "FindEntite(5)",
                                 "MoveVFXToEntite(41, 5, \"tete\", 1)", "FindEntite(5)",
                                 "LoadVFX(42, 5, \"main_g\", true)"}));
  Trace();
  struct Case {
    const char* op;
    uint32_t effect;
    bool own;
    const char* refuse;
    bool result;
    const char* warning;
  };
  // The rows run in order on the same character. A call refused by the world returns false for
  // both kinds of effect, but only the character's own effect 40 adds a warning. Effect 43 is not
  // attached at all, so it fails with a different warning and without any refusal.
  const Case cases[] = {
      {"Start", 40, true, "", true, ""},
      {"Start", 40, true, "StartVFX", false, "StartFX(40) : pb bas-niveau"},
      {"Stop", 40, true, "StopVFX", false, "StopFX(40) : pb bas-niveau"},
      {"Stop", 40, true, "", true, ""},
      {"Start", 41, false, "", true, ""},
      {"Start", 41, false, "StartVFX", false, ""},
      {"Stop", 41, false, "", true, ""},
      {"Start", 43, false, "", false, "StartFX(43) : fx inexistant"},
      {"Stop", 43, false, "", false, "StopFX(43) : fx inexistant"},
  };
  for (const Case& c : cases) {
    const std::string op = c.op;
    SCOPED_TRACE(op + " " + std::to_string(c.effect) + " " + c.refuse);
    world.refuse.clear();
    if (*c.refuse) world.refuse.insert(c.refuse);
    const bool result =
        op == "Start" ? perso->StartFX(c.effect, c.own) : perso->StopFX(c.effect, c.own);
    EXPECT_EQ(result, c.result);
    // The INFO line is expected in all the rows, failures included, because it is logged on entry
    // and names the kind of effect from the flag passed, even for the unknown 43.
    std::string expected = "INFO: CPerso[5]::" + op + "FX(" + std::to_string(c.effect) + ", " +
                           (c.own ? "true" : "false") + ") => effet " + (c.own ? "perso" : "auto") +
                           "\n\r\n";
    if (*c.warning)
      expected += std::string("** WARNING: \xE9") + "chec CPerso[5]::" + c.warning + "...\n\r\n";
    EXPECT_EQ(Trace(), expected);
  }
  // A started own effect whose instance finished is no longer started; the name follows the
  // entity's.
  world.refuse.clear();
  perso->StartFX(40, true);
  // The world changes both the effect and the name behind the character's back; SyncState() is
  // what copies them into the record.
  world.effects[40].done = true;
  world.names[5] = "Mara";
  perso->SyncState();
  EXPECT_EQ(perso->m_bFXStarted, 0);
  EXPECT_STREQ(perso->GetName(), "Mara");
  // An own effect not yet in the world is only marked.
  world.effects.erase(40);
  EXPECT_TRUE(perso->StartFX(40, true));
  EXPECT_EQ(perso->m_bFXStarted, 1);
}

}  // namespace
