#pragma once
// The Direct3D side of the selected driver: its devices, the chosen one and its z-buffer
// formats, the device and the viewport the program draws through, and the conversions between
// the image module's pixel formats and the driver's pixel-format records.
#include "framework/DirectDraw.h"
#include "image/Rect.h"

namespace Vexagen {

extern std::shared_ptr<platform::Direct3D>& D3DInterface;
extern Direct3DDeviceInfo* CurrentDirect3DDevice;
extern platform::DevicePtr& D3DDeviceInterface;
extern platform::ViewportPtr& D3DViewportInterface;
extern platform::D3DViewport2 ViewportDesc;

class CDirect3D {
 public:
  // Called at the end of CDirectDraw::Driver: the 3D interface and the device list.
  static void Initialize();
  // Chooses the device and lists its z-buffer formats.
  static void Device(Direct3DDeviceInfo& record);
  static Direct3DDeviceInfo* CurrentDevice() { return CurrentDirect3DDevice; }
  static void EnumZBufferFormats();
  static void ReleaseDevice();
  static void Release();
};

class CDirect3DViewport {
 public:
  static void Release();
  // Sets the viewport to an inclusive rectangle.
  static void Viewport(const CRect& rectangle);
};

platform::DDPixelFormat ToDDPixelFormat(const CPixelFormat& format);
CPixelFormat FromDDPixelFormat(const platform::DDPixelFormat& format);

}  // namespace Vexagen
