#pragma once
// The album and game-database screen: a book of sheets declared by the base folder's
// "index.txt" and sheet files, whose entries are unlocked one by one as the story advances. The
// player turns pages, follows links between sheets and closes the book; its state travels with
// the game in the save section "BJeu". The game task keeps one built and disabled, entering and
// leaving it with a short fade; the home menu shows one modally as its album.
#include <cstdint>
#include <memory>
#include <vector>

#include "common/Catalog.h"
#include "common/Node.h"
#include "common/Strn.h"
#include "ui/screens/BDFiche.h"
#include "ui/widgets/WidgetInterface.h"

class CFade16;
class CMipImage;

class CIntBD : public CWidgetInterface {
 public:
  enum : int32_t {
    kSharedTextId = 100103,
    kPrevId = 100105,
    kNextId = 100106,
    kContentsId = 100107,
    kCloseId = 100110,
    kExtraId = 100112,
  };

  // catalogFolder: the current language's catalog folder, which holds "bjeu.cat".
  CIntBD(const char* baseFolder, const char* fontName, int32_t fontSize, bool transitions,
         const char* catalogFolder);
  ~CIntBD() override;

  bool Render() override;
  void OnInit() override;
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;

  virtual void SetSheetActive(int32_t sheet, bool active);
  bool IsSheetActive(int32_t sheet) const;
  virtual void Save() = 0;
  virtual void Restore() = 0;
  virtual void InitScreen() = 0;
  virtual void ShowSheet(int32_t sheet, int32_t page) = 0;
  void GoContents();
  void GetNextSheet();
  void GetPrevSheet();
  // -1 when none.
  virtual int32_t NextActiveSheet(int32_t sheet) const;
  virtual int32_t PrevActiveSheet(int32_t sheet) const;
  void RequestLeave();
  virtual bool EventHook() { return true; }
  // Whether anything changed.
  virtual bool SetImageActive(int32_t id, bool active);
  bool SetTextActive(int32_t id, bool active);
  virtual void LeaveStep() = 0;

  // Loads the sheet once; false (with a warning) when the index has no such sheet.
  bool LoadFiche(int32_t sheet);
  CBDFicheBaseJeu* FindSheet(int32_t sheet) const {
    return static_cast<CBDFicheBaseJeu*>(m_Sheets.FindById(sheet));
  }
  const CNodeList& Sheets() const { return m_Sheets; }
  const CNodeList& PendingPages() const { return m_PendingPages; }
  const CNodeList& PendingTexts() const { return m_PendingTexts; }
  const CNodeList& PendingImages() const { return m_PendingImages; }
  int32_t CurrentSheet() const { return m_nCurSheet; }
  int32_t CurrentPage() const { return m_nCurPage; }
  int32_t ContentsSheet() const { return m_nContents; }
  bool IsLeaving() const { return m_bLeaving; }
  bool IsFading() const { return m_pFade != nullptr; }
  const CCatalog& Catalog() const { return m_Catalog; }

  // The section of an entry: its main sheet (30, 50 and 70 fold into 20, 40 and 60).
  static int32_t Section(int32_t id);
  static int32_t FoldSection(int32_t sheet);

 protected:
  void StartFade();
  // Copies the display into the captured image; false without a display.
  bool Capture();
  void DeletePageWidgets();
  // Runs the navigation a page widget asked for, once its event has returned.
  void RunPendingShow();

  CWidgetObjet* m_pNextButton = nullptr;
  CWidgetObjet* m_pPrevButton = nullptr;
  CWidgetObjet* m_pCloseButton = nullptr;
  CWidgetObjet* m_pContentsButton = nullptr;
  CStrn m_FontName;
  int32_t m_nFontSize;
  CNodeList m_Sheets;
  int32_t m_nCurSheet = -1;
  int32_t m_nCurPage = -1;
  CCatalog m_Catalog;
  int32_t m_nContents = -1;
  CStrn m_BaseFolder;
  uint8_t m_bLeaving = 0;
  uint8_t m_bClosed = 0;
  CNodeList m_PendingPages;
  CNodeList m_PendingTexts;
  CNodeList m_PendingImages;
  uint8_t m_bFadeDone = 1;
  std::unique_ptr<CFade16> m_pFade;
  std::unique_ptr<CMipImage> m_pCapture;
  uint8_t m_bTransitions;
  uint8_t m_bFirstFadeFrame = 0;
  ui::IWidgetSound* m_pPageSound = nullptr;

  std::vector<CWidgetObjet*> m_PageWidgets;
  CWidgetObjet* m_pRollover = nullptr;
  bool m_bShowPending = false;
  int32_t m_nPendingSheet = 0, m_nPendingPage = 0;
};

class CIntBaseJeu : public CIntBD {
 public:
  // reset: every text entry 0 to 11999 starts active and every sheet of the index is active.
  CIntBaseJeu(const char* baseFolder, const char* fontName, int32_t fontSize, bool transitions,
              bool reset, const char* catalogFolder);

  void Enter();
  void Leave();
  bool TakeChanged();
  bool ActivateEntry(int32_t id, int32_t unused, bool active);
  void UnlockFinishedGame();

  int OnRun() override;
  bool OnRButtonUp(int x, int y, uint32_t modifiers) override;
  void SetSheetActive(int32_t sheet, bool active) override;
  void Save() override;
  void Restore() override;
  void InitScreen() override;
  void ShowSheet(int32_t sheet, int32_t page) override;
  int32_t NextActiveSheet(int32_t sheet) const override;
  int32_t PrevActiveSheet(int32_t sheet) const override;
  bool SetImageActive(int32_t id, bool active) override;
  void LeaveStep() override;

  CWidgetStatiqueMultiHyper* SharedText() const { return m_pSharedText; }
  int32_t LastLinked() const { return m_nLastLinked; }
  // False when the book was built at a screen width its 800 x 600 sheets do not fit: it keeps its
  // entries (and saves them) but must not be shown.
  bool Showable() const { return m_bShowable; }

 private:
  void ReadIndex(bool reset);
  void Link(int32_t subSheet);
  void RestoreSheet(int32_t sheet);
  void RestorePageInfos();

  CWidgetStatiqueMultiHyper* m_pSharedText = nullptr;
  CWidgetObjet* m_pExtra = nullptr;
  int32_t m_nLastLinked = 0;
  bool m_bRestoring = false;
  bool m_bShowable = true;
};
