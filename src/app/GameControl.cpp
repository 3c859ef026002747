// The player control of the game task: the input slots record the pointer and the click and
// handle a few keys; once per frame PlayerControl casts the pointer ray, chooses the cursor and
// turns a pending click into the hero's walk or the adventure engine's action.
#include "app/GameControl.h"

#include <cmath>

#include "adventure/AEngine.h"
#include "adventure/Event.h"
#include "app/Game.h"
#include "app/ResidentTasks.h"
#include "common/Log.h"
#include "decor/DecMan.h"
#include "decor/Decor.h"
#include "engine/AdvWorld.h"
#include "engine/GEngine.h"
#include "framework/Clock.h"
#include "geometry3d/BoxTree.h"
#include "geometry3d/Boxes.h"
#include "geometry3d/Geometry.h"
#include "geometry3d/Transform.h"
#include "interp/Engines.h"
#include "render/Tracker.h"
#include "render/Trigger.h"
#include "render/WarpMan.h"
#include "sound/Bink.h"
#include "world/ColModule.h"
#include "world/Entity.h"
#include "world/GCamera.h"
#include "world/ObjMan.h"

// PlayerControl refills CurrentHit on each pass. LastClickHit keeps the record of the last click
// taken, because a click the hero can't obey yet is replayed from it later.
HitRecord CurrentHit = {};
HitRecord LastClickHit = {};
// A reference, not a copy: clearing it in OnKeyUp clears VideoSkipped itself.
bool& SkipEscapeFlag = VideoSkipped;

namespace {

// Framework key codes of the keys the game handles.
constexpr int kKeyEscape = 1;
constexpr int kKeyLeftShift = 42;
constexpr int kKeyRightShift = 54;
constexpr int kKeyShift = 123;
constexpr int kKeyErase = 117;

// Every kind but 0x4, 0x100 (the hero) and 0x1000 (effects, tested whatever the mask).
constexpr uint32_t kControlMask = 0xEFB;
// Characters, interactive and decor objects, windows and effects: what an event may target.
constexpr uint32_t kUsableKinds = 0x14A8;
// Compared with a strict less-than, so two releases exactly 0.5 apart are two single clicks.
constexpr double kDoubleClick = 0.5;

// Cursor kinds of the "Mouse" task.
constexpr int32_t kCursorDefault = 103;
constexpr int32_t kCursorExit = 105;
constexpr int32_t kCursorFloor = 109;
constexpr int32_t kCursorUse = 110;

// The fallback for an event that brings no cursor of its own. Kinds without a case, such as 2 and
// 3, show the default cursor.
int32_t CursorOfEventKind(int32_t kind) {
  switch (kind) {
    case 0:
      return 110;
    case 1:
      return 108;
    case 4:
      return 107;
    case 5:
      return 110;
    case 6:
      return 102;
    case 7:
      return 104;
    default:
      return kCursorDefault;
  }
}

float Length(const CVector& v) { return std::sqrt(v.SquaredLength()); }

// A point of frame's coordinates in the root frame's.
CVector ToRoot(CFrame& frame, const CVector& local) {
  // The transform takes the frame's coordinates to the root's with scale included, so a point
  // found in a scaled frame still lands in the right place.
  CTransform t;
  t.SetRelative(RootFrame, &frame, CTransform::kRotationTranslationScale);
  CVector out;
  t.Apply(out, local);
  return out;
}

bool IsShiftKey(int keyCode) {
  return keyCode == kKeyLeftShift || keyCode == kKeyRightShift || keyCode == kKeyShift;
}

}  // namespace

// --- The pointer ray ----------------------------------------------------------------------------

CHitScan::CHitScan(const CVector& start, const CVector& end) : m_Start(start), m_End(end) {}

// Keeps the nearest candidate so far. A null frame means that the point is already in root
// coordinates; otherwise it is converted here, so m_Point is in root coordinates either way.
bool CHitScan::Offer(float distance, uint32_t kind, CEntite* entity, CFrame* frame,
                     const CVector& point) {
  // Equal distances are refused, so on a tie the candidate offered first wins and the order of the
  // tests in WorldHitTest matters. Written this way round, the test also refuses a NaN distance.
  if (!(distance < m_fBest)) return false;
  m_fBest = distance;
  m_nKind = kind;
  m_pEntity = entity;
  m_Point = frame ? ToRoot(*frame, point) : point;
  return true;
}

// Brings the segment into the frame's coordinates so that the box can be tested where it is
// defined; a null frame means a box already in root coordinates. The distance is taken from the
// real crossing in both cases, but without precise the recorded point is the given origin, so a
// click on an entity leads to its position and not to a spot on its box.
void CHitScan::Box(CFrame* frame, const COrientedBox& box, uint32_t kind, CEntite* entity,
                   bool precise, const CVector& origin) {
  const CVector a = frame ? ToFrameCoordinates(*frame, m_Start) : m_Start;
  const CVector b = frame ? ToFrameCoordinates(*frame, m_End) : m_End;
  const CHitPoint h = IntersectSegmentBox(a, b, box);
  if (!h.hit) return;
  const float d = Length(h.point - a);
  if (precise)
    Offer(d, kind, entity, frame, h.point);
  else
    Offer(d, kind, entity, nullptr, origin);
}

// Tests the segment against each plane bounding the exit's volume and keeps the crossings that
// belong to the volume. Several faces may pass; Offer retains the nearest.
void CHitScan::Exit(CTrigger& exit) {
  if (!exit.m_bActive) return;
  CFrame& frame = *exit.GetFrame();
  const CVector a = ToFrameCoordinates(frame, m_Start);
  const CVector b = ToFrameCoordinates(frame, m_End);
  for (const CPlane& plane : exit.Volume().Planes()) {
    const CHitPoint h = IntersectSegmentPlane(a, b, plane.normal, plane.d);
    if (!h.hit) continue;
    // A crossing of a plane lies on the volume's surface: pulled a little toward the origin, it
    // is inside only when it crossed the volume's own face.
    CFrame probe;
    // A crossing at (200, 0, 50) in the exit's coordinates is probed at (198, 0, 49.5). Without
    // the pull, rounding could put a point of the surface on either side of it.
    probe.SetPosition(RootFrame, ToRoot(frame, h.point * 0.99f));
    if (!exit.Contains(probe)) continue;
    // The exit's own position is recorded, not the crossing, so that the hero walks to the exit
    // itself wherever its volume was clicked.
    CVector origin;
    frame.GetPosition(origin, RootFrame);
    Offer(Length(h.point - a), HIT_EXIT, nullptr, nullptr, origin);
  }
}

// Tests the collision elements whose flags meet the mask; those flags become the hit's kind. A
// floor point lying within an exit is reported as that exit.
void CHitScan::Meshes(CColBase& base, uint32_t mask, CNodeList* exits, bool useTree) {
  CBoxTreeQuery query;
  for (auto& e : base.m_Elements.elements) {
    if (!e->mesh || !(e->flags & mask)) continue;
    const CCollisionMesh* cm = nullptr;
    // Elements are matched to their collision mesh by the address of the mesh, not by name. An
    // element whose mesh is not in the table is skipped.
    for (auto& [name, mesh] : base.m_Meshes)
      if (&mesh.mesh == e->mesh) cm = &mesh;
    if (!cm) continue;
    const CVector a = ToFrameCoordinates(e->frame, m_Start);
    const CVector b = ToFrameCoordinates(e->frame, m_End);
    auto test = [&](uint16_t face) {
      const CContact c = IntersectSegmentFace(a, b, cm->mesh, face, kSideFront | kTestInterior);
      if (!c.flags) return;
      const float d = Length(c.point - a);
      // Offer would refuse this face anyway; leaving here saves the exit lookup and the
      // conversions for faces behind the best hit.
      if (!(d < m_fBest)) return;
      // An equality, not a mask test: an element that carries further flags besides the floor's is
      // not looked up among the exits.
      if (e->flags == HIT_FLOOR && exits) {
        CFrame probe;
        probe.SetPosition(RootFrame, ToRoot(e->frame, c.point));
        if (CExitToMod* exit = CDecor::FindExitAt(probe, *exits)) {
          CVector origin;
          exit->GetFrame()->GetPosition(origin, RootFrame);
          Offer(d, HIT_EXIT, nullptr, nullptr, origin);
          return;
        }
      }
      Offer(d, e->flags, nullptr, &e->frame, c.point);
    };
    if (useTree && cm->tree) {
      query.QuerySegment(cm->tree, a, b);
      for (uint16_t face : query.hits) test(face);
    } else {
      // Face numbers are 16-bit. The second bound stops the walk after face 65535, where the cast
      // would wrap round to 0.
      for (uint32_t face = 0; face < cm->mesh.faceCount && face <= 0xFFFF; ++face)
        test(uint16_t(face));
    }
  }
}

// Writes zeros for the point when nothing was hit. The record's eventKind is left alone:
// CGame::HitTest has cleared it and PlayerControl fills it.
void CHitScan::Result(HitRecord& hit) const {
  hit.hitKind = m_nKind;
  hit.hitEntity = m_pEntity;
  const bool any = m_nKind != HIT_NOTHING;
  hit.hitPoint[0] = any ? m_Point.x : 0.0f;
  hit.hitPoint[1] = any ? m_Point.y : 0.0f;
  hit.hitPoint[2] = any ? m_Point.z : 0.0f;
}

// Casts one segment through the entities, the effects, the exits and the collision meshes, in that
// order, and keeps the nearest hit. False means that there is no camera, and the record is then
// untouched; a ray that meets nothing still returns true, with HIT_NOTHING.
bool WorldHitTest(CGEngine& engine, int32_t x, int32_t y, uint32_t mask, HitRecord& hit) {
  CGCamera* camera = engine.CurrentCamera();
  if (!camera) return false;
  CCamera& view = camera->m_Camera;
  // From the camera's origin to the point under the pointer at the far distance.
  CVector far;
  view.Unproject(far, CVector(float(x), float(y), 1.0f / view.far));
  CHitScan scan(ToRoot(view.frame, CVector()), ToRoot(view.frame, far));

  // The entities and effects of the current module.
  int32_t module = -1;
  if (CDecMan* decor = engine.DecMan()) decor->CurrentModule(module);
  if (CObjMan* objects = engine.ObjMan()) {
    // The door bit is dropped for entities alone; the collision meshes below still get the full
    // mask, so a door can be hit through its mesh.
    const uint32_t entityMask = mask & ~uint32_t(HIT_DOOR);
    for (CEntite* e = objects->GetFirstEntite(module, false, false, false); e;
         e = objects->GetNextEntite(module, false, false, false)) {
      if (!e->m_bActive || !(uint32_t(e->m_nObjType) & entityMask)) continue;
      CVector origin;
      e->GetFrame()->GetPosition(origin, RootFrame);
      // With a m_pRepere the box is expressed in that frame and the segment is converted to it;
      // without one the bounding box is taken in root coordinates.
      if (e->m_pRepere)
        scan.Box(e->m_pRepere, e->GetRepereBox(e->m_pRepere), uint32_t(e->m_nObjType), e, false,
                 origin);
      else
        scan.Box(nullptr, e->GetBoundingBox(), uint32_t(e->m_nObjType), e, false, origin);
    }
    if (objects->m_pFXMan)
      for (CEntite* e = objects->GetFirstEntiteVFX(module, 0); e;
           e = objects->GetNextEntiteVFX(module, 0)) {
        if (!(uint32_t(e->m_nObjType) & HIT_EFFECT)) continue;
        COrientedBox box = e->m_pRepere ? e->GetRepereBox(e->m_pRepere) : e->GetBoundingBox();
        // An effect is picked on a box half its size: half extents of (10, 20, 10) are tested as
        // (5, 10, 5). The radius is derived again so that it agrees with the reduced box.
        for (float& h : box.halfExtent) h *= 0.5f;
        box.UpdateRadius();
        CVector origin;
        e->GetFrame()->GetPosition(origin, RootFrame);
        scan.Box(e->m_pRepere, box, uint32_t(e->m_nObjType), e, false, origin);
      }
  }
  CNodeList* exits = nullptr;
  if (CDecMan* decor = engine.DecMan()) {
    // The same list serves twice: here for the exits' volumes, then in Meshes to turn floor points
    // into exits. It may be null, and Meshes then reports plain floor.
    exits = decor->GetModuleExits(-1);
    if (exits)
      for (CNode* n = exits->GetHead(); n; n = n->GetNext()) scan.Exit(*static_cast<CTrigger*>(n));
    if (auto* base = dynamic_cast<CColBase*>(decor->GetColBase(-1)))
      scan.Meshes(*base, mask, exits);
  }
  scan.Result(hit);
  return true;
}

// --- The real engines' side ---------------------------------------------------------------------

bool CGameControlEngines::Listed(CEntite* entity) const {
  // Looks for the pointer in the object manager's lists by comparing addresses, without reading
  // the entity. Hit records and the deferred click keep entity pointers from one frame to another,
  // so the methods below ask this before they use one.
  CObjMan* objects = m_Engine.ObjMan();
  if (!entity || !objects) return false;
  for (const CNodeList& list : objects->m_Lists)
    for (CNode* n = list.GetHead(); n; n = n->GetNext())
      if (n == entity) return true;
  return false;
}

bool CGameControlEngines::HitTest(int32_t x, int32_t y, uint32_t mask, HitRecord& hit) {
  return WorldHitTest(m_Engine, x, y, mask, hit);
}
void CGameControlEngines::SetRunFlag(bool on) { m_bRun = on; }
void CGameControlEngines::RedrawFully() {
  if (CWarpMan* backgrounds = m_Engine.WarpMan()) backgrounds->RedrawFully();
}
// An entity no longer listed is passed on as null and as id -1, but the hit point is still handed
// over.
void CGameControlEngines::SetCursorHit(const HitRecord& hit) {
  CEntite* entity = Listed(hit.hitEntity) ? hit.hitEntity : nullptr;
  if (CObjMan* objects = m_Engine.ObjMan()) objects->m_pCursorEntite = entity;
  if (m_pAdvWorld)
    m_pAdvWorld->SetPreviousHit(entity ? entity->m_nId : -1,
                                CVector(hit.hitPoint[0], hit.hitPoint[1], hit.hitPoint[2]));
}
// Without a tracker or a current trigger the answer is false, so the floor keeps its ordinary
// cursor.
bool CGameControlEngines::OutsideCameraTrigger(const float point[3]) {
  CTracker* tracker = m_Engine.Tracker();
  CTrigger* trigger = tracker ? tracker->CurrentTrigger() : nullptr;
  if (!trigger) return false;
  CFrame probe;
  probe.SetPosition(RootFrame, CVector(point[0], point[1], point[2]));
  return !trigger->Contains(probe);
}
// The hero is whatever entity comes first in the object manager's walk with module -1, so this
// relies on the order of its lists. Null when there is none.
CEntite* CGameControlEngines::Hero() {
  CObjMan* objects = m_Engine.ObjMan();
  return objects ? objects->GetFirstEntite(-1, false, false, false) : nullptr;
}
bool CGameControlEngines::BowBusy(CEntite* hero) {
  return Listed(hero) && (hero->m_bHasArc || hero->m_bPrendArc || hero->m_bRangeArc);
}
// 0 also stands for an entity that is not listed, so callers test the hero for null before they
// rely on it.
int32_t CGameControlEngines::PauseStatus(CEntite* entity) {
  return Listed(entity) ? entity->m_nBowState : 0;
}
bool CGameControlEngines::DeferredClick(CEntite* hero) { return hero && hero == m_pDeferred; }
// There is a single deferred slot. Switching it off for an entity other than the one held changes
// nothing.
void CGameControlEngines::SetDeferredClick(CEntite* hero, bool on) {
  if (on)
    m_pDeferred = hero;
  else if (hero == m_pDeferred)
    m_pDeferred = nullptr;
}
void CGameControlEngines::SetTargetEntity(CEntite* hero, CEntite* target) {
  if (Listed(hero)) hero->m_pWalkTarget = Listed(target) ? target : nullptr;
}
// Either a double click (run) or a held shift key (m_bRun) makes the hero run, and BeginCourse
// comes before the walk is ordered.
void CGameControlEngines::GoTo(CEntite* hero, const float point[3], float distance, bool run) {
  if (!Listed(hero)) return;
  CFrame goal;
  goal.SetPosition(RootFrame, CVector(point[0], point[1], point[2]));
  if (run || m_bRun) hero->BeginCourse();
  hero->GoTo(&goal, distance, false);
}
void CGameControlEngines::LookAt(CEntite* hero, const float point[3], bool hasTarget) {
  if (Listed(hero)) hero->LookAt(CVector(point[0], point[1], point[2]), hasTarget);
}
// Null and unlisted entities count as dead. PlayerControl relies on this: a usable kind that came
// from a mesh has no entity and must not enter the branch that works on a target.
bool CGameControlEngines::IsDead(CEntite* entity) { return !Listed(entity) || entity->m_bDead; }
bool CGameControlEngines::CanHighlight(CEntite* entity) {
  return Listed(entity) && entity->m_bHighlight[1];
}
void CGameControlEngines::UpdateRandomAnim(CEntite* entity) {
  if (Listed(entity)) entity->HighlightStep();
}
float CGameControlEngines::Radius(CEntite* entity) {
  return Listed(entity) ? entity->GetRadius() : 20.0f;
}
// True when the hero's current event is enabled, its condition holds for the hero and it aims at
// this very target. On false, kind and cursor keep the caller's values.
bool CGameControlEngines::EventOn(CEntite* hero, CEntite* target, int32_t& kind, int32_t& cursor) {
  if (!m_pAdvWorld || !Listed(hero) || !Listed(target)) return false;
  const auto* event = static_cast<const CEvent*>(hero->m_pCurrentEvent);
  if (!event || !event->IsEnabled() || !event->Condition() ||
      !event->Condition()->Test(*m_pAdvWorld, hero->m_nId) ||
      event->Condition()->m_nTarget != target->m_nId)
    return false;
  kind = event->m_nKind;
  // 0 tells PlayerControl to choose the cursor from the event's kind instead.
  cursor = event->m_bOwnCursor ? event->m_nCursor : 0;
  return true;
}
bool CGameControlEngines::SubtitleShown() {
  return m_pAdv && m_pAdv->m_nSubTitle != interp::kUndefined;
}
void CGameControlEngines::SetSkip() {
  if (m_pAdv) m_pAdv->m_bSkip = 1;
}
void CGameControlEngines::UpdateDialogue(bool force) {
  if (m_pAdv) m_pAdv->UpdateDialogue(force);
}
void CGameControlEngines::SetAction() {
  if (m_pAdv) m_pAdv->m_bAction = 1;
}
void CGameControlEngines::SetBrowse() {
  if (m_pAdv) m_pAdv->m_bBrowse = 1;
}
// The second value decides whether something is selected, the first is what is returned.
// PlayerControl shows it as the cursor, with -1 for no selection.
int32_t CGameControlEngines::SelectedItem() {
  return m_pAdv && m_pAdv->m_nSelected[1] != -1 ? m_pAdv->m_nSelected[0] : -1;
}
void CGameControlEngines::Deselect() {
  if (m_pAdv) m_pAdv->m_nSelected[0] = m_pAdv->m_nSelected[1] = -1;
}
bool CGameControlEngines::ConfRunning() { return m_pAdv && m_pAdv->m_bConfInProgress; }

// --- The game task's slots ----------------------------------------------------------------------

IGameControl* CGame::Control() { return m_pEngine ? m_pEngine->Control() : nullptr; }

// An Escape released while SkipEscapeFlag is set only clears the flag, so the key that skipped a
// video doesn't open the menu as well.
bool CGame::OnKeyUp(int keyCode, int, uint32_t) {
  if (keyCode == kKeyEscape) {
    if (SkipEscapeFlag)
      SkipEscapeFlag = false;
    else if (!m_bButtonsLocked)
      InGameMenu();
  } else if (IsShiftKey(keyCode)) {
    if (IGameControl* control = Control()) control->SetRunFlag(false);
    m_bShift = false;
  } else if (keyCode == kKeyErase) {
    m_bPause = !m_bPause;
    if (m_pEngine) {
      if (m_bPause)
        m_pEngine->Pause();
      else
        m_pEngine->Resume();
    }
  }
  return false;
}

bool CGame::OnKeyDown(int keyCode, int, uint32_t) {
  if (IsShiftKey(keyCode) && m_pEngine) {
    if (IGameControl* control = Control()) control->SetRunFlag(true);
    m_bShift = true;
  }
  return false;
}

// Only records the click; PlayerControl acts on it at its next pass. With no hero, or with the bow
// busy, the click is still recorded but doesn't count toward a double click.
bool CGame::OnLButtonUp(int x, int y, uint32_t) {
  m_nClickX = x;
  m_nClickY = y;
  IGameControl* control = Control();
  CEntite* hero = control ? control->Hero() : nullptr;
  if (hero && !control->BowBusy(hero)) {
    const double now = Vexagen::GetTime();
    // The time is renewed at every counted click, so releases at 1.0, 1.4 and 1.8 make the second
    // and the third both double clicks.
    if (now - m_tLastClick < kDoubleClick) m_bDoubleClick = true;
    m_tLastClick = now;
  }
  return false;
}

// First skips a subtitle being shown, whatever follows, then opens or closes the info bar if the
// state of the game allows it.
bool CGame::OnRButtonUp(int, int, uint32_t) {
  IGameControl* control = Control();
  if (control && control->SubtitleShown()) {
    Trace("        <<<< Skip >>>>\n");
    control->SetSkip();
    if (!m_bInDialogue) control->UpdateDialogue(true);
  }
  CEntite* hero = control ? control->Hero() : nullptr;
  const bool conf = control && control->ConfRunning();
  // A paused hero blocks the bar except during a confrontation, and locked buttons block it except
  // in a dialogue. A running sequence, any mode but play and a missing panel block it in every
  // case.
  if ((hero && control->PauseStatus(hero) != 0 && !conf) ||
      (m_pInterp && m_pInterp->SequenceRunning()) || (m_bButtonsLocked && !m_bInDialogue) ||
      m_nMode != MODE_PLAY || !m_pIntJeu)
    return false;
  if (m_bInDialogue) {
    // While a subtitle shows in a dialogue, the right click serves the skip alone and the bar
    // stays as it is.
    if (control && control->SubtitleShown()) return false;
    if (m_pIntJeu->IsInfoBarOpen())
      m_pIntJeu->CloseInfoBar();
    else
      m_pIntJeu->OpenInfoBar();
  } else {
    if (m_pMouse) {
      // The mode is read before the toggle, so it is the panel's state at the time of the click. A
      // pointer hidden here is shown again by the next full pass of PlayerControl.
      const int32_t mode = m_pIntJeu->PanelMode();
      m_pMouse->visible = mode != 0 && mode != 2;
    }
    m_pIntJeu->ToggleInfoBar();
  }
  return false;
}

bool CGame::OnMouseMove(int x, int y, uint32_t) {
  m_nMouseX = x;
  m_nMouseY = y;
  return false;
}

// Pauses the engine and freezes the interpreter's time together, so that the script's clock
// doesn't run on while the world stands still.
bool CGame::OnActivate(bool active) {
  if (!m_pEngine) return false;
  if (active) {
    if (IGameControl* control = Control()) control->RedrawFully();
    m_pEngine->Resume();
    if (m_pInterp) m_pInterp->UnFreezeTime();
  } else {
    m_pEngine->Pause();
    if (m_pInterp) m_pInterp->FreezeTime();
  }
  return false;
}

// -1 in m_nClickX is what marks the absence of a click; PlayerControl doesn't look at the row.
void CGame::ClearClick() {
  m_nClickX = -1;
  m_nClickY = -1;
}

// The record is emptied first, so without an engine or a camera the caller reads a clean miss and
// not the last frame's hit.
void CGame::HitTest(HitRecord& hit, uint32_t mask) {
  hit.hitKind = HIT_NOTHING;
  hit.hitEntity = nullptr;
  hit.hitPoint[0] = hit.hitPoint[1] = hit.hitPoint[2] = 0.0f;
  hit.eventKind = 0;
  IGameControl* control = Control();
  if (!control) {
    Trace(" CGame : Pas de pointeur sur Engine\n");
    return;
  }
  if (!control->HitTest(m_nMouseX, m_nMouseY, mask, hit)) Trace(" CGame : Pas de Camera\n");
}

// Picks what lies under the pointer, then goes through the cases by priority: info bar, event on
// the target, highlightable target, other living target, floor or exit, anything else. A pending
// click is taken in whichever case applies, so it acts once. With an inactive mouse task it
// returns at once and the click stays pending.
void CGame::PlayerControl() {
  if (m_pMouse && !m_pMouse->active) return;
  IGameControl* control = Control();
  CEntite* hero = control ? control->Hero() : nullptr;
  HitTest(CurrentHit, kControlMask);
  int32_t cursor = kCursorDefault;

  if (m_pIntJeu && m_pIntJeu->IsInfoBarOpen() && m_pMouse &&
      m_pMouse->y >= m_pIntJeu->InfoBarTop()) {
    // The click belongs to the info bar, from the open bar's top row down at the running
    // resolution: a fixed row would let the clicks on the bar's upper rows walk the hero at
    // 800 x 600 (the bar opens at row 450) and leave the whole bar to the scene at 640 x 480.
    LastClickHit = CurrentHit;
    ClearClick();
  } else {
    // Replays a click put off by walk once the hero's pause status is back to 0. The saved record
    // replaces this frame's hit, and any column other than -1 marks the click as pending, hence
    // the 0. This must come before pending, kind and target are read below.
    if (hero && control->PauseStatus(hero) == 0 && control->DeferredClick(hero)) {
      CurrentHit = LastClickHit;
      m_nClickX = 0;
      control->SetDeferredClick(hero, false);
    }
    const bool pending = m_nClickX != -1;
    const bool conf = control && control->ConfRunning();
    auto closeInfoBar = [&] {
      if (m_pIntJeu && !conf) m_pIntJeu->CloseInfoBar();
    };
    // The record must be saved before walk is called, since a deferred walk is replayed from
    // LastClickHit.
    auto takeClick = [&] {
      LastClickHit = CurrentHit;
      ClearClick();
    };
    auto deselect = [&] {
      if (control) control->Deselect();
    };
    auto walk = [&](float distance) {
      if (!hero) return;
      // Status 0 or 1 walks at once. With status 2 the click is put off, and it is replayed only
      // when the status reaches 0, not 1.
      if (control->PauseStatus(hero) > 1) {
        control->SetDeferredClick(hero, true);
        return;
      }
      control->GoTo(hero, CurrentHit.hitPoint, distance, m_bDoubleClick);
    };
    const uint32_t kind = CurrentHit.hitKind;
    CEntite* target = CurrentHit.hitEntity;
    if ((kind & kUsableKinds) && control && !control->IsDead(target)) {
      int32_t eventKind = 0, eventCursor = 0;
      // An event on the target goes before a plain highlight. Neither of these two branches drops
      // the selected item, unlike the clicks handled further down.
      if (hero && control->EventOn(hero, target, eventKind, eventCursor)) {
        control->UpdateRandomAnim(target);
        CurrentHit.eventKind = eventKind;
        // An event of kind 1 without its own cursor gives 108; with its own cursor 120 it gives
        // 120.
        cursor = eventCursor ? eventCursor : CursorOfEventKind(eventKind);
        if (pending) {
          closeInfoBar();
          takeClick();
          // The click has already been taken: if the hero is at status 2 or more, the action is
          // dropped, not deferred.
          if (control->PauseStatus(hero) < 2 && control->HasAdventure()) {
            Trace("        <<<< Action >>>>\n");
            control->SetAction();
            Trace("        <<<< Browse >>>>\n");
            control->SetBrowse();
          }
        }
      } else if (control->CanHighlight(target)) {
        control->UpdateRandomAnim(target);
        cursor = kCursorUse;
        if (pending) {
          closeInfoBar();
          takeClick();
          if (hero) {
            // Set before the walk, so the target is in place even when the walk itself is
            // deferred. The hero stops at the sum of both radii, 50 for radii of 30 and 20.
            control->SetTargetEntity(hero, target);
            walk(control->Radius(target) + control->Radius(hero));
          }
        }
      } else if (pending) {
        closeInfoBar();
        deselect();
        takeClick();
      }
    } else if (kind & (HIT_FLOOR | HIT_EXIT)) {
      // An exit is walked to as the floor is; its cursor comes below.
      if (kind & HIT_FLOOR) cursor = kCursorFloor;
      if (pending) {
        closeInfoBar();
        deselect();
        takeClick();
        // Clears the target of an earlier walk, which would otherwise stay attached to a plain
        // walk to a point.
        if (hero) control->SetTargetEntity(hero, nullptr);
        walk(0.0f);
      }
    } else if (pending) {
      // A click on a wall or on nothing drops the selected item but, unlike the other cases,
      // leaves the info bar open.
      deselect();
      takeClick();
    }

    if (hero) control->LookAt(hero, CurrentHit.hitPoint, !(kind & (HIT_NOTHING | HIT_WALL)));
    // Comes after the branches above so that it overrides the floor cursor: floor outside the
    // current camera trigger is shown as a way out, though the click on it remains an ordinary
    // walk.
    if (kind == HIT_FLOOR && control && control->OutsideCameraTrigger(CurrentHit.hitPoint))
      cursor = kCursorExit;
    else if (kind == HIT_EXIT)
      cursor = kCursorExit;
  }

  // A selected item replaces whatever cursor the hit called for, over the info bar too.
  const int32_t item = control ? control->SelectedItem() : -1;
  if (m_pMouse) {
    m_pMouse->SetCursor(item != -1 ? item : cursor);
    m_pMouse->visible = true;
  }
  // A double click lasts for one pass, so it can't turn a later single click into a run.
  m_bDoubleClick = false;
  if (control) control->SetCursorHit(CurrentHit);
}
