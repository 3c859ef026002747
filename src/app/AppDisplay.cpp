#include "app/AppDisplay.h"

#include <exception>

#include "common/Log.h"
#include "framework/DirectDraw.h"
#include "framework/DisplayDriver.h"

CImage& CWindowDisplay::BackBuffer() { return Vexagen::BackBuffer; }

void CWindowDisplay::Present() {
  m_nFrameIndex = (m_nFrameIndex + 1) % m_nBufferCount;
  if (m_Window.IsReady()) m_Window.Flip();
}

bool CWindowDisplay::Open(const char* driver, int width, int height, bool fullScreen,
                          const char* title, int, int mode) {
  bool direct3D = mode == 0 && SelectDisplayDriver3D(driver, "Direct3D HAL");
  if (!direct3D && !SelectDisplayDriver(driver)) return false;
  int flags = (fullScreen ? 1 : 0) | (direct3D ? 2 : 0);
  m_Format = CPixelFormat(PFID_R5G5B5);
  try {
    m_Window.Open(width, height, m_Format, flags,
                  direct3D ? CPixelFormat(PFID_D16) : CPixelFormat(), title);
  } catch (const std::exception& error) {
    Trace("** WARNING: display not opened: %s\n", error.what());
    return false;
  }
  m_bOpen = true;
  m_nWidth = width;
  m_nHeight = height;
  m_nMode = mode;
  m_sDriver = driver;
  m_nFrameIndex = 0;
  return true;
}

void CWindowDisplay::MarkClosed() {
  if (!m_bOpen) return;
  m_bOpen = false;
}
