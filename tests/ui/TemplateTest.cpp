// The template grammar and the word reader, on templates written by the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DiskFixture.h"
#include "TestSupport.h"
#include "ui/widgets/Widget.h"
#include "ui/widgets/WidgetTemplate.h"

namespace {

struct Written {
  testsupport::TempDir tmp;
  HostPathsOnDriveC drive;
  std::string path;
  explicit Written(const std::string& text) { path = tmp.Write("IntTest.txt", text); }
};

ui::TemplateContents Read(const std::string& text) {
  Written file(text);
  CParse parser(file.path.c_str());
  EXPECT_TRUE(parser.Load());
  return ui::ReadTemplate(parser, "Test");
}

// "KIND a b c" per definition, for compact expectations.
std::vector<std::string> Flatten(const ui::TemplateContents& contents) {
  std::vector<std::string> out;
  for (const auto& d : contents.definitions) {
    std::string s = d.kind;
    for (const auto& a : d.arguments) s += "|" + a;
    out.push_back(s);
  }
  return out;
}

struct GrammarCase {
  const char* name;
  const char* text;
  std::vector<std::string> expected;
};

TEST(TemplateGrammar, DefinitionsFromTheText) {
  const GrammarCase cases[] = {
      {"no END loses the last",
       "MAIN root 0 0 640 480\nBOUTON ok 1 2 3 4 5\n",
       {"MAIN|root|0|0|640|480"}},
      {"END closes the last",
       "MAIN root 0 0 640 480\nBOUTON ok 1 2 3 4 5\nEND\n",
       {"MAIN|root|0|0|640|480", "BOUTON|ok|1|2|3|4|5"}},
      {"arguments over lines", "MAIN root\n 0 0\n640 480\nEND", {"MAIN|root|0|0|640|480"}},
      {"keyword after arguments",
       "MAIN r 1 2 3 4 STATIQUE s 5 END",
       {"MAIN|r|1|2|3|4", "STATIQUE|s|5"}},
      {"REM across lines", "MAIN r 1 REM BOUTON x\n  still comment END\n REM 2\nEND", {"MAIN|r|1"}},
      {"comment words never count", "MAIN r 1 // BOUTON x END\n2\nEND", {"MAIN|r|1|2"}},
      {"keywords in any case",
       "bouton a 1\nBouton b 2\nBOUTON c 3\nEnd",
       {"BOUTON|a|1", "BOUTON|b|2", "BOUTON|c|3"}},
      {"underscore is a blank", "MAIN a_b__c 1\nEND", {"MAIN|a b  c|1"}},
      {"leading identifier run", "MAIN r -1 +3 3.5 a.b x-y\nEND", {"MAIN|r|||3|a|x"}},
      {"arguments before any keyword dropped", "stray 1 2\nMAIN r 1\nEND", {"MAIN|r|1"}},
      {"arguments after VIRTUAL dropped", "VIRTUAL 1 2\nMAIN r\nEND", {"MAIN|r"}},
      {"reading stops after the END line", "MAIN r END\nBOUTON late 1\nEND", {"MAIN|r"}},
      {"CRLF and blanks", "  MAIN r 1  \r\n\r\n\tEND\r\n", {"MAIN|r|1"}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Flatten(Read(c.text)), c.expected);
  }
}

TEST(TemplateGrammar, VirtualIsRemembered) {
  EXPECT_TRUE(Read("VIRTUAL\nMAIN r\nEND").isVirtual);
  EXPECT_FALSE(Read("MAIN r\nEND").isVirtual);
}

TEST(TemplateGrammar, LimitsCutAndDrop) {
  testsupport::QuietPlatform quiet;
  // 201 arguments: the 201st is dropped (with one warning), the next definition still reads.
  std::string text = "MAIN";
  for (int i = 0; i < 201; ++i) text += " a" + std::to_string(i);
  text += " BOUTON b 1 END";
  auto contents = Read(text);
  ASSERT_EQ(contents.definitions.size(), 2u);
  EXPECT_EQ(contents.definitions[0].arguments.size(), 200u);
  EXPECT_EQ(contents.definitions[0].arguments.back(), "a199");
  EXPECT_EQ(Flatten(contents)[1], "BOUTON|b|1");

  // A 300-character word is cut to 255.
  auto longWord = Read("MAIN " + std::string(300, 'w') + "\nEND");
  ASSERT_EQ(longWord.definitions.size(), 1u);
  EXPECT_EQ(longWord.definitions[0].arguments[0].size(), 255u);

  // A line longer than 1023 characters is cut: its tail never reaches the definition.
  std::string line = "MAIN r " + std::string(1100, 'x') + " tail";
  auto longLine = Read(line + "\nEND");
  ASSERT_EQ(longLine.definitions.size(), 1u);
  EXPECT_EQ(longLine.definitions[0].arguments.size(), 2u);
  EXPECT_LE(longLine.definitions[0].arguments[1].size(), 255u);
}

TEST(TemplateKinds, KeywordsAndTable) {
  EXPECT_EQ(ui::TemplateKindKeyword("statiqueMultiHyper"), "STATIQUEMULTIHYPER");
  EXPECT_EQ(ui::TemplateKindKeyword("MAIN"), "");
  EXPECT_EQ(ui::TemplateKindKeyword("BOUTONS"), "");

  // The toolkit's own entry (put back by the next start of the interface manager) makes way.
  ui::UnregisterWidgetKind("BITMAP");
  EXPECT_EQ(ui::FindWidgetKind("BITMAP"), nullptr);
  ui::RegisterWidgetKind("bitmap", [](ui::ISoundSession*) { return new CWidgetObjet; });
  const ui::WidgetFactory* factory = ui::FindWidgetKind("BITMAP");
  ASSERT_NE(factory, nullptr);
  CWidgetObjet* made = (*factory)(nullptr);
  EXPECT_NE(made, nullptr);
  delete made;
  ui::UnregisterWidgetKind("Bitmap");
  EXPECT_EQ(ui::FindWidgetKind("BITMAP"), nullptr);
  Widgets().Reset();
}

TEST(WordParser, WordsIntsAndBools) {
  Written file("alpha 12 -4 3.5\n// nothing\n True true Vrai 1 VRAI 0\nlast_one");
  CWordParser words(file.path.c_str());
  EXPECT_EQ(words.GetWord(), "alpha");
  EXPECT_EQ(words.GetInt(), 12);
  EXPECT_EQ(words.GetInt(), 0);  // "-4" has an empty word
  EXPECT_EQ(words.GetInt(), 3);
  const bool bools[] = {true, false, true, true, false, false};
  for (bool expected : bools) EXPECT_EQ(words.GetBool(), expected);
  EXPECT_EQ(words.GetWord(), "last_one");
  EXPECT_FALSE(words.IsEof());
  EXPECT_EQ(words.GetWord(), "");
  EXPECT_TRUE(words.IsEof());
  EXPECT_EQ(words.GetWord(true), "");
}

TEST(WordParser, SkipDropsOneWord) {
  Written file("a b c");
  CWordParser words(file.path.c_str());
  EXPECT_EQ(words.GetWord(true), "b");
  EXPECT_EQ(words.GetWord(), "c");
}

TEST(WordParser, MissingFileIsAtItsEnd) {
  testsupport::QuietPlatform quiet;
  testsupport::TempDir tmp;
  HostPathsOnDriveC drive;
  CWordParser words((tmp / "missing.txt").c_str());
  EXPECT_EQ(words.GetWord(), "");
  EXPECT_TRUE(words.IsEof());
}

}  // namespace

// The sample game's templates, read by the real reader: every widget line is one definition with
// a name and its five numbers. A sprite or other argument spelled like a kind keyword (a button
// sprite named "bouton") would start a definition of its own with neither.
TEST(SampleTemplates, EveryWidgetLineIsOneWholeDefinition) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(SAMPLE_INTERFACE_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Int", 0) == 0 && entry.path().extension() == ".txt") files.push_back(entry);
  }
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string text = testsupport::ReadFileBytes(file.string());
    const ui::TemplateContents contents = Read(text);
    ASSERT_FALSE(contents.definitions.empty());
    EXPECT_EQ(contents.definitions[0].kind, "MAIN");
    for (const auto& d : contents.definitions) {
      SCOPED_TRACE("line " + std::to_string(d.line) + " " + d.kind);
      const size_t numbers = d.kind == "MAIN" ? 4 : 5;
      ASSERT_GT(d.arguments.size(), numbers);
      EXPECT_NE(d.arguments[0], "");
      for (size_t i = 1; i <= numbers; ++i) {
        const std::string& number = d.arguments[i];
        EXPECT_TRUE(!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
            << number;
      }
    }
  }
}

// The screens the sample shows over a game at 800 x 600 sit in its middle, and each holds every
// widget of its own (a panel left at its 640 x 480 place, or a button moved out of its panel,
// shows the screen in a corner or draws a button the panel's background does not cover), with
// the ids its screen answers to, and no two of its buttons on one another.
// Message boxes are centred by the game itself, the info bar is slid up from the bottom by it:
// only their contents are checked. A puzzle's screen serves every display size over a picture of
// 640 x 480 or 800 x 600: it lies over the smaller picture, its widgets keep inside that
// picture's 6-pixel frame and spread evenly about its middle (a layout made for 800 x 600 puts
// buttons off the 640 x 480 screen).
TEST(SampleTemplates, ThePlayScreensSitInTheMiddleAndHoldTheirWidgets) {
  enum class Place { kCentred, kByTheGame, kOverPicture };
  struct Case {
    const char* file;
    Place place;
    std::vector<int> ids;
  };
  std::vector<int> lock;
  for (int id = 666000; id <= 666027; ++id) lock.push_back(id);
  const Case cases[] = {
      {"IntMenuJeu.txt", Place::kCentred, {}},
      {"IntSave.txt", Place::kCentred, {}},
      {"IntLoad.txt", Place::kCentred, {}},
      {"IntOptionsSimples.txt", Place::kCentred, {}},
      {"IntMessageBoxFinPartie.txt", Place::kByTheGame, {}},
      {"IntMessageBoxSave.txt", Place::kByTheGame, {}},
      {"IntMessageBoxFinOptions.txt", Place::kByTheGame, {}},
      {"Intc8msb.txt", Place::kByTheGame, {2, 3, 4}},
      {"Intc8je2.txt", Place::kByTheGame, {10009, 10100, 10101, 10102, 10103, 10104, 10001, 10002}},
      {"IntTaquin.txt", Place::kOverPicture, {999000, 999001, 999003, 999004, 999100, 999200}},
      {"IntMaster.txt", Place::kOverPicture, lock},
      {"IntRunes.txt", Place::kOverPicture, {777100}},
  };
  const int screenWidth = 800, screenHeight = 600, pictureFrame = 6;
  const int pictureWidth = 640, pictureHeight = 480;
  struct Box {
    int x, y, w, h;
  };
  auto overlap = [](const Box& a, const Box& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path path = std::filesystem::path(SAMPLE_INTERFACE_DIR) / c.file;
    const ui::TemplateContents contents = Read(testsupport::ReadFileBytes(path.string()));
    ASSERT_FALSE(contents.definitions.empty());
    const auto& main = contents.definitions[0];
    ASSERT_EQ(main.kind, "MAIN");
    ASSERT_GE(main.arguments.size(), 5u);
    const int left = std::stoi(main.arguments[1]), top = std::stoi(main.arguments[2]);
    const int width = std::stoi(main.arguments[3]), height = std::stoi(main.arguments[4]);
    if (c.place == Place::kCentred) {
      EXPECT_EQ(left + width / 2, screenWidth / 2);
      EXPECT_EQ(top + height / 2, screenHeight / 2);
    }
    if (c.place == Place::kOverPicture) {
      EXPECT_EQ(left, 0);
      EXPECT_EQ(top, 0);
      EXPECT_EQ(width, pictureWidth);
      EXPECT_EQ(height, pictureHeight);
    }
    const int margin = c.place == Place::kOverPicture ? pictureFrame : 0;
    std::vector<int> ids;
    std::vector<std::pair<std::string, Box>> buttons;
    int lowest = width, highest = 0;
    for (size_t i = 1; i < contents.definitions.size(); ++i) {
      const auto& d = contents.definitions[i];
      SCOPED_TRACE("line " + std::to_string(d.line) + " " + d.kind);
      ASSERT_GE(d.arguments.size(), 6u);
      ids.push_back(std::stoi(d.arguments[1]));
      const Box b{std::stoi(d.arguments[2]), std::stoi(d.arguments[3]), std::stoi(d.arguments[4]),
                  std::stoi(d.arguments[5])};
      EXPECT_TRUE(b.x >= margin && b.y >= margin && b.x + b.w <= width - margin &&
                  b.y + b.h <= height - margin)
          << b.x << "," << b.y << " " << b.w << "x" << b.h << " in " << width << "x" << height
          << " less " << margin;
      lowest = std::min(lowest, b.x);
      highest = std::max(highest, b.x + b.w);
      if (d.kind != "BOUTON" && d.kind != "SLIDER") continue;
      for (const auto& [name, other] : buttons)
        EXPECT_FALSE(overlap(b, other)) << d.arguments[0] << " lies on " << name;
      buttons.emplace_back(d.arguments[0], b);
    }
    for (int id : c.ids)
      EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << "no widget " << id;
    if (c.place == Place::kOverPicture) {
      EXPECT_LE(std::abs(lowest + highest - width), 1) << lowest << " to " << highest;
    }
  }
}

// The fight's life gauge (widget 100100 of the in-game panel, which the game places at (10, 20)
// at every display size) stands at the top of the screen at 640 x 480, 800 x 600 and 1024 x 768:
// inside it, clear of the subtitles along the bottom and of the notices and the chronometer down
// the left edge; it is drawn with its own bar and heart, not the info bar's scroll pictures.
TEST(SampleTemplates, TheFightsLifeGaugeStandsAtTheTopClearOfTheSubtitles) {
  const std::filesystem::path path = std::filesystem::path(SAMPLE_INTERFACE_DIR) / "Intc8jeu.txt";
  const ui::TemplateContents contents = Read(testsupport::ReadFileBytes(path.string()));
  const ui::TemplateDefinition* gauge = nullptr;
  for (const auto& d : contents.definitions)
    if (d.kind == "SLIDER" && d.arguments.size() > 5 && d.arguments[1] == "100100") gauge = &d;
  ASSERT_NE(gauge, nullptr);
  const int x = 10 + std::stoi(gauge->arguments[2]), y = 20 + std::stoi(gauge->arguments[3]);
  const int w = std::stoi(gauge->arguments[4]), h = std::stoi(gauge->arguments[5]);
  const std::pair<int, int> sizes[] = {{640, 480}, {800, 600}, {1024, 768}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    EXPECT_GE(x, 80);  // right of the notices and the chronometer
    EXPECT_LE(x + w, width);
    EXPECT_GE(y, 0);
    EXPECT_LE(y + h, height / 5);  // the subtitles keep to the bottom of the screen
  }
  const auto bitmaps = std::find(gauge->arguments.begin(), gauge->arguments.end(), "BITMAPS");
  ASSERT_NE(bitmaps, gauge->arguments.end());
  ASSERT_GE(std::distance(bitmaps, gauge->arguments.end()), 3);
  EXPECT_NE(bitmaps[1], "piste");
  EXPECT_NE(bitmaps[2], "curseur");
}
