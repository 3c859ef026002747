// The front end's screens over templates written by the test: the login's slots and quit, the home
// menu's buttons by what the user's saves allow, its quit question and keypad quests, the credits
// opened from it, and the load screen's rows, its choice of the newest save, its picture and the
// lines it writes to the debug stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Clicks.h"
#include "GameUiFixture.h"
#include "common/File.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "framework/DebugStream.h"
#include "image/Image.h"
#include "ui/screens/IntAccueil.h"
#include "ui/screens/IntLoad.h"
#include "ui/widgets/Bitmap.h"
#include "ui/widgets/Listbox.h"
#include "world/ImageFile.h"

namespace {

using namespace uitest;

std::vector<std::string> g_debugLines;
void CaptureDebug(const char* line) { g_debugLines.emplace_back(line); }

constexpr uint32_t kGrey = 0xFF646464u, kBlack = 0xFF000000u;

class FrontScreensTest : public GameUiFixture {
 protected:
  void SetUp() override {
    GameUiFixture::SetUp();
    WriteCatalog(
        "80 \"Quitter ?\"\n1000 \"Sauvegarde auto\"\n1002 \"La tour\"\n1011 \"Vide\"\n"
        "90 \"Les auteurs\"\n");
    std::filesystem::create_directories(dir.Path() / "game/SAVES/USER01");
    saves = GameFolder("game/SAVES");
    InstallSaveScreenshots();
    std::string login = "MAIN login 0 0 800 600\n";
    for (int32_t id = 100101; id <= 100110; ++id)
      login += "BOUTON s" + std::to_string(id) + " " + std::to_string(id) + " 10 " +
               std::to_string(10 + (id - 100101) * 30) + " 40 20 BITMAPS norm - -\n";
    WriteTemplate("Login",
                  login + "BOUTON IDBOUTONQUITTER 100111 700 550 40 20 BITMAPS norm - -\nEND\n");
    std::string menu = "MAIN accueil 0 0 800 600\n";
    int32_t y = 10;
    for (int32_t id : {100101, 100102, 100103, 100104, 100105, 100107, 100108}) {
      menu += "BOUTON m" + std::to_string(id) + " " + std::to_string(id) + " 10 " +
              std::to_string(y) +
              " 120 20 BITMAPS norm - - TEXTE 0 0 0 0 Exact 16 0 0 0 0 0 0 1 0 0 1 0 2\n";
      y += 40;
    }
    WriteTemplate("Accueil", menu + "END\n");
    WriteTemplate("MessageBox",
                  "MAIN boite 0 0 300 100\n"
                  "BOUTON oui 3 10 60 40 20 BITMAPS norm - -\n"
                  "BOUTON non 4 100 60 40 20 BITMAPS norm - -\nEND\n");
    WriteTemplate("Credit",
                  "MAIN credits 0 0 800 600\n"
                  "STATIQUEMULTI texte 100101 100 100 600 400 TEXTE 90 255 255 255 Exact 16 0 0 "
                  "0 0 0 0 1 0 0 0 0\n"
                  "BOUTON fin 100102 700 550 40 20 BITMAPS norm - -\nEND\n");
    WriteTemplate("Load",
                  "MAIN load 0 0 800 600\n"
                  "BOUTON charger 100102 600 500 40 20 BITMAPS norm - -\n"
                  "BOUTON annuler 100103 700 500 40 20 BITMAPS norm - -\n"
                  "BOUTON IDHAUTCE 100113 520 100 40 20 BITMAPS norm - -\n"
                  "BOUTON IDBASCE 100114 520 380 40 20 BITMAPS norm - -\n"
                  "LISTBOX liste 100116 20 100 460 300 FORMATLIGNE 0 0 460 30 4 COLONNES 0 30 "
                  "270 360 SELECTION 255 0 0\n"
                  "BITMAP photo 100117 560 100 160 120\n"
                  "END\n");
  }
  void TearDown() override {
    Vexagen::SetDebugOutputFunction(nullptr);
    if (CRestore::IsOpen()) CRestore::Close();
    CSaver::SetScreenshotWriter(nullptr);
    CRestore::SetImageServices(nullptr, nullptr, nullptr);
    GameUiFixture::TearDown();
  }

  // A save of quest 2 for user 1, with a small red picture or none. `utc` (day of week, day,
  // month, year, hour, minute, second) replaces the time it was written at; the picture then no
  // longer matches the archive and is not shown.
  void WriteSave(uint32_t slot, bool picture = true, std::vector<int> utc = {}) {
    CMipImage image(8, 8, ScreenPixelFormat, 0, 1);
    image.Lock(IMAGE_LOCK_WRITE, 0);
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x) {
        const uint16_t red = 0xF800;
        std::memcpy(image.PixelAddress(int32_t(x), int32_t(y)), &red, 2);
      }
    image.UnlockAll();
    ASSERT_TRUE(CSaver::Create(saves.c_str(), 1, slot, picture ? &image : nullptr, slot == 0));
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 2);
    CSaver::WriteUInt("Chapt", 1);
    ASSERT_TRUE(CSaver::Close());
    if (utc.empty()) return;
    const std::string name = ArchiveFile(slot);
    std::string text = dir.Read(name);
    const size_t at = text.find("UTC\t\t");
    ASSERT_NE(at, std::string::npos);
    const size_t end = text.find("\r\n", at);
    std::string line = "UTC\t\t";
    for (size_t i = 0; i < utc.size(); ++i) line += (i ? " " : "") + std::to_string(utc[i]);
    text.replace(at, end - at, line);
    dir.Write(name, text);
  }
  // The host path of the slot's archive, from the name the saver gave it.
  std::string ArchiveFile(uint32_t slot) {
    char buffer[512];
    CSaver::ArchiveName(buffer, sizeof buffer, saves.c_str(), 1, slot, slot == 0);
    std::string name = std::string(buffer).substr(std::string(buffer).find_last_of('\\') + 1);
    for (const auto& entry :
         std::filesystem::directory_iterator(dir.Path() / "game/SAVES/USER01")) {
      const std::string file = entry.path().filename().string();
      if (file.size() == name.size() &&
          std::equal(file.begin(), file.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
          }))
        return "game/SAVES/USER01/" + file;
    }
    ADD_FAILURE() << "no archive " << name;
    return "";
  }
  void WriteMarker() { dir.Write("game/SAVES/USER01/EGTF.BIN", "fin"); }

  static std::u16string Cell(CWidgetListbox& list, int32_t line, int32_t column) {
    CNode* n = list.GetLine(line)->GetChildren().GetHead();
    for (; column > 0 && n; --column) n = n->GetNext();
    if (!n) return u"<none>";
    return std::u16string(static_cast<CWidgetObjet*>(n)->GetText().GetBuffer());
  }
  static CWidgetObjet* CellWidget(CWidgetListbox& list, int32_t line, int32_t column) {
    CNode* n = list.GetLine(line)->GetChildren().GetHead();
    for (; column > 0 && n; --column) n = n->GetNext();
    return static_cast<CWidgetObjet*>(n);
  }
  // A click at a widget through the shell's input, in three frames from `first`.
  static void ClickAt(int frame, int first, int32_t x, int32_t y) {
    testsupport::DispatchClickStep(frame - first, x, y);
  }
  std::string saves;
};

TEST_F(FrontScreensTest, TheMenuOffersLoadAndAlbumByWhatTheUserHas) {
  struct Case {
    const char* what;
    bool automatic, slot5, marker, folderValid;
    bool load, album;
  } cases[] = {
      {"new user", false, false, false, true, false, false},
      {"only the automatic save", true, false, false, true, true, true},
      {"a numbered save", false, true, false, true, true, true},
      {"the marker alone", false, false, true, true, false, true},
      {"the marker of a folder that could not be made", false, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir.Path() / "game/SAVES/USER01");
    std::filesystem::create_directories(dir.Path() / "game/SAVES/USER01");
    if (c.automatic) WriteSave(0, false);
    if (c.slot5) WriteSave(5, false);
    if (c.marker) WriteMarker();
    CIntAccueil menu("Accueil", 1, 1, std::string(saves).substr(0, saves.size() - 1).c_str(),
                     c.folderValid, false);
    ASSERT_TRUE(menu.Init());
    EXPECT_EQ(menu.IsFinishedGame(), c.marker && c.folderValid);
    const struct {
      int32_t id;
      bool on;
    } buttons[] = {{CIntAccueil::kLoadId, c.load},   {CIntAccueil::kAlbumId, c.album},
                   {CIntAccueil::kOptionsId, false}, {CIntAccueil::kChangeUserId, false},
                   {CIntAccueil::kNewGameId, true},  {CIntAccueil::kQuitId, true},
                   {CIntAccueil::kCreditsId, true}};
    for (const auto& b : buttons) {
      SCOPED_TRACE(b.id);
      CWidgetObjet* w = menu.FindWidget(b.id);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->IsEnabled(), b.on);
      if (b.id != CIntAccueil::kNewGameId && b.id != CIntAccueil::kQuitId &&
          b.id != CIntAccueil::kCreditsId)
        EXPECT_EQ(w->GetTextColor(), b.on ? kBlack : kGrey);
    }
    // A grey button is inert.
    if (!c.load) {
      Click(menu, *menu.FindWidget(CIntAccueil::kLoadId));
      EXPECT_EQ(menu.m_bEndRequest, 0);
      EXPECT_EQ(menu.GetChoice(), CIntAccueil::NONE);
    }
  }
  EXPECT_NE(Traced().find("CIntAccueil::CIntAccueil() \xE9"
                          "chec validation dossier utilisateur...\n"),
            std::string::npos);
}

TEST_F(FrontScreensTest, MenuChoicesQuitQuestionAndCredits) {
  WriteSave(0, false);
  const struct {
    int32_t id;
    int32_t choice;
  } choices[] = {{CIntAccueil::kNewGameId, CIntAccueil::NEW_GAME},
                 {CIntAccueil::kAlbumId, CIntAccueil::ALBUM},
                 {CIntAccueil::kLoadId, CIntAccueil::LOAD}};
  for (const auto& c : choices) {
    CIntAccueil menu("Accueil", 1, 1, saves.c_str(), true, false);
    ASSERT_TRUE(menu.Init());
    Click(menu, *menu.FindWidget(c.id));
    EXPECT_EQ(menu.GetChoice(), c.choice) << c.id;
    EXPECT_EQ(menu.m_bEndRequest, 1);
    EXPECT_EQ(menu.m_nResult, 0);
  }
  // Quit: the question box centred on the screen, "oui" at (260, 310), "non" at (350, 310).
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    CIntAccueil menu("Accueil", 1, 1, saves.c_str(), true, false);
    const uint8_t result = RunModal(
        menu, 60,
        [&](int f) {
          ClickAt(f, 2, 12, 10 + 4 * 40 + 2);  // quit
          ClickAt(f, 6, yes ? 262 : 352, 312);
        },
        99);
    // A refusal closes the menu with no choice: the sequencer opens it again.
    EXPECT_EQ(result, yes ? 1 : 0);
    EXPECT_EQ(menu.GetChoice(), CIntAccueil::NONE);
  }
  // Credits: they run inside the menu until a click, then the menu ends with no choice.
  CIntAccueil menu("Accueil", 1, 1, saves.c_str(), true, false);
  int creditFrames = 0;
  const uint8_t result = RunModal(
      menu, 80,
      [&](int f) {
        ClickAt(f, 2, 12, 10 + 6 * 40 + 2);  // credits
        ClickAt(f, 10, 702, 552);            // the credits' button
        CNode* top = CApp::ModalStack.GetTail();
        if (top && top->GetName() && std::string(top->GetName()) == "Credit") ++creditFrames;
      },
      99);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(menu.GetChoice(), CIntAccueil::NONE);
  EXPECT_GT(creditFrames, 0);
}

TEST_F(FrontScreensTest, KeypadKeysPickTheQuestOnlyWithTheOption) {
  const struct {
    int key;
    int32_t quest;
  } keys[] = {{79, 1}, {80, 2}, {81, 3},  {75, 4},   {76, 5},  {77, 6},  {71, 7},
              {72, 8}, {73, 9}, {82, 10}, {105, 20}, {55, 21}, {74, 22}, {30, 0}};
  for (const bool option : {true, false}) {
    SCOPED_TRACE(option);
    CIntAccueil menu("Accueil", 1, 4, saves.c_str(), true, option);
    ASSERT_TRUE(menu.Init());
    int32_t expected = 4;
    for (const auto& k : keys) {
      SCOPED_TRACE(k.key);
      // Every released key is the menu's, with the option on or off.
      EXPECT_TRUE(menu.OnKeyUp(k.key, 0, 0));
      if (option && k.quest != 0) expected = k.quest;
      EXPECT_EQ(menu.GetQuest(), expected);
    }
  }
}

TEST_F(FrontScreensTest, LoginPicksASlotAndAsksBeforeQuitting) {
  {
    CIntLogin login("Login", 2, 1);
    ASSERT_TRUE(login.Init());
    for (int32_t id = 100106; id <= 100110; ++id)
      EXPECT_FALSE(login.FindWidget(id)->IsVisible()) << id;
    EXPECT_TRUE(login.FindWidget(100105)->IsVisible());
    EXPECT_EQ(login.GetUser(), 2);
    Click(login, *login.FindWidget(100104));
    EXPECT_EQ(login.GetUser(), 4);
    EXPECT_EQ(login.m_bEndRequest, 1);
    EXPECT_EQ(login.m_nResult, 0);
  }
  // Refused, the login stays; accepted, it ends with 1.
  CIntLogin login("Login", 3, 1);
  int answered = 0;
  const uint8_t result = RunModal(
      login, 80,
      [&](int f) {
        ClickAt(f, 2, 702, 552);
        ClickAt(f, 6, 352, 312);  // "non"
        if (f == 12 && !login.m_bEndRequest) answered = f;
        ClickAt(f, 14, 702, 552);
        ClickAt(f, 18, 262, 312);  // "oui"
      },
      99);
  EXPECT_EQ(answered, 12);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(login.GetUser(), 3);
}

// Each screen remembers the widget under the pointer across its instances: a deleted screen must
// not leave it pointing into freed widgets (the next screen's rollover would reset it).
TEST_F(FrontScreensTest, ADeletedScreenForgetsItsRolloverWidget) {
  auto enterThenNew = [](auto make, int32_t id) {
    {
      auto first = make();
      ASSERT_TRUE(first->Init());
      CWidgetObjet* w = first->FindWidget(id);
      ASSERT_NE(w, nullptr);
      first->OnEvent(w, WIDGET_ROLLOVER, 104, 1);
    }
    auto second = make();
    ASSERT_TRUE(second->Init());
    CWidgetObjet* other = second->FindWidget(id + 1);
    ASSERT_NE(other, nullptr);
    second->OnEvent(other, WIDGET_ROLLOVER, 104, 1);
    second->OnEvent(other, WIDGET_ROLLOVER, 104, 0);
  };
  enterThenNew([] { return std::make_unique<CIntLogin>("Login", 1, 1); }, 100101);
  enterThenNew(
      [&] { return std::make_unique<CIntAccueil>("Accueil", 1, 1, saves.c_str(), true, false); },
      CIntAccueil::kNewGameId);
  enterThenNew([&] { return std::make_unique<CIntLoad>("Load", 1, 1, saves.c_str()); },
               CIntLoad::kLoadId);
}

TEST_F(FrontScreensTest, CompareDateTimeUsesTheCalendarThenTheTimeOfDay) {
  // day of week, day, month, year, hour, minute, second
  const struct {
    CSaveTime save, best;
    bool later;
  } cases[] = {
      {{1, 2, 3, 2001, 10, 0, 0}, {1, 2, 3, 2001, 10, 0, 0}, true},  // equal: the later slot
      {{1, 3, 3, 2001, 1, 0, 0}, {1, 2, 3, 2001, 23, 0, 0}, true},   // a later day
      {{1, 2, 3, 2001, 23, 0, 0}, {1, 3, 3, 2001, 1, 0, 0}, false},  // an earlier day
      {{0, 1, 1, 2002, 0, 0, 0}, {6, 31, 12, 2001, 23, 59, 59}, true},
      {{1, 31, 12, 2001, 0, 0, 0}, {1, 1, 1, 2002, 0, 0, 0}, false},
      {{6, 2, 3, 2001, 10, 0, 1}, {0, 2, 3, 2001, 10, 0, 2}, false},  // day of week ignored
      {{0, 2, 3, 2001, 10, 1, 0}, {6, 2, 3, 2001, 9, 59, 59}, true},
      {{0, 2, 4, 2001, 0, 0, 0}, {0, 30, 3, 2001, 0, 0, 0}, true},  // month before day
  };
  for (const auto& c : cases)
    EXPECT_EQ(CIntLoad::CompareDateTimeUTC(c.save, c.best), c.later)
        << c.save.day << "/" << c.save.month << "/" << c.save.year << " " << c.save.hour;
}

// A save's date and time are read whole: each text, after the cell's margin of 2, ends inside
// its 90-pixel cell (the text is clipped at the cell's right edge).
TEST_F(FrontScreensTest, TheDateAndTheTimeFitTheirCells) {
  WriteSave(3, false, {3, 28, 12, 2001, 23, 59, 58});
  CIntLoad screen("Load", 1, 1, saves.c_str());
  ASSERT_TRUE(screen.Init());
  for (int32_t column : {2, 3}) {
    const CWidgetObjet* cell = CellWidget(*screen.GetList(), 3, column);
    ASSERT_NE(cell->GetText().GetLength(), 0) << column;
    EXPECT_EQ(cell->GetWidth(), 90) << column;
    EXPECT_LE(2 + cell->GetTextExtent().cx, cell->GetWidth()) << column;
  }
}

TEST_F(FrontScreensTest, NoSaveSelectsRowZeroAndOnlyCancelEnds) {
  CIntLoad screen("Load", 1, 1, saves.c_str());
  ASSERT_TRUE(screen.Init());
  CWidgetListbox* list = screen.GetList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetLineCount(), 10);
  EXPECT_EQ(Cell(*list, 0, 0), u"");
  for (int32_t row = 1; row < 10; ++row) {
    EXPECT_EQ(Cell(*list, row, 0), std::u16string(1, char16_t(u'0' + row)) + u".");
    EXPECT_EQ(CellWidget(*list, row, 1)->GetId(), 100 + row);
  }
  EXPECT_EQ(Cell(*list, 4, 1), u"Vide");
  EXPECT_EQ(Cell(*list, 4, 2), u"<none>");
  EXPECT_EQ(list->GetSelection(), 0);
  EXPECT_EQ(screen.GetSelectedSlot(), 0);
  EXPECT_FALSE(screen.GetShot()->HasImage());
  EXPECT_TRUE(screen.FindWidget(CIntLoad::kLoadId)->IsFocused());
  screen.OnEvent(screen.FindWidget(CIntLoad::kLoadId), BOUTON_CLIC, 0, 0);
  screen.OnEvent(nullptr, WIDGET_VALIDER, 0, 0);
  EXPECT_EQ(screen.m_bEndRequest, 0);
  screen.OnEvent(nullptr, WIDGET_ANNULER, 0, 0);
  EXPECT_EQ(screen.m_bEndRequest, 1);
  EXPECT_EQ(screen.m_nResult, 1);
}

TEST_F(FrontScreensTest, TheNewestSaveIsSelectedWithItsPicture) {
  // Equal times: the higher slot. A later day beats a later time of day.
  WriteSave(0, false, {3, 10, 6, 2001, 12, 0, 0});
  WriteSave(2, false, {3, 10, 6, 2001, 12, 0, 0});
  WriteSave(4, false, {3, 9, 6, 2001, 23, 0, 0});
  {
    CIntLoad screen("Load", 1, 1, saves.c_str());
    ASSERT_TRUE(screen.Init());
    EXPECT_EQ(screen.GetList()->GetSelection(), 2);
    EXPECT_EQ(screen.GetSelectedSlot(), 2);
    CWidgetListbox& list = *screen.GetList();
    // Slot 0: no number, text 1000 whatever its quest; others 1000 + quest.
    EXPECT_EQ(Cell(list, 0, 0), u"");
    EXPECT_EQ(Cell(list, 0, 1), u"Sauvegarde auto");
    EXPECT_EQ(Cell(list, 2, 0), u"2.");
    EXPECT_EQ(Cell(list, 2, 1), u"La tour");
    EXPECT_NE(Cell(list, 2, 2), u"<none>");
    EXPECT_NE(Cell(list, 2, 3), u"<none>");
    // The saves were rewritten: no picture matches, none is shown.
    EXPECT_FALSE(screen.GetShot()->HasImage());
    screen.OnEvent(screen.FindWidget(CIntLoad::kLoadId), BOUTON_CLIC, 0, 0);
    EXPECT_EQ(screen.m_bEndRequest, 1);
    EXPECT_EQ(screen.m_nResult, 0);
  }
  WriteSave(7, false, {3, 11, 6, 2001, 1, 0, 0});
  WriteSave(8);  // written now, with its picture: the newest
  CIntLoad screen("Load", 1, 1, saves.c_str());
  ASSERT_TRUE(screen.Init());
  EXPECT_EQ(screen.GetSelectedSlot(), 8);
  EXPECT_TRUE(screen.GetShot()->HasImage());
  // An empty row clears the picture; a save without its picture shows none.
  screen.OnEvent(screen.GetList(), LISTBOX_SELECTION, 5, 0);
  EXPECT_FALSE(screen.GetShot()->HasImage());
  screen.OnEvent(nullptr, WIDGET_VALIDER, 0, 0);
  EXPECT_EQ(screen.m_bEndRequest, 0);
  screen.OnEvent(screen.GetList(), LISTBOX_SELECTION, 8, 0);
  EXPECT_TRUE(screen.GetShot()->HasImage());
  screen.OnEvent(screen.GetList(), LISTBOX_SELECTION, 7, 0);
  EXPECT_FALSE(screen.GetShot()->HasImage());
  screen.OnEvent(nullptr, WIDGET_VALIDER, 0, 0);
  EXPECT_EQ(screen.m_bEndRequest, 1);
  EXPECT_EQ(screen.GetSelectedSlot(), 7);
}

TEST_F(FrontScreensTest, OnInitWritesItsDebugLinesInOrder) {
  WriteSave(3);
  g_debugLines.clear();
  Vexagen::SetDebugOutputFunction(CaptureDebug);
  CIntLoad screen("Load", 1, 1, saves.c_str());
  ASSERT_TRUE(screen.Init());
  Vexagen::SetDebugOutputFunction(nullptr);
  // Keep only the screen's own lines (the picture's scaling writes its own).
  std::vector<std::string> lines;
  for (const std::string& l : g_debugLines)
    for (const char* own : {"<CIntLoad", "</CIntLoad", "<CRestore.Open", "</CRestore.Open",
                            "<Shoot", "</Shoot", "<UseSurface", "</UseSurface", "<Close", "</Close",
                            "<RemoveBitmap", "</RemoveBitmap", "0x"})
      if (l.rfind(own, 0) == 0) {
        lines.push_back(l);
        break;
      }
  std::vector<std::string> expected = {"<CIntLoad::CIntLoad()>\n", "</CIntLoad::CIntLoad()>\n",
                                       "<CIntLoad::OnInit()>\n"};
  // Only the one save is compared.
  expected.push_back("<CIntLoad::CompareDateTimeUTC()>\n");
  expected.push_back("</CIntLoad::CompareDateTimeUTC()>\n");
  for (const char* l :
       {"<CIntLoad::ReactualiseListBox()>\n", "<CIntLoad::OnListBoxSelection()>\n",
        "<CRestore.Open>\n", "<Shoot>\n", "@\n", "</Shoot>\n", "<UseSurface>\n", "</UseSurface>\n",
        "<Close>\n", "</Close>\n", "</CRestore.Open>\n", "</CIntLoad::OnListBoxSelection()>\n",
        "</CIntLoad::ReactualiseListBox()>\n", "</CIntLoad::OnInit()>\n"})
    expected.push_back(l);
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (expected[i] == "@\n")
      EXPECT_EQ(lines[i].rfind("0x", 0), 0u) << lines[i];  // the picture's address
    else
      EXPECT_EQ(lines[i], expected[i]) << i;
  }
}

}  // namespace
