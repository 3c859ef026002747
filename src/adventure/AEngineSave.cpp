// The adventure engine's part of a saved game: the "Adv" section written after the
// interpreter's, and the two restore passes that patch what the scripts' replay re-created.
#include <string>
#include <vector>

#include "adventure/AEngine.h"
#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"

namespace {

using interp::kUndefined;

// `out` is written only on success, so a caller's default survives a missing key or a wrong count
// of values.
bool ReadUInt(const char* key, uint32_t& out) {
  ParseValue v[1] = {};
  int32_t count = 0;
  if (!CRestore::ReadKey(key, "u", v, count) || count != 1) return false;
  out = static_cast<uint32_t>(v[0].n);
  return true;
}

// Same contract as ReadUInt; any non-zero value reads as true.
bool ReadBool(const char* key, bool& out) {
  ParseValue v[1] = {};
  int32_t count = 0;
  if (!CRestore::ReadKey(key, "b", v, count) || count != 1) return false;
  out = v[0].n != 0;
  return true;
}

// Enters the next object of the section; false (with the warning) unless it is of that class.
bool EnterTop(const char* className) {
  // Takes just the next object and doesn't search further, which makes the order of blocks in the
  // section part of the format: Restore must enter them in the order Save wrote them.
  CStrn found;
  uint32_t id = 0;
  if (CRestore::NextObject(false, found, id) && found == className) return true;
  Trace(
      "** WARNING: \xE9"
      "chec CAEngine::Restore() : objet '%s' introuvable...\n",
      className);
  return false;
}

// Writes one block for a whole family, with the linkers of all its areas one after the other. The
// area nodes leave no trace of their own, so each linker has to save its area itself. `&=` doesn't
// short-circuit: after a failed write the rest is still attempted and the block is closed.
bool SaveFamily(const char* className, CNodeList& family) {
  bool ok = CSaver::BeginBlock();
  ok &= CSaver::WriteString("Class", className);
  for (CNode* n = family.GetHead(); n; n = n->GetNext()) {
    CLinkerList& root = static_cast<CAreaNode*>(n)->m_Root;
    // The walk position belongs to the root, so it must be rewound before each walk, and two walks
    // of one root can't be nested.
    root.ResetWalk();
    while (CLinker* l = root.Next()) ok &= l->Save();
  }
  ok &= CSaver::EndBlock();
  return ok;
}

// Copies the pointers out first, so that the caller's loop doesn't depend on the root's single
// walk position. A null node gives an empty list.
std::vector<CLinker*> CollectSaved(CAreaNode* node) {
  std::vector<CLinker*> linkers;
  if (!node) return linkers;
  node->m_Root.ResetWalk();
  while (CLinker* l = node->m_Root.Next()) linkers.push_back(l);
  return linkers;
}

}  // namespace

// The order of the writes is the file format, and Restore reads the blocks back in the same
// sequence. Failures are gathered in `ok` while writing goes on, except for the event server,
// whose failure ends the save at once.
bool CAEngine::Save() {
  Trace("INFO: CAEngine::Save ()...\n");
  // Its own section, which Restore looks for: without it no save could be restored.
  bool ok = CSaver::WriteSection("Adv");
  // Of these three values CAEngine::Restore reads back only the area.
  ok &= CSaver::WriteUInt("Quest", m_nQuest);
  ok &= CSaver::WriteUInt("Chapt", m_nChapter);
  ok &= CSaver::WriteUInt("Area", m_nArea);
  if (!m_SrvEvt.Save()) return false;

  ok &= CSaver::BeginBlock();
  ok &= CSaver::WriteString("Class", "FloatFX");
  // The scope is written with each effect because one block holds the effects of all the scope
  // lists.
  for (int32_t scope = 0; scope < kScopes; ++scope) {
    for (CNode* n = m_FloatFX[scope].GetHead(); n; n = n->GetNext()) {
      ok &= CSaver::BeginBlock();
      ok &= CSaver::WriteString("Class", "FX");
      ok &= CSaver::WriteUInt("ID   ", static_cast<uint32_t>(n->m_nId));
      ok &= CSaver::WriteUInt("Scope", static_cast<uint32_t>(scope));
      ok &= CSaver::EndBlock();
    }
  }
  ok &= CSaver::EndBlock();

  // Six families, in the order Restore enters them; a new one must be added at the same place on
  // both sides.
  ok &= SaveFamily("PLinker", m_PersoLinkers);
  ok &= SaveFamily("DLinker", m_DoorLinkers);
  ok &= SaveFamily("EMoLinker", m_ExitLinkers);
  ok &= SaveFamily("ODLinker", m_ObjDecLinkers);
  ok &= SaveFamily("SDLinker", m_DecSndLinkers);
  ok &= SaveFamily("FXLinker", m_FXLinkers);
  return ok;
}

// Patches objects that already exist instead of building them from the save. It returns false at
// the first block that can't be read, and what was patched up to there stays patched.
bool CAEngine::Restore() {
  Trace("INFO: CAEngine::Restore ()...\n");
  if (!CRestore::FindSection("Adv", false)) {
    Trace(
        "** WARNING: \xE9"
        "chec CAEngine::Restore() : section 'Adv' introuvable...\n");
    return false;
  }
  if (!ReadUInt("Area", m_nArea)) {
    Trace(
        "** WARNING: \xE9"
        "chec CAEngine::Restore() : cl\xE9 'Area' inexistante...\n");
    return false;
  }

  if (!EnterTop("SrvEvt")) return false;
  // The event server reads freely inside its block. Returning to the saved position lets SkipBlock
  // step over the whole block, however much of it was consumed. The characters' block is handled
  // the same way.
  CRestore::PushPosition();
  const bool events = m_SrvEvt.Restore();
  CRestore::PopPosition();
  if (!events || !CRestore::SkipBlock()) return false;

  // Floating effects are re-created by the scripts and by the second pass.
  if (!EnterTop("FloatFX") || !CRestore::SkipBlock()) return false;

  if (!EnterTop("PLinker")) return false;
  CRestore::PushPosition();
  const bool persos = RestorePersos();
  CRestore::PopPosition();
  if (!persos || !CRestore::SkipBlock()) return false;

  // Each of these enters and reads its own block, so their order must stay that of Save. The first
  // failure stops the chain.
  if (!RestoreDoors() || !RestoreExitsMod() || !RestoreObjetsDecor() || !RestoreDecSounds())
    return false;

  if (!EnterTop("FXLinker")) return false;
  CStrn className;
  uint32_t id = 0;
  // An effect the replay didn't create is logged and passed over. The block is skipped in both
  // cases, so that the next turn starts on the next object.
  while (CRestore::NextObject(true, className, id)) {
    if (CAdvFX* fx = GetAdvFX(id))
      fx->Restore();
    else
      Trace(
          "** WARNING: \xE9"
          "chec CAEngine::Restore() : FX #%u inexistant...\n",
          id);
    if (!CRestore::SkipBlock()) return false;
  }
  Trace("INFO: fin CAEngine::Restore ()...\n");
  return true;
}

// Restores each saved character and moves it if the save has it in another area. An unknown
// character is only logged, and a failed perso->Restore makes the final result false without
// stopping the loop. A missing key or a block that can't be skipped ends it at once.
bool CAEngine::RestorePersos() {
  bool result = true;
  CStrn className;
  uint32_t id = 0;
  while (CRestore::NextObject(true, className, id)) {
    CPerso* perso = GetPerso(id);
    if (!perso) {
      Trace(
          "** WARNING: \xE9"
          "chec CAEngine::Restore() : perso #%u inexistant...\n",
          id);
      if (!CRestore::SkipBlock()) return false;
      continue;
    }
    uint32_t area = 0, scope = 0;
    if (!ReadUInt("Area", area)) {
      Trace(
          "** WARNING: \xE9"
          "chec CAEngine::Restore() : Perso / cl\xE9 'Area' inexistante...\n");
      return false;
    }
    if (!ReadUInt("Scope", scope)) {
      Trace(
          "** WARNING: \xE9"
          "chec CAEngine::Restore() : Perso / cl\xE9 'Scope' inexistante...\n");
      return false;
    }
    if (!perso->Restore()) result = false;

    // `area` comes from the save, perso->m_nArea from the record as it stands now.
    if (area == perso->m_nArea) {
      perso->m_nUpdateFlags = 1;
    } else {
      // The move takes the character out of one root before adding it to the other, so that it is
      // never linked in both. For example, a character replayed in area 4 but saved in area 9
      // leaves the root of 4, gets area 9 and joins the root of 9.
      CAreaNode* from = GetOrMakeAreaNode(m_PersoLinkers, perso->m_nArea);
      CAreaNode* to = GetOrMakeAreaNode(m_PersoLinkers, area);
      from->m_Root.Remove(perso);
      // Kept so that a refused move can be undone.
      const uint32_t old = perso->m_nArea;
      perso->SetArea(area);
      if (!to->m_Root.Add(perso, m_nQuest, m_nChapter)) {
        // The saved area already holds that character: keep the replayed one where it was.
        perso->SetArea(old);
        // If the former root refuses it too, no list owns the character any more and it has to be
        // deleted here. The warning below therefore prints `id` and doesn't touch `perso`.
        if (!from->m_Root.Add(perso, m_nQuest, m_nChapter)) delete perso;
        Trace(
            "** WARNING: \xE9"
            "chec CAEngine::Restore() : transfert perso #%u...\n",
            id);
        if (!CRestore::SkipBlock()) return false;
        continue;
      }
      // A loaded character that changes area gives up what it holds in the world: its own effect,
      // its linked effects, then the entity. A failed release is only logged.
      if (perso->IsLoaded()) {
        if (perso->m_nFX != kUndefined) m_pWorld->ReleaseVFX(perso->m_nFX);
        for (CNode* n = perso->m_LinkedFX.GetHead(); n; n = n->GetNext())
          m_pWorld->ReleaseVFX(static_cast<uint32_t>(n->m_nId));
        if (!m_pWorld->ReleaseEntite(0, perso->m_nId))
          Trace(
              "** WARNING: \xE9"
              "chec CObjMan::ReleasePerso(%d) : perso inexistant...\n",
              perso->m_nId);
        perso->m_nUpdateFlags = 7;
      } else if (area == CurrentArea()) {
        // Not loaded yet, but saved in the current area, so its entity is loaded now. The flags
        // are set for this one Update and then replaced according to the world's extra list. A
        // character that is neither loaded nor in the current area is just moved.
        perso->Load(area);
        perso->m_nUpdateFlags = 5;
        perso->Update();
        perso->m_nUpdateFlags = m_pWorld->EntiteInExtraList(perso->m_nId) ? 3 : 2;
      }
    }
    if (!CRestore::SkipBlock()) return false;
  }
  return result;
}

// Puts each door in its saved state through the normal door operations instead of writing fields.
// Their results aren't tested, so a refused door doesn't stop the restore, whereas a missing key
// does.
bool CAEngine::RestoreDoors() {
  if (!EnterTop("DLinker")) return false;
  CStrn className;
  uint32_t id = 0;
  while (CRestore::NextObject(true, className, id)) {
    Trace("INFO: CAEngine::RestoreDoors() : restauration porte #%u...\n", id);
    uint32_t area = 0, scope = 0;
    bool locked = false, closed = false;
    // The chain reads all four keys and stops at the first that fails, leaving its name for the
    // warning; null means that all were read.
    const char* missing = !ReadUInt("Area", area)       ? "Area"
                          : !ReadBool("Locked", locked) ? "Locked"
                          : !ReadBool("Closed", closed) ? "Closed"
                          : !ReadUInt("Scope", scope)   ? "Scope"
                                                        : nullptr;
    if (missing) {
      Trace(
          "** WARNING: \xE9"
          "chec CAEngine::Restore() : objet 'DLinker/AdvDoor' : cl\xE9 '%s' inexistante...\n",
          missing);
      return false;
    }
    const auto s = static_cast<int32_t>(scope);
    if (locked)
      LockDoor(s, id, area);
    else
      UnlockDoor(s, id, area);
    // The last argument is true for both calls, so the door is put in place at once.
    if (closed)
      CloseDoor(s, id, area, true);
    else
      OpenDoor(s, id, area, true);
    if (!CRestore::SkipBlock()) return false;
  }
  return true;
}

// Common reader for the three families whose saved state is one Active flag. `object` is the block
// to enter, `className` appears only in the warning, and `apply` sets the state. `log` is used as
// a format with the id as its one argument, so it must hold exactly one %u.
bool CAEngine::RestoreDecor(const char* object, const char* className, const char* log,
                            bool (CAEngine::*apply)(int32_t, uint32_t, uint32_t, bool)) {
  if (!EnterTop(object)) return false;
  CStrn found;
  uint32_t id = 0;
  while (CRestore::NextObject(true, found, id)) {
    Trace(log, id);
    uint32_t area = 0, scope = 0;
    bool active = false;
    const char* missing = !ReadUInt("Area", area)       ? "Area"
                          : !ReadUInt("Scope", scope)   ? "Scope"
                          : !ReadBool("Active", active) ? "Active"
                                                        : nullptr;
    if (missing) {
      Trace(
          "** WARNING: \xE9"
          "chec CAEngine::Restore() : objet '%s/%s' : cl\xE9 '%s' inexistante...\n",
          object, className, missing);
      return false;
    }
    (this->*apply)(static_cast<int32_t>(scope), id, area, active);
    if (!CRestore::SkipBlock()) return false;
  }
  return true;
}

// The first name must be the one Save writes for m_ExitLinkers, or EnterTop fails and the whole
// restore with it.
bool CAEngine::RestoreExitsMod() {
  return RestoreDecor("EMoLinker", "LinkExitMod",
                      "INFO: CAEngine::RestoreExitsMod() : restauration sortie #%u...\n",
                      &CAEngine::EnableExitMod);
}

bool CAEngine::RestoreObjetsDecor() {
  return RestoreDecor("ODLinker", "LinkObjDec",
                      "INFO: CAEngine::RestoreObjetsDecor() : restauration objet #%u...\n",
                      &CAEngine::EnableObjetDecor);
}

bool CAEngine::RestoreDecSounds() {
  return RestoreDecor("SDLinker", "LinkDecSnd",
                      "INFO: CAEngine::RestoreDecSounds() : restauration son #%u...\n",
                      &CAEngine::EnableDecSound);
}

// Settles the effects of the characters in the current area only. The four notice lists are
// emptied last, so that nothing posted up to then, such as items put in by the replay, reaches its
// readers as news.
bool CAEngine::RestorePass2() {
  Trace("INFO: CAEngine::RestorePass2()...\n");
  for (CLinker* l : CollectSaved(FindAreaNode(m_PersoLinkers, CurrentArea())))
    RestorePersoFX(static_cast<CPerso*>(l));
  m_AddedItems.DeleteAll();
  m_RemovedItems.DeleteAll();
  m_ItemChecks.DeleteAll();
  m_GeneralNotices.DeleteAll();
  Trace("INFO: fin CAEngine::RestorePass2()...\n");
  return true;
}

// Makes the character's links match the save. The links it has now are undone and listed, the
// saved ones are linked again, and those left over become floating. With 10 and 11 linked now, 11
// and 12 saved and 12 floating, 11 is relinked, 12 is taken from the floating list and 10 becomes
// floating.
void CAEngine::RestorePersoFX(CPerso* perso) {
  const uint32_t id = perso->Id();
  Trace("INFO: CAEngine::RestorePass2() : restore perso #%u...\n", id);
  perso->Update();

  if (perso->m_nFX != kUndefined) {
    // The effect is loaded only if the world lacks it, then started or stopped to match the
    // character's flag.
    if (!m_pWorld->VFXExists(perso->m_nFX)) m_pWorld->LoadVFX(perso->m_nFX, perso->m_nId, 0);
    if (perso->m_bFXStarted)
      m_pWorld->StartVFX(perso->m_nFX);
    else
      m_pWorld->StopVFX(perso->m_nFX);
  }

  struct Unlinked {
    uint32_t effect;
    int32_t scope;
    std::string frame;
  };
  // Holds its own copy of each frame name, so that the list stays valid after the links are
  // undone.
  std::vector<Unlinked> unlinked;
  for (CNode* n = perso->m_LinkedFX.GetHead(); n; n = n->GetNext()) {
    const auto effect = static_cast<uint32_t>(n->m_nId);
    // A failed load is only logged; the effect is still listed, and the last loop tries it again
    // if the save doesn't link it.
    if (!m_pWorld->VFXExists(effect) &&
        !m_pWorld->LoadVFX(effect, perso->m_nId, n->GetName(), n->m_bFlag != 0))
      Trace(
          "** WARNING: CAEngine::RestorePass2() : \xE9"
          "chec restore FX #%u link\xE9 sur entit\xE9 #%u...\n",
          effect, id);
    unlinked.push_back({effect, n->m_nPriority, n->GetName() ? n->GetName() : ""});
  }
  // A separate loop, because unlinking while walking m_LinkedFX would change the list under the
  // walk. UnlinkFX can write u.scope, hence the non-const reference.
  for (Unlinked& u : unlinked) perso->UnlinkFX(u.effect, u.scope);

  perso->ResetRestoredFX();
  uint32_t effect = 0;
  const char* frame = nullptr;
  int32_t scope = 0;
  bool started = false;
  while (perso->NextRestoredFX(effect, frame, scope, started)) {
    const char* name = frame ? frame : "";
    auto it = unlinked.begin();
    while (it != unlinked.end() && it->effect != effect) ++it;
    // Stays null unless the second case below finds the effect. That case tests the scope's range
    // before using it as an index, so the order of its conditions matters.
    CNode* floating = nullptr;
    if (it != unlinked.end()) {
      // Erasing the entry marks the effect as settled; whatever remains after the loop is not in
      // the save.
      unlinked.erase(it);
      perso->LinkFX(effect, name, true);
      Trace(
          "INFO: CAEngine::RestorePass2() : restore FX link\xE9 #%u sur perso #%u (frame=\"%s\")\n",
          effect, id, name);
    } else if (scope >= 0 && scope < kScopes &&
               (floating = m_FloatFX[scope].FindById(static_cast<int32_t>(effect)))) {
      m_FloatFX[scope].Remove(floating);
      delete floating;
      perso->LinkFX(effect, name, true);
      Trace(
          "INFO: CAEngine::RestorePass2() : FX flottant #%u devient link\xE9 sur perso #%u "
          "(frame=\"%s\")\n",
          effect, id, name);
    } else {
      Trace("** WARNING: CAEngine::RestorePass2() : perso #%u : FX link\xE9 #%u pas charg\xE9...\n",
            id, effect);
      // Nothing was linked, so there is nothing to start or stop.
      continue;
    }
    // Both cases above link the effect as started; the saved state is applied here.
    if (started)
      perso->StartFX(effect, false);
    else
      perso->StopFX(effect, false);
  }

  for (const Unlinked& u : unlinked) {
    // A linked effect keeps the scope it was loaded with; one outside the three lists stays
    // where it is rather than index past them.
    if (u.scope < 0 || u.scope >= kScopes) continue;
    // Already floating: a second node would list the effect twice.
    if (m_FloatFX[u.scope].FindById(static_cast<int32_t>(u.effect))) continue;
    Trace(
        "INFO: CAEngine::RestorePass2() : FX #%u link\xE9 sur perso #%u (frame=\"%s\") devient "
        "flottant\n",
        u.effect, id, u.frame.c_str());
    // An effect the world still has needs only its node in the list; otherwise it goes through the
    // full floating load.
    if (m_pWorld->VFXExists(u.effect))
      m_FloatFX[u.scope].Insert(new CNode(static_cast<int32_t>(u.effect)));
    else
      LoadVFXFloat(u.scope, u.effect);
  }
}
