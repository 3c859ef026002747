/*
 * Checks which languages count as installed, how their settings are read, and how the current
 * locale and its voices are chosen. Each fixture test first lays out folders and ini files in a
 * temporary installation, then runs CConfig::LoadConfig, or CLocale::Initialize alone where the
 * current locale does not matter, and looks at CurrentLocale, the CLocale accessors and the trace.
 * A catalog folder installs a language, while voices are tracked apart from it. Languages go by
 * their index in a fixed table, from 0 for English to 14 for US, and the lowest index wins
 * wherever a first one is sought. The last two tests need no folders and examine the table itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ConfigFixture.h"
#include "TestSupport.h"

namespace {

// Locale folders under C:\GAME\DATA\LOCALE\, spelt in mixed case on disk.
class LocaleTest : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    // There is no Preset key here, which the load reads as -1, meaning no choice.
    WriteIni("[Paths]\r\nLocale=Data\\Locale\r\n");
  }
  // The ini says Data\Locale, so a load that finds these folders has matched them without regard
  // to case.
  std::filesystem::path Folder(const std::string& folder) {
    return tmp.Path() / "install/GAME/dAtA/LoCaLe" / folder;
  }
  // Texts installed: a catalog folder, and a settings file when given.
  void Texts(const std::string& folder, const std::string& ini = "") {
    std::filesystem::create_directories(Folder(folder) / "CATALOGS");
    // Without ini text no settings file is written, and the language takes its defaults.
    if (!ini.empty()) tmp.Write("install/GAME/dAtA/LoCaLe/" + folder + "/Locale.INI", ini);
  }
  void Voices(const std::string& folder) {
    std::filesystem::create_directories(Folder(folder) / "voices");
  }
  void WithPreset(int preset) {
    WriteIni("[Paths]\r\nLocale=Data\\Locale\r\n[Locale]\r\nPreset=" + std::to_string(preset) +
             "\r\n");
  }
  // The trace lines of the choice of the current locale, without the file-name lines.
  std::string ChoiceTrace() {
    std::string all = TakeTrace(), kept;
    // Everything before the reading of the preset belongs to earlier steps of the load and is
    // dropped.
    size_t start = all.find("GetProfileNum");
    for (size_t at = start; at != std::string::npos && at < all.size();) {
      size_t end = all.find("\r\n", at);
      std::string line = all.substr(at, end - at + 2);
      // rfind with position 0 can match only at the start of the line, so this is a "starts with"
      // test.
      if (line.rfind("Load Config", 0) != 0) kept += line;
      at = end == std::string::npos ? end : end + 2;
    }
    return kept;
  }
};

TEST_F(LocaleTest, WithoutPresetTheFirstInstalledLanguageIsChosen) {
  Texts("French");
  Texts("us");
  CConfig::LoadConfig();
  EXPECT_EQ(CurrentLocale, 1);
  EXPECT_TRUE(CLocale::IsLoaded(1));
  EXPECT_TRUE(CLocale::IsLoaded(14));
  EXPECT_FALSE(CLocale::IsLoaded(0));
  // The trace and the paths use the table's spelling, "french", not the "French" on disk.
  EXPECT_EQ(ChoiceTrace(), Line("GetProfileNum (Locale, Preset, -1); -1 \n") +
                               Line("CLocale::LANGID id 1 \n") +
                               Line("INFO: CApp::GetDefaultLocale() : s\xE9lection locale #1 "
                                    "(french)...\n"));
  EXPECT_EQ(CLocale::GetFolderName(), "french");
  EXPECT_EQ(CConfig::GetCatalogPath(), "Data\\Locale\\french\\Catalogs\\");
}

// English, index 0, is installed as well and would be taken without the preset. The message names
// LoadConfig instead of GetDefaultLocale, and no LANGID line appears, so the default search is not
// run.
TEST_F(LocaleTest, APresetOfAnInstalledLanguageWins) {
  Texts("ENGLISH");
  Texts("Us");
  WithPreset(14);
  CConfig::LoadConfig();
  EXPECT_EQ(CurrentLocale, 14);
  EXPECT_EQ(ChoiceTrace(),
            Line("GetProfileNum (Locale, Preset, -1); 14 \n") +
                Line("INFO: CApp::LoadConfig() : s\xE9lection locale #14 (US)...\n"));
}

TEST_F(LocaleTest, PresetsOutOfRangeOrNotInstalledAreIgnored) {
  // 15 and 16 lie past the last index, -1 and -7 before the first, and 3 is a valid index whose
  // language is not installed.
  for (int preset : {15, 16, -1, -7, 3}) {
    // The locale table is static state, so it is cleared before each round; creating the same
    // folders again does no harm.
    CLocale::Reset();
    Texts("Us");
    Texts("german");
    WithPreset(preset);
    CConfig::LoadConfig();
    EXPECT_EQ(CurrentLocale, 2) << preset;
    EXPECT_EQ(ChoiceTrace(),
              Line("GetProfileNum (Locale, Preset, -1); " + std::to_string(preset) + " \n") +
                  Line("CLocale::LANGID id 2 \n") +
                  Line("INFO: CApp::GetDefaultLocale() : s\xE9lection locale #2 (german)...\n"))
        << preset;
  }
}

// English is the last resort even when it is not installed itself, so the voices path names a
// folder that does not exist here.
TEST_F(LocaleTest, NoLanguageInstalledSelectsEnglishWithAWarning) {
  Voices("French");  // voices alone do not install a language
  CConfig::LoadConfig();
  EXPECT_EQ(CurrentLocale, 0);
  EXPECT_EQ(CLocale::GetFirstAvailable(false), CLocale::kNone);
  EXPECT_TRUE(CLocale::HasVoices(1));
  EXPECT_FALSE(CLocale::IsLoaded(1));
  EXPECT_EQ(CConfig::GetVoicesPath(), "Data\\Locale\\english\\Voices\\");
}

TEST_F(LocaleTest, AMissingSettingsFileGivesAFullLanguageWithUndefinedFonts) {
  Texts("Italian");
  CConfig::LoadConfig();
  ASSERT_EQ(CurrentLocale, 3);
  EXPECT_FALSE(CLocale::IsHalf(3));
  EXPECT_FALSE(CLocale::IsRTLReading(3));
  EXPECT_FALSE(CLocale::IsRTLTrackBar(3));
  for (int f = 0; f < 5; ++f) {
    EXPECT_EQ(CLocale::GetFont(3, f).name, "_UNDEF_") << f;
    EXPECT_EQ(CLocale::GetFont(3, f).size640, 18) << f;
    EXPECT_EQ(CLocale::GetFont(3, f).size800, 18) << f;
  }
  // Display names come from the table, not the settings file: French has one although it is not
  // installed.
  EXPECT_EQ(CLocale::GetDisplayName(3), std::u16string(u"Italiano"));
  EXPECT_EQ(CLocale::GetDisplayName(1), std::u16string(u"Fran\u00E7ais"));
}

TEST_F(LocaleTest, SettingsAreReadWithoutRegardToCase) {
  Texts("Hebrew",
        "[language]\r\ntype=half\r\nvoiceslang=EnGlIsH\r\nRTLReading=True\r\nRTLTrackBar=yes\r\n"
        "[Fonts]\r\nDocDBName=David\r\nDocDBSize640=11\r\nDocDBSize800=15\r\n"
        "SubTitlesName=Miriam\r\nSubTitlesSize=21\r\nMovieSize800=30\r\n");
  Texts("english");
  Voices("English");
  CConfig::LoadConfig();
  // Hebrew is index 13. The spellings of the section, the keys and the values all differ in case
  // from the usual ones, and the word "yes" leaves its flag off.
  EXPECT_TRUE(CLocale::IsHalf(13));
  EXPECT_FALSE(CLocale::HasVoices(13));
  EXPECT_EQ(CLocale::GetVoicesLang(13), 0);
  EXPECT_TRUE(CLocale::IsRTLReading(13));
  EXPECT_FALSE(CLocale::IsRTLTrackBar(13));
  const LocaleFont& doc = CLocale::GetFont(13, 0);
  EXPECT_EQ(doc.name, "David");
  EXPECT_EQ(doc.size640, 11);
  EXPECT_EQ(doc.size800, 15);
  EXPECT_EQ(CLocale::GetFont(13, 3).name, "Miriam");
  // SubTitlesSize has no width in its key and sets both sizes, whereas MovieSize800 sets only its
  // own and leaves the 640 size at the default 18.
  EXPECT_EQ(CLocale::GetFont(13, 3).size640, 21);
  EXPECT_EQ(CLocale::GetFont(13, 3).size800, 21);
  EXPECT_EQ(CLocale::GetFont(13, 4).size640, 18);
  EXPECT_EQ(CLocale::GetFont(13, 4).size800, 30);
}

TEST_F(LocaleTest, TheTruthOfAFlagIsTheWordTrue) {
  const struct {
    const char* value;
    bool rtl;
  } cases[] = {{"true", true}, {"TRUE", true},   {"tRuE", true}, {"1", false},
               {"yes", false}, {"true!", false}, {"", false}};
  for (const auto& c : cases) {
    Texts("hebrew", std::string("[Language]\r\nRTLReading=") + c.value + "\r\n");
    // Each pass reads the rewritten file again, so a flag set by an earlier case must not survive
    // into a false one.
    CLocale::Initialize("Data\\Locale\\");
    EXPECT_EQ(CLocale::IsRTLReading(13), c.rtl) << c.value;
  }
}

TEST_F(LocaleTest, AHalfLanguageBorrowsTheVoicesItNames) {
  // Dutch texts with the voices of German, which has voices but no texts.
  Texts("Dutch", "[Language]\r\nType=HALF\r\nVoicesLang=german\r\n");
  Voices("GERMAN");
  Texts("french");
  Voices("french");
  // French, index 1, would otherwise be chosen before Dutch, index 5.
  WithPreset(5);
  CConfig::LoadConfig();
  ASSERT_EQ(CurrentLocale, 5);
  // Lending voices needs only a voices folder; German counts as not installed and still serves.
  EXPECT_FALSE(CLocale::IsLoaded(2));
  EXPECT_TRUE(CLocale::HasVoices(2));
  EXPECT_EQ(CLocale::GetVoicesLang(5), 2);
  EXPECT_EQ(CConfig::GetVoicesPath(), "Data\\Locale\\german\\Voices\\");
  EXPECT_EQ(CConfig::GetCatalogPath(), "Data\\Locale\\dutch\\Catalogs\\");
}

TEST_F(LocaleTest, AVoicesLanguageWithoutVoicesGivesTheFirstFullLanguage) {
  Texts("swedish", "[Language]\r\nType=Half\r\nVoicesLang=Polish\r\n");
  Texts("Polish");  // installed, but without voices
  Texts("Spanish");
  Voices("Spanish");
  WithPreset(6);
  CConfig::LoadConfig();
  std::string trace = TakeTrace();
  EXPECT_NE(trace.find(Line("** WARNING: CLocale::Initialize() : langue des voix pour half-loc "
                            "'polish' pas disponible ou half...\n")),
            std::string::npos);
  // Polish (9) is refused for having no voices. The fallback then takes the lowest installed
  // language that is not half, Spanish (4), and not the current one, Swedish (6), which is half.
  EXPECT_EQ(CLocale::GetVoicesLang(6), 4);
  EXPECT_EQ(CConfig::GetVoicesPath(), "Data\\Locale\\spanish\\Voices\\");
}

TEST_F(LocaleTest, DefaultVoicesInAnyCaseGiveTheFirstFullLanguage) {
  Texts("Czech", "[Language]\r\nType=half\r\nVoicesLang=DeFaUlT\r\n");
  Texts("Russian");
  WithPreset(11);
  CConfig::LoadConfig();
  // Russian has no voices folder here and is chosen all the same: this fallback asks for a full
  // language, not for voices.
  EXPECT_EQ(CLocale::GetVoicesLang(11), 8);
  EXPECT_EQ(CConfig::GetVoicesPath(), "Data\\Locale\\russian\\Voices\\");
}

TEST_F(LocaleTest, AnUnknownVoicesLanguageIsTracedAndFallsBack) {
  Texts("Chinese", "[Language]\r\nType=half\r\nVoicesLang=Klingon\r\n");
  Texts("english");
  CLocale::Initialize("Data\\Locale\\");
  // The unknown name is traced in capitals, whatever its spelling in the file.
  std::string trace = TakeTrace();
  EXPECT_NE(trace.find(Line("** WARNING: CLocale::LoadConfig(12) : langue des voix half-loc "
                            "'KLINGON' inconnue...\n")),
            std::string::npos);
  EXPECT_EQ(CLocale::GetVoicesLang(12), 0);
}

TEST_F(LocaleTest, WithoutAFullLanguageAHalfLanguageKeepsItsOwnVoices) {
  Texts("Polish", "[Language]\r\nType=half\r\nVoicesLang=default\r\n");
  Texts("Hungaria", "[Language]\r\nType=half\r\nVoicesLang=english\r\n");
  Voices("polish");
  CConfig::LoadConfig();
  ASSERT_EQ(CurrentLocale, 9);
  // Neither language can help the other, since both are half, and the English that Hungaria names
  // is not installed. kNone makes the voices path fall back on the current language's own folder.
  EXPECT_EQ(CLocale::GetVoicesLang(9), CLocale::kNone);
  EXPECT_EQ(CLocale::GetVoicesLang(10), CLocale::kNone);
  std::string trace = TakeTrace();
  EXPECT_NE(trace.find(Line("** WARNING: CLocale::Initialize() : aucune locale compl\xE8te pour "
                            "les voix de half-loc 'polish' => voix de la locale "
                            "elle-m\xEAme...\n")),
            std::string::npos);
  EXPECT_NE(trace.find("half-loc 'hungaria' =>"), std::string::npos);
  EXPECT_EQ(CConfig::GetVoicesPath(), "Data\\Locale\\polish\\Voices\\");
}

TEST_F(LocaleTest, AFullLanguageWithVoicesKeepsThemAndReadsNoVoicesLanguage) {
  Texts("Portugue", "[Language]\r\nVoicesLang=french\r\n");
  Voices("Portugue");
  Texts("french");
  WithPreset(7);
  CConfig::LoadConfig();
  EXPECT_TRUE(CLocale::HasVoices(7));
  // The 0 is not a choice of English: a full language finds its voices in its own folder, as the
  // path below shows, and this value plays no part.
  EXPECT_EQ(CLocale::GetVoicesLang(7), 0);  // left as it was
  EXPECT_EQ(CConfig::GetVoicesPath(), "Data\\Locale\\portugue\\Voices\\");
}

TEST_F(LocaleTest, TheTextsMayLieOnTheDataDisc) {
  // Texts on root 1 only: the language is installed; its settings are read from root 0.
  platform::SetDrive({'D', platform::DriveType::CdRom, tmp / "disc", "WENDRIK", true, false});
  std::filesystem::create_directories(tmp.Path() / "disc/Data/Locale/German/Catalogs");
  // Only the settings file goes into the installation; there is no catalog folder beside it, so
  // the language can only have been found on the disc.
  Install("GAME/Data/Locale/german/locale.ini", "[Language]\r\nRTLReading=true\r\n");
  CFile::AddRoot("D:\\");
  CConfig::LoadConfig();
  EXPECT_EQ(CurrentLocale, 2);
  EXPECT_TRUE(CLocale::IsRTLReading(2));
}

TEST(LocaleTableTest, FindByFolderIgnoresCase) {
  const struct {
    const char* name;
    bool found;
    int32_t index;
  } cases[] = {{"english", true, 0},  {"ENGLISH", true, 0},     {"us", true, 14},
               {"PortuGue", true, 7}, {"portuguese", false, 0}, {"", false, 0}};
  for (const auto& c : cases) {
    // The index is checked only after a hit, so a failed search promises nothing about it. Whole
    // names are compared: "portuguese" does not match the shorter "portugue".
    int32_t index = -1;
    EXPECT_EQ(CLocale::FindByFolder(c.name, index), c.found) << c.name;
    if (c.found) EXPECT_EQ(index, c.index) << c.name;
  }
}

TEST(LocaleTableTest, AccessorsRefuseTheNoLocaleIndex) {
  // While this object lives, a failed assertion throws, which lets EXPECT_THROW observe it.
  testsupport::AssertionsThrow assertions;
  EXPECT_THROW(CLocale::IsLoaded(CLocale::kNone), testsupport::AssertionFailure);
  EXPECT_THROW(CLocale::GetFolder(CLocale::kNone), testsupport::AssertionFailure);
  // 15 is one past the last index; folder 14 below is still accepted.
  EXPECT_THROW(CLocale::IsHalf(15), testsupport::AssertionFailure);
  EXPECT_THROW(CLocale::GetFont(-1, 0), testsupport::AssertionFailure);
  EXPECT_EQ(CLocale::GetFolder(14), "US");
}

}  // namespace
