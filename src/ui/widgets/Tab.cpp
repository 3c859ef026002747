/*
 * Shows one page of widgets at a time, switched by the toggles of a group. ParseParams finds the
 * group and loads each page as a screen of its own; AfterParse registers the toggles as tabs,
 * selects page 0, then moves the pages' widgets into the tab's root. m_Assignments records the
 * page of each widget, and SelectPage goes through it to hide the old page and show the new one.
 * Pages count from 0 in the code but from 1 in templates and warnings.
 */
#include "ui/widgets/Tab.h"

#include "common/Log.h"
#include "ui/widgets/Toggle.h"
#include "ui/widgets/WidgetInterface.h"
#include "ui/widgets/WidgetKinds.h"

CWidgetTab::CWidgetTab(ui::ISoundSession* soundSession) : CWidgetObjet(soundSession) {}

CWidgetTab::~CWidgetTab() = default;

void CWidgetTab::ParseParams(const std::vector<std::string>& args) {
  PlaceFromArguments(*this, args);
  for (int32_t i = 6; i < int32_t(args.size()); ++i) {
    if (ParseBaseSection(args, i)) continue;
    const std::string& word = args[size_t(i)];
    SectionReader r{args, i};
    if (SameKeyword(word, "BITMAPS")) {
      m_BackName = r.Word().c_str();
    } else if (SameKeyword(word, "COMMUTATEURS")) {
      const std::string name = r.Word();
      CWidgetObjet* found = GetRoot() ? GetRoot()->FindByName(name.c_str()) : nullptr;
      if (auto* group = dynamic_cast<CWidgetGroupeCommutateurs*>(found)) {
        AddChild(group);
        m_pGroup = group;
      }
    } else if (SameKeyword(word, "PAGE")) {
      const int32_t page = r.Int();
      const std::string name = r.Word();
      // The page's widgets are made on this screen's sound session, so that their sounds
      // outlive the page screen, which is only a reader of the page template.
      auto screen = std::make_unique<CWidgetInterface>(name.c_str(), -1, m_pSoundSession);
      screen->Init();
      // The screen is only kept here, because its widgets cannot be assigned before AfterParse has
      // registered the tabs. A template's page 1 is stored as 0.
      m_PendingPages.push_back({page - 1, std::move(screen)});
    } else if (SameKeyword(word, "PARAMS")) {
      m_bTabsBefore = uint8_t(r.Int() != 0);
    }
  }
}

void CWidgetTab::AfterParse() {
  m_pBack = AddSprite(m_BackName, 1, false, false, 0, nullptr, nullptr);
  Layout();
  if (m_pGroup) {
    // A toggle the group could not find leaves a hole at the end of its children.
    for (int32_t k = 0; k < m_pGroup->GetCount(); ++k)
      if (CWidgetCommutateur* toggle = m_pGroup->GetToggle(k)) AddTab(toggle);
    // Comes before the pages are moved in, so that m_nCurrentPage is 0 and widgets of the other
    // pages are hidden as they arrive.
    SelectPage(0);
  }
  CWidgetObjet* root = GetRoot();
  for (PendingPage& pending : m_PendingPages) {
    CWidgetObjet* pageRoot = pending.screen->GetRoot();
    // The loop relies on AddChild taking the widget out of its page: the next one then becomes the
    // head, until the page is empty.
    while (CNode* node = pageRoot ? pageRoot->GetChildren().GetHead() : nullptr) {
      auto* widget = static_cast<CWidgetObjet*>(node);
      const bool hasTab = pending.page >= 0 && pending.page < m_nTabCount;
      // A widget of another page is made invisible before it joins the root; one whose page has no
      // tab keeps its state.
      if (hasTab && pending.page != m_nCurrentPage) widget->SetVisibleByte(0);
      root->AddChild(widget);
      // Page templates are written relative to the tab.
      widget->MoveByDeep(m_Rect.left, m_Rect.top);
      AssignWidget(pending.page, widget);
    }
    pending.screen.reset();
  }
  m_PendingPages.clear();
}

void CWidgetTab::Layout() {
  CWidgetObjet::Layout();
  SetSpritesVisible(false);
  SetSpriteVisible(m_pBack, true);
  if (!m_pGroup) return;
  WidgetPoint at;
  // A column of tabs stands left or right of the pages, any other arrangement above or below. With
  // the tab at left 100 and 200 wide, a column 30 wide goes to 70 before the pages or to 300 after
  // them.
  if (m_pGroup->GetArrangement() == CWidgetGroupeCommutateurs::kColumn)
    at = m_bTabsBefore ? WidgetPoint{m_Rect.left - m_pGroup->GetWidth(), m_Rect.top}
                       : WidgetPoint{m_Rect.left + GetWidth(), m_Rect.top};
  else
    at = m_bTabsBefore ? WidgetPoint{m_Rect.left, m_Rect.top - m_pGroup->GetHeight()}
                       : WidgetPoint{m_Rect.left, m_Rect.top + GetHeight()};
  m_pGroup->MoveTo(at, false);
}

int32_t CWidgetTab::AddTab(CWidgetCommutateur* toggle) {
  if (!toggle) return -1;
  if (m_nTabCount >= kMaxTabs) {
    Warning("CWidgetTab::AddTab - onglet de trop (%s : %d au plus)", GetName() ? GetName() : "",
            kMaxTabs);
    return -1;
  }
  m_pTabs[m_nTabCount] = toggle;
  // The toggle's index becomes its page number, which OnEvent reads back on a click.
  toggle->SetGroupIndex(m_nTabCount);
  ++m_nTabCount;
  Layout();
  return m_nTabCount - 1;
}

void CWidgetTab::AssignWidget(int32_t page, CWidgetObjet* widget) {
  if (!widget) return;
  if (page < 0 || page >= m_nTabCount) {
    // A page without a tab could never be shown or hidden: the widget stays as it is.
    Warning("CWidgetTab::AssignWidget - page %d sans onglet (%s : %d onglets)", page + 1,
            GetName() ? GetName() : "", m_nTabCount);
    return;
  }
  // This only hides: a widget assigned to the current page keeps the visibility it had.
  if (page != m_nCurrentPage) widget->Hide();
  auto* record = new Assignment();
  record->widget = widget;
  record->page = page;
  m_Assignments.Insert(record);
}

void CWidgetTab::UnassignWidget(int32_t /*page*/, CWidgetObjet* widget) {
  for (CNode* n = m_Assignments.GetHead(); n; n = n->GetNext())
    if (static_cast<Assignment*>(n)->widget == widget) {
      // The record is unlinked before it is deleted, to keep the list valid. The widget itself
      // lives on with its visibility unchanged, and `page` plays no part in the search.
      m_Assignments.Remove(n);
      delete n;
      return;
    }
  VX_ASSERT_MSG(false, "Application\\Widgets\\WidgetTab");
}

int32_t CWidgetTab::PageOf(const CWidgetObjet* widget) const {
  for (CNode* n = m_Assignments.GetHead(); n; n = n->GetNext())
    if (static_cast<Assignment*>(n)->widget == widget) return static_cast<Assignment*>(n)->page;
  return -1;
}

void CWidgetTab::ShowPage(int32_t page, bool on) {
  for (CNode* n = m_Assignments.GetHead(); n; n = n->GetNext()) {
    auto* record = static_cast<Assignment*>(n);
    if (record->page != page) continue;
    // Showing a page shows all its widgets, even one that was hidden on its own before.
    if (on)
      record->widget->Show();
    else
      record->widget->Hide();
  }
}

void CWidgetTab::SelectPage(int32_t page) {
  if (OnEvent(this, TAB_CHANGE, m_nCurrentPage, page)) {
    // Nothing is hidden on the first selection, when the current page is -1. Hiding comes before
    // showing, so selecting the current page again leaves it shown.
    if (m_nCurrentPage >= 0) ShowPage(m_nCurrentPage, false);
    ShowPage(page, true);
  }
  m_nCurrentPage = page;
}

void CWidgetTab::SelectTab(int32_t page) {
  SelectPage(page);
  // The range check guards the m_pTabs index; a page without a tab still goes through SelectPage
  // above.
  if (m_pGroup && page >= 0 && page < m_nTabCount) m_pGroup->Select(m_pTabs[page]);
}

uint8_t CWidgetTab::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  if (type == COMMUTATEUR_CLIC && widget)
    for (int32_t k = 0; k < m_nTabCount; ++k)
      if (m_pTabs[k] == widget) {
        // The page switches first, and the click is then passed on below, so later handlers
        // already see the new current page.
        SelectPage(m_pTabs[k]->GetGroupIndex());
        break;
      }
  return CWidgetObjet::OnEvent(widget, type, a, b);
}
