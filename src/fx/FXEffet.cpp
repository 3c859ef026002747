/*
 * Turns an effect definition into running copies and carries them from creation to saving. Create
 * parses the definition and settles the kind; AddInstance then builds from it either one entity
 * per element line or one character effect, filed under the caller's id. Later calls look that id
 * up and branch on the kind. m_Entities owns the element entities while the slots of an instance
 * hold bare pointers to them, so both must change together. RunInstances advances the copies, then
 * fires callbacks that may delete instances, hence the repeated lookups by id. Create has to
 * succeed before AddInstance, and elements need a place before Start.
 */
#include "fx/FXEffet.h"

#include <algorithm>
#include <cstring>

#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "fx/FXPerso.h"
#include "fx/FXScriptLexico.h"
#include "fx/FXText.h"
#include "fx/ObjetEffets.h"
#include "world/Entity.h"
#include "world/EntityDecor.h"
#include "world/FXMan.h"
#include "world/Family.h"
#include "world/GNode.h"
#include "world/ObjMan.h"
#include "world/Objet.h"
#include "world/ScriptObj.h"

namespace {

// A sound volume from a definition, in the percent range the sound manager works in.
int32_t Volume(int32_t value) { return std::min<int32_t>(std::max<int32_t>(value, 0), 100); }

}  // namespace

CFXEffet::CFXEffet(CObjMan* owner, CSoundMan::CSndSession* session, const char* folder,
                   const char* name)
    : CNode(name),
      m_Name(name ? name : ""),
      m_pOwner(owner),
      m_Folder(folder ? folder : ""),
      m_pSession(session) {
  ReadPaths();
}

void CFXEffet::ReadPaths() {
  Trace(
      "INFO: cr\xE9"
      "ation base de donn\xE9"
      "es objets autonomes...\n");
  CScriptObj script((m_Folder + "fxauto.cfg").c_str());
  if (!script.Load()) return;
  CStrn text;
  // Each key stands alone: a missing one leaves its folder empty, and MeshType, which puts
  // m_Folder in front, then looks in the effects folder itself.
  if (script.GetPath(KEY_ANIM, text)) m_AnimFolder = text.GetBuffer();
  if (script.GetPath(KEY_MESH, text)) m_MeshFolder = text.GetBuffer();
  if (script.GetPath(KEY_TEXTURE, text)) m_TextureFolder = text.GetBuffer();
  Trace(
      "INFO: base de donn\xE9"
      "es objets autonomes = OK\n");
}

CFXEffet::~CFXEffet() {
  // The slots hold bare pointers into m_Entities, so they go before the entities they point to.
  m_AutoInstances.clear();
  // Elements go before the types they show; characters keep nothing of a deleted effect.
  m_Entities.clear();
  m_Persos.clear();
  m_PersoLinks.clear();
  // The definitions own the script results that Build handed to the entities as raw pointers, so
  // they outlive the entities.
  m_Elements.clear();
  m_pPerso.reset();
  m_Callbacks.DeleteAll();
  // Each type was built on a family pointer from m_Families, so the types are deleted first.
  m_Types.DeleteAll();
  m_Families.DeleteAll();
}

bool CFXEffet::Create() {
  CFXScriptLexico lexer(m_Folder.c_str(), (m_Name + ".eff").c_str());
  return lexer.Load() && Read(lexer);
}

bool CFXEffet::Read(CFXScriptLexico& lexer) {
  // Two leading words the game never reads.
  lexer.NextToken();
  // The lexer starts on word 1, so after two steps it stands on word 3, the kind word.
  lexer.NextToken();
  if (fxtext::SameNoCase(lexer.m_Text, "PERSO")) {
    m_nKind = kPerso;
    lexer.NextToken();
    ReadPerso(lexer);
  } else if (fxtext::SameNoCase(lexer.m_Text, "AUTONOME")) {
    m_nKind = kAutonome;
    lexer.NextToken();
    ReadElements(lexer);
  } else {
    Trace("** WARNING: CFXEffet::Create : type d'effet '%s' inconnu (%s.eff) !\n",
          lexer.m_Text.c_str(), m_Name.c_str());
    // On a first read the kind is still kNoKind here, so both AddInstance overloads create nothing
    // and RunInstances has nothing to run.
    return false;
  }
  return true;
}

// An entry is a script name, then optionally a sound, a volume and a loop flag, each accepted only
// after the one before it. "a b 150 1" gives script a, sound b, volume 100 after clamping,
// looping. Line ends play no part here, unlike in ReadElements.
void CFXEffet::ReadPerso(CFXScriptLexico& lexer) {
  while (lexer.m_nToken != CFXScriptLexico::TK_END) {
    auto def = std::make_unique<CFXPersoDef>();
    def->perso = lexer.m_Text;
    lexer.NextToken();
    if (lexer.m_nToken == CFXScriptLexico::TK_IDENT) {
      def->son = lexer.m_Text;
      lexer.NextToken();
      if (lexer.m_nToken == CFXScriptLexico::TK_NUMBER) {
        def->volume = Volume(lexer.m_nValue);
        lexer.NextToken();
        if (lexer.m_nToken == CFXScriptLexico::TK_NUMBER) {
          // Just the value 1 loops; 0, 2 or a missing number plays the sound once.
          def->loops = lexer.m_nValue == 1;
          lexer.NextToken();
        }
      }
    }
    Trace("INFO: CFXEffet::Create : (Perso:%s;Son:%s)\n", def->perso.c_str(), def->son.c_str());
    // A later entry replaces the one before it, so the last one in the file counts. With no entry
    // m_pPerso stays null, which AddInstance allows for.
    m_pPerso = std::move(def);
  }
}

// An element is three names taken as they come, then options. "a b c nozbuffer d e 80 1" gives db
// a, object b, script c, no zbf, frame d, sound e at volume 80, looping.
void CFXEffet::ReadElements(CFXScriptLexico& lexer) {
  while (lexer.m_nToken != CFXScriptLexico::TK_END) {
    CFXElementDef def;
    // Taken while the lexer still stands on the first name; the option loop compares against it to
    // tell an option from the first name of the next element.
    const int line = lexer.GetLine();
    def.db = lexer.m_Text;
    lexer.NextToken();
    def.objet = lexer.m_Text;
    lexer.NextToken();
    def.script = lexer.m_Text;
    lexer.NextToken();
    // Position tells frame from sound: the first name that is not "nozbuffer" is the frame, a
    // later one the sound. A sound therefore needs a frame name before it, while "nozbuffer" may
    // stand among them without shifting the count.
    bool framed = false;
    // Options stand on the line of the element's first name.
    while (lexer.m_nToken == CFXScriptLexico::TK_IDENT && lexer.GetLine() == line) {
      if (fxtext::SameNoCase(lexer.m_Text, "nozbuffer")) {
        def.zbf = false;
        lexer.NextToken();
      } else if (!framed) {
        def.frame = lexer.m_Text;
        framed = true;
        lexer.NextToken();
      } else {
        def.son = lexer.m_Text;
        lexer.NextToken();
        if (lexer.m_nToken == CFXScriptLexico::TK_NUMBER) {
          def.volume = Volume(lexer.m_nValue);
          lexer.NextToken();
          if (lexer.m_nToken == CFXScriptLexico::TK_NUMBER) {
            def.loops = lexer.m_nValue == 1;
            lexer.NextToken();
          }
        }
      }
    }
    Trace("INFO: CFXEffet::Create : (DB:%s;Objet:%s;Frame:%s;Script:%s;Son:%s;ZBF:%d)\n",
          def.db.c_str(), def.objet.c_str(), def.frame.c_str(), def.script.c_str(), def.son.c_str(),
          def.zbf ? 1 : 0);
    m_Elements.push_back(std::move(def));
  }
}

// Null without an owner; WalkYields then shows an element only when showAll is set.
IEntityDecor* CFXEffet::Decor() const { return m_pOwner ? m_pOwner->m_pDecor : nullptr; }

// The pointer leads into m_AutoInstances and dies as soon as an instance is added or removed. Code
// that may cause either must keep the id and look it up again.
CFXEffet::AutoInstance* CFXEffet::FindInstance(int32_t id) {
  for (AutoInstance& instance : m_AutoInstances)
    if (instance.id == id) return &instance;
  return nullptr;
}

const CFXEffet::AutoInstance* CFXEffet::FindInstance(int32_t id) const {
  for (const AutoInstance& instance : m_AutoInstances)
    if (instance.id == id) return &instance;
  return nullptr;
}

// Gives the size of m_Persos when the id is unknown, so callers compare the index with the size
// before using it.
size_t CFXEffet::FindPerso(int32_t id) const {
  for (size_t i = 0; i < m_Persos.size(); ++i)
    if (m_Persos[i].first == id) return i;
  return m_Persos.size();
}

// Null in three cases: unknown id, a definition without elements, or a first element that did not
// load. Callers have to test it even for an instance that exists.
CFXAutonome* CFXEffet::Lead(int32_t id) const {
  const AutoInstance* instance = FindInstance(id);
  return instance && !instance->slots.empty() ? instance->slots.front() : nullptr;
}

CFXAutonome* CFXEffet::GetElement(int32_t id, size_t slot) const {
  const AutoInstance* instance = FindInstance(id);
  return instance && slot < instance->slots.size() ? instance->slots[slot] : nullptr;
}

CFXPerso* CFXEffet::GetPerso(int32_t id) const {
  const size_t i = FindPerso(id);
  return i < m_Persos.size() ? m_Persos[i].second.get() : nullptr;
}

// Looks in both lists, so it needs no test of the kind. An instance counts even when none of its
// elements loaded.
bool CFXEffet::HasInstance(int32_t id) const {
  return FindInstance(id) != nullptr || FindPerso(id) < m_Persos.size();
}

// The effect has one sound group, numbered after the first instance that needs a sound. If
// instance 7 comes first and 9 second, both play in group 7. DelInstance leaves the group open, so
// it can outlast the instance it was numbered after.
void CFXEffet::EnsureSoundGroup(int32_t id) {
  if (!m_pSession || m_nSoundGroup != -1) return;
  m_nSoundGroup = id;
  m_pSession->AddGroup(m_Name.c_str(), id);
}

void CFXEffet::ReleaseSoundGroup() {
  if (m_pSession && m_nSoundGroup != -1) m_pSession->RemGroup(m_nSoundGroup);
  // Back at -1, a second release does nothing, and the next instance with a sound opens a new
  // group under its own id.
  m_nSoundGroup = -1;
}

// Types are kept by db name, so elements and instances naming the same db share one type and its
// files are loaded once. The effect owns both type and family until its destructor.
CGAnimType* CFXEffet::MeshType(const std::string& db) {
  if (CNode* found = m_Types.FindByName(db.c_str(), nullptr, true, true)) {
    auto* type = static_cast<CGAnimType*>(found);
    // A type found again may have lost its materials since it was loaded; they are put back before
    // a new element shows it.
    if (!type->m_bMaterialsRestored)
      for (uint32_t i = 0; i < type->m_nElements; ++i) type->RestoreMaterials(i);
    return type;
  }
  auto* family = new CFamily(db.c_str(), 0, (m_Folder + m_AnimFolder).c_str(), false);
  m_Families.Insert(family);
  auto* type = new CGAnimType(db.c_str(), 0, 100, family, 0.0f, 0, true, false, true, false);
  type->LoadAnimated((m_Folder + m_MeshFolder).c_str(), (m_Folder + m_TextureFolder).c_str(),
                     nullptr);
  // Kept under its name whatever the load gave, so a later element with that db does not load it
  // again.
  m_Types.Insert(type);
  return type;
}

CFXAutonome* CFXEffet::CreateElement(const CFXElementDef& def, int32_t id, int32_t size,
                                     int32_t flags, int32_t radius) {
  // The id keeps the copies of one object apart: "spark" in instance 12 becomes "spark_12".
  const std::string name = def.objet + "_" + std::to_string(id);
  CGAnimType* type = MeshType(def.db);
  auto entity = std::make_unique<CFXAutonome>(Decor(), id, name.c_str(), type, &m_Entities, size,
                                              flags, radius);
  const bool loaded = entity->Load(nullptr, nullptr, nullptr, nullptr, nullptr);
  if (m_pSession && !def.son.empty()) {
    EnsureSoundGroup(id);
    entity->AttachSound(m_pSession, m_nSoundGroup, def.son.c_str(), def.volume, def.loops);
  }
  // The entity is not yet in m_Entities and still belongs to the local pointer, so returning here
  // destroys it.
  if (!loaded) return nullptr;
  m_Entities.push_back(std::move(entity));
  // The bare pointer stays good while the list grows, since the list holds owning pointers and the
  // entity itself does not move.
  return m_Entities.back().get();
}

std::shared_ptr<CFXScriptResult> CFXEffet::ScriptResult(CFXAutonome* entity,
                                                        const std::string& script) {
  // Any element with the same script name, whatever its case, lends its result, so a script is
  // analysed once per effect and not once per instance.
  for (const CFXElementDef& def : m_Elements)
    if (def.result && fxtext::SameNoCase(def.script, script)) return def.result;
  auto result = std::make_shared<CFXScriptResult>();
  const std::string path = m_Folder + script + ".ses";
  uint32_t size = 0;
  std::unique_ptr<char[]> text(CFXScriptLexico::ReadWhole(path, size));
  if (!text) {
    // Nothing to analyse: the element runs no script.
    Warning("CFXEffet() :\n %s Fichier script introuvable !!\n", path.c_str());
    // Build stores this empty result like a real one, so the file is not looked for again and the
    // warning comes once per script.
    return result;
  }
  // The analysis works with the entity of the first element built that names the script. As
  // elements are built from last to first, that is the highest loaded one: of elements 0 and 2
  // sharing a script, element 2.
  CObjetEffets analyser(entity, m_Folder.c_str());
  analyser.Analyse(text.get(), size, script.c_str());
  *result = std::move(analyser.GetResult());
  return result;
}

void CFXEffet::Build(CFXElementDef& def, CFXAutonome* entity) {
  std::shared_ptr<CFXScriptResult> result = ScriptResult(entity, def.script);
  def.result = result;
  // Only a raw pointer is handed over; the definition keeps the shared result alive.
  entity->Instantiate(def.result.get());
  entity->m_nBlendedDepth = def.zbf ? 1 : 0;
}

void CFXEffet::AddInstance(int32_t id, CGFrameNode* box, int32_t area, int32_t size, int32_t flags,
                           int32_t radius) {
  // An id in use is replaced, not refused. This also removes the callbacks registered on that id,
  // so callbacks have to be registered after the instance is added.
  DelInstance(id);
  if (m_nKind != kAutonome) {
    Trace(
        "** WARNING: CFXEffet::AddInstance() : effet (%d) de type non appropri\xE9 : cette "
        "m\xE9thode s'applique un effet autonome\n",
        id);
    AssertFailed(__FILE__, __LINE__, "effet autonome attendu");
    return;
  }
  // Slot i belongs to element i, and the slots start out null, so a failed load leaves a gap
  // without shifting the others.
  m_AutoInstances.push_back({id, std::vector<CFXAutonome*>(m_Elements.size(), nullptr)});
  // Runs from the last element down to 0, so the lead is created last: three elements are made in
  // the order 2, 1, 0.
  for (size_t i = m_Elements.size(); i-- > 0;) {
    CFXAutonome* entity = CreateElement(m_Elements[i], id, size, flags, radius);
    // An element that did not load leaves its slot empty.
    if (!entity) continue;
    Build(m_Elements[i], entity);
    // Slot 0, the lead, keeps its parameters as built; the other elements are reset.
    if (i != 0) entity->ResetParameters();
    FindInstance(id)->slots[i] = entity;
    if (box) {
      entity->MoveToFrame(box->GetFrame(), true);
      Trace("INFO: CEntite[%s]::Area(%d, %d)...\n", entity->GetName(), area, box->m_nMod);
      entity->m_nArea = area;
      entity->SetModule(box->m_nMod);
    } else {
      // Without a box the element gets no frame either, so it still has to be moved or linked
      // before Start.
      Trace("INFO: CEntite[%s]::Area(%d, %d)...\n", entity->GetName(), -1, -1);
      entity->m_nArea = -1;
      entity->SetModule(-1);
    }
  }
  // Counts the instance even when no element loaded, which matches the decrement in DelInstance.
  ++m_nInstances;
}

void CFXEffet::AddInstance(int32_t id, CEntite* target, const char* frame, bool link, int32_t size,
                           int32_t flags) {
  DelInstance(id);
  if (m_nKind == kAutonome) {
    m_AutoInstances.push_back({id, std::vector<CFXAutonome*>(m_Elements.size(), nullptr)});
    for (size_t i = m_Elements.size(); i-- > 0;) {
      CFXAutonome* entity = CreateElement(m_Elements[i], id, size, flags, 0);
      if (!entity) continue;
      Build(m_Elements[i], entity);
      FindInstance(id)->slots[i] = entity;
      // The caller's frame wins over the element's own; a null or empty one lets each element go
      // to the frame of its definition line.
      const std::string frameName = frame && *frame ? frame : m_Elements[i].frame;
      if (i != 0) entity->ResetParameters();
      // Without a target the element is built but gets no area, module or frame here.
      if (!target) continue;
      Trace("INFO: CEntite[%s]::Area(%d, %d)...\n", entity->GetName(), target->m_nArea,
            target->m_nMod);
      entity->m_nArea = target->m_nArea;
      entity->SetModule(target->m_nMod);
      // With no frame name from either side, the element has the target's area and module but no
      // position yet.
      if (frameName.empty()) continue;
      // Looked up before linking too, so that an unknown frame gives a warning and the element
      // stays in its slot, unplaced.
      if (CFrame* found = target->FindFrame(frameName.c_str())) {
        if (link)
          entity->LinkToEntityFrame(target, frameName.c_str());
        else
          entity->MoveToFrame(found, true);
      } else {
        Trace("** WARNING : CFXEffet::AddInstance (FX:%d) - pb au link (entit\xE9:%s,frame:%s)\n",
              id, target->GetName() ? target->GetName() : "", frameName.c_str());
      }
    }
  } else if (m_nKind == kPerso) {
    // A definition without entry gives its instances no script to run.
    const CFXPersoDef none;
    const CFXPersoDef& def = m_pPerso ? *m_pPerso : none;
    auto perso =
        std::make_unique<CFXPerso>(Decor(), id, m_Folder.c_str(), def.perso.c_str(), target);
    if (m_pSession && !def.son.empty()) {
      EnsureSoundGroup(id);
      perso->SetSound(m_pSession, m_nSoundGroup, def.son.c_str(), def.volume, def.loops);
    }
    // Both lists get an entry under the same id, even for a null target. RunInstances passes over
    // instances whose target is null.
    m_PersoLinks.emplace_back(id, target);
    m_Persos.emplace_back(id, std::move(perso));
  } else {
    return;
  }
  ++m_nInstances;
}

void CFXEffet::DeleteEntity(CFXAutonome* entity) {
  for (auto it = m_Entities.begin(); it != m_Entities.end(); ++it)
    if (it->get() == entity) {
      // Erasing the owning pointer destroys the entity and spoils the iterator, so the search ends
      // here.
      m_Entities.erase(it);
      return;
    }
}

// Returns true even for an unknown id, so AddInstance can call it without a check. Callbacks of
// the id go first, then the instance itself.
bool CFXEffet::DelInstance(int32_t id) {
  for (CNode* n = m_Callbacks.GetHead(); n;) {
    auto* callback = static_cast<CFXCallback*>(n);
    // The next node is read first because RemoveCallback unlinks this one and may delete it.
    n = n->GetNext();
    if (callback->m_nInstance != id) continue;
    Trace("INFO: CFXEffet[ %s ]::DelInstance() : destruction callback '%s' (ID=%u)...\n",
          m_Name.c_str(), callback->GetName() ? callback->GetName() : "",
          unsigned(callback->m_nId));
    RemoveCallback(callback);
  }
  if (m_nKind == kAutonome) {
    for (auto it = m_AutoInstances.begin(); it != m_AutoInstances.end(); ++it) {
      if (it->id != id) continue;
      // Copied because erasing the entry destroys its slot list. By the time the entities are
      // deleted, a lookup of the id already finds nothing.
      const std::vector<CFXAutonome*> slots = it->slots;
      m_AutoInstances.erase(it);
      for (CFXAutonome* entity : slots)
        if (entity) DeleteEntity(entity);
      --m_nInstances;
      break;
    }
  } else if (m_nKind == kPerso) {
    const size_t i = FindPerso(id);
    if (i < m_Persos.size()) {
      m_Persos.erase(m_Persos.begin() + ptrdiff_t(i));
      for (auto it = m_PersoLinks.begin(); it != m_PersoLinks.end(); ++it)
        if (it->first == id) {
          m_PersoLinks.erase(it);
          break;
        }
      --m_nInstances;
    }
  }
  return true;
}

std::vector<int32_t> CFXEffet::InstancesOn(const CEntite* entity) const {
  std::vector<int32_t> ids;
  for (const auto& link : m_PersoLinks)
    if (link.second == entity) ids.push_back(link.first);
  return ids;
}

// Re-arms the callbacks of the id first, so those kept after firing can fire again in the new run.
// Returns false, with a warning, when the id has no instance.
bool CFXEffet::Start(int32_t id) {
  for (CNode* n = m_Callbacks.GetHead(); n; n = n->GetNext()) {
    auto* callback = static_cast<CFXCallback*>(n);
    if (callback->m_nInstance == id) callback->m_bFired = false;
  }
  if (m_nKind == kPerso) {
    if (CFXPerso* perso = GetPerso(id)) {
      perso->PrepareRestart();
      perso->Start();
      return true;
    }
  } else if (AutoInstance* instance = FindInstance(id)) {
    const std::vector<CFXAutonome*> slots = instance->slots;
    for (CFXAutonome* entity : slots) {
      if (!entity) continue;
      if (!entity->m_bPositioned) {
        Trace(
            "** WARNING: CFXEffet::Start() : effet (%d) invalide (ni link\xE9 ni "
            "positionn\xE9)\n",
            id);
        AssertFailed(__FILE__, __LINE__, "effet ni link\xE9 ni positionn\xE9");
      }
      // Done for each loaded element before the lead starts, as the lead may start the others.
      entity->PrepareStart();
    }
    // Only the lead is started directly; the other elements wait for it.
    if (!slots.empty() && slots.front()) slots.front()->Start();
    return true;
  }
  Trace(
      "** WARNING: CFXEffet::Start - instance d'effet non trouv\xE9"
      "e : %d\n",
      id);
  return false;
}

bool CFXEffet::Stop(int32_t id) {
  if (m_nKind == kPerso) {
    if (CFXPerso* perso = GetPerso(id)) {
      perso->Stop();
      return true;
    }
  } else if (AutoInstance* instance = FindInstance(id)) {
    const std::vector<CFXAutonome*> slots = instance->slots;
    // A lead that is missing or was not started brings only a warning; the elements are stopped
    // all the same.
    if (slots.empty() || !slots.front() || !slots.front()->m_bWasStarted)
      Trace(
          "** WARNING: CFXEffet::Stop - instance %d non d\xE9marr\xE9"
          "e !\n",
          id);
    // Unlike Start, this goes to each loaded element, since they run on their own once started.
    for (CFXAutonome* entity : slots)
      if (entity) entity->Stop();
    return true;
  }
  Trace(
      "** WARNING: CFXEffet::Stop - instance d'effet non trouv\xE9"
      "e : %d\n",
      id);
  return false;
}

bool CFXEffet::Pause(int32_t id) {
  if (m_nKind == kPerso) {
    if (CFXPerso* perso = GetPerso(id)) {
      perso->Pause();
      return true;
    }
  } else if (AutoInstance* instance = FindInstance(id)) {
    // Pausing reaches each loaded element, not just the lead; Resume goes over the same slots.
    for (CFXAutonome* entity : instance->slots)
      if (entity) entity->Pause();
    return true;
  }
  Trace(
      "** WARNING: CFXEffet::Pause - instance d'effet non trouv\xE9"
      "e : %d\n",
      id);
  return false;
}

bool CFXEffet::Resume(int32_t id) {
  if (m_nKind == kPerso) {
    if (CFXPerso* perso = GetPerso(id)) {
      perso->Resume();
      return true;
    }
  } else if (AutoInstance* instance = FindInstance(id)) {
    for (CFXAutonome* entity : instance->slots)
      if (entity) entity->Resume();
    return true;
  }
  Trace(
      "** WARNING: CFXEffet::Resume - instance d'effet non trouv\xE9"
      "e : %d\n",
      id);
  return false;
}

bool CFXEffet::RunInstances(double dt) {
  // Callbacks may release instances: each is looked up again by its id.
  if (m_nKind == kAutonome) {
    // The ids are copied so that callbacks may add or remove instances meanwhile. A removed one is
    // skipped, and a new id waits for the next call.
    std::vector<int32_t> ids;
    for (const AutoInstance& instance : m_AutoInstances) ids.push_back(instance.id);
    const CEntite* cursor = m_pOwner ? m_pOwner->m_pCursorEntite : nullptr;
    for (int32_t id : ids) {
      AutoInstance* instance = FindInstance(id);
      if (!instance) continue;
      const std::vector<CFXAutonome*> slots = instance->slots;
      // The running flag is read just before each element's turn, from slot 0 up, so an element
      // that the lead starts during its own turn already runs in this frame.
      for (CFXAutonome* entity : slots)
        if (entity && entity->m_bRunning) entity->RunEffect(dt, cursor);
      // Callbacks come after the slots have run, as they may delete those entities. The lead alone
      // tells whether the instance has ended; without a lead no callback fires.
      if (CFXAutonome* lead = Lead(id))
        CallbackPass(id, lead->m_bEnded, "RunInstancesEffetAutonome");
    }
  } else if (m_nKind == kPerso) {
    std::vector<int32_t> ids;
    for (const auto& link : m_PersoLinks)
      if (link.second) ids.push_back(link.first);
    for (int32_t id : ids) {
      CFXPerso* perso = GetPerso(id);
      if (!perso) continue;
      perso->Run(dt);
      CallbackPass(id, perso->m_bEnded, "RunInstancesEffetPerso");
    }
  }
  return true;
}

// The callback leaves the list at once, but during a pass its memory is kept, because a pass holds
// bare pointers to the callbacks it still has to visit.
void CFXEffet::RemoveCallback(CFXCallback* callback) {
  m_Callbacks.Remove(callback);
  if (m_nPassDepth > 0)
    m_Removed.insert(callback);
  else
    delete callback;
}

void CFXEffet::CallbackPass(int32_t id, bool ended, const char* method) {
  // Gathered before the first call, in list order, so a callback registered by another one waits
  // for a later pass.
  std::vector<CFXCallback*> due;
  for (CNode* n = m_Callbacks.GetHead(); n; n = n->GetNext()) {
    auto* callback = static_cast<CFXCallback*>(n);
    if (!callback->m_bFired && callback->m_nInstance == id) due.push_back(callback);
  }
  if (due.empty()) return;
  ++m_nPassDepth;
  for (CFXCallback* callback : due) {
    // Removed by a callback called before it (its instance released, or unregistered).
    if (m_Removed.count(callback)) continue;
    // A negative time means at the end of the effect; otherwise the elapsed time must exceed it.
    // With a time of 2.0, an elapsed 2.0 does not fire and 2.02 does. The end flag was read before
    // the pass and stays the same for the callbacks in it.
    const bool fires =
        callback->m_dTime < 0.0 ? ended : GetTotalTimeElapsed(id) > callback->m_dTime;
    if (!fires) continue;
    const char* name = callback->GetName() ? callback->GetName() : "";
    Trace("INFO: CFXEffet[ %s ]::%s() : appel callback '%s' (ID=%u)...\n", m_Name.c_str(), method,
          name, unsigned(callback->m_nId));
    callback->Call(id, callback->GetOwner());
    // The object still exists here even if the call unregistered it, as deletion waits for the end
    // of the pass.
    callback->m_bFired = true;
    // One already removed during its own call is no longer in the list and must not be taken out
    // twice.
    if (!callback->IsKept() && !m_Removed.count(callback)) {
      Trace("INFO: CFXEffet[ %s ]::%s() : destruction callback '%s' (ID=%u)...\n", m_Name.c_str(),
            method, callback->GetName() ? callback->GetName() : "", unsigned(callback->m_nId));
      RemoveCallback(callback);
    }
  }
  // A callback may run the effect again and open a nested pass. Only the outermost one deletes,
  // because the outer passes may still hold pointers to removed callbacks.
  if (--m_nPassDepth == 0) {
    for (CFXCallback* callback : m_Removed) delete callback;
    m_Removed.clear();
  }
}

// For an autonomous effect the lead speaks for the whole instance, even if another element is
// still running. A missing lead counts as done.
bool CFXEffet::IsDone(int32_t id) {
  if (m_nKind == kPerso) {
    const CFXPerso* perso = GetPerso(id);
    return !perso || perso->m_bEnded;
  }
  const CFXAutonome* lead = Lead(id);
  return !lead || lead->m_bEnded;
}

bool CFXEffet::IsStopped(int32_t id) {
  if (m_nKind == kPerso) {
    const CFXPerso* perso = GetPerso(id);
    return !perso || perso->m_bStopped;
  }
  const CFXAutonome* lead = Lead(id);
  return !lead || lead->m_bStopped;
}

// Reads the clock of the character effect or of the lead. An unknown id gives 0.0, the same as an
// instance that has not advanced, so HasInstance is needed to tell them apart.
double CFXEffet::GetTotalTimeElapsed(int32_t id) {
  if (m_nKind == kPerso) {
    if (const CFXPerso* perso = GetPerso(id)) return perso->m_dTotalTime;
  } else if (const CFXAutonome* lead = Lead(id)) {
    return lead->m_dTotalTime;
  }
  Trace(
      "** WARNING: CFXEffet::GetTotalTimeElapsed - instance (%d) d'effet (%s) non trouv\xE9"
      "e !\n",
      id, m_Name.c_str());
  return 0.0;
}

bool CFXEffet::GetArea(int32_t id, int32_t& area) {
  if (m_nKind == kPerso) {
    // A character effect has no area of its own: it gives the one its target is in at the time of
    // the call. A null target counts as not found and leaves the area untouched.
    for (const auto& link : m_PersoLinks)
      if (link.first == id && link.second) {
        area = link.second->m_nArea;
        return true;
      }
  } else if (const CFXAutonome* lead = Lead(id)) {
    area = lead->m_nArea;
    return true;
  }
  Trace(
      "** WARNING: CFXEffet::GetArea - instance d'effet non trouv\xE9"
      "e : %d\n",
      id);
  return false;
}

bool CFXEffet::UnLink(int32_t id) {
  if (m_nKind != kAutonome) return false;
  AutoInstance* instance = FindInstance(id);
  if (!instance) {
    Trace(
        "** WARNING: CFXEffet::UnLink - instance d'effet non trouv\xE9"
        "e : %d\n",
        id);
    return false;
  }
  for (CFXAutonome* entity : instance->slots)
    if (entity && entity->m_bLinked) entity->Unlink();
  return true;
}

void CFXEffet::MoveToFrame(int32_t id, CEntite* entity, const char* frame, bool link) {
  if (m_nKind != kAutonome) return;
  // The frame is found before anything is touched, so an unknown one leaves the elements where
  // they are, links included.
  CFrame* found = entity ? entity->FindFrame(frame) : nullptr;
  if (!found) {
    Trace(
        "** WARNING: CFXEffet::MoveToFrame - frame '%s' non trouv\xE9"
        "e dans entit\xE9 '%s' !\n",
        frame ? frame : "", entity && entity->GetName() ? entity->GetName() : "");
    return;
  }
  AutoInstance* instance = FindInstance(id);
  if (!instance) return;
  for (CFXAutonome* element : instance->slots) {
    if (!element) continue;
    // An old link is dropped in both cases, so that a one-time placement does not stay tied to the
    // former frame.
    if (element->m_bLinked) element->Unlink();
    if (link)
      element->LinkToEntityFrame(entity, frame);
    else
      element->MoveToFrame(found, true);
  }
}

bool CFXEffet::RegisterCallback(CFXCallback* callback) {
  if (!callback) {
    AssertFailed(__FILE__, __LINE__, "callback absent");
    return false;
  }
  // The list is kept in priority order, and that is the order in which a pass calls the callbacks
  // due.
  m_Callbacks.Insert(callback, m_Callbacks.FindInsertPos(callback->m_nPriority));
  return true;
}

// May be called from inside a callback, even on itself, since RemoveCallback delays the deletion
// during a pass.
bool CFXEffet::UnregisterCallback(int32_t callbackId) {
  if (CNode* found = m_Callbacks.FindById(callbackId)) {
    RemoveCallback(static_cast<CFXCallback*>(found));
    return true;
  }
  Trace(
      "** WARNING: \xE9"
      "chec CFXEffet[ %s ]::UnregisterCallback (%u) : callback inexistant...\n",
      m_Name.c_str(), unsigned(callbackId));
  return false;
}

bool CFXEffet::WalkYields(const CFXAutonome& entity, int32_t module, bool showAll) const {
  if (showAll) return true;
  if (!entity.m_bRunning) return false;
  IEntityDecor* decor = Decor();
  if (!decor) return false;
  int32_t current = -1;
  // The answer of CurrentModule is tested along with the number, so an element in module -1 does
  // not match the starting -1 when there is no current module.
  if (decor->CurrentModule(current) && entity.m_nMod == current) return true;
  return decor->IsModuleLinked(entity.m_nMod, module);
}

// Goes on from the stored position and leaves it on the element returned. The slot goes back to 0
// only when moving to the next instance. Positions are indexes, so removing an instance during a
// walk shifts the later ones and can make the walk skip some.
CFXAutonome* CFXEffet::Walk(int32_t module, bool showAll) {
  if (m_nKind != kAutonome) return nullptr;
  for (; m_nWalkInstance < m_AutoInstances.size(); ++m_nWalkInstance, m_nWalkSlot = 0) {
    const std::vector<CFXAutonome*>& slots = m_AutoInstances[m_nWalkInstance].slots;
    for (; m_nWalkSlot < slots.size(); ++m_nWalkSlot)
      if (slots[m_nWalkSlot] && WalkYields(*slots[m_nWalkSlot], module, showAll))
        return slots[m_nWalkSlot];
  }
  return nullptr;
}

CFXAutonome* CFXEffet::GetFirstEntite(int32_t module, bool showAll) {
  m_nWalkInstance = 0;
  m_nWalkSlot = 0;
  return Walk(module, showAll);
}

CFXAutonome* CFXEffet::GetNextEntite(int32_t module, bool showAll) {
  // Steps off the element returned last. After slot 1 of a two-slot instance this gives 2, past
  // the end, and Walk moves on to slot 0 of the next instance.
  ++m_nWalkSlot;
  return Walk(module, showAll);
}

bool CFXEffet::Save() {
  if (m_nInstances == 0) return true;
  // An effect whose loaded elements or character effects are all endless loops writes nothing. A
  // single one that can end causes the whole effect to be written, endless ones included.
  bool forever = true;
  if (m_nKind == kAutonome) {
    for (const AutoInstance& instance : m_AutoInstances)
      for (const CFXAutonome* entity : instance.slots)
        if (entity && !entity->m_bEndlessLoop) forever = false;
  } else {
    for (const auto& perso : m_Persos)
      if (!perso.second->m_bEndlessLoop) forever = false;
  }
  if (forever) return true;
  bool ok = CSaver::BeginBlock();
  ok &= CSaver::WriteString("Class", "CFXEffet");
  ok &= CSaver::WriteString("Name", m_Name.c_str());
  if (m_nKind == kAutonome) {
    for (const AutoInstance& instance : m_AutoInstances)
      for (CFXAutonome* entity : instance.slots)
        if (entity && !entity->Save()) return false;
  } else {
    for (const auto& perso : m_Persos)
      if (!perso.second->Save()) return false;
  }
  ok &= CSaver::EndBlock();
  return ok;
}

// Creates no instances: they must have been added under their saved ids beforehand. A block whose
// id has no instance, or belongs to the other kind, gives a warning and is passed over.
bool CFXEffet::Restore() {
  CStrn cls;
  uint32_t id = 0;
  while (CRestore::NextObject(true, cls, id)) {
    const int32_t instance = int32_t(id);
    if (cls == "CFXPerso") {
      if (CFXPerso* perso = m_nKind == kPerso ? GetPerso(instance) : nullptr)
        perso->Restore();
      else
        Trace(
            "** WARNING: CFXEffet::Restore(): instance d'effet perso non trouv\xE9"
            "e (%d)\n",
            instance);
    } else if (cls == "CFXAutonome") {
      if (CFXAutonome* lead = m_nKind == kAutonome ? Lead(instance) : nullptr)
        lead->Restore();
      else
        Trace(
            "** WARNING: CFXEffet::Restore(): instance d'effet autonome non trouv\xE9"
            "e (%d)\n",
            instance);
    } else {
      FatalError("CFXEffet::Restore(): instance de type inconnue (%s;%d)\n", cls.GetBuffer(),
                 instance);
    }
    // Done for restored and unmatched blocks alike, so the next turn of the loop goes on to the
    // following object.
    CRestore::SkipBlock();
  }
  return true;
}
