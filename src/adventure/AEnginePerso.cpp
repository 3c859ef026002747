// The adventure engine's character, inventory and character-effect services.
#include <string>

#include "adventure/AEngine.h"
#include "common/Log.h"
#include "interp/Engines.h"
#include "platform/DebugOutput.h"

namespace {

// The sink is a function-local static, so it is built on first use and can be set at any point of
// start-up.
std::function<void(const char*)>& ConsoleSink() {
  static std::function<void(const char*)> sink;
  return sink;
}

// Adds the newline itself, so callers pass bare text. While the sink is empty the line goes to the
// platform's console output.
void Console(const std::string& line) {
  const std::string text = line + "\n";
  if (ConsoleSink())
    ConsoleSink()(text.c_str());
  else
    platform::OutputConsole(text.c_str());
}

const char* PersoTrueFalse(bool on) { return on ? "true" : "false"; }

}  // namespace

// Passing an empty function brings the platform output back.
void CAEngine::SetConsoleSink(std::function<void(const char*)> sink) {
  ConsoleSink() = std::move(sink);
}

// Null when the id isn't found, which the operations below turn into a false, 0 or -1 result. The
// cast relies on m_PersoLinkers holding nothing but CPerso nodes.
CPerso* CAEngine::GetPerso(uint32_t id) {
  return static_cast<CPerso*>(FindInFamily(m_PersoLinkers, id));
}

CPerso* CAEngine::GetPersoInArea(uint32_t id, uint32_t area) {
  CAreaNode* node = FindAreaNode(m_PersoLinkers, area);
  return node ? static_cast<CPerso*>(node->m_Root.Find(id)) : nullptr;
}

// Registers a character under its area, and loads its entity at once only if that area is the
// current one. For another area just the record is made. False means that the area's root refused
// the new record.
bool CAEngine::LoadPerso(int32_t scope, uint32_t id, uint32_t box, uint32_t area, uint32_t leftHand,
                         uint32_t rightHand, bool enabled, bool visible, bool decorCollisions) {
  Trace("INFO: CAEgine::LoadPerso (%u, %u, %u, %u, %u, %u, %s, %s, %s)\n",
        static_cast<uint32_t>(scope), id, box, area, leftHand, rightHand, PersoTrueFalse(enabled),
        PersoTrueFalse(visible), PersoTrueFalse(decorCollisions));
  Console("Debut LoadPerso ");
  // This lookup serves the log alone; the next statement creates the node if it is absent.
  if (!FindAreaNode(m_PersoLinkers, area)) Console("ce lien n'existe pas encore ");
  CLinkerList& root = GetOrMakeAreaNode(m_PersoLinkers, area)->m_Root;
  auto* perso = new CPerso(scope, id, area, box, leftHand, rightHand, enabled, visible,
                           decorCollisions, m_pWorld);
  if (!root.Add(perso, m_nQuest, m_nChapter)) {
    // The refused one shares its id with the character already there: deleting it must not
    // release that character's entity.
    perso->Detach();
    delete perso;
    Console("Fin LoadPerso ");
    return false;
  }
  if (AreaIsCurrent(area)) {
    Console("le lieu est charg\xE9  on charge Cperso entite : " + std::to_string(id) +
            " Box : " + std::to_string(box));
    // Update runs only on an entity that loaded. A failed load is not reported: the record stays
    // registered and the result is still true.
    if (perso->Load(area)) perso->Update();
  }
  Console("Fin LoadPerso ");
  return true;
}

// The record leaves its list before it is deleted, so that the list never holds a dangling
// pointer.
bool CAEngine::UnloadPerso(uint32_t id) {
  CPerso* perso = GetPerso(id);
  if (!perso) return false;
  RemoveFromFamily(m_PersoLinkers, perso);
  delete perso;
  return true;
}

// Shared by the show, hide and collision switches: `flag` names the field to store and `apply` the
// world call that goes with it. The record is always updated, but the world is told only if the
// character's area is current. Hiding a character of another area thus sets m_bVisible to 0 and
// calls nothing.
bool CAEngine::SetPersoFlag(uint32_t id, uint8_t CPerso::*flag, bool on,
                            bool (IAdvWorld::*apply)(int32_t, bool)) {
  CPerso* perso = GetPerso(id);
  if (!perso) return false;
  perso->*flag = on ? 1 : 0;
  if (AreaIsCurrent(perso->m_nArea)) (m_pWorld->*apply)(perso->m_nId, on);
  return true;
}

bool CAEngine::ShowPerso(uint32_t id) {
  return SetPersoFlag(id, &CPerso::m_bVisible, true, &IAdvWorld::Show);
}

// There is no separate hide call: the world's Show is given false.
bool CAEngine::HidePerso(uint32_t id) {
  return SetPersoFlag(id, &CPerso::m_bVisible, false, &IAdvWorld::Show);
}

bool CAEngine::EnableColliDec(uint32_t id, bool on) {
  return SetPersoFlag(id, &CPerso::m_bColliDec, on, &IAdvWorld::EnableColliDec);
}

bool CAEngine::EnableColliEnt(uint32_t id, bool on) {
  return SetPersoFlag(id, &CPerso::m_bColliEnt, on, &IAdvWorld::EnableColliEnt);
}

bool CAEngine::EnableColliBox(uint32_t id, bool on) {
  return SetPersoFlag(id, &CPerso::m_bColliBox, on, &IAdvWorld::EnableColliBox);
}

// Enabling goes through the character's own Enable instead of a plain field, so SetPersoFlag can't
// serve here.
bool CAEngine::EnablePerso(uint32_t id, bool on) {
  CPerso* perso = GetPerso(id);
  if (!perso) return false;
  perso->Enable(on);
  if (AreaIsCurrent(perso->m_nArea)) m_pWorld->Enable(perso->m_nId, on);
  return true;
}

bool CAEngine::PersoActive(uint32_t id) {
  CPerso* perso = GetPerso(id);
  return perso && perso->IsEnabled();
}

bool CAEngine::PersoReady(uint32_t id) {
  CPerso* perso = GetPerso(id);
  return perso && perso->IsReady();
}

bool CAEngine::MoveToBox(uint32_t id, uint32_t box) {
  CPerso* perso = GetPerso(id);
  return perso && perso->MoveToBox(box);
}

bool CAEngine::SetAATarget(uint32_t id, uint32_t box) {
  CPerso* perso = GetPerso(id);
  if (!perso) return false;
  perso->m_nTargetBox = box;
  return true;
}

bool CAEngine::ControlPerso(uint32_t id) {
  CPerso* perso = GetPerso(id);
  if (!perso) return false;
  // Read before the world switches, since the notice depends on who was the player until now. A
  // negative id means nobody was, and no notice is posted; with player 3 and id 5 one is, with id
  // 3 again none.
  const int32_t previous = GetPlayerID();
  if (previous >= 0 && static_cast<uint32_t>(previous) != id)
    PostMsg(m_GeneralNotices, CAEngineMsg::kGeneral, 6, 0);
  if (!m_pWorld->ControlPerso(perso->m_nId)) return false;
  // The new player's items are announced afresh, inventory by inventory. The final 1 is the value
  // PutItemPlayer sends for a quiet addition.
  for (int32_t number = 0; number < kScopes; ++number) {
    CInventory* inventory = perso->GetInvent(number);
    if (!inventory) continue;
    for (CNode* item = inventory->m_Items.GetHead(); item; item = item->GetNext())
      PostMsg(m_AddedItems, CAEngineMsg::kPutItem, static_cast<uint32_t>(item->m_nId),
              static_cast<uint32_t>(number), 1);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Inventories

CInventory* CAEngine::CheckedInvent(CPerso* perso, int32_t inventory, const char* operation,
                                    int32_t a, int32_t b, bool withB) {
  // Finds the inventory or logs a warning that names the operation. `a` and `b` are only printed,
  // so their order follows the wording of the message, not that of the lookup.
  if (CInventory* found = perso->GetInvent(inventory)) return found;
  // The literals are split after \xE9 because a hex escape swallows every hex digit that follows,
  // and the c of the next piece is one.
  if (withB)
    Trace(
        "** WARNING: \xE9"
        "chec CPerso[%u]::%s(%d, %d): perso n'a pas l'inventaire sp\xE9"
        "cifi\xE9...\n",
        perso->Id(), operation, a, b);
  else
    Trace(
        "** WARNING: \xE9"
        "chec CPerso[%u]::%s(%d): perso n'a pas l'inventaire sp\xE9"
        "cifi\xE9...\n",
        perso->Id(), operation, a);
  return nullptr;
}

bool CAEngine::AddItemInvent(uint32_t id, int32_t inventory, int32_t item) {
  CPerso* perso = GetPerso(id);
  if (!perso) return false;
  CInventory* found = CheckedInvent(perso, inventory, "AddItemInvent", item, inventory, true);
  return found && found->AddItem(item);
}

// Two separate answers: the return value says whether the character and inventory exist, `removed`
// whether the item was really taken out. An item that isn't there gives true with `removed` false.
bool CAEngine::RemItem(uint32_t id, int32_t inventory, int32_t item, bool& removed) {
  removed = false;
  CPerso* perso = GetPerso(id);
  if (!perso) return false;
  CInventory* found = CheckedInvent(perso, inventory, "RemItemInvent", item, inventory, true);
  if (!found) return false;
  removed = found->RemItem(item);
  return true;
}

// Drops the second answer, so true doesn't prove that the item was there.
bool CAEngine::RemItemInvent(uint32_t id, int32_t inventory, int32_t item) {
  bool removed = false;
  return RemItem(id, inventory, item, removed);
}

bool CAEngine::PutItemPlayer(int32_t inventory, int32_t item, bool quiet) {
  if (!AddItemInvent(static_cast<uint32_t>(GetPlayerID()), inventory, item)) return false;
  // Only additions to inventory 0 are announced, hence the constant 0 as second value.
  // RemItemPlayer announces removals from any inventory and sends its number.
  if (inventory == 0)
    PostMsg(m_AddedItems, CAEngineMsg::kPutItem, static_cast<uint32_t>(item), 0, quiet ? 1 : 0);
  return true;
}

bool CAEngine::RemItemPlayer(int32_t inventory, int32_t item) {
  bool removed = false;
  if (!RemItem(static_cast<uint32_t>(GetPlayerID()), inventory, item, removed)) return false;
  // The info bar hears of an item only when one really went.
  if (removed)
    PostMsg(m_RemovedItems, CAEngineMsg::kRemoveItem, static_cast<uint32_t>(item),
            static_cast<uint32_t>(inventory));
  return true;
}

bool CAEngine::AddInvent(uint32_t id, int32_t number) {
  CPerso* perso = GetPerso(id);
  return perso && perso->AddInvent(number);
}

bool CAEngine::DelInvent(uint32_t id, int32_t number) {
  CPerso* perso = GetPerso(id);
  if (!perso) return false;
  // An inventory that is already absent counts as success, and the notice is posted either way. An
  // existing one is unlinked before it is deleted.
  if (CInventory* inventory = perso->GetInvent(number)) {
    perso->m_Inventories.Remove(inventory);
    delete inventory;
  }
  PostMsg(m_GeneralNotices, CAEngineMsg::kGeneral, 5, static_cast<uint32_t>(number));
  return true;
}

// Asks GetInvent directly, so a missing inventory is a normal answer here and leaves no warning in
// the log.
bool CAEngine::HasInvent(uint32_t id, int32_t number) {
  CPerso* perso = GetPerso(id);
  return perso && perso->GetInvent(number);
}

bool CAEngine::HasItemInvent(uint32_t id, int32_t inventory, int32_t item) {
  CPerso* perso = GetPerso(id);
  if (!perso) return false;
  CInventory* found = CheckedInvent(perso, inventory, "HasItemInvent", item, inventory, true);
  return found && found->HasItem(item);
}

// 0 can mean an unknown character, a missing inventory or an empty one.
int32_t CAEngine::NbrItemsInvent(uint32_t id, int32_t inventory) {
  CPerso* perso = GetPerso(id);
  if (!perso) return 0;
  CInventory* found = CheckedInvent(perso, inventory, "NbrItemsInvent", inventory, 0, false);
  return found ? found->m_Items.GetCount() : 0;
}

// The index is one less than the list position. With 3 items, -1, 0 and 1 give positions 0, 1 and
// 2, while 2 is out of range and returns -1. An unknown character also gives -1, but a missing
// inventory gives 0.
int32_t CAEngine::GetItemInvent(uint32_t id, int32_t inventory, int32_t index) {
  CPerso* perso = GetPerso(id);
  if (!perso) return -1;
  CInventory* found = CheckedInvent(perso, inventory, "GetItemInvent", inventory, index, true);
  if (!found) return 0;
  if (index < -1 || index + 1 >= found->m_Items.GetCount()) return -1;
  return found->m_Items.GetAt(index + 1)->m_nId;
}

// ---------------------------------------------------------------------------------------------
// Effects carried by characters

bool CAEngine::LinkVFX(uint32_t effect, uint32_t character, const char* frame) {
  CPerso* perso = GetPerso(character);
  if (!perso) return false;
  // The caller doesn't give the scope, so the floating lists are searched in turn and the first
  // match decides. An effect in none of them can't be linked.
  for (int32_t scope = 0; scope < kScopes; ++scope) {
    CNode* floating = m_FloatFX[scope].FindById(static_cast<int32_t>(effect));
    if (!floating) continue;
    // Taken out of the floating list only once it is linked, so a refused link loses nothing.
    if (!perso->LinkFloatingFX(scope, effect, frame)) return false;
    m_FloatFX[scope].Remove(floating);
    delete floating;
    return true;
  }
  return false;
}

// The reverse of LinkVFX: UnlinkFX reports the scope the link carried, and the effect goes back to
// the floating list of that scope.
bool CAEngine::UnlinkVFX(uint32_t effect, uint32_t character) {
  CPerso* perso = GetPerso(character);
  int32_t scope = 0;
  if (!perso || !perso->UnlinkFX(effect, scope)) return false;
  // The scope becomes an array index on the next line, so it has to pass the check first.
  if (!CheckScope(scope, "UnlinkVFX")) return false;
  m_FloatFX[scope].Insert(new CNode(static_cast<int32_t>(effect)));
  return true;
}

// The scope is not used: the effect is simply set on the character.
bool CAEngine::LoadVFX(int32_t, uint32_t effect, uint32_t character) {
  CPerso* perso = GetPerso(character);
  return perso && perso->SetFX(effect);
}

bool CAEngine::LoadVFXLink(int32_t, uint32_t effect, uint32_t character, const char* frame,
                           bool started) {
  CPerso* perso = GetPerso(character);
  return perso && perso->LinkFX(effect, frame, started);
}

// ---------------------------------------------------------------------------------------------
// Entities named by the scripts

int32_t CAEngine::GetEntiteID(const char* name) {
  // A null or empty name gives -1 without asking the world.
  return name && *name ? m_pWorld->GetEntiteID(name) : -1;
}

bool CAEngine::SendEvent(const char* name, uint32_t code) {
  const int32_t id = GetEntiteID(name);
  if (id == -1) {
    // A null name is printed as an empty string, since %s must not be given a null pointer.
    Trace(
        "** WARNING: \xE9"
        "chec CAEngine::SendEvent(\"%s\", %u) : entit\xE9 inexistante...\n",
        name ? name : "", code);
    return false;
  }
  return m_pWorld->SendEvent(code, id);
}
