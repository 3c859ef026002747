// Entities: construction, enabling, typing by class name, state callbacks and attachments.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FakeWorldServices.h"
#include "TestSupport.h"
#include "TraceCapture.h"
#include "common/EntityCallback.h"
#include "world/Automate.h"
#include "world/Entity.h"
#include "world/EntityDecor.h"
#include "world/Objet.h"

namespace {

const int32_t kEntityGrey[3] = {64, 64, 64};
const int32_t kLight[3] = {200, 200, 200};

// Records each call in a shared log, tagged by its id.
class RecordingCallback : public CEntityCallbackNode {
 public:
  // Tests that pass no list get a callback whose destruction leaves no record; the list, when
  // given, has to outlive the callback.
  RecordingCallback(const char* state, int32_t id, int32_t priority, bool onEntry,
                    std::vector<int>* destroyed = nullptr)
      : CEntityCallbackNode(state, id, priority, nullptr, 0, false, onEntry),
        m_destroyed(destroyed) {}
  // Destruction is what the tests observe: the pushed id tells which node was deleted and in what
  // order. The base part still exists while this body runs, so m_nId can be read.
  ~RecordingCallback() override {
    if (m_destroyed) m_destroyed->push_back(m_nId);
  }
  bool Call(int32_t, const char*, void*) override { return true; }
  std::vector<int>* m_destroyed;
};

// Boxes by id, each in its own module; records the queries.
class FakeDecor : public IEntityDecor {
 public:
  // The id alone decides the answer, so a query with module -1 still finds box 7. Misses are
  // logged too, and the pointer is to a member, so the decor must outlive its use.
  CGFrameNode* GetPosBox(uint32_t id, int32_t module) override {
    queries.push_back("pos " + std::to_string(id) + " " + std::to_string(module));
    return id == 7 ? &box : nullptr;
  }
  CGFrameNode* GetInBox(uint32_t id, int32_t module) override {
    queries.push_back("in " + std::to_string(id) + " " + std::to_string(module));
    return nullptr;
  }
  // With the positions used below, a box at x = 100 is shaded and a spawn at x = 1 is not; the
  // module plays no part.
  bool Shaded(const CVector& position, int32_t) override { return position.x > 50.0f; }
  // For a module other than 6 the frame and factor stay untouched.
  bool ShadowFrame(int32_t module, CFrame& frame, float& factor) override {
    if (module != 6) return false;
    frame = floor;
    factor = 0.5f;
    return true;
  }
  // The query is logged before the answer is chosen, so a module without collision shows up in
  // colQueries as well.
  IColModule* GetColBase(int32_t module) override {
    colQueries.push_back(module);
    return module == 6 ? &col : nullptr;
  }
  CFrame floor;
  FakeColModule col;
  std::vector<int32_t> colQueries;
  // The last argument, 6, is the module that an entity moved into this box ends up in.
  CGFrameNode box{"B07", 7, 0, 6};
  std::vector<std::string> queries;
};

std::vector<int> Ids(const CNodeList& list) {
  std::vector<int> ids;
  for (CNode* n = list.GetHead(); n; n = n->GetNext()) ids.push_back(n->m_nId);
  return ids;
}

// Builds a fresh type, folder and trace for each test, so mesh elements added to the type in one
// test don't reach the next. Entities are given the address of this type and are deleted by the
// test body, before the fixture goes.
class EntityTest : public ::testing::Test {
 protected:
  EntityTest() : trace(dir), type("type", 3) {}
  // Takes a decor and a spawn at (1, 2, 3), for tests where boxes, shade or placement matter. The
  // entity starts in module 0 and area 4.
  CEntite* Make(const char* name, int32_t id, IEntityDecor* decor) {
    CFrame spawn;
    spawn.SetPosition(RootFrame, CVector(1, 2, 3));
    return new CEntite(decor, name, "objet_int", id, &type, nullptr, 4, 0, spawn, 100, 0.0f, 0.0f,
                       0.0f, -1, 0, 0, kEntityGrey, kLight);
  }
  // Has no decor and a default spawn frame. A literal 0 as third argument picks this overload,
  // because int is an exact match while the decor pointer would need a conversion.
  CEntite* Make(const char* name, int32_t id, int32_t module = 0, const char* cls = "objet_int",
                float first = 0.0f, float second = 0.0f) {
    CFrame spawn;
    return new CEntite(nullptr, name, cls, id, &type, nullptr, 4, module, spawn, 100, 0.0f, first,
                       second, -1, 0, 0, kEntityGrey, kLight);
  }
  // Must stay declared before trace: members are built in declaration order and trace is
  // constructed from dir.
  testsupport::TempDir dir;
  TraceCapture trace;
  CGAnimType type;
};

TEST_F(EntityTest, ConstructionDefaultsAndInactiveModule) {
  // Module -1 is what makes the entity start inactive, and that start goes through Enable(false),
  // hence the log line.
  CEntite* idle = Make("garde", 12, -1, "per_garde");
  EXPECT_FALSE(idle->m_bActive);
  EXPECT_EQ(trace.Take(),
            "INFO: CEntite[garde]::Enable(false): entit\xE9 #12 devient inactive...\n\r\n");
  EXPECT_EQ(idle->GetFrame(), &idle->m_MeshFrame);
  EXPECT_NE(idle->GetFrame(), &idle->m_Frame);
  // No angle in the database: the type's rates.
  EXPECT_EQ(idle->m_fFirstTurnRate, 1.5707964f);
  EXPECT_EQ(idle->m_fSecondTurnRate, 0.52359881f);
  EXPECT_EQ(idle->m_nVFX, -1);
  EXPECT_TRUE(idle->m_bHighlight[1]);
  EXPECT_FALSE(idle->m_bHighlight[0]);
  delete idle;

  // A rate above zero is taken from the arguments in degrees, while the negative one is ignored
  // and the type's rate stands.
  CEntite* busy = Make("garde2", 13, 2, "per_garde", 90.0f, -5.0f);
  EXPECT_TRUE(busy->m_bActive);
  EXPECT_EQ(trace.Take(), "");
  // 90 degrees times π times 1/180 gives about 1.5708. The comparison is exact, so the factors are
  // written out instead of a rounded result.
  EXPECT_EQ(busy->m_fFirstTurnRate, 90.0f * 3.1415927f * 0.0055555557f);
  EXPECT_EQ(busy->m_fSecondTurnRate, 0.52359881f);
  delete busy;
}

TEST_F(EntityTest, TypeFromNameTable) {
  // A prefix is enough to match, as "objet_int_cle" and "doorA" show. "Per_garde" differs from the
  // first row by its capital and falls to 0x8000 like the empty name, so case counts.
  struct Case {
    const char* cls;
    int32_t type;
    bool hero;
  } cases[] = {
      {"per_garde", 8, false},  {"acc_arc", 16, false},         {"objet_int_cle", 32, false},
      {"objet_per", 64, false}, {"objet_dec_vase", 128, false}, {"doorA", 2048, false},
      {"wen", 256, true},       {"Per_garde", 0x8000, false},   {"", 0x8000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls);
    CEntite* e = Make("e", 1, 0, c.cls);
    EXPECT_EQ(e->m_nObjType, c.type);
    EXPECT_EQ(e->m_bHero, c.hero);
    delete e;
  }
  // A window element anywhere in the type's elements wins over the class name.
  type.m_MeshSet.AddElement("corps", nullptr, CVector(), CQuaternion(), 1.0f);
  // Added second, so that a check of just the first element would miss it.
  type.m_MeshSet.AddElement("winCadre", nullptr, CVector(), CQuaternion(), 1.0f);
  // By its class name alone this would be a door, 2048 as in the table above.
  CEntite* window = Make("fenetre", 2, 0, "door7");
  EXPECT_EQ(window->m_nObjType, 1024);
  delete window;
}

TEST_F(EntityTest, CallbacksKeepDescendingPriorityAndRefuseWithTheirTexts) {
  CEntite* e = Make("garde", 5);
  // Without an automaton the state callbacks are refused.
  RecordingCallback early("pause", 1, 0, false);
  EXPECT_FALSE(e->RegisterCallback(&early));
  // The literal is split after \xE9 because a hex escape swallows every hex digit that follows,
  // and the c of "chec" is one.
  EXPECT_EQ(trace.Take(),
            "** WARNING: \xE9"
            "chec CEntite[ garde ]::RegisterCallback () : entit\xE9 n'a pas "
            "d'automate...\n\r\n");
  EXPECT_FALSE(e->RegisterGotoCallback(&early));
  EXPECT_EQ(trace.Take(),
            "** WARNING: \xE9"
            "chec CEntite[ garde ]::RegisterGotoCallback () : entit\xE9 n'a pas "
            "d'automate...\n\r\n");

  e->m_pAutomaton = new CAutomate("a", "", nullptr, 0);
  // Indexing is enough to create the state, and registration needs the name to be there.
  e->m_pAutomaton->m_States["pause"];
  e->m_pAutomaton->m_States["marche"];

  std::vector<int> destroyed;
  EXPECT_TRUE(e->RegisterCallback(new RecordingCallback("pause", 1, 5, false, &destroyed)));
  EXPECT_TRUE(e->RegisterCallback(new RecordingCallback("marche", 2, 7, false, &destroyed)));
  EXPECT_TRUE(e->RegisterCallback(new RecordingCallback("pause", 3, 5, false, &destroyed)));
  EXPECT_TRUE(e->RegisterCallback(new RecordingCallback("marche", 4, 9, true, &destroyed)));
  // Priorities arrive as 5, 7, 5: id 2 goes ahead of id 1, and id 3 lands behind id 1 because
  // equals keep their order of arrival. Id 4 has the highest priority but is absent, since its
  // entry flag sends it to the other list.
  EXPECT_EQ(Ids(e->m_EndCallbacks), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(Ids(e->m_EntryCallbacks), (std::vector<int>{4}));

  // Id 4 is only among the entry callbacks: found there and destroyed.
  EXPECT_TRUE(e->UnregisterCallback(4));
  EXPECT_EQ(destroyed, (std::vector<int>{4}));
  EXPECT_TRUE(e->m_EntryCallbacks.GetCount() == 0);

  // Id 77 was never registered, so each function must fail and name itself in its warning. The
  // table holds member pointers to run the same check on all three.
  struct Refusal {
    bool (CEntite::*call)(int32_t);
    const char* text;
  } refusals[] = {
      {&CEntite::UnregisterCallback,
       "** WARNING: \xE9"
       "chec CEntite[ garde ]::UnregisterCallback (77) : callback inexistant...\n\r\n"},
      {&CEntite::UnregisterSyncCallback,
       "** WARNING: \xE9"
       "chec CEntite[ garde ]::UnregisterSyncCallback (77) : callback "
       "inexistant...\n\r\n"},
      {&CEntite::UnregisterGotoCallback,
       "** WARNING: \xE9"
       "chec CEntite[ garde ]::UnregisterGotoCallback (77) : callback "
       "inexistant...\n\r\n"},
  };
  for (const auto& r : refusals) {
    EXPECT_FALSE((e->*r.call)(77));
    EXPECT_EQ(trace.Take(), r.text);
  }
  // The log of destroyed ids is declared outside the entity, so it can still be read after this
  // delete; ids 1, 2 and 3 join the 4 already there.
  delete e;
  // The entity owned the rest.
  EXPECT_EQ(destroyed.size(), 4u);
}

TEST_F(EntityTest, UnknownStateIsRefusedCaseSensitively) {
  CEntite* e = Make("garde", 5);
  // With an automaton present the refusal comes from the state lookup, which has a different text
  // from the missing automaton's.
  e->m_pAutomaton = new CAutomate("a", "", nullptr, 0);
  e->m_pAutomaton->m_States["pause"];
  RecordingCallback wrongCase("Pause", 9, 0, false);
  EXPECT_FALSE(e->RegisterCallback(&wrongCase));
  EXPECT_EQ(trace.Take(),
            "** WARNING: \xE9"
            "chec CEntite[ garde ]::RegisterCallback (), \xE9tat 'Pause' n'existe "
            "pas...\n\r\n");
  delete e;
}

TEST_F(EntityTest, AttachmentsReplaceOrientAndFollowTheHolder) {
  CEntite* holder = Make("heros", 1, 3, "wen");
  CEntite* sword = Make("epee", 615, 0);
  CEntite* bow = Make("arc", 42, 0);
  // Take also empties the trace, so later comparisons start without the lines logged during
  // construction.
  trace.Take();

  EXPECT_TRUE(holder->AttachAccess(sword, 1));
  EXPECT_EQ(sword->m_pHolder, holder);
  // Attaching moves the sword from its own module 0 into the holder's module 3.
  EXPECT_EQ(sword->m_nMod, 3);
  EXPECT_EQ(sword->m_nArea, 4);
  EXPECT_FALSE(sword->m_bColDec);
  // 615 keeps the slot's orientation.
  CQuaternion q;
  // The rotation is read relative to the slot's frame, so no rotation means w = 1. The absolute
  // value is needed because q and -q are the same rotation.
  sword->m_pReference->GetRotation(q, holder->m_pAttach[1]);
  EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-6f);

  // A second entity in the same slot detaches the first.
  trace.Take();
  EXPECT_TRUE(holder->AttachAccess(bow, 1));
  // One call does both the detach and the attach, so the log holds several lines; these two are
  // looked for one by one, without checking their order.
  std::string log = trace.Take();
  EXPECT_NE(log.find("INFO: CEntite[heros]::DetachAccess (1)...\n\r\n"), std::string::npos);
  EXPECT_NE(log.find("INFO: CEntite[heros]::AttachAccess (\"arc\") : OK\n\r\n"), std::string::npos);
  EXPECT_EQ(sword->m_pHolder, nullptr);
  EXPECT_FALSE(sword->m_bActive);
  // A detached entity goes back under the root frame instead of staying tied to the slot.
  EXPECT_EQ(sword->m_pReference->Parent(), RootFrame);
  // Other ids are turned -π/2 about X.
  bow->m_pReference->GetRotation(q, holder->m_pAttach[1]);
  // A turn by angle a about X has x = sin(a/2) and w = cos(a/2); for -90 degrees that is -0.7071
  // and 0.7071.
  EXPECT_NEAR(q.x, -std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-5f);

  // Starts at a value that is no slot, so the 1 below proves the call wrote it.
  int32_t slot = -1;
  EXPECT_TRUE(holder->AccessLinkType(bow, slot));
  EXPECT_EQ(slot, 1);
  EXPECT_FALSE(holder->AccessLinkType(sword, slot));
  EXPECT_EQ(trace.Take(), "** WARNING: CEntite[ heros ]::AccessLinkType ('epee') failed...\n\r\n");
  EXPECT_FALSE(holder->DetachAccess(4));
  EXPECT_EQ(trace.Take(), "** WARNING: CEntite[ heros ]::DetachAccess (4) failed...\n\r\n");

  // Disabling the holder reaches its slots first.
  holder->Enable(false);
  EXPECT_EQ(trace.Take(),
            "INFO: CEntite[arc]::Enable(false): entit\xE9 #42 devient inactive...\n\r\n"
            "INFO: CEntite[heros]::Enable(false): entit\xE9 #1 devient inactive...\n\r\n");

  // Deleting the held entity empties its holder's slot.
  delete bow;
  EXPECT_EQ(holder->m_pAttached[1], nullptr);
  // Deleting a holder detaches what it holds.
  holder->AttachAccess(sword, 2);
  // Slots don't own their entities: the sword survives, inactive and without a holder, and the
  // test still has to delete it.
  delete holder;
  EXPECT_EQ(sword->m_pHolder, nullptr);
  EXPECT_FALSE(sword->m_bActive);
  delete sword;
}

TEST_F(EntityTest, LinkedEntitiesAreDeletedByTheirHolderUnlessListedOrOwned) {
  CEntite* holder = Make("porteur", 1);
  CEntite* kept = Make("kept", 2);
  CEntite* listed = Make("listed", 3);
  CEntite* dropped = Make("dropped", 4);
  // Serves as the target frame of the links, so it must live as long as they do.
  CFrame hand;
  // The last argument says who deletes: with true the entity stays with its owner, with false the
  // holder deletes it unless m_bListed is set. So `kept` survives by the flag, `listed` by its
  // mark, and `dropped` dies with the holder.
  EXPECT_TRUE(holder->LinkToFrame(kept, &hand, true));
  EXPECT_TRUE(holder->LinkToFrame(listed, &hand, false));
  listed->m_bListed = true;
  EXPECT_TRUE(holder->LinkToFrame(dropped, &hand, false));
  // Deleting a linked entity leaves its holder's links.
  CEntite* gone = Make("gone", 5);
  holder->LinkToFrame(gone, &hand, true);
  // If the entity stayed in the links, the holder's own destruction would later reach freed
  // memory.
  delete gone;
  EXPECT_FALSE(holder->IsLinked(gone));
  trace.Take();
  // The holder is not linked to itself, so it serves as an entity that Unlink can't find.
  EXPECT_FALSE(holder->Unlink(holder));
  EXPECT_EQ(trace.Take(),
            "** WARNING : \xE9"
            "chec CEntite[porteur]::Unlink() : entit\xE9 'porteur' pas attach\xE9"
            "e...\n\r\n");
  delete holder;  // deletes `dropped`; a double delete would show under the sanitizers
  EXPECT_EQ(kept->m_pHolder, nullptr);
  EXPECT_EQ(listed->m_pHolder, nullptr);
  delete kept;
  delete listed;
}

TEST_F(EntityTest, MoveToBoxAndBackToSpawn) {
  FakeDecor decor;
  decor.box.m_Frame.SetPosition(RootFrame, CVector(100, 0, -50));
  CEntite* e = Make("vase", 9, &decor);
  trace.Take();
  CVector p;
  EXPECT_FALSE(e->MoveToBox(3, true));
  EXPECT_EQ(trace.Take(), "** WARNING: CEntite[ vase ]::MoveToBox (3, true) failed...\n\r\n");
  EXPECT_FALSE(e->MoveToIBox(4, false));
  EXPECT_EQ(trace.Take(), "** WARNING: CEntite[ vase ]::MoveToIBox (4, false) failed...\n\r\n");
  e->m_pReference->GetPosition(p, RootFrame);
  // Still 0 although the spawn is at x = 1: construction doesn't place the entity, and the failed
  // moves left position and module alone.
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(e->m_nMod, 0);

  EXPECT_TRUE(e->MoveToBox(7, false));
  e->m_pReference->GetPosition(p, RootFrame);
  EXPECT_NEAR(p.x, 100.0f, 1e-4f);
  EXPECT_NEAR(p.z, -50.0f, 1e-4f);
  EXPECT_EQ(e->m_nMod, 6);
  // The box lies in a shade zone of the fake and its module has a shadow floor.
  EXPECT_TRUE(e->m_bInShadeZone);
  EXPECT_EQ(e->m_nLightColour, 0xff000000u);
  EXPECT_EQ(e->m_fShadeFactor, 0.0f);
  // Boxes are asked for with module -1, not with the entity's own module 0, and the failed queries
  // are there in call order.
  EXPECT_EQ(decor.queries, (std::vector<std::string>{"pos 3 -1", "in 4 -1", "pos 7 -1"}));

  e->PlaceAtSpawn();
  e->m_pReference->GetPosition(p, RootFrame);
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.y, 2.0f, 1e-5f);
  EXPECT_NEAR(p.z, 3.0f, 1e-5f);
  // The base point lies the default radius (20) from the repere frame.
  CVector d(e->m_BasePosition.x - 1.0f, e->m_BasePosition.y - 2.0f, e->m_BasePosition.z - 3.0f);
  // Just the distance is checked, so the test doesn't depend on the direction of the offset.
  EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 20.0f, 1e-3f);
  // The entity now stands near the spawn, where x can't exceed 21, so the shade zone no longer
  // applies and the colour is back to white.
  e->SetModule(0);
  EXPECT_FALSE(e->m_bInShadeZone);
  EXPECT_EQ(e->m_nLightColour, 0xffffffffu);
  delete e;
}

TEST_F(EntityTest, ModuleAndAreaReachHeldEntitiesAndTheShadowQuadFollowsTheFootprint) {
  FakeDecor decor;
  CEntite* holder = Make("heros", 1, &decor);
  CEntite* held = Make("arc", 42, &decor);
  CEntite* inner = Make("fleche", 43, &decor);
  // Builds a chain of two levels, arrow on bow on holder, to show that changes pass on beyond
  // directly held entities.
  held->AttachAccess(inner, 0);
  holder->AttachAccess(held, 1);
  // Set directly, so the held entities still have area 4 and get 9 only if SetModule hands on the
  // holder's area along with the module.
  holder->m_nArea = 9;
  holder->m_Footprint[0] = 10.0f;
  inner->m_Footprint[0] = 2.0f;
  trace.Take();
  holder->SetModule(6);
  EXPECT_EQ(trace.Take(),
            "INFO: CEntite[arc]::Area(9, 6)...\n\r\n"
            "INFO: CEntite[fleche]::Area(9, 6)...\n\r\n");
  EXPECT_EQ(inner->m_nMod, 6);
  EXPECT_EQ(inner->m_nArea, 9);
  // Corners lie at 0.7 times the footprint: 10 gives 7, and the arrow's 2 gives 1.4. The sign
  // depends on the corner.
  EXPECT_EQ(holder->m_ShadowQuad[0].x, -7.0f);
  EXPECT_EQ(holder->m_ShadowQuad[2].z, -7.0f);
  EXPECT_NEAR(inner->m_ShadowQuad[1].x, 1.4f, 1e-6f);
  delete holder;
  delete held;
  delete inner;
}

TEST_F(EntityTest, HeroPlacementTakesTheCollisionShift) {
  FakeDecor decor;
  // Any collision call shows up as this offset in the final position, which separates placed by
  // collision from merely placed.
  decor.col.shift = CVector(5, -2, 0);
  decor.col.reportNoFloor = true;
  decor.box.m_Frame.SetPosition(RootFrame, CVector(100, 0, 0));
  CFrame spawn;
  spawn.SetPosition(RootFrame, CVector(10, 0, 0));
  auto* hero = new CEntite(&decor, "Wen", "wen", 1, &type, nullptr, 4, 6, spawn, 100, 0.0f, 0.0f,
                           0.0f, -1, 0, 0, kEntityGrey, kLight);
  auto* other = new CEntite(&decor, "garde", "per_garde", 2, &type, nullptr, 4, 6, spawn, 100, 0.0f,
                            0.0f, 0.0f, -1, 0, 0, kEntityGrey, kLight);
  // Same module, same spawn and same call as the hero, so the class is what keeps collision out.
  other->PlaceAtSpawn();
  EXPECT_TRUE(decor.col.calls.empty());  // only the hero is placed by collision

  hero->PlaceAtSpawn();
  ASSERT_EQ(decor.col.calls.size(), 1u);
  const auto& call = decor.col.calls[0];
  EXPECT_EQ(call.radius, 20.0f);
  EXPECT_TRUE(call.floor);
  EXPECT_EQ(call.self, 1);
  EXPECT_FALSE(call.entities);
  // The previous position is the base point of the new placement.
  EXPECT_NEAR(call.previous.x, call.wanted.x, 1e-4f);
  EXPECT_NEAR(call.previous.y, call.wanted.y, 1e-4f);
  CVector p;
  hero->m_pReference->GetPosition(p, RootFrame);
  // Spawn 10 plus shift 5 gives 15, and 0 minus 2 gives -2. The collision moves the base point,
  // and the same shift has to be carried over to the reference frame.
  EXPECT_NEAR(p.x, 15.0f, 1e-4f);
  EXPECT_NEAR(p.y, -2.0f, 1e-4f);
  EXPECT_NEAR(hero->m_BasePosition.x, call.wanted.x + 5.0f, 1e-4f);
  EXPECT_TRUE(hero->m_bNoFloor);

  // Into a box: placed against the collision module of the box's module.
  hero->m_nMod = 0;
  decor.colQueries.clear();
  ASSERT_TRUE(hero->MoveToBox(7, false));
  EXPECT_EQ(decor.colQueries, std::vector<int32_t>{6});
  hero->m_pReference->GetPosition(p, RootFrame);
  EXPECT_NEAR(p.x, 105.0f, 1e-4f);
  EXPECT_EQ(hero->m_nMod, 6);
  delete other;
  delete hero;
}

TEST_F(EntityTest, FrameCacheEventsAndLinksByName) {
  CEntite* holder = Make("porteur", 1);
  CEntite* held = Make("arc", 42);
  CEntite* linked = Make("fleche", 43);
  // One skeleton element is enough to make the holder animated, and from then on FindFrame
  // searches the skeleton.
  holder->m_SkeletonSet.AddElement("maind", nullptr, CVector(0, 5, 0), CQuaternion(), 1.0f);
  holder->m_MeshSet.AddElement("epee", nullptr, CVector(), CQuaternion(), 1.0f);
  holder->AttachAccess(held, 1);
  // Skeleton elements first: a mesh element's name is not found on an animated entity.
  trace.Take();
  EXPECT_FALSE(holder->LinkToFrame(linked, "epee", true));
  EXPECT_EQ(trace.Take(),
            "** WARNING : \xE9"
            "chec CEntite[porteur]::LinkToFrame() : frame cible 'epee' inexistante...\n\r\n");
  EXPECT_FALSE(holder->LinkToFrame(linked, "MAIND", true));  // exact name
  ASSERT_TRUE(holder->LinkToFrame(linked, "maind", true));
  EXPECT_EQ(linked->m_pReference->Parent(), holder->FindFrame("maind"));
  EXPECT_EQ(linked->m_pHolder, holder);

  // Set by hand so that the clearing can be seen; moving the holder must invalidate the cached
  // boxes of what it carries, both in slots and by links.
  for (CEntite* e : {holder, held, linked}) e->m_bBoxValid = e->m_bRepereBoxValid = true;
  holder->MoveToFrame(&holder->m_Frame, true);
  for (CEntite* e : {holder, held, linked}) {
    EXPECT_FALSE(e->m_bBoxValid) << e->GetName();
    EXPECT_FALSE(e->m_bRepereBoxValid) << e->GetName();
  }

  holder->SendEvent(8);
  holder->SendEvent(1);
  holder->SendEvent(8);
  // Duplicates are kept and the order of sending holds, as events share priority 0 and equals
  // queue behind each other.
  EXPECT_EQ(Ids(holder->m_Events), (std::vector<int>{8, 1, 8}));
  EXPECT_EQ(holder->m_Events.GetHead()->m_nPriority, 0);
  // Not loaded yet: a step drops the events and fades the shade factor toward its zone.
  holder->m_bInShade = true;
  holder->m_fShadeFactor = 1.0f;
  EXPECT_TRUE(holder->Run(0.5));
  EXPECT_EQ(holder->m_Events.GetCount(), 0);
  // The factor moves by 0.5 per unit of time: 1 - 0.5 × 0.5 = 0.75. A step of 4 would go to -1.25
  // and is held at 0, and outside the shade a step of 1 brings it up to 0.5.
  EXPECT_EQ(holder->m_fShadeFactor, 0.75f);
  holder->Run(4.0);
  EXPECT_EQ(holder->m_fShadeFactor, 0.0f);
  holder->m_bInShade = false;
  holder->Run(1.0);
  EXPECT_EQ(holder->m_fShadeFactor, 0.5f);
  delete holder;  // owned link: the arrow stays
  EXPECT_EQ(linked->m_pHolder, nullptr);
  delete linked;
  delete held;
}

TEST_F(EntityTest, HitZonesFromTheTypeAndStuckEntities) {
  // Names starting with _visee are aims and those starting with win are zones, in either case;
  // "corps" and "Fenetre" are neither and must be skipped.
  for (const char* name : {"_visee_a", "Win1", "corps", "window", "_VISEE_b", "WIN_c", "Fenetre"})
    type.m_MeshSet.AddElement(name, nullptr, CVector(), CQuaternion(), 1.0f);
  CFrame spawn;
  auto* target = new CEntite(nullptr, "cible", "objet_dec", 5, &type, nullptr, 0, 0, spawn, 100,
                             0.0f, 0.0f, 0.0f, -1, 0, 2, kEntityGrey, kLight);
  ASSERT_NE(target->m_pHitZones, nullptr);
  const CHitZones& zones = *target->m_pHitZones;
  EXPECT_TRUE(zones.m_bHasAim);
  EXPECT_EQ(zones.m_pAim->name, "_VISEE_b");  // the last aim element wins
  EXPECT_TRUE(zones.m_bHasZones);
  EXPECT_EQ(zones.m_nZones, 3);
  // The requested count comes from the constructor argument and is kept apart from the three zones
  // found; it is also copied to each zone node.
  EXPECT_EQ(zones.m_nRequested, 2);
  std::vector<std::string> names;
  for (CNode* n = zones.m_Zones.GetHead(); n; n = n->GetNext()) {
    names.push_back(n->GetName());
    EXPECT_EQ(static_cast<CHitZoneNode*>(n)->m_nRequested, 2);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Win1", "window", "WIN_c"}));

  // No count in the database: no record.
  CEntite* plain = Make("vase", 6);
  EXPECT_EQ(plain->m_pHitZones, nullptr);

  // An arrow stuck into a zone follows its frame until it is released.
  CFrame zoneFrame;
  zoneFrame.SetPosition(RootFrame, CVector(0, 10, 0));
  CEntite* arrow = Make("fleche", 7);
  auto* zone = static_cast<CHitZoneNode*>(zones.m_Zones.GetHead());
  // Sticking keeps the arrow's world position: it is at y = 0 and the zone at 10, so the offset is
  // -10. When the zone moves to 30, the arrow follows to 20.
  zone->StickEntity(arrow, &zoneFrame);
  EXPECT_EQ(zone->m_Stuck.GetCount(), 1);
  zoneFrame.SetPosition(RootFrame, CVector(0, 30, 0));
  CVector p;
  arrow->m_pReference->GetPosition(p, RootFrame);
  EXPECT_NEAR(p.y, 20.0f, 1e-4f);
  // Releasing keeps the world position of 20 while the parent changes back to the root, then
  // disables and hides the arrow. The arrow isn't deleted, so the test does it.
  zone->ReleaseStuck();
  EXPECT_EQ(zone->m_Stuck.GetCount(), 0);
  EXPECT_EQ(arrow->m_pReference->Parent(), RootFrame);
  EXPECT_FALSE(arrow->m_bActive);
  EXPECT_FALSE(arrow->m_bVisible);
  arrow->m_pReference->GetPosition(p, RootFrame);
  EXPECT_NEAR(p.y, 20.0f, 1e-4f);
  delete arrow;
  delete plain;
  delete target;
}

}  // namespace
