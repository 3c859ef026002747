#pragma once
// The player control of the game task: what lies under the mouse pointer (the hit record), the
// pointer ray's test against the world, and the real engines' side of the control.
#include <cstdint>
#include <memory>

#include "app/GameParts.h"
#include "geometry3d/Vector.h"

class CAEngine;
class CAdvWorld;
class CColBase;
class CEntite;
class CGEngine;
class CFrame;
class CNodeList;
class COrientedBox;
class CTrigger;

// What lies under the pointer.
struct HitRecord {
  uint32_t hitKind;
  CEntite* hitEntity;
  float hitPoint[3];
  // The kind of the hero's current event when it matched the entity under the pointer.
  int32_t eventKind;
};

// Kind bits of a hit: the entity kinds, the collision classes and the module exit.
enum : uint32_t {
  HIT_FLOOR = 0x1,
  HIT_WALL = 0x2,
  HIT_CHARACTER = 0x8,
  HIT_ACCESSORY = 0x10,
  HIT_OBJECT_INT = 0x20,
  HIT_OBJECT_PER = 0x40,
  HIT_OBJECT_DEC = 0x80,
  HIT_EXIT = 0x200,
  HIT_WINDOW = 0x400,
  HIT_DOOR = 0x800,
  HIT_EFFECT = 0x1000,
  HIT_NOTHING = 0x8000,
};

// This frame's hit under the pointer, and the hit of the last click handled.
extern HitRecord CurrentHit;
extern HitRecord LastClickHit;
// Set by the video player when a key ended a cinematic: the next release of Escape only clears
// it. The same variable as the player's VideoSkipped.
extern bool& SkipEscapeFlag;

// One pointer ray against the world: candidates are offered in the test order and the nearest
// stays; at equal distance the one offered first stays. Each object is tested in its own frame,
// and the distance compared is the one from the segment's start in that frame.
class CHitScan {
 public:
  // The segment in root-frame coordinates.
  CHitScan(const CVector& start, const CVector& end);

  // An entity's oriented box, given in the coordinates of frame (null: the root frame). The
  // point kept is the box entry point when precise, else origin (root frame).
  void Box(CFrame* frame, const COrientedBox& box, uint32_t kind, CEntite* entity, bool precise,
           const CVector& origin);
  // An exit volume: a crossing of one of its planes, pulled 1 % toward its origin, inside it.
  void Exit(CTrigger& exit);
  // The collision meshes of a module whose class shares a bit with the mask; a floor point inside
  // one of the exits (may be null) counts as that exit. Without the box tree every face of every
  // mesh is tested (the same result, slower).
  void Meshes(CColBase& base, uint32_t mask, CNodeList* exits, bool useTree = true);

  // The record: kind 0x8000 and the point (0, 0, 0) when nothing was hit.
  void Result(HitRecord& hit) const;

 private:
  // Keeps the candidate when strictly nearer; point in frame's coordinates (null: root).
  bool Offer(float distance, uint32_t kind, CEntite* entity, CFrame* frame, const CVector& point);

  CVector m_Start, m_End;
  float m_fBest = 3.4028235e38f;
  uint32_t m_nKind = HIT_NOTHING;
  CEntite* m_pEntity = nullptr;
  CVector m_Point;
};

// The pointer ray of a world engine's current camera through the screen point, in root-frame
// coordinates, and the four passes of the hit test with that mask. False without a camera.
bool WorldHitTest(CGEngine& engine, int32_t x, int32_t y, uint32_t mask, HitRecord& hit);

// The player control's side of the real engines. The adventure engine and its world view are
// attached once built; until then the adventure's questions answer nothing.
class CGameControlEngines : public IGameControl {
 public:
  explicit CGameControlEngines(CGEngine& engine) : m_Engine(engine) {}
  void Attach(CAEngine* adv, CAdvWorld* world) { m_pAdv = adv, m_pAdvWorld = world; }

  bool HitTest(int32_t x, int32_t y, uint32_t mask, HitRecord& hit) override;
  void SetRunFlag(bool on) override;
  void RedrawFully() override;
  void SetCursorHit(const HitRecord& hit) override;
  bool OutsideCameraTrigger(const float point[3]) override;
  CEntite* Hero() override;
  bool BowBusy(CEntite* hero) override;
  int32_t PauseStatus(CEntite* entity) override;
  bool DeferredClick(CEntite* hero) override;
  void SetDeferredClick(CEntite* hero, bool on) override;
  void SetTargetEntity(CEntite* hero, CEntite* target) override;
  void GoTo(CEntite* hero, const float point[3], float distance, bool run) override;
  void LookAt(CEntite* hero, const float point[3], bool hasTarget) override;
  bool IsDead(CEntite* entity) override;
  bool CanHighlight(CEntite* entity) override;
  void UpdateRandomAnim(CEntite* entity) override;
  float Radius(CEntite* entity) override;
  bool EventOn(CEntite* hero, CEntite* target, int32_t& kind, int32_t& cursor) override;
  bool HasAdventure() override { return m_pAdv != nullptr; }
  bool SubtitleShown() override;
  void SetSkip() override;
  void UpdateDialogue(bool force) override;
  void SetAction() override;
  void SetBrowse() override;
  int32_t SelectedItem() override;
  void Deselect() override;
  bool ConfRunning() override;

 private:
  // Whether the object manager still lists the entity: a hit record kept from an earlier frame
  // may name one released since.
  bool Listed(CEntite* entity) const;

  CGEngine& m_Engine;
  CAEngine* m_pAdv = nullptr;
  CAdvWorld* m_pAdvWorld = nullptr;
  // The run flag: the hero runs to wherever he is sent while it is set.
  bool m_bRun = false;
  // The hero whose click waits until he is free again (compared, never read).
  CEntite* m_pDeferred = nullptr;
};
