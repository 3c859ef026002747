// Handing control to a character and moving entities to boxes: when the tracked
// entity changes module, the decor, the background manager and the tracker
// follow it.
#include "common/Log.h"
#include "decor/DecMan.h"
#include "engine/GEngine.h"
#include "render/Tracker.h"
#include "world/ObjMan.h"

// The decor's current module is read before and after the hand-over, and SwitchModule runs only
// when the two differ and there is a tracker: 3 then 5 gives SwitchModule(5). Once the object
// manager has accepted the character, the result stays true even if the second reading fails.
bool CGEngine::ControlPerso(int32_t id) {
  int32_t before = -1;
  if (!m_pDecMan->CurrentModule(before)) return false;
  if (!m_pObjMan->ControlPerso(id)) return false;
  int32_t after = -1;
  if (!m_pDecMan->CurrentModule(after)) return true;
  if (after != before && m_pTracker) SwitchModule(after);
  return true;
}

// A tracked entity must be known even to move another one; without it nothing moves.
bool CGEngine::MoveEntiteToIPBox(int32_t entity, int32_t box, bool orient, bool entry) {
  int32_t tracked = -1;
  if (!GetTrackTarget(tracked)) {
    Trace(
        "** WARNING: CGEngine::MoveEntiteToIPBox(%d, %d) : \xE9"
        "chec TrackingTarget()...\n",
        entity, box);
    return false;
  }
  auto moduleFailed = [&] {
    Trace(
        "** WARNING: CGEngine::MoveEntiteToIPBox(%d, %d) : \xE9"
        "chec EntiteModule()...\n",
        entity, box);
    return false;
  };
  const bool isTracked = entity == tracked;
  int32_t before = -1;
  // Read before the move, or there would be no old module to compare with.
  if (isTracked && !m_pObjMan->EntiteModule(entity, before)) return moduleFailed();
  const bool moved = entry ? m_pObjMan->MoveEntiteToIBox(entity, box, orient)
                           : m_pObjMan->MoveEntiteToBox(entity, box, orient);
  if (!moved) {
    Trace(
        "** WARNING: CGEngine::MoveEntiteToIPBox(%d, %d) : \xE9"
        "chec CObjMan::MoveEntiteToBox()...\n",
        entity, box);
    return false;
  }
  if (!isTracked) return true;
  int32_t after = -1;
  if (!m_pObjMan->EntiteModule(entity, after)) return moduleFailed();
  if (after != before) {
    // The decor changes module first, then the tracker, whose SearchZone comes only once its own
    // module is set.
    m_pDecMan->SetCurrentModule(after);
    if (m_pTracker) {
      m_pTracker->SetModule(after);
      m_pTracker->SearchZone();
    }
  }
  return true;
}
