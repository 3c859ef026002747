// The album and game-database book: sheet files, link parsing, pages turned into widgets,
// navigation between active sheets, activation and the sub-sheet chain, the "BJeu" save section,
// the entry fade and the close, and the home menu's modal album.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../UiFixture.h"
#include "Clicks.h"
#include "common/File.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "framework/Clock.h"
#include "ui/screens/Accueil.h"
#include "ui/screens/AlbumScreen.h"
#include "ui/screens/BDFiche.h"
#include "ui/screens/IntBD.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Static.h"
#include "ui/widgets/StaticMulti.h"

namespace {

using namespace uitest;

// A sheet-file text block line: labels are the writer's choice, here short words.
std::string Text(int32_t id, int32_t page, bool active, int32_t percent = 100,
                 const char* horizontal = "Gauche", const char* vertical = "Haut", int32_t x = 100,
                 int32_t y = 120) {
  // Keywords and values alternate, and the loader reads them by position. The defaults put a block
  // 300 wide and 200 high at (100, 120), so its rectangle runs to 399 and 319. The back colour's
  // red is 300 on purpose, so that the clamp to 255 can be checked.
  return "BLOC_TEXTE " + std::to_string(id) + " page " + std::to_string(page) + " fond 1 taille " +
         std::to_string(percent) + " g 0 i 1 s 0 b 0 f1 0 f2 0 r 255 v 255 b 255 r 300 v 20 b 10 " +
         "x " + std::to_string(x) + " y " + std::to_string(y) + " l 300 h 200 ha " + horizontal +
         " va " + vertical + " actif " + (active ? "1" : "0") + " nom bloc\n";
}
// A target of 0 makes the image a plain picture; another sheet number makes it a button leading
// there. The id carries the sheet too: 920010 is 900000 plus 20 times 1000 plus 10, and activation
// works out the section from it.
std::string Image(int32_t id, int32_t page, const char* sprite, int32_t x, int32_t y, bool active,
                  int32_t target = 0, bool icon = false) {
  return "IMAGE " + std::to_string(id) + " page " + std::to_string(page) + " sprite " + sprite +
         " x " + std::to_string(x) + " y " + std::to_string(y) + " icone " + (icon ? "1" : "0") +
         " a 0 b 0 actif " + (active ? "1" : "0") + " cible " + std::to_string(target) + "\n";
}

// Copies the words into a standard string, so that comparisons go by content and not by pointer.
std::u16string U(const CStrnW& s) { return s.GetBuffer(); }

class AlbumTest : public UiFixture {
 protected:
  // Runs before each test and prepares what the books share: sprites, the screen's template and
  // the text catalogue. The index and sheet files are left to each test, which must write them
  // before it builds a book.
  void SetUp() override {
    UiFixture::SetUp();
    AddMouse();
    for (const char* name : {"norm", "pic", "BDCouv"})
      WriteSprite("800X600", name, Frames(1, 40, 30));
    // The two backgrounds differ in colour so that a test can tell from one screen pixel which
    // kind of sheet is drawn: red for main sheets, green for the vignette.
    WriteSprite("800X600", "BDPlanche", Frames(1, 40, 30, 0xFFFF0000u));
    WriteSprite("800X600", "BDFondVignette", Frames(1, 40, 30, 0xFF00FF00u));
    // The ids must match the constants of CIntBD, since the tests find the buttons through
    // kPrevId, kNextId, kContentsId and kCloseId. The home menu test clicks at fixed points inside
    // these rectangles, such as (750, 570) in "suiv", which covers 730 to 790 by 560 to 580;
    // moving a button means moving its click.
    WriteTemplate("Album",
                  "MAIN album 0 0 800 600\n"
                  "STATIQUEMULTIHYPER texte 100103 100 100 600 300 TEXTE 0 255 255 255 Exact 16 0 "
                  "0 0 0 0 0 0 0 0 0 2\n"
                  "BOUTON prec 100105 10 560 60 20 BITMAPS norm - -\n"
                  "BOUTON suiv 100106 730 560 60 20 BITMAPS norm - -\n"
                  "BOUTON somm 100107 370 560 60 20 BITMAPS norm - -\n"
                  "BOUTON ferm 100110 730 10 60 20 BITMAPS norm - -\n"
                  "END\n");
    // Entries are keyed by the block id with its last digit set to 0, so block 31234 takes the
    // words of 31230. Entry 20030 has one link, to a sheet with nothing shown; 20040 has that same
    // link and one to sheet 21, which gives a hidden block and a visible one.
    dir.Write("cat/bjeu.cat",
              "VEXA_CATALOG\n10010 \"Sommaire @20[la suite]\"\n20010 \"Texte vingt\"\n"
              "20020 \"Page deux\"\n20030 \"@50[cinquante]\"\n20040 \"@21[vignette] @50[x]\"\n"
              "21010 \"Un\"\n21020 \"Deux\"\n40010 \"Quarante\"\n31230 \"Cache\"\n");
  }
  // The saver and the restorer are static and outlive the fixture. A test that stops at a failed
  // assertion may leave one open, and the next test would then start with it; they are closed
  // before the base class tears down its own part.
  void TearDown() override {
    if (CSaver::IsOpen()) CSaver::Close();
    if (CRestore::IsOpen()) CRestore::Close();
    UiFixture::TearDown();
  }

  // The book reads the index and its sheets while it is constructed, so this must come before
  // MakeBook. The sheet's number is part of its file name.
  void WriteBook(const std::string& index, const std::map<int32_t, std::string>& sheets) {
    dir.Write("bjeu/index.txt", index);
    for (const auto& [n, text] : sheets)
      dir.Write("bjeu/800x600/planche_" + std::to_string(n) + ".txt", text);
  }
  // Contents 10; main sheets 20 (two pages), 40, 50 (nothing shown), 60; sub-sheets 21 (a
  // vignette), 11 and 13 (an image each, hidden).
  void WriteStandardBook() {
    // After the number, a FICHE line gives the active flag and then the underline flag: "21 1 0"
    // is active without underlined links. Block 31234 stands in sheet 20's file although its
    // number says 31, because section 30 is folded into 20.
    WriteBook(
        "SOMMAIRE 10\nFICHE 20 1 1\nFICHE 21 1 0\nFICHE 40 1 1\nFICHE 50 1 1\n"
        "FICHE 60 1 1\nFICHE 11 1 0\nFICHE 13 1 0\nREM other words are skipped\n",
        {{10, Text(10010, 1, true)},
         {20, Text(20010, 1, true) + Text(20030, 1, true) +
                  Text(20040, 1, true, 100, "Gauche", "Haut", 100, 450) + Text(31234, 1, false) +
                  Image(920010, 1, "pic", 2, 3, true, 21) + Image(920020, 1, "pic", 5, 1, true) +
                  Image(920030, 1, "pic", 1, 1, false) + Text(20020, 2, true)},
         {21, "FOND_ECRAN BDFondVignetteM\n" + Text(21010, 1, true) + Text(21015, 1, false) +
                  Text(21020, 1, true)},
         {40, Text(40010, 1, true)},
         {50, Text(50010, 1, false)},
         {60, Text(60010, 1, true)},
         {11, Image(911010, 1, "pic", 0, 0, false)},
         {13, Image(913010, 1, "pic", 0, 0, false)}});
  }
  // With transitions the entry and the close fade, and the close is reported after the fade. With
  // reset every entry of the reset's range starts active, and the index lines are read
  // differently, without their active word.
  std::unique_ptr<CIntBaseJeu> MakeBook(bool transitions = false, bool reset = false) {
    return std::make_unique<CIntBaseJeu>(GameFolder("bjeu").c_str(), "Exact", 16, transitions,
                                         reset, GameFolder("cat").c_str());
  }
  // A sheet read alone from its file.
  std::unique_ptr<CBDFicheBaseJeu> LoadSheet(int32_t n, const std::string& text) {
    // The file is written again on each call, so one test may load the same number with several
    // contents. The fixture's pending lists are passed to Load: a state put there beforehand is
    // applied to the sheet, and with empty lists the file alone decides.
    dir.Write("bjeu/800x600/planche_" + std::to_string(n) + ".txt", text);
    auto sheet = std::make_unique<CBDFicheBaseJeu>(n, GameFolder("bjeu/800x600").c_str(), nullptr,
                                                   "Exact", 16, 1, 0);
    sheet->Load(pendingPages, pendingTexts);
    return sheet;
  }
  // Blocks hang from their page, not from the sheet, so each page's list is searched in turn. The
  // lists hold plain nodes, and the casts rely on each list having a single kind of node. Returns
  // null when no page has the id.
  static CBlocImage* FindImage(const CBDFiche& sheet, int32_t id) {
    for (CNode* p = sheet.pages.GetHead(); p; p = p->GetNext())
      if (CNode* b = static_cast<CBDPage*>(p)->images.FindById(id))
        return static_cast<CBlocImage*>(b);
    return nullptr;
  }
  static CBlocTexte* FindText(const CBDFiche& sheet, int32_t id) {
    for (CNode* p = sheet.pages.GetHead(); p; p = p->GetNext())
      if (CNode* b = static_cast<CBDPage*>(p)->texts.FindById(id))
        return static_cast<CBlocTexte*>(b);
    return nullptr;
  }
  // Looks at the root's direct children and keeps their order, which the tests use to match
  // widgets with blocks in file order. A widget may have no name, and a std::string must not be
  // built from null, so the name is tested first.
  static std::vector<CWidgetObjet*> Named(CWidgetInterface& screen, const char* name) {
    std::vector<CWidgetObjet*> found;
    for (CNode* n = screen.GetRoot()->GetChildren().GetHead(); n; n = n->GetNext()) {
      auto* w = static_cast<CWidgetObjet*>(n);
      if (w->GetName() && std::string(w->GetName()) == name) found.push_back(w);
    }
    return found;
  }

  // The "BJeu" section as the book saves it.
  std::string SaveText(CIntBaseJeu& book, uint32_t slot) {
    // EXPECT is used because gtest's fatal assertions need a function that returns void. The Int
    // section is written first, so the file has the same order of sections as the hand-made saves
    // of the damage test.
    EXPECT_TRUE(CSaver::Create(saves.c_str(), 1, slot, nullptr, false));
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 1);
    book.Save();
    EXPECT_TRUE(CSaver::Close());
    std::string all = dir.Read("saves/USER01/G0" + std::to_string(slot) + "c.SAV");
    // Drops what comes before the book's section. The header holds the slot and the time, so two
    // saves of the same state would differ there; from here on they can be compared as text. If
    // the section is absent, find gives npos and substr throws, which fails the test.
    return all.substr(all.find("[BJeu]"));
  }
  // A fatal assertion here leaves just this helper, not the test that called it, which goes on to
  // its next line.
  void OpenSave(uint32_t slot) { ASSERT_TRUE(CRestore::Open(saves.c_str(), 1, slot, false)); }
  // Writing a small file makes the USER01 folder exist before a save goes into it. The path is set
  // here too, so this must run before SaveText and OpenSave.
  void PrepareSaves() {
    dir.Write("saves/USER01/readme.txt", "x");
    saves = GameFolder("saves");
  }

  // Empty unless a test fills them before calling LoadSheet.
  CNodeList pendingPages, pendingTexts;
  std::string saves;
};

// ---- sheet files ----

TEST_F(AlbumTest, SheetFilePlacesImagesAndTheTextZone) {
  // The zone is left, top, width and height, with -1 for a value not set. An image id of 0 means
  // the case has no image to look for.
  struct Case {
    const char* name;
    std::string file;
    int32_t image;
    int32_t x, y;
    int32_t zone[4];
  };
  // The order of lines matters in a sheet file: a vignette background fills the zone values still
  // at -1 and moves the images read after it. In the first zone case, 50 is kept and the other
  // three become 310, 700 and 220, while the image goes from (2, 3) to (195, 12).
  const Case cases[] = {
      {"main-sheet grid, x up to 3",
       Image(910010, 1, "pic", 2, 3, true),
       910010,
       181,
       379,
       {-1, -1, -1, -1}},
      {"main-sheet grid, x above 3",
       Image(910010, 1, "pic", 5, 3, true),
       910010,
       521,
       379,
       {-1, -1, -1, -1}},
      {"the cover stays where it is",
       Image(910010, 1, "BDCouv", 2, 3, true),
       910010,
       2,
       3,
       {-1, -1, -1, -1}},
      {"sub-sheet images are not on the grid",
       Image(911010, 1, "pic", 2, 3, true),
       911010,
       2,
       3,
       {-1, -1, -1, -1}},
      {"zone then vignette: defaults fill the rest, images move",
       "ZONE_TEXTE 50 -1 -1 -1\nFOND_ECRAN BDFondVignetteM\n" + Image(911010, 1, "pic", 2, 3, true),
       911010,
       195,
       12,
       {50, 310, 700, 220}},
      {"vignette then zone: the zone line overwrites all four",
       "FOND_ECRAN BDFondVignetteM\nZONE_TEXTE 50 -1 -1 -1\n",
       0,
       0,
       0,
       {50, -1, -1, -1}},
      {"an image before the vignette keeps its place",
       Image(911010, 1, "pic", 7, 8, true) + "FOND_ECRAN BDFondVignetteG\n",
       911010,
       7,
       8,
       {40, 350, 700, 200}},
      {"the small vignette",
       "FOND_ECRAN BDFondVignetteP\n" + Image(911010, 1, "pic", 1, 1, true),
       911010,
       70,
       110,
       {340, 120, 400, 400}},
      {"another background sets no default",
       "FOND_ECRAN Autre\n" + Image(911010, 1, "pic", 1, 1, true),
       911010,
       1,
       1,
       {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is read as sheet 11, also those on the main-sheet grid. What puts an image on the
    // grid is therefore its own id: 910010 belongs to 10, a multiple of ten, and 911010 to 11.
    auto sheet = LoadSheet(11, c.file);
    EXPECT_EQ(sheet->loaded, 1);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(sheet->zone[k], c.zone[k]) << k;
    if (c.image == 0) continue;
    CBlocImage* image = FindImage(*sheet, c.image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->x, c.x);
    EXPECT_EQ(image->y, c.y);
  }
}

TEST_F(AlbumTest, SheetFileTextBlocks) {
  // The two good blocks share a catalogue entry but differ in size, alignment, place and active
  // flag, so a value read into the wrong block or the wrong field shows up below.
  auto sheet =
      LoadSheet(21, "bloc_texte 21100 page 1\n" + Text(21230, 1, true, 150, "Droite", "Bas") +
                        Text(21235, 1, false, 50, "Centre", "Milieu", 5, 6) +
                        // Cut short: the next keyword is read as its values.
                        "BLOC_TEXTE 21240 page 2 fond\n" + Image(921010, 2, "pic", 1, 1, true));
  CBDPage* page1 = sheet->FindPage(1);
  ASSERT_NE(page1, nullptr);
  ASSERT_EQ(page1->texts.GetCount(), 2);  // the lower-case keyword is not one
  const CBlocTexte* a = FindText(*sheet, 21230);
  const CBlocTexte* b = FindText(*sheet, 21235);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->textId, 21230);
  // The last digit of a block id is a variant number and is dropped to find its words: 21235 reads
  // the text 21230.
  EXPECT_EQ(b->textId, 21230);
  // The size in the file is a percentage of the font size given to the sheet, here 16: 150 gives
  // 24 and 50 gives 8.
  EXPECT_EQ(a->fontSize, 24);
  EXPECT_EQ(b->fontSize, 8);
  EXPECT_EQ(a->alignment, 22);
  // "Centre" and "Milieu" are not words the alignment looks for. They get the code of the middle
  // because it is what remains when no known word matches.
  EXPECT_EQ(b->alignment, 10);
  EXPECT_EQ(a->active, 1);
  EXPECT_EQ(b->active, 0);
  EXPECT_EQ(a->style[0], 1);  // transparent
  EXPECT_EQ(a->style[2], 1);  // italic
  EXPECT_EQ(a->style[1], 0);
  // Built as alpha, red, green, blue: FF for opaque, FF for the clamped red, 14 for 20 and 0A for
  // 10.
  EXPECT_EQ(a->backColour, 0xFFFF140Au);  // 300 clamped to 255
  EXPECT_EQ(a->left, 100);
  EXPECT_EQ(a->top, 120);
  // The right and bottom edges are inclusive: 100 + 300 - 1 is 399, and 120 + 200 - 1 is 319.
  EXPECT_EQ(a->right, 399);
  EXPECT_EQ(a->bottom, 319);
  EXPECT_EQ(b->left, 5);
  EXPECT_STREQ(a->name.GetBuffer(), "bloc");
  // The cut line took the image line's words: block 21240 on page 2 and no image block.
  ASSERT_NE(sheet->FindPage(2), nullptr);
  // The id and the page were read before the cut, so the block exists on page 2. Values are read
  // word by word across the end of the line, which is why the IMAGE keyword is used up and no
  // image is made.
  EXPECT_NE(FindText(*sheet, 21240), nullptr);
  EXPECT_EQ(FindImage(*sheet, 921010), nullptr);
  EXPECT_EQ(sheet->lastPage, 2);
  const std::string traced = Traced();
  EXPECT_NE(traced.find("INFO: [CBDFiche::Load] - {fiche:21;file:"), std::string::npos);
  EXPECT_NE(traced.find("planche_21.txt} - Adding Text Bloc : 21230 on Page 1"), std::string::npos);
}

TEST_F(AlbumTest, MissingSheetFileGivesASheetWithoutPages) {
  // No file is written for sheet 77. The load still counts as done, and a sheet without pages has
  // nothing to show, hence is not active.
  auto sheet = std::make_unique<CBDFicheBaseJeu>(77, GameFolder("bjeu/800x600").c_str(), nullptr,
                                                 "Exact", 16, 1, 0);
  sheet->Load(pendingPages, pendingTexts);
  EXPECT_EQ(sheet->pages.GetCount(), 0);
  EXPECT_EQ(sheet->loaded, 1);
  EXPECT_FALSE(sheet->IsActive());
}

TEST_F(AlbumTest, PendingStatesAreTakenByTheSheetThatHasThem) {
  // A page state is matched by sheet and page together: the one for page 2 of sheet 21 is taken,
  // the one for page 2 of sheet 22 stays in the list for its own sheet.
  auto* seen = new CPageInfos(21, 2);
  seen->seen = 1;
  pendingPages.Insert(seen);
  auto* other = new CPageInfos(22, 2);
  pendingPages.Insert(other);
  auto* text = new CBlocTexteInfos(21010);
  // The file says inactive for this block, so the 1 found after the load can come only from the
  // pending state.
  text->active = 1;
  pendingTexts.Insert(text);
  auto sheet = LoadSheet(21, Text(21010, 1, false) + Text(21020, 2, false));
  EXPECT_EQ(FindText(*sheet, 21010)->active, 1);
  // A state that a sheet has taken is marked as used, which tells it from those still waiting for
  // their sheet.
  EXPECT_EQ(text->used, 1);
  EXPECT_EQ(sheet->FindPage(2)->seen, 1);
  EXPECT_EQ(sheet->FindPage(1)->seen, 0);
  EXPECT_EQ(seen->used, 1);
  EXPECT_EQ(other->used, 0);
}

TEST_F(AlbumTest, AlignmentCodes) {
  // The tens give the row: 0 top, 10 middle, 20 bottom. The units differ between rows: at the top
  // left is 0, centre 1 and right 2, but in the other rows centre is 0, left 1 and right 2. Words
  // are compared with their case, so "gauche" and "bas" match nothing and give 10.
  const struct {
    const char *h, *v;
    int32_t code;
  } cases[] = {{"Gauche", "Haut", 0}, {"Droite", "Haut", 2}, {"x", "Haut", 1},
               {"Gauche", "Bas", 21}, {"Droite", "Bas", 22}, {"x", "Bas", 20},
               {"Gauche", "x", 11},   {"Droite", "", 12},    {"gauche", "bas", 10}};
  for (const auto& c : cases) EXPECT_EQ(BlockAlignment(c.h, c.v), c.code) << c.h << " " << c.v;
}

TEST_F(AlbumTest, PageTurningWithinASheet) {
  // Pages 0 and 11 are there to show the limits: turning back from 1 does not reach 0, and turning
  // on from 5 does not reach 11. Gaps within the range are skipped, and -1 means no page on that
  // side.
  auto sheet = LoadSheet(20, Text(20010, 1, true) + Text(20020, 2, true) + Text(20050, 5, true) +
                                 Text(20110, 11, true) + Text(20000, 0, true));
  const struct {
    int32_t current, next, prev;
  } cases[] = {{1, 2, -1}, {2, 5, 1}, {5, -1, 2}, {3, 5, 2}, {10, -1, 5}};
  for (const auto& c : cases) {
    // The current page is set directly, so the search can also start from a number without a page:
    // from 3 it finds 5 ahead and 2 behind.
    sheet->currentPage = c.current;
    EXPECT_EQ(sheet->NextPage(), c.next) << c.current;
    EXPECT_EQ(sheet->PrevPage(), c.prev) << c.current;
  }
}

// ---- links ----

TEST_F(AlbumTest, LinkParsing) {
  CNodeList sheets;
  // Neither sheet is loaded from a file; the blocks are added by hand. Sheet 24 has page 2 seen
  // and an active block, so a link to it is active, and visited when it names page 2. Sheet 25 has
  // no blocks, so its links are parsed but inactive.
  auto* seenSheet = new CBDFicheBaseJeu(24, "", nullptr, "Exact", 16, 1, 0);
  auto* block = new CBlocTexte(24010);
  block->active = 1;
  seenSheet->AddTextBlock(2, block);
  seenSheet->FindPage(2)->seen = 1;
  sheets.Insert(seenSheet);
  sheets.Insert(new CBDFicheBaseJeu(25, "", nullptr, "Exact", 16, 1, 0));  // nothing active

  // The first number is the sheet and the second the page. A missing or negative page becomes 1, a
  // missing sheet -1, and letters in place of a number give 0.
  struct Link {
    int32_t a, b;
    std::u16string words;
    uint8_t visited, active;
    int32_t position;
  };
  struct Case {
    const char16_t* text;
    std::u16string output;
    std::vector<Link> links;
  };
  // In the output a "#" stands for a blank inside a link, so that the layout does not break the
  // link across lines. An "@" without its brackets stays plain text, and empty brackets vanish
  // without leaving a link. In "a et b" the second link starts at 5, after "a", a blank, "et" and
  // a blank.
  const Case cases[] = {
      {u"voir @24,2[a b c] fin", u"voir a#b#c fin", {{24, 2, u"a b c", 1, 1, 5}}},
      {u"@24[x]", u"x", {{24, 1, u"x", 0, 1, 0}}},
      {u"@25[y]", u"y", {{25, 1, u"y", 0, 0, 0}}},
      {u"@24 x", u"@24 x", {}},
      {u"a @24[x] b @24 c", u"a x b @24 c", {{24, 1, u"x", 0, 1, 2}}},
      {u"@[x]", u"x", {{-1, 1, u"x", 0, 0, 0}}},
      {u"@24,-3[x]", u"x", {{24, 1, u"x", 0, 1, 0}}},
      {u"@24,2,9[x]", u"x", {{24, 2, u"x", 1, 1, 0}}},
      {u"@abc[x]", u"x", {{0, 1, u"x", 0, 0, 0}}},
      {u"avant @24[] apr\u00e8s", u"avant  apr\u00e8s", {}},
      {u"@24[a] et @25,3[b]", u"a et b", {{24, 1, u"a", 0, 1, 0}, {25, 3, u"b", 0, 0, 5}}},
      // The position is the character index of the link's words in the output, whatever stands
      // before them.
      {u"la porte, puis @24[la porte]",
       u"la porte, puis la#porte",
       {{24, 1, u"la porte", 0, 1, 15}}},
      {u"@24[x] x @24[x]", u"x x x", {{24, 1, u"x", 0, 1, 0}, {24, 1, u"x", 0, 1, 4}}},
      {u"a#b a b @24[a b] @24[b]",
       u"a#b a b a#b b",
       {{24, 1, u"a b", 0, 1, 8}, {24, 1, u"b", 0, 1, 12}}},
      {u"xx @24[xx x]", u"xx xx#x", {{24, 1, u"xx x", 0, 1, 3}}},
      // Every blank the layout may break a line at joins the words; the link keeps them as the
      // paragraph shows a hard space, a plain blank. A zero-width space is no such blank.
      {u"voir @24[porte\u00A0!!!] fin", u"voir porte#!!! fin", {{24, 1, u"porte !!!", 0, 1, 5}}},
      {u"@24[a\u2007b\u202Fc\td\u3000e\u2028f\u0085g]",
       u"a#b#c#d#e#f#g",
       {{24, 1, u"a b c d e f g", 0, 1, 0}}},
      {u"@24[a\u200Bb\u00ADc]", u"a\u200Bb\u00ADc", {{24, 1, u"a\u200Bb\u00ADc", 0, 1, 0}}},
      {u"", u"", {}},
  };
  for (const Case& c : cases) {
    // Each 16-bit character is cut to a byte, which is good enough for a label in a failure
    // message; the comparisons below use the full text.
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    CStrnW output;
    CNodeList descriptors;
    const LinkCount count = ParseLinkText(c.text, sheets, output, descriptors);
    EXPECT_EQ(U(output), c.output);
    // Fatal, because the loop below steps through the list together with the expected links and
    // would run past its end if there were fewer.
    ASSERT_EQ(descriptors.GetCount(), int32_t(c.links.size()));
    EXPECT_EQ(count.links, int32_t(c.links.size()));
    int32_t active = 0;
    CNode* n = descriptors.GetHead();
    for (const Link& l : c.links) {
      auto* d = static_cast<CLinkDesc*>(n);
      EXPECT_EQ(d->valueA, l.a);
      EXPECT_EQ(d->valueB, l.b);
      EXPECT_EQ(U(d->text), l.words);
      EXPECT_EQ(d->visited, l.visited);
      EXPECT_EQ(d->active, l.active);
      EXPECT_EQ(d->position, l.position);
      active += l.active;
      n = n->GetNext();
    }
    // Counted apart from the links, since a link to a sheet with nothing shown is still a link:
    // "@24[a] et @25,3[b]" gives two links and one active.
    EXPECT_EQ(count.active, active);
    descriptors.DeleteAll();
  }
  sheets.DeleteAll();
}

// Each link's button lies over the link's own words, in a paragraph at (100, 100) of 10-pixel
// characters and 20-pixel lines: not over the same words standing earlier, whole, broken across
// two lines by the wrap, or overlapping the link's own; through wraps, line feeds, and the blanks
// centred text trims.
TEST_F(AlbumTest, LinkButtonsLieOverTheLinksOwnWords) {
  CNodeList sheets;
  // The sheet must have an active block: a link to a sheet with nothing shown would get no button
  // to measure.
  auto* target = new CBDFicheBaseJeu(24, "", nullptr, "Exact", 16, 1, 0);
  auto* block = new CBlocTexte(24010);
  block->active = 1;
  target->AddTextBlock(1, block);
  sheets.Insert(target);
  WriteTemplate("Hyp", "MAIN root 0 0 800 600\nEND\n");
  CWidgetInterface screen("Hyp", 0);
  ASSERT_TRUE(screen.Init());

  struct Word {
    int32_t column, line, length;  // where the button must lie, in characters and lines
  };
  // Alignment 0 is left and 1 is centred. The text area is 250 or 600 pixels wide, which is 25 or
  // 60 characters, and the places of the wraps in the cases follow from that.
  const struct {
    const char16_t* text;
    int32_t width, alignment;
    std::vector<Word> links;
  } cases[] = {
      // 25 characters a line: "porte" wraps, so the plain "la porte" stands on two lines;
      // the second line is "porte et la porte".
      {u"zzzzzzzzzzzzzzzzzz la porte et @24[la porte]", 250, 0, {{9, 1, 8}}},
      // The link's words begin with the plain word before them.
      {u"Il dit non @24[non non] puis part.", 600, 0, {{11, 0, 7}}},
      {u"xx @24[xx x]", 600, 0, {{3, 0, 4}}},
      // Centred: the blanks before the paragraph are trimmed; the second line, 17 characters,
      // starts 40 pixels in.
      {u"   zzzzzzzzzzzzzzzzzz la porte et @24[la porte]", 250, 1, {{4 + 9, 1, 8}}},
      // A link on the first line, at its start, and one on the last line, at its start, after
      // the same words twice, the second time broken by the wrap.
      {u"@24[la porte] ouvre\nzzzzzzzzzzzzzzzzzz la porte et\n@24[la porte]",
       250,
       0,
       {{0, 0, 8}, {0, 3, 8}}},
      // The blank left over at the wrap is trimmed off the second line's start.
      {u"zzzzzzzzzzzzzzzzzzzzzzz   @24[porte] porte", 250, 0, {{0, 1, 5}}},
      // A link's words joined by any blank the layout breaks at stay on one line, and the
      // button lies over them, not over the same words standing plain after them.
      {u"zzzzzzzzzzzzzzzzzzz @24[porte !!!] porte !!!", 250, 0, {{0, 1, 9}}},
      {u"zzzzzzzzzzzzzzzzzzz @24[porte\u00A0!!!] porte\u00A0!!!", 250, 0, {{0, 1, 9}}},
      {u"zzzzzzzzzzzzzzzzzzz @24[porte\u2007!!!] porte\u2007!!!", 250, 0, {{0, 1, 9}}},
      {u"zzzzzzzzzzzzzzzzzzz @24[porte\u202F!!!] porte\u202F!!!", 250, 0, {{0, 1, 9}}},
      {u"zzzzzzzzzzzzzzzzzzz @24[porte\u3000!!!] porte\u3000!!!", 250, 0, {{0, 1, 9}}},
      {u"zzzzzzzzzzzzzzzzzzz @24[porte\t!!!] porte\t!!!", 250, 0, {{0, 1, 9}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    // The widget starts with no text; ParseLinks gives it the words and makes the link buttons.
    // Widgets of earlier cases stay on the screen, but the checks go through this one's own list
    // of links.
    CWidgetStatiqueMultiHyper* p = screen.CreateStatiqueMultiHyper(
        "Bloc_Texte", 0, 100, 100, c.width, 200, 1, u"", 0, 255, 255, 255, "Exact", 16, 0, 0, 0, 0,
        0, 0, 0, 0, 0, c.alignment, "", 0, 0, 1, 0, 0, 0, 191, 0, 34, 31, 52, 131, 255, 80, 80, 1);
    ASSERT_NE(p, nullptr);
    screen.AddWidget(p);
    CBDPage::ParseLinks(c.text, sheets, p);
    ASSERT_EQ(p->GetLinks().GetCount(), int32_t(c.links.size()));
    const CNode* n = p->GetLinks().GetHead();
    for (const Word& w : c.links) {
      const CWidgetBouton* button = static_cast<const CHyperLink*>(n)->button;
      ASSERT_NE(button, nullptr);
      const int32_t x = 100 + 10 * w.column, y = 100 + 20 * w.line;
      EXPECT_EQ(button->GetRect(), (WidgetRect{x, y, x + 10 * w.length, y + 20}));
      EXPECT_TRUE(button->IsVisible());
      n = n->GetNext();
    }
  }
  sheets.DeleteAll();
}

// ---- the screen ----

TEST_F(AlbumTest, IndexBuildsEverySheetLoadedAtOnce) {
  WriteStandardBook();
  auto book = MakeBook();
  EXPECT_EQ(book->ContentsSheet(), 10);
  // The contents sheet and the seven FICHE lines; the REM line adds none.
  EXPECT_EQ(book->Sheets().GetCount(), 8);
  for (CNode* n = book->Sheets().GetHead(); n; n = n->GetNext())
    EXPECT_EQ(static_cast<CBDFiche*>(n)->loaded, 1) << n->m_nId;
  // The contents line carries no flags, so its links are not underlined.
  EXPECT_EQ(book->FindSheet(10)->underlineLinks, 0);
  EXPECT_EQ(book->FindSheet(20)->underlineLinks, 1);
  EXPECT_EQ(book->FindSheet(21)->background, CStrn("BDFondVignetteM"));
  // Building the book loads the sheets but shows none; Init is what opens one.
  EXPECT_EQ(book->CurrentSheet(), -1);
}

// The sheets are laid out for 800 x 600 only: at another width the book still reads every sheet
// and takes its entries (so a save keeps them) but says it cannot be shown.
TEST_F(AlbumTest, ABookBuiltAtAnotherWidthKeepsItsSheetsButCannotBeShown) {
  WriteStandardBook();
  for (const int32_t width : {800, 640}) {
    SCOPED_TRACE(width);
    // The width is static and is taken into account when a book is built, so it has to change
    // before MakeBook.
    CGestionInt::OnResolutionChange(width);
    auto book = MakeBook();
    EXPECT_EQ(book->Showable(), width == 800);
    EXPECT_EQ(book->Sheets().GetCount(), 8);
    EXPECT_TRUE(book->ActivateEntry(31234, 1, true));
  }
  // Puts the shared width back, otherwise the tests that run after this one would build books that
  // cannot be shown.
  CGestionInt::OnResolutionChange(800);
}

TEST_F(AlbumTest, MainSheetBuildsOneWidgetPerActiveBlock) {
  WriteStandardBook();
  auto book = MakeBook();
  // The page's widgets are added to the template's root, so the screen must be initialised before
  // a sheet is shown.
  ASSERT_TRUE(book->Init());
  EXPECT_EQ(book->CurrentSheet(), 10);  // opens on the contents
  book->ShowSheet(20, 1);
  EXPECT_EQ(book->GetRoot()->m_BitmapName, CStrn("BDPlanche"));
  // Main sheets give each text block its own widget; the shared text is for sub-sheets and is
  // hidden here.
  EXPECT_FALSE(book->SharedText()->IsVisible());
  const std::vector<CWidgetObjet*> texts = Named(*book, "Bloc_Texte");
  // Blocks 20010, 20030 and 20040, in file order. 31234 is inactive and 20020 is on the other
  // page, so neither gets a widget.
  ASSERT_EQ(texts.size(), 3u);
  // Plain text; a block whose only link leads to a sheet with nothing shown is hidden; a block
  // with one usable link of two stays.
  EXPECT_EQ(U(texts[0]->GetText()), u"Texte vingt");
  EXPECT_TRUE(texts[0]->IsVisible());
  EXPECT_FALSE(texts[1]->IsVisible());
  EXPECT_TRUE(texts[2]->IsVisible());
  auto* hyper = dynamic_cast<CWidgetStatiqueMultiHyper*>(texts[2]);
  ASSERT_NE(hyper, nullptr);
  // The words hold two links, but the one to sheet 50 leads to nothing shown and is left as plain
  // text.
  EXPECT_EQ(hyper->GetLinks().GetCount(), 1);
  EXPECT_EQ(texts[0]->GetRect(), (WidgetRect{100, 120, 399, 319}));
  const std::vector<CWidgetObjet*> images = Named(*book, "Bloc_Image");
  // Two of the three images: 920030 is inactive.
  ASSERT_EQ(images.size(), 2u);
  EXPECT_NE(dynamic_cast<CWidgetBouton*>(images[0]), nullptr);  // it leads to sheet 21
  EXPECT_EQ(images[0]->GetId(), 920010);
  EXPECT_EQ(images[0]->GetPosition(), (WidgetPoint{181, 379}));
  EXPECT_EQ(images[0]->GetWidth(), 40);
  // This image has target 0, so there is nothing to click.
  EXPECT_NE(dynamic_cast<CWidgetStatique*>(images[1]), nullptr);
  EXPECT_EQ(book->FindSheet(20)->FindPage(1)->seen, 1);
  EXPECT_EQ(book->FindSheet(20)->FindPage(2)->seen, 0);

  // Another page replaces the page's widgets.
  book->ShowSheet(20, 2);
  ASSERT_EQ(Named(*book, "Bloc_Texte").size(), 1u);
  EXPECT_TRUE(Named(*book, "Bloc_Image").empty());
}

TEST_F(AlbumTest, SubSheetsShareTheTextWidgetInTheirZone) {
  WriteStandardBook();
  auto book = MakeBook();
  ASSERT_TRUE(book->Init());
  book->ShowSheet(21, 1);
  // The last letter of the sheet's background picks the zone and the images' shift and is not part
  // of the picture's name: BDFondVignetteM shows BDFondVignette.
  EXPECT_EQ(book->GetRoot()->m_BitmapName, CStrn("BDFondVignette"));
  CWidgetStatiqueMultiHyper* shared = book->SharedText();
  EXPECT_TRUE(shared->IsVisible());
  // The active blocks of the page are joined with line feeds. Block 21015 is inactive and leaves
  // no empty line.
  EXPECT_EQ(U(shared->GetText()), u"Un\nDeux");
  // The default zone is 40, 310, 700 wide and 220 high, so the inclusive edges are 40 + 700 - 1 =
  // 739 and 310 + 220 - 1 = 529.
  EXPECT_EQ(shared->GetRect(), (WidgetRect{40, 310, 739, 529}));
  EXPECT_TRUE(Named(*book, "Bloc_Texte").empty());
  // A sub-sheet without a background shows none and keeps the zone it had.
  book->ShowSheet(11, 1);
  EXPECT_EQ(book->GetRoot()->GetBitmapSprite(), nullptr);
  EXPECT_EQ(shared->GetRect(), (WidgetRect{40, 310, 739, 529}));
}

TEST_F(AlbumTest, PagesAndButtonsSkipSheetsWithNothingShown) {
  WriteStandardBook();
  auto book = MakeBook();
  ASSERT_TRUE(book->Init());
  // These three come from the template and stay alive while pages change, so they can be looked up
  // once and used for the whole walk.
  CWidgetObjet* prev = book->FindWidget(CIntBD::kPrevId);
  CWidgetObjet* next = book->FindWidget(CIntBD::kNextId);
  CWidgetObjet* contents = book->FindWidget(CIntBD::kContentsId);
  // Disabled while the contents themselves are shown.
  EXPECT_FALSE(contents->IsEnabled());
  struct Step {
    const char* action;
    int32_t sheet, page;
    bool prevOn, nextOn;
  };
  book->ShowSheet(20, 1);
  // The steps form one walk, each starting where the one before it ended, so their order cannot be
  // changed.
  const Step steps[] = {
      {"next", 20, 2, true, true},  {"next", 40, 1, true, true},  // 20 goes on at 40
      {"next", 60, 1, true, false},                               // 50 shows nothing
      {"prev", 40, 1, true, true},  {"prev", 20, 2, true, true},  // back at 20's last page
      {"prev", 20, 1, true, true},                                // the contents come before 20
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.action) + " to " + std::to_string(s.sheet));
    // These buttons turn the page at once, within the event. Images and links have to wait for
    // OnRun, because their widgets are part of the page being replaced.
    book->OnEvent(std::string(s.action) == "next" ? next : prev, BOUTON_CLIC, 0, 0);
    EXPECT_EQ(book->CurrentSheet(), s.sheet);
    EXPECT_EQ(book->CurrentPage(), s.page);
    EXPECT_EQ(prev->IsEnabled(), s.prevOn);
    EXPECT_EQ(next->IsEnabled(), s.nextOn);
    EXPECT_TRUE(contents->IsEnabled());
  }
  book->OnEvent(contents, BOUTON_CLIC, 0, 0);
  EXPECT_EQ(book->CurrentSheet(), 10);
}

TEST_F(AlbumTest, NextAndPreviousActiveSheets) {
  // Sheet 30 has active text and yet must never be an answer. Sheet 120 is active but stands
  // beyond a missing number, which shows that the search ends at 110 and does not jump over it.
  WriteBook(
      "SOMMAIRE 10\nFICHE 20 1 1\nFICHE 30 1 1\nFICHE 40 1 1\nFICHE 80 1 1\nFICHE 90 1 1\n"
      "FICHE 100 1 1\nFICHE 120 1 1\n",
      {{10, Text(10010, 1, true)},
       {20, Text(20010, 1, true)},
       {30, Text(30010, 1, true)},
       {40, Text(40010, 1, true)},
       {80, Text(80010, 1, true)},
       {90, Text(90010, 1, true)},
       {100, Text(100010, 1, false)},
       {120, Text(120010, 1, true)}});
  // Init is not needed: the search looks at the sheets and their blocks, not at widgets.
  auto book = MakeBook();
  const struct {
    int32_t from, next, prev;
  } cases[] = {
      {20, 40, 10},   // 30 is folded into 20
      {40, -1, 20},   // 60 does not exist
      {80, 90, -1},   // 60 does not exist
      {90, -1, 80},   // 100 shows nothing, 110 does not exist
      {120, -1, -1},  // 110 does not exist
  };
  for (const auto& c : cases) {
    EXPECT_EQ(book->NextActiveSheet(c.from), c.next) << c.from;
    EXPECT_EQ(book->PrevActiveSheet(c.from), c.prev) << c.from;
  }
}

TEST_F(AlbumTest, ActivationMakesTheEntrysSectionCurrent) {
  WriteStandardBook();
  auto book = MakeBook();
  // The result says whether the state changed. The section is computed from the entry's number and
  // not from the sheet that holds the block: 31234 gives 31, then 30, which is folded into 20.
  EXPECT_TRUE(book->ActivateEntry(31234, -1, true));
  EXPECT_EQ(FindText(*book->FindSheet(20), 31234)->active, 1);
  EXPECT_EQ(book->CurrentSheet(), 20);
  // Switching an entry off is a change as well, and makes its section current in the same way.
  EXPECT_TRUE(book->ActivateEntry(40010, -1, false));
  EXPECT_EQ(book->CurrentSheet(), 40);
  EXPECT_FALSE(book->ActivateEntry(31234, -1, true));  // nothing changes, nor the sheet
  EXPECT_EQ(book->CurrentSheet(), 40);
  // An entry no sheet has becomes a pending state.
  EXPECT_TRUE(book->ActivateEntry(5, -1, true));
  ASSERT_NE(book->PendingTexts().FindById(5), nullptr);
  EXPECT_EQ(book->CurrentSheet(), 0);
  EXPECT_FALSE(book->ActivateEntry(5, -1, true));
  // The 900000 range marks an image, so the state goes to the list of images. 977010 gives 77,
  // then 70.
  EXPECT_TRUE(book->ActivateEntry(977010, -1, true));
  EXPECT_NE(book->PendingImages().FindById(977010), nullptr);
  EXPECT_EQ(book->CurrentSheet(), 60);  // 70 folds into 60
}

TEST_F(AlbumTest, UnlockedImagesChainTheSubSheetsInOrder) {
  WriteStandardBook();
  auto book = MakeBook();
  // The chain follows the order of unlocking, not the numbers: 13 comes first because its image
  // was unlocked first. In prev and next a 0 marks an end of the chain, while the search for an
  // active sheet answers -1 there.
  ASSERT_TRUE(book->ActivateEntry(913010, -1, true));
  ASSERT_TRUE(book->ActivateEntry(911010, -1, true));
  EXPECT_EQ(book->FindSheet(13)->prev, 0);
  EXPECT_EQ(book->FindSheet(13)->next, 11);
  EXPECT_EQ(book->FindSheet(11)->prev, 13);
  EXPECT_EQ(book->FindSheet(11)->next, 0);
  EXPECT_EQ(book->NextActiveSheet(13), 11);
  EXPECT_EQ(book->PrevActiveSheet(11), 13);
  EXPECT_EQ(book->NextActiveSheet(11), -1);
}

TEST_F(AlbumTest, FinishedGameUnlocksTheFixedListAndChainsElevenToSixteen) {
  std::string index = "SOMMAIRE 10\n";
  std::map<int32_t, std::string> sheets{{10, Text(10010, 1, true)}};
  for (int32_t s = 11; s <= 16; ++s) {
    index += "FICHE " + std::to_string(s) + " 1 0\n";
    // The images start hidden, so the sheets get linked by being unlocked. The texts start active,
    // so that the one on sheet 15, 15021, can be seen to be switched off.
    sheets[s] = Image(900000 + s * 1000 + 10, 1, "pic", 0, 0, false) + Text(s * 1000 + 21, 1, true);
  }
  WriteBook(index, sheets);
  auto book = MakeBook();
  book->UnlockFinishedGame();
  EXPECT_EQ(book->CurrentSheet(), 10);
  for (int32_t s = 11; s <= 16; ++s) {
    EXPECT_EQ(book->FindSheet(s)->prev, s == 11 ? 0 : s - 1) << s;
    EXPECT_EQ(book->FindSheet(s)->next, s == 16 ? 0 : s + 1) << s;
  }
  // 15021 to 15024 are switched off.
  EXPECT_EQ(FindText(*book->FindSheet(15), 15021)->active, 0);
  // No sheet here has a block 15010, so its activation is kept as a pending state.
  EXPECT_EQ(static_cast<CBlocTexteInfos*>(book->PendingTexts().FindById(15010))->active, 1);
}

TEST_F(AlbumTest, ResetActivatesEveryEntryAndSheet) {
  // Both blocks are inactive in the file, so an active one after the load owes it to the reset.
  // 11010 is inside the reset's range, while 12000 lies past its end.
  WriteBook("SOMMAIRE 10\nFICHE 11 0 1\n", {{11, Text(11010, 1, false) + Text(12000, 1, false)}});
  auto book = MakeBook(false, true);
  // The index's active word is not read with a reset: "0" is taken as the underline flag.
  EXPECT_EQ(book->FindSheet(11)->active, 1);
  EXPECT_EQ(book->FindSheet(11)->underlineLinks, 0);
  EXPECT_EQ(FindText(*book->FindSheet(11), 11010)->active, 1);
  EXPECT_EQ(FindText(*book->FindSheet(11), 12000)->active, 0);  // beyond the reset's entries
  // Taken states are gone; the others wait for a sheet.
  EXPECT_EQ(book->PendingTexts().FindById(11010), nullptr);
  EXPECT_NE(book->PendingTexts().FindById(11999), nullptr);
  EXPECT_EQ(book->CurrentSheet(), 10);
}

// ---- clicks and the close ----

TEST_F(AlbumTest, ImageClicksAndLinksTurnToTheirSheetAfterTheEvent) {
  WriteStandardBook();
  // Replaces sheet 40 before the book is built, since the files are read in the constructor. Its
  // new image leads to 99, which the index does not have.
  dir.Write("bjeu/800x600/planche_40.txt",
            Text(40010, 1, true) + Image(940010, 1, "pic", 1, 1, true, 99));
  auto book = MakeBook();
  ASSERT_TRUE(book->Init());
  book->ShowSheet(20, 1);
  CWidgetObjet* image = book->FindWidget(920010);
  ASSERT_NE(image, nullptr);
  // The click only notes the target; the next OnRun shows it. Turning the page here would delete
  // the button while its own event is still being handled.
  book->OnEvent(image, BOUTON_CLIC, 0, 0);
  EXPECT_EQ(book->CurrentSheet(), 20);  // the clicked button is still alive here
  book->OnRun();
  EXPECT_EQ(book->CurrentSheet(), 21);
  EXPECT_EQ(book->CurrentPage(), 1);

  // Earlier steps may have played the same sound, so the count before the link is kept and
  // compared with the count after it.
  const size_t played = std::count(log.begin(), log.end(), "Play photo 0");
  // A link event carries the sheet and the page as its two values. A sheet of -1, as parsed from a
  // link without a number, is ignored and the page stays.
  book->OnEvent(book->SharedText(), HYPER_LIEN, 40, -1);
  book->OnRun();
  EXPECT_EQ(book->CurrentSheet(), 40);
  EXPECT_EQ(size_t(std::count(log.begin(), log.end(), "Play photo 0")), played + 1);
  book->OnEvent(book->SharedText(), HYPER_LIEN, -1, 3);
  book->OnRun();
  EXPECT_EQ(book->CurrentSheet(), 40);

  // A target the index lacks warns and leaves the page as it was.
  book->OnEvent(book->FindWidget(940010), BOUTON_CLIC, 0, 0);
  book->OnRun();
  EXPECT_EQ(book->CurrentSheet(), 40);
  EXPECT_NE(Traced().find("** WARNING: CIntBD::LoadFiche - fiche inexistante : 99"),
            std::string::npos);
}

TEST_F(AlbumTest, RightClickShowsTheSectionsMainSheet) {
  WriteStandardBook();
  auto book = MakeBook();
  ASSERT_TRUE(book->Init());
  book->ShowSheet(21, 1);
  // The page changes within the call, with no OnRun needed. Sheet 21 belongs to section 20.
  EXPECT_TRUE(book->OnRButtonUp(5, 5, 0));
  EXPECT_EQ(book->CurrentSheet(), 20);
}

TEST_F(AlbumTest, ClosingWithoutTransitionsIsReportedOnceTheNextFrame) {
  WriteStandardBook();
  auto book = MakeBook();
  ASSERT_TRUE(book->Init());
  book->ShowSheet(21, 1);
  // The event asks for the end and blocks input at once, but the change is reported only after the
  // next OnRun, so the owner does not take the screen down in the middle of an event.
  book->OnEvent(book->FindWidget(CIntBD::kCloseId), BOUTON_CLIC, 0, 0);
  EXPECT_TRUE(book->IsLeaving());
  EXPECT_TRUE(book->IsInputDisabled());
  EXPECT_EQ(book->m_nResult, 1);
  EXPECT_EQ(book->m_bEndRequest, 1);
  EXPECT_EQ(book->CurrentSheet(), 20);  // the next opening starts at the section
  EXPECT_FALSE(book->TakeChanged());
  book->OnRun();
  EXPECT_FALSE(book->IsLeaving());
  EXPECT_FALSE(book->IsInputDisabled());
  // Reading the flag clears it, so the second call answers false and the close is handled once.
  EXPECT_TRUE(book->TakeChanged());
  EXPECT_FALSE(book->TakeChanged());
}

TEST_F(AlbumTest, EnterFadesInOverHalfASecondWithInputSuspended) {
  WriteStandardBook();
  // The fade's time is the framework clock over the virtual one.
  platform::SetProcessor(nullptr);
  Vexagen::InitClock();
  auto book = MakeBook(true);
  ASSERT_TRUE(book->Init());
  book->Enable(false);
  // The cursor is made visible first, so that its hiding by the fade and its return afterwards can
  // both be seen.
  mouse->SetVisible(true);
  book->Enter();
  EXPECT_TRUE(book->IsFading());
  EXPECT_FALSE(mouse->visible);
  EXPECT_EQ(book->m_nSuspendCount, 1);
  const double start = VirtualSeconds();
  double end = start;
  // Each pass is 10 milliseconds, so half a second takes about 50 frames; the limit of 200 stops
  // the loop if the fade does not end. The time is read before the clock moves on, so end is the
  // time of the last frame drawn, and the tolerance of 0.03 is three frames.
  for (int frame = 0; frame < 200 && book->IsFading(); ++frame) {
    EXPECT_EQ(book->m_nSuspendCount, 1);
    EXPECT_FALSE(mouse->visible);
    book->Render();
    end = VirtualSeconds();
    platform::AdvanceVirtualClock(10000);
  }
  EXPECT_FALSE(book->IsFading());
  EXPECT_NEAR(end - start, 0.5, 0.03);
  EXPECT_EQ(book->m_nSuspendCount, 0);
  EXPECT_TRUE(mouse->visible);
  EXPECT_EQ(book->CurrentSheet(), 10);

  // An entry whose section has no sheet opens the contents, without a warning.
  book->ActivateEntry(5, -1, true);
  EXPECT_EQ(book->CurrentSheet(), 0);
  book->Enter();
  EXPECT_EQ(book->CurrentSheet(), 10);
  // The entry's fade is run to its end, so that the fade checked next is the one of the close.
  for (int frame = 0; frame < 200 && book->IsFading(); ++frame) {
    book->Render();
    platform::AdvanceVirtualClock(10000);
  }
  EXPECT_EQ(Traced().find("fiche inexistante"), std::string::npos);

  // The close fades back to the game's picture; closed once the fade is over.
  book->OnEvent(book->FindWidget(CIntBD::kCloseId), BOUTON_CLIC, 0, 0);
  EXPECT_TRUE(book->IsFading());
  // A frame that falls during the fade must not report the close yet.
  book->OnRun();
  EXPECT_FALSE(book->TakeChanged());
  for (int frame = 0; frame < 200 && book->IsFading(); ++frame) {
    book->Render();
    platform::AdvanceVirtualClock(10000);
  }
  book->OnRun();
  EXPECT_TRUE(book->TakeChanged());
  book->Leave();
  EXPECT_TRUE(book->m_bHidden);
}

// ---- saves ----

TEST_F(AlbumTest, SaveRestoreIntoAFreshBookSavesTheSameText) {
  WriteStandardBook();
  PrepareSaves();
  auto book = MakeBook();
  ASSERT_TRUE(book->Init());
  book->ShowSheet(20, 1);
  // Puts each kind of state into the save: an active block, seen pages, a chain of two sub-sheets,
  // and pending states for a text and an image that no sheet has.
  book->ActivateEntry(31234, -1, true);
  book->ActivateEntry(913010, -1, true);  // the chain runs 13 then 11
  book->ActivateEntry(911010, -1, true);
  book->ActivateEntry(5, -1, true);
  book->ActivateEntry(977010, -1, true);
  const std::string first = SaveText(*book, 1);
  EXPECT_NE(first.find("Class \t\t\"CBDFicheBaseJeu\""), std::string::npos) << first;
  EXPECT_NE(first.find("ID    \t\t20\r\n"), std::string::npos);
  EXPECT_NE(first.find("\"CBlocTexteInfos\""), std::string::npos);
  EXPECT_NE(first.find("\"CBlocImageInfos\""), std::string::npos);

  auto fresh = MakeBook();
  OpenSave(1);
  fresh->Restore();
  CRestore::Close();
  // Saving the restored book again compares the whole state at once: what Restore lost or changed
  // would make the two texts differ. The other slot does not matter, since SaveText leaves out the
  // header.
  EXPECT_EQ(SaveText(*fresh, 2), first);
  EXPECT_EQ(fresh->FindSheet(20)->FindPage(1)->seen, 1);
  EXPECT_EQ(static_cast<CBlocTexteInfos*>(fresh->PendingTexts().FindById(5))->active, 1);
  EXPECT_NE(Traced().find("CIntBaseJeu::Restore : fiche [20] Active [1]"), std::string::npos);
  // The next sub-sheet unlocked joins the chain after 11.
  EXPECT_EQ(fresh->LastLinked(), 11);
}

TEST_F(AlbumTest, DamagedSavesRestoreWithWarningsOnly) {
  WriteStandardBook();
  PrepareSaves();
  struct Case {
    const char* name;
    std::string section;
    const char* warning;
  };
  // Each case is written after a good header and Int section, so the damage lies in the book's
  // part alone.
  const Case cases[] = {
      {"no section", "[Autre]\r\n", "(section 'BJeu' introuvable)"},
      {"unknown sheet",
       "[BJeu]\r\n{\r\nClass \t\"CBDFicheBaseJeu\"\r\nID    \t77\r\nActive\ttrue\r\n}\r\n"
       "{\r\nClass\t\"CBlocTexteInfos\"\r\nID   \t40010\r\nActive\ttrue\r\n}\r\n",
       "(fiche 77 inexistante)"},
      {"missing keys",
       "[BJeu]\r\n{\r\nClass \t\"CBDFicheBaseJeu\"\r\nID    "
       "\t20\r\n{\r\nClass\t\"CBDPageBaseJeu\"\r\n"
       "ID \t1\r\n{\r\nClass \t\"CBlocTexte\"\r\nID    \t20010\r\n}\r\n}\r\n}\r\n",
       "chec restauration cl\xE9 'Prev'... (fiche 20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("saves/USER01/G03c.SAV",
              "TOC_ARC_FILE\r\n[HEAD]\r\n    VERSION\t1\r\n    UTC\t\t1 2 3 2026 4 5 6\r\n"
              "    USER\t1\r\n    SLOT\t3\r\n[Int]\r\n    Quest\t1\r\n    Chapt\t1\r\n" +
                  c.section);
    auto book = MakeBook();
    // Building the book traces as well; what was there before the restore is cut off, so the
    // warning must come from the restore.
    const size_t before = Traced().size();
    OpenSave(3);
    book->Restore();
    CRestore::Close();
    const std::string traced = Traced().substr(before);
    EXPECT_NE(traced.find(c.warning), std::string::npos) << traced;
    if (std::string(c.name) == "unknown sheet") {
      // The rest of the section is still read.
      EXPECT_EQ(FindText(*book->FindSheet(40), 40010)->active, 1);
    }
    if (std::string(c.name) == "missing keys") {
      // A missing "Active" is inactive, not the value of the key read before.
      EXPECT_EQ(FindText(*book->FindSheet(20), 20010)->active, 0);
      EXPECT_EQ(book->FindSheet(20)->active, 0);
      // The string is split after the byte E9 because the next letter, c, is also a hexadecimal
      // digit and would be read as part of the escape.
      EXPECT_NE(traced.find("(pageinfo) : \xE9"
                            "chec restauration cl\xE9 'Active'"),
                std::string::npos);
    }
  }
}

// ---- the home menu's album ----

TEST_F(AlbumTest, HomeAlbumRunsModallyOverTheRestoredSaveAndCloses) {
  WriteStandardBook();
  PrepareSaves();
  {
    auto book = MakeBook();
    book->ActivateEntry(913010, -1, true);
    SaveText(*book, 4);
  }
  // The album is a second book over the same files. It knows of the activation above only through
  // the save.
  ui::CAlbumScreen album(GameFolder("bjeu").c_str(), "Exact", 16, GameFolder("cat").c_str());
  OpenSave(4);
  album.Restore();
  CRestore::Close();
  EXPECT_EQ(album.Book().CurrentSheet(), 10);  // 913010's section
  int32_t shown = 0;
  int count = 0;
  // Runs once a frame inside the modal loop, the one place where the test can act while RunModal
  // has control. The second frame closes the album; past 100 frames the loop is ended by force, so
  // a close that does not work fails the count below and does not hang.
  CApp::FrameHook = [&] {
    ++count;
    if (count == 2) {
      shown = album.Book().CurrentSheet();
      album.Book().OnEvent(album.Book().FindWidget(CIntBD::kCloseId), BOUTON_CLIC, 0, 0);
    }
    if (count > 100) album.Book().m_bEndRequest = 1;
  };
  album.RunModal();
  // The hook refers to local variables and must be gone before they are.
  CApp::FrameHook = nullptr;
  EXPECT_EQ(shown, 10);
  EXPECT_LT(count, 100);
  EXPECT_EQ(album.Book().m_nResult, 1);
}

// The front end around the album: the menu answers its choices in turn, then quits; the album is
// the real book over the test's files.
class AlbumHost : public ui::IAccueilHost {
 public:
  AlbumHost(std::string base, std::string catalog, std::string saves)
      : m_base(std::move(base)), m_catalog(std::move(catalog)), m_saves(std::move(saves)) {}
  ui::CLoginAnswer RunLogin(int32_t user) override { return {0, user}; }
  ui::CMenuAnswer RunMenu(int32_t, int32_t) override {
    // Counted before the list is checked, so the call that quits is included: one choice makes two
    // menus.
    ++menus;
    if (choices.empty()) return {1, 1, false, 0};
    const int32_t choice = choices.front();
    choices.erase(choices.begin());
    return {0, 1, false, choice};
  }
  int32_t RunOptions() override { return 1; }
  ui::CLoadAnswer RunLoad(int32_t, int32_t) override { return {1, -1}; }
  std::unique_ptr<ui::IAlbumScreen> CreateAlbum() override {
    auto screen =
        std::make_unique<ui::CAlbumScreen>(m_base.c_str(), "Exact", 16, m_catalog.c_str());
    // The caller becomes the owner and deletes the album after its modal run. This plain pointer
    // lets the test reach the book meanwhile and is not reset, so it must not be followed after
    // the close.
    album = screen.get();
    return screen;
  }
  std::unique_ptr<ui::IFrontMusic> StartMusic(const char*, const char*, int32_t) override {
    return nullptr;
  }
  int32_t VolumeGeneral() override { return 100; }
  int32_t VolumeMusic() override { return 100; }
  const char* ArchiveFolder() override { return m_saves.c_str(); }
  void ShowCursor(bool) override {}
  CImage* BackBuffer() override { return nullptr; }
  bool IsR5G6B5() override { return true; }

  std::vector<int32_t> choices;
  int32_t menus = 0;
  ui::CAlbumScreen* album = nullptr;

 private:
  std::string m_base, m_catalog, m_saves;
};

TEST_F(AlbumTest, HomeMenuAlbumOpensTheSavedSheetTurnsPagesFollowsALinkAndCloses) {
  WriteStandardBook();
  PrepareSaves();
  {
    auto book = MakeBook();
    book->ActivateEntry(31234, -1, true);  // sheet 20 is the save's section
    SaveText(*book, 4);
  }
  // The front end's closing fade runs on the framework clock over the virtual one.
  platform::SetProcessor(nullptr);
  Vexagen::InitClock();
  AlbumHost host(GameFolder("bjeu"), GameFolder("cat"), saves);
  // Choice 2 opens the album. The next menu finds the list empty and quits, which ends RunModal.
  host.choices = {2};
  ui::CAccueil accueil(host, 1, true);

  struct Seen {
    int32_t sheet, page;
    uint32_t pixel;
  };
  std::vector<Seen> seen;
  int albumFrame = 0, total = 0;
  // A click is spread over three frames, steps 0 to 2, so that the screen handles each stage in a
  // frame of its own.
  auto click = [](int32_t x, int32_t y, int step) { testsupport::DispatchClickStep(step, x, y); };
  WidgetPoint link{-1, -1};
  // The script is driven by the album's own frame count, with a frame or more between a click and
  // the check that follows it, because a link turns the page in a later OnRun. The total is a
  // limit against hanging: 3000 frames are 50 seconds of virtual time.
  CApp::FrameHook = [&] {
    if (++total > 3000) accueil.m_bEndRequest = 1;
    platform::AdvanceVirtualClock(16667);  // 60 frames a second
    // The album is deleted once its modal run is over (after the close).
    if (!host.album || albumFrame >= 22) return;
    CIntBaseJeu& book = host.album->Book();
    const int n = ++albumFrame;
    auto note = [&] { seen.push_back({book.CurrentSheet(), book.CurrentPage(), Pixel(5, 5)}); };
    if (n == 3) note();
    if (n >= 4 && n <= 6) click(750, 570, n - 4);  // next page
    if (n == 8) note();
    if (n >= 9 && n <= 11) click(30, 570, n - 9);  // previous page
    if (n == 13) {
      note();
      // Finds the link by what is on the screen: 20010 has no links, 20030 is hidden, so it is
      // 20040 with its link to sheet 21. The centre of the link's button is kept for the click
      // that starts in the next frame.
      for (CWidgetObjet* w : Named(book, "Bloc_Texte")) {
        auto* hyper = dynamic_cast<CWidgetStatiqueMultiHyper*>(w);
        if (!hyper || !hyper->IsVisible() || hyper->GetLinks().GetCount() == 0) continue;
        const auto* first = static_cast<const CHyperLink*>(hyper->GetLinks().GetHead());
        if (first->button) link = first->button->GetCentre();
      }
    }
    if (n >= 14 && n <= 16) click(link.x, link.y, n - 14);
    if (n == 19) note();
    if (n >= 20 && n <= 22) click(750, 20, n - 20);  // close
  };
  EXPECT_EQ(accueil.RunModal(), ui::CAccueil::QUIT);
  CApp::FrameHook = nullptr;
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].sheet, 20);
  EXPECT_EQ(seen[0].page, 1);
  // The point (5, 5) lies within the 40 by 30 background. Screen pixels have five, six and five
  // bits for red, green and blue, so full red is F800 and full green 07E0.
  EXPECT_EQ(seen[0].pixel, 0xF800u);  // the main sheets' picture
  EXPECT_EQ(seen[1].page, 2);
  EXPECT_EQ(seen[2].page, 1);
  // Still -1 if no visible link was found, which would explain a click that went nowhere.
  EXPECT_NE(link.x, -1);
  EXPECT_EQ(seen[3].sheet, 21);
  EXPECT_EQ(seen[3].pixel, 0x07E0u);  // the vignette's picture
  // Closing the album went back to the home menu, which quit.
  EXPECT_EQ(host.menus, 2);
  EXPECT_LT(total, 3000);
}

}  // namespace
