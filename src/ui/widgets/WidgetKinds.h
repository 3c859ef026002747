#pragma once
// What every widget kind shares: reading its template line (placement, sections cut short by the
// end of the line, keywords in any case), the pointer position its events carry, and the kind
// table's entries for the kinds of the toolkit.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/widgets/Widget.h"

// Values of a template section, read from `index` + 1 on; a section cut short by the end of its
// line reads nothing past it (missing numbers are 0, missing names empty). `index` ends on the
// section's last value.
struct SectionReader {
  const std::vector<std::string>& args;
  int32_t& index;
  int32_t Int();
  std::string Word();
};
// The 15 values every TEXTE section starts with: text id, colour, font name (read, not used: widget
// texts are in the interface font), size and the nine style bytes (loadFontFile, bold, italic,
// underline, strikeout, antialiased, quiet, shadow, outline).
struct TextSectionValues {
  int32_t id = 0, red = 0, green = 0, blue = 0;
  std::string font;
  int32_t size = 0;
  uint8_t style[9] = {};
};
TextSectionValues ReadTextValues(SectionReader& reader);
// SetTextParams with those values and the layout settings.
void ApplyTextValues(CWidgetObjet& widget, const TextSectionValues& values, int32_t alignment,
                     uint8_t multiLine, int32_t margin);
// Reads the 15 values of a TEXTE section (with `layout`, also TEXTE2's alignment, multi-line flag
// and margin; else centred, single line, margin 2) into SetTextParams. Answers the text id read.
int32_t ReadTextSection(CWidgetObjet& widget, SectionReader& reader, bool layout);
// An opaque colour from three channels, each clamped to 0..255.
uint32_t OpaqueColour(int32_t red, int32_t green, int32_t blue);
// A template keyword compared without regard to case.
bool SameKeyword(const std::string& word, const char* keyword);
// Places the widget from the first six words of its line: name, id, x, y, width, height (missing
// numbers are 0).
void PlaceFromArguments(CWidgetObjet& widget, const std::vector<std::string>& args);

// The pointer relative to the widget's parent (its own rectangle for a root).
WidgetPoint LocalPointerPosition(const CWidgetObjet& widget);

namespace ui {
// Puts the toolkit's kinds in the kind table; a kind already there (a test's own) stays. The
// interface manager does it when started.
void RegisterWidgetKinds();
}  // namespace ui
