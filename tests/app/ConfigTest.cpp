/*
 * Tests how the game's settings are loaded, looked up and stored: defaults, read order, traces,
 * paths, fonts, and writes to the overlay or the registry. A test installs a settings file through
 * the fixture, calls LoadConfig, then checks the static fields it fills in one go and the getters
 * that read a key on demand. The file and the locale folders have to be in place before
 * LoadConfig, because locale detection runs inside it. These settings are shared static state, so
 * the fixture's resets keep one test's values out of the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ConfigFixture.h"
#include "TestSupport.h"
#include "common/System.h"

namespace {

// The full game-side name that a file access writes to the trace. Its folder is the InstallPath
// set by the fixture, so the two must change together.
const char* const kIniName = "C:\\GAME\\System\\WENDRIK.INI";

using KeyList = std::vector<std::pair<std::string, std::string>>;

// Every key start-up reads, in its order.
const KeyList kLoadOrder = {
    {"Paths", "Modules Decor"},   {"Paths", "Script Decor"},  {"Paths", "Objets"},
    {"Paths", "Scenario"},        {"Paths", "Warps"},         {"Paths", "Sound"},
    {"Paths", "Locale"},          {"Paths", "Interface"},     {"Paths", "Movies"},
    {"Paths", "Screens"},         {"Paths", "Archive"},       {"Paths", "BaseJeu"},
    {"Files", "Script Automate"}, {"Debug", "LogFileName"},   {"Debug", "TracesFiles"},
    {"Display", "display drv"},   {"Sound", "sound drv"},     {"Display", "FullScreen"},
    {"Display", "Width"},         {"Display", "Height"},      {"Display", "Shadow"},
    {"Display", "ShadowSize"},    {"Display", "Sous Titres"}, {"Display", "Blit partiel"},
    {"Sound", "General"},         {"Sound", "Voices"},        {"Sound", "Musique"},
    {"Sound", "Bruitage"},        {"Sound", "Inversion"},     {"Options", "Escroc"},
    {"Display", "LightSoft"},     {"Fonts", "DocDBName"},     {"Fonts", "DocDBSize640"},
    {"Fonts", "DocDBSize800"},    {"Fonts", "GameDBName"},    {"Fonts", "GameDBSize640"},
    {"Fonts", "GameDBSize800"},   {"Fonts", "InterfName"},    {"Fonts", "InterfSize"},
    {"Fonts", "SubTitlesName"},   {"Fonts", "SubTitlesSize"}, {"Fonts", "MovieName"},
    {"Fonts", "MovieSize640"},    {"Fonts", "MovieSize800"},  {"Install", "Type"},
    {"Install", "UseBIF"},        {"Locale", "Type"},         {"Locale", "Preset"},
    {"Current profile", "user"},
};

using ConfigTest = ConfigFixture;

TEST_F(ConfigTest, AMissingFileGivesEveryDefault) {
  CConfig::LoadConfig();
  // Twelve of the fifteen slots have a key in kLoadOrder. The System slot has none and holds a
  // fixed name, so it is filled even when no file exists.
  for (int32_t slot = 0; slot < CConfig::PATH_COUNT; ++slot)
    EXPECT_EQ(CConfig::DataPaths[slot], slot == CConfig::PATH_SYSTEM ? "System" : "") << slot;
  EXPECT_EQ(CConfig::ScriptAutomate, "");
  EXPECT_EQ(CConfig::LogFileName, "wendrik.log");
  EXPECT_EQ(CConfig::TracesFiles, 0);
  EXPECT_EQ(CConfig::DisplayDriver, "display");
  EXPECT_EQ(CConfig::SoundDriver, "");
  EXPECT_TRUE(CConfig::FullScreen);
  EXPECT_EQ(CConfig::Width, 640);
  EXPECT_EQ(CConfig::Height, 480);
  EXPECT_EQ(CConfig::Shadow, 1);
  EXPECT_EQ(CConfig::ShadowSize, 256);
  EXPECT_TRUE(CConfig::SubTitles);
  EXPECT_FALSE(CConfig::PartialBlit);
  EXPECT_EQ(CConfig::VolumeGeneral, 100);
  EXPECT_EQ(CConfig::VolumeVoices, 100);
  EXPECT_EQ(CConfig::VolumeMusic, 100);
  EXPECT_EQ(CConfig::VolumeEffects, 100);
  EXPECT_FALSE(CConfig::ReverseStereo);
  EXPECT_FALSE(CConfig::Escroc);
  EXPECT_FALSE(CConfig::LightSoft);
  // By font index. Fonts 2 and 3 have one size key each (InterfSize, SubTitlesSize), so their 800
  // size stays 0 in the table instead of taking the default 18.
  const int32_t sizes800[] = {18, 18, 0, 0, 18};
  for (int32_t i = 0; i < CConfig::FONT_COUNT; ++i) {
    EXPECT_EQ(CConfig::Fonts[i].name, "arial") << i;
    EXPECT_EQ(CConfig::Fonts[i].size640, 18) << i;
    EXPECT_EQ(CConfig::Fonts[i].size800, sizes800[i]) << i;
  }
  EXPECT_EQ(CConfig::InstallType, CConfig::INSTALL_FLAT);
  EXPECT_EQ(CConfig::UseArchives, 0);
  EXPECT_EQ(CConfig::LocalePreset, -1);
  EXPECT_EQ(CurrentLocale, 0);  // nothing installed: English
  EXPECT_EQ(CConfig::CurrentUser, 1);

  // The values read when they are needed.
  EXPECT_FALSE(CConfig::ReadAccueil());
  EXPECT_FALSE(CConfig::ReadSoftBilinear());
  EXPECT_EQ(CConfig::ReadMoviesVolume(), 100);
  EXPECT_EQ(CConfig::ReadRolloff(), 10);
  EXPECT_EQ(CConfig::ReadMaxDist(), 3000);
  EXPECT_EQ(CConfig::ReadMinDist(), 300);
  EXPECT_FALSE(CConfig::ReadDisplaySize800());
  // This getter and the warp cache one default to true, so a missing key leaves them on, unlike
  // the other flags in this group.
  EXPECT_TRUE(CConfig::ReadDisplayAccel());
  EXPECT_TRUE(CConfig::ReadWarpCache());
  EXPECT_FALSE(CConfig::ReadFastVoices());
  EXPECT_FALSE(CConfig::ReadVoicesInstalled());
  EXPECT_EQ(CConfig::ReadLocaleType(), "mono");
}

TEST_F(ConfigTest, EveryKeyIsReadInItsOrderWithItsTraceLines) {
  KeyList seen;
  // The observer keeps a reference to the local list, so no setting may be read between the end of
  // this body and TearDown, which removes the observer first.
  CConfig::SetReadObserver([&](const char* section, const char* key, bool registry) {
    EXPECT_FALSE(registry) << section << " " << key;
    seen.emplace_back(section, key);
  });
  CConfig::LoadConfig();
  EXPECT_EQ(seen, kLoadOrder);

  // Each file access traces the file's name; the locale detection and choice come between.
  std::string load = Line(std::string("Load Config : ") + kIniName + "\n");
  std::string expected;
  // The last three of the 49 keys (Locale Type, Locale Preset, user) are read during or after the
  // locale work, so 46 lines come first. A key added to start-up before those three needs only its
  // entry in kLoadOrder; one added after them changes this split.
  for (size_t i = 0; i < kLoadOrder.size() - 3; ++i) expected += load;
  expected += Line("INFO: CLocale::Initialize()\n");
  // Fifteen empty lines come before the fifteen named ones. They are not interleaved, so the two
  // loops cannot be merged.
  for (int i = 0; i < 15; ++i) expected += Line("\n");
  const char* folders[] = {"english",  "french",  "german",   "italian", "spanish",
                           "dutch",    "swedish", "portugue", "russian", "polish",
                           "hungaria", "czech",   "chinese",  "hebrew",  "US"};
  for (int i = 0; i < 15; ++i)
    expected += Line("INFO: CLocale::Initialize() : init locale #" + std::to_string(i) + " ('" +
                     folders[i] + "') :\n");
  expected += load + load;  // [Locale] Type, Preset
  expected += Line("GetProfileNum (Locale, Preset, -1); -1 \n");
  expected += Line("CLocale::LANGID id 16 \n");
  // The literals are split after \xE9 because a hex escape swallows all the hex digits that follow
  // it, and the c of "chec" and the final e are such digits. In s\xE9lection the next letter is l,
  // so no split is needed.
  expected += Line(
      "** WARNING: \xE9"
      "chec GetDefaultLocale() : aucune locale install\xE9"
      "e => s\xE9lection locale ENGLISH...\n");
  expected += load;  // [Current profile] user
  // The whole text is compared, so one extra, missing or reordered trace line fails the test. No
  // log was asked for (TracesFiles is 0), so the trace stays in the fixture's file.
  EXPECT_EQ(TakeTrace(), expected);
}

TEST_F(ConfigTest, ValuesComeFromTheFile) {
  // Apart from Soft Bilinear, the values chosen give a result different from the default, so a key
  // that is misspelt or not read shows up as a failure.
  WriteIni(
      "[Paths]\r\nObjets=Data\\Objets\r\nLocale=Data\\Locale\\\r\n"
      "[Files]\r\nScript Automate=auto.scr\r\n"
      "[Display]\r\ndisplay drv=Primary\r\nFullScreen=0\r\nWidth=800\r\nHeight=600\r\n"
      "Shadow=2\r\nShadowSize=128\r\nSous Titres=0\r\nBlit partiel=5\r\nLightSoft=1\r\n"
      "Soft Bilinear=2\r\n"
      "[Sound]\r\nsound drv=_none_\r\nGeneral=10\r\nVoices=20\r\nMusique=30\r\nBruitage=40\r\n"
      "Inversion=1\r\nMovies=50\r\nRolloff=7\r\nMaxDist=4000\r\nMinDist=200\r\n"
      "[Options]\r\nEscroc=3\r\ndisplay size=1\r\ndisplay accel=2\r\nwarp cache=0\r\n"
      "FastVoices=1\r\n"
      "[Install]\r\nType=Volatile\r\nUseBIF=1\r\n"
      "[Debug]\r\nAccueil=1\r\n"
      "[Current profile]\r\nuser=4\r\nFVInstalled=2\r\n");
  CConfig::LoadConfig();
  // The table keeps the text as written, with or without the final backslash; it is GetDataPath
  // that adds a missing one.
  EXPECT_EQ(CConfig::DataPaths[CConfig::PATH_OBJETS], "Data\\Objets");
  EXPECT_EQ(CConfig::DataPaths[CConfig::PATH_LOCALE], "Data\\Locale\\");
  EXPECT_EQ(CConfig::ScriptAutomate, "auto.scr");
  EXPECT_EQ(CConfig::DisplayDriver, "Primary");
  EXPECT_FALSE(CConfig::FullScreen);
  EXPECT_EQ(CConfig::Width, 800);
  EXPECT_EQ(CConfig::Height, 600);
  EXPECT_EQ(CConfig::Shadow, 2);
  EXPECT_EQ(CConfig::ShadowSize, 128);
  EXPECT_FALSE(CConfig::SubTitles);
  EXPECT_TRUE(CConfig::PartialBlit);  // a flag: anything but 0
  EXPECT_TRUE(CConfig::LightSoft);
  EXPECT_EQ(CConfig::SoundDriver, "_none_");
  EXPECT_EQ(CConfig::VolumeGeneral, 10);
  EXPECT_EQ(CConfig::VolumeVoices, 20);
  EXPECT_EQ(CConfig::VolumeMusic, 30);
  EXPECT_EQ(CConfig::VolumeEffects, 40);
  EXPECT_TRUE(CConfig::ReverseStereo);
  EXPECT_TRUE(CConfig::Escroc);
  EXPECT_EQ(CConfig::InstallType, CConfig::INSTALL_VOLATILE);
  EXPECT_EQ(CConfig::UseArchives, 1);
  EXPECT_EQ(CConfig::CurrentUser, 4);
  EXPECT_TRUE(CConfig::ReadAccueil());
  EXPECT_FALSE(CConfig::ReadSoftBilinear());  // "= 1" only
  EXPECT_EQ(CConfig::ReadMoviesVolume(), 50);
  EXPECT_EQ(CConfig::ReadRolloff(), 7);
  EXPECT_EQ(CConfig::ReadMaxDist(), 4000);
  EXPECT_EQ(CConfig::ReadMinDist(), 200);
  EXPECT_TRUE(CConfig::ReadDisplaySize800());
  // Here 2 does not count as on, although the default is on, whereas Blit partiel=5 above does.
  // The two kinds of flag must not be swapped.
  EXPECT_FALSE(CConfig::ReadDisplayAccel());
  EXPECT_FALSE(CConfig::ReadWarpCache());
  EXPECT_TRUE(CConfig::ReadFastVoices());
  // FVInstalled=2 counts as installed, so this flag is not limited to the value 1 that
  // MarkVoicesInstalled stores.
  EXPECT_TRUE(CConfig::ReadVoicesInstalled());
}

TEST_F(ConfigTest, InstallTypesAreComparedInUpperCase) {
  const struct {
    const char* text;
    int32_t type;
  } cases[] = {
      {"flat", CConfig::INSTALL_FLAT},
      {"FLAT", CConfig::INSTALL_FLAT},
      {"cd", CConfig::INSTALL_CD},
      {"Cd", CConfig::INSTALL_CD},
      {"dvd", CConfig::INSTALL_DVD},
      {"volatile", CConfig::INSTALL_VOLATILE},
      {"VoLaTiLe", CConfig::INSTALL_VOLATILE},
      {"network", CConfig::INSTALL_FLAT},
      {"", CConfig::INSTALL_FLAT},
      {"cdrom", CConfig::INSTALL_FLAT},
      {"c d", CConfig::INSTALL_FLAT},
  };
  // The whole word has to match once its case is ignored: "Cd" is a disc install, but "cdrom" and
  // "c d" are not. Unknown or empty text falls back to the flat install without an error.
  for (const auto& c : cases) EXPECT_EQ(CConfig::ParseInstallType(c.text), c.type) << c.text;

  WriteIni("[Install]\r\nType=cd\r\n");
  CConfig::LoadConfig();
  EXPECT_EQ(CConfig::InstallType, CConfig::INSTALL_CD);
  // There is no reset before this second load, so the unknown type has to replace the INSTALL_CD
  // left by the first one. A load that kept old values on bad input would fail here.
  WriteIni("[Install]\r\nType=harddisk\r\nUseBIF=2\r\n");
  CConfig::LoadConfig();
  EXPECT_EQ(CConfig::InstallType, CConfig::INSTALL_FLAT);
  EXPECT_EQ(CConfig::UseArchives, 0);  // "= 1" only
}

TEST_F(ConfigTest, PathGetters) {
  WriteIni(
      "[Paths]\r\nModules Decor=Data\\Modules\r\nScript Decor=Data\\Scripts\\\r\n"
      "Objets=Objets\r\nScenario=Scen\r\nWarps=Warps\r\nSound=Sons\r\nLocale=Data\\Locale\r\n"
      "Interface=Interface\\\r\nScreens=Ecrans\r\nMovies=Films\r\nArchive=Saves\r\n"
      "BaseJeu=Base\r\n");
  // An empty Catalogs folder under the Locale path is enough for French to count as installed. It
  // is number 1 in the list of locale folders, hence the value asserted below. The folder must
  // exist before LoadConfig looks for it.
  std::filesystem::create_directories(tmp.Path() / "install/GAME/Data/Locale/French/Catalogs");
  CConfig::LoadConfig();
  ASSERT_EQ(CurrentLocale, 1);
  // The order is that of the slots, not of the reads: System sits at 6 and Screens comes before
  // Movies. The two unused slots stay empty rather than becoming a lone backslash, which would
  // name the root of the drive.
  const char* slots[CConfig::PATH_COUNT] = {"Data\\Modules\\",
                                            "Data\\Scripts\\",
                                            "Objets\\",
                                            "Scen\\",
                                            "Warps\\",
                                            "Sons\\",
                                            "System\\",
                                            "Data\\Locale\\",
                                            "Interface\\",
                                            "Ecrans\\",
                                            "Films\\",
                                            "Saves\\",
                                            "Base\\",
                                            "",
                                            ""};
  for (int32_t n = 0; n < CConfig::PATH_COUNT; ++n)
    EXPECT_EQ(CConfig::GetDataPath(n), slots[n]) << n;
  EXPECT_EQ(CConfig::GetLocalePath(), "Data\\Locale\\french\\");
  EXPECT_EQ(CConfig::GetCatalogPath(), "Data\\Locale\\french\\Catalogs\\");
  EXPECT_EQ(CConfig::GetVoicesPath(), "Data\\Locale\\french\\Voices\\");
  EXPECT_EQ(CConfig::GetMoviesPath(), "Films\\");

  // While this object lives, a failed assertion throws, so the test can expect it. The valid slots
  // are 0 to 14, and both neighbours of that range are tried.
  testsupport::AssertionsThrow assertions;
  EXPECT_THROW(CConfig::GetDataPath(15), testsupport::AssertionFailure);
  EXPECT_THROW(CConfig::GetDataPath(-1), testsupport::AssertionFailure);
}

TEST(AddTrailingBackslashTest, AddsOneOnlyWhenMissing) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"Data", "Data\\"}, {"Data\\", "Data\\"}, {"C:", "C:\\"}, {"", ""}, {"\\", "\\"}};
  // Empty input is left empty and still reports success, which lets an unset path remain
  // recognisable. "C:" does get its backslash and so becomes the drive's root.
  for (const auto& c : cases) {
    CStrn result;
    EXPECT_TRUE(AddTrailingBackslash(c.in, result));
    EXPECT_EQ(result, c.out) << c.in;
  }
}

TEST_F(ConfigTest, FontsFallBackToTheFileWhenTheLocaleLeavesThemUndefined) {
  WriteIni(
      "[Paths]\r\nLocale=Loc\r\n"
      "[Fonts]\r\nDocDBName=Times\r\nDocDBSize640=12\r\nDocDBSize800=14\r\nGameDBName=Courier\r\n"
      "InterfName=Verdana\r\nInterfSize=11\r\nSubTitlesName=Tahoma\r\nSubTitlesSize=24\r\n"
      "MovieName=Impact\r\nMovieSize640=20\r\nMovieSize800=26\r\n");
  // The catalog file makes English count as installed, so that its LOCALE.INI takes part in the
  // font lookup.
  Install("GAME/Loc/English/Catalogs/x.cat");
  Install("GAME/Loc/English/LOCALE.INI",
          "[Fonts]\r\nGameDBName=Gothic\r\nGameDBSize640=9\r\nGameDBSize800=10\r\n"
          "MovieName=_UNDEF_\r\nInterfName=Mincho\r\nInterfSize=13\r\n");
  CConfig::LoadConfig();
  // Number 0 is also the choice when no locale is installed, so it is the Gothic and Mincho cases
  // below that show the locale's fonts were really read.
  ASSERT_EQ(CurrentLocale, 0);
  // Fonts holds the settings file's own records even with a locale installed; the locale's fonts
  // come in only through GetFont and GetFontSizes.
  EXPECT_EQ(CConfig::Fonts[CConfig::FONT_SUBTITLES].size640, 24);
  EXPECT_EQ(CConfig::Fonts[CConfig::FONT_SUBTITLES].size800, 0);

  // The fallback takes the whole record, not single fields. Font 1 gets 9 and 10 from the locale
  // along with Gothic, and nothing of Courier remains; font 4 is _UNDEF_ there, so name and sizes
  // all come from the file. A single locale size counts for both screens (13 and 13), while a
  // single file size leaves 0 for 800.
  const struct {
    int32_t index;
    const char* name;
    int32_t size640, size800;
  } cases[] = {
      {0, "Times", 12, 14},   // undefined in the locale: the file's record
      {1, "Gothic", 9, 10},   // the locale's own
      {2, "Mincho", 13, 13},  // one size fills both
      {3, "Tahoma", 24, 0},   // the file's record keeps its single size
      {4, "Impact", 20, 26},  // "_UNDEF_" written out
  };
  for (const auto& c : cases) {
    CStrn name;
    // Starting at -1, which no case expects, makes an output the getter leaves unset visible.
    int32_t size640 = -1, size800 = -1, size = -1;
    CConfig::GetFontSizes(c.index, name, size640, size800);
    EXPECT_EQ(name, c.name) << c.index;
    EXPECT_EQ(size640, c.size640) << c.index;
    EXPECT_EQ(size800, c.size800) << c.index;
    // The single-size getter picks the same record and gives its 640 size in all five cases; the
    // settings file here leaves Width at its default of 640.
    CConfig::GetFont(c.index, name, size);
    EXPECT_EQ(name, c.name) << c.index;
    EXPECT_EQ(size, c.size640) << c.index;
  }
  testsupport::AssertionsThrow assertions;
  CStrn name;
  int32_t size = 0;
  EXPECT_THROW(CConfig::GetFont(5, name, size), testsupport::AssertionFailure);
}

TEST_F(ConfigTest, WithoutAnInstalledLocaleTheFontsAreTheFilesOwn) {
  WriteIni("[Fonts]\r\nInterfName=Verdana\r\nInterfSize=11\r\n");
  CConfig::LoadConfig();
  CStrn name;
  int32_t size = 0;
  CConfig::GetFont(CConfig::FONT_INTERF, name, size);
  EXPECT_EQ(name, "Verdana");
  EXPECT_EQ(size, 11);
  // The file has no Movie keys, so this font shows the built-in default next to one that was set.
  CConfig::GetFont(CConfig::FONT_MOVIE, name, size);
  EXPECT_EQ(name, "arial");
  EXPECT_EQ(size, 18);
}

TEST_F(ConfigTest, TheTraceFileOpensInTheSystemFolderUnderTheCurrentFolder) {
  // The installation is C:\GAME\ (as if the registry pointed there); the current folder is C:\.
  WriteIni("[Debug]\r\nTracesFiles=1\r\nLogFileName=run.log\r\n");
  // This is the host folder of C:\System, beside GAME and not inside it. The log's name is joined
  // to System and resolved from the current folder, not from InstallPath.
  std::filesystem::create_directories(tmp.Path() / "install/System");
  CConfig::LoadConfig();
  EXPECT_EQ(CFile::GetRootCount(), 1);
  EXPECT_EQ(CFile::GetRoot(0), "C:\\GAME\\");
  // The log's name is itself a setting, so the switch of trace files happens inside LoadConfig.
  // The lines of the later reads and of the locale detection must therefore land in run.log.
  std::string log = testsupport::ReadFileBytes(tmp / "overlay/c/System/run.log");
  EXPECT_NE(log.find("Load Config : C:\\GAME\\System\\WENDRIK.INI\n\r\n"), std::string::npos);
  EXPECT_NE(log.find("INFO: CLocale::Initialize()\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(tmp.Path() / "overlay/c/GAME/System/run.log"));
}

TEST_F(ConfigTest, SettingsWrittenByTheGameLandInTheOverlay) {
  const std::string original = "[Sound]\r\nGeneral=80\r\n[Display]\r\nShadow=1\r\n";
  WriteIni(original);
  // The last argument chooses the store: false for the settings file, true for the registry.
  EXPECT_TRUE(CConfig::WriteProfileInt("Sound", "General", 40, false));
  EXPECT_TRUE(CConfig::WriteProfileString("Display", "display drv", "Secondary", false));
  EXPECT_TRUE(CConfig::WriteProfileString("Sound", "sound drv", "Speakers", false));

  // The installed file must stay byte for byte the same. The overlay copy holds the whole file, so
  // Shadow=1, which was never written here, is found in it too.
  EXPECT_EQ(tmp.Read("install/GAME/System/WENDRIK.INI"), original);
  std::string written = tmp.Read("overlay/c/GAME/System/WENDRIK.INI");
  EXPECT_NE(written.find("General=40"), std::string::npos);
  EXPECT_NE(written.find("Shadow=1"), std::string::npos);
  // A read now prefers the overlay copy: 40, not the installed 80 and not the default 0.
  EXPECT_EQ(CConfig::GetProfileInt("Sound", "General", 0, false), 40);
  CStrn text;
  CConfig::GetProfileStrn("Display", "display drv", text, "", false);
  EXPECT_EQ(text, "Secondary");
  CConfig::LoadConfig();
  EXPECT_EQ(CConfig::VolumeGeneral, 40);
  EXPECT_EQ(CConfig::SoundDriver, "Speakers");
}

TEST_F(ConfigTest, TheCurrentUserAndTheVoicesFlagAreReadBackFromTheFile) {
  WriteIni("[Current profile]\r\nuser=1\r\nFVInstalled=0\r\n");
  // Both calls write to the settings file and to the registry, and the checks below read each
  // store separately.
  CConfig::StoreCurrentUser(3);
  CConfig::MarkVoicesInstalled();
  EXPECT_EQ(CConfig::CurrentUser, 3);

  // The next start reads what was stored.
  CConfig::Reset();
  // Reset has dropped the values in memory, so the 3 can only come from the disk. InstallPath is
  // given again before loading, as in the fixture, since the settings file is found through it.
  CConfig::InstallPath = "C:\\GAME\\";
  CConfig::LoadConfig();
  EXPECT_EQ(CConfig::CurrentUser, 3);
  EXPECT_TRUE(CConfig::ReadVoicesInstalled());
  // The registry keeps its copy.
  EXPECT_EQ(CConfig::GetProfileInt("Current profile", "user", 0, true), 3);
  EXPECT_EQ(CConfig::GetProfileInt("Current profile", "FVInstalled", 0, true), 1);
  EXPECT_EQ(tmp.Read("install/GAME/System/WENDRIK.INI"),
            "[Current profile]\r\nuser=1\r\nFVInstalled=0\r\n");
}

TEST_F(ConfigTest, RegistryValuesLiveUnderTheProductKeyAndWriteNoTraceLine) {
  EXPECT_EQ(CConfig::GetProfileInt("Options", "Level", 7, true), 7);
  EXPECT_TRUE(CConfig::WriteProfileInt("Options", "Level", 9, true));
  EXPECT_TRUE(CConfig::WriteProfileString("Options", "Name", "Ana", true));
  // Reads the value without CConfig, which pins down where it is kept: under the product's key,
  // then the section, then the name.
  EXPECT_EQ(RegReadInt("Vexa", "Demo_Wendrik", "Options", "Level", 0), 9);
  char buffer[16];
  EXPECT_TRUE(CConfig::GetProfileString("Options", "Name", buffer, sizeof buffer, "", true));
  EXPECT_STREQ(buffer, "Ana");
  // Same section and key, other store: the 9 in the registry does not leak into a file read, which
  // gives its own default.
  EXPECT_EQ(CConfig::GetProfileInt("Options", "Level", 0, false), 0);  // not in the file
  // One line for the single file read just above, written even though the file does not exist. The
  // registry reads and writes before it leave nothing.
  EXPECT_EQ(TakeTrace(), Line(std::string("Load Config : ") + kIniName + "\n"));
}

TEST_F(ConfigTest, LongValuesAreCut) {
  std::string longName(1500, 'a');
  WriteIni("[Fonts]\r\nMovieName=" + longName + "\r\n[Paths]\r\nObjets=" + std::string(600, 'b') +
           "\r\n");
  CStrn value;
  CConfig::GetProfileStrn("Fonts", "MovieName", value, "dflt", false);
  EXPECT_EQ(value, "dflt");  // a value that fills the buffer is taken as cut: the default
  CConfig::LoadConfig();
  // The 600-character path is dropped the same way. An empty path is plainly unset, while a
  // shortened one could name a different folder.
  EXPECT_EQ(CConfig::DataPaths[CConfig::PATH_OBJETS], "");
  EXPECT_EQ(CConfig::Fonts[CConfig::FONT_MOVIE].name, "arial");
}

}  // namespace
