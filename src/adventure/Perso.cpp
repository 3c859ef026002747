/*
 * Carries a character's recorded state to and from its entity in the world, which is reached by id
 * through m_pWorld. Load creates the entity and raises the update flags, and Update then spends
 * them on collisions and orientation. The effect methods change the world first when there is
 * something there to change, and record the result in the linker, so the record also holds while
 * no entity is loaded. Save refreshes the started flags and writes nested blocks in the order in
 * which Restore expects them. Restore fills inventories that already exist, puts linked effects
 * aside in m_RestoredFX for a later walk, and sets the own effect directly.
 */
#include "adventure/Perso.h"

#include <cstring>

#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "common/Strn.h"
#include "interp/Engines.h"

namespace {

const char* PersoFlagText(bool on) { return on ? "true" : "false"; }

// Enters the next object of the current block when it is of that class; otherwise the reader
// stays where it was, so that the caller's skip still ends the right block.
bool EnterObject(const char* className, uint32_t& id) {
  CStrn found;
  // This first NextObject is only a look ahead: the position is popped whatever it returned, and
  // the call at the end enters the object for good. Use id only when the result is true.
  CRestore::PushPosition();
  const bool ok = CRestore::NextObject(true, found, id);
  CRestore::PopPosition();
  if (!ok || !(found == className)) return false;
  return CRestore::NextObject(true, found, id);
}

// Reads a key that must give exactly one number. On failure out is left alone, so a caller's
// default survives: m_nConfTrigger keeps its earlier value when ConfTrig cannot be read.
template <typename T>
bool ReadOne(const char* key, const char* format, T& out) {
  ParseValue v[1] = {};
  int32_t count = 0;
  const bool ok = CRestore::ReadKey(key, format, v, count) && count == 1;
  if (ok) out = static_cast<T>(v[0].n);
  return ok;
}

bool ReadText(const char* key, CStrn& out) {
  ParseValue v[1] = {};
  int32_t count = 0;
  const bool ok = CRestore::ReadKey(key, "s", v, count) && count == 1;
  if (ok) out = v[0].s;
  // The values are released on success and on failure alike, and only after out has been assigned
  // from them.
  CRestore::FreeValues(v, "s");
  return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CInventory

CInventory* CInventory::Clone() const {
  auto* copy = new CInventory(m_nId);
  copy->CopyKeysFrom(*this);
  // Items are rebuilt from their ids alone, which is all that AddItem gives them. The copy owns
  // its own nodes.
  for (CNode* n = m_Items.GetHead(); n; n = n->GetNext()) copy->m_Items.Insert(new CNode(n->m_nId));
  return copy;
}

bool CInventory::AddItem(int32_t item) {
  if (!HasItem(item)) m_Items.Insert(new CNode(item));
  return true;
}

bool CInventory::RemItem(int32_t item) {
  CNode* node = m_Items.FindById(item);
  if (!node) return false;
  // Remove only takes the node out of the list, so the delete has to follow.
  m_Items.Remove(node);
  delete node;
  return true;
}

// ---------------------------------------------------------------------------------------------
// CPerso

CPerso::CPerso(int32_t scope, uint32_t id, uint32_t area, uint32_t box, uint32_t, uint32_t,
               bool enabled, bool visible, bool decorCollisions, IAdvWorld* world)
    : CLinker(scope, id, area),
      m_nBox(box),
      m_nFX(interp::kUndefined),
      m_bVisible(visible ? 1 : 0),
      m_bColliDec(decorCollisions ? 1 : 0),
      m_nTargetBox(interp::kUndefined),
      m_pWorld(world) {
  // Set directly rather than through Enable, whose off branch goes on to stop effects.
  m_bFlag = enabled ? 1 : 0;
}

// A copy or a detached linker returns at once and leaves the world as it is. Otherwise the own
// effect goes first, whether or not the entity is loaded; the linked effects go only with a loaded
// entity, and before the entity they are attached to.
CPerso::~CPerso() {
  Trace("INFO: CPerso[ %u ]::~CPerso()\n", Id());
  if (!m_bOwnsEntity) return;
  if (m_nFX != interp::kUndefined && m_pWorld->VFXExists(m_nFX)) m_pWorld->ReleaseVFX(m_nFX);
  if (IsLoaded()) {
    for (CNode* n = m_LinkedFX.GetHead(); n; n = n->GetNext()) {
      const auto effect = static_cast<uint32_t>(n->m_nId);
      if (m_pWorld->VFXExists(effect)) m_pWorld->ReleaseVFX(effect);
    }
    if (!m_pWorld->ReleaseEntite(0, m_nId))
      Trace(
          "** WARNING: \xE9"
          "chec CObjMan::ReleasePerso(%d) : perso inexistant...\n",
          m_nId);
  }
}

CPerso* CPerso::Clone() const {
  // The two zeros fill the hand parameters, which the constructor ignores. The copy's update flags
  // start at 0, so its Update pushes nothing to the entity until they are set, as Load does.
  auto* copy = new CPerso(Scope(), Id(), m_nArea, m_nBox, 0, 0, IsEnabled(), m_bVisible,
                          m_bColliDec, m_pWorld);
  copy->CopyKeysFrom(*this);
  copy->m_bFXStarted = m_bFXStarted;
  copy->m_bColliEnt = m_bColliEnt;
  copy->m_bColliBox = m_bColliBox;
  copy->m_nTargetBox = m_nTargetBox;
  copy->m_nConfTrigger = m_nConfTrigger;
  for (CNode* n = m_Inventories.GetHead(); n; n = n->GetNext())
    copy->m_Inventories.Insert(n->Clone());
  // Effects and the entity belong to one character: the copy has no effect and owns nothing.
  copy->m_bOwnsEntity = false;
  return copy;
}

// Asks the world by id each time instead of remembering an answer. A copy has the same id and so
// also sees the entity as loaded, which is why ownership is kept apart in m_bOwnsEntity.
bool CPerso::IsLoaded() { return m_pWorld->FindEntite(m_nId); }

// Enabled and visible states go to the new entity at once; collisions and orientation wait for the
// next Update, requested by kAll. When the world cannot load the character, the flags stay as they
// were.
bool CPerso::Load(uint32_t area) {
  if (!m_pWorld->LoadPerso(m_nId, m_nBox, area, -1)) return false;
  m_pWorld->Enable(m_nId, IsEnabled());
  m_pWorld->Show(m_nId, m_bVisible != 0);
  m_nUpdateFlags = kAll;
  return true;
}

// Spends each pending flag once. After Load the flags are 7: the collision part clears 1 and 2,
// leaving 4, and the orientation part clears 4, leaving 0. Without an entity it returns false and
// the flags stay pending.
bool CPerso::Update() {
  if (!IsLoaded()) return false;
  if (m_nUpdateFlags & kApplyCollisions) {
    m_pWorld->EnableColliDec(m_nId, m_bColliDec != 0);
    m_pWorld->EnableColliEnt(m_nId, m_bColliEnt != 0);
    // Box collision is only ever switched on here; when m_bColliBox is 0, the entity keeps the
    // setting it has.
    if (m_bColliBox) m_pWorld->EnableColliBox(m_nId, true);
  }
  m_nUpdateFlags &= ~(kApplyCollisions | kFlag2);
  if (m_nUpdateFlags & kOrient) {
    if (m_nTargetBox != interp::kUndefined)
      m_pWorld->OrienteEntiteVersBox(m_nId, m_nTargetBox, 1, 30);
    // The event is sent even when there is no target box to turn to.
    m_pWorld->SendEvent(18, m_nId);
    m_nUpdateFlags &= ~kOrient;
  }
  return true;
}

// Records the state in the linker and, when switching off, stops the effects. The entity's own
// enabled state is not touched here; Load passes it on.
void CPerso::Enable(bool on) {
  CLinker::Enable(on);
  if (on) return;
  if (m_bFXStarted && m_nFX != interp::kUndefined && m_pWorld->VFXExists(m_nFX)) {
    if (!m_pWorld->StopVFX(m_nFX))
      Trace(
          "** WARNING: CPerso[%u]::Enable(false) : \xE9"
          "chec CGEngine::StopFX(%u)...\n",
          Id(), m_nFX);
  }
  m_bFXStarted = 0;
  for (CNode* n = m_LinkedFX.GetHead(); n; n = n->GetNext()) {
    const auto effect = static_cast<uint32_t>(n->m_nId);
    // An effect without an instance has nothing to stop and keeps its started flag, unlike the own
    // effect, whose flag was cleared above in either case.
    if (!m_pWorld->VFXExists(effect)) continue;
    m_pWorld->StopVFX(effect);
    n->m_bFlag = 0;
  }
}

// Clears the started flag of effects that have run to their end. An effect without an instance
// keeps its flag, because StartFX also uses the flag to record a start asked for before the
// instance exists.
void CPerso::RefreshStarted() {
  if (m_bFXStarted && m_nFX != interp::kUndefined && m_pWorld->VFXExists(m_nFX) &&
      m_pWorld->VFXDone(m_nFX))
    m_bFXStarted = 0;
  for (CNode* n = m_LinkedFX.GetHead(); n; n = n->GetNext()) {
    const auto effect = static_cast<uint32_t>(n->m_nId);
    if (n->m_bFlag && m_pWorld->VFXExists(effect) && m_pWorld->VFXDone(effect)) n->m_bFlag = 0;
  }
}

void CPerso::SyncState() {
  RefreshStarted();
  CStrn name;
  if (m_pWorld->EntiteInfo(m_nId, name)) SetName(name);
}

bool CPerso::MoveToBox(uint32_t box) {
  // Recorded before the entity is looked for: without one, this is all that happens, and the next
  // Load uses the new box.
  m_nBox = box;
  if (IsLoaded()) return m_pWorld->MoveEntiteToIPBox(m_nId, box, 1, 0);
  return true;
}

// A character without an entity counts as ready, so that nobody waits for a movement that cannot
// take place.
bool CPerso::IsReady() { return !IsLoaded() || !m_pWorld->EntiteTargetting(m_nId); }

bool CPerso::OrienteToTarget() {
  // With no target box there is nothing to turn to, which counts as success.
  if (m_nTargetBox == interp::kUndefined) return true;
  return m_pWorld->OrienteEntiteVersBox(m_nId, m_nTargetBox, 0, 15);
}

// ---------------------------------------------------------------------------------------------
// Effects

bool CPerso::SetFX(uint32_t effect) {
  Trace("INFO: CPerso[%u]::SetFX(%u)\n", Id(), effect);
  // Without an entity only the number is recorded. With one, the old effect is released before the
  // new one is loaded, and m_nFX changes only once that load has succeeded. The started flag is
  // left to the caller.
  if (IsLoaded()) {
    if (m_nFX != interp::kUndefined && m_pWorld->VFXExists(m_nFX)) m_pWorld->ReleaseVFX(m_nFX);
    if (!m_pWorld->LoadVFX(effect, m_nId, 0u)) return false;
  }
  m_nFX = effect;
  return true;
}

bool CPerso::LinkFX(uint32_t effect, const char* frame, bool started) {
  Trace("INFO: CPerso[%u]::LinkFX(%u, \"%s\")\n", Id(), effect, frame ? frame : "");
  if (IsLoaded()) {
    // An effect that already has an instance is moved onto the frame; otherwise it is loaded
    // there. The node is added only afterwards, so a failure leaves the list unchanged.
    const bool ok = m_pWorld->VFXExists(effect) ? m_pWorld->MoveVFXToEntite(effect, m_nId, frame, 1)
                                                : m_pWorld->LoadVFX(effect, m_nId, frame, started);
    if (!ok) return false;
  }
  auto* node = new CNode(frame, static_cast<int32_t>(effect), Scope());
  node->m_bFlag = started ? 1 : 0;
  m_LinkedFX.Insert(node);
  return true;
}

bool CPerso::LinkFloatingFX(int32_t scope, uint32_t effect, const char* frame) {
  Trace("INFO: CPerso[%u]::LinkFX(%u, \"%s\")\n", Id(), effect, frame ? frame : "");
  // Here the effect is only moved, never loaded, and the node takes the scope passed in instead of
  // the character's. UnlinkFX hands that scope back later.
  if (IsLoaded() && !m_pWorld->MoveVFXToEntite(effect, m_nId, frame, 1)) return false;
  m_LinkedFX.Insert(new CNode(frame, static_cast<int32_t>(effect), scope));
  return true;
}

bool CPerso::UnlinkFX(uint32_t effect, int32_t& scope) {
  Trace("INFO: CPerso[%u]::UnlinkFX(%u)\n", Id(), effect);
  CNode* node = m_LinkedFX.FindById(static_cast<int32_t>(effect));
  if (!node) return false;
  if (IsLoaded() && !m_pWorld->UnlinkVFX(effect)) return false;
  // Keeps a walk valid when the effect it would return next is unlinked. With effects 5, 7 and 9,
  // after NextLinkedFX returned 5 the cursor stands on 7; unlinking 7 moves it to 9. This must
  // come before the node is removed and deleted.
  if (m_pLinkedCursor == node) m_pLinkedCursor = node->GetNext();
  m_LinkedFX.Remove(node);
  // Read before the delete. When UnlinkFX returns false, scope has not been written.
  scope = node->m_nPriority;
  delete node;
  return true;
}

bool CPerso::HasLinkedFX(uint32_t effect) const {
  return m_LinkedFX.FindById(static_cast<int32_t>(effect)) != nullptr;
}

bool CPerso::StartFX(uint32_t effect, bool own) {
  Trace("INFO: CPerso[%u]::StartFX(%u, %s) => effet %s\n", Id(), effect, PersoFlagText(own),
        own ? "perso" : "auto");
  if (own) {
    // Without an instance the start is only recorded and counts as success. With one, the flag
    // takes the result of the real start.
    if (!m_pWorld->VFXExists(effect)) {
      m_bFXStarted = 1;
      return true;
    }
    m_bFXStarted = m_pWorld->StartVFX(effect) ? 1 : 0;
    if (!m_bFXStarted)
      Trace(
          "** WARNING: \xE9"
          "chec CPerso[%u]::StartFX(%u) : pb bas-niveau...\n",
          Id(), effect);
    return m_bFXStarted != 0;
  }
  CNode* node = m_LinkedFX.FindById(static_cast<int32_t>(effect));
  if (!node) {
    Trace(
        "** WARNING: \xE9"
        "chec CPerso[%u]::StartFX(%u) : fx inexistant...\n",
        Id(), effect);
    return false;
  }
  // A missing instance skips the start and still sets the flag below. A start that fails clears
  // the flag, so it does not claim an effect that is not running.
  if (m_pWorld->VFXExists(effect) && !m_pWorld->StartVFX(effect)) {
    node->m_bFlag = 0;
    return false;
  }
  node->m_bFlag = 1;
  return true;
}

bool CPerso::StopFX(uint32_t effect, bool own) {
  Trace("INFO: CPerso[%u]::StopFX(%u, %s) => effet %s\n", Id(), effect, PersoFlagText(own),
        own ? "perso" : "auto");
  if (own) {
    // The mirror of StartFX: a missing instance counts as stopped, while a stop that fails leaves
    // the flag set, since the effect may still be running.
    if (m_pWorld->VFXExists(effect) && !m_pWorld->StopVFX(effect)) {
      Trace(
          "** WARNING: \xE9"
          "chec CPerso[%u]::StopFX(%u) : pb bas-niveau...\n",
          Id(), effect);
      return false;
    }
    m_bFXStarted = 0;
    return true;
  }
  CNode* node = m_LinkedFX.FindById(static_cast<int32_t>(effect));
  if (!node) {
    Trace(
        "** WARNING: \xE9"
        "chec CPerso[%u]::StopFX(%u) : fx inexistant...\n",
        Id(), effect);
    return false;
  }
  if (m_pWorld->VFXExists(effect) && !m_pWorld->StopVFX(effect)) return false;
  node->m_bFlag = 0;
  return true;
}

namespace {
// Moves the cursor on before returning, so the caller may unlink the effect just received. The
// frame is the node's own name and not a copy: use it before the node is deleted. At the end of
// the list the outputs are left alone.
bool NextOf(CNode*& cursor, uint32_t& effect, const char*& frame, int32_t& scope, bool& started) {
  if (!cursor) return false;
  effect = static_cast<uint32_t>(cursor->m_nId);
  frame = cursor->GetName() ? cursor->GetName() : "";
  scope = cursor->m_nPriority;
  started = cursor->m_bFlag != 0;
  cursor = cursor->GetNext();
  return true;
}
}  // namespace

bool CPerso::NextLinkedFX(uint32_t& effect, const char*& frame, int32_t& scope, bool& started) {
  return NextOf(m_pLinkedCursor, effect, frame, scope, started);
}

bool CPerso::NextRestoredFX(uint32_t& effect, const char*& frame, int32_t& scope, bool& started) {
  return NextOf(m_pRestoredCursor, effect, frame, scope, started);
}

// ---------------------------------------------------------------------------------------------
// Inventories

bool CPerso::AddInvent(int32_t number) {
  m_Inventories.Insert(new CInventory(number));
  return true;
}

CInventory* CPerso::GetInvent(int32_t number) const {
  // The cast holds because AddInvent and Clone put only CInventory nodes into this list.
  return static_cast<CInventory*>(m_Inventories.FindById(number));
}

// ---------------------------------------------------------------------------------------------
// Save and restore

bool CPerso::Save() {
  // An effect that has finished since the last SyncState must not be saved as started.
  RefreshStarted();
  // Results are gathered with &=, which does not stop at a failure: the remaining writes still
  // run, each block begun is also ended, and one failure makes the final result false.
  bool ok = CSaver::BeginBlock();
  ok &= CSaver::WriteString("Class    ", "Perso");
  ok &= CSaver::WriteUInt("ID       ", Id());
  ok &= CSaver::WriteUInt("Scope    ", static_cast<uint32_t>(Scope()));
  ok &= CSaver::WriteUInt("Area     ", m_nArea);
  ok &= CSaver::WriteInt("ConfTrig ", m_nConfTrigger);
  // The order of blocks is part of the format: inventories, then linked effects, then the own
  // effect. Each loop in Restore stops at the first block of another class, so a block written out
  // of turn would not be read.
  for (CNode* n = m_Inventories.GetHead(); n; n = n->GetNext()) {
    ok &= CSaver::BeginBlock();
    ok &= CSaver::WriteString("Class", "Inventaire");
    ok &= CSaver::WriteUInt("ID", static_cast<uint32_t>(n->m_nId));
    for (CNode* item = static_cast<CInventory*>(n)->m_Items.GetHead(); item;
         item = item->GetNext()) {
      ok &= CSaver::BeginBlock();
      ok &= CSaver::WriteString("Class", "Node");
      ok &= CSaver::WriteUInt("ID   ", static_cast<uint32_t>(item->m_nId));
      ok &= CSaver::EndBlock();
    }
    ok &= CSaver::EndBlock();
  }
  for (CNode* n = m_LinkedFX.GetHead(); n; n = n->GetNext()) {
    ok &= CSaver::BeginBlock();
    ok &= CSaver::WriteString("Class  ", "FX");
    ok &= CSaver::WriteInt("ID     ", n->m_nId);
    ok &= CSaver::WriteString("Frame  ", n->GetName() ? n->GetName() : "");
    ok &= CSaver::WriteInt("Scope  ", n->m_nPriority);
    ok &= CSaver::WriteBool("Started", n->m_bFlag != 0);
    ok &= CSaver::EndBlock();
  }
  // Written even when there is no own effect. Its ID is then kUndefined, which Restore recognises
  // and passes over.
  ok &= CSaver::BeginBlock();
  ok &= CSaver::WriteString("Class  ", "FXP");
  ok &= CSaver::WriteUInt("ID     ", m_nFX);
  ok &= CSaver::WriteBool("Started", m_bFXStarted != 0);
  ok &= CSaver::EndBlock();
  ok &= CSaver::EndBlock();
  return ok;
}

// Missing keys only produce a warning; the result is false only when a block cannot be skipped.
// Each object entered by EnterObject needs exactly one SkipBlock, on every path, or the next
// search would begin inside the wrong block.
bool CPerso::Restore() {
  Trace("INFO: CPerso[%u]::Restore()...\n", Id());
  if (!ReadOne("ConfTrig", "d", m_nConfTrigger))
    Trace(
        "** WARNING: CPerso[%u]::Restore() : \xE9"
        "chec restauration 'ConfTrig'...\n",
        Id());

  uint32_t number = 0;
  while (EnterObject("Inventaire", number)) {
    CInventory* inventory = GetInvent(static_cast<int32_t>(number));
    if (!inventory) {
      // The replayed scripts did not give the character this inventory: it is not created.
      Trace(
          "** WARNING: CPerso[%u]::Restore() : \xE9"
          "chec restauration inventaire #%u...\n",
          Id(), number);
      if (!CRestore::SkipBlock()) return false;
      continue;
    }
    // The saved contents replace what the scripts put in and are not merged with it, so an item
    // the player has used up does not come back.
    inventory->m_Items.DeleteAll();
    uint32_t item = 0;
    while (EnterObject("Node", item)) {
      inventory->AddItem(static_cast<int32_t>(item));
      Trace("INFO: CPerso[%u]::Restore() : restauration item %u/%u\n", Id(), number, item);
      if (!CRestore::SkipBlock()) return false;
    }
    if (!CRestore::SkipBlock()) return false;
  }

  uint32_t effect = 0;
  bool first = true;
  while (EnterObject("FX", effect)) {
    // The old list goes only when the first FX block turns up. Its nodes are deleted here, so a
    // walk must begin again with ResetRestoredFX.
    if (first) m_RestoredFX.DeleteAll();
    first = false;
    int32_t scope = 0;
    CStrn frame;
    bool started = false;
    const bool hasScope = ReadOne("Scope", "u", scope);
    if (!hasScope)
      Trace(
          "** WARNING: CPerso[%u]::Restore() : \xE9"
          "chec restauration FX #%u cl\xE9 'Scope'...\n",
          Id(), effect);
    const bool hasFrame = ReadText("Frame", frame);
    if (!hasFrame)
      Trace(
          "** WARNING: CPerso[%u]::Restore() : \xE9"
          "chec restauration FX #%u cl\xE9 'Frame'...\n",
          Id(), effect);
    if (!ReadOne("Started", "b", started))
      Trace(
          "** WARNING: CPerso[%u]::Restore() : \xE9"
          "chec restauration FX #%u cl\xE9 'Started'...\n",
          Id(), effect);
    // The scope later picks one of the three floating-effect lists.
    if (hasScope && (scope < 0 || scope > 2)) {
      // Only scopes 0, 1 and 2 are kept: an effect saved with scope 3 is reported and dropped, and
      // reading goes on with the next block.
      Trace(
          "** WARNING: CPerso[%u]::Restore() : \xE9"
          "chec restauration FX #%u : port\xE9"
          "e %d invalide...\n",
          Id(), effect, scope);
    } else if (hasScope && hasFrame) {
      // Goes to m_RestoredFX and leaves m_LinkedFX alone; the caller fetches it with
      // NextRestoredFX. A missing Started key does not drop the effect, which then counts as not
      // started.
      auto* node = new CNode(frame, static_cast<int32_t>(effect), scope);
      node->m_bFlag = started ? 1 : 0;
      m_RestoredFX.Insert(node);
    }
    if (!CRestore::SkipBlock()) return false;
  }

  uint32_t own = 0;
  if (EnterObject("FXP", own)) {
    if (own != interp::kUndefined) {
      // SetFX comes first and leaves m_bFXStarted alone; the saved flag is then recorded without
      // starting the effect here.
      SetFX(own);
      bool started = false;
      if (ReadOne("Started", "b", started))
        m_bFXStarted = started ? 1 : 0;
      else
        Trace(
            "** WARNING: CPerso[%u]::Restore() : \xE9"
            "chec restauration FXP #%u cl\xE9 'Started'...\n",
            Id(), own);
    }
    if (!CRestore::SkipBlock()) return false;
  }
  return true;
}
