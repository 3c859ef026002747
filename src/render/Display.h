#pragma once
// The display set-up: the list of display drivers with their 3D ability, the opening of the
// display window in one of four drawing modes (Direct3D hardware device or software rasterizer),
// the choice of the texture formats, and the display globals the rest of the program reads.
// ScreenPixelFormat, KeyedTexturePixelFormat, AlphaTexturePixelFormat and SoftwareRendering are
// declared with the 16-bit pixel helpers (image/Pixel16.h) and set here.
#include <cstdint>

#include "common/Node.h"
#include "common/Strn.h"
#include "framework/Window.h"
#include "image/Pixel16.h"
#include "platform/display/DeviceContext.h"

// One DirectDraw driver: its name is the node's name.
class CDisplayDriver : public CNode {
 public:
  CDisplayDriver(const char* name, const char* description, bool hardware3D)
      : CNode(name), m_sDescription(description), m_bHardware3D(hardware3D) {}
  ~CDisplayDriver() override = default;

  CStrn m_sDescription;
  // The driver offers a "Direct3D HAL" device with a 16-bit z-buffer and an alpha test.
  bool m_bHardware3D;
};

// Drawing modes of OpenDisplay.
enum : int32_t {
  DISPLAY_MODE_3D = 0,         // hardware device; software when it cannot be opened
  DISPLAY_MODE_3D_NARROW = 1,  // the same, with textures kept below 512 pixels wide
  DISPLAY_MODE_3D_SOFT = 2,    // hardware device, but the software rasterizer draws
  DISPLAY_MODE_SOFT = 3,       // software only
};

extern Vexagen::CDirectDrawWindow& DisplayWindow;
extern CNodeList& DisplayDrivers;  // of CDisplayDriver
extern CStrn& DisplayDriverName;   // the driver of the last OpenDisplay
extern int32_t ScreenWidth;
extern int32_t ScreenHeight;
extern bool Fullscreen;
extern int32_t DisplayMode;
// Buffers of the flip chain (at least 1) and the index of the one being drawn; every flip of the
// display advances the index modulo the count.
extern uint32_t BackBufferCount;
extern uint32_t CurrentBackBuffer;
extern bool DisplayOpened;
// The 3D device cannot take textures 512 pixels wide (or is treated so).
extern bool NarrowTextureDevice;

// Rebuilds DisplayDrivers from the framework's driver list; true when it holds a driver.
bool EnumDisplayDrivers();
// Opens the display with the named driver in a drawing mode (DISPLAY_MODE_*), falling back to the
// software path when the 3D one cannot be opened; false when neither opens.
bool OpenDisplay(const char* driverName, int32_t width, int32_t height, bool fullscreen,
                 const char* title, int32_t mode);
// The two paths of OpenDisplay.
bool OpenDisplay3D(const char* driverName, int32_t width, int32_t height, bool fullscreen,
                   const char* title);
bool OpenDisplaySoft(const char* driverName, int32_t width, int32_t height, bool fullscreen,
                     const char* title);
// Before OpenDisplay is called again on an open display.
void PrepareDisplayReopen();
// The display exists once its primary surface has been made.
bool DisplayExists();
// A device context on the back buffer, and its release.
platform::DeviceContext* GetDisplayDC();
void ReleaseDisplayDC(platform::DeviceContext* dc);
// Shows the system's drawing surface (before a message box); false without a display or when
// the driver refuses.
bool FlipToGDI();
// The display's flip: the next back buffer becomes the one drawn, the current one is shown.
void FlipDisplay();
// Clears the back buffer to a colour.
void ClearDisplay(uint32_t colour);

// Tests: every display global back to its value after static initialisation, the window closed
// and its surfaces released.
void ResetDisplayGlobals();
