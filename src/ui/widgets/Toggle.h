#pragma once
// The toggle: a two-state button that each click flips between state 1 and state 2, each state
// with its own bitmaps, icons, text and click sound. The toggle group holds toggles of the same
// template, keeps exactly one of them in state 2 (the selected one) and lays them out in a column
// or a row.
#include <cstdint>
#include <string>
#include <vector>

#include "common/Strn.h"
#include "ui/widgets/Widget.h"

class CWidgetCommutateur : public CWidgetObjet {
 public:
  explicit CWidgetCommutateur(ui::ISoundSession* soundSession = nullptr);
  ~CWidgetCommutateur() override;

  void SetFlagDeep(uint8_t enabled) override;
  uint8_t OnLButtonDown(int32_t x, int32_t y, int32_t modifiers) override;
  uint8_t OnLButtonUp(int32_t x, int32_t y, int32_t modifiers) override;
  uint8_t OnMouseMove(int32_t x, int32_t y, int32_t modifiers) override;
  void ParseParams(const std::vector<std::string>& arguments) override;
  void AfterParse() override;
  void Layout() override;

  int32_t GetState() const { return m_nState; }
  // Shows the state's text and look; a state other than 1 or 2 is kept but shows nothing.
  void SetState(int32_t state);
  // Replaces the click sound of state 1 (`which` 1) or 2 (any other value), through the screen's
  // sound session.
  void SetSound(int32_t which, const char* name, int32_t volume);
  bool IsPressed() const { return m_bPressed; }
  void Press();
  void Release();
  // The toggle's place among its group's children, set by the group's layout.
  int32_t GetGroupIndex() const { return m_nGroupIndex; }
  void SetGroupIndex(int32_t index) { m_nGroupIndex = index; }

  // Sprites of a state (1 or 2): bitmaps 0 normal, 1 pressed, 2 disabled; icons 0 enabled,
  // 1 disabled.
  CSpriteE* GetStateSprite(int32_t state, int32_t which) const {
    return m_Looks[Look(state)].bitmaps[which];
  }
  CSpriteE* GetIconSprite(int32_t state, int32_t which) const {
    return m_Looks[Look(state)].icons[which];
  }

 protected:
  struct StateLook {
    CStrn bitmapNames[3];
    CSpriteE* bitmaps[3] = {};
    CStrn iconNames[2];
    CSpriteE* icons[2] = {};
    ui::IWidgetSound* sound = nullptr;
  };
  static int32_t Look(int32_t state) { return state == 1 ? 0 : 1; }
  // The look of the current state, null for a state other than 1 or 2.
  StateLook* Current() {
    return m_nState == 1 || m_nState == 2 ? &m_Looks[Look(m_nState)] : nullptr;
  }
  void ReleaseSound(StateLook& look);

  uint8_t m_bPressed = 0;
  int32_t m_nTextIds[2] = {-1, -1};
  int32_t m_nState = 1;
  int32_t m_nGroupIndex = 0;
  StateLook m_Looks[2];
};

class CWidgetGroupeCommutateurs : public CWidgetObjet {
 public:
  explicit CWidgetGroupeCommutateurs(ui::ISoundSession* soundSession = nullptr);
  ~CWidgetGroupeCommutateurs() override;

  // Selects the toggle that sent a COMMUTATEUR_CLIC, then passes every event on unchanged.
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;
  void SetFlagDeep(uint8_t enabled) override;
  void ParseParams(const std::vector<std::string>& arguments) override;
  void AfterParse() override;
  // Arranges the toggles (column or row), numbers them and selects the first.
  void Layout() override;

  // Puts the toggle in state 2 and the one selected before in state 1.
  void Select(CWidgetCommutateur* toggle);
  // The n-th toggle from 0; null past the last.
  CWidgetCommutateur* GetToggle(int32_t n) const;
  bool Contains(const CWidgetObjet* widget) const;
  CWidgetCommutateur* GetSelected() const { return m_pCurrent; }

  enum Arrangement : int32_t { kNone = 0, kColumn = 1, kRow = 2 };
  int32_t GetArrangement() const { return m_nArrangement; }
  // 0 keeps the toggles' own places, 1 a column, 2 a row; any other value is ignored.
  void SetArrangement(int32_t arrangement);
  // The number of toggles the template named (found or not), the divisor of the layout's gaps.
  int32_t GetCount() const { return m_nCount; }

 protected:
  CStrn m_BackNames[2];
  CSpriteE* m_pBack[2] = {};
  int32_t m_nCount = 0;
  CWidgetCommutateur* m_pCurrent = nullptr;
  int32_t m_nArrangement = kNone;
};
