// The object manager's loading and releasing of entities, types and families, its doors and its
// projectiles.
#include "common/Log.h"
#include "world/Door.h"
#include "world/Entity.h"
#include "world/EntityDecor.h"
#include "world/EntitySound.h"
#include "world/Family.h"
#include "world/ObjDef.h"
#include "world/ObjMan.h"
#include "world/Objet.h"

namespace {

// Turns database definitions into live entities and takes them down again. A load by id finds the
// definition, LoadEntite gets the counted type through LoadType, which gets the counted family
// through LoadFamily, and the finished entity is then put in one of the manager's lists. Release
// runs the other way: TakeOut unlinks the entity, then ReleaseEntite clears the pointers to it,
// deletes it and lowers the type's and the family's counts. Decor objects and doors take the same
// path from the decor's boxes, and a door also gets a CDoor record pointing at its entity.
const char* LoadBool(bool b) { return b ? "true" : "false"; }
const int32_t kColourOne[3] = {64, 64, 64};
const int32_t kColourTwo[3] = {200, 200, 200};
constexpr int32_t kDefaultDoorAngle = 40;

// Degrees to radians, in the single precision the type's turn rates are kept in.
float TurnRateOf(int32_t degrees, int32_t fallback) {
  // Zero or a negative value counts as not set and takes the fallback. 90 gives 90 * pi / 180,
  // about 1.571; 0 with a fallback of 30 gives about 0.524.
  return float(degrees > 0 ? degrees : fallback) * 3.1415927f * 0.0055555557f;
}

}  // namespace

// The lists are searched in order and the first match wins, so an entity in an earlier list hides
// one of the same id in a later list.
CEntite* CObjMan::FindById(int32_t id) const {
  for (int32_t list = LIST_CHARACTERS; list <= LIST_EFFECTS; ++list)
    if (CEntite* e = FindInList(list, id)) return e;
  return nullptr;
}

CEntite* CObjMan::LoadEntiteById(int32_t id, CGFrameNode* box, int32_t area, int32_t idOverride) {
  CObjDef* def = FindEntityDef(id);
  if (!def) {
    Warning(
        "ObjMan: entit\xE9 #%u pas d\xE9"
        "finie dans la base...",
        unsigned(id));
    return nullptr;
  }
  return LoadEntite(def, box, area, idOverride);
}

// Returns an entity that is in no list yet: the caller must add it. An idOverride of 0 or more
// replaces the definition's id, which is how an alter ego comes to carry its host's id. Without a
// box the entity gets module -1 and a default frame.
CEntite* CObjMan::LoadEntite(CObjDef* def, CGFrameNode* box, int32_t area, int32_t idOverride) {
  VX_ASSERT(def);
  if (!def) return nullptr;
  int32_t radius = def->GetParam(2);
  // Only a positive radius is scaled: 3 with a unit of 100 becomes 300, while 0 or -1 goes through
  // unchanged.
  if (radius > 0) radius *= m_nUnit;
  CObjet* type = LoadType(def->GetParam(0));
  if (!type) return nullptr;
  const int32_t id = idOverride >= 0 ? idOverride : def->m_nId;
  const CFrame spawn = box ? *box->GetFrame() : CFrame();
  const int32_t module = box ? box->m_nMod : -1;
  auto* entity = new CEntite(m_pDecor, def->GetName(), def->m_String[3], id, type, m_pSoundSession,
                             area, module, spawn, def->GetParam(1), float(radius),
                             float(def->GetParam(3)), float(def->GetParam(4)), def->GetParam(5),
                             def->GetParam(6), def->GetParam(10), kColourOne, kColourTwo);
  entity->m_pObjMan = this;

  const int32_t alter = def->GetParam(7);
  bool withAlterEgo = false;
  if (alter >= 0) {
    Trace("INFO: CObjMan::LoadEntite (%u) : chargement alter ego (#%u)...\n", unsigned(id),
          unsigned(alter));
    if (!box) {
      // The alter ego stands in its host's box; a host without one goes without it.
      Trace(
          "** WARNING: CObjMan::LoadEntite (%u) : alter ego #%u ignor\xE9 (entit\xE9 sans "
          "boite)...\n",
          unsigned(id), unsigned(alter));
    } else {
      // This comes back into LoadEntite by way of LoadPerso, with the host's id as override. For a
      // host 12 whose alter ego is definition 40, the new entity is built from 40 but numbered 12.
      if (!LoadPerso(alter, box->m_nId, area, id))
        FatalError("ObjMan: impossible de charger entit\xE9 alter ego #%u de '%s'", unsigned(alter),
                   def->GetName() ? def->GetName() : "");
      // The alter ego was just appended to list 0 (an older entity of the id may come first).
      auto* ego = static_cast<CEntite*>(m_Lists[LIST_CHARACTERS].GetTail());
      VX_ASSERT(ego && ego->m_nId == id);
      // LoadPerso files every entity it loads among the characters. The alter ego is moved to its
      // own list, or a search of the characters for this id could return it in place of its host.
      TakeOut(LIST_CHARACTERS, ego);
      AddToList(LIST_ALTER_EGOS, ego);
      ego->m_bAlterEgo = true;
      entity->m_bAlterEgo = true;
      withAlterEgo = true;
    }
  }

  CNodeList* lists[CEntite::kSoundLists] = {};
  const bool withSounds = m_pSoundSession != nullptr;
  if (withSounds) {
    CObjDef* typeDef = FindTypeDef(def->GetParam(0));
    CObjDef* familyDef = typeDef ? FindFamilyDef(typeDef->GetParam(0)) : nullptr;
    CObjDef* rows[3] = {familyDef, typeDef, def};
    // The table is filled row by row: family, then type, then the entity's own lists. Column 2 of
    // the type row lands at SOUND_LISTS + 2. The entries point into the definitions themselves,
    // and a missing definition leaves its row null.
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < SOUND_LISTS; ++column)
        lists[row * SOUND_LISTS + column] = rows[row] ? &rows[row]->m_Sounds[column] : nullptr;
  }
  bool loaded;
  // An automaton named by the definition comes first. The second string is used only when there is
  // none, and is passed as null when it is empty too.
  if (!def->m_String[0].IsEmpty()) {
    CStrn folder = m_ObjectsFolder + m_AutoFolder;
    loaded =
        entity->Load(withSounds ? lists : nullptr, def->m_String[0], folder, m_pEvents, nullptr);
  } else {
    loaded = entity->Load(withSounds ? lists : nullptr, nullptr, nullptr, nullptr,
                          def->m_String[1].IsEmpty() ? nullptr : def->m_String[1].GetBuffer());
  }
  if (!loaded) {
    // The host is in no list, so a plain delete is enough. The alter ego is already listed and has
    // to go through the full release, under the id it shares with the host.
    delete entity;
    if (withAlterEgo) ReleaseEntite(LIST_ALTER_EGOS, id);
    return nullptr;
  }
  return entity;
}

// Each successful call adds one to the type's m_nData, whether the type was found in m_Types or
// has just been built. ReleaseType takes one off.
CObjet* CObjMan::LoadType(int32_t id) {
  Trace("INFO: CObjMan::LoadType(%d)\n", id);
  if (auto* type = static_cast<CObjet*>(m_Types.FindById(id))) {
    // A type that is already loaded is reused as it is, except that its materials are restored,
    // element by element, if that has not been done.
    if (!type->m_bMaterialsRestored)
      for (uint32_t element = 0; element < type->m_nElements; ++element)
        type->RestoreMaterials(element);
    ++type->m_nData;
    return type;
  }
  CObjDef* def = FindTypeDef(id);
  VX_ASSERT(def);
  if (!def) return nullptr;
  const int32_t familyId = def->GetParam(0);
  const bool shade = def->GetParam(6) != 0;
  CFamily* family = LoadFamily(familyId, shade);
  if (!family) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::LoadType(%d) : famille #%d inexistante...\n",
        id, familyId);
    return nullptr;
  }
  int32_t radius = def->GetParam(2);
  if (radius > 0) radius *= m_nUnit;
  const bool hasAuto = !def->m_String[0].IsEmpty();
  const bool hasAnim = !def->m_String[1].IsEmpty();
  // The type's own automaton decides first, then its own animation, then the family's automaton. A
  // type with neither string is automated only if its family has an automaton, while one with just
  // an animation becomes a CGAnimType even then.
  const bool automate = hasAuto || (!hasAnim && family->m_pAutomaton);
  const CStrn meshes = m_ObjectsFolder + m_MeshFolder;
  const CStrn textures = m_ObjectsFolder + m_TextureFolder;
  CObjet* type;
  bool loaded;
  if (automate) {
    auto* t = new CObjetAutomate(def->GetName(), id, def->GetParam(1), family, float(radius), 0,
                                 shade, def->GetParam(8) > 0, true, def->GetParam(9) > 0);
    t->m_fFirstTurnRate = TurnRateOf(def->GetParam(3), 90);
    t->m_nCollision = def->GetParam(5);
    t->m_fSecondTurnRate = TurnRateOf(def->GetParam(4), 30);
    const CStrn automata = m_ObjectsFolder + m_AutoFolder;
    // Without an automaton of its own the type passes null for the folder, the name and the
    // events; this is the case where only the family has one.
    loaded =
        t->Load(meshes, textures, hasAuto ? automata.GetBuffer() : nullptr,
                hasAuto ? def->m_String[0].GetBuffer() : nullptr, hasAuto ? m_pEvents : nullptr);
    type = t;
  } else {
    auto* t = new CGAnimType(def->GetName(), id, def->GetParam(1), family, float(radius), 0, shade,
                             def->GetParam(8) > 0, true, def->GetParam(9) > 0);
    loaded = t->LoadAnimated(meshes, textures, hasAnim ? def->m_String[1].GetBuffer() : nullptr);
    type = t;
  }
  if (!loaded) {
    delete type;
    return nullptr;
  }
  // The type enters m_Types only once its load has succeeded, so a later look-up cannot find a
  // half-loaded one.
  m_Types.Insert(type);
  ++type->m_nData;
  return type;
}

// The skeleton flag matters only on the first load of an id. Later calls get the family as it was
// built then, whatever they ask for, with its count raised by one.
CFamily* CObjMan::LoadFamily(int32_t id, bool skeleton) {
  Trace("INFO: CObjMan::LoadFamily(%d, %s)\n", id, LoadBool(skeleton));
  if (auto* family = static_cast<CFamily*>(m_Families.FindById(id))) {
    ++family->m_nData;
    return family;
  }
  CObjDef* def = FindFamilyDef(id);
  VX_ASSERT(def);
  if (!def) return nullptr;
  auto* family = new CFamily(def->GetName(), id, m_ObjectsFolder + m_AnimFolder, skeleton);
  if (!def->m_String[0].IsEmpty() &&
      !family->LoadAutomaton(def->m_String[0], m_ObjectsFolder + m_AutoFolder, m_pEvents,
                             skeleton)) {
    delete family;
    return nullptr;
  }
  m_Families.Insert(family);
  ++family->m_nData;
  return family;
}

// Tries the position box of that number, then the entry box of the same number, then the first
// position box, then the first entry box. The result can therefore have another number than the
// one asked for; it is null only without a decor or when all four searches fail.
CGFrameNode* CObjMan::FindLoadBox(int32_t number) {
  if (!m_pDecor) return nullptr;
  if (CGFrameNode* box = m_pDecor->GetPosBox(uint32_t(number), -1)) return box;
  Trace(
      "** WARNING: CObjMan::FindLoadBox (%u) : box position #%u inexistante => recherche box "
      "alternative...\n",
      unsigned(number), unsigned(number));
  if (CGFrameNode* box = m_pDecor->GetInBox(uint32_t(number), -1)) return box;
  if (CGFrameNode* box = m_pDecor->GetFirstPosBox(-1)) {
    Trace("INFO: CObjMan::FindLoadBox (%u) : s\xE9lection boite position #%u...\n",
          unsigned(number), unsigned(box->m_nId));
    return box;
  }
  if (CGFrameNode* box = m_pDecor->GetFirstInBox(-1)) {
    Trace(
        "INFO: CObjMan::FindLoadBox (%u) : s\xE9lection boite entr\xE9"
        "e #%u...\n",
        unsigned(number), unsigned(box->m_nId));
    return box;
  }
  return nullptr;
}

// ShadowFrame serves only as a test here: the frame and factor it fills in are dropped, and the
// shadow is updated if it succeeds for the entity's module.
void CObjMan::RecordLoaded(CEntite& entity, int32_t list, bool withShadow) {
  entity.SnapshotMaterialColours();
  AddToList(list, &entity);
  CFrame frame;
  float factor = 0.0f;
  if (withShadow && m_pDecor && m_pDecor->ShadowFrame(entity.m_nMod, frame, factor))
    entity.UpdateShadowQuad();
}

// The box is looked up first, so the call fails without any usable box even if the character is
// already loaded.
bool CObjMan::LoadPerso(int32_t id, int32_t boxNumber, int32_t area, int32_t idOverride) {
  Trace("INFO: CObjMan::LoadPerso(%d, %d, %d, %d)\n", id, boxNumber, area, idOverride);
  CGFrameNode* box = FindLoadBox(boxNumber);
  if (!box) {
    Warning(
        "Perso #%u :\nboite de position #%u inexistante\net aucune autre boite valide "
        "trouv\xE9"
        "e...",
        unsigned(id), unsigned(boxNumber));
    return false;
  }
  // A character already loaded counts as success and is not moved to the box. With an override the
  // test is skipped, since an alter ego has to be created in any case.
  if (idOverride < 0 && FindInList(LIST_CHARACTERS, id)) return true;
  CEntite* entity = LoadEntiteById(id, box, area, idOverride);
  if (!entity) {
    Trace(
        "** WARNING: CObjMan::LoadPerso(%d, %d, %d, %d) : \xE9"
        "chec chargement entit\xE9 #%d...\n",
        id, boxNumber, area, idOverride, id);
    return false;
  }
  RecordLoaded(*entity, LIST_CHARACTERS, true);
  return true;
}

// Stricter than LoadPerso about the box: a number of 0 or more must name an existing position box,
// with no search for another. A negative number means no box at all, and then the shadow step is
// skipped too.
bool CObjMan::LoadObjet(int32_t id, int32_t boxNumber, int32_t area) {
  Trace("INFO: CObjMan::LoadObjet(%d, %d, %d)\n", id, boxNumber, area);
  CGFrameNode* box = nullptr;
  if (boxNumber >= 0) {
    box = m_pDecor ? m_pDecor->GetPosBox(uint32_t(boxNumber), -1) : nullptr;
    if (!box) {
      Warning("Objet #%u :\nboite de position #%u inexistante...", unsigned(id),
              unsigned(boxNumber));
      return false;
    }
  }
  if (FindInList(LIST_OBJECTS, id)) return true;
  CEntite* entity = LoadEntiteById(id, box, area, -1);
  if (!entity) {
    Trace(
        "** WARNING: CObjMan::LoadObjet(%d, %d, %d) : \xE9"
        "chec chargement entit\xE9 #%d...\n",
        id, boxNumber, area, id);
    return false;
  }
  RecordLoaded(*entity, LIST_OBJECTS, box != nullptr);
  return true;
}

bool CObjMan::LoadObjectNoBox(int32_t objectId) {
  // The area stays -1 when there is no decor or it has no current area to give.
  int32_t area = -1;
  if (m_pDecor) m_pDecor->CurrentArea(area);
  return LoadObjet(objectId, -1, area);
}

bool CObjMan::AddProjectile(const world::ProjectileArgs& args) {
  const world::ProjectileFactory& factory = world::GetProjectileFactory();
  world::IProjectile* projectile = factory ? factory(*this, args) : nullptr;
  if (!projectile) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::AddProjectile (%d, %d, %d) : projectile pas cr\xE9\xE9...\n",
        args.shooter, args.projectile, args.target);
    return false;
  }
  // From here the list holds the projectile, and Run removes and deletes it when its own Run
  // returns -1.
  m_Lists[LIST_PROJECTILES].Insert(projectile);
  return true;
}

// The object's priority is the number of its position box, and its name is the key into the entity
// definitions. A missing box is accepted and the entity is loaded without one; a missing
// definition skips the object.
void CObjMan::BindDecorObject(const CNode& object, int32_t list, int32_t area, const char* kind) {
  const char* name = object.GetName() ? object.GetName() : "";
  CGFrameNode* box = m_pDecor ? m_pDecor->GetPosBox(uint32_t(object.m_nPriority), -1) : nullptr;
  auto* def = static_cast<CObjDef*>(m_EntityDefs.FindByName(name, nullptr, true, true));
  if (!def) {
    Warning(
        "ObjMan: entit\xE9 '%s' (%s #%u)\npas d\xE9"
        "finie dans la base...",
        name, kind, unsigned(object.m_nId));
    return;
  }
  CEntite* entity = LoadEntiteById(def->m_nId, box, area, -1);
  if (!entity) return;
  entity->Enable(object.m_bFlag != 0);
  // With this flag off, Run leaves out the entity's collision step.
  entity->m_bColDec = false;
  entity->SnapshotMaterialColours();
  AddToList(list, entity);
}

// Both lists are emptied before anything is loaded, so a null argument leaves its list empty
// instead of keeping the previous objects.
void CObjMan::BindDecorObjects(CNodeList* fixedObjects, CNodeList* decorObjects, int32_t area) {
  ReleaseList(LIST_DECOR);
  ReleaseList(LIST_FIXED_DECOR);
  if (decorObjects)
    for (CNode* n = decorObjects->GetHead(); n; n = n->GetNext())
      BindDecorObject(*n, LIST_DECOR, area,
                      "objet d\xE9"
                      "cor");
  if (fixedObjects)
    for (CNode* n = fixedObjects->GetHead(); n; n = n->GetNext())
      BindDecorObject(*n, LIST_FIXED_DECOR, area,
                      "objet d\xE9"
                      "cor fixe");
}

void CObjMan::BindDoors(CNodeList* doors, int32_t area) {
  ReleaseList(LIST_UNUSED5);
  // The door entities of the previous installation go with their records: left in list 0, a
  // look-up by id would find a stale door first.
  while (auto* record = static_cast<CDoor*>(m_Lists[LIST_DOORS].GetHead())) {
    m_Lists[LIST_DOORS].Remove(record);
    if (CEntite* entity = record->m_pEntity) {
      // Cleared first, because the entity is deleted below and the record must not keep a pointer
      // to it.
      record->m_pEntity = nullptr;
      // Found by address: another entity may carry the same id ahead of it.
      for (int32_t list = LIST_CHARACTERS; list <= LIST_ALTER_EGOS; ++list) {
        CNode* n = m_Lists[list].GetHead();
        while (n && n != entity) n = n->GetNext();
        if (!n) continue;
        TakeOut(list, entity);
        ReleaseEntite(entity);
        break;
      }
    }
    delete record;
  }
  // The record it may point to has just been deleted, and a late Callback would otherwise open it.
  m_pOpeningDoor = nullptr;
  if (!doors) return;
  for (CNode* n = doors->GetHead(); n; n = n->GetNext()) {
    const auto& door = *static_cast<const CDoorDef*>(n);
    const char* name = door.GetName() ? door.GetName() : "";
    CGFrameNode* box = m_pDecor ? m_pDecor->GetPosBox(uint32_t(door.m_nPriority), -1) : nullptr;
    if (!box) {
      Warning(
          "ObjMan: box #%u (porte #%u)\npas d\xE9"
          "finie dans script d\xE9"
          "cor...",
          unsigned(door.m_nPriority), unsigned(door.m_nId));
      // A door without its box or definition is left out with a warning, and the others are still
      // installed.
      continue;
    }
    auto* def = static_cast<CObjDef*>(m_EntityDefs.FindByName(name, nullptr, true, true));
    if (!def) {
      Warning(
          "ObjMan: entit\xE9 '%s' (porte #%u)\npas d\xE9"
          "finie dans la base...",
          name, unsigned(door.m_nId));
      continue;
    }
    CEntite* entity = LoadEntiteById(def->m_nId, box, area, -1);
    if (!entity) continue;
    entity->m_bColDec = false;
    entity->m_bColBox = true;
    entity->SnapshotMaterialColours();
    entity->m_bHero = false;  // doors never go through exits
    AddToList(LIST_CHARACTERS, entity);
    // The opening angle comes from the decor for the entity's module; without a decor, or if the
    // decor gives none, it is 40.
    uint32_t angle = 0;
    const int32_t doorsAngle = m_pDecor && m_pDecor->AreaDoorsAngle(entity->m_nMod, angle)
                                   ? int32_t(angle)
                                   : kDefaultDoorAngle;
    m_Lists[LIST_DOORS].Insert(new CDoor(door.m_nId, entity, door.m_nValue, doorsAngle,
                                         door.m_bFirst, door.m_bSecond, door.m_bFlag));
  }
}

CDoor* CObjMan::FindDoor(int32_t number) const {
  return static_cast<CDoor*>(m_Lists[LIST_DOORS].FindById(number));
}

bool CObjMan::ChangeDoorState(int32_t number, bool open, bool immediate) {
  CDoor* door = FindDoor(number);
  if (!door) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::ChangeDoorState(%d, %s, %s) : porte inexistante...\n",
        number, LoadBool(open), LoadBool(immediate));
    return false;
  }
  return open ? door->Open(immediate) : door->Close(immediate);
}

// Only the flag changes: a door that stands open is not closed by locking it. CrossExit looks at
// the lock only while the door is shut, so an open locked door still lets characters through.
bool CObjMan::LockDoor(int32_t number, bool locked) {
  CDoor* door = FindDoor(number);
  if (!door) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::LockDoor (%u, %s) : porte inexistante...\n",
        unsigned(number), LoadBool(locked));
    return false;
  }
  Trace("INFO: CObjMan::LockDoor (%u, %s) : open=%s\n", unsigned(number), LoadBool(locked),
        LoadBool(door->m_bOpen));
  door->m_bLocked = locked;
  return true;
}

// Every removal of an entity has to come through here, before the node is unlinked, because the
// walk and the frame step are repaired from its neighbours. With A, B, C and the walk at B, the
// position goes back to A and the next call gives C. If the first entity leaves, the position
// becomes null and the walk starts again at the head of the same list.
void CObjMan::TakeOut(int32_t list, CEntite* entity) {
  if (m_pWalkPosition == entity) m_pWalkPosition = entity->GetPrev();
  // The frame step goes on from the entity's successor when the entity it runs leaves.
  if (m_pRunEntity == entity && !m_bRunEntityGone) {
    m_pRunNext = entity->GetNext();
    m_bRunEntityGone = true;
  } else if (m_bRunEntityGone && m_pRunNext == entity) {
    // The successor saved for the frame step is leaving as well, so the step moves one further on;
    // otherwise it would go on from a deleted entity.
    m_pRunNext = entity->GetNext();
  }
  RemoveFromList(list, entity);
}

// Clears what still refers to the entity: effects, tracked and cursor entities, the walk, its hold
// at a door, other entities' walk targets and the door records. It must run while the entity is
// alive, since its id is read here. A new pointer to entities kept elsewhere needs a line here.
void CObjMan::Forget(CEntite* entity) {
  if (m_pFXMan) m_pFXMan->ForgetEntity(entity);
  if (TheTrackedEntite == entity) TheTrackedEntite = nullptr;
  if (m_pCursorEntite == entity) m_pCursorEntite = nullptr;
  if (m_pWalkPosition == entity) m_pWalkPosition = nullptr;
  ForgetHeld(entity->m_nId);
  for (int32_t list = LIST_CHARACTERS; list <= LIST_ALTER_EGOS; ++list)
    for (CNode* n = m_Lists[list].GetHead(); n; n = n->GetNext()) {
      auto* other = static_cast<CEntite*>(n);
      if (other->m_pWalkTarget == entity) other->m_pWalkTarget = nullptr;
    }
  for (CNode* n = m_Lists[LIST_DOORS].GetHead(); n; n = n->GetNext()) {
    auto* door = static_cast<CDoor*>(n);
    if (door->m_pEntity == entity) door->m_pEntity = nullptr;
  }
}

// The caller must have taken the entity out of its list.
void CObjMan::ReleaseEntite(CEntite* entity) {
  const char* name = entity->GetName() ? entity->GetName() : "";
  Trace("INFO: CObjMan::ReleaseEntite('%s')\n", name);
  entity->ReleaseSounds();
  // Looked up by name and not by id, because an alter ego carries its host's id and would lead to
  // the host's definition. It is done before the delete, as the name belongs to the entity.
  auto* def = static_cast<CObjDef*>(m_EntityDefs.FindByName(name, nullptr, true, true));
  const int32_t type = def ? def->GetParam(0) : -1;
  Forget(entity);
  entity->m_bListed = false;
  delete entity;
  if (def) ReleaseType(type);
}

bool CObjMan::ReleaseEntite(int32_t list, int32_t id) {
  // Doors and projectiles are refused because the nodes of those lists are not CEntite objects; a
  // list number out of range is refused too.
  CEntite* entity =
      list >= 0 && list < OBJMAN_LISTS && list != LIST_DOORS && list != LIST_PROJECTILES
          ? FindInList(list, id)
          : nullptr;
  if (!entity) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::ReleaseEntite(%u, %u) : entit\xE9 inexistante...\n",
        unsigned(list), unsigned(id));
    return false;
  }
  TakeOut(list, entity);
  ReleaseEntite(entity);
  // An alter ego shares its host's id, so it is found by that id and goes with it.
  if (CEntite* ego = FindInList(LIST_ALTER_EGOS, id)) {
    TakeOut(LIST_ALTER_EGOS, ego);
    ReleaseEntite(ego);
  }
  return true;
}

void CObjMan::ReleaseList(int32_t list) {
  while (auto* entity = static_cast<CEntite*>(m_Lists[list].GetHead())) {
    TakeOut(list, entity);
    ReleaseEntite(entity);
  }
}

// Only the count goes down. The type stays in m_Types even at zero, and a later LoadType finds it
// there without loading it again.
void CObjMan::ReleaseType(int32_t id) {
  Trace("INFO: CObjMan::ReleaseType(%u)\n", unsigned(id));
  if (auto* type = static_cast<CObjet*>(m_Types.FindById(id)))
    --type->m_nData;
  else
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::ReleaseType(%u) : type inexistant...\n",
        unsigned(id));
  if (CObjDef* def = FindTypeDef(id)) ReleaseFamily(def->GetParam(0));
}

void CObjMan::ReleaseFamily(int32_t id) {
  Trace("INFO: CObjMan::ReleaseFamily(%u)\n", unsigned(id));
  if (auto* family = static_cast<CFamily*>(m_Families.FindById(id)))
    --family->m_nData;
  else
    Trace(
        "** WARNING: \xE9"
        "chec CObjMan::ReleaseFamily(%u) : famille inexistante...\n",
        unsigned(id));
}
