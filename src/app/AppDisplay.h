#pragma once
// The display object of the program until the renderer's own exists: the one window with its
// DirectDraw surfaces, full screen in r5g5b5, with Direct3D when the machine has the hardware
// device.
#include <string>

#include "app/AppServices.h"
#include "framework/Window.h"
#include "image/PixelFormat.h"

class CWindowDisplay : public IAppDisplay {
 public:
  bool Exists() override { return m_bOpen; }
  bool IsReady() override { return m_bOpen && m_Window.IsReady(); }
  int Width() override { return m_nWidth; }
  int Height() override { return m_nHeight; }
  int Mode() override { return m_nMode; }
  std::string DriverName() override { return m_sDriver; }
  const CPixelFormat& PixelFormat() override { return m_Format; }
  CImage& BackBuffer() override;
  void Present() override;
  // Mode 0 asks for the hardware 3D device; without it, or in mode 3, the display has no
  // Direct3D. false when no driver of that name exists or the window cannot be opened.
  bool Open(const char* driver, int width, int height, bool fullScreen, const char* title, int one,
            int mode) override;
  void MarkClosed() override;

  Vexagen::CDirectDrawWindow& Window() { return m_Window; }
  int FrameIndex() const { return m_nFrameIndex; }

 private:
  Vexagen::CDirectDrawWindow m_Window;
  bool m_bOpen = false;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nMode = 0;
  std::string m_sDriver;
  CPixelFormat m_Format;  // set at the opening: the format tables may not exist before main
  int m_nFrameIndex = 0;
  int m_nBufferCount = 2;
};
