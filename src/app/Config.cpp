/*
 * Holds the program's settings as static values and moves them between the configuration file, the
 * registry and memory. LoadConfig reads the file once into the static fields, passes the sound
 * values on and picks the language; the small Read functions go back to the file at each call. The
 * path and font getters combine these fields with the current language. The install path and the
 * configuration folder must be set before anything is read, because the file's name is built from
 * them each time.
 */
#include "app/Config.h"

#include <cstring>

#include "app/AppSound.h"
#include "app/Locale.h"
#include "common/File.h"
#include "common/Log.h"
#include "common/Node.h"
#include "common/System.h"

CStrn CConfig::InstallPath;
CStrn CConfig::DiscPath;
CStrn CConfig::DataPaths[CConfig::PATH_COUNT];
// A reference, not a copy: writing either name changes the other, and clearing all of DataPaths
// clears the configuration folder too.
CStrn& CConfig::ConfigFolder = CConfig::DataPaths[CConfig::PATH_SYSTEM];
int32_t CConfig::InstallType = CConfig::INSTALL_FLAT;
uint8_t CConfig::UseArchives = 0;

CStrn CConfig::ScriptAutomate;
CStrn CConfig::LogFileName;
int32_t CConfig::TracesFiles = 0;
CStrn CConfig::DisplayDriver;
bool CConfig::FullScreen = true;
int32_t CConfig::Width = 640;
int32_t CConfig::Height = 480;
int32_t CConfig::Shadow = 1;
int32_t CConfig::ShadowSize = 256;
bool CConfig::SubTitles = true;
bool CConfig::PartialBlit = false;
bool CConfig::LightSoft = false;
CStrn CConfig::SoundDriver;
int32_t CConfig::VolumeGeneral = 100;
int32_t CConfig::VolumeVoices = 100;
int32_t CConfig::VolumeMusic = 100;
int32_t CConfig::VolumeEffects = 100;
bool CConfig::ReverseStereo = false;
bool CConfig::Escroc = false;
CFontRecord CConfig::Fonts[CConfig::FONT_COUNT];
int32_t CConfig::LocalePreset = -1;
int32_t CConfig::CurrentUser = 1;

namespace {

// Told of each profile read before the file or registry is consulted, so a read that falls back to
// its default is reported as well. Writes are not reported.
CConfig::ReadObserver readObserver;

void Observe(const char* section, const char* key, bool registry) {
  if (readObserver) readObserver(section, key, registry);
}

// Room for 1023 characters and the terminator.
constexpr uint32_t kStrnBuffer = 1024;
constexpr uint32_t kPathBuffer = 512;  // [Paths] and [Files] values: up to 511 characters

// The [Paths] keys in reading order, with their slots (slot 6, the configuration folder, is not
// read from the file).
struct PathKey {
  const char* key;
  int32_t slot;
};
constexpr PathKey kPathKeys[] = {
    {"Modules Decor", CConfig::PATH_MODULES_DECOR},
    {"Script Decor", CConfig::PATH_SCRIPT_DECOR},
    {"Objets", CConfig::PATH_OBJETS},
    {"Scenario", CConfig::PATH_SCENARIO},
    {"Warps", CConfig::PATH_WARPS},
    {"Sound", CConfig::PATH_SOUND},
    {"Locale", CConfig::PATH_LOCALE},
    {"Interface", CConfig::PATH_INTERFACE},
    {"Movies", CConfig::PATH_MOVIES},
    {"Screens", CConfig::PATH_SCREENS},
    {"Archive", CConfig::PATH_ARCHIVE},
    {"BaseJeu", CConfig::PATH_BASEJEU},
};

// The [Fonts] keys record by record: name, size at 640, size at 800 (null: one size only).
struct FontKeys {
  const char* name;
  const char* size640;
  const char* size800;
};
constexpr FontKeys kFontKeys[CConfig::FONT_COUNT] = {
    {"DocDBName", "DocDBSize640", "DocDBSize800"}, {"GameDBName", "GameDBSize640", "GameDBSize800"},
    {"InterfName", "InterfSize", nullptr},         {"SubTitlesName", "SubTitlesSize", nullptr},
    {"MovieName", "MovieSize640", "MovieSize800"},
};

int ReadInt(const char* section, const char* key, int defaultValue) {
  return CConfig::GetProfileInt(section, key, defaultValue, false);
}

CStrn ReadStrn(const char* section, const char* key, const char* defaultText) {
  CStrn value;
  CConfig::GetProfileStrn(section, key, value, defaultText, false);
  return value;
}

CStrn ReadPath(const char* section, const char* key) {
  char buffer[kPathBuffer];
  CConfig::GetProfileString(section, key, buffer, kPathBuffer, "", false);
  return CStrn(buffer);
}

// The trace file lies in the "System" folder under the game's current folder, wherever the
// installation is: the data roots are set aside while it is opened, so the name is taken from
// the current folder.
void OpenTraceInCurrentFolder(const CStrn& logFileName) {
  // The first Splice empties the global list into the local one and the second gives it back.
  // Nothing may leave the function between them, or later file searches would run without their
  // data roots.
  CNodeList roots;
  roots.Splice(&CFile::GetRootList());
  OpenTraceFile(CStrn("System\\") + logFileName);
  CFile::GetRootList().Splice(&roots);
}

}  // namespace

bool AddTrailingBackslash(const char* text, CStrn& result) {
  result = text;
  // An empty text stays empty; otherwise an unset folder would turn into "\", the root of the
  // drive. "Movies" becomes "Movies\", and "Movies\" stays as it is. The emptiness test must come
  // first, since the last character is read at length - 1.
  if (!result.IsEmpty() && result.GetAt(result.GetLength() - 1) != '\\') result += '\\';
  return true;
}

bool CConfig::GetConfigFileName(CStrn& name) {
  CStrn folder;
  AddTrailingBackslash(ConfigFolder, folder);
  // InstallPath is joined as it stands, so it has to end with its own backslash; only the folder
  // gets one added. "C:\Game\" and "System" give "C:\Game\System\" followed by the file name.
  name = InstallPath + folder + kConfigFile;
  Trace("Load Config : %s\n", name.GetBuffer());
  return true;
}

int CConfig::GetProfileInt(const char* section, const char* key, int defaultValue,
                           bool fromRegistry) {
  Observe(section, key, fromRegistry);
  if (fromRegistry) return RegReadInt(kCompany, kProduct, section, key, defaultValue);
  CStrn file;
  if (!GetConfigFileName(file)) return defaultValue;
  return IniReadInt(file, section, key, defaultValue);
}

bool CConfig::GetProfileString(const char* section, const char* key, char* buffer, uint32_t size,
                               const char* defaultText, bool fromRegistry) {
  Observe(section, key, fromRegistry);
  if (fromRegistry)
    return RegReadString(kCompany, kProduct, section, key, buffer, size, defaultText);
  CStrn file;
  if (!GetConfigFileName(file)) return false;
  return IniReadString(file, section, key, buffer, size, defaultText);
}

void CConfig::GetProfileStrn(const char* section, const char* key, CStrn& result,
                             const char* defaultText, bool fromRegistry) {
  char buffer[kStrnBuffer];
  GetProfileString(section, key, buffer, kStrnBuffer, defaultText, fromRegistry);
  result = buffer;
}

bool CConfig::WriteProfileInt(const char* section, const char* key, int value, bool toRegistry) {
  if (toRegistry) return RegWriteInt(kCompany, kProduct, section, key, value);
  CStrn file;
  if (!GetConfigFileName(file)) return false;
  return IniWriteInt(file, section, key, value);
}

bool CConfig::WriteProfileString(const char* section, const char* key, const char* text,
                                 bool toRegistry) {
  if (toRegistry) return RegWriteString(kCompany, kProduct, section, key, text);
  CStrn file;
  if (!GetConfigFileName(file)) return false;
  // A null text is stored in the file as an empty value.
  return IniWriteString(file, section, key, text ? text : "");
}

// Case does not matter: "Dvd" is compared as "DVD". An empty or unknown word counts as a flat
// installation.
int32_t CConfig::ParseInstallType(const char* text) {
  CStrn upper = text;
  upper.MakeUpper();
  if (upper == "FLAT") return INSTALL_FLAT;
  if (upper == "CD") return INSTALL_CD;
  if (upper == "DVD") return INSTALL_DVD;
  if (upper == "VOLATILE") return INSTALL_VOLATILE;
  return INSTALL_FLAT;
}

// The order matters in places: the paths come first because the language needs its folder, and the
// trace file is opened early so that the later steps are traced in it. Each value has its own
// default for a missing key, separate from those in Reset, so a changed default belongs in both.
void CConfig::LoadConfig() {
  // The configuration folder is not among these keys, so the file being read stays the same
  // throughout the loop.
  for (const PathKey& path : kPathKeys) DataPaths[path.slot] = ReadPath("Paths", path.key);
  ScriptAutomate = ReadPath("Files", "Script Automate");

  LogFileName = ReadStrn("Debug", "LogFileName", "wendrik.log");
  TracesFiles = ReadInt("Debug", "TracesFiles", 0);
  // Only the value 1 opens the file; any other number leaves it closed.
  if (TracesFiles == 1) OpenTraceInCurrentFolder(LogFileName);

  DisplayDriver = ReadStrn("Display", "display drv", "display");
  SoundDriver = ReadStrn("Sound", "sound drv", "");
  FullScreen = ReadInt("Display", "FullScreen", 1) != 0;
  Width = ReadInt("Display", "Width", 640);
  Height = ReadInt("Display", "Height", 480);
  Shadow = ReadInt("Display", "Shadow", 1);
  ShadowSize = ReadInt("Display", "ShadowSize", 256);
  SubTitles = ReadInt("Display", "Sous Titres", 1) != 0;
  PartialBlit = ReadInt("Display", "Blit partiel", 0) != 0;
  VolumeGeneral = ReadInt("Sound", "General", 100);
  VolumeVoices = ReadInt("Sound", "Voices", 100);
  VolumeMusic = ReadInt("Sound", "Musique", 100);
  VolumeEffects = ReadInt("Sound", "Bruitage", 100);
  ReverseStereo = ReadInt("Sound", "Inversion", 0) != 0;
  // Has to follow the five [Sound] reads above, because it copies their values and keeps no link
  // to the fields.
  ApplySoundSettings();
  Escroc = ReadInt("Options", "Escroc", 0) != 0;
  LightSoft = ReadInt("Display", "LightSoft", 0) != 0;

  for (int32_t i = 0; i < FONT_COUNT; ++i) {
    const FontKeys& keys = kFontKeys[i];
    Fonts[i].name = ReadStrn("Fonts", keys.name, "arial");
    Fonts[i].size640 = ReadInt("Fonts", keys.size640, 18);
    // A font with one size only gets 0 here, without a read.
    Fonts[i].size800 = keys.size800 ? ReadInt("Fonts", keys.size800, 18) : 0;
  }

  InstallType = ParseInstallType(ReadStrn("Install", "Type", "flat"));
  // Only 1 switches this on, so 2 counts as off; the switches tested with != 0 would take 2 as on.
  UseArchives = ReadInt("Install", "UseBIF", 0) == 1;

  CStrn localeBase;
  AddTrailingBackslash(DataPaths[PATH_LOCALE], localeBase);
  CLocale::Initialize(localeBase);
  // Needs the languages initialised just above, since a preset is accepted only if its language is
  // loaded.
  SelectCurrentLocale();

  CurrentUser = ReadInt("Current profile", "user", 1);
}

void CConfig::SelectCurrentLocale() {
  ReadLocaleType();
  LocalePreset = ReadInt("Locale", "Preset", -1);
  Trace("GetProfileNum (Locale, Preset, -1); %d \n", LocalePreset);
  // The range is tested before IsLoaded is asked, so -1, the default for a missing key, goes
  // straight to the default language. A rejected preset stays in LocalePreset; CurrentLocale is
  // the one in use.
  if (LocalePreset >= 0 && LocalePreset < CLocale::kCount && CLocale::IsLoaded(LocalePreset)) {
    CurrentLocale = LocalePreset;
    Trace("INFO: CApp::LoadConfig() : s\xE9lection locale #%u (%s)...\n", unsigned(CurrentLocale),
          CLocale::GetFolder(CurrentLocale).GetBuffer());
    return;
  }
  GetDefaultLocale();
}

void CConfig::GetDefaultLocale() {
  int32_t index = CLocale::GetFirstAvailable(false);
  Trace("CLocale::LANGID id %d \n", index);
  if (index == CLocale::kNone) {
    Trace(
        "** WARNING: \xE9"
        "chec GetDefaultLocale() : aucune locale install\xE9"
        "e => s\xE9lection locale ENGLISH...\n");
    // Index 0 is chosen even though no language is loaded, so CurrentLocale is still a usable
    // index; GetFontSizes then falls back to the [Fonts] values.
    CurrentLocale = 0;
    return;
  }
  Trace("INFO: CApp::GetDefaultLocale() : s\xE9lection locale #%u (%s)...\n", unsigned(index),
        CLocale::GetFolder(index).GetBuffer());
  CurrentLocale = index;
}

void CConfig::GetFontSizes(int32_t index, CStrn& name, int32_t& size640, int32_t& size800) {
  VX_ASSERT(index >= 0 && index < FONT_COUNT);
  // Where the assertion lets execution go on, a bad index is served as font 0 instead of reading
  // outside the arrays.
  if (index < 0 || index >= FONT_COUNT) index = 0;
  // The name and both sizes come from the same source, either the language or the [Fonts] section;
  // they are never mixed.
  const LocaleFont& font = CLocale::GetFont(CurrentLocale, index);
  // A language that was never read (no locale installed) defines no font either.
  if (font.name == kUndefinedFont || font.name.IsEmpty()) {
    name = Fonts[index].name;
    size640 = Fonts[index].size640;
    size800 = Fonts[index].size800;
  } else {
    name = font.name;
    size640 = font.size640;
    size800 = font.size800;
  }
}

void CConfig::GetFont(int32_t index, CStrn& name, int32_t& size) {
  VX_ASSERT(index >= 0 && index < FONT_COUNT);
  int32_t size800 = 0;
  // Callers of this form get the size for 640 only; the one for 800 is dropped.
  GetFontSizes(index, name, size, size800);
}

CStrn CConfig::GetDataPath(int32_t n) {
  VX_ASSERT(n >= 0 && n < PATH_COUNT);
  CStrn path;
  // An index out of range, like an unset folder, yields an empty path with no backslash.
  if (n >= 0 && n < PATH_COUNT) AddTrailingBackslash(DataPaths[n], path);
  return path;
}

CStrn CConfig::GetLocalePath() {
  // With "Locale" as the data path and "English" as the language's folder, this gives
  // "Locale\English\". InstallPath is not added.
  return GetDataPath(PATH_LOCALE) + CLocale::GetFolderName() + "\\";
}

CStrn CConfig::GetCatalogPath() { return GetLocalePath() + "Catalogs\\"; }

CStrn CConfig::GetVoicesPath() {
  // A language may use the voices of another. If language 3 names language 0, the path leads to
  // the folder of 0, while the catalogs still come from that of 3.
  int32_t voices = CLocale::GetVoicesLocale(CurrentLocale);
  if (voices != CurrentLocale)
    return GetDataPath(PATH_LOCALE) + CLocale::GetFolder(voices) + "\\Voices\\";
  return GetLocalePath() + "Voices\\";
}

CStrn CConfig::GetMoviesPath() { return GetDataPath(PATH_MOVIES); }

// This and the readers below ask the file at each call and keep nothing in memory, so a value
// written meanwhile is seen at the next call.
bool CConfig::ReadAccueil() { return ReadInt("Debug", "Accueil", 0) == 1; }
bool CConfig::ReadSoftBilinear() { return ReadInt("Display", "Soft Bilinear", 0) == 1; }
int CConfig::ReadMoviesVolume() { return ReadInt("Sound", "Movies", 100); }
int CConfig::ReadRolloff() { return ReadInt("Sound", "Rolloff", 10); }
int CConfig::ReadMaxDist() { return ReadInt("Sound", "MaxDist", 3000); }
int CConfig::ReadMinDist() { return ReadInt("Sound", "MinDist", 300); }
bool CConfig::ReadDisplaySize800() { return ReadInt("Options", "display size", 0) == 1; }
// The default is 1, so a missing key means on, and any number other than 1 means off.
bool CConfig::ReadDisplayAccel() { return ReadInt("Options", "display accel", 1) == 1; }
bool CConfig::ReadWarpCache() { return ReadInt("Options", "warp cache", 1) == 1; }
bool CConfig::ReadFastVoices() { return ReadInt("Options", "FastVoices", 0) == 1; }
bool CConfig::ReadVoicesInstalled() { return ReadInt("Current profile", "FVInstalled", 0) != 0; }
CStrn CConfig::ReadLocaleType() { return ReadStrn("Locale", "Type", "mono"); }

void CConfig::StoreCurrentUser(int32_t user) {
  // Memory is updated first and the results of both writes are ignored, so the new user holds for
  // this run even if neither could be stored.
  CurrentUser = user;
  // The file is what start-up reads back; the registry keeps a copy for other tools.
  WriteProfileInt("Current profile", "user", user, false);
  WriteProfileInt("Current profile", "user", user, true);
}

void CConfig::MarkVoicesInstalled() {
  // No field keeps this mark; ReadVoicesInstalled finds it in the file at its next call.
  WriteProfileInt("Current profile", "FVInstalled", 1, false);
  WriteProfileInt("Current profile", "FVInstalled", 1, true);
}

void CConfig::SetReadObserver(ReadObserver observer) { readObserver = std::move(observer); }

// Brings the fields back to their defaults without touching the file or the registry. It also runs
// once at start-up, after the initial values at the top have been set, so its own values are the
// ones that last.
void CConfig::Reset() {
  InstallPath = "";
  DiscPath = "";
  for (CStrn& path : DataPaths) path = "";
  // Must come after the loop: the folder is one of the DataPaths just cleared, and set earlier it
  // would be emptied again.
  ConfigFolder = "System";
  InstallType = INSTALL_FLAT;
  UseArchives = 0;
  ScriptAutomate = "";
  LogFileName = "wendrik.log";
  TracesFiles = 0;
  DisplayDriver = "display";
  FullScreen = true;
  Width = 640;
  Height = 480;
  Shadow = 1;
  ShadowSize = 256;
  SubTitles = true;
  PartialBlit = false;
  LightSoft = false;
  SoundDriver = "";
  VolumeGeneral = VolumeVoices = VolumeMusic = VolumeEffects = 100;
  ReverseStereo = false;
  // Passes the restored volumes on; without it the sound module would keep those of the last load.
  ApplySoundSettings();
  Escroc = false;
  for (int32_t i = 0; i < FONT_COUNT; ++i) {
    Fonts[i].name = "arial";
    Fonts[i].size640 = 18;
    Fonts[i].size800 = kFontKeys[i].size800 ? 18 : 0;
  }
  LocalePreset = -1;
  CurrentUser = 1;
}

namespace {
// The holder starts in its reset state, "System" as configuration folder included.
struct ConfigDefaults {
  // Objects in one source file are constructed in the order they are written, so this one has to
  // stay below all the fields. Placed higher, it would assign to strings whose constructors had
  // yet to run.
  ConfigDefaults() { CConfig::Reset(); }
} configDefaults;
}  // namespace
