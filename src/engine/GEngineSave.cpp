// The world's part of a saved game: the section "Eng" with the controlled
// character, the tracked entity and the script timers, then the blocks of the
// decor manager, the object manager and the camera tracker.
#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "decor/DecMan.h"
#include "engine/GEngine.h"
#include "framework/Clock.h"
#include "render/Tracker.h"
#include "world/Entity.h"
#include "world/GTimer.h"
#include "world/ObjMan.h"

// Restore reads these parts back in the same order, so a change of order here needs the same
// change there. A manager that does not exist writes nothing, and the first one that fails ends
// the save with what was written before it left in place.
bool CGEngine::Save() {
  Trace("INFO: CGEngine::Save ()...\n");
  CSaver::WriteSection("Eng");
  CSaver::WriteInt("Player", PlayerID());
  int32_t target = -1;  // no tracked entity: the restore falls back to the
                        // controlled character
  GetTrackTarget(target);
  CSaver::WriteInt("Target", target);
  // The list block is written even when there are no timers, because RestoreTimers fails if the
  // next object is not a TimerList.
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "TimerList");
  for (CNode* n = m_Timers.GetHead(); n; n = n->GetNext()) {
    const auto* timer = static_cast<const CGTimer*>(n);
    CSaver::BeginBlock();
    CSaver::WriteString("Class", "Timer");
    CSaver::WriteUInt("ID   ", uint32_t(timer->m_nId));
    CSaver::WriteBool("Running", timer->m_bRunning);
    CSaver::WriteBool("Paused  ", timer->m_bPaused);
    CSaver::WriteBool("SysPaused", timer->m_bSysPaused);
    CSaver::EndBlock();
  }
  CSaver::EndBlock();
  if (m_pDecMan && !m_pDecMan->Save()) return false;
  if (m_pObjMan && !m_pObjMan->Save()) return false;
  if (m_pTracker && !m_pTracker->Save()) return false;
  return true;
}

// Expects the read position just before the TimerList block. On false, the timers read so far stay
// in m_Timers.
bool CGEngine::RestoreTimers() {
  CStrn className;
  uint32_t id = 0;
  if (!CRestore::NextObject(false, className, id) || !(className == "TimerList")) {
    Trace(
        "** WARNING: \xE9"
        "chec CAEngine::Restore() : objet 'TimersList' introuvable...\n");
    return false;
  }
  // Ends when no further object is found in the list, which is the normal way out. Objects of
  // another class are passed over by the SkipBlock below.
  while (CRestore::NextObject(false, className, id)) {
    if (className == "Timer") {
      ParseValue v[1] = {};
      int32_t count = 0;
      // The block's own id, read before its keys.
      uint32_t blockId = 0;
      // Used for the trace line alone; if the key cannot be read the line shows 0, and the loop
      // below decides whether the block is accepted.
      if (CRestore::ReadKey("ID", "u", v, count) && count == 1) blockId = v[0].n;
      Trace("INFO: CEngine::Restore() : restauration timer #%u...\n", blockId);
      // The code after the loop picks the values by position (0 number, 1 running, 2 paused, 3
      // system pause), so the rows must keep this order.
      struct Key {
        const char* name;
        const char* format;
        uint32_t value;
      } keys[] = {{"ID", "u", 0}, {"Running", "b", 0}, {"Paused", "b", 0}, {"SysPaused", "b", 0}};
      for (Key& key : keys) {
        if (!CRestore::ReadKey(key.name, key.format, v, count) || count != 1) {
          Trace(
              "** WARNING: \xE9"
              "chec CEngine::Restore() : objet 'Timer' : cl\xE9 '%s' "
              "inexistante...\n",
              key.name);
          return false;
        }
        key.value = v[0].n;
      }
      // Numbers stay unique: a second block of the same number replaces the
      // first.
      if (CGTimer* old = FindTimer(keys[0].value)) {
        m_Timers.Remove(old);
        delete old;
      }
      auto* timer = new CGTimer(int32_t(keys[0].value));
      timer->m_bPaused = keys[2].value == 1;
      timer->m_bSysPaused = keys[3].value == 1;
      m_Timers.Insert(timer);
      // The keys read hold no time, so a timer saved as running is started with the clock's
      // reading at the load. Start comes last, when both pause flags are set and the timer is in
      // the list.
      if (keys[1].value == 1) timer->Start(Vexagen::GetTime());
    }
    if (!CRestore::SkipBlock()) return false;
  }
  // The list's own end.
  return true;
}

// Looks ahead without consuming: the position is put back whatever was found, so RestoreBlock can
// then read the same object.
bool CGEngine::NextObjectIs(const char* className) {
  CStrn name;
  uint32_t id = 0;
  CRestore::PushPosition();
  const bool found = CRestore::NextObject(false, name, id) && name == className;
  CRestore::PopPosition();
  return found;
}

// Enters the next object, which must be of the given class, and lets the function read its
// content.
bool CGEngine::RestoreBlock(const char* className, const std::function<bool()>& restore) {
  CStrn name;
  uint32_t id = 0;
  if (!CRestore::NextObject(false, name, id) || !(name == className)) {
    Trace(
        "** WARNING: \xE9"
        "chec CGEngine::Restore() : objet '%s' introuvable...\n",
        className);
    return false;
  }
  CRestore::PushPosition();
  const bool restored = restore();
  // Back to the start of the block's content, so that SkipBlock passes the whole block however
  // much of it the function read. After a failed restore the position is put back too, but the
  // block is not skipped.
  CRestore::PopPosition();
  return restored && CRestore::SkipBlock();
}

bool CGEngine::Restore() {
  Trace("INFO: CGEngine::Restore ()...\n");
  if (!CRestore::FindSection("Eng", false)) {
    Trace(
        "** WARNING: \xE9"
        "chec CGEngine::Restore() : section 'Eng' introuvable...\n");
    return false;
  }
  ParseValue v[1] = {};
  int32_t count = 0;
  if (!CRestore::ReadKey("Player", "d", v, count) || count != 1) {
    Trace(
        "** WARNING: \xE9"
        "chec CGEngine::Restore() : cl\xE9 'Player' inexistante...\n");
    return false;
  }
  const int32_t player = int32_t(v[0].n);
  if (!CRestore::ReadKey("Target", "d", v, count) || count != 1) {
    Trace(
        "** WARNING: \xE9"
        "chec CGEngine::Restore() : cl\xE9 'Target' inexistante...\n");
    return false;
  }
  const int32_t target = int32_t(v[0].n);

  // Both keys are read before this point, so a save without them leaves the running timers alone.
  // From here on a failure returns with the earlier parts already replaced.
  m_Timers.DeleteAll();
  if (!RestoreTimers()) return false;
  if (!RestoreBlock("DecMan", [this] { return m_pDecMan->Restore(); })) return false;
  if (!RestoreBlock("ObjMan", [this] { return m_pObjMan->Restore(); })) return false;

  int32_t module = -1;
  // The module is the one the decor manager has just restored, and the player is put in it before
  // taking control. The result of ControlPerso is not checked: the restore goes on either way.
  if (m_pDecMan->CurrentModule(module)) m_pObjMan->SetEntiteModule(player, module);
  ControlPerso(player);

  // The tracker comes with a place: a game saved before any place was loaded has no block for
  // it, and with no place now either there is no tracker to restore.
  if ((m_pTracker || NextObjectIs("Tracker")) &&
      !RestoreBlock("Tracker", [this] { return m_pTracker && m_pTracker->Restore(); }))
    return false;

  CEntite* tracked = FindListed(target);
  if (!tracked) {
    Trace(
        "** WARNING: \xE9"
        "chec CGEngine::Restore() : restauration tracking entite #%u "
        "impossible...\n",
        uint32_t(target));
    // The fallback is the head of the character list. If that list is empty too, the tracker keeps
    // its target and the restore still succeeds.
    tracked = static_cast<CEntite*>(m_pObjMan->m_Lists[LIST_CHARACTERS].GetHead());
    if (!tracked)
      Trace(
          "** WARNING: \xE9"
          "chec CGEngine::Restore() : restauration tracking entite "
          "impossible : aucun perso "
          "joueur d\xE9"
          "fini...\n");
  }
  if (tracked && m_pTracker) {
    // Both are set together so that the tracker and TheTrackedEntite name the same entity.
    m_pTracker->SetTarget(tracked);
    TheTrackedEntite = tracked;
  }
  Trace("INFO: fin CGEngine::Restore ()...\n");
  return true;
}
