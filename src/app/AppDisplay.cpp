#include "app/AppDisplay.h"

#include "common/System.h"
#include "framework/Application.h"
#include "framework/DirectDraw.h"
#include "render/Display.h"
#include "render/Fade16.h"

namespace {

class CAppFade16 : public IFade16 {
 public:
  explicit CAppFade16(bool r5g6b5) : m_Fade(r5g6b5) {}
  void SetFadeToColor(int milliseconds, bool levels63, uint32_t colour) override {
    m_Fade.SetFadeToColor(milliseconds, levels63, colour);
  }
  void SetFade(int milliseconds, bool levels63) override { m_Fade.SetFade(milliseconds, levels63); }
  bool Step(CImage& target, CImage* from, CImage* to) override {
    return from && m_Fade.Step(target, *from, to, nullptr);
  }

 private:
  CFade16 m_Fade;
};

}  // namespace

bool CAppDisplay::Exists() { return DisplayExists(); }
bool CAppDisplay::IsReady() { return DisplayExists() && DisplayWindow.IsReady(); }
int CAppDisplay::Width() { return ScreenWidth; }
int CAppDisplay::Height() { return ScreenHeight; }
int CAppDisplay::Mode() { return DisplayMode; }
std::string CAppDisplay::DriverName() { return DisplayDriverName.GetBuffer(); }
const CPixelFormat& CAppDisplay::PixelFormat() { return ScreenPixelFormat; }
CImage& CAppDisplay::BackBuffer() { return Vexagen::BackBuffer; }

void CAppDisplay::Present() {
  if (IsReady()) FlipDisplay();
}

bool CAppDisplay::Open(const char* driver, int width, int height, bool fullScreen,
                       const char* title, int, int mode) {
  SetFlipToGDIHook(FlipToGDI);
  return OpenDisplay(driver, width, height, fullScreen, title, mode);
}

void CAppDisplay::MarkClosed() { PrepareDisplayReopen(); }

// Start-up and the reopenings of the display ignore whether the icon could be set.
void CAppDisplay::SetWindowIconBig() {
  if (DisplayExists()) (void)::SetWindowIconBig(Vexagen::AppInstance, DisplayWindow.m_hWnd);
}

// The window's clear: with a 3D viewport it clears the depth buffer with the picture, so the
// first frame after a video starts on a far depth everywhere.
void CAppDisplay::Clear(uint32_t colour) {
  if (DisplayExists()) DisplayWindow.Clear(colour, false);
}

std::unique_ptr<IFade16> CAppDisplay::CreateFade16(bool r5g6b5) {
  return std::make_unique<CAppFade16>(r5g6b5);
}
