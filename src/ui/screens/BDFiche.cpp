/*
 * Turns sheet files into pages of text and image blocks, and those pages into screen widgets.
 * CBDFiche::Load parses one file, creates pages on demand through the virtual CreatePage and lays
 * pending states over what it read. ShowPage hands a page to Build, which takes the texts from the
 * catalogue and, for separate blocks, passes them through ParseLinkText to get display text plus
 * link descriptors. The list of sheets travels down that path because a link's state depends on
 * its target sheet and page. Saving writes ids, flags and the prev/next numbers, so positions and
 * styles come from the sheet file.
 */
#include "ui/screens/BDFiche.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/Log.h"
#include "common/Parser.h"
#include "common/Saver.h"
#include "render/TextDraw.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Static.h"
#include "ui/widgets/StaticMulti.h"
#include "ui/widgets/WidgetInterface.h"
#include "ui/widgets/WidgetTemplate.h"

namespace {

// Sums and products of file numbers wrap as the original's 32-bit arithmetic did, without the
// undefined behaviour of a signed overflow.
int32_t Wrap(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

// Packs an opaque 0xAARRGGBB value. The clamp keeps an out-of-range number from spilling into the
// next channel: (300, -5, 16) gives 0xFFFF0010.
uint32_t Colour(int32_t red, int32_t green, int32_t blue) {
  auto channel = [](int32_t v) { return uint32_t(std::clamp(v, 0, 255)); };
  return 0xFF000000u | channel(red) << 16 | channel(green) << 8 | channel(blue);
}

// A backdrop that fixes where the images of a sheet stand and supplies a default text zone (left,
// top, width, height).
struct Vignette {
  const char* name;
  int32_t x, y;
  int32_t zone[4];
};
constexpr Vignette kVignettes[] = {
    {"BDFondVignetteG", 138, 90, {40, 350, 700, 200}},
    {"BDFondVignetteM", 195, 12, {40, 310, 700, 220}},
    {"BDFondVignetteP", 70, 110, {340, 120, 400, 400}},
};

// The characters [from, to) of a text; empty when the range is.
CStrnW Slice(const CStrnW& text, int32_t from, int32_t to) {
  // Only the end is clamped; a negative start gives an empty text.
  to = std::min(to, text.GetLength());
  if (from < 0 || from >= to) return CStrnW();
  return CStrnW(text.GetBuffer() + from, to - from);
}

// The first c at or after start; -1 when none (also past the end).
int32_t FindFrom(const CStrnW& text, char16_t c, int32_t start) {
  // The range check lets callers pass the position after a marker even when that marker was the
  // last character.
  return start >= 0 && start < text.GetLength() ? text.Find(c, start) : -1;
}

// A decimal number of a link target; 0 when it is not one.
int32_t LinkNumber(const CStrnW& text) {
  std::string narrow;
  for (int32_t i = 0; i < text.GetLength(); ++i) {
    const char16_t c = text.GetAt(i);
    // Cutting a wide character to eight bits could forge a digit (U+0131 would become '1'), so
    // anything outside ASCII becomes '?'.
    narrow += c < 0x80 ? char(c) : '?';
  }
  int32_t value = 0;
  return CParse::GetInt(narrow.c_str(), value, true) ? value : 0;
}

}  // namespace

// The top row is coded left 0, centre 1, right 2, but the middle and bottom rows put the centre
// first (10, 11, 12 and 20, 21, 22), so a column cannot simply be added to a row base. "Droite"
// with "Bas" gives 22. Any unrecognised word, including one in another case, counts as centre or
// middle.
int32_t BlockAlignment(const char* horizontal, const char* vertical) {
  const int32_t column = std::strcmp(horizontal, "Gauche") == 0   ? 0
                         : std::strcmp(horizontal, "Droite") == 0 ? 2
                                                                  : 1;
  if (std::strcmp(vertical, "Haut") == 0) return column;
  if (std::strcmp(vertical, "Bas") == 0) return column == 0 ? 21 : column == 2 ? 22 : 20;
  return column == 0 ? 11 : column == 2 ? 12 : 10;
}

// Copies plain text and replaces each link by its joined words. "Voir @12,3[le port]." gives "Voir
// le#port." and one descriptor with text "le port", position 5, sheet 12 and page 3. A null source
// is treated as empty text.
LinkCount ParseLinkText(const char16_t* source, const CNodeList& sheets, CStrnW& output,
                        CNodeList& descriptors) {
  const CStrnW text(source ? source : u"");
  LinkCount count;
  output = u"";
  int32_t from = 0;
  for (;;) {
    const int32_t at = FindFrom(text, u'@', from);
    if (at < 0) break;
    const int32_t open = FindFrom(text, u'[', at + 1);
    const int32_t close = open < 0 ? -1 : FindFrom(text, u']', open + 1);
    // Without both markers the rest is plain text.
    if (close < 0) break;
    output += Slice(text, from, at);

    const CStrnW target = Slice(text, at + 1, open);
    const int32_t comma = FindFrom(target, u',', 0);
    // A link without any target, as in "@[mot]", gets sheet -1, while a target that is not a
    // number gets 0.
    int32_t a = target.IsEmpty() ? -1 : LinkNumber(comma < 0 ? target : Slice(target, 0, comma));
    int32_t b = 1;
    // The page number stops at a second comma, so "12,3,7" means sheet 12, page 3. A negative page
    // falls back to 1, but an unreadable one stays 0.
    if (comma >= 0) {
      const int32_t second = FindFrom(target, u',', comma + 1);
      b = LinkNumber(Slice(target, comma + 1, second < 0 ? target.GetLength() : second));
      if (b < 0) b = 1;
    }

    // Every blank the layout could break a line at joins the words, which make one button on
    // one line. The paragraph shows a hard space as a plain blank: the link keeps its words as
    // they are shown, so that the widget finds them there and its button matches them.
    const CStrnW words = Slice(text, open + 1, close);
    // Both copies are changed one character for one, so they keep the same length and the
    // descriptor's text covers exactly the joined words in the output.
    CStrnW joined = words, shown = words;
    for (int32_t i = 0; i < words.GetLength(); ++i)
      if (IsLayoutBlank(words.GetAt(i))) {
        joined.SetAt(u'#', i);
        shown.SetAt(u' ', i);
      }
    // A link with empty brackets leaves nothing in the output, makes no descriptor and is not
    // counted.
    if (!words.IsEmpty()) {
      auto* desc = new CLinkDesc();
      desc->text = shown;
      // Where the words begin in the output: the widget searches them from there, so that the
      // same words standing earlier (plain, linked, or broken by a wrap) never take their place.
      desc->position = output.GetLength();
      desc->valueA = a;
      desc->valueB = b;
      // A target sheet that is not in the list gives an inactive, unvisited link. The cast
      // requires the list to hold nothing but sheets.
      const auto* sheet = static_cast<const CBDFiche*>(sheets.FindById(a));
      const CBDPage* page = sheet ? sheet->FindPage(b) : nullptr;
      desc->visited = page && page->seen;
      desc->active = sheet && sheet->IsActive();
      descriptors.Insert(desc);
      ++count.links;
      if (desc->active) ++count.active;
    }
    output += joined;
    from = close + 1;
  }
  // After an incomplete marker this also copies the '@' itself, since the start position has not
  // moved past it.
  output += Slice(text, from, text.GetLength());
  return count;
}

// ---- pages ----

CBDPage::CBDPage(int32_t number, const CCatalog* catalog, const char* fontName, int32_t fontSize,
                 const char* folder, uint8_t underlineLinks)
    : CNode("Page", number),
      underlineLinks(underlineLinks),
      catalog(catalog),
      fontName(fontName),
      fontSize(fontSize),
      folder(folder) {}

// With a null widget this only counts the links.
LinkCount CBDPage::ParseLinks(const char16_t* text, const CNodeList& sheets,
                              CWidgetStatiqueMultiHyper* widget) {
  CStrnW output;
  CNodeList descriptors;
  const LinkCount count = ParseLinkText(text, sheets, output, descriptors);
  if (widget) widget->SetTextAndLinks(output, descriptors);
  // The descriptors are deleted as soon as the widget has been filled, so the widget must not keep
  // pointers to them.
  descriptors.DeleteAll();
  return count;
}

// Works in one of two modes: shared mode joins the active texts in the page's single text widget,
// otherwise each active block gets a widget of its own. Images follow in both modes. Every widget
// created here goes both into the container and into the made list, so the caller can find it
// again; the text widget is not added because it outlives the page's display.
void CBDPageBaseJeu::Build(CWidgetInterface& screen, CWidgetObjet* container,
                           const CNodeList& sheets, bool sharedText,
                           std::vector<CWidgetObjet*>& made) {
  // Set before the texts are parsed, so a link that points to this same page already counts as
  // visited.
  seen = 1;
  if (textWidget) textWidget->Hide();
  CStrnW shared;
  if (sharedText) {
    if (textWidget) textWidget->Show();
    bool first = true;
    for (CNode* n = texts.GetHead(); n; n = n->GetNext()) {
      const auto* block = static_cast<const CBlocTexte*>(n);
      if (!block->active) continue;
      CStrnW text;
      if (catalog) catalog->GetString(block->textId, text);
      // A flag is used rather than a test for empty text, so an empty first block keeps its line:
      // "" then "abc" gives a line break followed by "abc".
      if (!first) shared += u"\n";
      shared += text;
      first = false;
    }
  } else {
    for (CNode* n = texts.GetHead(); n; n = n->GetNext()) {
      const auto* block = static_cast<const CBlocTexte*>(n);
      if (!block->active) continue;
      // The right and bottom edges are inclusive, hence the + 1: left 40 and right 739 make a
      // width of 700.
      CWidgetStatiqueMultiHyper* widget = screen.CreateStatiqueMultiHyper(
          "Bloc_Texte", 0, block->left, block->top, Wrap(int64_t(block->right) - block->left + 1),
          Wrap(int64_t(block->bottom) - block->top + 1), 1, u"", 0, 255, 255, 255, block->fontName,
          block->fontSize, 0, block->style[1], block->style[2], block->style[3], block->style[4], 0,
          0, 0, 0, block->alignment, "", 0, 2, block->style[0],
          int32_t(block->backColour >> 16 & 0xFF), int32_t(block->backColour >> 8 & 0xFF),
          int32_t(block->backColour & 0xFF), 191, 0, 34, 31, 52, 131, 255, 80, 80, underlineLinks);
      container->AddChild(widget);
      made.push_back(widget);
      CStrnW text;
      if (catalog) catalog->GetString(block->textId, text);
      const LinkCount count = ParseLinks(text, sheets, widget);
      // A block whose links all lead to inactive sheets is hidden, though it stays in the
      // container and in the made list. A block with no links stays visible.
      if (count.links > 0 && count.active == 0) widget->Hide();
    }
  }
  // In separate-block mode the joined text is empty, so this clears what an earlier page left in
  // the hidden widget.
  if (textWidget) {
    textWidget->SetText(shared);
    textWidget->SetTextColor(0xFFFFFFFFu);
  }
  for (CNode* n = images.GetHead(); n; n = n->GetNext()) {
    const auto* block = static_cast<const CBlocImage*>(n);
    if (!block->active) continue;
    const char* sprite = block->GetName() ? block->GetName() : "";
    CWidgetObjet* widget;
    // A block with a target sheet becomes a button, any other a static picture. Both carry the
    // block's id, and the sprite name fills either the bitmap or the icon arguments, leaving the
    // others empty.
    if (block->targetSheet != 0) {
      const char* bitmap = block->icon ? "" : sprite;
      const char* icon = block->icon ? sprite : "";
      CWidgetBouton* button = screen.CreateBouton(
          "Bloc_Image", block->m_nId, block->x, block->y, 0, 0, 0, nullptr, 0, 0, 0, 0, nullptr, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 1, bitmap, bitmap, bitmap, icon, icon, 0, 0, 0);
      button->SetRollover(1, 104);
      widget = button;
    } else {
      widget = screen.CreateStatique("Bloc_Image", block->m_nId, block->x, block->y, 0, 0, 0,
                                     nullptr, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                     block->icon ? "" : sprite, block->icon ? sprite : "", 0, 0, 0);
    }
    container->AddChild(widget);
    made.push_back(widget);
  }
}

// Writes one block for the page with a nested block for each text and image, active or not. The
// nesting depends on every BeginBlock having its EndBlock, and the trailing blanks are part of the
// keys as passed.
void CBDPageBaseJeu::Save() const {
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "CBDPageBaseJeu");
  CSaver::WriteUInt("ID ", uint32_t(m_nId));
  CSaver::WriteBool("Vue", seen != 0);
  for (CNode* n = texts.GetHead(); n; n = n->GetNext()) {
    CSaver::BeginBlock();
    CSaver::WriteString("Class ", "CBlocTexte");
    CSaver::WriteUInt("ID    ", uint32_t(n->m_nId));
    CSaver::WriteBool("Active", static_cast<const CBlocTexte*>(n)->active != 0);
    CSaver::EndBlock();
  }
  for (CNode* n = images.GetHead(); n; n = n->GetNext()) {
    CSaver::BeginBlock();
    CSaver::WriteString("Class ", "CBlocImage");
    CSaver::WriteUInt("ID    ", uint32_t(n->m_nId));
    CSaver::WriteBool("Active", static_cast<const CBlocImage*>(n)->active != 0);
    CSaver::EndBlock();
  }
  CSaver::EndBlock();
}

// ---- sheets ----

CBDFiche::CBDFiche(int32_t number, const char* folder, const CCatalog* catalog,
                   const char* fontName, int32_t fontSize, uint8_t active, uint8_t underlineLinks)
    : CNode("Fiche", number),
      fontName(fontName),
      fontSize(fontSize),
      active(active),
      underlineLinks(underlineLinks),
      catalog(catalog),
      folder(folder) {}

// Reads the file word by word and skips words it does not know. Values are read by position, so
// the order of the reads below is the file format. A backdrop affects only the IMAGE entries that
// come after it.
void CBDFiche::Load(CNodeList& pendingPages, CNodeList& pendingTexts) {
  const CStrn file = GetFileName();
  CWordParser parser(file);
  const Vignette* vignette = nullptr;
  while (!parser.IsEof()) {
    const std::string word = parser.GetWord();
    if (word.size() < 2) continue;
    if (word == "BLOC_TEXTE") {
      const int32_t id = parser.GetInt();
      const int32_t page = parser.GetInt(true);
      Trace("INFO: [CBDFiche::Load] - {fiche:%d;file:%s} - Adding Text Bloc : %d on Page %d\n",
            m_nId, file.GetBuffer(), id, page);
      auto* block = new CBlocTexte(id);
      block->style[0] = parser.GetBool(true);
      // The size percentage sits between the first style flag and the other six, so the style
      // array cannot be read in one loop.
      const int32_t percent = parser.GetInt(true);
      for (int k = 1; k < 7; ++k) block->style[k] = parser.GetBool(true);
      int32_t rgb[6];
      for (int32_t& v : rgb) v = parser.GetInt(true);
      block->firstColour = Colour(rgb[0], rgb[1], rgb[2]);
      block->backColour = Colour(rgb[3], rgb[4], rgb[5]);
      block->left = parser.GetInt(true);
      block->top = parser.GetInt(true);
      const int32_t width = parser.GetInt(true);
      const int32_t height = parser.GetInt(true);
      // Edges are stored inclusive: left 40 with width 700 gives right 739, which Build turns back
      // into 700.
      block->right = Wrap(int64_t(block->left) + width - 1);
      block->bottom = Wrap(int64_t(block->top) + height - 1);
      const std::string horizontal = parser.GetWord(true);
      const std::string vertical = parser.GetWord(true);
      block->alignment = BlockAlignment(horizontal.c_str(), vertical.c_str());
      block->active = parser.GetBool(true);
      block->name = parser.GetWord(true).c_str();
      block->fontName = fontName;
      // The block's size is a percentage of the sheet's, cut to a whole number: 15 at 50 percent
      // gives 7.
      block->fontSize = Wrap(int64_t(fontSize) * percent / 100);
      // The flag in the file is only the starting value; a pending state for the same id overrides
      // it and is marked as used. Images have no such step here and keep the flag from the file.
      if (auto* state = static_cast<CBlocTexteInfos*>(pendingTexts.FindById(id))) {
        block->active = state->active;
        state->used = 1;
      }
      AddTextBlock(page, block);
    } else if (word == "IMAGE") {
      const int32_t id = parser.GetInt();
      const int32_t page = parser.GetInt(true);
      Trace("INFO: [CBDFiche::Load] - {fiche:%d;file:%s} - Adding Image Bloc : %d on Page %d\n",
            m_nId, file.GetBuffer(), id, page);
      const std::string sprite = parser.GetWord(true);
      auto* block = new CBlocImage(sprite.c_str(), id);
      block->x = parser.GetInt(true);
      block->y = parser.GetInt(true);
      block->icon = parser.GetBool(true);
      block->unused[0] = parser.GetInt(true);
      block->unused[1] = parser.GetInt(true);
      block->active = parser.GetBool(true);
      block->targetSheet = parser.GetInt(true);
      // The backdrop's position replaces the one in the file, but only after the file's values
      // have been read, so that the parser stays in step.
      if (vignette) {
        block->x = vignette->x;
        block->y = vignette->y;
      }
      // The images of a main sheet sit on its grid of cells.
      if (id >= 900000 && (id - 900000) / 1000 % 10 == 0 && sprite != "BDCouv") {
        // Cells are 101 apart, with a wider step between columns 3 and 4: column 3 lands at 282
        // and column 4 at 420. Row 1 lands at 103.
        block->x = Wrap(block->x > 3 ? 101 * int64_t(block->x) + 16 : 101 * int64_t(block->x) - 21);
        block->y = Wrap(138 * int64_t(block->y) - 35);
      }
      AddImageBlock(page, block);
    } else if (word == "FOND_ECRAN") {
      background = parser.GetWord().c_str();
      for (const Vignette& v : kVignettes)
        if (background == v.name) {
          vignette = &v;
          // Fills only the values still unset, so a ZONE_TEXTE read earlier wins over the
          // backdrop's default, and one read later overwrites it.
          for (int k = 0; k < 4; ++k)
            if (zone[k] == -1) zone[k] = v.zone[k];
        }
    } else if (word == "ZONE_TEXTE") {
      for (int32_t& v : zone) {
        const std::string value = parser.GetWord();
        int32_t number = 0;
        // A missing value becomes -1, which means unset, while a word that is not a number becomes
        // 0.
        v = value.empty() ? -1 : (CParse::GetInt(value.c_str(), number, true) ? number : 0);
      }
    }
  }
  // Runs after the whole file is read, because the pages exist only once their blocks have created
  // them.
  for (CNode* n = pages.GetHead(); n; n = n->GetNext()) {
    const int32_t id = Wrap(int64_t(n->m_nId) + 500 * int64_t(m_nId));
    // Different pairs can share an id: sheet 2 page 1 and sheet 1 page 501 both give 1001. The
    // search therefore goes on until both sheet and page match.
    for (CNode* p = pendingPages.FindById(id); p; p = pendingPages.FindById(id, p)) {
      auto* state = static_cast<CPageInfos*>(p);
      if (state->sheet != m_nId || state->page != n->m_nId) continue;
      static_cast<CBDPage*>(n)->seen = state->seen;
      state->used = 1;
      break;
    }
  }
  // Set whatever the file contained, even when it gave no page.
  loaded = 1;
}

// Looking the page up first lets blocks of one page be scattered through the file and still end up
// together.
void CBDFiche::AddTextBlock(int32_t page, CBlocTexte* block) {
  CBDPage* p = FindPage(page);
  if (!p) p = CreatePage(page);
  p->texts.Insert(block);
}

void CBDFiche::AddImageBlock(int32_t page, CBlocImage* block) {
  CBDPage* p = FindPage(page);
  if (!p) p = CreatePage(page);
  p->images.Insert(block);
}

// Page numbers may have gaps and the list is not assumed to be sorted, so the whole list is
// scanned for the smallest number above the current one. With pages 7, 1 and 4 and page 1 current,
// the answer is 4.
int32_t CBDFiche::NextPage() const {
  int32_t best = -1;
  for (CNode* n = pages.GetHead(); n; n = n->GetNext())
    if (n->m_nId > currentPage && n->m_nId <= 10 && (best < 0 || n->m_nId < best)) best = n->m_nId;
  return best;
}

// Mirror of NextPage: keeps the greatest number below the current page, ignoring anything under 1.
int32_t CBDFiche::PrevPage() const {
  int32_t best = -1;
  for (CNode* n = pages.GetHead(); n; n = n->GetNext())
    if (n->m_nId < currentPage && n->m_nId >= 1 && n->m_nId > best) best = n->m_nId;
  return best;
}

void CBDFiche::ShowPage(int32_t page, CWidgetInterface& screen, CWidgetObjet* container,
                        const CNodeList& sheets, bool sharedText,
                        std::vector<CWidgetObjet*>& made) {
  if (CBDPage* p = FindPage(page)) p->Build(screen, container, sheets, sharedText, made);
  // Updated even when the page does not exist and nothing was built, so NextPage and PrevPage then
  // search around the requested number.
  currentPage = page;
}

// Derived from the blocks, not from the sheet's own active field: one active text or image is
// enough. A sheet that has no pages, as before loading, is inactive, and links to it are too.
bool CBDFicheBaseJeu::IsActive() const {
  for (CNode* n = pages.GetHead(); n; n = n->GetNext()) {
    const auto* page = static_cast<const CBDPage*>(n);
    for (CNode* b = page->texts.GetHead(); b; b = b->GetNext())
      if (static_cast<const CBlocTexte*>(b)->active) return true;
    for (CNode* b = page->images.GetHead(); b; b = b->GetNext())
      if (static_cast<const CBlocImage*>(b)->active) return true;
  }
  return false;
}

// Pages are nested inside the sheet's block, so a sheet without pages writes only its own values.
void CBDFicheBaseJeu::Save() const {
  CSaver::BeginBlock();
  CSaver::WriteString("Class ", "CBDFicheBaseJeu");
  CSaver::WriteInt("ID    ", m_nId);
  CSaver::WriteBool("Active", IsActive());
  CSaver::WriteInt("Prev", prev);
  CSaver::WriteInt("Next", next);
  for (CNode* n = pages.GetHead(); n; n = n->GetNext()) static_cast<const CBDPage*>(n)->Save();
  CSaver::EndBlock();
}

CStrn CBDFicheBaseJeu::GetFileName() const {
  CStrn name;
  // The folder is put in front as it stands and must end with its separator: "data/" and sheet 12
  // give "data/planche_12.txt".
  name.Format("%splanche_%d.txt", folder.GetBuffer(), m_nId);
  return name;
}

CBDPage* CBDFicheBaseJeu::CreatePage(int32_t number) {
  auto* page = new CBDPageBaseJeu(number, catalog, fontName, fontSize, folder, underlineLinks);
  // Pages created after SetTextWidget get the widget here; those that existed before get it from
  // SetTextWidget itself.
  page->textWidget = textWidget;
  pages.Insert(page);
  lastPage = std::max(lastPage, number);
  return page;
}

void CBDFicheBaseJeu::SetTextWidget(CWidgetStatiqueMultiHyper* widget) {
  textWidget = widget;
  // The cast holds because CreatePage of this class makes only CBDPageBaseJeu pages; another page
  // type in the list would break it.
  for (CNode* n = pages.GetHead(); n; n = n->GetNext())
    static_cast<CBDPageBaseJeu*>(n)->textWidget = widget;
}
