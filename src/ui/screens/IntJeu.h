#pragma once
// The two panels that sit at the bottom of the display during play, built and owned by the game
// task: the in-game panel CIntJeu ("c8jeu"), which slides up with a gauge (the hero's life in a
// scripted fight) and through which the game task drives the info bar and the item notices; and
// the hourglass panel CIntSablier ("c8je3"), the same slide with only the hourglass picture.
// The slide's outcome is the kept position (0 open, the screen height less the strip closed); the
// panel is drawn that far below its open place, and disabled once closed.
#include <cstdint>

#include "common/Strn.h"
#include "ui/widgets/WidgetInterface.h"

class CIntInfoBar;
class CWidgetSlider;
class InfoBarTask;

namespace ui {
class IInfoBarEngine;
}

class CIntPanel : public CWidgetInterface {
 public:
  enum State : int32_t { OPEN = 0, CLOSED = 1, OPENING = 2, CLOSING = 3 };
  static constexpr double kSlide = 0.2;

  CIntPanel(const char* templateName, ui::IInfoBarEngine* engine);

  // Each frame: the slide; always 1.
  int OnRun() override;
  uint8_t OnEvent(CWidgetObjet*, int32_t, int32_t, int32_t) override { return 1; }

  // Nothing for mode 0, nor for the current mode unless forced; else the mode's effect, a redraw
  // and the mode kept.
  void SetMode(int32_t mode, bool force);
  int32_t GetMode() const { return m_nMode; }
  int32_t GetState() const { return m_nState; }
  bool IsEnabled() const { return !m_bHidden; }
  const CStrn& GetHourglassName() const { return m_HourglassName; }

 protected:
  // Steps 2 to 4 of the set-up, shared by both panels.
  void PlaceClosed();
  void StartClosing(int32_t mode);
  virtual void ApplyMode(int32_t mode) = 0;

  int32_t m_nState = CLOSED;
  int32_t m_nLeftMargin = 10;
  int32_t m_nStrip = 20;
  double m_dSlideStart = 0.0;
  double m_dSlideOffset = 0.0;
  double m_dSlideDuration = kSlide;
  int32_t m_nMode = 1;
  int32_t m_nPendingMode = 0;
  ui::IInfoBarEngine* m_pEngine;
  uint8_t m_bResume = 1;
  CStrn m_HourglassName;
};

class CIntJeu : public CIntPanel {
 public:
  enum : int32_t { kGaugeId = 100100 };

  CIntJeu(const char* templateName, ui::IInfoBarEngine* engine);
  // Removes the info bar and the notice task from the task list and deletes them.
  ~CIntJeu() override;

  void OnInit() override;

  void Open(int32_t mode);
  void Close(int32_t mode);
  void CloseAll(int32_t mode);
  void AddItem(int32_t page, const char* name, int32_t id, int32_t state, const char* bubble);
  void AddNewItem(int32_t page, const char* name, int32_t id, int32_t state, const char* bubble);
  void RemoveItem(int32_t page, int32_t id);
  void SetItemState(int32_t page, int32_t id, int32_t state);
  void ClearInfoBarPage(int32_t page);
  void ShowInfoBarPage(int32_t page, bool open);
  void OpenInfoBar();
  void CloseInfoBar();
  void ToggleInfoBar();
  bool IsInfoBarOpen() const;
  bool IsInfoBarMoving() const;
  // The first screen row of the open info bar at the running resolution (its template's
  // height above the bottom); the screen height when there is no bar.
  int32_t InfoBarTop() const;
  bool GetItemClick(int32_t& page, int32_t& id);
  bool TakeMenuClick();
  bool TakeGameClick();
  void EnableMenuButton(bool on);
  void EnableGameButton(bool on);
  void Suspend();
  void Resume();
  // The notice of an item added with one: its category is the page.
  void InfoBarAddItem(int32_t page, const char* name);

  void SetGaugeValue(int32_t value) { m_nGaugeValue = value; }
  CIntInfoBar* GetInfoBar() const { return m_pInfoBar; }
  InfoBarTask* GetNoticeTask() const { return m_pNotices; }
  CWidgetObjet* GetGauge() const { return m_pGauge; }

 protected:
  void ApplyMode(int32_t mode) override;

 private:
  CIntInfoBar* m_pInfoBar = nullptr;
  InfoBarTask* m_pNotices = nullptr;
  CWidgetObjet* m_pGauge = nullptr;
  int32_t m_nGaugeValue = 0;
};

class CIntSablier : public CIntPanel {
 public:
  CIntSablier(const char* templateName, ui::IInfoBarEngine* engine);

  void OnInit() override;
  // Always starts closing.
  void Close(int32_t mode);

 protected:
  void ApplyMode(int32_t mode) override;
};
