#pragma once
// The slider: a track with a thumb choosing an integer between a minimum and a maximum. The thumb
// is dragged, a click on the track pages the thumb toward the pointer (again every frame once the
// button has been held 0.3 s) and two optional arrow buttons of the same template step it. Every
// change of position is reported as SLIDER_NEWVALUE. Lists and paragraphs use it as their scroll
// bar, the edit field as its spin.
#include <cstdint>
#include <string>
#include <vector>

#include "common/Strn.h"
#include "ui/widgets/Widget.h"

class CWidgetBouton;

class CWidgetSlider : public CWidgetObjet {
 public:
  explicit CWidgetSlider(ui::ISoundSession* soundSession = nullptr);
  ~CWidgetSlider() override;

  // Steps on a click of one of its buttons, then passes every event on.
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;
  // The base's, then the geometry again (the thumb re-placed and reported).
  void Refresh() override;
  uint8_t OnLButtonDown(int32_t x, int32_t y, int32_t modifiers) override;
  uint8_t OnLButtonUp(int32_t x, int32_t y, int32_t modifiers) override;
  uint8_t OnMouseMove(int32_t x, int32_t y, int32_t modifiers) override;
  void ParseParams(const std::vector<std::string>& arguments) override;
  void AfterParse() override;
  // Pages every frame while the track is held.
  void Update() override;
  void Layout() override;

  int32_t GetValue() const;
  void SetValue(int32_t value);
  // The thumb's index, clamped to 0 .. count - 1; a change places the thumb and reports.
  void SetPosition(int32_t position);
  int32_t GetPosition() const { return m_nPosition; }
  // A scroll bar's range: values 1 .. count, the page step and the value.
  void SetRange(int32_t count, int32_t pageStep, int32_t value);
  // Values 1 .. maximum; the thumb goes back to the first position.
  void SetMax(int32_t maximum);
  int32_t GetMax() const { return m_nMax; }
  int32_t GetMin() const { return m_nMin; }
  int32_t GetCount() const { return m_nCount; }
  int32_t GetPageStep() const { return m_nPageStep; }
  // What a click on the upper (Step) or lower (StepBack) button does.
  void Step();
  void StepBack();
  void EnableHautButton(uint8_t on);
  void EnableBasButton(uint8_t on);

  WidgetPoint GetThumbCentre() const { return {m_nThumbX, m_nThumbY}; }
  float GetPixelsPerPosition() const { return m_fPixelsPerPosition; }
  bool IsDragging() const { return m_bDragging; }
  bool IsPressed() const { return m_bPressed; }
  CWidgetBouton* GetHautButton() const { return m_pHaut; }
  CWidgetBouton* GetBasButton() const { return m_pBas; }
  CSpriteE* GetThumbSprite() const { return m_pThumb; }

 protected:
  void Recompute();
  void TrackClick(int32_t x, int32_t y);
  void Stop() { m_bPressed = m_bDragging = m_bRepeating = 0; }
  bool OverThumb(int32_t x, int32_t y) const;
  static void EnableButton(CWidgetBouton* button, uint8_t on);

  uint8_t m_bPressed = 0;
  int32_t m_nCount = 3;
  int32_t m_nPosition = 2;
  int32_t m_nPageStep = 1;
  CStrn m_TrackName, m_ThumbName;
  CSpriteE* m_pTrack = nullptr;
  CSpriteE* m_pThumb = nullptr;
  uint8_t m_bDragging = 0;
  uint8_t m_bHorizontal = 1;
  uint8_t m_bInverted = 0;
  float m_fPositionsPerPixel = 0;
  float m_fPixelsPerPosition = 0;
  int32_t m_nThumbX = 0, m_nThumbY = 0;
  int32_t m_nTrackStartX = 0, m_nTrackStartY = 0;
  int32_t m_nHalfThumbWidth = 0, m_nHalfThumbHeight = 0;
  int32_t m_nMin = 0, m_nMax = 0;
  int32_t m_nInitial = 0;
  int32_t m_nZoneHalfWidth = 10, m_nZoneHalfHeight = 10;
  int32_t m_nHitHalfHeight = 0, m_nHitHalfWidth = 0;
  int32_t m_nCentreX = 0, m_nCentreY = 0;
  double m_PressTime = 0;
  double m_RepeatDelay = 0.3;
  uint8_t m_bRepeating = 0;
  uint8_t m_bHasButtons = 0;
  CWidgetBouton* m_pHaut = nullptr;
  CWidgetBouton* m_pBas = nullptr;
  uint8_t m_bHasHaut = 0, m_bHasBas = 0;
  int32_t m_nHautStep = 1, m_nBasStep = 1;
  int32_t m_nMargin = 0;
};
