#pragma once
// The info bar: the strip that slides up from the bottom of the screen during play with the
// hero's inventory as a row of item buttons (seven at a time, newest leftmost, scrolled by a
// slider), a game button and a menu button. A click on an item selects it through the game task;
// a click on one item while another is selected tries to combine the two. Clicks are one-shot
// flags that the game task takes each frame.
#include <cstdint>

#include "common/Node.h"
#include "ui/widgets/WidgetInterface.h"

class CWidgetBouton;
class CWidgetSlider;
class CWidgetTab;

namespace ui {
class IInfoBarEngine;
}

// One page of items: the visible records (the first is the leftmost) and the hidden ones.
class CInfoPage : public CNode {
 public:
  struct Item : CNode {
    Item(int32_t id, CWidgetObjet* button) : CNode(id), button(button) { SetName("Bouton"); }
    int32_t state = 0;
    CWidgetObjet* button;  // not owned: it lives in the screen's tree
    int32_t position = 0;
  };

  CInfoPage(int32_t page, int32_t slotWidth, int32_t slots, int32_t originX, int32_t originY);
  ~CInfoPage() override;

  void AddButton(CWidgetObjet* button, int32_t state, int32_t cursor);
  void RemoveButton(int32_t id);
  void SetItemState(int32_t id, int32_t state);
  void Show(bool on);
  void ScrollTo(int32_t n);
  void Layout();
  // The record's index from the first record, or -1 with a warning.
  int32_t IndexOf(int32_t id);
  bool HasItem(int32_t id) const { return m_Visible.FindById(id) != nullptr; }
  int32_t GetCount() const { return m_Visible.GetCount(); }
  bool AtStart() const;
  bool AtEnd() const;

  bool IsShown() const { return m_bShown; }
  int32_t GetFirstShown() const { return m_nFirstShown; }
  const CNodeList& Visible() const { return m_Visible; }
  const CNodeList& Hidden() const { return m_Hidden; }
  Item* FindItem(int32_t id) const;

 private:
  Item* FirstShownRecord() const;
  // The window of records from the first shown: their buttons hidden.
  void HideWindow();
  // The first shown record is leaving: its follower takes its place, else the one before it.
  void ReplaceFirstShown(Item* leaving);

  uint8_t m_bShown = 0;
  CNodeList m_Visible;
  CNodeList m_Hidden;
  int32_t m_nSlotWidth;
  int32_t m_nSlots;
  int32_t m_nOriginX;
  int32_t m_nOriginY;
  int32_t m_nFirstShown = -1;
};

class CIntInfoBar : public CWidgetInterface {
 public:
  enum State : int32_t { OPEN = 0, CLOSED = 1, OPENING = 2, CLOSING = 3 };
  enum : int32_t {
    kGameButtonId = 10001,
    kMenuButtonId = 10002,
    kTabId = 10009,
    kScrollId = 10102,
    kItemCursor = 108,
  };
  static constexpr double kSlide = 0.2;

  // The third value is always 0 and has no effect.
  CIntInfoBar(const char* templateName, ui::IInfoBarEngine* engine, int32_t unused = 0);
  ~CIntInfoBar() override;

  void OnInit() override;
  int OnRun() override;
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;

  void AddItem(int32_t page, const char* name, int32_t id, int32_t state, const char* bubble);
  void RemoveItem(int32_t page, int32_t id);
  void SetItemState(int32_t page, int32_t id, int32_t state);
  void ClearPage(int32_t page);
  void ShowPage(int32_t page);
  void Open();
  void Close();
  bool TakeItemClick(int32_t& id, int32_t& page);
  bool TakeMenuClick();
  bool TakeGameClick();
  void EnableMenuButton(bool on);
  void EnableGameButton(bool on);
  void Suspend();
  void Resume();
  void UpdateScrollRange(int32_t page);
  void UpdateScrollArrows(int32_t page);
  void SetItemClicks(bool on) { m_bItemClicks = on ? 1 : 0; }

  int32_t GetState() const { return m_nState; }
  bool IsOpen() const { return m_nState == OPEN || m_nState == OPENING; }
  bool IsMoving() const { return m_nState == OPENING || m_nState == CLOSING; }
  bool IsEnabled() const { return !m_bHidden; }
  CInfoPage* GetPage(int32_t page) const;
  CWidgetTab* GetTab() const { return m_pTab; }
  CWidgetSlider* GetScrollBar() const { return m_pScroll; }
  CWidgetObjet* GetGameButton() const { return m_pGameButton; }
  CWidgetObjet* GetMenuButton() const { return m_pMenuButton; }
  int32_t GetOpenTop() const { return m_nOpenTop; }

 private:
  // The scroll bar of a page (only page 0 has one).
  CWidgetSlider* ScrollBarOf(int32_t page) const { return page == 0 ? m_pScroll : nullptr; }
  void ShowPageWidgets(int32_t page, bool on);
  void Combine(int32_t clicked, int32_t currentPage);
  void SetBubbleLook(CWidgetObjet& widget, int32_t textId, const char16_t* text);

  ui::IWidgetSound* m_pRefusal = nullptr;
  CWidgetTab* m_pTab = nullptr;
  uint8_t m_bItemClicks = 0;
  int32_t m_nClickId = 0;
  int32_t m_nClickPage = 0;
  uint8_t m_bClickPending = 0;
  CNodeList m_Pages;
  CWidgetObjet* m_pWidget10100 = nullptr;
  CWidgetObjet* m_pWidget10101 = nullptr;
  CWidgetSlider* m_pScroll = nullptr;
  CWidgetObjet* m_pGameButton = nullptr;
  CWidgetObjet* m_pMenuButton = nullptr;
  int32_t m_nRootLeft = 0;
  int32_t m_nOpenTop = 0;
  double m_dSlideStart = 0.0;
  double m_dSlideOffset = 0.0;
  double m_dSlideDuration = kSlide;
  int32_t m_nState = CLOSED;
  ui::IInfoBarEngine* m_pEngine;
  uint8_t m_bMenuEnabled = 1;
  uint8_t m_bMenuClicked = 0;
  uint8_t m_bGameEnabled = 1;
  uint8_t m_bGameClicked = 0;
  uint8_t m_bResume = 0;

  // The widget under the pointer, one for every info bar.
  static CWidgetObjet* s_pRollover;
};
