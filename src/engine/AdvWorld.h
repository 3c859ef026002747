#pragma once
// The adventure engine's view of the game world (IAdvWorld) over the world engine, its object
// manager, its decor manager and the entities. Entities are named by id, -1 being the character
// under the player's control; each operation goes to the world operation of its name, with the
// world's own warnings.
//
// While it lives it is the maker of the object manager's projectiles: a launch builds the
// adventure engine's projectile over this view. Its destructor lets the projectiles still in
// flight report (a miss) while the view can still answer them.
#include <cstdint>
#include <map>

#include "adventure/AdvServices.h"
#include "geometry3d/BoundingBox.h"
#include "geometry3d/Vector.h"

class CEntite;
class CGEngine;
class CObjMan;
class CDecMan;

class CAdvWorld : public IAdvWorld {
 public:
  explicit CAdvWorld(CGEngine& engine);
  ~CAdvWorld() override;
  CAdvWorld(const CAdvWorld&) = delete;
  CAdvWorld& operator=(const CAdvWorld&) = delete;

  // The player control's hit record: the game task writes it once per frame, after the hit test
  // under the cursor; PreviousHit reads the last one written.
  void SetPreviousHit(int32_t entity, const CVector& point);

  bool CurrentArea(uint32_t& area) override;
  bool EnableSound(uint32_t id, bool on) override;
  bool SoundActive(uint32_t id) override;
  bool EnableExitToMod(uint32_t id, bool on) override;
  bool ExitToModActive(uint32_t id) override;
  bool FindExitToMod(uint32_t id, int32_t& entity) override;

  bool LockDoor(uint32_t id, bool on) override;
  bool ChangeDoorState(uint32_t id, bool open, bool immediate) override;
  bool EnableObjetDecorFixe(uint32_t id, bool on) override;
  bool ObjetDecorFixeActif(uint32_t id) override;
  void MoveSoundToBox(IAdvSound::ISound* sound, uint32_t box, uint32_t flag) override;

  bool LoadVFX(uint32_t id) override;
  bool LoadVFX(uint32_t id, int32_t entity, uint32_t flag) override;
  bool LoadVFX(uint32_t id, int32_t entity, const char* frame, bool started) override;
  bool LoadVFX(uint32_t id, uint32_t box, uint32_t area, bool enabled) override;
  void ReleaseVFX(uint32_t id) override;
  bool StartVFX(uint32_t id) override;
  bool StopVFX(uint32_t id) override;
  bool PauseVFX(uint32_t id) override;
  bool ResumeVFX(uint32_t id) override;
  bool VFXExists(uint32_t id) override;
  bool VFXDone(uint32_t id) override;
  bool VFXArea(uint32_t id, uint32_t& area) override;

  int32_t PlayerID() override;
  bool ControlPerso(int32_t id) override;
  bool LoadPerso(int32_t id, uint32_t box, uint32_t area, int32_t flag) override;
  bool ReleaseEntite(int32_t list, int32_t id) override;
  bool EntiteInExtraList(int32_t id) override;
  int32_t GetEntiteID(const char* name) override;
  bool SetEntiteAmbient(uint32_t id, const uint32_t* six) override;
  bool SetEntiteDiffuse(uint32_t id, uint32_t value) override;
  bool CanIllumineEntite(uint32_t id, bool flag) override;
  bool ViseeActive(uint32_t id, bool flag) override;
  bool MoveEntiteToEntite(int32_t id, int32_t target, bool flag) override;
  void Track(int32_t id) override;
  bool Enable(int32_t id, bool on) override;
  bool Show(int32_t id, bool on) override;
  bool EnableColliDec(int32_t id, bool on) override;
  bool EnableColliEnt(int32_t id, bool on) override;
  bool EnableColliBox(int32_t id, bool on) override;
  bool MoveEntiteToIPBox(int32_t id, uint32_t box, uint32_t flag1, uint32_t flag2) override;
  bool OrienteEntiteVersBox(int32_t id, uint32_t box, uint32_t flag, uint32_t speed) override;
  bool SendEvent(uint32_t code, int32_t id) override;
  bool EntiteTargetting(int32_t id) override;
  bool EntiteInfo(int32_t id, CStrn& name) override;
  bool MoveVFXToEntite(uint32_t effect, int32_t id, const char* frame, uint32_t flag) override;
  bool UnlinkVFX(uint32_t effect) override;
  bool FindEntite(int32_t id) override;
  void SetEntiteExitState(int32_t id, uint32_t word) override;
  bool EntiteFrame(int32_t id, CFrame& frame) override;

  uint32_t EntiteModule(int32_t id) override;
  uint32_t TriggerModule(uint32_t zone) override;
  bool EntiteInTrigger(int32_t id, uint32_t zone) override;
  bool EntiteDistance(int32_t id, int32_t target, float& distance) override;

  int32_t Run() override;
  bool HasTrackerCamera() override;
  bool NewQuete(uint32_t quest) override;
  bool LoadArea(uint32_t area) override;
  void SetAreaChanged() override;
  void FinalizeArea() override;
  void RestartFrameClock() override;
  const char* SoundDirectory() override;
  bool EntiteArea(int32_t id, uint32_t& area) override;
  bool LoadObjet(int32_t id, int32_t box, int32_t area) override;
  void SetCurrentEvent(int32_t id, CEvent* event) override;
  void ForgetEvent(const CEvent* event) override;
  int32_t CursorEntity() override;
  bool InPause(int32_t id) override;

  bool RegisterCallback(int32_t id, CEntityCallbackNode* node) override;
  bool EntiteCallback(CEntityCallbackNode* node, int32_t id) override;
  bool UnregisterCallback(int32_t id, int32_t callbackId) override;
  bool ForcePause(int32_t id, int32_t level, bool force) override;
  void SetPauseLevel(int32_t id, int32_t level) override;
  bool BeginOrientationEntiteVersEntite(int32_t id, int32_t target) override;
  bool OrientationInProgress(int32_t id) override;
  bool HasArc(int32_t id) override;
  void QueueEvent(int32_t id, uint32_t code) override;
  void PurgeEvtQueue(int32_t id) override;
  bool EntiteState(int32_t id, CStrn& name) override;
  void SetEntiteState(int32_t id, const char* name) override;
  bool IsEntiteDead(int32_t id) override;
  bool EntiteActive(int32_t id) override;
  void TouchActivity(int32_t id) override;
  bool AttachMain(int32_t character, int32_t object, bool flag) override;
  int32_t PreviousHit(float point[3]) override;

  bool DetachMain(int32_t character, bool flag) override;
  bool PrendArcForce(int32_t id, bool force) override;
  void SetBowZone(int32_t id, int32_t zone) override;
  bool OrienteEntiteVersEntite(int32_t id, int32_t target, bool immediate, bool flag) override;
  bool InFirstList(int32_t id) override;
  void ClearStuckProjectiles(int32_t target) override;
  bool AddProjectile(int32_t shooter, int32_t projectile, int32_t target, int32_t speed,
                     const float aim[3], CProjectileCallback* callback) override;

  CFrame* FindFrame(int32_t id, const char* name) override;
  CFrame* HandFrame(int32_t id, int32_t hand) override;
  CFrame* RepereFrame(int32_t id) override;
  bool RepereBox(int32_t id, COrientedBox& box) override;
  int32_t MeshCount(int32_t id) override;
  bool MeshView(int32_t id, int32_t index, CAdvMeshView& view) override;
  bool HitList(int32_t id, bool& meshTest) override;
  void CountHit(int32_t id) override;
  void StickProjectile(int32_t target, int32_t mesh, int32_t projectile) override;
  bool InsidePlace(const CVector& point) override;
  // A point of a collision base's coordinates lies over or under its floor: within the floor's
  // bounds in the plane they span.
  static bool InFloorPlane(const CVector& point, const CBoundingBox& bounds);
  bool CameraPosition(CVector& position) override;
  void PlaceEntite(int32_t id, const CFrame& frame) override;

  int32_t LifePoints(int32_t id) override;
  void SetLifePoints(int32_t id, int32_t points) override;
  int32_t PauseLevel(int32_t id) override;
  bool PrendArc(int32_t id) override;
  bool RangeArc(int32_t id) override;
  void BeginCourseM2(int32_t id) override;
  void EndCourseM2(int32_t id) override;
  bool IsRunning(int32_t id) override;
  bool OnItsWay(int32_t id) override;
  bool StopMove(int32_t id) override;
  bool TurnEntiteVersEntite(int32_t id, int32_t target, uint32_t speed) override;
  bool EntiteGoBox(int32_t id, uint32_t box) override;
  bool GoTo(int32_t id, const CVector& position) override;
  bool EntiteGotoCallback(CWaitCallback* node, int32_t id) override;
  bool UnregisterEntiteGotoCallback(int32_t callbackId, int32_t id) override;
  bool RegisterVFXCallback(CWaitCallback* node) override;
  bool UnregisterVFXCallback(int32_t callbackId, uint32_t instance) override;
  bool LinkToFrame(int32_t id, int32_t other, const char* frame) override;
  bool Unlink(int32_t other) override;
  bool MoveToBox(int32_t id, uint32_t box) override;
  double EntiteBoxDistance(int32_t id, uint32_t box) override;
  bool EntiteNearAndFacing(int32_t id, int32_t target, float distance, float angle) override;
  bool EntiteFacesBox(int32_t id, uint32_t box, float angle) override;
  bool TriggerPosition(uint32_t zone, CVector& position) override;

  // The hits counted on targets whose record asks for no mesh test.
  int32_t Hits(int32_t id) const;

 private:
  CObjMan& Objects() const;
  CDecMan& Decor() const;
  // -1 names the controlled character.
  int32_t Resolve(int32_t id);
  // The first entity with the id in lists 0 to 6 (-1: the controlled character); null when none.
  CEntite* Find(int32_t id);
  // The type's element index of the entity's index-th mesh; -1 when it has no such mesh.
  int32_t MeshElement(CEntite& entity, int32_t index) const;

  CGEngine& m_Engine;
  std::map<int32_t, int32_t> m_Life;
  std::map<int32_t, int32_t> m_Hits;
  int32_t m_nPreviousHit = -1;
  CVector m_PreviousPoint;
};
