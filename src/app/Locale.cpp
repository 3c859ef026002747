/*
 * Finds which languages of a fixed table are installed, reads their settings and answers queries
 * by table index. Initialize blanks the records, probes each language's folders and has LoadConfig
 * fill those with a Catalogs folder, then settles whose voices the half languages borrow. The
 * record getters depend on that pass, so Initialize has to come first. ReadString and ReadInt use
 * the file named by LocaleIniPath, which LoadConfig moves to the language it is reading; after
 * detection it names the last one loaded.
 */
#include "app/Locale.h"

#include <cstring>

#include "common/File.h"
#include "common/Log.h"
#include "common/System.h"
#include "platform/NoCase.h"

int32_t CurrentLocale = 1;
CStrn CLocale::LocaleIniPath;

namespace {

// One language; its position in kLocales is the index used throughout, so reordering the table
// would change what stored indexes mean, including the default 1, french. The folder is both the
// directory name and the name VoicesLang is matched against.
struct LocaleName {
  const char16_t* displayName;
  const char* folder;
};

// clang-format off
constexpr LocaleName kLocales[CLocale::kCount] = {
    {u"English", "english"},
    {u"Fran\u00E7ais", "french"},
    {u"Deutsch", "german"},
    {u"Italiano", "italian"},
    {u"Espagnol", "spanish"},
    {u"N\u00E9erlandais", "dutch"},
    {u"Su\u00E9dois", "swedish"},
    {u"Portugais", "portugue"},
    {u"Russe", "russian"},
    {u"Polonais", "polish"},
    {u"Hongrois", "hungaria"},
    {u"Tch\u00E8que", "czech"},
    {u"Chinois", "chinese"},
    {u"H\u00E9breu", "hebrew"},
    {u"USA", "US"},
};
// clang-format on

LocaleRecord records[CLocale::kCount];

constexpr uint32_t kReadBuffer = 1024;
constexpr const char* kUndefined = "_UNDEF_";

bool ValidIndex(int32_t index) { return index >= 0 && index < CLocale::kCount; }

// base<folder>\ and a sub folder.
CStrn LocaleFolder(const char* localeBase, int32_t index, const char* sub) {
  // localeBase must end in a separator, as none is added: "Data\" with index 1 and "Voices\" gives
  // Data\french\Voices\.
  return CStrn(localeBase) + kLocales[index].folder + "\\" + sub;
}

// A string value, upper-cased for the exact comparisons.
CStrn ReadUpper(const char* section, const char* key, const char* defaultText) {
  CStrn value;
  CLocale::ReadString(section, key, value, defaultText);
  value.MakeUpper();
  return value;
}

void ReadFont(LocaleFont& font, const char* name, const char* key800, const char* key640) {
  CLocale::ReadString("Fonts", name, font.name, kUndefined);
  font.size800 = CLocale::ReadInt("Fonts", key800, 18);
  font.size640 = CLocale::ReadInt("Fonts", key640, 18);
}

void ReadFont(LocaleFont& font, const char* name, const char* sizeKey) {
  CLocale::ReadString("Fonts", name, font.name, kUndefined);
  font.size640 = font.size800 = CLocale::ReadInt("Fonts", sizeKey, 18);
}

}  // namespace

const LocaleRecord& CLocale::Record(int32_t index) {
  VX_ASSERT(index != kNone);
  VX_ASSERT(ValidIndex(index));
  // After a refused index the first record answers, so nothing reads outside the table.
  return records[ValidIndex(index) ? index : 0];
}

// One root holding the folder is enough, whereas LoadConfig builds the locale.ini path from root 0
// only.
bool CLocale::FolderExists(const CStrn& folder) {
  for (int32_t channel = 0; channel < CFile::GetRootCount(); ++channel)
    if (CFile::Exist(folder, channel, false, true)) return true;
  return false;
}

void CLocale::Reset() {
  for (LocaleRecord& record : records) record = LocaleRecord();
  CurrentLocale = 1;
  LocaleIniPath = "";
}

bool CLocale::Initialize(const char* localeBase) {
  VX_ASSERT(localeBase != nullptr);
  if (!localeBase) localeBase = "";
  Trace("INFO: CLocale::Initialize()\n");
  for (int32_t i = 0; i < kCount; ++i) {
    // Detection starts afresh: nothing of an earlier detection survives.
    records[i] = LocaleRecord();
    records[i].displayName = kLocales[i].displayName;
    records[i].folder = kLocales[i].folder;
    Trace("\n");
  }
  for (int32_t i = 0; i < kCount; ++i) {
    Trace("INFO: CLocale::Initialize() : init locale #%u ('%s') :\n", unsigned(i),
          kLocales[i].folder);
    if (FolderExists(LocaleFolder(localeBase, i, "Catalogs\\"))) {
      LoadConfig(localeBase, uint32_t(i));
    } else {
      records[i].loaded = false;
      // A language without texts can still lend its voices.
      records[i].hasVoices = FolderExists(LocaleFolder(localeBase, i, "Voices\\"));
    }
  }
  // Voices are settled in a second pass because a language may name one later in the table: half
  // french (1) asking for german (2) needs record 2 filled first. A named lender without voices is
  // replaced by the first full language.
  for (int32_t i = 0; i < kCount; ++i) {
    LocaleRecord& record = records[i];
    if (!record.loaded || !record.half) continue;
    if (record.voicesLang == kNone) {
      record.voicesLang = GetFirstAvailable(true);
    } else if (!ValidIndex(record.voicesLang) || !records[record.voicesLang].hasVoices) {
      Trace(
          "** WARNING: CLocale::Initialize() : langue des voix pour half-loc '%s' pas "
          "disponible ou half...\n",
          ValidIndex(record.voicesLang) ? kLocales[record.voicesLang].folder : "");
      record.voicesLang = GetFirstAvailable(true);
    }
    // With no full language installed there is no language to borrow from: the half language
    // keeps its own voices folder.
    if (record.voicesLang == kNone)
      Trace(
          "** WARNING: CLocale::Initialize() : aucune locale compl\xE8te pour les voix de "
          "half-loc '%s' => voix de la locale elle-m\xEAme...\n",
          kLocales[i].folder);
  }
  return true;
}

bool CLocale::LoadConfig(const char* localeBase, uint32_t index) {
  VX_ASSERT(localeBase != nullptr && index < uint32_t(kCount));
  if (!localeBase || index >= uint32_t(kCount)) return true;
  LocaleRecord& record = records[index];
  // Must come before the reads below, which take their file from this path.
  LocaleIniPath = CFile::GetRoot(0) + LocaleFolder(localeBase, int32_t(index), "locale.ini");

  record.half = ReadUpper("Language", "Type", "full") == "HALF";
  bool ownVoices = false;
  if (!record.half) {
    record.hasVoices = FolderExists(LocaleFolder(localeBase, int32_t(index), "Voices\\"));
    ownVoices = record.hasVoices;
  }
  if (!ownVoices) {
    // A half language is never marked as having voices, so the second pass in Initialize refuses
    // it as a lender.
    record.hasVoices = false;
    // The value arrives upper-cased, so FRENCH has to match the folder french; FindByFolder
    // ignores case. An unknown name ends like DEFAULT, with kNone, which Initialize then resolves
    // for half languages.
    CStrn voices = ReadUpper("Language", "VoicesLang", "default");
    if (voices == "DEFAULT") {
      record.voicesLang = kNone;
    } else if (int32_t found = 0; FindByFolder(voices, found)) {
      record.voicesLang = found;
    } else {
      Trace("** WARNING: CLocale::LoadConfig(%u) : langue des voix half-loc '%s' inconnue...\n",
            index, voices.GetBuffer());
      record.voicesLang = kNone;
    }
  }
  record.rtlReading = ReadUpper("Language", "RTLReading", "false") == "TRUE";
  record.rtlTrackBar = ReadUpper("Language", "RTLTrackBar", "false") == "TRUE";

  ReadFont(record.fonts[0], "DocDBName", "DocDBSize800", "DocDBSize640");
  ReadFont(record.fonts[1], "GameDBName", "GameDBSize800", "GameDBSize640");
  // The slot number is what GetFont takes; reading slot 3 before slot 2 has no effect on the
  // result.
  ReadFont(record.fonts[3], "SubTitlesName", "SubTitlesSize");
  ReadFont(record.fonts[2], "InterfName", "InterfSize");
  ReadFont(record.fonts[4], "MovieName", "MovieSize800", "MovieSize640");
  record.loaded = true;
  return true;
}

// Table order decides: if only a half french and a full german are loaded, fullOnly gives 2 and
// otherwise 1. kNone means that nothing qualifies.
int32_t CLocale::GetFirstAvailable(bool fullOnly) {
  for (int32_t i = 0; i < kCount; ++i)
    if (records[i].loaded && !(fullOnly && records[i].half)) return i;
  return kNone;
}

// index is written only on a match, so the caller's value survives a failure.
bool CLocale::FindByFolder(const char* name, int32_t& index) {
  if (!name) return false;
  for (int32_t i = 0; i < kCount; ++i) {
    if (platform::EqualNoCase(name, kLocales[i].folder)) {
      index = i;
      return true;
    }
  }
  return false;
}

// Replaces result whatever the outcome and passes on what IniReadString returned; a value has to
// fit the 1024-character buffer.
bool CLocale::ReadString(const char* section, const char* key, CStrn& result,
                         const char* defaultText) {
  char buffer[kReadBuffer];
  bool ok = IniReadString(LocaleIniPath, section, key, buffer, kReadBuffer, defaultText);
  result = buffer;
  return ok;
}

int CLocale::ReadInt(const char* section, const char* key, int defaultValue) {
  return IniReadInt(LocaleIniPath, section, key, defaultValue);
}

// A bad index gives an empty name, unlike the record getters, which then answer for entry 0.
CStrn CLocale::GetFolder(int32_t index) {
  VX_ASSERT(index != kNone);
  VX_ASSERT(ValidIndex(index));
  return ValidIndex(index) ? CStrn(kLocales[index].folder) : CStrn();
}

CStrn CLocale::GetFolderName() { return GetFolder(CurrentLocale); }

const char16_t* CLocale::GetDisplayName(int32_t index) {
  VX_ASSERT(index != kNone);
  VX_ASSERT(ValidIndex(index));
  return ValidIndex(index) ? kLocales[index].displayName : u"";
}

bool CLocale::IsRTLReading(int32_t index) { return Record(index).rtlReading; }
bool CLocale::IsRTLTrackBar(int32_t index) { return Record(index).rtlTrackBar; }
bool CLocale::IsHalf(int32_t index) { return Record(index).half; }
bool CLocale::IsLoaded(int32_t index) { return Record(index).loaded; }
bool CLocale::HasVoices(int32_t index) { return Record(index).hasVoices; }
int32_t CLocale::GetVoicesLang(int32_t index) { return Record(index).voicesLang; }

const LocaleFont& CLocale::GetFont(int32_t index, int32_t font) {
  VX_ASSERT(font >= 0 && font < 5);
  return Record(index).fonts[font >= 0 && font < 5 ? font : 0];
}

// Gives the language whose voices to use. Half french with voicesLang 2 gives 2; a full language,
// or a half one left with kNone, gives its own index. A bad index is treated as 0.
int32_t CLocale::GetVoicesLocale(int32_t index) {
  const LocaleRecord& record = Record(index);
  if (record.half && ValidIndex(record.voicesLang)) return record.voicesLang;
  return ValidIndex(index) ? index : 0;
}
