// The object manager's block of a saved game: the alter egos, the entities of the current place,
// the doors and the effects. Saved blocks are matched to live objects by number (or by name for
// the alter egos), never by position: an unknown one is traced and skipped.
#include <string>

#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "world/Door.h"
#include "world/Entity.h"
#include "world/ObjMan.h"

namespace {

// The next object of the group that carries an id and the class; false at the group's end.
bool NextMember(const char* className, uint32_t& id, bool checkClass = true) {
  CStrn found;
  return CRestore::NextObject(true, found, id) && (!checkClass || found == className);
}

// The next object must be the group header of that class (no id).
bool GroupHeader(const char* className) {
  CStrn found;
  uint32_t id = 0;
  return CRestore::NextObject(false, found, id) && found == className;
}

// Reads one member with the reader's position kept, then moves past the member's end.
template <typename Read>
bool ReadMember(Read read) {
  CRestore::PushPosition();
  read();
  CRestore::PopPosition();
  return CRestore::SkipBlock();
}

}  // namespace

bool CObjMan::Save() {
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "ObjMan");

  CSaver::BeginBlock();
  CSaver::WriteString("Class", "Alter");
  for (CNode* n = m_Lists[LIST_ALTER_EGOS].GetHead(); n; n = n->GetNext())
    if (!static_cast<CEntite*>(n)->Save()) return false;
  CSaver::EndBlock();

  CSaver::BeginBlock();
  CSaver::WriteString("Class", "Standard");
  for (CEntite* e = GetFirstEntite(-1, false, false, true); e;
       e = GetNextEntite(-1, false, false, true))
    if (!e->Save()) return false;
  CSaver::EndBlock();

  CSaver::BeginBlock();
  CSaver::WriteString("Class", "Portes");
  for (CNode* n = m_Lists[LIST_DOORS].GetHead(); n; n = n->GetNext())
    static_cast<CDoor*>(n)->Save();
  CSaver::EndBlock();

  if (m_pFXMan && !m_pFXMan->Save()) return false;
  CSaver::EndBlock();
  return true;
}

bool CObjMan::RestoreAlterEgos() {
  if (!GroupHeader("Alter")) return false;
  CRestore::PushPosition();
  uint32_t id = 0;
  while (NextMember("Entite", id)) {
    ParseValue name[1] = {};
    int32_t count = 0;
    if (!CRestore::ReadKey("Name", "s", name, count) || count != 1) {
      CRestore::FreeValues(name, "s");
      Trace(
          "** WARNING: \xE9"
          "chec CObjMan::Restore() : entite #%u : cl\xE9 'Name' inexistante...\n",
          id);
      CRestore::PopPosition();
      return false;
    }
    // Copied out and freed at once: a fatal error of the entity's restore must not leak it.
    const std::string egoName = name[0].s;
    CRestore::FreeValues(name, "s");
    const bool ok = ReadMember([&] {
      if (auto* ego = static_cast<CEntite*>(
              m_Lists[LIST_ALTER_EGOS].FindByName(egoName.c_str(), nullptr, true, true))) {
        ego->Restore();
        return;
      }
      for (int32_t list = LIST_CHARACTERS; list <= LIST_EFFECTS; ++list) {
        auto* e =
            static_cast<CEntite*>(m_Lists[list].FindByName(egoName.c_str(), nullptr, true, true));
        if (!e) continue;
        // It stood in the alter egos' list when the game was saved: it goes back there.
        SwapAlterEgo(int32_t(id), false);
        e->Restore();
        return;
      }
      Trace(
          "** WARNING: \xE9"
          "chec CObjMan::Restore() : entite alter-ego #%u inexistante...\n",
          id);
    });
    if (!ok) {
      CRestore::PopPosition();
      return false;
    }
  }
  CRestore::PopPosition();
  return CRestore::SkipBlock();
}

bool CObjMan::RestoreStandard() {
  if (!GroupHeader("Standard")) return false;
  CRestore::PushPosition();
  uint32_t id = 0;
  while (NextMember("Entite", id)) {
    const bool ok = ReadMember([&] {
      if (CEntite* e = FindById(int32_t(id)))
        e->Restore();
      else
        Trace(
            "** WARNING: \xE9"
            "chec CObjMan::Restore() : entite #%u inexistante...\n",
            id);
    });
    if (!ok) {
      CRestore::PopPosition();
      return false;
    }
  }
  CRestore::PopPosition();
  return CRestore::SkipBlock();
}

bool CObjMan::RestoreDoors() {
  if (!GroupHeader("Portes")) return false;
  CRestore::PushPosition();
  uint32_t id = 0;
  while (NextMember(nullptr, id, false)) {
    const bool ok = ReadMember([&] {
      if (CDoor* door = FindDoor(int32_t(id)))
        door->Restore();
      else
        Trace(
            "** WARNING: \xE9"
            "chec CObjMan::Restore() : porte #%u inexistante...\n",
            id);
    });
    if (!ok) {
      CRestore::PopPosition();
      return false;
    }
  }
  CRestore::PopPosition();
  return CRestore::SkipBlock();
}

bool CObjMan::Restore() {
  Trace("INFO: CObjMan::Restore()...\n");
  // A game loaded with a character on a locked door's exit is a new arrival there.
  m_Held.clear();
  if (!RestoreAlterEgos() || !RestoreStandard() || !RestoreDoors()) return false;
  if (m_pFXMan && !m_pFXMan->Restore()) return false;
  Trace("INFO: fin CObjMan::Restore()...\n");
  return true;
}
