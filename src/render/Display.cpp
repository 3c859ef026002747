#include "render/Display.h"

#include <exception>
#include <list>
#include <ostream>

#include "common/Log.h"
#include "common/System.h"
#include "framework/DebugStream.h"
#include "framework/Direct3D.h"
#include "framework/DirectDraw.h"
#include "framework/DisplayDriver.h"
#include "image/Draw.h"
#include "platform/DirectXErrors.h"
#include "platform/device3d/D3DStates.h"

namespace {

// The DirectX lists must outlive everything this file does with them, the window included.
Vexagen::CDirectXListsUser listsUser;

// The window lives as long as the program; the lists and names are plain static objects.
Vexagen::CDirectDrawWindow TheDisplayWindow;
CNodeList TheDisplayDrivers;
CStrn TheDisplayDriverName;

constexpr const char kHalDevice[] = "Direct3D HAL";
constexpr uint32_t kZBuffer16 = 0x400;         // DDBD_16 in the z-buffer depth word
constexpr uint32_t kAlphaCompareTests = 0x7;   // NEVER, LESS, EQUAL
constexpr uint32_t kNarrowTextureWidth = 512;  // narrower maximum widths make a narrow device

// Mode flags of the display window.
constexpr int kWindowFullScreen = Vexagen::WF_FULLSCREEN;
constexpr int kWindowDirect3D = Vexagen::WF_DIRECT3D;

bool UsableHal(const Vexagen::Direct3DDeviceInfo& device) {
  return (device.hardware.dwDeviceZBufferBitDepth & kZBuffer16) &&
         (device.hardware.dpcTriCaps.dwAlphaCmpCaps & kAlphaCompareTests);
}

// The record of that driver (case ignored), or null.
CDisplayDriver* FindDisplayDriver(const char* name) {
  return static_cast<CDisplayDriver*>(
      TheDisplayDrivers.FindByName(name ? name : "", nullptr, true, true));
}

// The name to select a driver by: the listed spelling when the list knows it.
const char* SelectionName(const char* name) {
  CDisplayDriver* record = FindDisplayDriver(name);
  return record && record->GetName() ? record->GetName() : name;
}

// The device states every 3D frame starts from.
void SetDeviceDefaults(platform::IDirect3DDevice& device) {
  using namespace platform;
  device.SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1);
  device.SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  device.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  device.SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_MIRROR);
}

// Chooses the three formats from the device's texture formats; true when one of them is the
// back buffer's format.
bool ChooseTextureFormats() {
  const CPixelFormat& back = Vexagen::BackBuffer.Format();
  bool screenFound = false;
  for (const CPixelFormat& format : *Vexagen::TextureFormats) {
    if (format == back) {
      ScreenPixelFormat = format;
      screenFound = true;
      break;
    }
  }
  // Colour keys need one alpha bit; without such a format the last 4-bit one is taken.
  for (const CPixelFormat& format : *Vexagen::TextureFormats) {
    if (format.bitsPerPixel != 16) continue;
    int32_t alpha = CountMaskBits(format.alphaMask);
    if (alpha == 1) {
      KeyedTexturePixelFormat = format;
      break;
    }
    if (alpha == 4) KeyedTexturePixelFormat = format;
  }
  // The most alpha bits, never more than red bits; the last of equals wins.
  int32_t best = 1;
  for (const CPixelFormat& format : *Vexagen::TextureFormats) {
    int32_t alpha = CountMaskBits(format.alphaMask);
    if (alpha >= best && alpha <= CountMaskBits(format.redMask)) {
      AlphaTexturePixelFormat = format;
      best = alpha;
    }
  }
  return screenFound;
}

}  // namespace

Vexagen::CDirectDrawWindow& DisplayWindow = TheDisplayWindow;
CNodeList& DisplayDrivers = TheDisplayDrivers;
CStrn& DisplayDriverName = TheDisplayDriverName;
int32_t ScreenWidth = 0;
int32_t ScreenHeight = 0;
bool Fullscreen = false;
int32_t DisplayMode = 0;
uint32_t BackBufferCount = 0;
uint32_t CurrentBackBuffer = 0;
bool DisplayOpened = false;
bool NarrowTextureDevice = false;

bool EnumDisplayDrivers() {
  using namespace Vexagen;
  DisplayDrivers.DeleteAll();
  for (auto it = CDirectDraw::DriverBegin(); it != CDirectDraw::DriverEnd(); ++it) {
    bool hardware3D = false;
    try {
      CDirectDraw::Driver(*it);
      for (const Direct3DDeviceInfo& device : *Direct3DDevices) {
        if (device.name != kHalDevice) continue;
        hardware3D = UsableHal(device);
        break;
      }
    } catch (const std::exception& error) {
      // A driver that cannot be selected, or has no 3D side, can still draw in software.
      Trace("** WARNING: driver %s without Direct3D: %s\n", it->name.c_str(), error.what());
    }
    DisplayDrivers.Insert(
        new CDisplayDriver(it->name.c_str(), it->description.c_str(), hardware3D));
  }
  return DisplayDrivers.GetCount() > 0;
}

bool OpenDisplay3D(const char* driverName, int32_t width, int32_t height, bool fullscreen,
                   const char* title) {
  using namespace Vexagen;
  CDisplayDriver* record = FindDisplayDriver(driverName);
  if (!record || !record->m_bHardware3D) return false;
  try {
    if (!SelectDisplayDriver3D(record->GetName(), kHalDevice)) return false;
    DisplayWindow.Open(width, height, CPixelFormat(PFID_R5G5B5),
                       kWindowDirect3D | (fullscreen ? kWindowFullScreen : 0),
                       CPixelFormat(PFID_D16), title);
  } catch (const std::exception& error) {
    Trace("** WARNING: 3D display not opened: %s\n", error.what());
    return false;
  }
  if (!D3DDeviceInterface) return false;
  SetDeviceDefaults(*D3DDeviceInterface);
  return ChooseTextureFormats();
}

bool OpenDisplaySoft(const char* driverName, int32_t width, int32_t height, bool fullscreen,
                     const char* title) {
  using namespace Vexagen;
  try {
    if (!SelectDisplayDriver(SelectionName(driverName))) return false;
    DisplayWindow.Open(width, height, CPixelFormat(PFID_R5G5B5), fullscreen ? kWindowFullScreen : 0,
                       CPixelFormat(), title);
  } catch (const std::exception& error) {
    Trace("** WARNING: display not opened: %s\n", error.what());
    return false;
  }
  SoftwareRendering = true;
  NarrowTextureDevice = true;
  ScreenPixelFormat = BackBuffer.Format();
  return true;
}

bool OpenDisplay(const char* driverName, int32_t width, int32_t height, bool fullscreen,
                 const char* title, int32_t mode) {
  using namespace Vexagen;
  DisplayDriverName = driverName;
  DisplayMode = mode;
  if (mode == DISPLAY_MODE_SOFT) {
    if (!OpenDisplaySoft(driverName, width, height, fullscreen, title)) return false;
  } else if (OpenDisplay3D(driverName, width, height, fullscreen, title)) {
    if (mode == DISPLAY_MODE_3D_NARROW) {
      NarrowTextureDevice = true;
    } else if (const Direct3DDeviceInfo* device = CDirect3D::CurrentDevice();
               device && device->hardware.dwFlags) {
      NarrowTextureDevice = device->hardware.dwMaxTextureWidth < kNarrowTextureWidth;
    }
    SoftwareRendering = mode == DISPLAY_MODE_3D_SOFT;
  } else if (!OpenDisplaySoft(driverName, width, height, fullscreen, title)) {
    return false;
  }
  ScreenWidth = width;
  ScreenHeight = height;
  Fullscreen = fullscreen;

  platform::DDSurfaceDesc desc;
  desc.dwFlags = platform::DDSD_BACKBUFFERCOUNT;
  if (PrimarySurfaceInterface) PrimarySurfaceInterface->GetSurfaceDesc(desc);
  DebugStream << "BackBufferCount " << desc.dwBackBufferCount << "\n" << std::flush;
  CurrentBackBuffer = 0;
  // A windowed display reports no back buffer but draws into one: counting it keeps the index
  // arithmetic defined.
  BackBufferCount = desc.dwBackBufferCount ? desc.dwBackBufferCount : 1;

  HideMouseCursor();
  for (int i = 0; i < 3; ++i) {
    ClearDisplay(0);
    FlipDisplay();
  }
  DisplayOpened = true;
  return true;
}

void PrepareDisplayReopen() {
  if (!DisplayOpened) return;
  VX_ASSERT_MSG(DisplayExists(), "PrepareDisplayReopen : no display");
  DisplayOpened = false;
}

bool DisplayExists() { return Vexagen::PrimarySurfaceInterface != nullptr; }

platform::DeviceContext* GetDisplayDC() {
  VX_ASSERT_MSG(DisplayExists(), "GetDisplayDC : no display");
  return GetSurfaceDC();
}

void ReleaseDisplayDC(platform::DeviceContext* dc) {
  VX_ASSERT_MSG(DisplayExists(), "ReleaseDisplayDC : no display");
  ReleaseSurfaceDC(dc);
}

bool FlipToGDI() {
  if (!DisplayExists() || !Vexagen::DDInterface) return false;
  return Vexagen::DDInterface->FlipToGDISurface() == platform::DD_OK;
}

void FlipDisplay() {
  VX_ASSERT_MSG(DisplayExists(), "FlipDisplay : no display");
  CurrentBackBuffer = BackBufferCount ? (CurrentBackBuffer + 1) % BackBufferCount : 0;
  DisplayWindow.Flip();
}

void ClearDisplay(uint32_t colour) {
  VX_ASSERT_MSG(DisplayExists(), "ClearDisplay : no display");
  ClearImage(Vexagen::BackBuffer, colour);
}

void ResetDisplayGlobals() {
  DisplayWindow.ReleaseSurfaces();
  DisplayWindow.DestroyWindow();
  DisplayWindow.m_bOpened = DisplayWindow.m_bActive = DisplayWindow.m_bMinimized = false;
  DisplayWindow.m_nFlags = 0;
  DisplayDrivers.DeleteAll();
  DisplayDriverName = "";
  ScreenWidth = ScreenHeight = 0;
  Fullscreen = false;
  DisplayMode = 0;
  BackBufferCount = CurrentBackBuffer = 0;
  DisplayOpened = false;
  SoftwareRendering = false;
  NarrowTextureDevice = false;
  ScreenPixelFormat = KeyedTexturePixelFormat = AlphaTexturePixelFormat = CPixelFormat();
}
