// The object manager's entity commands: each forwards to the entity it finds by number or to
// the decor, and traces its own warning when the number is unknown; the controlled character,
// the hands, the distances and facing, and the alter-ego swap.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ObjManFixture.h"
#include "geometry3d/Quaternion.h"

namespace {

using namespace objmantest;

// No entity or box of these tests has this number. The expected traces spell it out as 77, so the
// constant and those texts must change together.
constexpr int32_t kMissing = 77;

// The least a callback node needs to be registered: a state name and an id by which the tests look
// it up again.
class CmdCallback : public CEntityCallbackNode {
 public:
  CmdCallback(const char* state, int32_t id)
      : CEntityCallbackNode(state, id, 0, nullptr, 0, false, false) {}
  bool Call(int32_t, const char*, void*) override { return true; }
};

// A shared scene of two characters and one object, each in module 4, with box 1 in their module
// and boxes 2 and 7 in module 5. A move to box 2 or 7 therefore also shows as a change of module.
class ObjManCmdTest : public ObjManTest {
 protected:
  void SetUp() override {
    ObjManTest::SetUp();
    // Scales the distances given to the walking commands: distance times unit, divided by 1000, is
    // the arrival margin. 3 units give 0.03.
    man->m_nUnit = 10;
    decor.AddBox(false, 1, 4, 0, 0);
    decor.AddBox(false, 2, 5, 100, 0);
    decor.AddBox(true, 7, 5, 200, 0);
    // Added first, so it heads the character list, and the head is the controlled character that
    // -1 stands for.
    hero = Add(LIST_CHARACTERS, "Wen", "wen", 1, 4);
    ida = Add(LIST_CHARACTERS, "Ida", "per", 2, 4, "perso", 50, 0);
    key = Add(LIST_OBJECTS, "Cle", "objet_int", 200, 4, "perso", 0, 30);
    // Has to follow the creation of the three, as Stand turns the reference mark and then measures
    // the mesh frame that hangs on it.
    for (CEntite* e : {hero, ida, key}) Stand(e);
    // Discards the lines written while the scene was built, so that a test compares only what its
    // own commands trace.
    trace->Take();
  }
  // World position of a frame. The tests pass either the mesh frame or the reference mark, and the
  // two need not coincide, so it matters which one a check uses.
  static CVector At(CFrame* frame) {
    CVector p;
    frame->GetPosition(p, RootFrame);
    return p;
  }
  // Stands the entity so that its frame looks along the floor (+Z of the world).
  static void Stand(CEntite* e) {
    // A quarter turn about x lays the frame's +Z, otherwise vertical, along the floor. The facing
    // tests build their directions from it and rely on it being level.
    e->m_pReference->SetRotation(RootFrame, CQuaternion(CVector(1, 0, 0), -kHalfPi));
    // ASSERT needs a function returning void. A failure here ends Stand but not the SetUp that
    // called it.
    ASSERT_NEAR(Ahead(e).y, 0.0f, 1e-5f);
  }
  // Where the entity's frame looks: the +Z axis of its world rotation.
  static CVector Ahead(CEntite* e) {
    CQuaternion q;
    e->GetFrame()->GetRotation(q, RootFrame);
    CVector v;
    // Rotating the unit z axis keeps its length, so the result is a direction of length 1 that can
    // be multiplied by a distance.
    CQuaternion::Rotate(v, q, CVector(0, 0, 1));
    return v;
  }
  // Appends the line end that the trace adds to each message. Messages that carry their own \n
  // therefore end in \n\r\n in the comparison.
  std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }

  RecordingEntite* hero = nullptr;
  RecordingEntite* ida = nullptr;
  RecordingEntite* key = nullptr;
};

// The rows run in the order listed and share one scene, so later rows build on earlier ones: a
// callback is registered before the row that removes it, and IsEntiteDead expects false because
// EntiteDead comes after it. Moving a row can break its neighbours.
TEST_F(ObjManCmdTest, EveryCommandForwardsOrTracesItsOwnWarning) {
  // Each command is called once with the number of a thing that exists (an entity, a target, a
  // box or a character, as the command looks up) and once with an unknown one. Found: the result
  // and what the entity or the decor shows afterwards; unknown: false and the exact trace.
  FakeSoundClock clock;
  FakeSound bell(&clock, "cloche", 1, true);
  CFrame goal;
  goal.SetPosition(RootFrame, CVector(0, 0, 500));
  std::vector<std::unique_ptr<CmdCallback>> kept;
  // Makes a node that kept owns for now and lends its plain pointer to the command under test.
  auto node = [&](int32_t id) {
    kept.push_back(std::make_unique<CmdCallback>("pause", id));
    return kept.back().get();
  };
  // Registered nodes belong to the entity from then on.
  auto registered = [&](bool result) {
    // On success the entity owns the node, so kept lets go of it to avoid a double delete. After a
    // refusal kept still owns the node and frees it.
    if (result) kept.back().release();
    return result;
  };
  // These three receive the output of the EntiteState, EntiteArea and EntiteFrame rows. They live
  // outside the table because call fills them and found reads them afterwards.
  CStrn state;
  int32_t area = -1;
  CFrame placed;
  // The number handed to call is whichever one the command must look up: for some rows the acting
  // entity, for others the target, the box or the object in hand. The remaining arguments are
  // fixed in the lambda.
  const struct Row {
    const char* name;
    int32_t present;
    std::function<bool(int32_t)> call;
    std::function<bool(bool)> found;  // the result and the entity or decor afterwards
    std::string missing;              // the trace for kMissing
  } rows[] = {
      {"Enable", 2, [&](int32_t id) { return man->Enable(id, false); },
       [&](bool r) { return r && !ida->m_bActive; },
       "** WARNING: CObjMan::Enable/Disable Entite () sur entit\xE9 inexistante (#77)...\n"},
      {"EntiteActive", 2, [&](int32_t id) { return man->EntiteActive(id); },
       [&](bool r) { return r == ida->m_bActive; },
       "** WARNING: CObjMan::EntiteActive () sur entit\xE9 inexistante (#77)...\n"},
      {"Show", 2, [&](int32_t id) { return man->Show(id, false); },
       [&](bool r) { return r && !ida->m_bVisible; },
       "** WARNING: CObjMan::Show/Hide Entite () sur entit\xE9 inexistante (#77)...\n"},
      {"CanIllumineEntite", 2, [&](int32_t id) { return man->CanIllumineEntite(id, false); },
       [&](bool r) { return r && !ida->m_bHighlight[1]; },
       "** WARNING: CObjMan::CanIllumineEntite () sur entit\xE9 inexistante (#77)...\n"},
      {"ViseeActive", 2, [&](int32_t id) { return man->ViseeActive(id, false); },
       [&](bool r) { return r && !ida->m_bAimActive; },
       "** WARNING: CObjMan::ViseeActive () sur entit\xE9 inexistante (#77)...\n"},
      {"EnableColliDec", 2, [&](int32_t id) { return man->EnableColliDec(id, false); },
       [&](bool r) { return r && !ida->m_bColDec; },
       "** WARNING: \xE9"
       "chec CObjMan::EnableColliDec (77, false): entit\xE9 inexistante...\n"},
      {"EnableColliBox", 2, [&](int32_t id) { return man->EnableColliBox(id, true); },
       [&](bool r) { return r && ida->m_bColBox; },
       "** WARNING: \xE9"
       "chec CObjMan::EnableColliBox (77, true): entit\xE9 inexistante...\n"},
      {"EnableColliEnt", 2, [&](int32_t id) { return man->EnableColliEnt(id, false); },
       [&](bool r) { return r && !ida->m_bColEnt; },
       "** WARNING: \xE9"
       "chec CObjMan::EnableColliEnt (77, false): entit\xE9 inexistante...\n"},
      {"SetEntiteObjType", 2, [&](int32_t id) { return man->SetEntiteObjType(id, 2048); },
       [&](bool r) { return r && ida->m_nObjType == 2048; },
       "** WARNING: \xE9"
       "chec CObjMan::SetEntiteObjType (77, '2048'): entit\xE9 inexistante...\n"},
      {"SetEntiteState", 2, [&](int32_t id) { return man->SetEntiteState(id, "marche"); },
       [&](bool r) { return r && ida->m_StateName == "marche"; },
       "** WARNING: \xE9"
       "chec CObjMan::SetEntiteState (77, 'marche'): entit\xE9 inexistante...\n"},
      {"EntiteState", 2, [&](int32_t id) { return man->EntiteState(id, state); },
       [&](bool r) { return r && state == ida->m_StateName.c_str() && !state.IsEmpty(); },
       "** WARNING: \xE9"
       "chec CObjMan::EntiteState (77): entit\xE9 inexistante...\n"},
      {"IsEntiteDead", 2, [&](int32_t id) { return man->IsEntiteDead(id); },
       [&](bool r) { return !r; },
       "** WARNING: \xE9"
       "chec CObjMan::IsEntiteDead (77) : entit\xE9 inexistante...\n"},
      {"EntiteDead", 2,
       [&](int32_t id) {
         // Raised beforehand so that found can see EntiteDead clear them. The call with the
         // unknown number raises them again, but by then the check is over.
         ida->m_bCollided = ida->m_bStateCollides = true;
         return man->EntiteDead(id);
       },
       [&](bool r) {
         // Asks the manager as well as the flag, which ties this command to the IsEntiteDead row
         // above: false before, true now.
         return r && ida->m_bDead && !ida->m_bCollided && !ida->m_bStateCollides &&
                man->IsEntiteDead(2);
       },
       "** WARNING: \xE9"
       "chec CObjMan::EntiteDead (77) : entit\xE9 inexistante...\n"},
      {"EntiteTargetting", 2,
       [&](int32_t id) {
         // Gives Ida a target directly, so the query has something to report without a turn being
         // started first.
         ida->m_bTargetSet = true;
         return man->EntiteTargetting(id);
       },
       [&](bool r) { return r; },
       "** WARNING: \xE9"
       "chec CObjMan::EntiteTargetting (77) : entit\xE9 inexistante...\n"},
      {"SetEntiteAmbient", 2,
       [&](int32_t id) { return man->SetEntiteAmbient(id, 1, 2, 3, 4, 5, 6); },
       [&](bool r) {
         // The first and last component of each colour are compared. With six different arguments
         // this would show swapped colours or shifted components.
         return r && ida->m_ColourOne[0] == 1 && ida->m_ColourOne[2] == 3 &&
                ida->m_ColourTwo[0] == 4 && ida->m_ColourTwo[2] == 6;
       },
       "** WARNING: \xE9"
       "chec CObjMan::SetEntiteAmbient (77, 1, 4): entit\xE9 inexistante...\n"},
      {"SetEntiteDiffuse", 2, [&](int32_t id) { return man->SetEntiteDiffuse(id, 300); },
       [&](bool r) { return r && ida->m_nDiffuseLevel == 300; },
       "** WARNING: \xE9"
       "chec CObjMan::SetEntiteDiffuse (77): entit\xE9 inexistante...\n"},
      {"SendEvent", 2, [&](int32_t id) { return man->SendEvent(31, id); },
       [&](bool r) { return r && ida->m_Events.GetTail()->m_nId == 31; },
       "** WARNING: CObjMan::SendEvent () \xE0 entit\xE9 inexistante (#77)...\n"},
      {"PurgeEvtQueue", 2,
       [&](int32_t id) {
         // Makes sure that the queue holds something, so that an empty queue afterwards is the
         // work of the purge.
         ida->SendEvent(5);
         return man->PurgeEvtQueue(id);
       },
       [&](bool r) { return r && ida->m_Events.GetHead() == nullptr; },
       "** WARNING: CObjMan::PurgeEvtQueue() \xE0 entit\xE9 inexistante (#77)...\n"},
      {"EntiteCallback", 2,
       [&](int32_t id) { return registered(man->EntiteCallback(node(5), id)); },
       [&](bool r) { return r && ida->m_EndCallbacks.FindById(5); },
       "** WARNING: CObjMan::EntiteCallback () sur entit\xE9 inexistante (#77)...\n"},
      {"UnregisterEntiteCallback", 2,
       [&](int32_t id) { return man->UnregisterEntiteCallback(5, id); },
       [&](bool r) { return r && !ida->m_EndCallbacks.FindById(5); },
       "** WARNING: CObjMan::EntiteCallback (5, 77) : entit\xE9 inexistante...\n"},
      {"EntiteSyncCallback", 2,
       [&](int32_t id) { return registered(man->EntiteSyncCallback(node(6), id)); },
       [&](bool r) { return r && ida->m_SyncCallbacks.FindById(6); },
       "** WARNING: CObjMan::EntiteSyncCallback () sur entit\xE9 inexistante (#77)...\n"},
      {"UnregisterEntiteSyncCallback", 2,
       [&](int32_t id) { return man->UnregisterEntiteSyncCallback(6, id); },
       [&](bool r) { return r && !ida->m_SyncCallbacks.FindById(6); },
       "** WARNING: CObjMan::EntiteSyncCallback (6, 77) : entit\xE9 inexistante...\n"},
      {"EntiteGotoCallback", 2,
       [&](int32_t id) { return registered(man->EntiteGotoCallback(node(7), id)); },
       [&](bool r) { return r && ida->m_GotoCallbacks.FindById(7); },
       "** WARNING: CObjMan::EntiteGotoCallback () sur entit\xE9 inexistante (#77)...\n"},
      {"UnregisterEntiteGotoCallback", 2,
       [&](int32_t id) { return man->UnregisterEntiteGotoCallback(7, id); },
       [&](bool r) { return r && !ida->m_GotoCallbacks.FindById(7); },
       "** WARNING: CObjMan::EntiteGotoCallback (7, 77) : entit\xE9 inexistante...\n"},
      {"EntiteArea", 2, [&](int32_t id) { return man->EntiteArea(id, area); },
       [&](bool r) { return r && area == decor.place; },
       "** WARNING: CObjMan::EntiteArea () sur entit\xE9 inexistante (#77)...\n"},
      {"EntiteInTrigger", 2,
       [&](int32_t id) {
         // Tells the fake decor which trigger holds the entity. The log entry checked below shows
         // that the question reached the decor with the trigger's number and Ida's name.
         decor.holdingTrigger = 9;
         return man->EntiteInTrigger(id, 9);
       },
       [&](bool r) { return r && decor.log.back() == "in trigger 9 Ida"; },
       "** WARNING: CObjMan::EntiteInTrigger () sur entit\xE9 inexistante (#77)...\n"},
      {"OrienteEntite", 2,
       [&](int32_t id) { return man->OrienteEntite(id, At(ida->GetFrame()), 5, true); },
       [&](bool r) { return r; },
       "** WARNING: \xE9"
       "chec CObjMan::OrienteEntite (77) : entit\xE9 inexistante...\n"},
      {"OrienteEntiteVersEntite", 1,
       [&](int32_t target) { return man->OrienteEntiteVersEntite(2, target, true, 5); },
       [&](bool r) { return r; },
       "** WARNING: \xE9"
       "chec CObjMan::OrienteEntiteVersEntite (2, 77) : entit\xE9 #77 inexistante...\n"},
      {"OrienteEntiteVersBox", 2,
       [&](int32_t box) {
         // Box 2 is in module 5 while the hero starts in module 4. He stays at the box for the
         // rows that follow.
         man->MoveEntiteToBox(1, 2, false);  // the same module as the box
         return man->OrienteEntiteVersBox(1, box, true, 5);
       },
       [&](bool r) { return r; },
       "** WARNING: \xE9"
       "chec CObjMan::OrienteEntiteVersBox (1, 77) : box #77 inexistante...\n"},
      {"BeginOrientationEntite", 2,
       [&](int32_t id) {
         // Cleared so that a set flag afterwards can only come from this call and not from an
         // earlier row.
         ida->m_bTargetSet = false;
         // The cross product of the vertical and her level direction is level too and at right
         // angles to it. The target is thus a quarter turn away, far outside the tolerance of 7.
         const CVector side = CrossProduct(CVector(0, 1, 0), Ahead(ida));
         return man->BeginOrientationEntite(id, At(ida->GetFrame()) + 100 * side, 7);
       },
       [&](bool r) { return r && ida->m_bTargetSet && ida->m_nTolerance == 7; },
       "** WARNING: \xE9"
       "chec CObjMan::BeginOrientationEntite (77) : entit\xE9 inexistante...\n"},
      {"BeginOrientationEntiteVersEntite", 200,
       [&](int32_t target) {
         // Behind Ida, who turned toward the hero.
         ida->m_bTargetSet = false;
         // Moves the key 100 along x from Ida's mark to give her something to turn to. The call
         // passes no tolerance, so the 20 expected in the check is the command's own.
         key->m_pReference->SetPosition(RootFrame, At(ida->m_pReference) + CVector(100, 0, 0));
         return man->BeginOrientationEntiteVersEntite(2, target);
       },
       [&](bool r) { return r && ida->m_Target == At(key->GetFrame()) && ida->m_nTolerance == 20; },
       "** WARNING: \xE9"
       "chec CObjMan::BeginOrientationEntiteVersEntite (2, 77) : entit\xE9 #77 "
       "inexistante...\n"},
      {"BeginOrientationEntiteVersBox", 1,
       [&](int32_t box) {
         // As above, an old target must not pass for a new one.
         ida->m_bTargetSet = false;
         // Takes Ida to (0, 0, 500) first. Box 1 lies at the origin, so there is now a clear
         // direction to turn in, and the expected target is (0, 0, 0).
         ida->MoveToFrame(&goal, false);
         return man->BeginOrientationEntiteVersBox(2, box);
       },
       [&](bool r) { return r && ida->m_Target == CVector(0, 0, 0) && ida->m_nTolerance == 20; },
       "** WARNING: \xE9"
       "chec CObjMan::BeginOrientationEntiteVersBox (2, 77) : box #77 "
       "inexistante...\n"},
      {"MoveEntiteToBox", 2, [&](int32_t id) { return man->MoveEntiteToBox(id, 2, true); },
       [&](bool r) { return r && ida->m_nMod == 5 && At(ida->m_pReference).x == 100; },
       "** WARNING: CObjMan::MoveEntiteToBox (77, 2, true) failed...\n"},
      {"MoveEntiteToIBox", 2, [&](int32_t id) { return man->MoveEntiteToIBox(id, 7, false); },
       [&](bool r) { return r && ida->m_nMod == 5 && At(ida->m_pReference).x == 200; },
       "** WARNING: CObjMan::MoveEntiteToIBox (77, 7, false) failed...\n"},
      {"MoveEntiteToEntite (entity)", 2,
       [&](int32_t id) { return man->MoveEntiteToEntite(id, 200, false); },
       [&](bool r) { return r && At(ida->m_pReference) == At(key->m_pReference); },
       "** WARNING: CObjMan::MoveEntiteToEntite (77, 200, false) failed...\n"},
      {"MoveEntiteToEntite (other)", 200,
       [&](int32_t other) { return man->MoveEntiteToEntite(2, other, true); },
       [&](bool r) { return r && At(ida->m_pReference) == At(key->m_pReference); },
       "** WARNING: CObjMan::MoveEntiteToEntite (2, 77, true) failed...\n"},
      {"MoveSoundToBox", 2,
       [&](int32_t box) { return man->MoveSoundToBox(&bell, "cloche", box, true); },
       [&](bool r) { return r && bell.position == CVector(100, 0, 0); },
       "** WARNING: \xE9"
       "chec CObjMan::MoveSoundToBox (cloche, 77) : box #77 inexistante...\n"},
      {"EntiteFrame", 2, [&](int32_t id) { return man->EntiteFrame(id, placed); },
       [&](bool r) { return r && At(&placed) == At(ida->m_pReference); },
       "** WARNING: \xE9"
       "chec CObjMan::EntiteFrame (77) : entit\xE9 #77 inexistante...\n"},
      {"EntiteGoTo", 2, [&](int32_t id) { return man->EntiteGoTo(id, &goal, 3, false); },
       [&](bool r) {
         // 3 units of 10 make 30, and 30 / 1000 is the margin of 0.03. The height and x of the
         // goal are 0, so the target is the goal itself.
         return r && ida->m_bMoving && ida->m_Target == CVector(0, 0, 500) &&
                ida->m_fArrivalMargin == 0.03f;
       },
       "** WARNING: \xE9"
       "chec CObjMan::EntiteGoTo (77) : entit\xE9 inexistante...\n"},
      {"EntiteGoBox", 2, [&](int32_t box) { return man->EntiteGoBox(2, box, 5, true); },
       [&](bool r) { return r && ida->m_Target == CVector(100, 0, 0) && ida->m_bFaceGoal; },
       "INFO CObjMan::EntiteGoBox (2, 77, ,5, true) \n\r\n"
       "** WARNING: \xE9"
       "chec CObjMan::EntiteGoBox (2, 77, true) : boite #77 inexistante...\n"},
      {"EntiteGoIBox", 7, [&](int32_t box) { return man->EntiteGoIBox(2, box, 5, false); },
       [&](bool r) { return r && ida->m_Target == CVector(200, 0, 0) && !ida->m_bFaceGoal; },
       "INFO CObjMan::EntiteGoIBox (2, 77, ,5, false) \n\r\n"
       "** WARNING: \xE9"
       "chec CObjMan::EntiteGoIBox (2, 77, false) : boite #77 inexistante...\n"},
      {"EntiteGoEntite", 200,
       [&](int32_t target) { return man->EntiteGoEntite(2, target, 0, true); },
       [&](bool r) { return r && ida->m_Target == At(key->GetFrame()); },
       "** WARNING: \xE9"
       "chec CObjMan::EntiteGoEntite (2, 77, true) : entit\xE9 #77 inexistante...\n"},
      {"AttachMain (character)", 2, [&](int32_t id) { return man->AttachMain(id, 200, 0); },
       [&](bool r) { return r && ida->m_pAttached[0] == key && key->m_pHolder == ida; },
       "** WARNING: \xE9"
       "chec CObjMan::AttachMain (77, 200, 0): perso inexistant...\n"},
      {"AccessMain", 2, [&](int32_t id) { return man->AccessMain(id, 0); },
       [&](bool r) { return r && !man->AccessMain(2, 1); },
       "** WARNING: \xE9"
       "chec CObjMan::AccessMain (77, 0): perso inexistant...\n"},
      {"AccessLinked", 200, [&](int32_t id) { return man->AccessLinked(id); },
       [&](bool r) { return r; },
       "** WARNING: \xE9"
       "chec CObjMan::AccessLinked(77) : entit\xE9 #d inexistante...\n"},
      {"DetachMain", 2, [&](int32_t id) { return man->DetachMain(id, 0); },
       [&](bool r) { return r && ida->m_pAttached[0] == nullptr && !man->AccessLinked(200); },
       "** WARNING: \xE9"
       "chec CObjMan::DetachMain (77, 0): perso inexistant...\n"},
      {"AttachMain (object)", 200, [&](int32_t object) { return man->AttachMain(2, object, 1); },
       [&](bool r) { return r && ida->m_pAttached[1] == key; },
       "** WARNING: \xE9"
       "chec CObjMan::AttachMain (2, 77, 1): objet inexistant...\n"},
      {"ControlPerso", 2, [&](int32_t id) { return man->ControlPerso(id); },
       [&](bool r) { return r && man->m_Lists[LIST_CHARACTERS].GetHead() == ida; },
       "** WARNING: tentative de prise de contr\xF4le d'un perso inexistant (#77)...\n"},
  };
  // Two calls for each row: the known number first, whose effect is checked at once, then the
  // unknown one, whose whole trace must match.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    trace->Take();
    // found runs after call, because its argument is evaluated first. The trace is printed only if
    // the check fails.
    EXPECT_TRUE(row.found(row.call(row.present))) << trace->Take();
    trace->Take();
    // Lines from the successful call were taken just before, so the comparison below sees the
    // warning alone, with the INFO line ahead of it in the two box-walking rows.
    EXPECT_FALSE(row.call(kMissing));
    // Only the last line end is added here. The two rows that expect two lines contain the first
    // \r\n themselves.
    EXPECT_EQ(trace->Take(), row.missing + "\r\n");
  }
  // What is left are the nodes offered to the unknown entity. The entries of registered nodes were
  // released and are null.
  kept.clear();
}

TEST_F(ObjManCmdTest, ControllingACharacterPutsItFirstAndSwitchesToItsModule) {
  // Placed in module 5 so that taking control must also switch the decor, which the next check
  // reads.
  Add(LIST_CHARACTERS, "Far", "per", 3, 5);
  EXPECT_TRUE(man->ControlPerso(3));
  EXPECT_EQ(decor.module, 5);
  // -1 finds the head of the character list, so this shows that the new character really moved to
  // the front.
  EXPECT_EQ(man->FindEntite(-1)->m_nId, 3);
  EXPECT_EQ(man->m_Lists[LIST_CHARACTERS].GetHead()->GetNext(), hero) << "the others keep order";
  // Guards against the move leaving a second entry behind: two characters from the fixture and Far
  // make three.
  EXPECT_EQ(man->m_Lists[LIST_CHARACTERS].GetCount(), 3);

  // The controlled one: the module still switches, the order stays, the answer is false.
  decor.module = 4;
  trace->Take();
  EXPECT_FALSE(man->ControlPerso(3));
  EXPECT_EQ(decor.module, 5);
  EXPECT_EQ(
      trace->Take(),
      Lines({"** WARNING: tentative de prise de contr\xF4le du perso actuellement contr\xF4l\xE9 "
             "(#3)...\n"}));
  // The refused call must not have disturbed who is in control.
  EXPECT_EQ(man->FindEntite(-1)->m_nId, 3);

  // Objects are not characters.
  EXPECT_FALSE(man->ControlPerso(200));
}

TEST_F(ObjManCmdTest, MinusOneIsTheControlledCharacterOnlyWhereAllowed) {
  // -1 stands for the head of list 0 in the event, callback and area commands...
  EXPECT_TRUE(man->SendEvent(12, -1));
  // The event is looked for in both queues: the hero has it as head of the list, and Ida must not
  // have received a copy.
  EXPECT_EQ(hero->m_Events.GetTail()->m_nId, 12);
  EXPECT_EQ(ida->m_Events.GetTail(), nullptr);
  EXPECT_TRUE(man->PurgeEvtQueue(-1));
  // Only the event sent above was queued for the hero, so an empty queue shows that -1 reached him
  // here as well.
  EXPECT_EQ(hero->m_Events.GetHead(), nullptr);
  int32_t area = -1;
  EXPECT_TRUE(man->EntiteArea(-1, area));
  EXPECT_EQ(area, decor.place);
  // ...and the hands; elsewhere it is the number of no entity.
  EXPECT_TRUE(man->AttachMain(-1, 200, 2));
  // Slot 2 of the hero holds the key, so the character argument of AttachMain also accepts -1.
  EXPECT_EQ(hero->m_pAttached[2], key);
  trace->Take();
  EXPECT_FALSE(man->MoveEntiteToBox(-1, 1, true));
  EXPECT_FALSE(man->Show(-1, false));
  // The number is traced as unsigned, so -1 appears as 4294967295, which is 2^32 - 1.
  EXPECT_EQ(trace->Take(),
            Lines({"** WARNING: CObjMan::MoveEntiteToBox (4294967295, 1, true) failed...\n",
                   "** WARNING: CObjMan::Show/Hide Entite () sur entit\xE9 inexistante "
                   "(#4294967295)...\n"}));
  // The refused Show must not have fallen back on the controlled character.
  EXPECT_TRUE(hero->m_bVisible);

  // With no character at all, -1 finds nothing either.
  man->ReleaseEntite(LIST_CHARACTERS, 1);
  // With both characters gone the list has no head. The key still exists, but it is an object and
  // cannot stand in for one.
  man->ReleaseEntite(LIST_CHARACTERS, 2);
  trace->Take();
  EXPECT_FALSE(man->SendEvent(12, -1));
  EXPECT_EQ(
      trace->Take(),
      Lines({"** WARNING: CObjMan::SendEvent () \xE0 entit\xE9 inexistante (#4294967295)...\n"}));
}

TEST_F(ObjManCmdTest, ShowingACharacterShowsItsAlterEgoToo) {
  // Carries Ida's number in the separate list of alter egos, which is how the two are paired.
  auto* ego = Add(LIST_ALTER_EGOS, "IdaBis", "per", 2, 4);
  trace->Take();
  EXPECT_TRUE(man->Show(2, false));
  EXPECT_FALSE(ida->m_bVisible);
  EXPECT_FALSE(ego->m_bVisible);
  // Each of the two has its own line, the character first, and the second names the alter ego as
  // such.
  EXPECT_EQ(trace->Take(),
            Lines({"INFO: entit\xE9 'Ida' (#2) devient invisible...\n",
                   "INFO: entit\xE9 alter-ego 'IdaBis' (#2) devient invisible...\n"}));
  // The hero has no alter ego, so a single line is expected and no warning about a missing one.
  EXPECT_TRUE(man->Show(1, true));
  EXPECT_EQ(trace->Take(), Lines({"INFO: entit\xE9 'Wen' (#1) devient visible...\n"}));
}

TEST_F(ObjManCmdTest, EntiteStateOfAnEntityWithoutStatesIsEmpty) {
  // As an entity whose automaton found no animation for its states.
  ida->m_bLoaded = false;
  // Starts with text so that the check shows it being emptied and not merely left alone.
  CStrn state = "old";
  EXPECT_FALSE(man->EntiteState(2, state));
  EXPECT_TRUE(state.IsEmpty());
  // Two warnings are expected, first from the entity that cannot name a state and then from the
  // manager, which turns this into its own failure.
  EXPECT_EQ(trace->Take(),
            Lines({"** WARNING: \xE9"
                   "chec CEntite[Ida]::CurrentState() : entit\xE9 n'a ni automate ni "
                   "anim simple...\n",
                   "** WARNING: CObjMan::EntiteState (2): entit\xE9 n'a pas d'automate...\n"}));
}

TEST_F(ObjManCmdTest, HandsRefuseBadSlotsAndHoldersOfThemselves) {
  // Each case has a valid character and an object number that is found. What is refused is the
  // slot, or the pairing in the last case.
  const struct {
    int32_t character, object, slot;
    const char* warning;
  } cases[] = {
      {2, 200, 7,
       "** WARNING: \xE9"
       "chec CObjMan::AttachMain (2, 200, 7): main inexistante...\n"},
      {2, 200, -1,
       "** WARNING: \xE9"
       "chec CObjMan::AttachMain (2, 200, 4294967295): main inexistante...\n"},
      // Not in the objects, so the character itself: it cannot hold itself.
      {2, 2, 0,
       "** WARNING: \xE9"
       "chec CObjMan::AttachMain (2, 2, 0): l'objet porte le perso...\n"},
  };
  // Comparing the full trace also shows that a refusal stops at its first warning.
  for (const auto& c : cases) {
    EXPECT_FALSE(man->AttachMain(c.character, c.object, c.slot));
    EXPECT_EQ(trace->Take(), Lines({c.warning}));
  }
  // Taking from a hand and asking about one check the slot as well, each under its own name in the
  // trace.
  EXPECT_FALSE(man->DetachMain(2, 9));
  EXPECT_FALSE(man->AccessMain(2, 7));
  EXPECT_EQ(trace->Take(), Lines({"** WARNING: \xE9"
                                  "chec CObjMan::DetachMain (2, 9): main inexistante...\n",
                                  "** WARNING: \xE9"
                                  "chec CObjMan::AccessMain (2, 7): main inexistante...\n"}));

  // A character holding another cannot be put in the other's hands.
  ASSERT_TRUE(man->AttachMain(1, 2, 3));
  // The link from the held to the holder is what the next call has to notice: with Ida in the
  // hero's hands, putting him in hers would close a circle.
  EXPECT_EQ(ida->m_pHolder, hero);
  trace->Take();
  EXPECT_FALSE(man->AttachMain(2, 1, 0));
  EXPECT_EQ(trace->Take(),
            Lines({"** WARNING: \xE9"
                   "chec CObjMan::AttachMain (2, 1, 0): l'objet porte le perso...\n"}));
  // The refusal comes before either link is written, so the hero still has no holder.
  EXPECT_EQ(hero->m_pHolder, nullptr);

  // An object with a character's number: the object is taken.
  auto* twin = Add(LIST_OBJECTS, "Double", "objet_int", 2, 4);
  // Number 2 now belongs to both Ida and the new object. The object list is searched before the
  // characters, so slot 4 receives the twin while Ida stays in slot 3.
  ASSERT_TRUE(man->AttachMain(1, 2, 4));
  EXPECT_EQ(hero->m_pAttached[4], twin);

  // The bow sequence's attach goes the same way.
  EXPECT_TRUE(man->AttachToSlot(hero, 200, 1));
  // AttachToSlot takes the character as a pointer but still looks up the object by number.
  EXPECT_EQ(hero->m_pAttached[1], key);
  // Number 1 is no object, so it leads to the hero himself, and he cannot be put in his own hand.
  EXPECT_FALSE(man->AttachToSlot(hero, 1, 0));
}

TEST_F(ObjManCmdTest, AWalkStopsShortByTheDistanceInUnits) {
  CFrame goal;
  // The margin is distance times unit divided by 1000: 25 * 10 = 250 gives 0.25 and 7 * 3 = 21
  // gives 0.021. The multiplication comes first, in 32 bits, which is why the last case wraps.
  const struct {
    uint32_t distance;
    int32_t unit;
    float margin;
  } cases[] = {{0, 10, 0.0f},
               {25, 10, 0.25f},
               {7, 3, 0.021f},
               // The product wraps at 32 bits: 5e9 leaves 705032704.
               {500000000, 10, 705032.704f}};
  for (const auto& c : cases) {
    // Set again for each case because the fixture's unit is 10 and one case needs 3.
    man->m_nUnit = c.unit;
    ASSERT_TRUE(man->EntiteGoTo(2, &goal, c.distance, false));
    // A tolerant comparison, since values such as 0.021 have no exact float form.
    EXPECT_FLOAT_EQ(ida->m_fArrivalMargin, c.margin) << c.distance;
  }
}

TEST_F(ObjManCmdTest, DistancesNeedBothInOneModule) {
  // An impossible distance, used below to tell a result that was written from one that was left
  // alone.
  float d = -1;
  EXPECT_TRUE(man->EntiteDistance(1, 2, d));
  // Measured between the mesh frames and not the reference marks, so the expected value has to be
  // taken from GetFrame too.
  EXPECT_FLOAT_EQ(d, std::sqrt((At(ida->GetFrame()) - At(hero->GetFrame())).SquaredLength()));
  // Keeps the comparison above from passing on two zeros.
  EXPECT_GT(d, 0.0f);
  d = -1;
  EXPECT_FALSE(man->EntiteDistance(1, kMissing, d));
  // The hero stays in module 4, so the two are now in different modules and no distance may be
  // given, although both exist.
  ida->m_nMod = 5;
  EXPECT_FALSE(man->EntiteDistance(1, 2, d));
  EXPECT_EQ(d, -1.0f) << "left alone";

  // Box 1 is a position box in module 4; 7 only an entry box of module 5.
  const CVector hereIda = At(hero->GetFrame());
  // Box 1 lies at the origin, so the distance is simply the length of hereIda, which holds the
  // hero's position.
  EXPECT_DOUBLE_EQ(man->EntiteBoxDistance(1, 1), std::sqrt(hereIda.SquaredLength()));
  trace->Take();
  // Box 7 is in module 5 and the hero in module 4, so even the box found by the alternative search
  // yields no distance.
  EXPECT_EQ(man->EntiteBoxDistance(1, 7), CObjMan::kNoDistance);
  EXPECT_EQ(trace->Take(),
            Lines({"** WARNING: CObjMan::FindLoadBox (7) : box position #7 inexistante => "
                   "recherche box alternative...\n"}));
  EXPECT_EQ(man->EntiteBoxDistance(kMissing, 1), CObjMan::kNoDistance);
  // Puts Ida in the module of entry box 7. The same box that gave the hero no distance now gives
  // her one, measured to (200, 0, 0).
  ida->m_nMod = 5;
  const double toEntry = man->EntiteBoxDistance(2, 7);
  EXPECT_DOUBLE_EQ(toEntry, std::sqrt((CVector(200, 0, 0) - At(ida->GetFrame())).SquaredLength()));
  // The marker is 2^32, which a double holds exactly, so comparing it with EXPECT_EQ is sound.
  EXPECT_EQ(CObjMan::kNoDistance, 4294967296.0);
}

TEST_F(ObjManCmdTest, FacingComparesTheAngleWithPiTakenAsThreePointOneFour) {
  // A target 100 units away in a direction turned by `turn` degrees about the vertical from
  // where the hero looks.
  const CVector from = At(hero->GetFrame());
  // Taken once, before the loop. The cases move only Ida, so the hero's position and direction
  // stay valid throughout.
  const CVector ahead = Ahead(hero);
  // Puts Ida's mesh frame 100 units from the hero on a circle in the plane of the floor, then adds
  // the height. A turn of 30 comes to about 87 ahead and 50 to the side.
  auto place = [&](double turn, float height) {
    // Uses the precise value of pi, while the code under test takes 3.14. The difference is what
    // the cases near 180 degrees show.
    const double a = turn * 3.141592653589793 / 180.0;
    const CVector side = CrossProduct(CVector(0, 1, 0), ahead);
    const CVector dir = ahead * float(std::cos(a)) + side * float(std::sin(a));
    const CVector at = from + 100.0f * dir + CVector(0, height, 0);
    // The mark is what can be moved, but the facing test looks at the mesh frame. Subtracting the
    // offset between them brings the frame to the wanted spot.
    ida->m_pReference->SetPosition(RootFrame, at - (At(ida->GetFrame()) - At(ida->m_pReference)));
  };
  // The limit counts to each side of the looking direction: 30 degrees off passes a limit of 45
  // and 60 does not. The comparison is strict, so 0 is not within 0. With pi as 3.14 a limit of
  // 180 is 3.14 radians, or about 179.91 degrees; 179.95 degrees is 3.1407 radians and falls
  // outside.
  const struct {
    double turn;
    float height, degrees;
    bool level, facing;
  } cases[] = {
      {0, 0, 0, true, false},         // nothing is within 0 degrees, not even straight ahead
      {0, 0, 1, true, true},          // straight ahead
      {30, 0, 45, true, true},        // inside the cone
      {60, 0, 45, true, false},       // outside it
      {179.0, 0, 180, true, true},    // 180 takes in nearly everything...
      {179.95, 0, 180, true, false},  // ...but what lies within 0.09 degree of straight behind
      {180, 0, 180, true, false},    {0, 100, 30, true, true},  // level: the height is left out
      {0, 100, 30, false, false},                               // 45 degrees above
  };
  for (const auto& c : cases) {
    // Places the target anew for each case, so no case depends on the one before.
    place(c.turn, c.height);
    EXPECT_EQ(man->EntiteFacingEntite(1, 2, c.degrees, c.level), c.facing)
        << c.turn << " " << c.height << " " << c.degrees;
  }
  // Standing on the target counts as facing it.
  ida->m_pReference->SetPosition(RootFrame, from - (At(ida->GetFrame()) - At(ida->m_pReference)));
  // With no distance between them there is no direction to compare, and the answer is fixed as
  // true even for a narrow limit of 10.
  EXPECT_TRUE(man->EntiteFacingEntite(1, 2, 10, true));
  // Boxes come through the load-box search; another module is never faced.
  hero->m_pReference->SetPosition(RootFrame, CVector(0, 0, 0));
  // The hero is in module 4 and box 2 in module 5, so the widest limit does not help.
  EXPECT_FALSE(man->EntiteFacingBox(1, 2, 180, true));
  // An unknown target is simply not faced.
  EXPECT_FALSE(man->EntiteFacingEntite(1, kMissing, 180, true));
}

TEST_F(ObjManCmdTest, SeeingIsFacingWithinRange) {
  const CVector from = At(hero->GetFrame());
  // Places Ida's mesh frame exactly 100 units straight ahead of the hero, with the same correction
  // from mark to frame as in the facing test.
  ida->m_pReference->SetPosition(
      RootFrame, from + 100.0f * Ahead(hero) - (At(ida->GetFrame()) - At(ida->m_pReference)));
  EXPECT_TRUE(man->EntiteSeesEntite(1, 2, 0, 10)) << "range 0: the facing test alone";
  // The range is compared in world units and not scaled by m_nUnit: at a distance of 100, a range
  // of 101 sees her and 99 does not.
  EXPECT_TRUE(man->EntiteSeesEntite(1, 2, 101, 10));
  EXPECT_FALSE(man->EntiteSeesEntite(1, 2, 99, 10));
  // The roles are swapped here and the limit is 0 degrees, which no direction satisfies.
  EXPECT_FALSE(man->EntiteSeesEntite(2, 1, 0, 0));
  ida->m_nMod = 5;
  // A range of 0 lifts the distance limit but not the rule that both must be in one module.
  EXPECT_FALSE(man->EntiteSeesEntite(1, 2, 0, 10));
}

TEST_F(ObjManCmdTest, SwappingAnAlterEgoExchangesTheLists) {
  // Differs from Ida in module, place and, with the next line, area, so that each value carried
  // over in a relinked swap can be recognised.
  auto* ego = Add(LIST_ALTER_EGOS, "IdaBis", "per", 2, 5, "perso", 300, 0);
  ego->m_nArea = 8;
  // Both queues get an event, so it shows which kind of swap empties them: the plain one leaves
  // them, the relinked one clears the queue of the entity coming in.
  ida->SendEvent(3);
  ego->SendEvent(4);
  // Not the controlled character: the alter ego joins the end of list 0.
  EXPECT_TRUE(man->SwapAlterEgo(2, false));
  EXPECT_EQ(man->m_Lists[LIST_CHARACTERS].GetTail(), ego);
  // The two have changed places, so number 2 now leads to Ida among the alter egos and to ego in
  // the ordinary search.
  EXPECT_EQ(man->FindInList(LIST_ALTER_EGOS, 2), ida);
  EXPECT_EQ(man->FindEntite(2), ego);
  // Still one entry: the swap is an exchange and neither list grows.
  EXPECT_EQ(man->m_Lists[LIST_ALTER_EGOS].GetCount(), 1);
  // Both must be marked as listed after being taken out of one list and put into the other.
  EXPECT_TRUE(ego->m_bListed && ida->m_bListed);
  EXPECT_EQ(ego->m_nMod, 5) << "without relink nothing moves";
  // The queue survives because no relink was asked for.
  EXPECT_NE(ego->m_Events.GetHead(), nullptr);

  // The controlled character: its alter ego takes the head, where it stands, in its place and
  // module.
  ASSERT_TRUE(man->ControlPerso(2));
  // A place that neither entity has had before, so finding Ida there later can only come from the
  // swap.
  ego->m_pReference->SetPosition(RootFrame, CVector(40, 0, 60));
  trace->Take();
  // Swaps back, now with relink. ego is in control in module 5 and area 8, so Ida must come in at
  // the head of the list with those values and with her queued event gone.
  EXPECT_TRUE(man->SwapAlterEgo(2, true));
  EXPECT_EQ(man->m_Lists[LIST_CHARACTERS].GetHead(), ida);
  EXPECT_EQ(man->FindInList(LIST_ALTER_EGOS, 2), ego);
  EXPECT_EQ(ida->m_nMod, 5);
  EXPECT_EQ(ida->m_nArea, 8);
  EXPECT_EQ(At(ida->m_pReference), CVector(40, 0, 60));
  EXPECT_EQ(ida->m_Events.GetHead(), nullptr);
  // Area and module are set through the entity's own Area call, which traces them in that order:
  // 8, then 5.
  EXPECT_NE(trace->Take().find("INFO: CEntite[Ida]::Area(8, 5)...\n"), std::string::npos);
}

TEST_F(ObjManCmdTest, ASwapNeedsAnAlterEgoAndACharacter) {
  // An alter ego whose number belongs to no other entity, for the second refusal below.
  Add(LIST_ALTER_EGOS, "Fantome", "per", 55, 4);
  // An object with an alter ego's number stays where it is.
  Add(LIST_ALTER_EGOS, "CleBis", "objet_int", 200, 4);
  trace->Take();
  // Three refusals in the order of the expected warnings: Ida has no alter ego, 55 has no
  // counterpart, and 200 has both but is an object.
  EXPECT_FALSE(man->SwapAlterEgo(2, false));
  EXPECT_FALSE(man->SwapAlterEgo(55, false));
  EXPECT_FALSE(man->SwapAlterEgo(200, true));
  EXPECT_EQ(trace->Take(), Lines({"** WARNING: \xE9"
                                  "chec CObjMan::SwapAlterEgo (2) : alter ego inexistant...\n",
                                  "** WARNING: \xE9"
                                  "chec CObjMan::SwapAlterEgo (55) : entit\xE9 inexistante...\n",
                                  "** WARNING: \xE9"
                                  "chec CObjMan::SwapAlterEgo (200) : entit\xE9 'Cle' pas un "
                                  "perso...\n"}));
  // The refusals must come before anything is unlinked, so the key is still among the objects and
  // both counts are unchanged.
  EXPECT_EQ(man->FindInList(LIST_OBJECTS, 200), key);
  EXPECT_EQ(man->m_Lists[LIST_ALTER_EGOS].GetCount(), 2);
  EXPECT_EQ(man->m_Lists[LIST_CHARACTERS].GetCount(), 2);
}

// GoZI only records the request: two numbers, a flag and the mark that it is pending. The numbers
// differ so that a swap of the two would show.
TEST_F(ObjManCmdTest, GoZIWaitsForTheInterpreter) {
  // The mark starts out false, so its change below is due to the call.
  EXPECT_FALSE(man->m_bGoZIPending);
  man->GoZI(3, 12, true);
  EXPECT_TRUE(man->m_bGoZIPending);
  EXPECT_EQ(man->m_GoZI[0], 3);
  EXPECT_EQ(man->m_GoZI[1], 12);
  EXPECT_TRUE(man->m_bGoZIFlag);
}

}  // namespace
