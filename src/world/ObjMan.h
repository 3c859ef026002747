#pragma once
// CObjMan: the owner of every entity of the game world, of the entity database read from
// "Entite.cfg", of the loaded types and families, of the effect manager and of the entities'
// sound session. This part holds its fields, its construction and the reading of the database.
#include <cstdint>
#include <functional>
#include <vector>

#include "common/Node.h"
#include "common/Strn.h"
#include "world/EntityObjMan.h"
#include "world/FXMan.h"
#include "world/Projectile.h"

class CDoor;
class CEntite;
class CEntityCallbackNode;
class CFrame;
class CVector;
class ISound;
class CEventNameList;
class CFamily;
class CGFrameNode;
class CObjDef;
class CObjet;
class CScriptObj;
class CScriptSection;
class IEntityDecor;
class ISndSession;
class ISoundMan;

// The ten lists of the object manager, by index.
enum ObjManList : int32_t {
  LIST_CHARACTERS = 0,  // characters (the controlled one first) and door entities
  LIST_UNUSED1 = 1,
  LIST_DECOR = 2,        // decor objects of the current place
  LIST_FIXED_DECOR = 3,  // fixed decor objects of the current place
  LIST_OBJECTS = 4,
  LIST_UNUSED5 = 5,
  LIST_EFFECTS = 6,  // effects behaving as entities, owned by the effect manager
  LIST_ALTER_EGOS = 7,
  LIST_DOORS = 8,
  LIST_PROJECTILES = 9,
  OBJMAN_LISTS = 10,
};

class CObjMan : public IEntityObjMan {
 public:
  // Loads the event names from objectsFolder + automataFile (a missing or malformed file throws
  // std::domain_error). The sound manager may be null (no device); without an effect factory no
  // effect manager is made.
  CObjMan(const char* objectsFolder, IEntityDecor* decor, const char* automataFile,
          ISoundMan* sound = nullptr, FXManFactory fxFactory = {});
  ~CObjMan() override;
  CObjMan(const CObjMan&) = delete;
  CObjMan& operator=(const CObjMan&) = delete;

  // Reads the entity database; false when "Entite.cfg" is missing or badly headed. A syntax
  // error in it is fatal.
  bool Init();

  // The entity clock. Freezes nest: only the outermost pair banks the time before the freeze
  // and leaves out the time until the unfreeze. An unfreeze without a freeze is a programming
  // error.
  void FreezeTime();
  void UnFreezeTime();
  // No pending time, the last step now (before a quest or a place loads).
  void ResetTime();
  // The seconds the next step covers; the clock then restarts from now.
  double StepTime();

  // One frame of the entities: 0, or 2 when the tracked entity went into another module.
  int32_t Run(CEntite* tracked);
  // The "pause - porte" callback fired: the door being opened opens. Always true.
  bool Callback();

  // Walks over lists 0 to 6 of the entities of the current place (null at the end).
  CEntite* GetFirstEntite(int32_t module, bool visibleOnly, bool skipFixedDecor,
                          bool includeInactive);
  CEntite* GetNextEntite(int32_t module, bool visibleOnly, bool skipFixedDecor,
                         bool includeInactive);
  CEntite* GetFirstEntiteVFX(int32_t a, int32_t b);
  CEntite* GetNextEntiteVFX(int32_t a, int32_t b);
  // The first entity with the id in lists 0 to 6 (-1: the controlled character); null when none.
  CEntite* FindEntite(int32_t id) const;
  CEntite* FindInList(int32_t list, int32_t id) const;
  bool EntiteModule(int32_t id, int32_t& module) const;
  bool SetEntiteModule(int32_t id, int32_t module);
  bool EnableObjetDecorFixe(int32_t number, bool on);
  bool ObjetDecorFixeActif(int32_t number);
  bool EntiteInfo(int32_t id, CStrn& name, CStrn& typeName) const;

  // Loading and releasing.
  CEntite* LoadEntiteById(int32_t id, CGFrameNode* box, int32_t area, int32_t idOverride);
  CEntite* LoadEntite(CObjDef* def, CGFrameNode* box, int32_t area, int32_t idOverride);
  CObjet* LoadType(int32_t id);
  CFamily* LoadFamily(int32_t id, bool skeleton);
  CGFrameNode* FindLoadBox(int32_t number);
  bool LoadPerso(int32_t id, int32_t box, int32_t area, int32_t idOverride);
  bool LoadObjet(int32_t id, int32_t box, int32_t area);
  bool AddProjectile(const world::ProjectileArgs& args);
  // The place's fixed decor objects and decor objects (nodes: name, number, priority = box,
  // flag = enabled) and its doors (CDoorDef).
  void BindDecorObjects(CNodeList* fixedObjects, CNodeList* decorObjects, int32_t area);
  void BindDoors(CNodeList* doors, int32_t area);
  bool ChangeDoorState(int32_t number, bool open, bool immediate);
  bool LockDoor(int32_t number, bool locked);
  CDoor* FindDoor(int32_t number) const;
  void ReleaseEntite(CEntite* entity);
  bool ReleaseEntite(int32_t list, int32_t id);
  void ReleaseType(int32_t id);
  void ReleaseFamily(int32_t id);

  // Effects bound to entities.
  bool LoadVFX(int32_t instance, int32_t box, int32_t area, bool flag);
  bool LoadVFX(int32_t instance, int32_t entity, const char* frame, bool flag);
  bool LoadVFX(int32_t instance, int32_t entity, bool flag);
  bool LoadVFX(int32_t instance);
  bool ReleaseVFX(int32_t instance);
  bool StartVFX(int32_t instance);
  bool PauseVFX(int32_t instance);
  bool ResumeVFX(int32_t instance);
  bool StopVFX(int32_t instance);
  bool VFXDone(int32_t instance);
  bool VFXExists(int32_t instance);
  bool VFXArea(int32_t instance, int32_t& area);
  bool RegisterVFXCallback(CCallbackNode* node);
  bool UnregisterVFXCallback(int32_t instance, int32_t id);
  bool UnlinkVFX(int32_t instance);
  bool MoveVFXToEntite(int32_t instance, int32_t entity, const char* frame, bool flag);

  // Entity commands by number. Unless said otherwise the number is looked up exactly in lists
  // 0 to 6 (-1 being a number like any other), a missing entity is traced with the command's own
  // warning and the command answers false.
  // Control, visibility and flags.
  bool ControlPerso(int32_t id);
  bool Enable(int32_t id, bool on);
  bool EntiteActive(int32_t id);
  bool Show(int32_t id, bool visible);
  bool CanIllumineEntite(int32_t id, bool value);
  bool ViseeActive(int32_t id, bool value);
  bool EnableColliDec(int32_t id, bool on);
  bool EnableColliBox(int32_t id, bool on);
  bool EnableColliEnt(int32_t id, bool on);
  bool SetEntiteObjType(int32_t id, int32_t type);
  bool SetEntiteState(int32_t id, const char* name);
  bool EntiteState(int32_t id, CStrn& state);
  bool IsEntiteDead(int32_t id);
  bool EntiteDead(int32_t id);
  bool EntiteTargetting(int32_t id);
  bool SetEntiteAmbient(int32_t id, int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2,
                        int32_t b2);
  bool SetEntiteDiffuse(int32_t id, int32_t value);
  // Events and callbacks; -1 is the controlled character. A registered node belongs to the
  // entity; a refused one stays with the caller.
  bool SendEvent(int32_t code, int32_t id);
  bool PurgeEvtQueue(int32_t id);
  bool EntiteCallback(CEntityCallbackNode* node, int32_t id);
  bool UnregisterEntiteCallback(int32_t callbackId, int32_t id);
  bool EntiteSyncCallback(CEntityCallbackNode* node, int32_t id);
  bool UnregisterEntiteSyncCallback(int32_t callbackId, int32_t id);
  bool EntiteGotoCallback(CEntityCallbackNode* node, int32_t id);
  bool UnregisterEntiteGotoCallback(int32_t callbackId, int32_t id);
  // Place, boxes and triggers (boxes of the current place, in any module).
  bool EntiteArea(int32_t id, int32_t& area);  // -1: the controlled character
  bool EntiteInTrigger(int32_t id, int32_t trigger);
  bool MoveEntiteToBox(int32_t id, int32_t box, bool orient);
  bool MoveEntiteToIBox(int32_t id, int32_t box, bool orient);
  bool MoveEntiteToEntite(int32_t id, int32_t otherId, bool orient);
  // The sound (named in the warning) goes to the world position of the position box.
  bool MoveSoundToBox(ISound* sound, const char* name, int32_t box, bool apply);
  // The frame takes the entity's world position, then its world rotation.
  bool EntiteFrame(int32_t id, CFrame& frame);
  // Orientation and walking toward points, entities and position or entry boxes.
  bool OrienteEntite(int32_t id, const CVector& point, int32_t tolerance, bool instant);
  bool OrienteEntiteVersEntite(int32_t id, int32_t targetId, bool instant, int32_t tolerance);
  bool OrienteEntiteVersBox(int32_t id, int32_t box, bool instant, int32_t tolerance);
  bool BeginOrientationEntite(int32_t id, const CVector& point, int32_t tolerance);
  bool BeginOrientationEntiteVersEntite(int32_t id, int32_t targetId);
  bool BeginOrientationEntiteVersBox(int32_t id, int32_t box);
  // distance is in database units: the walk stops (distance x unit) / 1000 short of the goal.
  bool EntiteGoTo(int32_t id, CFrame* goal, uint32_t distance, bool faceGoal);
  bool EntiteGoBox(int32_t id, int32_t box, uint32_t distance, bool faceGoal);
  bool EntiteGoIBox(int32_t id, int32_t box, uint32_t distance, bool faceGoal);
  bool EntiteGoEntite(int32_t id, int32_t targetId, uint32_t distance, bool faceGoal);
  // Hands: characters in list 0 (-1: the controlled one); slots 0 to 6.
  bool AttachMain(int32_t characterId, int32_t objectId, int32_t slot);
  bool DetachMain(int32_t characterId, int32_t slot);
  bool AccessMain(int32_t characterId, int32_t slot);
  bool AccessLinked(int32_t objectId);  // objects of list 4 only
  // The interface request the script interpreter polls.
  void GoZI(int32_t a, int32_t b, bool flag);
  // Distances and facing; entities and boxes in different modules are never near nor facing.
  bool EntiteDistance(int32_t a, int32_t b, float& distance);
  double EntiteBoxDistance(int32_t id, int32_t box);  // kNoDistance when it cannot be had
  bool EntiteFacingEntite(int32_t id, int32_t targetId, float degrees, bool level);
  bool EntiteFacingBox(int32_t id, int32_t box, float degrees, bool level);
  bool EntiteSeesEntite(int32_t id, int32_t targetId, float range, int32_t degrees);
  // The character and its alter ego (list 7) exchange lists; with relink the alter ego takes
  // the character's position, place and module.
  bool SwapAlterEgo(int32_t id, bool relink);

  // The object manager's block of a saved game: alter egos, the entities of the place, the
  // doors and the effects; Restore reads it back from inside the block.
  bool Save();
  bool Restore();

  static constexpr double kNoDistance = 4294967296.0;

  // IEntityObjMan
  bool AttachToSlot(CEntite* holder, int32_t entityId, int32_t slot) override;
  bool LoadObjectNoBox(int32_t objectId) override;
  CEntite* FirstEntity() override;

  // Definitions by id (null when none).
  CObjDef* FindFamilyDef(int32_t id) const;
  CObjDef* FindTypeDef(int32_t id) const;
  CObjDef* FindEntityDef(int32_t id) const;
  // Puts an entity in one of the lists (marking it as held by a list) or takes it out.
  void AddToList(int32_t list, class CEntite* entity);
  void RemoveFromList(int32_t list, class CEntite* entity);

  CStrn m_ObjectsFolder;
  CStrn m_AnimFolder;
  CStrn m_MeshFolder;
  CStrn m_TextureFolder;
  CStrn m_AutoFolder;
  CStrn m_ProgramFolder;
  CStrn m_SoundFolder;
  CStrn m_IconFolder;
  CNodeList m_Families;
  CNodeList m_Types;
  CNodeList m_FamilyDefs;
  CNodeList m_TypeDefs;
  CNodeList m_EntityDefs;
  IEntityDecor* m_pDecor;
  int32_t m_nWalkModule = -1;
  CNode* m_pWalkPosition = nullptr;
  int32_t m_nWalkList = 0;
  double m_dPendingTime = 0.0;
  double m_dLastStep = 0.0;
  bool m_bFrozen = false;
  int32_t m_nUnit = 0;
  // Freezes not yet matched by an unfreeze.
  int32_t m_nFreezes = 0;
  CEventNameList* m_pEvents = nullptr;
  CNodeList m_Lists[OBJMAN_LISTS];
  ISndSession* m_pSoundSession = nullptr;
  IFXMan* m_pFXMan = nullptr;
  CDoor* m_pOpeningDoor = nullptr;
  // The characters stopped before a locked door, one record each, so that each stop is traced
  // once when he comes to it, not at every frame, and a walk the stop could not end is kept on
  // his side of the leaf while it lasts.
  struct HeldAtDoor {
    int32_t entity;
    int32_t door;
    float side;       // the side of the leaf's plane he is kept on (+1 or -1)
    bool walkGoesOn;  // his walk went on: a script waits on it, or a bow is being handled
  };
  std::vector<HeldAtDoor> m_Held;
  // Where the camera the player looks through stands, for a module (the world engine answers;
  // false when it knows none): the stop puts a character where the player sees him.
  std::function<bool(int32_t module, CVector& eye)> m_ViewPoint;
  // The entity the frame step is running, and where the step goes on when it is released.
  CEntite* m_pRunEntity = nullptr;
  CNode* m_pRunNext = nullptr;
  bool m_bRunEntityGone = false;
  // The entity under the mouse cursor (the game task's hit record): its highlight stays on.
  CEntite* m_pCursorEntite = nullptr;
  // The interface request: pending until the script interpreter takes it.
  bool m_bGoZIPending = false;
  int32_t m_GoZI[2] = {0, 0};
  bool m_bGoZIFlag = false;

  ISoundMan* m_pSoundMan;
  FXManFactory m_FXFactory;

 private:
  bool Emulated() const;
  void ReadSounds(const CScriptObj& script, int32_t kind, int32_t index, CObjDef& def,
                  bool& anySound) const;
  static CObjDef* FindDef(const CNodeList& list, int32_t id);
  // Every pointer to an entity about to be deleted is cleared.
  void Forget(CEntite* entity);
  // The exit handling of one entity in Run; result becomes 2 for the tracked entity.
  // `figureFrom` is where the entity's figure (the frame the exits test) stood before this
  // frame's step.
  void CrossExit(CEntite& entity, CEntite* tracked, int32_t module, const CVector& figureFrom,
                 int32_t& result);
  // A character whose step takes him onto the exit of a locked door, or who stands on it, stops
  // before it, off the exit's volume; a step away from the leaf crosses the exit freely.
  void HoldBeforeLockedDoor(CEntite& entity, CDoor& door, const CVector& figureFrom);
  // No step of a character held before a locked door takes him across the leaf's plane in its
  // doorway, nor on into the leaf: it is undone, and a walk the stop can end ends there.
  void KeepOnHisSide(CEntite& entity, HeldAtDoor& held, const CVector& figureFrom);
  HeldAtDoor* FindHeld(int32_t entity);
  void ForgetHeld(int32_t entity);
  // Where the entity's figure stands (the frame the exits test), and a level move that puts it
  // over p.
  static CVector FigureOf(CEntite& entity);
  static void MoveFigure(CEntite& entity, const CVector& p);
  // A door's leaf seen from above: the slab it makes across its doorway (ObjManDoorStop.cpp).
  struct LeafSlab;
  static LeafSlab LeafSlabOf(CEntite& leaf);
  // What a place off the exit must offer besides floor and room: a way from where he comes
  // (no wall, no leaf between), the player's sight (no wall, no leaf between it and the eye).
  struct PlaceChecks;
  // Moves the entity so that its figure stands at p (level) when that place lies off every
  // exit, clear of the leaf, where the collision base of its module takes it (floor, no wall)
  // and the checks hold; false, the entity left there, when it does not.
  bool PlaceOffExit(CEntite& entity, const CVector& p, const LeafSlab& leaf,
                    const PlaceChecks& checks);
  // True when an exit holds the entity with its figure at p (level; it is left there).
  bool OnExitAt(CEntite& entity, const CVector& p);
  // True when an exit of that door would hold the entity with its figure at p (level; it is put
  // back where it stood).
  bool OnDoorsExitAt(CEntite& entity, const CDoor& door, const CVector& p);
  CNode* NextInRun(CNode* node) const;
  void ReleaseList(int32_t list);
  // Takes the entity out of the list, keeping a walk that stood on it going.
  void TakeOut(int32_t list, CEntite* entity);
  // The first entity with exactly this id in lists 0 to 6.
  CEntite* FindById(int32_t id) const;
  // Loads a decor object of the place into the list; false when it cannot.
  void BindDecorObject(const CNode& object, int32_t list, int32_t area, const char* kind);
  bool Matches(CEntite& entity, int32_t place, bool visibleOnly, bool includeInactive) const;
  void RecordLoaded(CEntite& entity, int32_t list, bool withShadow);
  // The entity of the place's fixed decor object; null, traced with the call's text, when the
  // object or its entity is missing.
  CEntite* FixedDecorEntite(int32_t number, const char* call);
  // The character or door an effect goes on; null with the warning box when none.
  CEntite* VFXHost(int32_t instance, int32_t entity);
  // The facing test from the entity toward a world point in module targetModule.
  bool Facing(CEntite& entity, const CVector& target, int32_t targetModule, float degrees,
              bool level) const;
  // The character of list 0 (-1: the controlled one) that a hand command names.
  CEntite* FindCharacter(int32_t id) const;
  // Attaches the object (list 4, else a character of list 0) into the character's slot.
  bool Attach(CEntite& character, int32_t characterId, int32_t objectId, int32_t slot);
  void InsertBefore(int32_t list, CEntite* entity, CNode* before);
  // The three groups of the saved block.
  bool RestoreAlterEgos();
  bool RestoreStandard();
  bool RestoreDoors();
};

// The entity the camera tracker follows (set by the world engine); cleared when released.
extern CEntite* TheTrackedEntite;

// The current object manager, set by its constructor and cleared by its destructor.
extern CObjMan* TheObjMan;
