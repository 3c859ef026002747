/*
 * Reads the icon script line by line into one node list per page and answers lookups from those
 * lists. Load checks the signature, then lets each bracketed header choose the page that the
 * following data lines go into. GetPage guards the page index for GetIcon, and GetIconName builds
 * on GetIcon, so a failed lookup carries icon 0 all the way up. Before the first Load the pages
 * exist but are empty.
 */
#include "app/IconsDatabase.h"

#include <cstring>

#include "common/Log.h"

namespace {

constexpr int32_t kLineBuffer = 1024;
constexpr const char* kSignature = "SCRIPT_ICONS";
constexpr const char* kPageNames[CIconsDatabase::PAGE_COUNT] = {"Objets", "Indices"};
constexpr int32_t kNoPage = -1;

}  // namespace

CIconSection* CIconSection::Clone() const {
  CIconSection* copy = new CIconSection;
  copy->CopyKeysFrom(*this);
  for (const CNode* entry = m_Entries.GetHead(); entry; entry = entry->GetNext())
    copy->m_Entries.Insert(entry->Clone());
  return copy;
}

CIconsDatabase::CIconsDatabase() : CParse(nullptr) {
  for (CIconSection*& page : m_pPages) page = new CIconSection;
}

CIconsDatabase::~CIconsDatabase() {
  for (CIconSection* page : m_pPages) page->m_Entries.DeleteAll();
  for (CIconSection*& page : m_pPages) {
    delete page;
    page = nullptr;
  }
}

// Does not return, and Load relies on that: after a failed test it goes on using page and word
// without checking again.
void CIconsDatabase::SyntaxError() const {
  CParse::Error("Icons Database", GetLineNumber(), "Erreur de syntaxe.");
}

bool CIconsDatabase::CheckSignature() {
  // A UTF-16 file cannot carry the narrow signature.
  if (m_bWide) return false;
  char line[kLineBuffer];
  if (!ReadLine(line, kLineBuffer)) return false;
  return std::strncmp(line, kSignature, std::strlen(kSignature)) == 0;
}

bool CIconsDatabase::Load(const char* path) {
  if (!CParse::Load(path)) return false;
  // A second load replaces what the first one read.
  for (CIconSection* section : m_pPages) section->m_Entries.DeleteAll();
  // The old entries are already gone here, so a wrong signature leaves an empty database, while an
  // unreadable file leaves the earlier entries alone.
  if (!CheckSignature()) return false;
  Trace(
      "INFO: cr\xE9"
      "ation base de donn\xE9"
      "es icones...\n");

  int32_t page = kNoPage;
  char line[kLineBuffer];
  while (ReadLine(line, kLineBuffer)) {
    int32_t id = 0, icon = 0, extra = 0;
    if (GetInt(line, id, false)) {
      // A data line before the first page header belongs to no page.
      if (page == kNoPage) SyntaxError();
      const char* word = NextWord(line);
      if (!word || !GetInt(word, icon, false)) SyntaxError();
      uint32_t packed = uint32_t(icon);
      if (page == PAGE_OBJETS) {
        word = NextWord(word);
        if (!word || !GetInt(word, extra, false)) SyntaxError();
        // Extra 2 with icon 7 packs to 0x00020007; the masks keep a negative or oversized icon
        // from spilling into the extra half.
        packed = (uint32_t(extra) & 0xFFFF) << 16 | (uint32_t(icon) & 0xFFFF);
      }
      m_pPages[page]->m_Entries.Insert(new CNode(id, int32_t(packed)));
    } else if (line[0] == '[' && std::strchr(line, ']')) {
      CStrn name;
      GetIdentStrn(line + 1, name, true);
      page = kNoPage;
      for (int32_t i = 0; i < PAGE_COUNT; ++i)
        if (name == kPageNames[i]) page = i;
      if (page == kNoPage) SyntaxError();
    } else {
      SyntaxError();
    }
  }
  Trace(
      "INFO: base de donn\xE9"
      "es icones OK\n");
  return true;
}

CIconSection* CIconsDatabase::GetPage(int32_t page) const {
  if (page < 0 || page >= PAGE_COUNT) {
    Trace("** WARNING: CIconsDatabase : page d'icones %d inexistante...\n", page);
    return nullptr;
  }
  return m_pPages[page];
}

uint16_t CIconsDatabase::GetIcon(int32_t page, int32_t id) const {
  const CIconSection* section = GetPage(page);
  if (!section) return 0;
  const CNode* entry = section->m_Entries.FindById(id);
  if (!entry) {
    Trace("** WARNING: CIconsDatabase : pas d'icone pour l'\xE9l\xE9ment %d de la page %d...\n", id,
          page);
    return 0;
  }
  return uint16_t(uint32_t(entry->m_nPriority) & 0xFFFF);
}

CStrn CIconsDatabase::GetIconName(int32_t page, int32_t id) const {
  CStrn name;
  uint16_t icon = GetIcon(page, id);
  // Page 1 with icon 41 gives iic1041. An id without an entry on that page gives iic1000, and a
  // page out of range is written as page 0, iic0000.
  name.Format("iic%u%03u", unsigned(page >= 0 && page < PAGE_COUNT ? page : 0), unsigned(icon));
  return name;
}
