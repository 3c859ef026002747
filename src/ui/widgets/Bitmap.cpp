/*
 * Loads raw 16-bit pictures and shows them in a widget. The widget owns one off-screen surface of
 * its own size, created in AfterParse; the picture named in the template and those given later to
 * SetImage both reach it through Scale, which stretches or shrinks them to fit. Paint then only
 * copies that surface to the screen. m_bHasImage decides whether there is anything to draw, and
 * Clear resets just that flag.
 */
#include "ui/widgets/Bitmap.h"

#include <algorithm>
#include <cstring>

#include "common/File.h"
#include "common/Log.h"
#include "framework/DebugStream.h"
#include "image/Blit.h"
#include "image/Pixel16.h"
#include "render/Display.h"
#include "ui/widgets/WidgetKinds.h"

namespace ui {

// The file is a four-byte header, then the rows of 16-bit pixels without padding. The caller's
// maker supplies the image, and its pixels are filled exactly as they stand in the file. A failure
// gives a warning and null, and an image already made is freed.
std::unique_ptr<CImage> LoadRawPicture(const char* fileName, const RawImageMaker& make) {
  const char* name = fileName ? fileName : "";
  auto refuse = [&](const char* why) -> std::unique_ptr<CImage> {
    Trace("** WARNING: CWidgetBitmap : image %s illisible (%s) !\n", name, why);
    return nullptr;
  };
  CFile file;
  if (!file.Open(name, CFile::kAccessRead | CFile::kShareRead))
    return refuse("fichier introuvable");
  uint32_t length = 0;
  uint8_t header[4];
  if (!file.GetLength(length) || !file.Read(header, sizeof header))
    return refuse("en-t\xEAte incomplet");
  // Both sizes are stored low byte first: the bytes 0x20 0x03 give 32 + 3 * 256 = 800.
  const uint32_t width = uint32_t(header[0] | header[1] << 8);
  const uint32_t height = uint32_t(header[2] | header[3] << 8);
  if (width == 0 || height == 0) return refuse("taille nulle");
  // At most 65535 x 65535 x 2 bytes: no overflow in 64 bits.
  const uint64_t rowBytes = uint64_t(width) * 2;
  // An 800 x 600 picture needs 4 + 1600 * 600 = 960004 bytes. A longer file is accepted and its
  // tail is not read.
  if (uint64_t(length) < 4 + rowBytes * height) return refuse("fichier tronqu\xE9");
  std::unique_ptr<CImage> image = make(width, height);
  // An image larger than asked is accepted, since each row is addressed separately; a smaller one
  // would be written past its end.
  if (!image || image->Width() < width || image->Height() < height ||
      image->Format().bitsPerPixel != 16)
    return refuse("surface impossible");
  {
    CImageLockScope lock(*image, IMAGE_LOCK_WRITE);
    if (!image->Pixels()) return refuse("surface impossible");
    // Read row by row, because a row of the surface may be longer in memory than rowBytes.
    for (uint32_t y = 0; y < height; ++y)
      if (!file.Read(image->PixelAddress(0, int32_t(y)), uint32_t(rowBytes)))
        return refuse("lecture interrompue");
  }
  return image;
}

}  // namespace ui

namespace {

using Vexagen::DebugStream;

void Tag(const char* text) { DebugStream << text << '\n'; }

// New surfaces take the kind of the back buffer, without the bits that only describe its current
// lock.
uint32_t DisplaySurfaceFlags() { return Vexagen::BackBuffer.Flags() & ~IMAGE_LOCK_MASK; }

}  // namespace

CWidgetBitmap::CWidgetBitmap(ui::ISoundSession* soundSession) : CWidgetObjet(soundSession) {}

CWidgetBitmap::~CWidgetBitmap() = default;

void CWidgetBitmap::ParseParams(const std::vector<std::string>& args) {
  PlaceFromArguments(*this, args);
  // The first six arguments are the placement; sections start at index 6 and are offered to the
  // base widget first.
  for (int32_t i = 6; i < int32_t(args.size()); ++i) {
    if (ParseBaseSection(args, i)) continue;
    SectionReader r{args, i};
    if (SameKeyword(args[size_t(i)], "BITMAP")) {
      m_FileName = r.Word().c_str();
      // This only says that a picture was named; LoadPicture takes it back when the file cannot be
      // used.
      m_bHasImage = 1;
    }
  }
}

void CWidgetBitmap::AfterParse() {
  VX_ASSERT_MSG(DisplayExists(), "no display");
  if (GetWidth() > 0 && GetHeight() > 0) {
    m_pRenderSurface = std::make_unique<Vexagen::CDirectDrawSurface>();
    m_pRenderSurface->Initialize(uint32_t(GetWidth()), uint32_t(GetHeight()), ScreenPixelFormat,
                                 DisplaySurfaceFlags());
  } else {
    Trace("** WARNING: CWidgetBitmap::AfterParse : taille nulle (%s)\n",
          GetName() ? GetName() : "");
  }
  // Must follow the creation of the surface, which Scale fills. For a widget of zero size there is
  // none, and LoadPicture clears the image flag.
  LoadPicture();
  CWidgetObjet::Layout();
}

void CWidgetBitmap::LoadPicture() {
  if (!m_bHasImage) return;
  CStrn file = m_FileName;
  file += ".raw";
  std::unique_ptr<CImage> picture =
      ui::LoadRawPicture(file, [](uint32_t width, uint32_t height) -> std::unique_ptr<CImage> {
        auto surface = std::make_unique<Vexagen::CDirectDrawSurface>();
        // The surface has the display's format, so on a display that is not 16-bit the loader
        // refuses the picture.
        surface->Initialize(width, height, ScreenPixelFormat, DisplaySurfaceFlags());
        return surface;
      });
  // Without a picture the surface holds nothing worth drawing.
  if (!picture || !m_pRenderSurface) {
    m_bHasImage = 0;
    return;
  }
  Scale(*picture);
}

// The pixels are copied into the widget's surface and the image itself is not kept, so the caller
// may free or reuse it afterwards.
void CWidgetBitmap::SetImage(CImage& image) {
  m_bHasImage = 1;
  Scale(image);
  CWidgetObjet::SetFlagDeep(m_bEnabled);
}

// The surface stays allocated, ready for the next SetImage.
void CWidgetBitmap::Clear() { m_bHasImage = 0; }

void CWidgetBitmap::Scale(CImage& source) {
  if (!m_pRenderSurface) return;
  CImage* from = &source;
  // The scaling reads 16-bit pixels: another depth is converted to the display's format first.
  CMipImage converted;
  if (source.Format().bitsPerPixel != 16) {
    converted.Create(source.Width(), source.Height(), m_pRenderSurface->Format(), 0, 1);
    CopyImage(converted, source);
    from = &converted;
  }
  Vexagen::CDirectDrawSurface& target = *m_pRenderSurface;
  Tag("<CWidgetBitmap::Scale>");
  if (from->Width() == target.Width() && from->Height() == target.Height()) {
    Tag("<Blit>");
    DebugStream << "m_pRenderSurface : " << static_cast<const void*>(&target) << '\n';
    DebugStream << "pTempSurface : " << static_cast<const void*>(from) << '\n';
    CopyImage(target, *from);
    Tag("</Blit>");
    Tag("</CWidgetBitmap::Scale>");
    return;
  }
  const uint32_t width = target.Width(), height = target.Height();
  Tag("<New CDirectDrawSurface>");
  Vexagen::CDirectDrawSurface temp;
  Tag("</New CDirectDrawSurface>");
  Tag("<Initialisation surface>");
  // The temporary surface has the widget's size but the source's format, so the loop can move raw
  // pixels; the last CopyImage brings them to the target's format.
  temp.Initialize(width, height, from->Format(), DisplaySurfaceFlags());
  Tag("</Initialisation surface>");
  Tag("<Lock>");
  CImageLockScope sourceLock(*from, IMAGE_LOCK_READ);
  Tag("</Lock>");
  Tag("<Lock>");
  CImageLockScope tempLock(temp, IMAGE_LOCK_WRITE);
  Tag("</Lock>");
  Tag("<Pointer>");
  const uint8_t* sourceRow = from->Pixels();
  Tag("</Pointer>");
  Tag("<Pointer>");
  uint8_t* tempRow = temp.Pixels();
  Tag("</Pointer>");
  if (sourceRow && tempRow && from->Width() > 0 && from->Height() > 0) {
    // Single-precision steps, as the picture was always scaled.
    const float sx = float(from->Width()) / float(width);
    const float sy = float(from->Height()) / float(height);
    const uint32_t lastX = from->Width() - 1, lastY = from->Height() - 1;
    for (uint32_t y = 0; y < height; ++y) {
      Tag("<Pitch>");
      // Takes the nearest source row at or above the exact position. From 4 rows to 8 the step is
      // 0.5, so row 7 reads 3.5, cut to 3. The limit guards against rounding that would reach past
      // the last row.
      const uint32_t fy = std::min(uint32_t(float(y) * sy), lastY);
      const uint8_t* src = sourceRow + ptrdiff_t(fy) * from->RowStep();
      uint8_t* dst = tempRow + ptrdiff_t(y) * temp.RowStep();
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t fx = std::min(uint32_t(float(x) * sx), lastX);
        // One pixel is two bytes, which the conversion at the top guarantees.
        std::memcpy(dst + 2 * x, src + 2 * fx, 2);
      }
      Tag("</Pitch>");
    }
  }
  Tag("<Unlock>");
  // Both locks are released by hand, since their scopes would last to the end of the function and
  // the copy below needs temp unlocked.
  sourceLock.Release();
  Tag("</Unlock>");
  Tag("<Unlock>");
  tempLock.Release();
  Tag("</Unlock>");
  Tag("<Blit>");
  CopyImage(target, temp);
  Tag("</Blit>");
  Tag("</CWidgetBitmap::Scale>");
}

void CWidgetBitmap::Paint(CImage* surface, platform::DeviceContext*) {
  if (!m_bHasImage || !surface || !m_pRenderSurface) return;
  // The source corners are inclusive, so a width of 100 runs from 0 to 99. Pixels of pure magenta
  // are skipped and let the background show through.
  BlitRectTransparent(*surface, CRect(m_Rect.left, m_Rect.top, m_Rect.right, m_Rect.bottom),
                      *m_pRenderSurface, CRect(0, 0, GetWidth() - 1, GetHeight() - 1),
                      CColor32(0xFFFF00FFu));
}
