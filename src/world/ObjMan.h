#pragma once
// CObjMan: the owner of every entity of the game world, of the entity database read from
// "Entite.cfg", of the loaded types and families, of the effect manager and of the entities'
// sound session. This part holds its fields, its construction and the reading of the database.
#include <cstdint>

#include "common/Node.h"
#include "common/Strn.h"
#include "world/FXMan.h"

class CEventNameList;
class CObjDef;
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

class CObjMan {
 public:
  // Loads the event names from objectsFolder + automataFile (a missing or malformed file throws
  // std::domain_error). The sound manager may be null (no device); without an effect factory no
  // effect manager is made.
  CObjMan(const char* objectsFolder, IEntityDecor* decor, const char* automataFile,
          ISoundMan* sound = nullptr, FXManFactory fxFactory = {});
  ~CObjMan();
  CObjMan(const CObjMan&) = delete;
  CObjMan& operator=(const CObjMan&) = delete;

  // Reads the entity database; false when "Entite.cfg" is missing or badly headed. A syntax
  // error in it is fatal.
  bool Init();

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
  CEventNameList* m_pEvents = nullptr;
  CNodeList m_Lists[OBJMAN_LISTS];
  ISndSession* m_pSoundSession = nullptr;
  IFXMan* m_pFXMan = nullptr;
  void* m_pOpeningDoor = nullptr;

  ISoundMan* m_pSoundMan;
  FXManFactory m_FXFactory;

 private:
  bool Emulated() const;
  void ReadSounds(const CScriptObj& script, int32_t kind, int32_t index, CObjDef& def,
                  bool& anySound) const;
  static CObjDef* FindDef(const CNodeList& list, int32_t id);
};

// The current object manager, set by its constructor and cleared by its destructor.
extern CObjMan* TheObjMan;
