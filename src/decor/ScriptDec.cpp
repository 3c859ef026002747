/*
 * Reads a decor script into sections, blocks and key lines, then answers lookups on them. Load
 * checks the signature and hands each section to ReadSection, which files every parsed line in its
 * block under its key. Lookups go down the same path: section by kind and id, block by kind and
 * number, then line by position or by id. A step that finds nothing gives null, which the next one
 * accepts, so the caller sees null or false. Load has to run before any lookup can find something.
 */
#include "decor/ScriptDec.h"

#include <cstring>
#include <string>

#include "common/Log.h"
#include "decor/DecorServices.h"
#include "platform/NoCase.h"

namespace {

constexpr int32_t kLineSize = 1024;
constexpr char kSignature[] = "SCRIPT_DECOR";
constexpr char kContext[] =
    "Script d\xE9"
    "cor";
constexpr const char* kSectionNames[CScriptDec::SECTION_KINDS] = {"END", "IN", "ZINTER"};

// True when text begins with word, letters compared without case.
bool BeginsNoCase(const char* text, const char* word) {
  // Only the beginning counts, so "ENDING" matches "END". strnlen keeps the view inside a text
  // shorter than the word.
  const size_t n = std::strlen(word);
  return strnlen(text, n) == n && platform::EqualNoCase(std::string_view(text, n), word);
}

// "[def,N" or "[mod,N" (blanks allowed around the words, anything after N ignored).
bool BlockHeader(const char* line, int32_t& kind, int32_t& number) {
  // " [ Mod , 12 ] x" gives BLOCK_MOD and 12, while "[mode,3" fails because a comma must follow
  // the word, blanks aside.
  const char* p = CParse::SkipSpaces(line);
  if (!p || *p != '[') return false;
  p = CParse::SkipSpaces(p + 1);
  if (!p) return false;
  if (BeginsNoCase(p, "def"))
    kind = CScriptDec::BLOCK_DEF;
  else if (BeginsNoCase(p, "mod"))
    kind = CScriptDec::BLOCK_MOD;
  else
    return false;
  p = CParse::SkipSpaces(p + 3);
  if (!p || *p != ',') return false;
  return CParse::GetInt(p + 1, number, false);
}

}  // namespace

// The row number is the key number that ParseKey returns and that indexes m_Keys, so rows must
// stay in the order of the K_ constants. In a format, each u is a number and each s a text: "usuu"
// is a number, a text and two numbers.
const CParse::KeyRow CScriptDec::kKeys[KEY_COUNT] = {
    {"ID", "u"},
    {"NUM", "u"},
    {"FIRST", "u"},
    {"IN", "uuu"},
    {"FILE", "s"},
    {"TYPE", "u"},
    {"OBJ", "usuu"},
    {"OBJF", "usuu"},
    {"TOZI", "uuuuu"},
    {"TODEC", "uuuuuuu"},
    {"AREA", "uu"},
    {"PBOX", "uuu"},
    {"BACK", "uuuu"},
    {"LIGHT", "uuuuuu"},
    {"ALIGHT", "uu"},
    {"MLIGHT", "uu"},
    {"SLIGHT", "uu"},
    {"COLLI", "uuu"},
    {"BSND", "uuuuuus"},
    {"BSNDD", "uuuuuusuu"},
    {"ASND", "uuuuuu"},
    {"AASND", "us"},
    {"ACT", "ususu"},
    {"TRIG", "uuu"},
    {"CAM", "uuu"},
    {"NAME", "s"},
    {"AENV", "u"},
    {"DOOR", "usuuuuu"},
    {"ZFAR", "u"},
    {"ICON", "s"},
    {"REGION", "s"},
    {"SNDDIST", "uu"},
    {"ROLLOFF", "u"},
    {"BSND_E", "uuuuuus"},
    {"BSNDD_E", "uuuuuusuu"},
    {"SNDDIST_E", "uu"},
    {"DOORANGLE", "u"},
    {"PARENT", "u"},
    {"MASTERVOL", "uu"},
    {"ROTSPEED", "u"},
    {"ROTSPEEDINI", "u"},
    {"LGANTENNE", "u"},
    {"SHADOWDARKNESS", "u"},
    {"BPARTIEL", "u"},
};

CScriptDec::CBlock::~CBlock() {
  for (auto& list : m_Keys) list.DeleteAll();
}

CScriptDec::CScriptDec(const char* fileName) : CParse(fileName) {}

CScriptDec::~CScriptDec() {
  for (auto& list : m_Sections) {
    // Blocks are reached through their section, so they are deleted before the sections are.
    for (CNode* n = list.GetHead(); n; n = n->GetNext())
      static_cast<CSection*>(n)->m_Blocks.DeleteAll();
    list.DeleteAll();
  }
}

// Every buffer passed here must hold kLineSize characters.
bool CScriptDec::NextLine(char* buffer) { return ReadLineNarrow(buffer, kLineSize); }

void CScriptDec::SyntaxError() const { Error(kContext, GetLineNumber(), "Erreur de syntaxe."); }

void CScriptDec::ParityError() const { Error(kContext, GetLineNumber(), "Erreur de parit\xE9."); }

// Answers the section kind, -2 for a line that is no section line, or -1 for one whose name is
// absent or unknown. Callers treat -2 as ordinary text and -1 as an error.
int32_t CScriptDec::SectionLine(const char* line) {
  if (!BeginsNoCase(line, "SECTION")) return -2;
  const char* name = SkipSpaces(line + 7);
  if (!name) return -1;
  // Each name is compared over its own length, so an empty name matches none.
  for (int32_t kind = 0; kind < SECTION_KINDS; ++kind)
    if (BeginsNoCase(name, kSectionNames[kind])) return kind;
  return -1;
}

bool CScriptDec::Load() {
  if (!CParse::Load()) return false;
  char line[kLineSize];
  if (!NextLine(line)) return false;
  // Compares twelve characters, without the terminating zero. Case matters, and anything may
  // follow the signature.
  if (std::strncmp(line, kSignature, sizeof kSignature - 1) != 0) return false;
  while (NextLine(line)) {
    const int32_t kind = SectionLine(line);
    if (kind == -2) continue;  // lines outside sections say nothing
    // ReadSection uses kind as an index into m_Sections, so the code relies on this error call not
    // returning for -1.
    if (kind == -1) SyntaxError();
    if (kind == SECTION_END) ParityError();
    ReadSection(kind);
  }
  return true;
}

// Reads up to the line that closes the section. The file ending first is a parity error, and
// another section line inside is a syntax error, so sections cannot nest.
void CScriptDec::ReadSection(int32_t kind) {
  auto* section = new CSection();
  // The section is stored before its id is known; the ID line of its def block supplies the id
  // later.
  m_Sections[kind].Insert(section);
  CBlock* block = nullptr;
  char line[kLineSize];
  for (;;) {
    if (!NextLine(line)) ParityError();
    const int32_t named = SectionLine(line);
    if (named == SECTION_END) return;
    if (named != -2) SyntaxError();
    int32_t blockKind = 0, number = 0;
    if (BlockHeader(line, blockKind, number)) {
      block = new CBlock(blockKind, number);
      section->m_Blocks.Insert(block);
      continue;
    }
    int32_t key = 0, count = 0;
    ParseValue* values = nullptr;
    if (!ParseKey(kKeys, KEY_COUNT, line, key, values, count)) SyntaxError();
    if (!block) {
      // A key line needs a block to belong to.
      FreeKeyValues(values, kKeys[key].format);
      SyntaxError();
    }
    auto* entry = new CParseKey(count, values, kKeys[key].format);
    // The first number of a line serves as its id for GetEntry: a CAM line starting with 3 gets id
    // 3. Lines that start with a text, such as FILE, get -1.
    entry->m_nId = count > 0 && kKeys[key].format[0] != 's' ? int32_t(values[0].n) : -1;
    block->m_Keys[key].Insert(entry);
    // A block's m_nId is its kind and m_nNumber its number, so this accepts an ID line only from a
    // def block.
    if (key == K_ID && block->m_nId == BLOCK_DEF) section->m_nId = int32_t(values[0].n);
  }
}

CScriptDec::CSection* CScriptDec::FindSection(int32_t kind, int32_t id) const {
  VX_ASSERT(kind == SECTION_IN || kind == SECTION_ZINTER);
  // Repeats the asserted condition so that a wrong kind gives null if execution goes on past the
  // assertion.
  if (kind != SECTION_IN && kind != SECTION_ZINTER) return nullptr;
  return static_cast<CSection*>(m_Sections[kind].FindById(id));
}

CScriptDec::CBlock* CScriptDec::FindBlock(const CSection* section, int32_t blockKind,
                                          int32_t number) {
  if (!section) return nullptr;
  for (CNode* n = section->m_Blocks.GetHead(); n; n = n->GetNext()) {
    auto* block = static_cast<CBlock*>(n);
    // A number of -1 accepts any block of the kind, so the first one in the list is returned.
    if (block->m_nId == blockKind && (number == -1 || block->m_nNumber == number)) return block;
  }
  return nullptr;
}

CParseKey* CScriptDec::GetEntry(const CBlock* block, int32_t key, int32_t id) {
  if (!block || key < 0 || key >= KEY_COUNT) return nullptr;
  const CNodeList& list = block->m_Keys[key];
  // The id is a line's first number, not its position; -1 asks for the first line. GetLine is the
  // lookup by position.
  return static_cast<CParseKey*>(id == -1 ? list.GetHead() : list.FindById(id));
}

CParseKey* CScriptDec::GetLine(const CBlock* block, int32_t key, int32_t index) {
  if (!block || key < 0 || key >= KEY_COUNT || index < 0) return nullptr;
  return static_cast<CParseKey*>(block->m_Keys[key].GetAt(index));
}

bool CScriptDec::GetKeyCount(int32_t kind, int32_t section, int32_t blockKind, int32_t number,
                             int32_t key, int32_t& count, int32_t& values) const {
  // Both results are zero on failure. True with a count of 0 means that the block exists but has
  // no line of this key. The value count is taken from the first line only.
  count = values = 0;
  const CBlock* block = FindBlock(kind, section, blockKind, number);
  if (!block || key < 0 || key >= KEY_COUNT) return false;
  count = block->m_Keys[key].GetCount();
  if (count > 0) values = static_cast<CParseKey*>(block->m_Keys[key].GetHead())->GetCount();
  return true;
}

bool CScriptDec::GetKeyValues(int32_t kind, int32_t section, int32_t blockKind, int32_t number,
                              int32_t key, int32_t index, ParseValue* values,
                              int32_t capacity) const {
  const CParseKey* line = GetLine(FindBlock(kind, section, blockKind, number), key, index);
  if (!line) return false;
  // Copies no more than capacity values and leaves the rest of the array untouched: a BSND line
  // has seven, so a capacity of 4 receives the first four.
  for (int32_t i = 0; i < line->GetCount() && i < capacity; ++i) values[i] = line->GetValue(i);
  return true;
}

bool CScriptDec::GetBoxSoundCount(int32_t kind, int32_t section, int32_t blockKind, int32_t number,
                                  int32_t& count, int32_t& values) const {
  // GetBoxSound makes the same choice of key at its own call, so an index taken from this count
  // fits only while the sound mode stays the same.
  return GetKeyCount(kind, section, blockKind, number, DecorHardwareSound() ? K_BSND : K_BSND_E,
                     count, values);
}

bool CScriptDec::GetBoxSound(int32_t kind, int32_t section, int32_t blockKind, int32_t number,
                             int32_t index, ParseValue* values, int32_t capacity) const {
  return GetKeyValues(kind, section, blockKind, number, DecorHardwareSound() ? K_BSND : K_BSND_E,
                      index, values, capacity);
}

bool CScriptDec::GetDistSoundCount(int32_t kind, int32_t section, int32_t blockKind, int32_t number,
                                   int32_t& count, int32_t& values) const {
  return GetKeyCount(kind, section, blockKind, number, DecorHardwareSound() ? K_BSNDD : K_BSNDD_E,
                     count, values);
}

bool CScriptDec::GetDistSound(int32_t kind, int32_t section, int32_t blockKind, int32_t number,
                              int32_t index, ParseValue* values, int32_t capacity) const {
  // These lines have nine values, two more than box sounds, so a caller wanting all of them needs
  // a capacity of 9.
  return GetKeyValues(kind, section, blockKind, number, DecorHardwareSound() ? K_BSNDD : K_BSNDD_E,
                      index, values, capacity);
}

// Here index picks a value within the key's first line, whereas in GetKeyValues it picks the line.
// Only the upper end is checked, so index must not be negative.
bool CScriptDec::FirstValue(int32_t kind, int32_t section, int32_t blockKind, int32_t number,
                            int32_t key, int32_t index, uint32_t& value) const {
  const CParseKey* line = GetEntry(FindBlock(kind, section, blockKind, number), key, -1);
  if (!line || index >= line->GetCount()) return false;
  value = line->GetValue(index).n;
  return true;
}

bool CScriptDec::GetSoundDistances(int32_t kind, int32_t section, int32_t blockKind, int32_t number,
                                   uint32_t& minimum, uint32_t& maximum) const {
  const int32_t key = DecorHardwareSound() ? K_SNDDIST : K_SNDDIST_E;
  uint32_t a = 0, b = 0;
  // Both values are read before either result is written, so a line with one value leaves minimum
  // and maximum unchanged.
  if (!FirstValue(kind, section, blockKind, number, key, 0, a) ||
      !FirstValue(kind, section, blockKind, number, key, 1, b))
    return false;
  minimum = a;
  maximum = b;
  return true;
}

bool CScriptDec::GetRolloff(int32_t kind, int32_t section, int32_t blockKind, int32_t number,
                            uint32_t& value) const {
  // Outside hardware mode the script is not consulted: the setting, or 10 by default, is returned
  // with true even when the block does not exist. In hardware mode a missing ROLLOFF line gives
  // false and leaves value as it was.
  if (!DecorHardwareSound()) {
    value = uint32_t(DecorProfileInt("Sound", "Rolloff", 10));
    return true;
  }
  return FirstValue(kind, section, blockKind, number, K_ROLLOFF, 0, value);
}

bool CScriptDec::GetDoorsAngle(int32_t kind, int32_t section, int32_t blockKind, int32_t number,
                               uint32_t& value) const {
  return FirstValue(kind, section, blockKind, number, K_DOORANGLE, 0, value);
}
