#pragma once
// The game's settings: the ini file WENDRIK.INI in the configuration folder under the
// installation folder, read once at start-up into the static state below; a few values are read
// again when they are needed. Two values (the current user and the "voices copied" flag) are also
// mirrored in the registry under software\Vexa\Demo_Wendrik\<section>, but always read back from
// the file, so the one store that counts is the file.
//
// Every member is static. The application shell reaches them as its own statics by deriving
// from this holder (class CApp : public CConfig), so CApp::GetProfileInt, CApp::InstallPath and
// the rest keep their names.
#include <cstdint>
#include <functional>

#include "common/Strn.h"

// Copies the text and appends a backslash when the last character is not one. An empty text
// stays empty: an unset data folder means the data root itself, never the drive's root.
bool AddTrailingBackslash(const char* text, CStrn& result);

// One font of the font table: name and point sizes at 640 x 480 and at 800 x 600.
struct CFontRecord {
  CStrn name;
  int32_t size640 = 0;
  int32_t size800 = 0;
};

class CConfig {
 public:
  // Install types ([Install] Type).
  enum : int32_t { INSTALL_FLAT = 0, INSTALL_CD = 1, INSTALL_DVD = 2, INSTALL_VOLATILE = 3 };
  // Slots of the data-folder table, one per [Paths] key; slot 6 is the configuration folder.
  enum : int32_t {
    PATH_MODULES_DECOR = 0,
    PATH_SCRIPT_DECOR = 1,
    PATH_OBJETS = 2,
    PATH_SCENARIO = 3,
    PATH_WARPS = 4,
    PATH_SOUND = 5,
    PATH_SYSTEM = 6,
    PATH_LOCALE = 7,
    PATH_INTERFACE = 8,
    PATH_SCREENS = 9,
    PATH_MOVIES = 10,
    PATH_ARCHIVE = 11,
    PATH_BASEJEU = 12,
    PATH_COUNT = 15
  };
  // The font table: document database, game database, interface, subtitles, movies.
  enum : int32_t {
    FONT_DOCDB = 0,
    FONT_GAMEDB = 1,
    FONT_INTERF = 2,
    FONT_SUBTITLES = 3,
    FONT_MOVIE = 4,
    FONT_COUNT = 5
  };

  // InstallPath + ConfigFolder + "\WENDRIK.INI"; traces "Load Config : <name>" each time.
  static bool GetConfigFileName(CStrn& name);
  // From the registry (fromRegistry) or the file; the default when neither has the value.
  static int GetProfileInt(const char* section, const char* key, int defaultValue,
                           bool fromRegistry);
  static bool GetProfileString(const char* section, const char* key, char* buffer, uint32_t size,
                               const char* defaultText, bool fromRegistry);
  // Through a 1024-byte buffer: at most 1023 characters.
  static void GetProfileStrn(const char* section, const char* key, CStrn& result,
                             const char* defaultText, bool fromRegistry);
  static bool WriteProfileInt(const char* section, const char* key, int value, bool toRegistry);
  static bool WriteProfileString(const char* section, const char* key, const char* text,
                                 bool toRegistry);

  // Reads the whole file into the static state, in its fixed order, selects the current locale
  // and reads the current user.
  static void LoadConfig();
  // "FLAT", "CD", "DVD", "VOLATILE" compared in upper case; any other text is FLAT.
  static int32_t ParseInstallType(const char* text);
  // The current locale by [Locale] Preset, else the first installed locale (GetDefaultLocale).
  static void SelectCurrentLocale();
  static void GetDefaultLocale();

  // Font index (0 to 4) of the current locale, or of the file when the locale's name is
  // "_UNDEF_". Any other index is an assertion failure.
  static void GetFont(int32_t index, CStrn& name, int32_t& size);
  static void GetFontSizes(int32_t index, CStrn& name, int32_t& size640, int32_t& size800);

  // Data folder n (0 to 14) with a trailing backslash; any other n is an assertion failure.
  static CStrn GetDataPath(int32_t n);
  static CStrn GetLocalePath();   // [Paths] Locale\<current locale's folder>\ .
  static CStrn GetCatalogPath();  // GetLocalePath() + "Catalogs\"
  static CStrn GetVoicesPath();   // the voices folder of the current locale (see Locale.h)
  static CStrn GetMoviesPath();   // [Paths] Movies with a trailing backslash

  // Values read when they are needed rather than at start-up (from the file).
  static bool ReadAccueil();          // [Debug] Accueil = 1: the home screen before each game
  static bool ReadSoftBilinear();     // [Display] Soft Bilinear = 1
  static int ReadMoviesVolume();      // [Sound] Movies
  static int ReadRolloff();           // [Sound] Rolloff (x 0.1)
  static int ReadMaxDist();           // [Sound] MaxDist (x 0.01)
  static int ReadMinDist();           // [Sound] MinDist (x 0.01)
  static bool ReadDisplaySize800();   // [Options] display size = 1: 800 x 600
  static bool ReadDisplayAccel();     // [Options] display accel = 1
  static bool ReadWarpCache();        // [Options] warp cache = 1
  static bool ReadFastVoices();       // [Options] FastVoices = 1
  static bool ReadVoicesInstalled();  // [Current profile] FVInstalled not 0
  static CStrn ReadLocaleType();      // [Locale] Type (not used beyond the read)

  // The current user: kept, written to the file and mirrored in the registry.
  static void StoreCurrentUser(int32_t user);
  // The voices were copied to the disk: [Current profile] FVInstalled = 1, file and registry.
  static void MarkVoicesInstalled();

  // Back to the state before any configuration was read.
  static void Reset();
  // Called with every section and key read, in order (tests and diagnostics); empty: none.
  using ReadObserver = std::function<void(const char* section, const char* key, bool registry)>;
  static void SetReadObserver(ReadObserver observer);

  // Where the game is and where its data are (upper case, trailing backslash).
  static CStrn InstallPath;
  static CStrn DiscPath;
  static CStrn DataPaths[PATH_COUNT];
  static CStrn& ConfigFolder;  // DataPaths[PATH_SYSTEM], "System"
  static int32_t InstallType;
  static uint8_t UseArchives;

  // [Files], [Debug]
  static CStrn ScriptAutomate;
  static CStrn LogFileName;
  static int32_t TracesFiles;
  // [Display]
  static CStrn DisplayDriver;
  static bool FullScreen;
  static int32_t Width;
  static int32_t Height;
  static int32_t Shadow;
  static int32_t ShadowSize;
  static bool SubTitles;
  static bool PartialBlit;
  static bool LightSoft;
  // [Sound]
  static CStrn SoundDriver;
  static int32_t VolumeGeneral;
  static int32_t VolumeVoices;
  static int32_t VolumeMusic;
  static int32_t VolumeEffects;
  static bool ReverseStereo;
  // [Options]
  static bool Escroc;
  // [Fonts]
  static CFontRecord Fonts[FONT_COUNT];
  // [Locale] Preset as read; [Current profile] user.
  static int32_t LocalePreset;
  static int32_t CurrentUser;

  // The registry keys of the mirrored values.
  static constexpr const char* kCompany = "Vexa";
  static constexpr const char* kProduct = "Demo_Wendrik";
  static constexpr const char* kConfigFile = "WENDRIK.INI";
  static constexpr const char* kUndefinedFont = "_UNDEF_";
};
