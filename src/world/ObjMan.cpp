/*
 * Builds the entity database from the script "Entite.cfg" and owns the entity lists, definitions,
 * effect manager and sound session that live on it. Init reads families, then types, then
 * entities, because each stage resolves names against the definitions of the one before. A faulty
 * entry costs a warning and is skipped, while the rest still loads. Sounds met on the way decide
 * whether a sound session is opened, and the effect instances come last. Teardown follows a fixed
 * order in the destructor.
 */
#include "world/ObjMan.h"

#include <memory>

#include "common/Log.h"
#include "framework/Clock.h"
#include "world/Entity.h"
#include "world/EntitySound.h"
#include "world/EventNames.h"
#include "world/ObjDef.h"
#include "world/Objet.h"
#include "world/ScriptObj.h"

CObjMan* TheObjMan = nullptr;

namespace {

constexpr int32_t kDefaultUnit = 10;
constexpr int32_t kDefaultEffectSize = 100;

// Entities are deleted by their list; a holder leaves them alone meanwhile.
void DeleteEntities(CNodeList& list) {
  // The head is fetched anew on each turn, so no pointer to a next node is held across a delete.
  // Each entity is unlinked and unmarked first, and its destructor therefore runs on one that is
  // already out of the list.
  while (CNode* node = list.GetHead()) {
    list.Remove(node);
    auto* entity = static_cast<CEntite*>(node);
    entity->m_bListed = false;
    delete entity;
  }
}

// Empties the list without deleting anything; the entities themselves live on.
void ForgetAll(CNodeList& list) {
  while (CNode* node = list.GetHead()) {
    list.Remove(node);
    static_cast<CEntite*>(node)->m_bListed = false;
  }
}

}  // namespace

CObjMan::CObjMan(const char* objectsFolder, IEntityDecor* decor, const char* automataFile,
                 ISoundMan* sound, FXManFactory fxFactory)
    : m_ObjectsFolder(objectsFolder),
      m_pDecor(decor),
      m_pSoundMan(sound),
      m_FXFactory(std::move(fxFactory)) {
  // The global is set before the event names are loaded, so it already points here while that
  // runs.
  TheObjMan = this;
  m_dLastStep = Vexagen::GetTime();
  // Folder and file are joined as they are, so the objects folder must end with its separator.
  // Without an automata file the path is the folder alone.
  CStrn path = m_ObjectsFolder + (automataFile ? automataFile : "");
  try {
    m_pEvents = new CEventNameList(path);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the global has to be
    // cleared here or it would keep pointing at freed memory.
    TheObjMan = nullptr;
    throw;
  }
}

CObjMan::~CObjMan() {
  // Cleared first, so that anything the deletions below set off finds no manager through the
  // global.
  TheObjMan = nullptr;
  // Effects go first: they let go of the characters and entities they are bound to.
  ForgetAll(m_Lists[LIST_EFFECTS]);
  // The effects list was emptied just before, so no list of this object still links an effect when
  // the manager goes.
  delete m_pFXMan;
  m_pFXMan = nullptr;
  for (int32_t list :
       {LIST_CHARACTERS, LIST_OBJECTS, LIST_UNUSED5, LIST_DECOR, LIST_FIXED_DECOR, LIST_UNUSED1})
    DeleteEntities(m_Lists[list]);
  // Types and families go only after the entities of the lists above have been deleted.
  m_Types.DeleteAll();
  m_Families.DeleteAll();
  m_Lists[LIST_PROJECTILES].DeleteAll();
  delete m_pSoundSession;
  m_pSoundSession = nullptr;
  // Alter egos are not among the lists emptied above: they are deleted after the types, the
  // families and the sound session.
  DeleteEntities(m_Lists[LIST_ALTER_EGOS]);
  m_Lists[LIST_DOORS].DeleteAll();
  delete m_pEvents;
  m_FamilyDefs.DeleteAll();
  m_TypeDefs.DeleteAll();
  m_EntityDefs.DeleteAll();
}

// The list link and m_bListed change together here and in RemoveFromList; going round these two
// would leave the mark out of step with the list.
void CObjMan::AddToList(int32_t list, CEntite* entity) {
  VX_ASSERT(list >= 0 && list < OBJMAN_LISTS && entity != nullptr);
  m_Lists[list].Insert(entity);
  entity->m_bListed = true;
}

void CObjMan::RemoveFromList(int32_t list, CEntite* entity) {
  VX_ASSERT(list >= 0 && list < OBJMAN_LISTS && entity != nullptr);
  m_Lists[list].Remove(entity);
  entity->m_bListed = false;
}

// The cast is unchecked, so the three definition lists must hold nothing but CObjDef nodes. An
// unknown id gives null.
CObjDef* CObjMan::FindDef(const CNodeList& list, int32_t id) {
  return static_cast<CObjDef*>(list.FindById(id));
}
CObjDef* CObjMan::FindFamilyDef(int32_t id) const { return FindDef(m_FamilyDefs, id); }
CObjDef* CObjMan::FindTypeDef(int32_t id) const { return FindDef(m_TypeDefs, id); }
CObjDef* CObjMan::FindEntityDef(int32_t id) const { return FindDef(m_EntityDefs, id); }

bool CObjMan::Emulated() const {
  return m_pSoundMan && m_pSoundMan->GetMode() == ISoundMan::kEmulated3D;
}

// Fills the five sound lists of one definition from its script section. Without an open sound
// device nothing is read and anySound stays as it was, so a machine without sound ends up with no
// session. The flag is only ever raised, which lets one variable gather the answer over all
// families, types and entities.
void CObjMan::ReadSounds(const CScriptObj& script, int32_t kind, int32_t index, CObjDef& def,
                         bool& anySound) const {
  if (!m_pSoundMan || !m_pSoundMan->IsDeviceOpen()) return;
  const bool emulated = Emulated();
  const CScriptSection* section = script.GetSectionAt(kind, index);
  for (int32_t list = 0; list < SOUND_LISTS; ++list) {
    // The sound keys must follow the order of SoundDefList, since the list number is added to the
    // first key. Emulated 3D sound has its own set of keys, a fixed shift further on;
    // GetSoundCount takes the unshifted key and the mode instead.
    const int32_t key = KEY_GLOBSOUND + list + (emulated ? kEmulatedSoundKeyShift : 0);
    const int32_t count = script.GetSoundCount(kind, index, KEY_GLOBSOUND + list, emulated);
    for (int32_t entry = 0; entry < count; ++entry) {
      int32_t id = 0, v3 = 0, v4 = 0, v5 = 0, v6 = 0;
      CStrn first, second;
      script.GetNumber(section, key, entry, 0, id);
      script.GetText(section, key, entry, 1, first);
      CSoundDef* sound;
      // The two layouts differ from column 2 on: a global sound has one text, its name, then three
      // numbers, while the others have a second text that becomes the name and keep the first in
      // m_Text.
      if (list == SOUNDS_GLOBAL || list == SOUNDS_GLOBAL_EX) {
        int32_t v2 = 0;
        script.GetNumber(section, key, entry, 2, v2);
        script.GetNumber(section, key, entry, 3, v3);
        script.GetNumber(section, key, entry, 4, v4);
        sound = new CSoundDef(first, id);
        sound->m_nNumber1 = v2;
        sound->m_nNumber2 = v3;
        sound->m_nNumber3 = v4;
      } else {
        script.GetText(section, key, entry, 2, second);
        script.GetNumber(section, key, entry, 3, v3);
        script.GetNumber(section, key, entry, 4, v4);
        script.GetNumber(section, key, entry, 5, v5);
        sound = new CSoundDef(second, id);
        sound->m_nNumber1 = v3;
        sound->m_nNumber2 = v4;
        sound->m_Text = first;
        // Synchronised lines have one more column. Columns 5 and 6 act as switches there, and any
        // value but 1 counts as off; for static sounds column 5 is kept as a plain number.
        if (list == SOUNDS_SYNC) {
          script.GetNumber(section, key, entry, 6, v6);
          sound->m_nNumber3 = v6 == 1 ? 1 : 0;
          sound->m_bSyncA = v5 == 1;
          sound->m_bSynchronised = true;
        } else {
          sound->m_nNumber3 = v5;
        }
      }
      def.m_Sounds[list].Insert(sound);
      anySound = true;
    }
  }
}

// Returns false only when the script cannot be loaded, before any definition is made. Faulty
// entries do not change the result.
bool CObjMan::Init() {
  Trace(
      "INFO: cr\xE9"
      "ation base de donn\xE9"
      "es entit\xE9s...\n");
  CStrn path = m_ObjectsFolder + "Entite.cfg";
  auto script = std::make_unique<CScriptObj>(path);
  if (!script->Load()) return false;

  // Folders.
  const struct {
    int32_t key;
    CStrn* folder;
  } folders[] = {{KEY_ANIM, &m_AnimFolder},       {KEY_MESH, &m_MeshFolder},
                 {KEY_TEXTURE, &m_TextureFolder}, {KEY_AUTO, &m_AutoFolder},
                 {KEY_PROGRAM, &m_ProgramFolder}, {KEY_SOUND, &m_SoundFolder},
                 {KEY_ICON, &m_IconFolder}};
  for (const auto& f : folders) script->GetPath(f.key, *f.folder);

  // World unit.
  bool unitFound = false;
  // Only the first configuration section with id 0 is asked for the unit. The loop ends there even
  // if the key is missing, and the default of 10 then applies with a warning.
  for (CNode* n = script->m_Sections[SECTION_CONFIG].GetHead(); n; n = n->GetNext()) {
    if (n->m_nId != 0) continue;
    int32_t unit = -1;
    if (script->GetNumber(static_cast<CScriptSection*>(n), KEY_UNIT, 0, 0, unit)) {
      m_nUnit = unit;
      unitFound = true;
    }
    break;
  }
  if (!unitFound) {
    m_nUnit = kDefaultUnit;
    Trace(
        "** WARNING: CObjMan::Init() : pas d'unit\xE9 d\xE9"
        "finie...\n");
  }

  bool anySound = false;
  CScriptSection* section = nullptr;
  CStrn name;
  int32_t id = -1;

  // Families.
  for (int32_t t = 0; t < script->GetSectionCount(SECTION_SQUELETTE); ++t) {
    if (!script->GetSection(SECTION_SQUELETTE, t, section, name, id)) {
      Warning(
          "Script Entit\xE9s:\nd\xE9"
          "finition famille #%u incorrecte...",
          unsigned(t));
      continue;
    }
    auto* def = new CObjDef(name, id);
    script->GetText(section, KEY_AUTO, 0, 0, def->m_String[0]);
    ReadSounds(*script, SECTION_SQUELETTE, t, *def, anySound);
    m_FamilyDefs.Insert(def);
  }

  // Types.
  for (int32_t t = 0; t < script->GetSectionCount(SECTION_TYPE); ++t) {
    if (!script->GetSection(SECTION_TYPE, t, section, name, id)) {
      Warning(
          "Script Entit\xE9s:\nd\xE9"
          "finition type #%u incorrecte...",
          unsigned(t));
      continue;
    }
    CStrn family;
    const bool hasFamily = script->GetText(section, KEY_SQUELETTE, 0, 0, family);
    int32_t taille, radius, rotation, rotationC, flags, shade, shadow, soft;
    script->GetNumber(section, KEY_TAILLE, 0, 0, taille);
    script->GetNumber(section, KEY_RADIUS, 0, 0, radius);
    script->GetNumber(section, KEY_ROTATION, 0, 0, rotation);
    script->GetNumber(section, KEY_ROTATIONC, 0, 0, rotationC);
    script->GetNumber(section, KEY_FLAGS, 0, 0, flags);
    script->GetNumber(section, KEY_SHADE, 0, 0, shade);
    script->GetNumber(section, KEY_SHADOW, 0, 0, shadow);
    script->GetNumber(section, KEY_SOFT, 0, 0, soft);
    int32_t familyId;
    int32_t ownFamily;
    if (hasFamily) {
      // A type naming an undeclared family is dropped, and entities of that type are then dropped
      // in their turn, as their lookup fails too.
      CNode* found = m_FamilyDefs.FindByName(family, nullptr, true, true);
      if (!found) {
        Warning(
            "Script Entit\xE9s:\nfamille du type %s pas d\xE9"
            "finie...",
            family.GetBuffer());
        continue;
      }
      familyId = found->m_nId;
      ownFamily = 1;
    } else {
      // An orphan family of its own, under the smallest id no family uses; ids go on past 512
      // rather than sharing one.
      familyId = 1;
      while (m_FamilyDefs.FindById(familyId)) ++familyId;
      // With families 1, 2 and 4 defined, the type gets family 3, named "Orphelin003". It is
      // inserted at once, so the next type without a family finds 3 taken and moves on to 5.
      CStrn orphan;
      orphan.Format("Orphelin%03u", unsigned(familyId));
      m_FamilyDefs.Insert(new CObjDef(orphan, familyId));
      ownFamily = 0;
    }
    auto* def = new CObjDef(name, id);
    script->GetText(section, KEY_AUTO, 0, 0, def->m_String[0]);
    script->GetText(section, KEY_ANIM, 0, 0, def->m_String[1]);
    script->GetText(section, KEY_ICON, 0, 0, def->m_String[2]);
    // The order here is the index used with GetParam. Index 7 tells a declared family (1) from an
    // orphan one (0), and any nonzero shade is stored as 1.
    const int32_t params[CObjDef::kParams] = {
        familyId,           taille,    radius, rotation, rotationC, flags,
        shade != 0 ? 1 : 0, ownFamily, shadow, soft,     0};
    for (int32_t i = 0; i < CObjDef::kParams; ++i) def->SetParam(i, params[i]);
    ReadSounds(*script, SECTION_TYPE, t, *def, anySound);
    m_TypeDefs.Insert(def);
  }

  // Entities.
  for (int32_t t = 0; t < script->GetSectionCount(SECTION_ENTITE); ++t) {
    CStrn typeName;
    if (!script->GetSection(SECTION_ENTITE, t, section, name, id) ||
        !script->GetText(section, KEY_TYPE, 0, 0, typeName)) {
      Warning(
          "Script Entit\xE9s:\nd\xE9"
          "finition objet #%u incorrecte...",
          unsigned(t));
      continue;
    }
    int32_t taille, radius, rotation, rotationC, shade, shadow, alter, cible;
    script->GetNumber(section, KEY_TAILLE, 0, 0, taille);
    script->GetNumber(section, KEY_RADIUS, 0, 0, radius);
    script->GetNumber(section, KEY_ROTATION, 0, 0, rotation);
    script->GetNumber(section, KEY_ROTATIONC, 0, 0, rotationC);
    script->GetNumber(section, KEY_SHADE, 0, 0, shade);
    script->GetNumber(section, KEY_SHADOW, 0, 0, shadow);
    script->GetNumber(section, KEY_ALTER, 0, 0, alter);
    script->GetNumber(section, KEY_CIBLE, 0, 0, cible);
    // The type is resolved before the definition is allocated, so the early exit has nothing to
    // free.
    CNode* type = m_TypeDefs.FindByName(typeName, nullptr, true, true);
    if (!type) {
      Warning(
          "Script Entit\xE9s:\n[%s] : type \"%s\" pas d\xE9"
          "fini...",
          name.GetBuffer(), typeName.GetBuffer());
      continue;
    }
    auto* def = new CObjDef(name, id);
    script->GetText(section, KEY_AUTO, 0, 0, def->m_String[0]);
    script->GetText(section, KEY_ANIM, 0, 0, def->m_String[1]);
    script->GetText(section, KEY_ICON, 0, 0, def->m_String[2]);
    script->GetText(section, KEY_OBJETTYPE, 0, 0, def->m_String[3]);
    // From index 5 on the slots differ from those of a type: 5 is the shade here but the flags
    // there, and 7 is alter here but the family mark there. Code reading a parameter must know
    // which kind of definition it holds.
    const int32_t params[CObjDef::kParams] = {
        type->m_nId, taille, radius, rotation, rotationC, shade, shadow, alter, 0, 0, cible};
    for (int32_t i = 0; i < CObjDef::kParams; ++i) def->SetParam(i, params[i]);
    ReadSounds(*script, SECTION_ENTITE, t, *def, anySound);
    m_EntityDefs.Insert(def);
  }

  // The entities' sound session.
  if (anySound && !m_pSoundSession && m_pSoundMan)
    m_pSoundSession = m_pSoundMan->CreateSession(m_ObjectsFolder + m_SoundFolder);

  // The effect manager and its instances.
  CStrn effects;
  script->GetPath(KEY_EFFET, effects);
  // The factory is optional, and a manager that already exists is kept. Without one the effect
  // lines are still read, so faulty ones are reported all the same, but no instance is defined.
  if (m_FXFactory && !m_pFXMan) m_pFXMan = m_FXFactory(this, m_ObjectsFolder + effects);
  for (int32_t t = 0; t < script->GetSectionCount(SECTION_VFX); ++t) {
    int32_t flags, size, radius;
    if (!script->GetEffect(t, name, id, flags, size, radius)) {
      Warning(
          "Script Entit\xE9s:\nd\xE9"
          "finition effet #%u incorrecte...",
          unsigned(t));
      continue;
    }
    if (m_pFXMan)
      m_pFXMan->DefineInstance(id, name, flags, size == -1 ? kDefaultEffectSize : size,
                               radius == -1 ? 0 : radius);
  }

  script.reset();
  Trace(
      "INFO: base de donn\xE9"
      "es entit\xE9s = OK\n");
  return true;
}
