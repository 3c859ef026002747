#pragma once
// The list box: a page of lines at a time, scrolled by an optional slider of the same template,
// with one selected line. A line is a plain container that the list creates; screens fill it with
// cells placed at fixed column offsets. The selected line's cells take the selection colour.
// Every selection, by click or key, is reported as LISTBOX_SELECTION.
#include <cstdint>
#include <string>
#include <vector>

#include "common/Strn.h"
#include "ui/widgets/Widget.h"

class CWidgetSlider;

class CWidgetListbox : public CWidgetObjet {
 public:
  static constexpr int32_t kMaxLines = 100;
  static constexpr int32_t kMaxColumns = 10;

  explicit CWidgetListbox(ui::ISoundSession* soundSession = nullptr);
  ~CWidgetListbox() override;

  // Scrolls on its bar's SLIDER_NEWVALUE, then passes every event on.
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;
  void Refresh() override;
  // Moves the selection by the navigation keys, without needing the focus.
  uint8_t OnKeyUp(int32_t key, int32_t character, int32_t modifiers) override;
  uint8_t OnLButtonDown(int32_t x, int32_t y, int32_t modifiers) override;
  void ParseParams(const std::vector<std::string>& arguments) override;
  void AfterParse() override;
  void Layout() override;

  // The next line's index; -1 (with a warning) once the list is full.
  int32_t AddLine();
  // Adopts the widget into the line at the column's place. The line must exist.
  void AddCell(int32_t line, int32_t column, CWidgetObjet* widget);
  // Selects the line (clamped to the list; -1 when empty), scrolling it into view when asked.
  uint8_t Select(int32_t line, uint8_t scroll);
  void PlaceLines();
  bool HasSelection() const { return m_nSelected != -1; }
  int32_t GetSelection() const { return m_nSelected; }
  int32_t GetLineCount() const { return m_nLineCount; }
  CWidgetObjet* GetLine(int32_t line) const {
    return line >= 0 && line < m_nLineCount ? m_pLines[line] : nullptr;
  }
  int32_t GetLinesPerPage() const { return m_nLinesPerPage; }
  int32_t GetFirstVisible() const { return m_nFirstVisible; }
  int32_t GetLastVisible() const { return m_nLastVisible; }
  CWidgetSlider* GetScrollBar() const { return m_pBar; }

 protected:
  void SyncWithBar();

  CStrn m_BitmapName;
  CSpriteE* m_pBitmap = nullptr;
  uint8_t m_bHasBar = 0;
  CWidgetSlider* m_pBar = nullptr;
  int32_t m_nLineWidth = 0, m_nLineHeight = 1, m_nColumnCount = 0;
  int32_t m_nLineCount = 0;
  CWidgetObjet* m_pLines[kMaxLines] = {};
  int32_t m_nLineX = 0, m_nLineY = 0;
  int32_t m_nFirstVisible = 0, m_nLastVisible = 0;
  int32_t m_nSelected = -1;
  int32_t m_nLinesPerPage = 0;
  uint32_t m_nSelectionColour = 0xFF000000u;
  int32_t m_nColumns[kMaxColumns] = {};
  uint8_t m_bAutoHide = 1;
};
