#pragma once
// CObjMan: the owner of every entity of the game world, of the entity database read from
// "Entite.cfg", of the loaded types and families, of the effect manager and of the entities'
// sound session. This part holds its fields, its construction and the reading of the database.
#include <cstdint>

#include "common/Node.h"
#include "common/Strn.h"
#include "world/EntityObjMan.h"
#include "world/FXMan.h"
#include "world/Projectile.h"

class CDoor;
class CEntite;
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
  // The entity the frame step is running, and where the step goes on when it is released.
  CEntite* m_pRunEntity = nullptr;
  CNode* m_pRunNext = nullptr;
  bool m_bRunEntityGone = false;
  // The entity under the mouse cursor (the game task's hit record): its highlight stays on.
  CEntite* m_pCursorEntite = nullptr;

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
  void CrossExit(CEntite& entity, CEntite* tracked, int32_t module, int32_t& result);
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
};

// The entity the camera tracker follows (set by the world engine); cleared when released.
extern CEntite* TheTrackedEntite;

// The current object manager, set by its constructor and cleared by its destructor.
extern CObjMan* TheObjMan;
