/*
 * Parses a signed text into one list of sections per kind, each section holding one list of typed
 * entries per key, then answers lookups by kind, index, key, entry and position. Load has to
 * succeed before the lookups mean anything. It takes lines through NextLine, which brings wide
 * text to the narrow form, and gives each key line to the section opened last. Text and number
 * getters set a fallback before they check anything, so their outputs are defined even on failure.
 * The lists own their nodes, which the destructors delete.
 */
#include "world/ScriptObj.h"

#include <cstring>
#include <string>

#include "common/Log.h"
#include "platform/CodePage.h"

namespace {

constexpr int32_t kLineSize = 1024;
constexpr char kSignature[] = "SCRIPT_ENTITE";
// The index found here is used as the section kind, so the order has to match ScriptSectionKind.
constexpr const char* kKindNames[SECTION_KINDS] = {"Path",   "Squelette", "Type",
                                                   "Entite", "Config",    "VFX"};

// Succeeds once the prefix is used up: "vfx_fire" matches "VFX". A text shorter than the prefix
// fails at its terminator, so nothing past it is read. Only ASCII letters are folded.
bool PrefixMatchNoCase(const char* prefix, const char* text) {
  for (; *prefix; ++prefix, ++text) {
    char a = *prefix, b = *text;
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

// Row numbers are ScriptKey values, so both lists must change together. A format has one letter
// per value: 's' is read back through GetText, the others through GetNumber.
const CParse::KeyRow CScriptObj::kKeys[KEY_COUNT] = {
    {"Auto", "s"},
    {"Mesh", "s"},
    {"Anim", "s"},
    {"Texture", "s"},
    {"Program", "s"},
    {"Effet", "s"},
    {"Sound", "s"},
    {"Nom", "s"},
    {"ID", "u"},
    {"Squelette", "s"},
    {"Taille", "u"},
    {"Type", "s"},
    {"Radius", "u"},
    {"Rotation", "u"},
    {"RotationC", "u"},
    {"Flags", "u"},
    {"Shade", "u"},
    {"Shadow", "u"},
    {"Soft", "u"},
    {"Alter", "u"},
    {"Unit", "u"},
    {"Icon", "s"},
    {"ObjetType", "s"},
    {"GlobSound", "usuuu"},
    {"GlobSoundEx", "usuuu"},
    {"StatSound", "ussuuu"},
    {"StatSoundEx", "ussuuu"},
    {"SyncSound", "ussuuuu"},
    {"GlobSound_E", "usuuu"},
    {"GlobSoundEx_E", "usuuu"},
    {"StatSound_E", "ussuuu"},
    {"StatSoundEx_E", "ussuuu"},
    {"SyncSound_E", "ussuuuu"},
    {"Cible", "u"},
};

CScriptSection::~CScriptSection() {
  for (auto& list : m_Keys) list.DeleteAll();
}

CParseKey* CScriptSection::GetEntry(int32_t key, int32_t entry) const {
  VX_ASSERT(key >= 0 && key < KEY_COUNT);
  if (key < 0 || key >= KEY_COUNT || entry < 0) return nullptr;
  return static_cast<CParseKey*>(m_Keys[key].GetAt(entry));
}

CScriptObj::CScriptObj(const char* fileName) : CParse(fileName) {}

CScriptObj::~CScriptObj() {
  // Deleting a section runs its own destructor, which frees its key entries.
  for (auto& list : m_Sections) list.DeleteAll();
}

bool CScriptObj::NextLine(char* buffer) {
  if (!IsWide()) return ReadLine(buffer, kLineSize);
  char16_t wide[kLineSize];
  if (!ReadLineW(wide, kLineSize)) return false;
  const std::string narrow = platform::WideToNarrow(wide);
  // A line can grow when a character narrows to several bytes. It is then cut, and strncpy writes
  // no terminator, hence the next line.
  std::strncpy(buffer, narrow.c_str(), kLineSize - 1);
  buffer[kLineSize - 1] = 0;
  return true;
}

void CScriptObj::SyntaxError() const {
  Error("Script entites", GetLineNumber(), "Erreur de syntaxe.");
}

bool CScriptObj::Load() {
  if (!CParse::Load()) return false;
  char line[kLineSize];
  if (!NextLine(line)) return false;
  // The size less one leaves out the terminator, so text may follow the signature on its line.
  if (std::strncmp(line, kSignature, sizeof kSignature - 1) != 0) return false;

  CScriptSection* section = nullptr;
  while (NextLine(line)) {
    if (line[0] == '[') {
      char* header = line + 1;
      TrimLeft(header);
      // The last bracket closes the header, so a name may itself contain one.
      char* close = std::strrchr(header, ']');
      if (!close || close == header) SyntaxError();
      *close = 0;
      // The only way to a true result. Other spellings such as "eNd" match no kind and are syntax
      // errors.
      if (!std::strcmp(header, "end") || !std::strcmp(header, "END") || !std::strcmp(header, "End"))
        return true;
      int32_t kind = 0;
      while (kind < SECTION_KINDS && !PrefixMatchNoCase(kKindNames[kind], header)) ++kind;
      if (kind == SECTION_KINDS) SyntaxError();
      section = new CScriptSection(header);
      // Inserted before its keys are read, so the list already owns it if a later line throws.
      m_Sections[kind].Insert(section);
      continue;
    }
    // A key line ahead of the first header belongs to no section.
    if (!section) SyntaxError();
    int32_t key = 0, count = 0;
    ParseValue* values = nullptr;
    if (!ParseKey(kKeys, KEY_COUNT, line, key, values, count)) SyntaxError();
    section->m_Keys[key].Insert(new CParseKey(count, values, kKeys[key].format));
    // A later ID line replaces this, while GetSection reads the first: with ID 4 then ID 7, m_nId
    // is 7 and GetSection gives 4.
    if (key == KEY_ID) section->m_nId = int32_t(values[0].n);
  }
  SyntaxError();  // the text ended before its end header
}

CScriptSection* CScriptObj::GetSectionAt(int32_t kind, int32_t index) const {
  VX_ASSERT(kind >= 0 && kind < SECTION_KINDS);
  if (kind < 0 || kind >= SECTION_KINDS || index < 0) return nullptr;
  return static_cast<CScriptSection*>(m_Sections[kind].GetAt(index));
}

bool CScriptObj::GetSection(int32_t kind, int32_t index, CScriptSection*& section, CStrn& name,
                            int32_t& id) const {
  section = nullptr;
  CScriptSection* found = GetSectionAt(kind, index);
  // Both lookups run before the test, so name and id are both set; a null section is accepted by
  // either.
  bool hasName = GetText(found, KEY_NOM, 0, 0, name);
  bool hasId = GetNumber(found, KEY_ID, 0, 0, id);
  if (!hasName || !hasId) return false;
  section = found;
  return true;
}

bool CScriptObj::GetText(const CScriptSection* section, int32_t key, int32_t entry,
                         int32_t position, CStrn& text) const {
  text = "";
  const CParseKey* value = section ? section->GetEntry(key, entry) : nullptr;
  if (!value || position < 0 || position >= value->GetCount()) return false;
  VX_ASSERT(value->GetFormat()[position] == 's');
  if (value->GetFormat()[position] != 's') return false;
  text = value->GetValue(position).s;
  return true;
}

bool CScriptObj::GetNumber(const CScriptSection* section, int32_t key, int32_t entry,
                           int32_t position, int32_t& number) const {
  number = -1;
  const CParseKey* value = section ? section->GetEntry(key, entry) : nullptr;
  if (!value || position < 0 || position >= value->GetCount()) return false;
  VX_ASSERT(value->GetFormat()[position] != 's');
  if (value->GetFormat()[position] == 's') return false;
  number = int32_t(value->GetValue(position).n);
  return true;
}

bool CScriptObj::GetPath(int32_t key, CStrn& text) const {
  // The first section with id 0 decides, even if it lacks the key. A section without an ID line
  // also counts as 0.
  for (CNode* n = m_Sections[SECTION_PATH].GetHead(); n; n = n->GetNext())
    if (n->m_nId == 0) return GetText(static_cast<CScriptSection*>(n), key, 0, 0, text);
  text = "";
  return false;
}

int32_t CScriptObj::GetSoundCount(int32_t kind, int32_t index, int32_t soundKey,
                                  bool emulated) const {
  VX_ASSERT(soundKey >= KEY_GLOBSOUND && soundKey <= KEY_SYNCSOUND);
  const CScriptSection* section = GetSectionAt(kind, index);
  if (!section) return 0;
  // StatSound is row 25, so its emulated form is row 30.
  return section->m_Keys[soundKey + (emulated ? kEmulatedSoundKeyShift : 0)].GetCount();
}

bool CScriptObj::GetEffect(int32_t index, CStrn& name, int32_t& id, int32_t& flags, int32_t& size,
                           int32_t& radius) const {
  const CScriptSection* section = GetSectionAt(SECTION_VFX, index);
  bool ok = GetText(section, KEY_NOM, 0, 0, name);
  // The call stands left of && so that it runs, and sets its output, even after an earlier
  // failure.
  ok = GetNumber(section, KEY_ID, 0, 0, id) && ok;
  ok = GetNumber(section, KEY_FLAGS, 0, 0, flags) && ok;
  GetNumber(section, KEY_TAILLE, 0, 0, size);
  GetNumber(section, KEY_RADIUS, 0, 0, radius);
  return ok;
}
