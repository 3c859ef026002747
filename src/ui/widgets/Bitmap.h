#pragma once
// The bitmap widget: a picture that is not a sprite (a ".raw" file named in the template, or an
// image a screen hands over), scaled once by nearest neighbour into a surface of the widget's
// size and copied onto the screen at each drawing with magenta as the transparent colour.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Strn.h"
#include "framework/DirectDraw.h"
#include "ui/widgets/Widget.h"

namespace ui {
// Makes the image a picture is read into (width x height, 16-bit pixels); null when it cannot.
using RawImageMaker = std::function<std::unique_ptr<CImage>(uint32_t width, uint32_t height)>;
// Reads the ".raw" picture `fileName` (through the file layer: disk or archives) into an image
// made by `make`. A missing file, a zero size or a file shorter than 4 + 2 x width x height bytes
// gives null and one trace warning naming the file; the size is checked before the image is made.
std::unique_ptr<CImage> LoadRawPicture(const char* fileName, const RawImageMaker& make);
}  // namespace ui

class CWidgetBitmap : public CWidgetObjet {
 public:
  explicit CWidgetBitmap(ui::ISoundSession* soundSession = nullptr);
  ~CWidgetBitmap() override;

  void Paint(CImage* surface, platform::DeviceContext* dc) override;
  void ParseParams(const std::vector<std::string>& arguments) override;
  void AfterParse() override;

  // Shows the image (it stays the caller's): scaled into the render surface now.
  void SetImage(CImage& image);
  // Hides the picture; the surface is kept.
  void Clear();
  // Nearest-neighbour scaling of the source into the render surface (a copy at the same size).
  void Scale(CImage& source);

  bool HasImage() const { return m_bHasImage; }
  const CStrn& GetFileName() const { return m_FileName; }
  Vexagen::CDirectDrawSurface* GetRenderSurface() const { return m_pRenderSurface.get(); }

 protected:
  void LoadPicture();

  CStrn m_FileName;
  std::unique_ptr<Vexagen::CDirectDrawSurface> m_pRenderSurface;
  uint8_t m_bHasImage = 0;
};
