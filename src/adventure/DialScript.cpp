/*
 * Turns a dialogue script into a list of entries and answers, by line id, which voice, flag and
 * subtitle colour a line has. Load comes first: it consumes the tag line, then hands the entry
 * lines to ParseEntry, which also notes the highest id. GetString and GetEntry both look up
 * through Find, which checks the id against that maximum before searching the list.
 */
#include "adventure/DialScript.h"

#include <cstring>
#include <string>

#include "common/Log.h"
#include "platform/CodePage.h"

namespace {
constexpr char kTag[] = "VEXA_DIAL_INFOS";
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

CDialEntry* CDialEntry::Clone() const {
  auto* copy = new CDialEntry(m_pName, m_nId);
  copy->CopyKeysFrom(*this);
  copy->m_nData = m_nData;
  return copy;
}

CDialScript::CDialScript(const char* fileName) : CParse(fileName) {}

CDialScript::~CDialScript() { m_Entries.DeleteAll(); }

bool CDialScript::NextLine(char* buffer) {
  if (!IsWide()) return ReadLine(buffer, kLineSize);
  char16_t wide[kLineSize];
  if (!ReadLineW(wide, kLineSize)) return false;
  const std::string narrow = platform::WideToNarrow(wide);
  std::strncpy(buffer, narrow.c_str(), kLineSize - 1);
  // strncpy writes no terminator when the converted text has 1023 characters or more, so the last
  // byte is closed by hand.
  buffer[kLineSize - 1] = 0;
  return true;
}

bool CDialScript::CheckHeader() {
  char line[kLineSize];
  if (!NextLine(line)) return false;
  return std::strncmp(line, kTag, sizeof kTag - 1) == 0;
}

bool CDialScript::Load() {
  if (!CParse::Load()) return false;
  if (!CheckHeader()) return false;
  m_nMaxId = 0;
  char line[kLineSize];
  while (NextLine(line)) {
    if (IsDigit(line[0])) ParseEntry(line);
  }
  return true;
}

// The code after a syntax report uses field without testing it again, so it depends on Error being
// fatal.
void CDialScript::ParseEntry(const char* line) {
  const std::string context = std::string("Script Dial ") + (m_pFileName ? m_pFileName : "");
  int32_t id = 0;
  GetInt(line, id, false);
  const char* field = NextWord(line);
  if (!field || !IsDigit(*field)) Error(context.c_str(), GetLineNumber(), "Erreur de syntaxe.");
  int32_t flag = 0;
  GetInt(field, flag, false);
  field = NextWord(field);
  CStrn voice;
  if (!field || !GetQuotedStrn(field, voice))
    Error(context.c_str(), GetLineNumber(), "Erreur de syntaxe.");
  field = NextWord(field);
  if (!field || !IsDigit(*field)) {
    // Three good fields and a bad fourth: the line is left out, the others stay.
    Trace(
        "** WARNING: script Dial %s: ligne %u ignor\xE9"
        "e (4e champ invalide)...\n",
        m_pFileName ? m_pFileName : "", GetLineNumber());
    return;
  }
  int32_t noVoice = 0;
  GetInt(field, noVoice, false);
  const bool hasVoice = noVoice == 0 && !voice.IsEmpty();
  auto* entry = new CDialEntry(hasVoice ? voice.GetBuffer() : nullptr, id);
  entry->m_bFlag = flag != 0 ? 1 : 0;
  // The speaker is read from the quoted name even when the fourth field drops the voice: 7 1
  // "WEND012" 1 gives a null name but still speaker 0, and so the hero's colour.
  entry->m_nData = voice.IsEmpty() || !std::strstr(voice.GetBuffer(), "WEND") ? 1 : 0;
  m_Entries.Insert(entry);
  if (id > m_nMaxId) m_nMaxId = id;
}

// With ids 3 and 10 loaded, 12 is reported as out of range and 5 as missing; both give null. The
// entry stays owned by the list.
const CDialEntry* CDialScript::Find(int32_t id) const {
  const char* file = m_pFileName ? m_pFileName : "";
  if (id < 0 || id > m_nMaxId) {
    Trace("** WARNING: script Dial %s: erreur GetString(): %u out of range ID...\n", file,
          static_cast<uint32_t>(id));
    return nullptr;
  }
  const CNode* entry = m_Entries.FindById(id);
  if (!entry)
    Trace(
        "** WARNING: script Dial %s: erreur GetEntry(): entr\xE9"
        "e %u n'existe pas...\n",
        file, static_cast<uint32_t>(id));
  return static_cast<const CDialEntry*>(entry);
}

// On failure voice is null but flag keeps the caller's value.
bool CDialScript::GetString(int32_t id, uint8_t& flag, const char*& voice) {
  voice = nullptr;
  const CDialEntry* entry = Find(id);
  if (!entry) return false;
  flag = entry->m_bFlag;
  voice = entry->GetName();
  return true;
}

bool CDialScript::GetEntry(int32_t id, uint8_t& flag, CStrn& voice, uint32_t& colour) {
  voice = "";
  const CDialEntry* entry = Find(id);
  if (!entry) return false;
  flag = entry->m_bFlag;
  voice = entry->GetName() ? entry->GetName() : "";
  colour = entry->m_nData == 0 ? kHeroColour : kOtherColour;
  return true;
}
