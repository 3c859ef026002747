#pragma once
// The book of the album and game database: sheets of up to 10 pages, each page a set of text and
// image blocks placed on the screen. A sheet is declared by its sheet file "planche_<n>.txt";
// blocks start hidden and are activated as the story advances. A page turns into widgets of the
// database screen when it is shown.
#include <cstdint>
#include <vector>

#include "common/Catalog.h"
#include "common/Node.h"
#include "common/Strn.h"

class CWidgetInterface;
class CWidgetObjet;
class CWidgetStatiqueMultiHyper;

// Pending states: what a save or the story gave to a page or a block that no loaded sheet has.
class CPageInfos : public CNode {
 public:
  CPageInfos(int32_t sheet, int32_t page)
      : CNode("page", page + 500 * sheet), sheet(sheet), page(page) {}
  int32_t sheet;
  int32_t page;
  uint8_t seen = 0;
  uint8_t used = 0;
};
class CBlocTexteInfos : public CNode {
 public:
  explicit CBlocTexteInfos(int32_t id) : CNode("bloctexte", id) {}
  uint8_t active = 0;
  uint8_t used = 0;
};
class CBlocImageInfos : public CNode {
 public:
  explicit CBlocImageInfos(int32_t id) : CNode("blocimage", id) {}
  uint8_t active = 0;
  uint8_t used = 0;
};

class CBlocTexte : public CNode {
 public:
  explicit CBlocTexte(int32_t id) : CNode("Texte", id), textId(id / 10 * 10) {}
  int32_t textId;
  CStrn fontName;
  int32_t fontSize = 0;
  // transparent background, bold, italic, underline, strike-out, two without effect
  uint8_t style[7] = {};
  uint32_t firstColour = 0xFF000000u;
  uint32_t backColour = 0xFF000000u;
  int32_t left = 0, top = 0, right = -1, bottom = -1;
  int32_t alignment = 1;
  uint8_t active = 0;
  CStrn name;
};

class CBlocImage : public CNode {
 public:
  CBlocImage(const char* sprite, int32_t id) : CNode(sprite, id) {}
  int32_t x = 0, y = 0;
  uint8_t icon = 0;
  int32_t unused[2] = {};
  uint8_t active = 0;
  int32_t targetSheet = 0;
  int32_t targetPage = 1;
};

// The alignment code of a text block from its two words.
int32_t BlockAlignment(const char* horizontal, const char* vertical);

// The links of a text: "@" sheet [ "," page ] "[" words "]". Output is the text with each link
// replaced by its words joined by '#'; descriptors (CLinkDesc) get one per link with words.
struct LinkCount {
  int32_t links = 0;
  int32_t active = 0;
};
LinkCount ParseLinkText(const char16_t* text, const CNodeList& sheets, CStrnW& output,
                        CNodeList& descriptors);

class CBDPage : public CNode {
 public:
  CBDPage(int32_t number, const CCatalog* catalog, const char* fontName, int32_t fontSize,
          const char* folder, uint8_t underlineLinks);

  // Makes the page's widgets on the screen (made: every widget that belongs to the page).
  virtual void Build(CWidgetInterface& screen, CWidgetObjet* container, const CNodeList& sheets,
                     bool sharedText, std::vector<CWidgetObjet*>& made) = 0;
  virtual void Save() const = 0;

  // Hands the parsed text and its links to the widget; answers the counts.
  static LinkCount ParseLinks(const char16_t* text, const CNodeList& sheets,
                              CWidgetStatiqueMultiHyper* widget);

  uint8_t underlineLinks;
  CNodeList texts;
  CNodeList images;
  uint8_t seen = 0;
  const CCatalog* catalog;
  CStrn fontName;
  int32_t fontSize;
  CStrn folder;
};

class CBDPageBaseJeu : public CBDPage {
 public:
  using CBDPage::CBDPage;
  void Build(CWidgetInterface& screen, CWidgetObjet* container, const CNodeList& sheets,
             bool sharedText, std::vector<CWidgetObjet*>& made) override;
  void Save() const override;

  CWidgetStatiqueMultiHyper* textWidget = nullptr;
};

class CBDFiche : public CNode {
 public:
  CBDFiche(int32_t number, const char* folder, const CCatalog* catalog, const char* fontName,
           int32_t fontSize, uint8_t active, uint8_t underlineLinks);

  // Reads the sheet file; pending page and text states it uses are marked used.
  void Load(CNodeList& pendingPages, CNodeList& pendingTexts);

  virtual void ShowPage(int32_t page, CWidgetInterface& screen, CWidgetObjet* container,
                        const CNodeList& sheets, bool sharedText, std::vector<CWidgetObjet*>& made);
  virtual bool IsActive() const = 0;
  virtual void Save() const = 0;
  virtual CStrn GetFileName() const = 0;
  virtual CBDPage* CreatePage(int32_t number) = 0;

  void AddTextBlock(int32_t page, CBlocTexte* block);
  void AddImageBlock(int32_t page, CBlocImage* block);
  CBDPage* FindPage(int32_t number) const { return static_cast<CBDPage*>(pages.FindById(number)); }
  // The next or previous existing page around the current one (1 to 10), -1 when none.
  int32_t NextPage() const;
  int32_t PrevPage() const;
  virtual void SetTextWidget(CWidgetStatiqueMultiHyper* widget) { (void)widget; }

  CStrn background;
  int32_t zone[4] = {-1, -1, -1, -1};  // left, top, width, height
  CStrn fontName;
  int32_t fontSize;
  CNodeList pages;
  int32_t currentPage = 1;
  uint8_t active;
  uint8_t underlineLinks;
  const CCatalog* catalog;
  CStrn folder;
  int32_t lastPage = -1;
  uint8_t loaded = 0;
};

class CBDFicheBaseJeu : public CBDFiche {
 public:
  using CBDFiche::CBDFiche;
  bool IsActive() const override;
  void Save() const override;
  CStrn GetFileName() const override;
  CBDPage* CreatePage(int32_t number) override;
  void SetTextWidget(CWidgetStatiqueMultiHyper* widget) override;

  CWidgetStatiqueMultiHyper* textWidget = nullptr;
  int32_t next = 0;
  int32_t prev = 0;
};
