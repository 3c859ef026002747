// Fonts and text on device contexts.
#include <string>

#include "common/Log.h"
#include "common/System.h"
#include "platform/CodePage.h"
#include "platform/DirectXErrors.h"
#include "platform/display/DirectDraw.h"
#include "platform/display/Window.h"

namespace {

// Empty until SetSurfaceDCSource fills it; until then GetSurfaceDC returns null.
SurfaceDCSource& TheSurfaceDCSource() {
  static SurfaceDCSource source;
  return source;
}

// Tells only the program's own main window; while there is none, nothing is sent.
void BroadcastFontChange() {
  if (platform::Window* window = platform::MainWindow())
    platform::SendMessage(window, platform::WM_FONTCHANGE, 0, 0);
}

// Null becomes the empty text, so the conversion never receives a null pointer.
std::u16string Wide(const char* text) { return platform::NarrowToWide(text ? text : ""); }

// Windows keeps colours as 0x00BBGGRR.
uint32_t ToColorRef(uint32_t rgb) {
  // Swaps the outer bytes and keeps the middle one: 0x00FF8040 becomes 0x004080FF. The masks drop
  // the top byte, so 0x12FF8040 gives the same.
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

}  // namespace

platform::Font* CreateGdiFont(const char* name, int height, bool loadFile, bool bold, bool italic,
                              bool underline, bool strikeOut, bool smooth, bool quiet) {
  VX_ASSERT(name != nullptr);
  // Records that this call added the file, so that a later failure removes only what was added
  // here.
  bool added = false;
  if (loadFile) {
    // The call returns the number of fonts added, so 0 is a failure. It does not end the function,
    // since the face may be available without the file.
    added = platform::AddFontResource(name) > 0;
    if (!added && !quiet) Warning("Unable to load font '%s %u'...", name, unsigned(height));
  }
  platform::LogFont description;
  description.height = height;
  description.weight = bold ? platform::FW_BOLD : platform::FW_NORMAL;
  description.italic = italic;
  description.underline = underline;
  description.strikeOut = strikeOut;
  description.quality =
      smooth ? platform::CLEARTYPE_NATURAL_QUALITY : platform::NONANTIALIASED_QUALITY;
  // The same name serves as the font file above and as the face name here.
  description.faceName = name;
  platform::Font* font = platform::CreateFontIndirect(description);
  if (!font) {
    Trace("** WARNING: unable to create font '%s %u'...", name, unsigned(height));
    if (added) platform::RemoveFontResource(name);
    return nullptr;
  }
  // Sent only once the font exists, so the window is not told of a file that the failure path
  // removes again.
  if (added) BroadcastFontChange();
  return font;
}

bool DeleteGdiFont(platform::Font* font, const char* file, bool unload) {
  // The font object is deleted before its file is removed. A failure here does not stop the
  // removal, and the function's result reports this deletion alone.
  bool ok = platform::DeleteObject(font);
  if (unload) {
    // A null file counts as a failed removal and is traced as an empty name. The broadcast follows
    // in either case.
    if (!file || !platform::RemoveFontResource(file))
      Trace(
          "** WARNING: \xE9"
          "chec ::RemoveFontResource (%s)...\n",
          file ? file : "");
    BroadcastFontChange();
  }
  return ok;
}

bool GdiTextOut(platform::DeviceContext* dc, int x, int y, const char* text) {
  // The null test comes first, so a null text gives false without reaching the platform.
  return text && platform::TextOut(dc, x, y, Wide(text));
}

bool GdiTextOut(platform::DeviceContext* dc, int x, int y, const char16_t* text) {
  return text && platform::TextOut(dc, x, y, text);
}

bool GdiTextOutClipped(platform::DeviceContext* dc, int x, int y, const platform::Rect& rect,
                       const char* text) {
  return text && platform::ExtTextOut(dc, x, y, platform::ETO_CLIPPED, &rect, Wide(text));
}

bool GdiTextOutClipped(platform::DeviceContext* dc, int x, int y, const platform::Rect& rect,
                       const char16_t* text) {
  return text && platform::ExtTextOut(dc, x, y, platform::ETO_CLIPPED, &rect, text);
}

int GdiDrawText(platform::DeviceContext* dc, const char* text, platform::Rect& rect,
                const platform::Rect& clip, uint32_t format) {
  if (!dc || !text) return 0;
  // An all-zero clip means no clip of its own: the text is drawn under whatever clip the dc
  // already has.
  if (clip == platform::Rect{}) return platform::DrawText(dc, Wide(text), rect, format);
  // The region replaces the dc's clip for this call only.
  std::optional<platform::Rect> saved = dc->clip;
  platform::Region* region = platform::CreateRectRgn(clip.left, clip.top, clip.right, clip.bottom);
  platform::SelectClipRgn(dc, region);
  int height = platform::DrawText(dc, Wide(text), rect, format);
  // Selecting null removes the clip altogether rather than bringing back the earlier one, so the
  // saved value is put back by hand. The region is deleted only after it is no longer selected.
  platform::SelectClipRgn(dc, nullptr);
  dc->clip = saved;
  platform::DeleteObject(region);
  return height;
}

void SetSurfaceDCSource(SurfaceDCSource source) { TheSurfaceDCSource() = std::move(source); }

platform::DeviceContext* GetSurfaceDC() {
  // A missing source and a source that returns null end alike, as DDERR_NOTINITIALIZED in the
  // trace and a null result.
  platform::DirectDrawSurface* surface = TheSurfaceDCSource() ? TheSurfaceDCSource()() : nullptr;
  platform::DeviceContext* dc = nullptr;
  int32_t result = surface ? surface->GetDC(dc) : platform::DDERR_NOTINITIALIZED;
  if (result != platform::DD_OK) {
    Trace("ERREUR  _GetDC  Hr= %x \n", unsigned(result));
    return nullptr;
  }
  return dc;
}

void ReleaseSurfaceDC(platform::DeviceContext* dc) {
  // A dc that carries no surface is ignored, as there is nothing to give it back to.
  if (!dc || !dc->surface) return;
  dc->surface->ReleaseDC(dc);
}

platform::DeviceContext* CreateDisplayIC() { return platform::CreateIC("DISPLAY"); }

bool GdiDeleteDC(platform::DeviceContext* dc) { return platform::DeleteDC(dc); }

// As in GDI, the result is the object selected before; the caller keeps it to select it back
// before deleting its own.
platform::GdiObject* GdiSelectObject(platform::DeviceContext* dc, platform::GdiObject* object) {
  return platform::SelectObject(dc, object);
}

bool GdiSetTextColor(platform::DeviceContext* dc, uint32_t colour) {
  // The call returns the previous colour, so only CLR_INVALID means failure; a result of 0 is
  // black, a success.
  return platform::SetTextColor(dc, ToColorRef(colour)) != platform::CLR_INVALID;
}

bool GdiSetBkColor(platform::DeviceContext* dc, uint32_t colour) {
  return platform::SetBkColor(dc, ToColorRef(colour)) != platform::CLR_INVALID;
}

bool GdiSetBkMode(platform::DeviceContext* dc, bool transparent) {
  // Here the previous mode is returned, and 0 means failure.
  return platform::SetBkMode(dc, transparent ? platform::TRANSPARENT : platform::OPAQUE) != 0;
}

bool GdiGetTextExtent(platform::DeviceContext* dc, const char* text, platform::Size& size) {
  return text && platform::GetTextExtentPoint32(dc, Wide(text), size);
}

bool GdiGetTextExtent(platform::DeviceContext* dc, const char16_t* text, platform::Size& size) {
  return text && platform::GetTextExtentPoint32(dc, text, size);
}

bool GdiGetCharWidths(platform::DeviceContext* dc, char character, platform::AbcWidths& widths) {
  // The cast to a byte matters where char is signed: 0x80 must arrive as 128, the euro sign
  // U+20AC, and not as a negative number.
  char32_t c = platform::Cp1252ToUnicode(uint8_t(character));
  // First and last are the same character, so exactly one entry is written and a single structure
  // is enough.
  return platform::GetCharABCWidths(dc, c, c, &widths);
}

bool GdiGetCharWidths(platform::DeviceContext* dc, char16_t character,
                      platform::AbcWidths& widths) {
  return platform::GetCharABCWidths(dc, character, character, &widths);
}

bool GdiSetRtlReading(platform::DeviceContext* dc, bool on) {
  uint32_t align = platform::GetTextAlign(dc);
  // Tested before the flags are changed, because the error value would otherwise be taken for a
  // set of alignment bits.
  if (align == platform::GDI_ERROR) return false;
  const uint32_t flags = platform::TA_RTLREADING | platform::TA_RIGHT;
  // Only these two flags change, so other settings such as a baseline alignment are kept.
  align = on ? align | flags : align & ~flags;
  return platform::SetTextAlign(dc, align) != platform::GDI_ERROR;
}
