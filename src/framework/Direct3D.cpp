/*
 * Lists the Direct3D devices and their depth formats, converts pixel formats in both directions,
 * and creates the window's z-buffer, device and viewport. CDirect3D::Initialize gets the interface
 * from DDInterface, CDirect3D::Device selects a record, and the CDirectDrawWindow methods build on
 * that choice through the global interfaces. A failed call is raised through RaiseDirectDrawError.
 */
#include "framework/Direct3D.h"

#include "framework/DXErrors.h"
#include "framework/Exceptions.h"
#include "framework/Window.h"
#include "platform/DirectXErrors.h"

namespace Vexagen {

// Never destroyed, like the DirectDraw interfaces: released during exit by static objects.
std::shared_ptr<platform::Direct3D>& D3DInterface = *new std::shared_ptr<platform::Direct3D>;
// Not owned: CDirect3D::Device stores the address of the caller's record, which has to stay alive
// while it is current. A record inside Direct3DDevices is destroyed when Initialize clears that
// list.
Direct3DDeviceInfo* CurrentDirect3DDevice = nullptr;
platform::DevicePtr& D3DDeviceInterface = *new platform::DevicePtr;
platform::ViewportPtr& D3DViewportInterface = *new platform::ViewportPtr;
platform::D3DViewport2 ViewportDesc;

namespace {

CDirectXListsUser listsUser;

// The clip volume runs from -1 to 1 in x and y and from 0 to 1 in z. dvClipY is the top edge, so y
// points up; in a 640 by 480 viewport, clip point (0, 0) falls at pixel (320, 240).
platform::D3DViewport2 MakeViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  platform::D3DViewport2 v;
  v.dwSize = sizeof(platform::D3DViewport2);
  v.dwX = x;
  v.dwY = y;
  v.dwWidth = width;
  v.dwHeight = height;
  v.dvClipX = -1.0f;
  v.dvClipY = 1.0f;
  v.dvClipWidth = 2.0f;
  v.dvClipHeight = 2.0f;
  v.dvMinZ = 0.0f;
  v.dvMaxZ = 1.0f;
  return v;
}

}  // namespace

// Tests each flag on its own, so a format with several flags gets the fields of each. The depth
// mask travels in alphaMask and the stencil mask in redMask; FromDDPixelFormat uses the same
// convention.
platform::DDPixelFormat ToDDPixelFormat(const CPixelFormat& f) {
  using namespace platform;
  DDPixelFormat p;
  if (f.flags & PF_FOURCC) {
    p.dwFlags |= DDPF_FOURCC;
    p.dwFourCC = f.fourCC;
  }
  if (f.flags & PF_RGB) {
    p.dwFlags |= DDPF_RGB;
    p.dwRGBBitCount = f.bitsPerPixel;
    p.dwRBitMask = f.redMask;
    p.dwGBitMask = f.greenMask;
    p.dwBBitMask = f.blueMask;
  }
  if (f.flags & PF_LUMINANCE) {
    p.dwFlags |= DDPF_LUMINANCE;
    p.LuminanceBitCount() = f.bitsPerPixel;
    p.LuminanceBitMask() = f.blueMask;
  }
  if (f.flags & PF_ALPHA) {
    p.dwFlags |= DDPF_ALPHAPIXELS;
    p.dwRGBAlphaBitMask = f.alphaMask;
  }
  if (f.flags & PF_DEPTH) {
    p.dwFlags |= DDPF_ZBUFFER;
    p.ZBitMask() = f.alphaMask;
    p.ZBufferBitDepth() = uint32_t(CountMaskBits(f.alphaMask));
  }
  if (f.flags & PF_STENCIL) {
    p.dwFlags |= DDPF_STENCILBUFFER;
    p.StencilBitMask() = f.redMask;
    p.StencilBitDepth() = uint32_t(CountMaskBits(f.redMask));
  }
  if (f.flags & PF_PALETTED) {
    // Palette formats carry the RGB flag as well. A size other than 1, 2, 4 or 8 gets no palette
    // flag.
    p.dwFlags |= DDPF_RGB;
    switch (f.bitsPerPixel) {
      case 1:
        p.dwFlags |= DDPF_PALETTEINDEXED1;
        break;
      case 2:
        p.dwFlags |= DDPF_PALETTEINDEXED2;
        break;
      case 4:
        p.dwFlags |= DDPF_PALETTEINDEXED4;
        break;
      case 8:
        p.dwFlags |= DDPF_PALETTEINDEXED8;
        break;
      default:
        break;
    }
    p.dwRGBBitCount = f.bitsPerPixel;
  }
  return p;
}

CPixelFormat FromDDPixelFormat(const platform::DDPixelFormat& p) {
  using namespace platform;
  CPixelFormat f;
  f.bitsPerPixel = p.dwRGBBitCount;
  if (p.dwFlags & DDPF_FOURCC) {
    f.fourCC = p.dwFourCC;
    f.flags |= PF_FOURCC;
  }
  constexpr uint32_t kIndexed = DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 |
                                DDPF_PALETTEINDEXEDTO8 | DDPF_PALETTEINDEXED8;
  // Has to come before the RGB test: a palette format also carries DDPF_RGB and would otherwise be
  // marked PF_RGB too.
  if (p.dwFlags & kIndexed) {
    f.flags |= PF_PALETTED;
    return f;
  }
  if (p.dwFlags & DDPF_RGB) {
    f.flags |= PF_RGB;
    f.redMask = p.dwRBitMask;
    f.greenMask = p.dwGBitMask;
    f.blueMask = p.dwBBitMask;
  }
  if (p.dwFlags & DDPF_LUMINANCE) {
    f.flags |= PF_LUMINANCE;
    f.blueMask = p.LuminanceBitMask();
  }
  if (p.dwFlags & DDPF_BUMPDUDV) f.flags |= PF_BUMP;
  if (p.dwFlags & DDPF_BUMPLUMINANCE) f.flags |= PF_BUMP | PF_LUMINANCE;
  if (p.dwFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) {
    f.flags |= PF_ALPHA;
    f.alphaMask = p.dwRGBAlphaBitMask;
  }
  if (p.dwFlags & DDPF_STENCILBUFFER) {
    f.flags |= PF_STENCIL;
    f.redMask = p.StencilBitMask();
  }
  // Alpha and depth share alphaMask, so when both flags are set the depth mask, written later,
  // remains.
  if (p.dwFlags & DDPF_ZBUFFER) {
    f.flags |= PF_DEPTH;
    f.alphaMask = p.ZBitMask();
  }
  if (p.dwFlags & DDPF_ZPIXELS) {
    f.flags |= PF_DEPTH;
    // 2^bits - 1 in 64 bits: a 32-bit depth gives all ones instead of an undefined shift.
    uint64_t bits = p.dwRGBBitCount < 32 ? p.dwRGBBitCount : 32;
    // A count of 16 gives 0xFFFF; counts above 32 are treated as 32.
    f.alphaMask = uint32_t((uint64_t(1) << bits) - 1);
  }
  return f;
}

// ---------------------------------------------------------------------------------------------

void CDirect3D::Initialize() {
  // A null DDInterface becomes an error code, so it is raised like a failed query. The old device
  // list is cleared only after success.
  int32_t result =
      DDInterface ? DDInterface->QueryDirect3D(D3DInterface) : platform::DDERR_NOTINITIALIZED;
  if (result != platform::DD_OK) RaiseDirectDrawError("CDirect3D::Initialize", result);
  Direct3DDevices->clear();
  D3DInterface->EnumDevices([](const platform::D3DDeviceEnumeration& e) {
    // The pointers are checked before they are dereferenced. An entry that lacks one, or the null
    // device, adds no record.
    if (!e.guid || !e.hardware || !e.emulation || *e.guid == platform::IID_IDirect3DNullDevice)
      return false;
    Direct3DDeviceInfo info;
    info.guid = *e.guid;
    info.description = e.description;
    info.name = e.name;
    info.hardware = *e.hardware;
    info.emulation = *e.emulation;
    Direct3DDevices->push_back(info);
    return true;
  });
}

void CDirect3D::Device(Direct3DDeviceInfo& record) {
  CurrentDirect3DDevice = &record;
  EnumZBufferFormats();
}

void CDirect3D::EnumZBufferFormats() {
  // Cleared before the early return, so without a usable device the list is empty instead of
  // keeping the previous device's formats.
  ZBufferFormats->clear();
  if (!D3DInterface || !CurrentDirect3DDevice || !CurrentDirect3DDevice->guid) return;
  D3DInterface->EnumZBufferFormats(*CurrentDirect3DDevice->guid,
                                   [](const platform::DDPixelFormat& format) {
                                     ZBufferFormats->push_back(FromDDPixelFormat(format));
                                     return true;
                                   });
}

void CDirect3D::ReleaseDevice() { D3DDeviceInterface.reset(); }

// Gives up this handle's share of the interface. The device and the viewport have their own
// release methods, and the enumerated lists stay filled.
void CDirect3D::Release() {
  D3DInterface.reset();
  CurrentDirect3DDevice = nullptr;
}

void CDirect3DViewport::Release() { D3DViewportInterface.reset(); }

void CDirect3DViewport::Viewport(const CRect& r) {
  // Right and bottom are inclusive, hence the + 1: left 0 and right 639 give width 640.
  // ViewportDesc keeps the new values even when the call below fails.
  ViewportDesc = MakeViewport(uint32_t(r.left), uint32_t(r.top), uint32_t(r.right - r.left + 1),
                              uint32_t(r.bottom - r.top + 1));
  int32_t result = D3DViewportInterface ? D3DViewportInterface->SetViewport2(ViewportDesc)
                                        : platform::D3DERR_NOCURRENTVIEWPORT;
  if (result != platform::DD_OK) RaiseDirectDrawError("CDirect3DViewport::Viewport", result);
}

// ---------------------------------------------------------------------------------------------
// The window's 3D objects, made by CDirectDrawWindow::Open in this order.

void CDirectDrawWindow::CreateZBuffer(int width, int height, const CPixelFormat& format) {
  using namespace platform;
  constexpr const char* kContext = "CDirectDrawWindow::CreateZBuffer";
  // No selected device, or a format without depth or stencil, means no z-buffer and no error.
  if (!CurrentDirect3DDevice || !(format.flags & (PF_DEPTH | PF_STENCIL))) return;
  bool hardware = CurrentDirect3DDevice->IsHardware();
  const D3DDeviceDesc& desc =
      hardware ? CurrentDirect3DDevice->hardware : CurrentDirect3DDevice->emulation;
  // Such a device removes hidden surfaces without a z-buffer, so none is made.
  if (desc.dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_ZBUFFERLESSHSR) return;
  DDSurfaceDesc z;
  z.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  z.dwWidth = uint32_t(width);
  z.dwHeight = uint32_t(height);
  z.ddpfPixelFormat = ToDDPixelFormat(format);
  // The buffer's memory follows the device: video memory for hardware, system memory for
  // emulation.
  z.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | (hardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
  int32_t result =
      DDInterface ? DDInterface->CreateSurface(z, ZSurfaceInterface) : DDERR_NOTINITIALIZED;
  if (result != DD_OK) RaiseDirectDrawError(kContext, result);
  // The back surface is the render target that CreateD3DDevice passes to CreateDevice, so the
  // buffer has to be attached before that call.
  result = BackSurfaceInterface ? BackSurfaceInterface->AddAttachedSurface(ZSurfaceInterface)
                                : DDERR_NOTINITIALIZED;
  if (result != DD_OK) RaiseDirectDrawError(kContext, result);
  ZBuffer.Initialize(ZSurfaceInterface);
}

void CDirectDrawWindow::CreateD3DDevice() {
  constexpr const char* kContext = "CDirectDrawWindow::CreateD3DDevice";
  // Starts as an error, so a missing interface, device record or GUID raises instead of being
  // skipped.
  int32_t result = platform::DDERR_NOTINITIALIZED;
  if (D3DInterface && CurrentDirect3DDevice && CurrentDirect3DDevice->guid)
    result = D3DInterface->CreateDevice(*CurrentDirect3DDevice->guid, BackSurfaceInterface,
                                        D3DDeviceInterface);
  if (result != platform::DD_OK) RaiseDirectDrawError(kContext, result);
  TextureFormats->clear();
  D3DDeviceInterface->EnumTextureFormats([](const platform::DDPixelFormat& format) {
    TextureFormats->push_back(FromDDPixelFormat(format));
    return true;
  });
}

void CDirectDrawWindow::CreateViewport(int width, int height) {
  constexpr const char* kContext = "CDirectDrawWindow::CreateViewport";
  ViewportDesc = MakeViewport(0, 0, uint32_t(width), uint32_t(height));
  int32_t result = D3DInterface ? D3DInterface->CreateViewport(D3DViewportInterface)
                                : platform::DDERR_NOTINITIALIZED;
  if (result != platform::DD_OK) RaiseDirectDrawError(kContext, result);
  // The viewport has to belong to the device before it can be made current. A null device raises
  // here, which is why the next call uses the pointer unchecked.
  result = D3DDeviceInterface ? D3DDeviceInterface->AddViewport(D3DViewportInterface)
                              : platform::DDERR_NOTINITIALIZED;
  if (result != platform::DD_OK) RaiseDirectDrawError(kContext, result);
  result = D3DDeviceInterface->SetCurrentViewport(D3DViewportInterface);
  if (result != platform::DD_OK) RaiseDirectDrawError(kContext, result);
  // Hands over the full-window size set at the top; CDirect3DViewport::Viewport later changes it
  // through the same call.
  result = D3DViewportInterface->SetViewport2(ViewportDesc);
  if (result != platform::DD_OK) RaiseDirectDrawError(kContext, result);
}

}  // namespace Vexagen
