#include "ui/widgets/WidgetKinds.h"

#include <cstdlib>

#include "ui/widgets/Bitmap.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Static.h"
#include "ui/widgets/Toggle.h"
#include "ui/widgets/WidgetTemplate.h"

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

int32_t SectionReader::Int() {
  if (size_t(index) + 1 >= args.size()) return 0;
  return int32_t(std::strtol(args[size_t(++index)].c_str(), nullptr, 10));
}
std::string SectionReader::Word() {
  if (size_t(index) + 1 >= args.size()) return {};
  return args[size_t(++index)];
}

int32_t ReadTextSection(CWidgetObjet& widget, SectionReader& r, bool layout) {
  const int32_t id = r.Int(), red = r.Int(), green = r.Int(), blue = r.Int();
  const std::string font = r.Word();
  const int32_t size = r.Int();
  uint8_t style[9];
  for (uint8_t& s : style) s = uint8_t(r.Int() != 0);
  int32_t alignment = 1, margin = 2;
  uint8_t multiLine = 0;
  if (layout) {
    alignment = r.Int();
    multiLine = uint8_t(r.Int() != 0);
    margin = r.Int();
  }
  widget.SetTextParams(id, red, green, blue, font.c_str(), size, style[0], style[1], style[2],
                       style[3], style[4], style[5], style[6], style[7], style[8], alignment,
                       multiLine, margin);
  return id;
}

void PlaceFromArguments(CWidgetObjet& widget, const std::vector<std::string>& args) {
  auto at = [&](size_t i) {
    return i < args.size() ? int32_t(std::strtol(args[i].c_str(), nullptr, 10)) : 0;
  };
  widget.SetPlacement(args.empty() ? nullptr : args[0].c_str(), at(1), at(2), at(3), at(4), at(5));
}

WidgetPoint LocalPointerPosition(const CWidgetObjet& widget) {
  WidgetPoint p = widget.GetPointerPosition();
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

void RegisterWidgetKinds() {
  Register<CWidgetBouton>("BOUTON");
  Register<CWidgetBitmap>("BITMAP");
  Register<CWidgetCommutateur>("COMMUTATEUR");
  Register<CWidgetGroupeCommutateurs>("GROUPECOMMUTATEURS");
  Register<CWidgetStatique>("STATIQUE");
}

}  // namespace ui
