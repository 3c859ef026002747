/*
 * Reads a string catalog into a list of entries and looks texts up by id. Load lets CParse open
 * the file, checks the signature line and then takes the narrow or the wide path as m_bWide says;
 * both end in AddEntry, which also keeps the highest id for GetString's range check.
 */
#include "common/Catalog.h"

#include <climits>
#include <cstring>
#include <string>

#include "common/Log.h"

namespace {

constexpr int32_t kSignatureBuffer = 8192;
constexpr int32_t kLineBuffer = 1024;
const char kSignature[] = "VEXA_CATALOG";
const char16_t kSignatureW[] = u"VEXA_CATALOG";

template <typename Ch>
bool StartsWithDigit(const Ch* line) {
  return line[0] >= '0' && line[0] <= '9';
}

// The decimal number that starts the line, held within the 32-bit range.
template <typename Ch>
int32_t LeadingNumber(const Ch* line) {
  int64_t value = 0;
  for (; *line >= '0' && *line <= '9'; ++line) {
    value = value * 10 + (*line - '0');
    // Clamping after each digit keeps the next multiplication far inside 64 bits: "99999999999"
    // gives 2147483647.
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return int32_t(value);
}

}  // namespace

CCatalogEntry* CCatalogEntry::Clone() const {
  CCatalogEntry* copy = new CCatalogEntry(m_nId, m_Text);
  copy->CopyKeysFrom(*this);
  return copy;
}

CCatalog::~CCatalog() { m_Entries.DeleteAll(); }

bool CCatalog::Load(const char* fileName) {
  if (!CParse::Load(fileName, false)) return false;
  // Reached only once the file is loaded, so a failed open keeps the earlier entries, whereas a
  // wrong signature leaves the catalog empty.
  m_Entries.DeleteAll();
  m_nMaxId = 0;
  if (!CheckSignature()) return false;
  if (m_bWide) return LoadWide();

  char line[kLineBuffer];
  CStrn text;
  while (ReadLine(line, kLineBuffer)) {
    if (!StartsWithDigit(line)) continue;
    int32_t id = LeadingNumber(line);
    const char* rest = NextWord(line);
    if (!rest || !GetQuotedStrn(rest, text)) SyntaxError();
    CStrnW wide(text);  // from the ANSI code page
    AddEntry(id, wide);
  }
  return true;
}

bool CCatalog::CheckSignature() {
  if (m_bWide) {
    std::u16string line(kSignatureBuffer, u'\0');
    if (!ReadLineW(line.data(), kSignatureBuffer)) return false;
    // Only the 12 characters of the signature are compared, which leaves the rest of the line
    // free.
    return line.compare(0, 12, kSignatureW) == 0;
  }
  std::string line(kSignatureBuffer, '\0');
  if (!ReadLine(line.data(), kSignatureBuffer)) return false;
  return std::strncmp(line.c_str(), kSignature, 12) == 0;
}

bool CCatalog::LoadWide() {
  char16_t line[kLineBuffer];
  CStrnW text;
  while (ReadLineW(line, kLineBuffer)) {
    if (!StartsWithDigit(line)) continue;
    int32_t id = LeadingNumber(line);
    const char16_t* rest = NextWordW(line);
    if (!rest || !GetQuotedW(rest, text)) SyntaxError();
    AddEntry(id, text);
  }
  return true;
}

void CCatalog::AddEntry(int32_t id, CStrnW& text) {
  // The text is changed in place, in the caller's variable, which is filled again for the next
  // entry.
  for (int32_t i = 0; i < text.GetLength(); ++i)
    if (text.GetAt(i) == u'|') text.SetAt(u'\n', i);
  m_Entries.Insert(new CCatalogEntry(id, text));
  if (id > m_nMaxId) m_nMaxId = id;
}

void CCatalog::SyntaxError() {
  CStrn context;
  context.Format("Catalog %s", m_pFileName ? m_pFileName : "");
  Error(context, GetLineNumber(), "Erreur de syntaxe.");
}

bool CCatalog::GetString(int32_t id, CStrnW& result) const {
  const char* name = m_pFileName ? m_pFileName : "";
  // Cleared first, so each failure below leaves an empty text.
  result = u"";
  // An empty catalog has a highest id of 0, so id 0 passes this test and fails in the search
  // below. The trace prints ids as unsigned: -1 appears as 4294967295.
  if (id < 0 || id > m_nMaxId) {
    Trace("Catalog %s: erreur GetString(): %u out of range ID...\n", name, uint32_t(id));
    return false;
  }
  CNode* node = m_Entries.FindById(id);
  if (!node) {
    Trace("Catalog %s: erreur GetString(): chaine %u n'existe pas...\n", name, uint32_t(id));
    return false;
  }
  result = static_cast<CCatalogEntry*>(node)->m_Text;
  return true;
}
