// Paragraphs: whole-line pages and the scroll bar's range after each text change, the bar hidden
// or shown when everything fits, and hypertext links: buttons over the words, ids that count the
// inactive descriptors, buttons following the scroll, clicks reported as links while other
// high-id clicks pass unchanged, and the paragraph made in code.
#include <gtest/gtest.h>

#include <string>

#include "Clicks.h"
#include "KindFixture.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/StaticMulti.h"

namespace {

using namespace uitest;

// Line i of a paragraph of n lines: "ln " and two digits.
std::u16string Lines(int n) {
  std::u16string text;
  for (int i = 0; i < n; ++i) {
    if (i) text += u'\n';
    text += u"ln ";
    text += char16_t(u'0' + i / 10);
    text += char16_t(u'0' + i % 10);
  }
  return text;
}

class StaticMultiTest : public KindFixture {
 protected:
  void SetUp() override {
    KindFixture::SetUp();
    // The interface font with 16-pixel lines and 8-pixel characters.
    platform::TestFontMetrics m;
    m.height = 16;
    m.ascent = 12;
    m.advance = 8;
    platform::RegisterTestFont("Sixteen", m);
    CGestionInt::Init(folder.c_str(), ".txt", folder.c_str(), GameFolder("Wendrik.cat").c_str(),
                      "Sixteen", 16);
    WriteSprite("800X600", "rvert", Frames(1, 20, 100));
    WriteSprite("800X600", "curs", Frames(1, 20, 20));
    WriteSprite("800X600", "fleche", Frames(1, 20, 20));
  }
  static constexpr const char* kText = " TEXTE 0 255 255 255 Arial 16 0 0 0 0 0 0 1 0 0 0 0 ";
  // A paragraph at (100, 50), 300 wide, with a vertical bar.
  template <typename Kind = CWidgetStatiqueMulti>
  Kind* Paragraph(int32_t height, const std::string& params = "PARAMS 0 1") {
    Make<CWidgetSlider>("asc 9 0 0 20 100 PARAMS 1 1 1 1 0 1 BITMAPS rvert curs");
    return Make<Kind>("p 20 100 50 300 " + std::to_string(height) + kText + "ASCENSEUR asc " +
                      params);
  }
  // The first line shown at the top of the clip, from 0.
  static int32_t TopLine(const CWidgetStatiqueMulti& p) {
    auto* r = static_cast<CTextDrawMulti*>(p.GetRenderer());
    return (r->m_ClipRect.top - r->m_Box.top) / p.GetLineHeight();
  }
  void Click(const CWidgetObjet& w) {
    const int32_t x = w.GetRect().left + 1, y = w.GetRect().top + 1;
    testsupport::ClickOn(*root, x, y);
  }
};

TEST_F(StaticMultiTest, TheBarRangeFollowsTheTextAndShowsWholeLines) {
  CWidgetStatiqueMulti* p = Paragraph(140);  // (140 - 6) / 16: 8 lines per page
  CWidgetSlider* bar = p->GetScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetRect().left, 400);  // just right of the paragraph
  p->SetText(Lines(20).c_str());
  Frame(0.1);
  EXPECT_EQ(p->GetLinesPerPage(), 8);
  EXPECT_EQ(p->GetLineCount(), 20);
  EXPECT_EQ(bar->GetCount(), 13);
  EXPECT_EQ(bar->GetPageStep(), 7);
  EXPECT_TRUE(bar->IsVisible());
  p->SetScrollValue(13);
  EXPECT_EQ(TopLine(*p), 12);  // lines 13 to 20 counted from 1
  const CRect clip = p->GetRenderer()->m_ClipRect;
  EXPECT_EQ(clip.bottom - clip.top, 8 * 16);

  // A new text is measured again once.
  p->SetText(Lines(10).c_str());
  Frame(0.2);
  EXPECT_EQ(bar->GetCount(), 3);
}

TEST_F(StaticMultiTest, WholeLinesFitTheHeightLessSixPixels) {
  CWidgetStatiqueMulti* p = Paragraph(100);
  p->SetText(Lines(3).c_str());
  EXPECT_EQ(p->GetLinesPerPage(), 5);
  const CRect clip = p->GetRenderer()->m_ClipRect;
  EXPECT_EQ(clip.top, 50);
  EXPECT_EQ(clip.bottom - clip.top, 80);
}

TEST_F(StaticMultiTest, AParagraphThatFitsShowsItsBarOnlyWithoutAutoHide) {
  for (const char* params : {"PARAMS 0 1", "PARAMS 0 0"}) {
    SCOPED_TRACE(params);
    const bool autoHide = std::string(params) == "PARAMS 0 1";
    CWidgetStatiqueMulti* p = Paragraph(140, params);
    Frame(0.1);  // no text yet: no range, the bar follows auto-hide alone
    EXPECT_EQ(p->GetScrollBar()->IsVisible(), !autoHide);
    p->SetText(Lines(3).c_str());
    Frame(0.2);
    EXPECT_EQ(p->GetScrollBar()->GetCount(), 1);
    EXPECT_EQ(p->GetScrollBar()->IsVisible(), !autoHide);
    root->DeleteChild(p);
  }
}

class HyperTest : public StaticMultiTest {
 protected:
  // Descriptors: "ln 01" (3, 4), an inactive one, "ln 03" (5, 6) visited, "ln 07" (7, 8).
  static void Describe(CNodeList& list) {
    struct D {
      const char16_t* text;
      uint8_t active, visited;
      int32_t a, b;
    };
    for (const D& d : {D{u"ln 01", 1, 0, 3, 4}, D{u"ln 02", 0, 0, 0, 0}, D{u"ln 03", 1, 1, 5, 6},
                       D{u"ln 07", 1, 0, 7, 8}}) {
      auto* desc = new CLinkDesc();
      desc->text = CStrnW(d.text);
      desc->active = d.active;
      desc->visited = d.visited;
      desc->valueA = d.a;
      desc->valueB = d.b;
      list.Insert(desc);
    }
  }
  CHyperLink* Link(const CWidgetStatiqueMultiHyper& p, int32_t id) {
    for (CNode* n = p.GetLinks().GetHead(); n; n = n->GetNext())
      if (n->m_nId == id) return static_cast<CHyperLink*>(n);
    return nullptr;
  }
};

TEST_F(HyperTest, LinkButtonsLieOverTheWordsAndFollowTheScroll) {
  auto* p = Paragraph<CWidgetStatiqueMultiHyper>(100);  // 50..149, 5 lines of 16
  p->SetLinkColors(1, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 255, 0, 1);
  CNodeList descriptors;
  Describe(descriptors);
  p->SetTextAndLinks(Lines(10).c_str(), descriptors);
  // The inactive descriptor still counts.
  ASSERT_EQ(p->GetLinks().GetCount(), 3);
  ASSERT_NE(Link(*p, 2), nullptr);
  CWidgetBouton* one = Link(*p, 0)->button;
  CWidgetBouton* three = Link(*p, 2)->button;
  CWidgetBouton* seven = Link(*p, 3)->button;
  ASSERT_TRUE(one && three && seven);
  EXPECT_EQ(one->GetId(), 900000);
  EXPECT_EQ(three->GetId(), 900002);
  EXPECT_EQ(std::string(one->GetName()), "Bouton Link");
  // "ln 01" on the second line: 5 characters of 8 pixels, 16 high, one pixel more each way.
  EXPECT_EQ(one->GetRect(), (WidgetRect{100, 66, 100 + 40, 66 + 16}));
  EXPECT_EQ(one->GetTextColor(), 0xFF0000FFu);
  EXPECT_EQ(three->GetTextColor(), 0xFF00FF00u);  // visited
  EXPECT_TRUE(one->IsVisible());
  EXPECT_FALSE(seven->IsVisible());  // its top-left lies below the paragraph
  // The buttons do not widen the paragraph, not even the one below it.
  EXPECT_EQ(p->GetBounds().bottom, 149);

  Frame(0.1);
  struct Step {
    int32_t value;
    bool oneShown;
    int32_t oneTop;  // where the button stands (kept while hidden)
    int32_t threeTop;
  };
  for (const Step& s : {Step{2, true, 50, 82}, Step{3, false, 50, 66}, Step{1, true, 66, 98}}) {
    SCOPED_TRACE(s.value);
    p->SetScrollValue(s.value);
    EXPECT_EQ(one->IsVisible(), s.oneShown);
    EXPECT_EQ(one->GetRect().top, s.oneTop);
    EXPECT_EQ(three->GetRect().top, s.threeTop);
  }
  // Back at the top, everything is where the text put it.
  EXPECT_EQ(Link(*p, 0)->pendingMove, 0);
}

TEST_F(HyperTest, ClicksOnLinksBecomeLinkEventsAndOtherHighIdsPassUnchanged) {
  auto* arrow = Make<CWidgetBouton>("fl 900005 0 0 20 20 BITMAPS fleche fleche fleche");
  Make<CWidgetSlider>("asc 9 0 0 20 100 PARAMS 1 1 1 1 0 1 BITMAPS rvert curs BOUTONHAUT fl 1");
  auto* p = Make<CWidgetStatiqueMultiHyper>(std::string("p 20 100 50 300 100") + kText +
                                            "ASCENSEUR asc PARAMS 0 0");
  CNodeList descriptors;
  Describe(descriptors);
  p->SetTextAndLinks(Lines(10).c_str(), descriptors);
  Frame(0.1);
  sink.events.clear();
  Click(*Link(*p, 2)->button);
  ASSERT_FALSE(sink.events.empty());
  const EventSink::Event& link = sink.events.back();
  EXPECT_EQ(link.type, HYPER_LIEN);
  EXPECT_EQ(link.a, 5);
  EXPECT_EQ(link.b, 6);

  sink.events.clear();
  Click(*arrow);
  bool passed = false;
  for (const EventSink::Event& e : sink.events) {
    EXPECT_NE(e.type, HYPER_LIEN);
    passed |= e.type == BOUTON_CLIC && e.widget == arrow;
  }
  EXPECT_TRUE(passed);
}

TEST_F(HyperTest, AParagraphMadeInCodeTakesItsLinkColoursWithoutButtonsYet) {
  WriteTemplate("Hyp", "MAIN root 0 0 800 600\nEND\n");
  CWidgetInterface screen("Hyp", 0);
  ASSERT_TRUE(screen.Init());
  CWidgetStatiqueMultiHyper* p = screen.CreateStatiqueMultiHyper(
      "code", 31, 10, 20, 300, 100, 1, u"ln 00 ln 01", 0, 255, 255, 255, "Arial", 16, 0, 0, 0, 0, 0,
      1, 0, 0, 0, 0, "-", 0, 0, 0, 10, 20, 30, 0, 0, 255, 255, 0, 0, 0, 255, 0, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetPosition(), (WidgetPoint{10, 20}));
  EXPECT_EQ(std::u16string(p->GetText()), u"ln 00 ln 01");
  EXPECT_EQ(p->GetRenderer()->m_nBkMode, 2);  // opaque background
  EXPECT_EQ(uint32_t(p->GetRenderer()->m_BkColor), 0xFF0A141Eu);
  CNodeList descriptors;
  auto* desc = new CLinkDesc();
  desc->text = CStrnW(u"ln 01");
  descriptors.Insert(desc);
  p->SetTextAndLinks(u"ln 00 ln 01", descriptors);
  CWidgetBouton* button = static_cast<CHyperLink*>(p->GetLinks().GetHead())->button;
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetTextColor(), 0xFF0000FFu);
  EXPECT_EQ(button->GetRect().left, 10 + 6 * 8);
  screen.AddWidget(p);
}

}  // namespace

// The album joins a link's words with the hard space '#': the paragraph shows them as blanks,
// and the link's button, searched by its words with their blanks, lies over them.
TEST_F(HyperTest, HardSpacesShowAsBlanksAndTheLinkIsFoundOverThem) {
  auto* p = Paragraph<CWidgetStatiqueMultiHyper>(100);
  p->SetLinkColors(1, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 255, 0, 1);
  CNodeList descriptors;
  auto* desc = new CLinkDesc();
  desc->text = CStrnW(u"to the hall");
  desc->active = 1;
  desc->valueA = 1;
  desc->valueB = 2;
  descriptors.Insert(desc);
  p->SetTextAndLinks(u"Back#to#the#hall, then on.", descriptors);
  auto* r = static_cast<CTextDrawMulti*>(p->GetRenderer());
  ASSERT_EQ(r->m_nLineCount, 1);
  EXPECT_EQ(std::u16string(r->m_Lines[0].GetBuffer()), u"Back to the hall, then on.");
  EXPECT_EQ(std::u16string(r->m_TextW.GetBuffer()), u"Back to the hall, then on.");
  ASSERT_NE(Link(*p, 0), nullptr);
  CWidgetBouton* link = Link(*p, 0)->button;
  ASSERT_NE(link, nullptr);
  // "to the hall" begins after "Back " (5 characters of 8 pixels) on the first line.
  EXPECT_EQ(link->GetRect(), (WidgetRect{100 + 40, 50, 100 + 40 + 88, 50 + 16}));
  EXPECT_TRUE(link->IsVisible());
}

// A link's position is the character index of its words in the text: the button lies over the
// words found from there, on whichever line it stands, whatever the links before it found.
TEST_F(HyperTest, EachLinkIsFoundAtItsOwnOccurrenceOfRepeatedWords) {
  auto* p = Paragraph<CWidgetStatiqueMultiHyper>(100);
  p->SetLinkColors(1, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 255, 0, 1);
  const struct {
    int32_t position;
    int32_t column, line;
  } cases[] = {{31, 9, 1}, {4, 4, 0}, {17, 17, 0}};
  CNodeList descriptors;
  for (const auto& c : cases) {
    auto* desc = new CLinkDesc();
    desc->text = CStrnW(u"door");
    desc->position = c.position;
    descriptors.Insert(desc);
  }
  p->SetTextAndLinks(u"the door and the door\nthen the door", descriptors);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].position);
    ASSERT_NE(Link(*p, i), nullptr);
    CWidgetBouton* button = Link(*p, i)->button;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetRect().left, 100 + 8 * cases[i].column);
    EXPECT_EQ(button->GetRect().top, 50 + 16 * cases[i].line);
  }
}
