/*
 * Shows a page of rows out of a longer list and keeps one of them selected. Layout works out how
 * many rows fit, hands the bar its range, then reads the bar's value back, so with a bar the
 * slider holds the scroll position and m_nFirstVisible is a copy of it. Adding a row lays the list
 * out again, while a bar report only goes through SyncWithBar to PlaceLines. Clicks and keys both
 * end in Select, then send LISTBOX_SELECTION. Parsing must come before AfterParse, which creates
 * the background from the stored name.
 */
#include "ui/widgets/Listbox.h"

#include <string>

#include "common/Log.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/WidgetKinds.h"

namespace {
constexpr int32_t kListKeyHome = 108, kKeyUp = 109, kKeyPageUp = 110, kListKeyEnd = 113, kKeyDown = 114,
                  kKeyPageDown = 115;
}  // namespace

CWidgetListbox::CWidgetListbox(ui::ISoundSession* soundSession) : CWidgetObjet(soundSession) {}
CWidgetListbox::~CWidgetListbox() = default;

void CWidgetListbox::ParseParams(const std::vector<std::string>& args) {
  PlaceFromArguments(*this, args);
  const char* name = GetName() ? GetName() : "";
  for (int32_t i = 6; i < int32_t(args.size()); ++i) {
    if (ParseBaseSection(args, i)) continue;
    const std::string& word = args[size_t(i)];
    SectionReader r{args, i};
    if (SameKeyword(word, "FORMATLIGNE")) {
      m_nLineX = r.Int();
      m_nLineY = r.Int();
      m_nLineWidth = r.Int();
      m_nLineHeight = r.Int();
      m_nColumnCount = r.Int();
      if (m_nLineHeight <= 0) {
        // The page arithmetic divides by it.
        Warning("CWidgetListbox::ParseParams - hauteur de ligne %d (liste %s), 1 prise",
                m_nLineHeight, name);
        m_nLineHeight = 1;
      }
      if (m_nColumnCount < 0) m_nColumnCount = 0;
      if (m_nColumnCount > kMaxColumns) {
        Warning("CWidgetListbox::ParseParams - %d colonnes (liste %s), %d au plus", m_nColumnCount,
                name, kMaxColumns);
        m_nColumnCount = kMaxColumns;
      }
    } else if (SameKeyword(word, "COLONNES")) {
      // Reads as many offsets as FORMATLIGNE declared, so that section has to come first in the
      // template; before it the count is 0 and nothing is read here.
      for (int32_t c = 0; c < m_nColumnCount; ++c) m_nColumns[c] = r.Int();
    } else if (SameKeyword(word, "SELECTION")) {
      const int32_t red = r.Int(), green = r.Int(), blue = r.Int();
      m_nSelectionColour = OpaqueColour(red, green, blue);
    } else if (SameKeyword(word, "ASCENSEUR")) {
      const std::string bar = r.Word();
      // The slider must already be under the root when this section is parsed. A missing name or a
      // widget of another kind leaves the list without a bar.
      CWidgetObjet* found = GetRoot() ? GetRoot()->FindByName(bar.c_str()) : nullptr;
      if (auto* slider = dynamic_cast<CWidgetSlider*>(found)) {
        AddChild(slider);
        m_pBar = slider;
        m_bHasBar = 1;
      }
    } else if (SameKeyword(word, "BITMAPS")) {
      m_BitmapName = r.Word().c_str();
    } else if (SameKeyword(word, "PARAMS")) {
      m_bAutoHide = uint8_t(r.Int() != 0);
    }
  }
}

void CWidgetListbox::AfterParse() {
  m_pBitmap = AddSprite(m_BitmapName, 1, false, false, 0, nullptr, nullptr);
  Layout();
}

void CWidgetListbox::Refresh() {
  CWidgetObjet::Refresh();
  Layout();
}

void CWidgetListbox::Layout() {
  CWidgetObjet::Layout();
  SetSpritesVisible(false);
  SetSpriteVisible(m_pBitmap, true);
  const int32_t lineHeight = m_nLineHeight > 0 ? m_nLineHeight : 1;
  // Whole lines only: height 210, m_nLineY 5 and line height 20 give 205 / 20 = 10 lines, and the
  // 5 pixels left over show no partial line.
  m_nLinesPerPage = (GetHeight() - m_nLineY) / lineHeight;
  // Without a bar nothing here moves m_nFirstVisible, so the list stays on its first page.
  if (!m_pBar) {
    m_nLastVisible = m_nFirstVisible + m_nLinesPerPage - 1;
    PlaceLines();
    UpdateBounds();
    return;
  }
  // The bar's value is the first visible line counted from 1, so a new layout keeps the scroll.
  const int32_t value = m_nFirstVisible + 1;
  if (m_nLinesPerPage < m_nLineCount)
    m_pBar->SetRange(m_nLineCount - m_nLinesPerPage + 1, m_nLinesPerPage - 1, value);
  else
    m_pBar->SetRange(1, 1, value);
  // The point is the bar's centre, which puts its left edge against the list's right edge.
  m_pBar->MoveTo({m_Rect.left + m_pBar->GetWidth() / 2 + GetWidth(), m_Rect.top + GetHeight() / 2},
                 true);
  // SetRange may have clamped the value, so the first line is read back from the bar rather than
  // kept.
  SyncWithBar();
  // SetRange changes the count but not the pixels per position; the bar's own layout recomputes
  // them and places the thumb for the new range.
  m_pBar->Layout();
  if (m_bAutoHide && m_nLinesPerPage >= m_nLineCount)
    m_pBar->Hide();
  else
    m_pBar->Show();
  UpdateBounds();
}

void CWidgetListbox::SyncWithBar() {
  if (!m_pBar) return;
  m_nFirstVisible = m_pBar->GetValue() - 1;
  m_nLastVisible = m_nFirstVisible + m_nLinesPerPage - 1;
  PlaceLines();
}

// Puts the lines from m_nFirstVisible to m_nLastVisible one under the other and hides the others.
// With 0 lines per page the last index falls below the first and all of them are hidden.
void CWidgetListbox::PlaceLines() {
  for (int32_t i = 0; i < m_nLineCount; ++i) {
    CWidgetObjet* line = m_pLines[i];
    if (i < m_nFirstVisible || i > m_nLastVisible) {
      line->Hide();
      continue;
    }
    line->MoveTo(
        {m_Rect.left + m_nLineX, m_Rect.top + (i - m_nFirstVisible) * m_nLineHeight + m_nLineY},
        false);
    line->Show();
  }
}

int32_t CWidgetListbox::AddLine() {
  if (m_nLineCount >= kMaxLines) {
    Warning("CWidgetListbox::AddLine - liste %s pleine (%d lignes)", GetName() ? GetName() : "",
            kMaxLines);
    return -1;
  }
  auto* line = new CWidgetObjet(m_pSoundSession);
  const std::string name = "Ligne " + std::to_string(m_nLineCount);
  line->SetName(name.c_str());
  line->SetPosition({m_Rect.left + m_nLineX, m_Rect.top + m_nLineY});
  line->SetWidth(m_nLineWidth > 0 ? m_nLineWidth : 1);
  line->SetHeight(m_nLineHeight);
  m_pLines[m_nLineCount] = line;
  AddChild(line);
  // Counted before Layout, so that the page arithmetic, the bar's range and PlaceLines include the
  // new line.
  ++m_nLineCount;
  Layout();
  return m_nLineCount - 1;
}

void CWidgetListbox::AddCell(int32_t line, int32_t column, CWidgetObjet* widget) {
  VX_ASSERT_MSG(line >= 0 && line < m_nLineCount, "Application\\Widgets\\WidgetListbox");
  // The screens' own code names the columns; the template says how many it places. A column the
  // template did not declare takes its offset from the table all the same (0).
  VX_ASSERT_MSG(column >= 0 && column < kMaxColumns && widget,
                "Application\\Widgets\\WidgetListbox");
  CWidgetObjet* row = m_pLines[line];
  row->AddChild(widget);
  int32_t x = m_nColumns[column];
  // Right to left mirrors the columns: a cell starts where the next column's offset falls when
  // measured from the right edge. With width 200 and offsets 0, 50 and 120, the columns land at
  // 149, 79 and 0.
  if (widget->IsRightToLeft())
    x = column == m_nColumnCount - 1
            ? 0
            : m_nLineWidth - (column + 1 < kMaxColumns ? m_nColumns[column + 1] : 0) - 1;
  widget->MoveTo({row->GetRect().left + x, row->GetRect().top}, false);
  PlaceLines();
}

uint8_t CWidgetListbox::Select(int32_t n, uint8_t scroll) {
  if (m_nLineCount == 0) {
    n = -1;
  } else {
    if (n < 0) n = 0;
    if (n > m_nLineCount - 1) n = m_nLineCount - 1;
  }
  if (scroll && m_pBar && n >= 0 && !m_pLines[n]->IsVisible()) m_pBar->SetValue(n + 1);
  auto cells = [](CWidgetObjet* line, auto f) {
    for (CNode* c = line->GetChildren().GetHead(); c; c = c->GetNext())
      f(static_cast<CWidgetObjet*>(c));
  };
  // The old line gets its colours back before the new one saves its own. When the same line is
  // selected again, the reverse order would save the selection colour as the cells' normal one.
  if (m_nSelected >= 0 && m_nSelected < m_nLineCount)
    cells(m_pLines[m_nSelected], [](CWidgetObjet* cell) { cell->RestoreTextColor(); });
  m_nSelected = n;
  if (n >= 0)
    cells(m_pLines[n], [&](CWidgetObjet* cell) {
      cell->SaveTextColor();
      cell->SetTextColor(m_nSelectionColour);
    });
  return 1;
}

uint8_t CWidgetListbox::OnLButtonDown(int32_t x, int32_t y, int32_t mod) {
  const uint8_t taken = CWidgetObjet::OnLButtonDown(x, y, mod);
  if (!HitTest(x, y)) return taken;
  int32_t hit = -1;
  const int64_t dy = int64_t(y) - (int64_t(m_Rect.top) + m_nLineY);
  if (m_nLineCount > 0 && dy >= 0 && dy < int64_t(m_nLineHeight) * m_nLinesPerPage) {
    const int64_t line = m_nFirstVisible + dy / m_nLineHeight;
    if (line < m_nLineCount) hit = int32_t(line);
  }
  if (hit >= 0) {
    Select(hit, 0);
    OnEvent(this, LISTBOX_SELECTION, m_nSelected, 0);
  }
  // A click inside the list is taken even when it hits no line; the selection then stays and no
  // event is sent.
  return 1;
}

uint8_t CWidgetListbox::OnKeyUp(int32_t key, int32_t ch, int32_t mod) {
  CWidgetObjet::OnKeyUp(key, ch, mod);
  const int32_t s = m_nSelected;
  int32_t n = s;
  switch (key) {
    case kListKeyHome:
      n = 0;
      break;
    case kKeyUp:
      n = s - 1;
      break;
    case kKeyPageUp:
      n = s + 1 - m_nLinesPerPage;
      break;
    case kListKeyEnd:
      n = m_nLineCount - 1;
      break;
    case kKeyDown:
      n = s + 1;
      break;
    case kKeyPageDown:
      n = s - 1 + m_nLinesPerPage;
      break;
    default:
      break;
  }
  Select(n, 1);
  OnEvent(this, LISTBOX_SELECTION, m_nSelected, 0);
  return 0;
}

uint8_t CWidgetListbox::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  // Only the list's own bar scrolls it; another slider's report is just passed on.
  if (type == SLIDER_NEWVALUE && widget && widget == m_pBar) SyncWithBar();
  return CWidgetObjet::OnEvent(widget, type, a, b);
}
