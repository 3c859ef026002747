#pragma once
// Device contexts of the text stand-in: one bound to a 16-bit surface (r5g6b5 or r5g5b5) draws
// text into its pixels; an information context ("DISPLAY") only measures. The state is what the
// game sets: the selected font, text and background colours (0x00BBGGRR), the background mode,
// the text alignment and a clip region.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/DisplayTypes.h"
#include "platform/fonts/Font.h"

namespace platform {

class DirectDrawSurface;

enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : uint32_t {
  TA_LEFT = 0,
  TA_TOP = 0,
  TA_UPDATECP = 1,
  TA_RIGHT = 2,
  TA_CENTER = 6,
  TA_BOTTOM = 8,
  TA_BASELINE = 24,
  TA_RTLREADING = 256,
};
enum : uint32_t { ETO_OPAQUE = 0x2, ETO_CLIPPED = 0x4 };
enum : uint32_t {
  DT_LEFT = 0x0,
  DT_TOP = 0x0,
  DT_CENTER = 0x1,
  DT_RIGHT = 0x2,
  DT_VCENTER = 0x4,
  DT_BOTTOM = 0x8,
  DT_WORDBREAK = 0x10,
  DT_SINGLELINE = 0x20,
  DT_EXPANDTABS = 0x40,
  DT_NOCLIP = 0x100,
  DT_CALCRECT = 0x400,
  DT_NOPREFIX = 0x800,
  DT_EDITCONTROL = 0x2000,
  DT_RTLREADING = 0x20000,
  DT_WORD_ELLIPSIS = 0x40000,
};
enum : int { REGION_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2 };
constexpr uint32_t CLR_INVALID = 0xFFFFFFFF;
constexpr uint32_t GDI_ERROR = 0xFFFFFFFF;

struct Size {
  int32_t cx = 0, cy = 0;
  bool operator==(const Size&) const = default;
};

// A rectangular region (right and bottom exclusive).
class Region : public GdiObject {
 public:
  explicit Region(const Rect& r) : rect(r) {}
  Rect rect;
};

// One call on a device context that records its calls (tests of the code that draws text).
enum class DcCallKind {
  TextOut,
  DrawText,
  SetTextColor,
  SetBkColor,
  SetBkMode,
  SetTextAlign,
  SelectClip
};
struct DcCall {
  DcCallKind kind = DcCallKind::TextOut;
  int32_t x = 0, y = 0;      // TextOut: the position
  std::u16string text;       // TextOut, DrawText
  std::optional<Rect> rect;  // TextOut: the clip rectangle if any; DrawText: the box
  uint32_t value = 0;        // the colour, mode or alignment set; DrawText: the format
  uint32_t textColor = 0;    // TextOut, DrawText: the text colour they drew with
  uint32_t textAlign = 0;    // TextOut, DrawText: the alignment they drew with
  std::optional<Rect> clip;  // TextOut, DrawText, SelectClip: the clip region then
};

class DeviceContext {
 public:
  // When set, every text drawing and state change is appended here (drawn or not).
  std::vector<DcCall>* calls = nullptr;
  DirectDrawSurface* surface = nullptr;  // null: measures only
  bool information = false;              // made by CreateIC, deleted by DeleteDC
  Font* font = StockFont();
  uint32_t textColor = 0x000000;
  uint32_t bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  uint32_t textAlign = TA_LEFT | TA_TOP;
  std::optional<Rect> clip;  // none: the whole surface

  DeviceContext() = default;
  ~DeviceContext();
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;
  // Back to the state of a new device context on `target` (the selected font let go).
  void Reset(DirectDrawSurface* target);
};

// "DISPLAY" (any case) gives an information context; any other driver gives null.
DeviceContext* CreateIC(const char* driver);
// Deletes an information context; false for null or a surface's context (released by the
// surface).
bool DeleteDC(DeviceContext* dc);
// A font: selects it and gives the one selected before. A region: sets the clip region to a copy
// of it and gives the region. Null on a null argument.
GdiObject* SelectObject(DeviceContext* dc, GdiObject* object);
Region* CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Null removes the clip region. SIMPLEREGION, NULLREGION (removed or empty), REGION_ERROR.
int SelectClipRgn(DeviceContext* dc, const Region* region);
// Each gives the previous value, CLR_INVALID / 0 / GDI_ERROR for a null dc or a bad mode.
uint32_t SetTextColor(DeviceContext* dc, uint32_t colour);
uint32_t SetBkColor(DeviceContext* dc, uint32_t colour);
int SetBkMode(DeviceContext* dc, int mode);
uint32_t SetTextAlign(DeviceContext* dc, uint32_t align);
uint32_t GetTextAlign(const DeviceContext* dc);
bool GetTextMetrics(DeviceContext* dc, TextMetrics& metrics);

// Measures: the sum of the advances of the characters, by the font's cell height.
bool GetTextExtentPoint32(DeviceContext* dc, std::u16string_view text, Size& size);
// The widths of the characters first to last (Unicode).
bool GetCharABCWidths(DeviceContext* dc, char32_t first, char32_t last, AbcWidths* widths);

// Draws at (x, y) as the text alignment says (left/right/centre, top/baseline/bottom); with
// right-to-left reading the characters are laid out in reading order from the right: runs of
// letters and digits of left-to-right scripts keep their order, everything else is reversed.
// False on a null dc, a context that only measures, or a surface that is not 16-bit RGB.
bool TextOut(DeviceContext* dc, int32_t x, int32_t y, std::u16string_view text);
// ETO_CLIPPED clips to the rectangle, ETO_OPAQUE fills it with the background colour first.
bool ExtTextOut(DeviceContext* dc, int32_t x, int32_t y, uint32_t options, const Rect* rect,
                std::u16string_view text);
// Draws text in a rectangle with the DT_ flags above: lines end at CR, LF or CR LF (not with
// DT_SINGLELINE); DT_WORDBREAK wraps at spaces (a word wider than the box stays whole, or is cut
// with "..." under DT_WORD_ELLIPSIS); DT_VCENTER and DT_BOTTOM apply to single lines only;
// without DT_NOPREFIX "&x" draws "x" and "&&" draws "&"; DT_EDITCONTROL leaves out a last line
// that would not lie wholly inside; DT_CALCRECT draws nothing and sets the rectangle's right
// and bottom to the text's extent. Returns the height of the text (from the rectangle's top
// to the bottom of the text under DT_VCENTER or DT_BOTTOM), 0 on failure.
int DrawText(DeviceContext* dc, std::u16string_view text, Rect& rect, uint32_t format);

}  // namespace platform
