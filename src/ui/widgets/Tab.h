#pragma once
// The tab: pages of widgets shown one at a time, switched through a toggle group that serves as
// the row or column of tabs. Each page's widgets come from a template of their own (a PAGE line),
// are moved into the tab's screen at the tab's top-left and shown only with their page; screens
// can assign widgets made in code to a page too. A page switch asks the screen with TAB_CHANGE.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Node.h"
#include "common/Strn.h"
#include "ui/widgets/Widget.h"

class CWidgetCommutateur;
class CWidgetGroupeCommutateurs;
class CWidgetInterface;

class CWidgetTab : public CWidgetObjet {
 public:
  static constexpr int32_t kMaxTabs = 10;

  explicit CWidgetTab(ui::ISoundSession* soundSession = nullptr);
  ~CWidgetTab() override;

  // A click on one of its tabs switches the page; every event is passed on.
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;
  void ParseParams(const std::vector<std::string>& arguments) override;
  // Takes the tabs from the group, then the pages' widgets from their screens.
  void AfterParse() override;
  // Places the group beside the pages.
  void Layout() override;

  // The toggle of the next page; -1 (with a warning) once the table is full.
  int32_t AddTab(CWidgetCommutateur* toggle);
  // The widget shows only with that page; a page without a tab is refused with a warning.
  void AssignWidget(int32_t page, CWidgetObjet* widget);
  void UnassignWidget(int32_t page, CWidgetObjet* widget);
  // Asks with TAB_CHANGE; the widgets are switched only on a yes, the current page changes anyway.
  void SelectPage(int32_t page);
  // SelectPage, then the tab's toggle is selected in the group.
  void SelectTab(int32_t page);

  int32_t GetCurrentPage() const { return m_nCurrentPage; }
  int32_t GetTabCount() const { return m_nTabCount; }
  CWidgetCommutateur* GetTab(int32_t n) const {
    return n >= 0 && n < m_nTabCount ? m_pTabs[n] : nullptr;
  }
  CWidgetGroupeCommutateurs* GetGroup() const { return m_pGroup; }
  // The page a widget belongs to, or -1.
  int32_t PageOf(const CWidgetObjet* widget) const;

 protected:
  struct Assignment : CNode {
    CWidgetObjet* widget = nullptr;
    int32_t page = 0;
  };
  struct PendingPage {
    int32_t page;
    std::unique_ptr<CWidgetInterface> screen;
  };
  void ShowPage(int32_t page, bool on);

  CStrn m_BackName;
  CSpriteE* m_pBack = nullptr;
  CWidgetGroupeCommutateurs* m_pGroup = nullptr;
  int32_t m_nTabCount = 0;
  CWidgetCommutateur* m_pTabs[kMaxTabs] = {};
  int32_t m_nCurrentPage = -1;
  std::vector<PendingPage> m_PendingPages;
  uint8_t m_bTabsBefore = 1;
  CNodeList m_Assignments;
};
