/*
 * Turns the words of a template line into widget settings and fills the kind table. A
 * SectionReader walks the words through an index it shares with its caller, so sections are read
 * in order, each starting where the last one ended; ReadTextSection builds on that, while
 * PlaceFromArguments reads fixed positions. RegisterWidgetKinds ties each keyword to a function
 * that creates its widget.
 */
#include "ui/widgets/WidgetKinds.h"

#include <cstdlib>

#include "ui/widgets/Bitmap.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/Listbox.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/Static.h"
#include "ui/widgets/StaticMulti.h"
#include "ui/widgets/Tab.h"
#include "ui/widgets/Toggle.h"
#include "ui/widgets/WidgetTemplate.h"

// Only `word` is folded, so `keyword` must be given in upper case. The lengths must agree too:
// "Tab" matches "TAB", but "Tabs" does not.
bool SameKeyword(const std::string& word, const char* keyword) {
  size_t i = 0;
  for (; keyword[i]; ++i) {
    if (i >= word.size()) return false;
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != keyword[i]) return false;
  }
  return i == word.size();
}

uint32_t OpaqueColour(int32_t red, int32_t green, int32_t blue) {
  // For example, (300, -5, 16) becomes 255, 0, 16 and gives 0xFFFF0010. Without the clamp, a large
  // value would spill into the next channel.
  auto channel = [](int32_t v) { return uint32_t(v > 255 ? 255 : (v < 0 ? 0 : v)); };
  return 0xFF000000u | channel(red) << 16 | channel(green) << 8 | channel(blue);
}

int32_t SectionReader::Int() {
  // The index stands on the word before the one to read; -1 starts at the first word, since the
  // cast wraps and adding 1 gives 0. At the end of the line it does not move.
  if (size_t(index) + 1 >= args.size()) return 0;
  return int32_t(std::strtol(args[size_t(++index)].c_str(), nullptr, 10));
}
std::string SectionReader::Word() {
  if (size_t(index) + 1 >= args.size()) return {};
  return args[size_t(++index)];
}

TextSectionValues ReadTextValues(SectionReader& r) {
  TextSectionValues v;
  v.id = r.Int();
  v.red = r.Int();
  v.green = r.Int();
  v.blue = r.Int();
  v.font = r.Word();
  v.size = r.Int();
  for (uint8_t& s : v.style) s = uint8_t(r.Int() != 0);
  return v;
}

void ApplyTextValues(CWidgetObjet& widget, const TextSectionValues& v, int32_t alignment,
                     uint8_t multiLine, int32_t margin) {
  widget.SetTextParams(v.id, v.red, v.green, v.blue, v.font.c_str(), v.size, v.style[0], v.style[1],
                       v.style[2], v.style[3], v.style[4], v.style[5], v.style[6], v.style[7],
                       v.style[8], alignment, multiLine, margin);
}

int32_t ReadTextSection(CWidgetObjet& widget, SectionReader& r, bool layout) {
  const TextSectionValues values = ReadTextValues(r);
  // These defaults hold only without `layout`. A layout section that is cut short reads zeros
  // instead, so its margin is 0, not 2.
  int32_t alignment = 1, margin = 2;
  uint8_t multiLine = 0;
  if (layout) {
    alignment = r.Int();
    multiLine = uint8_t(r.Int() != 0);
    margin = r.Int();
  }
  ApplyTextValues(widget, values, alignment, multiLine, margin);
  return values.id;
}

void PlaceFromArguments(CWidgetObjet& widget, const std::vector<std::string>& args) {
  auto at = [&](size_t i) {
    return i < args.size() ? int32_t(std::strtol(args[i].c_str(), nullptr, 10)) : 0;
  };
  widget.SetPlacement(args.empty() ? nullptr : args[0].c_str(), at(1), at(2), at(3), at(4), at(5));
}

WidgetPoint LocalPointerPosition(const CWidgetObjet& widget) {
  WidgetPoint p = widget.GetPointerPosition();
  // With the parent's corner at (200, 150), a pointer at (230, 170) becomes (30, 20).
  if (const CWidgetObjet* parent = widget.GetParentWidget()) {
    p.x -= parent->GetRect().left;
    p.y -= parent->GetRect().top;
  }
  return p;
}

namespace ui {

namespace {
template <typename Kind>
void Register(const char* keyword) {
  if (!FindWidgetKind(keyword))
    RegisterWidgetKind(keyword, [](ISoundSession* s) -> CWidgetObjet* { return new Kind(s); });
}
}  // namespace

// A keyword added here must also be in kKinds of the template reader, or ReadTemplate takes it for
// an argument.
void RegisterWidgetKinds() {
  Register<CWidgetBouton>("BOUTON");
  Register<CWidgetBitmap>("BITMAP");
  Register<CWidgetCommutateur>("COMMUTATEUR");
  Register<CWidgetGroupeCommutateurs>("GROUPECOMMUTATEURS");
  Register<CWidgetStatique>("STATIQUE");
  Register<CWidgetSlider>("SLIDER");
  Register<CWidgetListbox>("LISTBOX");
  Register<CWidgetStatiqueMulti>("STATIQUEMULTI");
  Register<CWidgetStatiqueMultiHyper>("STATIQUEMULTIHYPER");
  Register<CWidgetEdit>("EDIT");
  Register<CWidgetTab>("TAB");
}

}  // namespace ui
