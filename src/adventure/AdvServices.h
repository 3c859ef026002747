#pragma once
// What the adventure engine asks of its neighbours: the game world (object manager, decor
// manager, entities), the sound sessions and the effect manager. Those modules are built after
// this one, so they implement these interfaces; the tests use recording fakes over a small model.
//
// Entities are named by id, -1 being the character under the player's control. Texts are narrow
// (Windows-1252) and valid during the call.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/CallbackNode.h"
#include "geometry3d/OrientedBox.h"
#include "geometry3d/Vector.h"
#include "interp/Engines.h"

class CEntityCallbackNode;
class CEvent;
class CFrame;
class CStrn;

// The node a launched projectile carries and calls once with its result: 0 for a miss, 1000 for
// a hit. Whoever launched it may have gone by then; its node then reaches nobody.
class CProjectileCallback : public CCallbackNode {
 public:
  CProjectileCallback(int32_t id, void* owner) : CCallbackNode("Tir", id, 0, owner, 0) {}
  virtual void Invoke(int32_t report) = 0;
  virtual bool Attached() const = 0;
};

// One mesh of an entity as the aiming and sticking tests see it: its name, the frame of its
// space, its triangles (three corners each, in that space) and whether it holds as many stuck
// projectiles as it can.
struct CAdvMeshView {
  std::string name;
  CFrame* frame = nullptr;
  std::vector<CVector> triangles;
  bool full = false;
};

// Sound sessions and their sounds.
class IAdvSound {
 public:
  class ISound {
   public:
    virtual ~ISound() = default;
    virtual void Play(uint32_t flags) = 0;        // bit 0: loop
    virtual void SetVolume(uint32_t volume) = 0;  // 0 to 100
    virtual bool Stop() = 0;
    virtual bool IsPlaying() = 0;
  };

  // The sounds of one scope, loaded from the session's sounds folder. The session owns its
  // sounds: Rem and the session's destruction release them.
  class ISession {
   public:
    virtual ~ISession() = default;
    virtual bool AddGroup(const char* name, uint32_t id) = 0;
    virtual ISound* AddSound(uint32_t group, const char* name, uint32_t id, uint32_t flags) = 0;
    virtual ISound* AddSound(const char* name, uint32_t id, uint32_t flags) = 0;
    virtual ISound* AddSound3D(const char* name, uint32_t id, uint32_t flags) = 0;
    virtual bool Rem(uint32_t id) = 0;
    // Removes that very sound: a 2D and a 3D sound may share an id.
    virtual bool RemSound(ISound* sound) = 0;
  };

  virtual ~IAdvSound() = default;
  virtual bool IsDeviceOpen() = 0;
  virtual std::unique_ptr<ISession> NewSession(const char* directory) = 0;

  // The two stream channels: 0 carries the voices, 1 the music. A channel slot is empty until
  // InitChannel fills it and again once ReleaseChannel has deleted its channel.
  enum ChannelState : int32_t { kNoChannel = 0, kStopped = 1, kPlaying = 2, kFading = 3 };
  virtual bool StreamManagerUp() = 0;
  virtual int32_t ChannelState(uint32_t channel) = 0;
  // Opens the stream file (a 2D stream when is3D is false) on the channel at that volume.
  virtual bool InitChannel(uint32_t channel, const char* path, uint32_t mode, uint32_t volume,
                           bool is3D) = 0;
  virtual bool PlayChannel(uint32_t channel) = 0;  // false when the slot is empty
  // At once, or a fade ending in a stop (a fade out) or at the new volume.
  virtual bool StopChannel(uint32_t channel, bool fade) = 0;
  virtual bool SetChannelVolume(uint32_t channel, uint32_t volume, bool fade) = 0;
  virtual float ChannelVolume(uint32_t channel) = 0;             // the current volume
  virtual uint32_t ChannelCreationVolume(uint32_t channel) = 0;  // the volume it opened with
  // Deletes the channel object; the slot becomes empty.
  virtual void ReleaseChannel(uint32_t channel) = 0;
};

// The game world, as the adventure engine drives it.
class IAdvWorld {
 public:
  virtual ~IAdvWorld() = default;

  // Decor manager: the current area, its decor sounds and its exits to other modules.
  virtual bool CurrentArea(uint32_t& area) = 0;  // false (area untouched) when none is loaded
  virtual bool EnableSound(uint32_t id, bool on) = 0;
  virtual bool SoundActive(uint32_t id) = 0;
  virtual bool EnableExitToMod(uint32_t id, bool on) = 0;
  virtual bool ExitToModActive(uint32_t id) = 0;
  // The exit record of the current area and the entity it names; false when there is none.
  virtual bool FindExitToMod(uint32_t id, int32_t& entity) = 0;

  // Object manager: doors, fixed decor objects, 3D sound placement.
  virtual bool LockDoor(uint32_t id, bool on) = 0;
  virtual bool ChangeDoorState(uint32_t id, bool open, bool immediate) = 0;
  virtual bool EnableObjetDecorFixe(uint32_t id, bool on) = 0;
  virtual bool ObjetDecorFixeActif(uint32_t id) = 0;
  virtual void MoveSoundToBox(IAdvSound::ISound* sound, uint32_t box, uint32_t flag) = 0;

  // Effect instances: free, on an entity, on an entity's frame, at a position box.
  virtual bool LoadVFX(uint32_t id) = 0;
  virtual bool LoadVFX(uint32_t id, int32_t entity, uint32_t flag) = 0;
  virtual bool LoadVFX(uint32_t id, int32_t entity, const char* frame, bool started) = 0;
  virtual bool LoadVFX(uint32_t id, uint32_t box, uint32_t area, bool enabled) = 0;
  virtual void ReleaseVFX(uint32_t id) = 0;
  virtual bool StartVFX(uint32_t id) = 0;
  virtual bool StopVFX(uint32_t id) = 0;
  virtual bool PauseVFX(uint32_t id) = 0;
  virtual bool ResumeVFX(uint32_t id) = 0;
  virtual bool VFXExists(uint32_t id) = 0;
  virtual bool VFXDone(uint32_t id) = 0;  // true for an unknown instance
  virtual bool VFXArea(uint32_t id, uint32_t& area) = 0;

  // Entities.
  virtual int32_t PlayerID() = 0;  // -1 when nobody is under control
  virtual bool ControlPerso(int32_t id) = 0;
  virtual bool LoadPerso(int32_t id, uint32_t box, uint32_t area, int32_t flag) = 0;
  // Releases an entity of list 0 (characters) or 4 (objects).
  virtual bool ReleaseEntite(int32_t list, int32_t id) = 0;
  // Whether the object manager's additional entity list (after its seven lists) holds the entity.
  virtual bool EntiteInExtraList(int32_t /*id*/) { return false; }
  // The object manager's name table: the id of the entity of that name, -1 when none bears it.
  virtual int32_t GetEntiteID(const char* /*name*/) { return -1; }
  // What the scripts set on any entity, forwarded unchanged: its ambient lighting (six values),
  // its diffuse value, whether it may be lit, its aiming switch; placing it at another entity.
  // The object manager warns of an unknown entity and answers false.
  virtual bool SetEntiteAmbient(uint32_t /*id*/, const uint32_t* /*six*/) { return false; }
  virtual bool SetEntiteDiffuse(uint32_t /*id*/, uint32_t /*value*/) { return false; }
  virtual bool CanIllumineEntite(uint32_t /*id*/, bool /*flag*/) { return false; }
  virtual bool ViseeActive(uint32_t /*id*/, bool /*flag*/) { return false; }
  virtual bool MoveEntiteToEntite(int32_t /*id*/, int32_t /*target*/, bool /*flag*/) {
    return false;
  }
  // The camera tracker follows the entity.
  virtual void Track(int32_t /*id*/) {}
  virtual bool Enable(int32_t id, bool on) = 0;
  virtual bool Show(int32_t id, bool on) = 0;
  virtual bool EnableColliDec(int32_t id, bool on) = 0;
  virtual bool EnableColliEnt(int32_t id, bool on) = 0;
  virtual bool EnableColliBox(int32_t id, bool on) = 0;
  virtual bool MoveEntiteToIPBox(int32_t id, uint32_t box, uint32_t flag1, uint32_t flag2) = 0;
  virtual bool OrienteEntiteVersBox(int32_t id, uint32_t box, uint32_t flag, uint32_t speed) = 0;
  virtual bool SendEvent(uint32_t code, int32_t id) = 0;
  virtual bool EntiteTargetting(int32_t id) = 0;
  // The entity's name; false when it is unknown.
  virtual bool EntiteInfo(int32_t id, CStrn& name) = 0;
  // Effect instances on an entity's frame.
  virtual bool MoveVFXToEntite(uint32_t effect, int32_t id, const char* frame, uint32_t flag) = 0;
  virtual bool UnlinkVFX(uint32_t effect) = 0;
  // Whether one of the object manager's seven entity lists holds the entity.
  virtual bool FindEntite(int32_t id) = 0;
  // The entity word that tells whether the exit it stands for is on (2048) or off (32).
  virtual void SetEntiteExitState(int32_t id, uint32_t word) = 0;
  // The entity's position and rotation relative to the root frame; false (with the object
  // manager's warning) when it is unknown.
  virtual bool EntiteFrame(int32_t id, CFrame& frame) = 0;

  // Zones of the events: the decor module an entity stands in or a trigger zone belongs to,
  // whether the entity is inside a trigger zone, and the distance between two entities (false
  // when either is unknown).
  virtual uint32_t EntiteModule(int32_t id) = 0;
  virtual uint32_t TriggerModule(uint32_t zone) = 0;
  virtual bool EntiteInTrigger(int32_t id, uint32_t zone) = 0;
  virtual bool EntiteDistance(int32_t id, int32_t target, float& distance) = 0;

  // The game-world engine's frame step (entities, camera tracker, listener, stream fades): 1 when
  // the player changed decor module, else 0 or -1.
  virtual int32_t Run() = 0;
  virtual bool HasTrackerCamera() = 0;
  virtual bool NewQuete(uint32_t quest) = 0;  // loads the quest's decor, resets the tracker
  virtual bool LoadArea(uint32_t area) = 0;
  // After an area change: the engine's area-changed flag, the decor manager's pending place-change
  // callbacks, and the object manager's frame clock (counters cleared, stamped now).
  virtual void SetAreaChanged() = 0;
  virtual void FinalizeArea() = 0;
  virtual void RestartFrameClock() = 0;
  // The folder the events' sound session loads from.
  virtual const char* SoundDirectory() = 0;
  // The area an entity stands in; false when it is unknown.
  virtual bool EntiteArea(int32_t id, uint32_t& area) = 0;
  // Loads an object entity (an accessory) outside any box.
  virtual bool LoadObjet(int32_t id, int32_t box, int32_t area) = 0;
  // The entity's current event (read by the player control); null clears it.
  virtual void SetCurrentEvent(int32_t id, CEvent* event) = 0;
  // An event is being destroyed: every entity that refers to it as its current event forgets it.
  virtual void ForgetEvent(const CEvent* event) = 0;
  // The entity under the mouse cursor (-1 when none).
  virtual int32_t CursorEntity() = 0;
  // Whether the entity's automaton stands in a pause state (free to act).
  virtual bool InPause(int32_t id) = 0;

  // Automaton-state callbacks. A filed node belongs to the entity, which calls it when its
  // automaton reaches the node's state and drops it after the call. A refusal (no automaton, no
  // such state: the entity's warning) files nothing and leaves the node with the caller.
  // RegisterCallback is the entity's own filing; EntiteCallback the object manager's lookup of
  // the entity first (-1: the controlled character).
  virtual bool RegisterCallback(int32_t id, CEntityCallbackNode* node) = 0;
  virtual bool EntiteCallback(CEntityCallbackNode* node, int32_t id) = 0;
  // Removes and deletes the entity's node with that callback id; false when it has none.
  virtual bool UnregisterCallback(int32_t id, int32_t callbackId) = 0;
  // Brings the entity to its pause state and records the level. Refused while callbacks are
  // filed on it, then unless the level is above the current one; -1 always passes, ends the
  // forced pause (level 0) and clears the entity's current event.
  virtual bool ForcePause(int32_t id, int32_t level, bool force) = 0;
  virtual void SetPauseLevel(int32_t id, int32_t level) = 0;
  // A timed turn toward another entity; its orientation-in-progress flag stays set until the
  // turn is over.
  virtual bool BeginOrientationEntiteVersEntite(int32_t id, int32_t target) = 0;
  virtual bool OrientationInProgress(int32_t id) = 0;
  virtual bool HasArc(int32_t id) = 0;  // the character holds the bow
  // Inserts an automaton event (node id = code, priority 0) in the entity's event queue by
  // priority, as the entity's own SendEvent does.
  virtual void QueueEvent(int32_t id, uint32_t code) = 0;
  virtual void PurgeEvtQueue(int32_t id) = 0;
  // The name of the current automaton state; false (name empty) without automaton.
  virtual bool EntiteState(int32_t id, CStrn& name) = 0;
  virtual void SetEntiteState(int32_t id, const char* name) = 0;
  virtual bool IsEntiteDead(int32_t id) = 0;
  virtual bool EntiteActive(int32_t id) = 0;
  // The hero's last-activity time: now.
  virtual void TouchActivity(int32_t id) = 0;
  // Puts the object into the character's hand.
  virtual bool AttachMain(int32_t character, int32_t object, bool flag) = 0;
  // The player control's hit record of the previous frame (the current one's entity is
  // CursorEntity): the entity (-1 none) and the point hit.
  virtual int32_t PreviousHit(float point[3]) = 0;

  // The hand and the bow. DetachMain takes what the character holds out of its hand;
  // PrendArcForce makes it take the bow; the bow zone is the trigger zone it may not leave while
  // it holds the bow (-1: none).
  virtual bool DetachMain(int32_t character, bool flag) = 0;
  virtual bool PrendArcForce(int32_t id, bool force) = 0;
  virtual void SetBowZone(int32_t id, int32_t zone) = 0;
  // Turns the entity toward the other one (at once with immediate).
  virtual bool OrienteEntiteVersEntite(int32_t id, int32_t target, bool immediate, bool flag) = 0;
  // Whether the first entity list (the projectiles) holds the entity; for -1: whether that list
  // holds any entity.
  virtual bool InFirstList(int32_t id) = 0;
  // The projectiles stuck in the target are taken out of it.
  virtual void ClearStuckProjectiles(int32_t target) = 0;
  // Launches the projectile entity from the shooter toward the target at that speed, aimed at the
  // world point ((0, 0, 0): the target's reference origin). The world takes the callback node (may
  // be null) and calls it with the result: 0 for a miss, 1000 for a hit. False: nothing launched,
  // the node stays with the caller.
  virtual bool AddProjectile(int32_t shooter, int32_t projectile, int32_t target, int32_t speed,
                             const float aim[3], CProjectileCallback* callback) = 0;

  // What a projectile in flight reads and moves. Frames belong to the world and are null when
  // the entity lacks them: a named frame of its skeleton or meshes, its two hand frames (0 the
  // first, 1 the second) and its reference frame.
  virtual CFrame* FindFrame(int32_t id, const char* name) = 0;
  virtual CFrame* HandFrame(int32_t id, int32_t hand) = 0;
  virtual CFrame* RepereFrame(int32_t id) = 0;
  // The entity's collision box in its reference frame's coordinates; false when its type has
  // none.
  virtual bool RepereBox(int32_t id, COrientedBox& box) = 0;
  virtual int32_t MeshCount(int32_t id) = 0;
  virtual bool MeshView(int32_t id, int32_t index, CAdvMeshView& view) = 0;
  // The entity's record of stuck projectiles: false when it has none; meshTest tells whether
  // hits are tested against its "win" meshes. CountHit adds one to the record's count;
  // StickProjectile sticks the projectile in the mesh and counts it there.
  virtual bool HitList(int32_t id, bool& meshTest) = 0;
  virtual void CountHit(int32_t id) = 0;
  virtual void StickProjectile(int32_t target, int32_t mesh, int32_t projectile) = 0;
  // Whether the point lies inside the current place.
  virtual bool InsidePlace(const CVector& point) = 0;
  // The current camera's position; false without a camera.
  virtual bool CameraPosition(CVector& position) = 0;
  // Gives the entity that world position and rotation and refreshes its cached bounds.
  virtual void PlaceEntite(int32_t id, const CFrame& frame) = 0;

  // What the confrontations read and drive: the hero's life points and pause level, the bow
  // (PrendArc refused while held or while a take or put-away runs), the second run mode, moves
  // (StopMove forces pause level 3 and asks the current event to reset; false when refused),
  // timed turns at a speed, walks to a position box or a point with their arrival callbacks,
  // effect-end callbacks (the node's id names the effect instance), links of an entity to a
  // named frame of another, and the distance and facing tests. The world owns a registered node,
  // calls it once and deletes it; Unregister... take one off by id and delete it.
  virtual int32_t LifePoints(int32_t id) = 0;
  virtual void SetLifePoints(int32_t id, int32_t points) = 0;
  virtual int32_t PauseLevel(int32_t id) = 0;
  virtual bool PrendArc(int32_t id) = 0;
  virtual bool RangeArc(int32_t id) = 0;
  virtual void BeginCourseM2(int32_t id) = 0;
  virtual void EndCourseM2(int32_t id) = 0;
  virtual bool IsRunning(int32_t id) = 0;
  // Whether the entity is on its way: it walks or runs (or turns in place to set off) on the walk
  // it was given last, which has not yet reached its goal.
  virtual bool OnItsWay(int32_t id) = 0;
  virtual bool StopMove(int32_t id) = 0;
  virtual bool TurnEntiteVersEntite(int32_t id, int32_t target, uint32_t speed) = 0;
  virtual bool EntiteGoBox(int32_t id, uint32_t box) = 0;
  virtual bool GoTo(int32_t id, const CVector& position) = 0;
  virtual bool EntiteGotoCallback(CWaitCallback* node, int32_t id) = 0;
  virtual bool UnregisterEntiteGotoCallback(int32_t callbackId, int32_t id) = 0;
  virtual bool RegisterVFXCallback(CWaitCallback* node) = 0;
  virtual bool UnregisterVFXCallback(int32_t callbackId, uint32_t instance) = 0;
  virtual bool LinkToFrame(int32_t id, int32_t other, const char* frame) = 0;
  virtual bool Unlink(int32_t other) = 0;
  virtual bool MoveToBox(int32_t id, uint32_t box) = 0;
  // 4294967296.0 when the box is missing or in another module.
  virtual double EntiteBoxDistance(int32_t id, uint32_t box) = 0;
  // Within the distance (0: no distance test) and facing the target within the angle (degrees).
  virtual bool EntiteNearAndFacing(int32_t id, int32_t target, float distance, float angle) = 0;
  virtual bool EntiteFacesBox(int32_t id, uint32_t box, float angle) = 0;
  // The base position of a trigger zone of the current place; false when it has none.
  virtual bool TriggerPosition(uint32_t zone, CVector& position) = 0;
};

// The renderer's shadows: the confrontations fall back to simple shadows when the frame rate is
// low, and put the configured kind back at their end.
class IAdvRender {
 public:
  virtual ~IAdvRender() = default;
  virtual void SetShadowType(int32_t type) = 0;
  virtual void RestoreShadowType() = 0;
};

// The effect manager.
class IAdvEffects {
 public:
  virtual ~IAdvEffects() = default;
  virtual bool IsFXStopped(uint32_t id) = 0;
};

// The neighbours an adventure engine is built with; null interface members are not allowed,
// except the renderer.
struct CAdvServices {
  IAdvWorld* world = nullptr;
  IAdvSound* sound = nullptr;
  IAdvEffects* effects = nullptr;
  IAdvRender* render = nullptr;  // may be null: the shadows are left as they are
  // The program clock in seconds (empty: the framework's); tests give one that stands still
  // until they advance it.
  std::function<double()> clock;
  // The [Sound] "General" and "Musique" levels in percent, read when used so that a level changed
  // in the options counts at once (empty: 100).
  std::function<int32_t()> generalLevel;
  std::function<int32_t()> musicLevel;
  // Told when the subtitle switch changes, so the setting follows (may be empty).
  std::function<void(bool)> subTitlesChanged;
  // Whole seconds of the system's time, the seed of the talk lengths (empty: the platform's).
  std::function<uint32_t()> seconds;
};
