// The object manager loads entities from a database written by the test: types and families
// shared and counted, the load boxes, alter egos, decor objects and doors bound to a place, the
// releases, the doors' state machine and the effects bound to entities.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ObjManFixture.h"
#include "TestSupport.h"
#include "platform/MessageBox.h"
#include "world/Family.h"
#include "world/ObjDef.h"
#include "world/Objet.h"

namespace {

using namespace objmantest;

// Types name their skeleton and entities name their type by text, and letter case need not agree:
// the type says "humain" where the skeleton is "Humain". The IDs are what the tests load by: 10 to
// 13 for types, 100 to 102 for characters, 200 to 301 for objects, 400 and 401 for doors.
constexpr char kDatabase[] =
    "SCRIPT_ENTITE base de test\n"
    "[Path]\nID 0\nMesh \"MESH\\\"\nAnim \"ANIM\\\"\nTexture \"MESH\\\"\nAuto \"AUT\\\"\n"
    "Program \"PROG\\\"\nSound \"SONS\\\"\nIcon \"ICONES\\\"\nEffet \"effets.txt\"\n"
    "[Config]\nID 0\nUnit 10\n"
    "[Squelette humain]\nNom \"Humain\"\nID 1\n"
    "[Squelette robot]\nNom \"Robot\"\nID 2\nAuto \"perso\"\n"
    // The class choice: Anim only, Auto, neither (family without and with an automaton).
    "[Type walker]\nNom \"walker\"\nID 10\nSquelette \"humain\"\nAnim \"walk\"\nRotation 45\n"
    "[Type walkauto]\nNom \"walkauto\"\nID 11\nSquelette \"humain\"\nAuto \"perso\"\n"
    "[Type plain]\nNom \"plain\"\nID 12\nSquelette \"humain\"\n"
    "[Type robot]\nNom \"robot\"\nID 13\nSquelette \"robot\"\nRotationC 60\n"
    "[Entite 1]\nNom \"Wen\"\nID 100\nType \"walker\"\nObjetType \"wen\"\nAuto \"perso\"\n"
    "Radius 3\n"
    "[Entite 2]\nNom \"Ida\"\nID 101\nType \"walker\"\nObjetType \"per\"\nAuto \"perso\"\n"
    "Alter 102\n"
    "[Entite 3]\nNom \"IdaBis\"\nID 102\nType \"walkauto\"\nObjetType \"per\"\nAuto \"perso\"\n"
    "[Entite 4]\nNom \"Cle\"\nID 200\nType \"plain\"\nObjetType \"objet_int\"\n"
    "[Entite 5]\nNom \"Vase\"\nID 300\nType \"plain\"\nObjetType \"objet_dec\"\n"
    "[Entite 6]\nNom \"Pilier\"\nID 301\nType \"robot\"\nObjetType \"objet_dec\"\n"
    "[Entite 7]\nNom \"Porte1\"\nID 400\nType \"walker\"\nObjetType \"door\"\nAuto \"porte\"\n"
    "[Entite 8]\nNom \"Porte2\"\nID 401\nType \"walker\"\nObjetType \"door\"\nAuto \"porte\"\n"
    "[end]\n";

// Every test starts from the same base, with nothing loaded yet, position boxes 1 and 2, entry box
// 7, and empty traces and box records, so an expected line can only come from the test's own
// calls.
class ObjManLoadTest : public ObjManTest {
 protected:
  // The files are put in place before Init, which is run on the finished base. A failed ASSERT
  // here leaves SetUp at once, and gtest then skips the test body.
  void SetUp() override {
    ObjManTest::SetUp();
    std::string walk = testsupport::ReadFileBytes(std::string(WORLD_DATA_DIR) + "/walk.db");
    // The same mesh bytes serve all four types, each under its own name. The animation files
    // follow a different rule: "walker" names its Anim "walk", while "plain" and "robot" name none
    // and have a file called after the type.
    for (const char* type : {"walker", "walkauto", "plain", "robot"})
      Put(0, std::string("OBJETS/MESH/") + type + ".db", walk);
    Put(0, "OBJETS/ANIM/walk.db", walk);
    Put(0, "OBJETS/ANIM/plain.db", walk);
    Put(0, "OBJETS/ANIM/robot.db", walk);
    Put(0, "OBJETS/AUT/perso.aut", CharacterAutomaton());
    Put(0, "OBJETS/AUT/porte.aut", DoorAutomaton());
    Put(0, "OBJETS/Entite.cfg", kDatabase);
    ASSERT_TRUE(man->Init()) << trace->Take();
    // The first argument picks the kind of box (true for an entry, found through GetInBox), the
    // second is its number and the third its module. An entity placed at box 1 is therefore
    // expected in module 4, and one at box 2 in module 5.
    decor.AddBox(false, 1, 4, 0, 0);
    decor.AddBox(false, 2, 5, 100, 0);
    decor.AddBox(true, 7, 5, 200, 0);
    // Drops the message boxes and traces of the setup itself, so that tests comparing the whole
    // list of boxes see their own alone.
    platform::TakeBoxRecords();
    trace->Take();
  }
  // Taking the texts also empties the record: a second call returns just the boxes shown since the
  // first, which the tests that call it several times rely on.
  std::vector<std::string> Boxes() { return TakeBoxTexts(); }
  // An empty text is found in any trace, so a table case with "" as its trace puts no condition on
  // the lines.
  bool Has(const std::string& lines, const std::string& text) {
    return lines.find(text) != std::string::npos;
  }
  // Looks among the types already loaded, without loading or counting, so a test can read m_nData
  // without changing it.
  CObjet* Type(int32_t id) { return static_cast<CObjet*>(man->m_Types.FindById(id)); }
};

// Type 11 names an automaton itself and type 13 gets one through its skeleton, family 2; both
// become CObjetAutomate. Type 10 has just an animation and type 12 neither, on a family without an
// automaton, so both stay plain.
TEST_F(ObjManLoadTest, TheClassFollowsAutoAnimAndTheFamilysAutomaton) {
  const struct {
    int32_t type;
    bool automate;
    // Rates are degrees turned into radians, 0.0055555557 being 1/180: 90 gives about 1.571, 60
    // about 1.047 and 30 about 0.524. Type 13 sets RotationC 60 and gets it as its second rate;
    // type 11 sets no rotation and gets 90 and 30.
    float firstRate, secondRate;
  } cases[] = {{10, false, 0, 0},
               {11, true, 90 * 3.1415927f * 0.0055555557f, 30 * 3.1415927f * 0.0055555557f},
               {12, false, 0, 0},
               {13, true, 90 * 3.1415927f * 0.0055555557f, 60 * 3.1415927f * 0.0055555557f}};
  for (const auto& c : cases) {
    CObjet* type = man->LoadType(c.type);
    ASSERT_NE(type, nullptr) << c.type << trace->Take();
    // The check comes before the downcast below, which is valid only for an object of the
    // automaton class. The table's own flag decides whether the cast is made.
    EXPECT_EQ(type->IsObjetAutomate(), c.automate) << c.type;
    if (c.automate) {
      auto* a = static_cast<CObjetAutomate*>(type);
      EXPECT_FLOAT_EQ(a->m_fFirstTurnRate, c.firstRate);
      EXPECT_FLOAT_EQ(a->m_fSecondTurnRate, c.secondRate);
    }
    EXPECT_EQ(type->m_nData, 1);
  }
  // The traces of all four loads are still waiting here: the Take() in the loop's ASSERT message
  // is evaluated only when that assertion fails.
  EXPECT_TRUE(Has(trace->Take(), "INFO: CObjMan::LoadFamily(2, true)\n"));
  EXPECT_NE(static_cast<CFamily*>(man->m_Families.FindById(2))->m_pAutomaton, nullptr);
}

// Entities 200 and 300 share type 12, with character 100 of type 10 loaded between them. The count
// on type 12 goes 1, 2, then 1 after the release, while the list of types holds two entries, not
// three.
TEST_F(ObjManLoadTest, ASecondEntityOfATypeReusesItAndRestoresItsMaterials) {
  ASSERT_TRUE(man->LoadObjet(200, 1, 1));
  CObjet* type = Type(12);
  ASSERT_NE(type, nullptr);
  ASSERT_GT(type->m_nElements, 0u);
  type->OverrideMaterials(0, 0x40, CColor(), 0.5f);  // a highlight left on the type
  // Makes sure the highlight really took; otherwise the later check for restored materials would
  // pass without the second load having done anything.
  ASSERT_FALSE(type->m_bMaterialsRestored);
  ASSERT_TRUE(man->LoadPerso(100, 1, 1, -1));
  ASSERT_TRUE(man->LoadObjet(300, 2, 1));
  EXPECT_EQ(Type(12), type);
  EXPECT_TRUE(type->m_bMaterialsRestored);
  EXPECT_EQ(type->m_nData, 2);
  EXPECT_EQ(man->m_Types.GetCount(), 2);
  // Releasing counts down; the type stays loaded.
  EXPECT_TRUE(man->ReleaseEntite(LIST_OBJECTS, 300));
  EXPECT_EQ(type->m_nData, 1);
  std::string lines = trace->Take();
  EXPECT_TRUE(Has(lines, "INFO: CObjMan::ReleaseEntite('Vase')\n"));
  // One string covers both lines, so the family must be released directly after its type, with no
  // other trace between them.
  EXPECT_TRUE(Has(lines, "INFO: CObjMan::ReleaseType(12)\n\r\nINFO: CObjMan::ReleaseFamily(1)\n"));
  // The entity has already left the list, so a second release fails with a warning and must not
  // lower the type's count again through a stale entry.
  EXPECT_FALSE(man->ReleaseEntite(LIST_OBJECTS, 300));
  // The literal is cut after \xE9 because a hex escape takes in every hex digit that follows: in
  // "\xE9chec" the c would become part of the character code. The other split texts are cut for
  // the same reason, before c, d, e or f.
  EXPECT_TRUE(Has(trace->Take(),
                  "** WARNING: \xE9"
                  "chec CObjMan::ReleaseEntite(4, 300) : entit\xE9 "
                  "inexistante...\n"));
}

TEST_F(ObjManLoadTest, LoadingACharacterTwiceLoadsNothing) {
  ASSERT_TRUE(man->LoadPerso(100, 1, 1, -1));
  CEntite* wen = man->FindEntite(100);
  ASSERT_NE(wen, nullptr);
  EXPECT_EQ(wen->m_nMod, 4);
  // Radius 3 with Unit 10 gives 3 x 10 x 0.001 = 0.03.
  EXPECT_FLOAT_EQ(wen->m_fRadius, 0.03f) << "Radius x unit x 0.001";
  EXPECT_EQ(wen->m_pObjMan, man.get());
  // Asking for a character already present succeeds, even with another box, but adds no entity,
  // and the type's count stays at 1.
  EXPECT_TRUE(man->LoadPerso(100, 2, 1, -1));
  EXPECT_EQ(man->m_Lists[LIST_CHARACTERS].GetCount(), 1);
  EXPECT_EQ(Type(10)->m_nData, 1);
  // An unknown definition: a warning box and false.
  EXPECT_FALSE(man->LoadPerso(999, 1, 1, -1));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"ObjMan: entit\xE9 #999 pas d\xE9"
                                               "finie dans la base..."}));
}

// The search goes from the position box of that number to the entry box of that number, then to
// the first position box, then to the first entry box, and ends at null. The cases take the first
// three steps; clearing the two box lists forces the last two.
TEST_F(ObjManLoadTest, FindLoadBoxFallsBackWithItsTraces) {
  const struct {
    int32_t number;
    int32_t boxId;
    bool entry;
    const char* trace;
  } cases[] = {
      {2, 2, false, ""},
      {7, 7, true,
       "** WARNING: CObjMan::FindLoadBox (7) : box position #7 inexistante => recherche box "
       "alternative...\n"},
      {9, 1, false, "INFO: CObjMan::FindLoadBox (9) : s\xE9lection boite position #1...\n"},
  };
  for (const auto& c : cases) {
    CGFrameNode* box = man->FindLoadBox(c.number);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_nId, c.boxId);
    // Compares the pointer with the decor's own box, since an id alone would not tell a position
    // box from an entry box of the same number.
    EXPECT_EQ(box, c.entry ? decor.GetInBox(c.boxId, -1) : decor.GetPosBox(c.boxId, -1));
    EXPECT_TRUE(Has(trace->Take(), c.trace)) << c.number;
  }
  // With no position box left, number 9 must fall through to entry box 7.
  decor.posBoxes.clear();
  CGFrameNode* box = man->FindLoadBox(9);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->m_nId, 7);
  EXPECT_TRUE(Has(trace->Take(),
                  "INFO: CObjMan::FindLoadBox (9) : s\xE9lection boite entr\xE9"
                  "e #7...\n"));
  decor.inBoxes.clear();
  EXPECT_EQ(man->FindLoadBox(9), nullptr);
  // A null box is a failure for a character: the load returns false and tells the user through a
  // message box.
  EXPECT_FALSE(man->LoadPerso(100, 9, 1, -1));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Perso #100 :\nboite de position #9 inexistante\net aucune autre boite "
                         "valide trouv\xE9"
                         "e..."}));
}

// Box -1 is a valid request for an object and means nowhere: it is loaded and listed, but with
// module -1 and inactive.
TEST_F(ObjManLoadTest, AnObjectWithoutBoxIsDisabledAndWithoutModule) {
  ASSERT_TRUE(man->LoadObjet(200, -1, 1));
  CEntite* key = man->FindInList(LIST_OBJECTS, 200);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->m_nMod, -1);
  EXPECT_FALSE(key->m_bActive);
  EXPECT_TRUE(man->LoadObjet(200, 1, 1));
  EXPECT_EQ(man->m_Lists[LIST_OBJECTS].GetCount(), 1);
  // The box is checked even though object 200 is already loaded. Unlike LoadPerso, LoadObjet does
  // not fall back on another box: number 8 is refused although boxes 1 and 2 exist.
  EXPECT_FALSE(man->LoadObjet(200, 8, 1));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Objet #200 :\nboite de position #8 "
                                               "inexistante..."}));
}

// Definition 101 names 102 as its alter ego, so one load creates two entities. The second goes to
// a list of its own, in the host's module.
TEST_F(ObjManLoadTest, AnAlterEgoWaitsInListSevenAndGoesWithItsHost) {
  ASSERT_TRUE(man->LoadPerso(101, 2, 1, -1));
  EXPECT_TRUE(
      Has(trace->Take(), "INFO: CObjMan::LoadEntite (101) : chargement alter ego (#102)...\n"));
  ASSERT_EQ(man->m_Lists[LIST_CHARACTERS].GetCount(), 1);
  ASSERT_EQ(man->m_Lists[LIST_ALTER_EGOS].GetCount(), 1);
  auto* host = static_cast<CEntite*>(man->m_Lists[LIST_CHARACTERS].GetHead());
  auto* ego = static_cast<CEntite*>(man->m_Lists[LIST_ALTER_EGOS].GetHead());
  EXPECT_STREQ(host->GetName(), "Ida");
  EXPECT_STREQ(ego->GetName(), "IdaBis");
  // The alter ego takes its host's id, not the 102 of its own definition. The id alone therefore
  // no longer tells the two apart; the list does, and FindEntite(101) must return the host.
  EXPECT_EQ(ego->m_nId, 101);
  EXPECT_EQ(ego->m_nMod, 5);
  EXPECT_TRUE(host->m_bAlterEgo && ego->m_bAlterEgo);
  EXPECT_EQ(man->FindEntite(101), host) << "list 7 is no entity list";
  // Only the host is released by the test; the alter ego must leave its list with it, as its own
  // release trace shows.
  EXPECT_TRUE(man->ReleaseEntite(LIST_CHARACTERS, 101));
  EXPECT_EQ(man->m_Lists[LIST_ALTER_EGOS].GetCount(), 0);
  EXPECT_TRUE(Has(trace->Take(), "INFO: CObjMan::ReleaseEntite('IdaBis')\n"));

  // A host loaded without a box goes without its alter ego.
  CEntite* lone = man->LoadEntiteById(101, nullptr, 1, -1);
  ASSERT_NE(lone, nullptr);
  EXPECT_EQ(man->m_Lists[LIST_ALTER_EGOS].GetCount(), 0);
  EXPECT_TRUE(Has(trace->Take(), "alter ego #102 ignor\xE9 (entit\xE9 sans boite)"));
  // The entity returned by LoadEntiteById is deleted by the test itself, unlike those loaded
  // through LoadPerso, which are given back through ReleaseEntite.
  delete lone;
}

// The object is referred to from four places before its release: the global tracked entity, the
// manager's cursor, another entity's walk target and the manager's running iteration. Each must be
// cleared, or it would point at a deleted object.
TEST_F(ObjManLoadTest, AReleasedEntityLeavesNoPointerBehind) {
  ASSERT_TRUE(man->LoadPerso(100, 1, 1, -1));
  ASSERT_TRUE(man->LoadObjet(200, 1, 1));
  CEntite* wen = man->FindEntite(100);
  CEntite* key = man->FindEntite(200);
  TheTrackedEntite = key;
  man->m_pCursorEntite = key;
  wen->m_pWalkTarget = key;
  ASSERT_EQ(man->GetFirstEntite(-1, false, false, true), wen);
  // The iteration is kept inside the manager, as GetNextEntite takes no position. It is left
  // standing on the object about to be released.
  ASSERT_EQ(man->GetNextEntite(-1, false, false, true), key);
  ASSERT_TRUE(man->ReleaseEntite(LIST_OBJECTS, 200));
  EXPECT_EQ(TheTrackedEntite, nullptr);
  EXPECT_EQ(man->m_pCursorEntite, nullptr);
  EXPECT_EQ(wen->m_pWalkTarget, nullptr);
  // The iteration must end here instead of going on from the entity that was just released.
  EXPECT_EQ(man->GetNextEntite(-1, false, false, true), nullptr);
}

// Both bindings run twice on the same lists, as when a place is entered again. Entities and doors
// must not double, whereas the errors for the unknown name and the unknown box are shown again on
// each round, hence the counts of 2.
TEST_F(ObjManLoadTest, InstallingAPlaceTwiceLeavesOneEntityPerDoor) {
  CNodeList fixed, objects, doors;
  objects.Insert(new CNode("vase", 1, 1));
  objects.m_pTail->m_bFlag = 1;
  fixed.Insert(new CNode("PILIER", 2, 2));
  fixed.Insert(new CNode("inconnu", 3, 2));
  // The sixth argument opens the door: it is the only true one here, and door 1 is expected open.
  doors.Insert(new CDoorDef("porte1", 1, 1, false, 0, true, false));
  doors.Insert(new CDoorDef("porte2", 2, 2, true, 0, false, true));
  // This door reuses the entity name "porte2" but names box 42, which the decor does not have. It
  // is reported and left out, so two doors remain out of three definitions.
  doors.Insert(new CDoorDef("porte2", 3, 42, false, 0, false, false));
  decor.doorsAngle = 25;
  for (int round = 0; round < 2; ++round) {
    man->BindDecorObjects(&fixed, &objects, 1);
    man->BindDoors(&doors, 1);
  }
  EXPECT_EQ(man->m_Lists[LIST_DECOR].GetCount(), 1);
  EXPECT_EQ(man->m_Lists[LIST_FIXED_DECOR].GetCount(), 1);
  auto* vase = static_cast<CEntite*>(man->m_Lists[LIST_DECOR].GetHead());
  EXPECT_TRUE(vase->m_bActive);
  EXPECT_FALSE(vase->m_bColDec);
  auto* pillar = static_cast<CEntite*>(man->m_Lists[LIST_FIXED_DECOR].GetHead());
  EXPECT_FALSE(pillar->m_bActive);
  // The entities of the doors are kept among the characters; LIST_DOORS holds the CDoor records
  // that point to them.
  EXPECT_EQ(man->m_Lists[LIST_CHARACTERS].GetCount(), 2);
  ASSERT_EQ(man->m_Lists[LIST_DOORS].GetCount(), 2);
  // Doors are found by the number in their definition, 1 or 2, not by the id of their entity, 400
  // or 401.
  CDoor* first = man->FindDoor(1);
  CDoor* second = man->FindDoor(2);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->m_bOpen);
  EXPECT_EQ(first->m_pEntity->m_StateName, "open") << "shown at the end of its opening";
  EXPECT_TRUE(second->m_bLocked);
  EXPECT_EQ(second->m_bFlag, 1);
  EXPECT_EQ(first->m_nAngle, 25);
  EXPECT_FALSE(first->m_pEntity->m_bColDec);
  EXPECT_TRUE(first->m_pEntity->m_bColBox);
  EXPECT_FALSE(first->m_pEntity->m_bHero);
  const std::vector<std::string> boxes = Boxes();
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(),
                       "ObjMan: entit\xE9 'inconnu' (objet d\xE9"
                       "cor fixe #3)\npas d\xE9"
                       "finie dans la base..."),
            2);
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(),
                       "ObjMan: box #42 (porte #3)\npas d\xE9"
                       "finie dans script d\xE9"
                       "cor..."),
            2);
  // No doors angle in the module: 40.
  decor.doorsAngle = -1;
  // Binding again also refreshes the angle of a door already installed. The door is looked up anew
  // by its number rather than through the earlier pointer.
  man->BindDoors(&doors, 1);
  EXPECT_EQ(man->FindDoor(1)->m_nAngle, 40);
  // The definition lists stay the caller's after binding, so the test frees the nodes it
  // allocated.
  fixed.DeleteAll();
  objects.DeleteAll();
  doors.DeleteAll();
}

TEST_F(ObjManLoadTest, DoorsOpenCloseAndLockThroughTheManager) {
  CNodeList doors;
  doors.Insert(new CDoorDef("porte1", 1, 1, false, 0, false, false));
  man->BindDoors(&doors, 1);
  // The definitions can go as soon as the doors are bound: the CDoor used below does not depend on
  // them.
  doors.DeleteAll();
  CDoor* door = man->FindDoor(1);
  ASSERT_NE(door, nullptr);
  EXPECT_TRUE(man->ChangeDoorState(1, true, true));
  EXPECT_TRUE(door->m_bOpen);
  EXPECT_EQ(door->m_pEntity->m_StateName, "open");
  // An open door can be locked and stays open, as the trace shows with open=true.
  EXPECT_TRUE(man->LockDoor(1, true));
  EXPECT_TRUE(Has(trace->Take(), "INFO: CObjMan::LockDoor (1, true) : open=true\n"));
  // The lock blocks closing as well as opening: the door is open and locked, and the change is
  // refused.
  EXPECT_FALSE(man->ChangeDoorState(1, false, true));
  EXPECT_FALSE(man->ChangeDoorState(5, false, true));
  EXPECT_FALSE(man->LockDoor(5, false));
  // The Take() above emptied the trace, so these lines cover only the refused calls.
  std::string lines = trace->Take();
  EXPECT_TRUE(Has(lines,
                  "** WARNING: \xE9"
                  "chec CObjMan::ChangeDoorState(5, false, true) : porte "
                  "inexistante...\n"));
  EXPECT_TRUE(Has(lines,
                  "** WARNING: \xE9"
                  "chec CObjMan::LockDoor (5, false) : porte inexistante...\n"));
}

// Effects bound to entities: an effect manager whose effect entities the test lists.
class WalkingFXMan : public FakeFXMan {
 public:
  using FakeFXMan::FakeFXMan;
  // Starts again from the first entity. The arguments are ignored, so the same list is offered
  // whatever effect is asked for.
  CEntite* GetFirstEntiteFX(int32_t, int32_t) override {
    at = 0;
    return Next();
  }
  CEntite* GetNextEntiteFX(int32_t, int32_t) override { return Next(); }
  // Every effect counts as done except the one in running; with the initial -1, any effect with a
  // real number is done.
  bool IsFXDone(int32_t i) override { return i != running; }
  // Past the end it returns null and leaves the position alone, so further calls keep returning
  // null until a new GetFirstEntiteFX.
  CEntite* Next() { return at < effects.size() ? effects[at++] : nullptr; }
  std::vector<CEntite*> effects;
  size_t at = 0;
  int32_t running = -1;
};

TEST_F(ObjManLoadTest, EffectsFindCharactersOnlyAndKeepListSixFreeOfClashes) {
  auto* effects = new WalkingFXMan(&fx);
  // The fixture's manager is deleted before its pointer is overwritten. The test keeps its own
  // pointer to the new one to steer it, and leaves its deletion to the object manager.
  delete man->m_pFXMan;
  man->m_pFXMan = effects;
  ASSERT_TRUE(man->LoadPerso(100, 1, 1, -1));
  ASSERT_TRUE(man->LoadObjet(200, 1, 1));
  // Forgets the calls made while the two entities loaded, so the list compared below holds those
  // of LoadVFX alone.
  fx.clear();
  EXPECT_TRUE(man->LoadVFX(5, 100, "BASSIN", true));
  EXPECT_TRUE(man->LoadVFX(6, 100, false));
  // 200 is a loaded entity, but an object: an effect can be bound only to a character. The refusal
  // comes before the effect manager is called, which is why effects 7 and 8 are absent from the
  // log.
  EXPECT_FALSE(man->LoadVFX(7, 200, "BASSIN", true));
  EXPECT_FALSE(man->LoadVFX(8, 200, false));
  EXPECT_EQ(fx, (std::vector<std::string>{"load frame 5", "load entity 6"}));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"FX #7 :\nentit\xE9 associ\xE9"
                                               "e #200 inexistante...",
                                               "FX #8 :\nentit\xE9 associ\xE9"
                                               "e #200 inexistante..."}));
  std::string lines = trace->Take();
  EXPECT_TRUE(Has(lines, "INFO: CObjMan::LoadVFX(5, 100, \"BASSIN\", true)...\n"));
  EXPECT_TRUE(Has(lines, "INFO: CObjMan::LoadVFX(6, 100, false)...\n"));

  // Effect entities: one with a free id joins list 6, one whose id an object has does not.
  CEntite* free = Add(LIST_UNUSED1, "fx free", "", 900, 4);
  // Has the id of the object loaded above, which is what makes the clash.
  CEntite* clash = Add(LIST_UNUSED1, "fx clash", "", 200, 4);
  // Add puts an entity in a list, so both are taken out again: they must belong to no list when
  // the effect manager offers them. Removing does not delete them.
  man->RemoveFromList(LIST_UNUSED1, free);
  man->RemoveFromList(LIST_UNUSED1, clash);
  free->m_nObjType = clash->m_nObjType = 0x1000;
  effects->effects = {clash, free};
  EXPECT_TRUE(man->LoadVFX(900, 2, 1, true));
  EXPECT_EQ(man->FindInList(LIST_EFFECTS, 900), free);
  // Box -1 raises no complaint about the box, so the refusal is due to the id alone; box 9 further
  // on is refused for not existing.
  EXPECT_FALSE(man->LoadVFX(200, -1, 1, true));
  EXPECT_EQ(man->m_Lists[LIST_EFFECTS].GetCount(), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"FX #200 :\n Id entit\xE9 existe d\xE9j\xE0 "
                                               "(utiliser un ID diff\xE9rent)..."}));
  EXPECT_FALSE(man->LoadVFX(901, 9, 1, true));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"FX #901 :\nboite de position #9 "
                                               "inexistante..."}));
  // Releasing the effect takes its entity out of the list without deleting it; the test still
  // holds both entities and deletes them at the end.
  EXPECT_TRUE(man->ReleaseVFX(900));
  EXPECT_EQ(man->m_Lists[LIST_EFFECTS].GetCount(), 0);

  // The forwarders, the move onto the controlled character.
  fx.clear();
  effects->running = 5;
  EXPECT_FALSE(man->VFXDone(5));
  EXPECT_TRUE(man->VFXDone(77));
  EXPECT_TRUE(man->MoveVFXToEntite(5, -1, "BASSIN", true));
  // The unknown entity is refused before the effect manager is reached: the log holds a single
  // "move 5", from the call before.
  EXPECT_FALSE(man->MoveVFXToEntite(5, 555, "BASSIN", true));
  // The && chain stops at the first call that returns false, so the complete log below also proves
  // that each one succeeded.
  EXPECT_TRUE(man->StartVFX(5) && man->StopVFX(5) && man->PauseVFX(5) && man->ResumeVFX(5));
  EXPECT_EQ(fx, (std::vector<std::string>{"exists? 5", "exists? 77", "move 5", "start 5", "stop 5",
                                          "pause 5", "resume 5"}));
  EXPECT_TRUE(Has(trace->Take(),
                  "** WARNING: \xE9"
                  "chec CObjMan::MoveVFXToEntite (5, 555, 'BASSIN', true) : "
                  "entit\xE9 inexistante...\n"));
  delete free;
  delete clash;
}

TEST_F(ObjManLoadTest, AProjectileComesFromTheInstalledFactory) {
  std::vector<world::ProjectileArgs> made;
  // With no factory installed, a projectile cannot be made and the call returns false.
  EXPECT_FALSE(man->AddProjectile({}));
  // The factory receives the asking manager and the arguments unchanged. It records them for the
  // test and returns a projectile with the requested number.
  world::SetProjectileFactory([&](CObjMan& owner, const world::ProjectileArgs& args) {
    EXPECT_EQ(&owner, man.get());
    made.push_back(args);
    return new FakeProjectile(args.projectile, 0, &log);
  });
  world::ProjectileArgs args;
  args.shooter = 100;
  args.projectile = 33;
  args.target = 200;
  args.speed = 12;
  EXPECT_TRUE(man->AddProjectile(args));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].speed, 12);
  // The manager has put what the factory returned into its own list, recognised by number 33.
  EXPECT_EQ(man->m_Lists[LIST_PROJECTILES].GetHead()->m_nId, 33);
}

TEST_F(ObjManLoadTest, EntiteInfoNamesTheLoadedEntityAndItsType) {
  CStrn name, type;
  // No load call comes before this one: a definition in the base is enough to get the two names.
  ASSERT_TRUE(man->EntiteInfo(100, name, type));
  EXPECT_STREQ(name, "Wen");
  EXPECT_STREQ(type, "walker");
  EXPECT_FALSE(man->EntiteInfo(5, name, type));
  EXPECT_TRUE(Has(trace->Take(),
                  "** WARNING: \xE9"
                  "chec CObjMan::EntiteInfo (5) : entit\xE9 pas d\xE9"
                  "finie dans la base..."));
}

}  // namespace
