/*
 * Shows a paragraph cut to whole lines, scrolls it in step with a slider, and lays clickable
 * buttons over the words of links. UpdateText measures the lines and clears m_bRangeSet; the next
 * Update that finds lines sets the slider's range; the slider's changes come back through OnEvent
 * to Scroll, which shifts the text. The hypertext class extends this path: its UpdateText rebuilds
 * the buttons from m_Links, and its Scroll moves them by the same distance as the text. m_bRelink
 * keeps a rebuild from starting inside another one.
 */
#include "ui/widgets/StaticMulti.h"

#include "ui/widgets/Button.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/WidgetKinds.h"

namespace {
// Colours hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is dropped.
// 0xFF336699 gives 51, 102 and 153.
int32_t Red(uint32_t c) { return int32_t(c >> 16 & 0xFF); }
int32_t Green(uint32_t c) { return int32_t(c >> 8 & 0xFF); }
int32_t Blue(uint32_t c) { return int32_t(c & 0xFF); }
// The left / centre / right part of an alignment code.
int32_t Horizontal(int32_t alignment) {
  // The result does not follow the last digit: 10 and 20 give 1, while 11 and 21, like any code
  // not listed, fall to 0.
  switch (alignment) {
    case 1:
    case 10:
    case 20:
      return 1;
    case 2:
    case 12:
    case 22:
      return 2;
    default:
      return 0;
  }
}
}  // namespace

// ---- paragraph ----

CWidgetStatiqueMulti::CWidgetStatiqueMulti(ui::ISoundSession* soundSession)
    : CWidgetObjet(soundSession) {}
CWidgetStatiqueMulti::~CWidgetStatiqueMulti() = default;

void CWidgetStatiqueMulti::ParseParams(const std::vector<std::string>& args) {
  PlaceFromArguments(*this, args);
  for (int32_t i = 6; i < int32_t(args.size()); ++i) {
    if (ParseBaseSection(args, i)) continue;
    const std::string& word = args[size_t(i)];
    SectionReader r{args, i};
    if (SameKeyword(word, "TEXTE")) {
      const TextSectionValues values = ReadTextValues(r);
      // Alignment and margin follow the text values in the template, so the three reads must keep
      // this order.
      const int32_t alignment = r.Int();
      const int32_t margin = r.Int();
      ApplyTextValues(*this, values, alignment, 1, margin);
    } else if (SameKeyword(word, "BITMAPS")) {
      m_BackName = r.Word().c_str();
    } else if (SameKeyword(word, "PARAMS")) {
      r.Int();  // read and not used
      m_bAutoHide = uint8_t(r.Int() != 0);
    } else if (SameKeyword(word, "ASCENSEUR")) {
      const std::string name = r.Word();
      // The slider is looked up by name from the root, so it must already be there when this
      // section is parsed. An unknown name, or a widget that is not a slider, leaves the paragraph
      // without a bar.
      CWidgetObjet* found = GetRoot() ? GetRoot()->FindByName(name.c_str()) : nullptr;
      if (auto* bar = dynamic_cast<CWidgetSlider*>(found)) {
        AddChild(bar);
        m_pBar = bar;
        m_bHasBar = 1;
      }
    }
  }
}

void CWidgetStatiqueMulti::AfterParse() {
  m_pBack = AddSprite(m_BackName, 1, false, false, 0, nullptr, nullptr);
  Layout();
  // This call is virtual: a hypertext paragraph runs its own UpdateText here, which also builds
  // the buttons of links it already holds.
  UpdateText();
}

void CWidgetStatiqueMulti::Layout() {
  CWidgetObjet::Layout();
  SetSpritesVisible(false);
  SetSpriteVisible(m_pBack, true);
  if (!m_pBar) return;
  // The target is the bar's centre, so half its width is added to set it flush against the right
  // edge. With left 100, width 200 and a bar 16 wide, the centre is at 308 and the bar starts at
  // 300.
  m_pBar->MoveTo({m_Rect.left + GetWidth() + m_pBar->GetWidth() / 2, m_Rect.top + GetHeight() / 2},
                 true);
  Scroll();
}

void CWidgetStatiqueMulti::UpdateText() {
  CWidgetObjet::UpdateText();
  // The new text may have another number of lines, so the next Update has to work out the bar's
  // range again.
  m_bRangeSet = 0;
  m_nLineHeight = m_TextExtent.cy;
  // A height of 126 with lines of 20 gives (126 - 6) / 20 = 6 lines. A line height of 0 gives 0
  // lines instead of a division by zero.
  m_nLinesPerPage = m_nLineHeight > 0 ? (GetHeight() - 6) / m_nLineHeight : 0;
  // A height under 6 can make the quotient negative: height 0 with lines of 5 gives -6 / 5 = -1.
  if (m_nLinesPerPage < 0) m_nLinesPerPage = 0;
  if (!m_pBar || !m_pRenderer) return;
  // Only whole lines show.
  const CRect clip = m_pRenderer->m_ClipRect;
  // Six lines of 20 end the box 120 below the clip's top, so a seventh line that would fit only in
  // part is not drawn. Without a bar the box is left alone.
  SetTextBox({clip.left, clip.top, clip.right, clip.top + m_nLineHeight * m_nLinesPerPage});
}

void CWidgetStatiqueMulti::Update() {
  CWidgetObjet::Update();
  // While the text has no lines m_bRangeSet stays 0, so each Update tries again; once the range is
  // set, later calls stop here until UpdateText clears the flag.
  if (!m_pBar || m_bRangeSet || !m_pRenderer) return;
  const int32_t n = GetLineCount();
  if (n > 0) {
    const int32_t v = m_pBar->GetValue();
    if (n > m_nLinesPerPage)
      m_pBar->SetRange(n - m_nLinesPerPage + 1, m_nLinesPerPage - 1, v - 1);
    else
      m_pBar->SetRange(1, 1, v - 1);
    m_bRangeSet = 1;
    m_pBar->Layout();
  }
  // With m_bAutoHide set, the bar shows only when the text is not empty and has more lines than a
  // page; with it clear, the bar shows even if there is nothing to scroll.
  if (!m_bAutoHide || (n > m_nLinesPerPage && m_Text.GetLength() > 0))
    m_pBar->Show();
  else
    m_pBar->Hide();
}

void CWidgetStatiqueMulti::Scroll() {
  if (!m_pBar) return;
  // Value 1 gives a shift of 0; value 4 with lines of 20 gives 60.
  SetTextScroll(m_nLineHeight * (m_pBar->GetValue() - 1));
}

uint8_t CWidgetStatiqueMulti::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  // The sender is compared with the bar so that another slider's change does not scroll this text.
  // Scroll is virtual, so link buttons move on this path too.
  if (type == SLIDER_NEWVALUE && widget && widget == m_pBar) Scroll();
  return CWidgetObjet::OnEvent(widget, type, a, b);
}

void CWidgetStatiqueMulti::Configure(uint8_t applyText, const char16_t* text, int32_t textId,
                                     int32_t red, int32_t green, int32_t blue, const char* fontName,
                                     int32_t size, uint8_t loadFontFile, uint8_t bold,
                                     uint8_t italic, uint8_t underline, uint8_t strikeout,
                                     uint8_t antialiased, uint8_t quiet, uint8_t shadow,
                                     uint8_t outline, int32_t alignment, const char* bitmap,
                                     int32_t /*options*/, uint8_t multiLine, int32_t margin) {
  if (applyText) {
    SetTextParams(textId, red, green, blue, fontName, size, loadFontFile, bold, italic, underline,
                  strikeout, antialiased, quiet, shadow, outline, alignment, multiLine, margin);
    if (textId == 0) SetText(text ? text : u"");
  }
  m_BackName = bitmap ? bitmap : "";
  // AfterParse lays out and measures the paragraph, so the text settings and the bitmap name must
  // be in place before it.
  AfterParse();
}

void CWidgetStatiqueMulti::SetScrollValue(int32_t value) {
  // Nothing is shifted here: the text follows when Scroll next runs, on the bar's SLIDER_NEWVALUE
  // or in Layout.
  if (m_pBar) m_pBar->SetValue(value);
}

int32_t CWidgetStatiqueMulti::GetLineCount() const {
  // The cast gives null both when there is no renderer and when it is of another type, so both
  // cases count 0 lines.
  auto* multi = dynamic_cast<CTextDrawMulti*>(m_pRenderer.get());
  return multi ? multi->GetLineCount() : 0;
}

// ---- hypertext ----

CWidgetStatiqueMultiHyper::CWidgetStatiqueMultiHyper(ui::ISoundSession* soundSession)
    : CWidgetStatiqueMulti(soundSession) {}

CWidgetStatiqueMultiHyper::~CWidgetStatiqueMultiHyper() {
  // The buttons go with the children; the links must not be reached through them meanwhile.
  m_Links.DeleteAll();
}

void CWidgetStatiqueMultiHyper::UpdateText() {
  CWidgetStatiqueMulti::UpdateText();
  // A link's words come joined by the hard space '#' so that no line break splits them: the
  // layout keeps them together, then shows the hard spaces as blanks, which is also how the
  // link's words are searched below.
  if (auto* multi = dynamic_cast<CTextDrawMulti*>(m_pRenderer.get())) multi->Layout(nullptr, true);
  // BuildLinkButton holds m_bRelink at 0 while it searches. An UpdateText reached during that time
  // stops here; going on would delete and rebuild buttons in the middle of the walk over m_Links.
  if (!m_bRelink) return;
  RemoveLinkButtons();
  BuildLinkButtons();
}

void CWidgetStatiqueMultiHyper::RemoveLinkButtons() {
  for (CNode* n = m_Links.GetHead(); n; n = n->GetNext()) {
    auto* link = static_cast<CHyperLink*>(n);
    // Only the button is deleted; the link stays in m_Links so that BuildLinkButtons can give it a
    // new one. The pending move goes too, as it was measured from the old button's position.
    if (link->button) DeleteChild(link->button);
    link->button = nullptr;
    link->pendingMove = 0;
  }
}

void CWidgetStatiqueMultiHyper::BuildLinkButtons() {
  if (!m_pRenderer) return;
  for (CNode* n = m_Links.GetHead(); n; n = n->GetNext())
    BuildLinkButton(*static_cast<CHyperLink*>(n));
}

void CWidgetStatiqueMultiHyper::BuildLinkButton(CHyperLink& link) {
  // Cleared before SetRightToLeft and the search, and set again once the button is placed, so that
  // an UpdateText reached in between leaves the buttons alone.
  m_bRelink = 0;
  const uint8_t rightToLeft = m_bRightToLeft;
  // Words are searched in reading order of the laid-out lines.
  if (rightToLeft) SetRightToLeft(0);
  CRect r;
  if (auto* multi = dynamic_cast<CTextDrawMulti*>(m_pRenderer.get())) {
    // The words are searched from their character index, in the laid-out line that holds it:
    // neither the same words earlier (whole, broken by a wrap, or overlapping the link's own)
    // nor the links before can take this link's place.
    int32_t line = 0, offset = 0, end = 0;
    multi->LocateChar(link.position, line, offset);
    multi->FindTextFrom(r, nullptr, link.text.GetBuffer(), end, line, offset, 1);
  }
  if (rightToLeft) SetRightToLeft(1);

  // The words were found in a left-to-right layout, so for right-to-left text the rectangle is
  // mirrored inside the paragraph and its right edge gives the new left. With the paragraph from
  // 100 to 299 and r.right at 150, x is 250.
  const int32_t x = rightToLeft ? m_Rect.left + m_Rect.right - r.right + 1 : r.left;
  auto* button = new CWidgetBouton(m_pSoundSession);
  // The id is the base plus the link's own number, so link 3 gets 900003; OnEvent uses the base to
  // pick out link buttons.
  button->SetPlacement("Bouton Link", kLinkButtonIds + link.m_nId, x, r.top, r.right - r.left + 2,
                       r.bottom - r.top + 2);
  m_bRelink = 1;
  // The colour is fixed when the button is made, so a change of colour shows only after the
  // buttons are built again.
  const uint32_t colour = link.visited ? m_nVisitedColour : m_nLinkColour;
  // Font, size and styles are the paragraph's own, so that the button's words match those beneath
  // it; only the underline comes from the link settings.
  button->Configure(1, link.text.GetBuffer(), 0, Red(colour), Green(colour), Blue(colour),
                    m_FontName, m_nTextSize, m_TextStyle[0], m_TextStyle[1], m_TextStyle[2],
                    m_bUnderlineLinks, m_TextStyle[4], m_TextStyle[5], m_TextStyle[6], m_bShadow,
                    m_bOutline, Horizontal(m_nBaseAlignment), "", "", "", "", "", 0, 1, 0);
  button->SetRollover(1, 104);
  button->SetCountsInBounds(false);
  button->SetPressedColor(m_nPressedColour);
  AddChild(button);
  // The paragraph owns the button as a child; this pointer only lets FindLinkOf and Scroll reach
  // it, and must be cleared when the child is deleted.
  link.button = button;
  // A link whose top-left corner lies outside the paragraph starts hidden; Scroll shows it when it
  // comes into view.
  if (!HitTest(button->GetRect().left, button->GetRect().top)) button->Hide();
}

void CWidgetStatiqueMultiHyper::Scroll() {
  // Read before the base Scroll changes it. Going from a shift of 40 to 100 gives a delta of -60,
  // which moves the buttons up by 60 with the text.
  const int32_t old = m_nTextScroll;
  CWidgetStatiqueMulti::Scroll();
  const int32_t delta = old - m_nTextScroll;
  if (delta == 0) return;
  for (CNode* n = m_Links.GetHead(); n; n = n->GetNext()) {
    auto* link = static_cast<CHyperLink*>(n);
    CWidgetBouton* button = link->button;
    if (!button) continue;
    // A hidden button is not moved, so its missed moves add up. After -60 and -20 out of view it
    // owes -80; a scroll back by 60 leaves -20, applied at once if that place is in view.
    const int32_t moved = delta + link->pendingMove;
    const WidgetRect& at = button->GetRect();
    const int32_t top = at.top + moved, bottom = at.top + button->GetHeight() - 1 + moved;
    // Both the top and the bottom of the button must fall inside the paragraph, so a link that is
    // only partly in view is hidden.
    if (HitTest(at.left, top) && HitTest(at.left, bottom)) {
      if (!button->IsVisible()) button->Show();
      button->MoveTo({at.left, top}, false);
      link->pendingMove = 0;
    } else {
      if (button->IsVisible()) button->Hide();
      link->pendingMove = moved;
    }
  }
}

// Links without a button hold null, so the argument must not be null or such a link would match;
// OnEvent checks this before calling.
CHyperLink* CWidgetStatiqueMultiHyper::FindLinkOf(const CWidgetObjet* button) const {
  for (CNode* n = m_Links.GetHead(); n; n = n->GetNext())
    if (static_cast<CHyperLink*>(n)->button == button) return static_cast<CHyperLink*>(n);
  return nullptr;
}

uint8_t CWidgetStatiqueMultiHyper::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a,
                                           int32_t b) {
  // Only the link buttons are turned into links; another child with a high id (a scroll-bar
  // arrow) is passed on as it came.
  if (type == BOUTON_CLIC && widget && widget->GetId() >= kLinkButtonIds)
    if (const CHyperLink* link = FindLinkOf(widget))
      return CWidgetObjet::OnEvent(widget, HYPER_LIEN, link->valueA, link->valueB);
  // The paragraph's handler must still see the remaining events, since the bar's SLIDER_NEWVALUE
  // starts the scrolling there.
  return CWidgetStatiqueMulti::OnEvent(widget, type, a, b);
}

void CWidgetStatiqueMultiHyper::StoreLinkColors(uint8_t transparent, int32_t backRed,
                                                int32_t backGreen, int32_t backBlue,
                                                int32_t linkRed, int32_t linkGreen,
                                                int32_t linkBlue, int32_t pressedRed,
                                                int32_t pressedGreen, int32_t pressedBlue,
                                                int32_t visitedRed, int32_t visitedGreen,
                                                int32_t visitedBlue, uint8_t underlineLinks) {
  m_nLinkColour = OpaqueColour(linkRed, linkGreen, linkBlue);
  m_nPressedColour = OpaqueColour(pressedRed, pressedGreen, pressedBlue);
  m_nVisitedColour = OpaqueColour(visitedRed, visitedGreen, visitedBlue);
  m_bUnderlineLinks = underlineLinks;
  // With `transparent` set, the three back values are ignored and the text background stays as it
  // was.
  if (!transparent) SetTextBackground(OpaqueColour(backRed, backGreen, backBlue));
}

void CWidgetStatiqueMultiHyper::SetLinkColors(uint8_t transparent, int32_t backRed,
                                              int32_t backGreen, int32_t backBlue, int32_t linkRed,
                                              int32_t linkGreen, int32_t linkBlue,
                                              int32_t pressedRed, int32_t pressedGreen,
                                              int32_t pressedBlue, int32_t visitedRed,
                                              int32_t visitedGreen, int32_t visitedBlue,
                                              uint8_t underlineLinks) {
  StoreLinkColors(transparent, backRed, backGreen, backBlue, linkRed, linkGreen, linkBlue,
                  pressedRed, pressedGreen, pressedBlue, visitedRed, visitedGreen, visitedBlue,
                  underlineLinks);
  // Existing buttons keep the colours they were made with, so they are replaced for the new ones
  // to show.
  RemoveLinkButtons();
  BuildLinkButtons();
}

void CWidgetStatiqueMultiHyper::Configure(
    uint8_t applyText, const char16_t* text, int32_t textId, int32_t red, int32_t green,
    int32_t blue, const char* fontName, int32_t size, uint8_t loadFontFile, uint8_t bold,
    uint8_t italic, uint8_t underline, uint8_t strikeout, uint8_t antialiased, uint8_t quiet,
    uint8_t shadow, uint8_t outline, int32_t alignment, const char* bitmap, int32_t options,
    int32_t margin, uint8_t transparent, int32_t backRed, int32_t backGreen, int32_t backBlue,
    int32_t linkRed, int32_t linkGreen, int32_t linkBlue, int32_t pressedRed, int32_t pressedGreen,
    int32_t pressedBlue, int32_t visitedRed, int32_t visitedGreen, int32_t visitedBlue,
    uint8_t underlineLinks) {
  CWidgetStatiqueMulti::Configure(applyText, text, textId, red, green, blue, fontName, size,
                                  loadFontFile, bold, italic, underline, strikeout, antialiased,
                                  quiet, shadow, outline, alignment, bitmap, options, 1, margin);
  // This only stores the colours; they are used by buttons built from now on.
  StoreLinkColors(transparent, backRed, backGreen, backBlue, linkRed, linkGreen, linkBlue,
                  pressedRed, pressedGreen, pressedBlue, visitedRed, visitedGreen, visitedBlue,
                  underlineLinks);
}

void CWidgetStatiqueMultiHyper::SetTextAndLinks(const char16_t* text,
                                                const CNodeList& descriptors) {
  // The buttons must go while the links still point to them. Once the links are deleted, nothing
  // here could find those buttons, and they would stay as children over the new text.
  RemoveLinkButtons();
  m_Links.DeleteAll();
  int32_t count = 0;
  // The count also advances over skipped descriptors, so a link's id is its place in the caller's
  // list: active, inactive, active gives ids 0 and 2.
  for (CNode* n = descriptors.GetHead(); n; n = n->GetNext(), ++count) {
    const auto* desc = dynamic_cast<const CLinkDesc*>(n);
    if (!desc || !desc->active) continue;
    auto* link = new CHyperLink();
    link->m_nId = count;
    link->text = desc->text;
    link->position = desc->position;
    link->valueA = desc->valueA;
    link->valueB = desc->valueB;
    link->visited = desc->visited;
    m_Links.Insert(link);
  }
  // Set last, so that a rebuild of the buttons for the new text finds the new links.
  SetText(text ? text : u"");
}
