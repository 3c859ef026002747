#pragma once
// Paragraphs that the player reads but does not edit. CWidgetStatiqueMulti cuts its text to whole
// lines and scrolls it with an optional slider of the same template. CWidgetStatiqueMultiHyper
// also lays a button over each link's words; the buttons follow the scrolling and a click on one
// is reported as HYPER_LIEN with the link's two values.
#include <cstdint>
#include <string>
#include <vector>

#include "common/Node.h"
#include "common/Strn.h"
#include "ui/widgets/Widget.h"

class CWidgetBouton;
class CWidgetSlider;

class CWidgetStatiqueMulti : public CWidgetObjet {
 public:
  explicit CWidgetStatiqueMulti(ui::ISoundSession* soundSession = nullptr);
  ~CWidgetStatiqueMulti() override;

  // Scrolls on its bar's SLIDER_NEWVALUE, then passes every event on.
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;
  void ParseParams(const std::vector<std::string>& arguments) override;
  void AfterParse() override;
  // Sizes the bar once the new text has lines.
  void Update() override;
  void Layout() override;
  // Lays the paragraph out again and clips it to whole lines.
  void UpdateText() override;
  // Shifts the text to the bar's value (1 shows the first line at the top).
  virtual void Scroll();

  void Configure(uint8_t applyText, const char16_t* text, int32_t textId, int32_t red,
                 int32_t green, int32_t blue, const char* fontName, int32_t size,
                 uint8_t loadFontFile, uint8_t bold, uint8_t italic, uint8_t underline,
                 uint8_t strikeout, uint8_t antialiased, uint8_t quiet, uint8_t shadow,
                 uint8_t outline, int32_t alignment, const char* bitmap, int32_t options,
                 uint8_t multiLine, int32_t margin);
  void SetScrollValue(int32_t value);
  int32_t GetLineCount() const;
  int32_t GetLinesPerPage() const { return m_nLinesPerPage; }
  int32_t GetLineHeight() const { return m_nLineHeight; }
  CWidgetSlider* GetScrollBar() const { return m_pBar; }
  CSpriteE* GetBackSprite() const { return m_pBack; }

 protected:
  CStrn m_BackName;
  CSpriteE* m_pBack = nullptr;
  uint8_t m_bHasBar = 0;
  CWidgetSlider* m_pBar = nullptr;
  uint8_t m_bRangeSet = 0;
  int32_t m_nLinesPerPage = 0;
  uint8_t m_bAutoHide = 1;
  int32_t m_nLineHeight = 0;
};

// One link of a hypertext paragraph.
class CHyperLink : public CNode {
 public:
  CHyperLink() : CNode("link") {}
  CStrnW text;           // the words as they stand in the paragraph
  int32_t position = 0;  // the character index in the paragraph from which they are searched
  CWidgetBouton* button = nullptr;
  int32_t pendingMove = 0;  // pixels still to move when the button comes back into view
  int32_t valueA = 0, valueB = 0;
  uint8_t visited = 0;
};

// What the caller of SetTextAndLinks describes; only active descriptors make links.
class CLinkDesc : public CNode {
 public:
  uint8_t visited = 0;
  uint8_t active = 1;
  int32_t valueA = 0, valueB = 0;
  CStrnW text;
  int32_t position = 0;  // the character index of the words in the text
};

class CWidgetStatiqueMultiHyper : public CWidgetStatiqueMulti {
 public:
  static constexpr int32_t kLinkButtonIds = 900000;

  explicit CWidgetStatiqueMultiHyper(ui::ISoundSession* soundSession = nullptr);
  ~CWidgetStatiqueMultiHyper() override;

  // A click on a link button becomes HYPER_LIEN with the link's values.
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;
  // The paragraph laid out again, then its link buttons built again.
  void UpdateText() override;
  // Moves the link buttons with the text, hiding those scrolled out.
  void Scroll() override;

  void Configure(uint8_t applyText, const char16_t* text, int32_t textId, int32_t red,
                 int32_t green, int32_t blue, const char* fontName, int32_t size,
                 uint8_t loadFontFile, uint8_t bold, uint8_t italic, uint8_t underline,
                 uint8_t strikeout, uint8_t antialiased, uint8_t quiet, uint8_t shadow,
                 uint8_t outline, int32_t alignment, const char* bitmap, int32_t options,
                 int32_t margin, uint8_t transparent, int32_t backRed, int32_t backGreen,
                 int32_t backBlue, int32_t linkRed, int32_t linkGreen, int32_t linkBlue,
                 int32_t pressedRed, int32_t pressedGreen, int32_t pressedBlue, int32_t visitedRed,
                 int32_t visitedGreen, int32_t visitedBlue, uint8_t underlineLinks);
  void SetLinkColors(uint8_t transparent, int32_t backRed, int32_t backGreen, int32_t backBlue,
                     int32_t linkRed, int32_t linkGreen, int32_t linkBlue, int32_t pressedRed,
                     int32_t pressedGreen, int32_t pressedBlue, int32_t visitedRed,
                     int32_t visitedGreen, int32_t visitedBlue, uint8_t underlineLinks);
  // Replaces the links by the descriptors' active ones, then shows the text.
  void SetTextAndLinks(const char16_t* text, const CNodeList& descriptors);
  const CNodeList& GetLinks() const { return m_Links; }

 protected:
  void StoreLinkColors(uint8_t transparent, int32_t backRed, int32_t backGreen, int32_t backBlue,
                       int32_t linkRed, int32_t linkGreen, int32_t linkBlue, int32_t pressedRed,
                       int32_t pressedGreen, int32_t pressedBlue, int32_t visitedRed,
                       int32_t visitedGreen, int32_t visitedBlue, uint8_t underlineLinks);
  void RemoveLinkButtons();
  void BuildLinkButtons();
  void BuildLinkButton(CHyperLink& link);
  CHyperLink* FindLinkOf(const CWidgetObjet* button) const;

  CNodeList m_Links;
  uint32_t m_nLinkColour = 0xFF000000u;
  uint32_t m_nPressedColour = 0xFF000000u;
  uint32_t m_nVisitedColour = 0xFF000000u;
  uint8_t m_bUnderlineLinks = 1;
  uint8_t m_bRelink = 1;
};
