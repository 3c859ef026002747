#pragma once
// CLocale: the fifteen languages the game can run in, which of them are installed (their
// catalog folder exists on a data channel), the settings of each ("locale.ini") and the voices a
// text-only ("half") language borrows. All state is static and filled once at start-up.
//
// Folders, with base = the [Paths] Locale folder with its trailing backslash:
//   base<folder>\Catalogs\    texts; its presence makes the language installed
//   base<folder>\Voices\      voices
//   <root 0>base<folder>\locale.ini   settings, on disk
#include <cstdint>

#include "common/Strn.h"

// A font of a language; "_UNDEF_" as name means: the main configuration's font.
struct LocaleFont {
  CStrn name;
  int32_t size640 = 0;
  int32_t size800 = 0;
};

struct LocaleRecord {
  const char16_t* displayName = nullptr;
  const char* folder = nullptr;
  bool rtlReading = false;
  bool rtlTrackBar = false;
  bool half = false;
  bool loaded = false;
  bool hasVoices = false;
  int32_t voicesLang = 0;  // the language whose voices a half language uses; 16 = default
  LocaleFont fonts[5];     // document database, game database, interface, subtitles, movies
};

// The current language, 1 until the configuration selects one.
extern int32_t CurrentLocale;

class CLocale {
 public:
  static constexpr int32_t kCount = 15;
  static constexpr int32_t kNone = 16;  // no language; never a valid index

  // Detects and reads every language; always true.
  static bool Initialize(const char* localeBase);
  // Reads one language's "locale.ini" into its record and marks it loaded; always true.
  static bool LoadConfig(const char* localeBase, uint32_t index);
  // The first loaded language in table order (not half when fullOnly); kNone when none.
  static int32_t GetFirstAvailable(bool fullOnly);
  // The first language whose folder name equals name without regard to case.
  static bool FindByFolder(const char* name, int32_t& index);
  // Reads of the "locale.ini" at LocaleIniPath.
  static bool ReadString(const char* section, const char* key, CStrn& result,
                         const char* defaultText);
  static int ReadInt(const char* section, const char* key, int defaultValue);

  static CStrn GetFolder(int32_t index);
  static CStrn GetFolderName();  // of CurrentLocale
  // Every accessor asserts a valid index (0 to 14).
  static const char16_t* GetDisplayName(int32_t index);
  static bool IsRTLReading(int32_t index);
  static bool IsRTLTrackBar(int32_t index);
  static bool IsHalf(int32_t index);
  static bool IsLoaded(int32_t index);
  static bool HasVoices(int32_t index);
  static int32_t GetVoicesLang(int32_t index);
  static const LocaleFont& GetFont(int32_t index, int32_t font);
  // The language whose voices folder the given language uses: its voices language for a half
  // language that has one, else itself.
  static int32_t GetVoicesLocale(int32_t index);

  // Every record empty, CurrentLocale 1 (the state at program start).
  static void Reset();

  static CStrn LocaleIniPath;

 private:
  static bool FolderExists(const CStrn& folder);
  static const LocaleRecord& Record(int32_t index);
};
