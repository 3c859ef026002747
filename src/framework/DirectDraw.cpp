/*
 * Selects a DirectDraw driver, records what it offers and wraps its surfaces and palettes as
 * images that can be locked. DriverBegin fills the driver list once; Driver then tears down what
 * the previous choice made, creates the version-4 interface, lists the display modes and hands
 * over to the 3D side. Surfaces and palettes are created through the shared DDInterface, so a
 * driver has to be selected first. Locking a surface lends its memory, size and pitch to the image
 * fields until Unlock. The lists live as long as they have a counted user, and the last one to go
 * releases DirectX with them.
 */
#include "framework/DirectDraw.h"

#include <algorithm>

#include "common/System.h"
#include "framework/DXErrors.h"
#include "framework/Direct3D.h"
#include "framework/Exceptions.h"
#include "framework/Window.h"
#include "image/Draw.h"
#include "platform/DirectXErrors.h"

namespace Vexagen {

// Pointers and counters only: constant-initialized, so usable from any static constructor.
DirectDrawDriverList* DirectDrawDrivers = nullptr;
DisplayModeList* DisplayModes = nullptr;
Direct3DDeviceList* Direct3DDevices = nullptr;
PixelFormatList* ZBufferFormats = nullptr;
PixelFormatList* TextureFormats = nullptr;

// The interfaces and the two surfaces are never destroyed: static objects (the window, the last
// user of the lists) release DirectX during exit, in an order no file controls.
platform::DirectDrawPtr& DDInterface = *new platform::DirectDrawPtr;
// Points at the record given to CDirectDraw::Driver, not at a copy, so it has to be cleared
// whenever the driver list is emptied or deleted.
DirectDrawDriverInfo* CurrentDirectDrawDriver = nullptr;
platform::SurfacePtr& PrimarySurfaceInterface = *new platform::SurfacePtr;
platform::SurfacePtr& BackSurfaceInterface = *new platform::SurfacePtr;
platform::SurfacePtr& ZSurfaceInterface = *new platform::SurfacePtr;
CDirectDrawSurface& BackBuffer = *new CDirectDrawSurface;
CDirectDrawSurface& ZBuffer = *new CDirectDrawSurface;

// The common library's text helpers draw on the back buffer.
[[maybe_unused]] const bool surfaceDCSourceInstalled =
    (SetSurfaceDCSource([] { return BackBuffer.Surface().get(); }), true);

namespace {

// The lists are created when this goes from 0 to 1 and destroyed when it returns to 0.
int listUsers = 0;
// Set even when the enumeration finds nothing, so an empty driver list is not a reason to
// enumerate again.
bool driversEnumerated = false;

CDirectXListsUser drawListsUser;

// The row step in pixels of a surface whose rows are `bytes` apart. A step that is not a whole
// number of pixels cannot be described by the image's pitch: such a surface is refused rather
// than drawn with shifted rows.
bool PitchInPixels(int32_t bytes, uint32_t bitsPerPixel, int32_t& pixels) {
  // Formats without a bit count are refused here, which also avoids a division by zero.
  if (bitsPerPixel == 0) return false;
  // Widened to 64 bits so that the product cannot overflow. At 24 bits per pixel, 1284 bytes are
  // 10272 bits and give 428 pixels; 1282 bytes leave a remainder of 8 bits and are refused.
  int64_t bits = int64_t(bytes) * 8;
  if (bits % bitsPerPixel != 0) return false;
  pixels = int32_t(bits / int64_t(bitsPerPixel));
  return true;
}

// Compares the format with those built from five consecutive ids. Initialize creates a matching
// surface as a texture even without DDS_TEXTURE.
bool IsBlockCompressed(const CPixelFormat& format) {
  for (uint32_t id = 177; id <= 181; ++id)
    if (format == CPixelFormat(id)) return true;
  return false;
}

// Goes down a texture's mip chain to `level`.
platform::SurfacePtr MipLevel(const platform::SurfacePtr& top, uint32_t level,
                              const char* context) {
  // Level 0 returns the top surface itself. Each further level is the mipmap attached to the one
  // before, and a step that fails raises with the caller's context.
  platform::SurfacePtr surface = top;
  for (uint32_t i = 0; i < level; ++i) {
    platform::SurfacePtr next;
    int32_t result = surface->GetAttachedSurface(
        {platform::DDSCAPS_TEXTURE | platform::DDSCAPS_MIPMAP, 0}, next);
    if (result != platform::DD_OK) RaiseDirectDrawError(context, result);
    surface = next;
  }
  return surface;
}

}  // namespace

void AcquireDirectXLists() {
  if (listUsers++ == 0) {
    DirectDrawDrivers = new DirectDrawDriverList;
    DisplayModes = new DisplayModeList;
    Direct3DDevices = new Direct3DDeviceList;
    ZBufferFormats = new PixelFormatList;
    TextureFormats = new PixelFormatList;
  }
}

// A release without a matching acquire is ignored. The last one releases DirectX while the lists
// and their records still exist, and only then deletes them. Clearing the pointers and the flag
// lets a later user start afresh.
void ReleaseDirectXLists() {
  if (listUsers <= 0 || --listUsers > 0) return;
  ReleaseDirectX();
  delete DirectDrawDrivers;
  delete DisplayModes;
  delete Direct3DDevices;
  delete ZBufferFormats;
  delete TextureFormats;
  DirectDrawDrivers = nullptr;
  DisplayModes = nullptr;
  Direct3DDevices = nullptr;
  ZBufferFormats = nullptr;
  TextureFormats = nullptr;
  CurrentDirectDrawDriver = nullptr;
  driversEnumerated = false;
}

// ---------------------------------------------------------------------------------------------

DirectDrawDriverList::iterator CDirectDraw::DriverBegin() {
  if (!driversEnumerated) {
    driversEnumerated = true;
    DirectDrawDrivers->clear();
    platform::DirectDrawEnumerateEx(
        [](const platform::DriverEnumeration& e) {
          // This object and the version-4 one serve only to read the capabilities and are dropped
          // when the callback returns. Returning true keeps the enumeration going past a driver
          // that failed.
          platform::DirectDrawPtr first;
          if (platform::DirectDrawCreate(e.guid, first) != platform::DD_OK) return true;
          // A driver without the version-4 interface is skipped like one that cannot be made.
          platform::DirectDrawPtr draw;
          if (first->QueryDirectDraw4(draw) != platform::DD_OK) return true;
          DirectDrawDriverInfo info;
          if (e.guid) info.guid = *e.guid;
          info.description = e.description;
          info.name = e.name;
          draw->GetCaps(&info.hardwareCaps, &info.emulationCaps);
          DirectDrawDrivers->push_back(info);
          return true;
        },
        platform::DDENUM_ATTACHEDSECONDARYDEVICES | platform::DDENUM_DETACHEDSECONDARYDEVICES |
            platform::DDENUM_NONDISPLAYDEVICES);
  }
  return DirectDrawDrivers->begin();
}

DirectDrawDriverList::iterator CDirectDraw::DriverEnd() { return DirectDrawDrivers->end(); }

// Keeps the address of the record, so it must stay in place while the driver is selected; an
// element of the driver list does.
void CDirectDraw::Driver(DirectDrawDriverInfo& record) {
  {
    // The extra user keeps the count above zero during the release, so the lists, and the record
    // if it is in one, cannot be destroyed half way.
    CDirectXListsUser hold;
    ReleaseDirectX();
  }
  CurrentDirectDrawDriver = &record;
  platform::DirectDrawPtr first;
  // A record without a guid passes null, which asks for the primary display driver.
  int32_t result = platform::DirectDrawCreate(record.guid ? &*record.guid : nullptr, first);
  if (result != platform::DD_OK) RaiseDirectDrawError("CDirectDraw::Driver", result);
  result = first->QueryDirectDraw4(DDInterface);
  if (result != platform::DD_OK) RaiseDirectDrawError("CDirectDraw::Driver", result);
  first.reset();
  // Emptied first so that modes of the previous driver do not stay in the list.
  DisplayModes->clear();
  DDInterface->EnumDisplayModes(
      platform::DDEDM_REFRESHRATES | platform::DDEDM_STANDARDVGAMODES,
      [](const platform::DDSurfaceDesc& desc) {
        DisplayModes->push_back(
            {int(desc.dwWidth), int(desc.dwHeight), FromDDPixelFormat(desc.ddpfPixelFormat)});
        return true;
      });
  CDirect3D::Initialize();
}

// Drops the interface only; the lists and the current driver's record are left as they are.
void CDirectDraw::Release() { DDInterface.reset(); }

// Clearing the list destroys its records, so record pointers and iterators obtained earlier are no
// longer valid. The lists may not exist yet, hence the null checks.
void CDirectDraw::ForgetDrivers() {
  ReleaseDirectX();
  CurrentDirectDrawDriver = nullptr;
  if (DirectDrawDrivers) DirectDrawDrivers->clear();
  if (DisplayModes) DisplayModes->clear();
  if (Direct3DDevices) Direct3DDevices->clear();
  if (ZBufferFormats) ZBufferFormats->clear();
  if (TextureFormats) TextureFormats->clear();
  driversEnumerated = false;
}

// Goes from the dependent objects down to the driver interface they were made from, which is
// therefore dropped last. The window may be null, for example when no window was created.
void ReleaseDirectX() {
  CDirect3DViewport::Release();
  CDirect3D::ReleaseDevice();
  if (TheWindow) TheWindow->ReleaseSurfaces();
  CDirect3D::Release();
  CDirectDraw::Release();
}

// ---------------------------------------------------------------------------------------------

void CDirectDrawPalette::Initialize(uint32_t n) {
  Release();
  // The palette is an image one row high, so m_width is also the number of entries.
  Setup(n, 1, CPixelFormat(PFID_X8B8G8R8), 0, 0, 1);
  // At least one entry is allocated, so m_pixels is valid even for n of 0. The empty parentheses
  // set the entries to zero.
  m_entries = new uint32_t[n ? n : 1]();
  m_pixels = reinterpret_cast<uint8_t*>(m_entries);
  uint32_t caps;
  switch (n) {
    case 0:
      return;
    case 2:
      caps = platform::DDPCAPS_1BIT;
      break;
    case 4:
      caps = platform::DDPCAPS_2BIT;
      break;
    case 16:
      caps = platform::DDPCAPS_4BIT;
      break;
    case 256:
      // ALLOW256 makes all 256 entries definable; without it DirectDraw keeps the first and last
      // for itself.
      caps = platform::DDPCAPS_8BIT | platform::DDPCAPS_ALLOW256;
      break;
    default:
      RaiseDirectDrawError("CDirectDrawPalette::Initialize", int32_t(n));
  }
  // Checked after the switch, so a palette of 0 entries can be set up without a driver.
  if (!DDInterface)
    RaiseDirectDrawError("CDirectDrawPalette::Initialize", platform::DDERR_NOTINITIALIZED);
  int32_t result = DDInterface->CreatePalette(caps, m_entries, m_interface);
  if (result != platform::DD_OK) RaiseDirectDrawError("CDirectDrawPalette::Initialize", result);
}

void CDirectDrawPalette::Unlock() {
  // Does nothing when there is no palette object, as after Initialize(0).
  if (m_interface && m_entries) m_interface->SetEntries(0, 0, m_width, m_entries);
}

void CDirectDrawPalette::Release() {
  delete[] m_entries;
  m_entries = nullptr;
  m_interface.reset();
  m_width = m_height = 0;
  Reset();
}

// ---------------------------------------------------------------------------------------------

void CDirectDrawSurface::Initialize(uint32_t width, uint32_t height, const CPixelFormat& format,
                                    uint32_t flags) {
  Release();
  // Without a driver the surface silently stays empty; Lock and GetDC raise on it later.
  if (!DDInterface) return;
  constexpr const char* kContext = "CDirectDrawSurface::Initialize";
  bool texture = (flags & DDS_TEXTURE) != 0;
  uint32_t levels = 1;
  if (texture && (flags & DDS_MIPCHAIN)) {
    levels = 0;
    // Counts halvings of the shorter side down to 1: 256 by 64 gives 64, 32, 16, 8, 4, 2, 1, so 7
    // levels. A zero side gives 0, which is raised to 1.
    for (uint32_t side = std::min(width, height); side; side >>= 1) ++levels;
    levels = std::max(levels, 1u);
  }
  using namespace platform;
  DDSurfaceDesc desc;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  desc.dwWidth = width;
  desc.dwHeight = height;
  desc.ddpfPixelFormat = ToDDPixelFormat(format);
  desc.dwMipMapCount = levels;
  // The stage sits in bits 8 to 10, so flags of 0x300 mean stage 3.
  desc.dwTextureStage = (flags & DDS_STAGE_MASK) >> 8;
  bool compressed = IsBlockCompressed(format);
  uint32_t& caps = desc.ddsCaps.dwCaps;
  uint32_t& caps2 = desc.ddsCaps.dwCaps2;
  if (!texture && !compressed) {
    caps = DDSCAPS_OFFSCREENPLAIN;
  } else {
    desc.dwFlags |= DDSD_MIPMAPCOUNT | DDSD_TEXTURESTAGE;
    caps = DDSCAPS_TEXTURE | DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    // Allocation is put off until the texture's first Load, which follows below for the same
    // uncompressed formats.
    if (!compressed) caps |= DDSCAPS_ALLOCONLOAD;
  }
  if ((flags & DDS_ZBUFFER) || (format.flags & PF_DEPTH)) caps |= DDSCAPS_ZBUFFER;
  // The first matching memory flag wins: managed, then video, AGP and system memory. A plain
  // surface with none goes to system memory.
  if (flags & DDS_MANAGED) {
    caps |= DDSCAPS_TEXTURE;
    caps2 |= DDSCAPS2_TEXTUREMANAGE;
  } else if (flags & DDS_VIDEOMEMORY) {
    caps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
  } else if (flags & DDS_AGPMEMORY) {
    caps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_NONLOCALVIDMEM;
  } else if ((flags & DDS_SYSTEMMEMORY) || !texture) {
    caps |= DDSCAPS_SYSTEMMEMORY;
  } else {
    // A texture with no memory flag goes where the chosen device can read it: AGP memory first,
    // then local video memory, else system memory. With no device chosen the capabilities count as
    // 0, which also means system memory.
    uint32_t devCaps = CurrentDirect3DDevice ? CurrentDirect3DDevice->Description().dwDevCaps : 0;
    if (devCaps & D3DDEVCAPS_TEXTURENONLOCALVIDMEM)
      caps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_NONLOCALVIDMEM;
    else if (devCaps & D3DDEVCAPS_TEXTUREVIDEOMEMORY)
      caps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    else
      caps |= DDSCAPS_SYSTEMMEMORY;
  }
  if (texture) {
    if (flags & DDS_STATIC) caps2 |= DDSCAPS2_HINTSTATIC;
    if (flags & DDS_DYNAMIC) caps2 |= DDSCAPS2_HINTDYNAMIC;
    if (flags & DDS_ZBUFFER) caps2 |= DDSCAPS2_OPAQUE;
  }

  int32_t result = DDInterface->CreateSurface(desc, m_surface);
  if (result != DD_OK) RaiseDirectDrawError(kContext, result);
  if (texture) {
    result = m_surface->QueryTexture(m_texture);
    if (result != DD_OK) RaiseDirectDrawError(kContext, result);
    if (!compressed) {
      // Loading the texture from itself makes DirectDraw allocate the memory that ALLOCONLOAD held
      // back.
      result = m_texture->Load(*m_texture);
      if (result != DD_OK) RaiseDirectDrawError(kContext, result);
    }
  }

  // The image fields are taken from what the driver really made, not from the request. A surface
  // described by a linear size has no row step, so the conversion to pixels is skipped.
  DDSurfaceDesc described;
  described.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
  result = m_surface->GetSurfaceDesc(described);
  if (result != DD_OK) RaiseDirectDrawError(kContext, result);
  int32_t pitch = described.lPitch;
  if (!(described.dwFlags & DDSD_LINEARSIZE) &&
      !PitchInPixels(described.lPitch, format.bitsPerPixel, pitch))
    RaiseDirectDrawError(kContext, DDERR_INVALIDPIXELFORMAT);
  Setup(described.dwWidth, described.dwHeight, FromDDPixelFormat(described.ddpfPixelFormat), pitch,
        (flags & 0x0FFFFFFF) | DDS_OWNER, levels);

  if (m_format.flags & PF_PALETTED) {
    // An 8-bit format gets 1 << 8 = 256 entries. The test keeps the shift below 32, where it would
    // be undefined.
    m_palette.Initialize(m_format.bitsPerPixel < 32 ? 1u << m_format.bitsPerPixel : 0u);
    result = m_surface->SetPalette(m_palette.Interface());
    if (result != DD_OK) RaiseDirectDrawError(kContext, result);
  }

  if (texture) {
    // A trial lock finds textures that cannot be locked directly. Those answering E_NOTIMPL are
    // marked so that Lock and Unlock work through a system-memory copy.
    DDSurfaceDesc probe;
    result = m_surface->Lock(nullptr, probe, DDLOCK_WAIT);
    if (result == E_NOTIMPL)
      m_flags |= DDS_LOCKCOPY;
    else if (result == DD_OK)
      m_surface->Unlock(nullptr);
  }
}

void CDirectDrawSurface::Initialize(const platform::SurfacePtr& surface) {
  Release();
  constexpr const char* kContext = "CDirectDrawSurface::Initialize";
  m_surface = surface;
  if (!surface) return;
  platform::DDSurfaceDesc described;
  described.dwFlags = platform::DDSD_CAPS | platform::DDSD_HEIGHT | platform::DDSD_WIDTH |
                      platform::DDSD_PITCH | platform::DDSD_PIXELFORMAT;
  int32_t result = surface->GetSurfaceDesc(described);
  if (result != platform::DD_OK) RaiseDirectDrawError(kContext, result);
  CPixelFormat format = FromDDPixelFormat(described.ddpfPixelFormat);
  int32_t pitch = described.lPitch;
  if (!(described.dwFlags & platform::DDSD_LINEARSIZE) &&
      !PitchInPixels(described.lPitch, format.bitsPerPixel, pitch))
    RaiseDirectDrawError(kContext, platform::DDERR_INVALIDPIXELFORMAT);
  // Flags of 0 leave out DDS_OWNER and DDS_TEXTURE, so Lock ignores its level and locks the
  // wrapped surface itself.
  Setup(described.dwWidth, described.dwHeight, format, pitch, 0, 1);
}

void CDirectDrawSurface::Release() {
  // A non-zero pitch shows that Setup has run. An open lock is ended first, while the surface, or
  // the texture that a copy must be loaded into, still exists.
  if (m_pitch != 0) {
    if (IsLocked()) {
      Unlock();
      m_flags &= IMAGE_UNLOCK_MASK;
    }
    if (m_flags & DDS_OWNER) {
      m_texture.reset();
      m_palette.Release();
      m_surface.reset();
    }
  }
  // Repeated outside the test for surfaces that do not own theirs and for an Initialize that
  // raised before Setup.
  m_surface.reset();
  m_copy.reset();
  m_lockedSurface.reset();
  m_texture.reset();
  m_sizeSaved = false;
  Reset();
}

void CDirectDrawSurface::Lock(uint32_t level) {
  using namespace platform;
  constexpr const char* kContext = "CDirectDrawSurface::Lock";
  if (!m_surface) RaiseDirectDrawError(kContext, DDERR_NOTINITIALIZED);
  DDSurfaceDesc locked;
  int32_t result;
  platform::SurfacePtr target;
  // The copy is not filled from the texture, yet Unlock loads all of it back, so the caller has to
  // write the whole level.
  if (m_flags & DDS_LOCKCOPY) {
    DDSurfaceDesc desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    // The shift is capped because 32 or more would be undefined. For 256 by 64, level 7 gives 2 by
    // 0, and the zero side becomes 1.
    uint32_t shift = std::min(level, 31u);
    desc.dwWidth = std::max(m_width >> shift, 1u);
    desc.dwHeight = std::max(m_height >> shift, 1u);
    desc.ddpfPixelFormat = ToDDPixelFormat(m_format);
    desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE;
    if (!DDInterface) RaiseDirectDrawError(kContext, DDERR_NOTINITIALIZED);
    result = DDInterface->CreateSurface(desc, m_copy);
    if (result != DD_OK) RaiseDirectDrawError(kContext, result);
    target = m_copy;
  } else {
    target = (m_flags & DDS_TEXTURE) ? MipLevel(m_surface, level, kContext) : m_surface;
    m_lockedSurface = target;
  }
  result = target->Lock(nullptr, locked, DDLOCK_WAIT);
  if (result != DD_OK) {
    // Forgotten before raising, so that a later Unlock does not try to end a lock that was never
    // made.
    m_copy.reset();
    m_lockedSurface.reset();
    RaiseDirectDrawError(kContext, result);
  }
  if (!(locked.dwFlags & DDSD_LINEARSIZE)) {
    int32_t pitch;
    if (!PitchInPixels(locked.lPitch, m_format.bitsPerPixel, pitch)) {
      target->Unlock(nullptr);
      m_copy.reset();
      m_lockedSurface.reset();
      RaiseDirectDrawError(kContext, DDERR_INVALIDPIXELFORMAT);
    }
    // Saved only once, so a second Lock before Unlock cannot replace the full size with a level's.
    // A 256 by 256 texture locked at level 2 reads as 64 by 64 until Unlock.
    if (!m_sizeSaved) {
      m_savedWidth = m_width;
      m_savedHeight = m_height;
      m_sizeSaved = true;
    }
    m_width = locked.dwWidth;
    m_height = locked.dwHeight;
    m_pitch = pitch;
  } else {
    // With a linear size the pitch field holds that size, and width and height keep their values.
    m_pitch = int32_t(locked.LinearSize());
  }
  m_lockedLevel = int(level);
  m_pixels = locked.lpSurface;
}

void CDirectDrawSurface::Unlock() {
  using namespace platform;
  constexpr const char* kContext = "CDirectDrawSurface::Unlock";
  if (m_lockedSurface) {
    // Moved out first, so the object no longer holds the lock even if the call below raises.
    platform::SurfacePtr surface = std::move(m_lockedSurface);
    m_lockedSurface.reset();
    int32_t result = surface->Unlock(nullptr);
    if (result != DD_OK) RaiseDirectDrawError(kContext, result);
  } else if (m_copy) {
    platform::SurfacePtr copy = std::move(m_copy);
    m_copy.reset();
    int32_t result = copy->Unlock(nullptr);
    if (result != DD_OK) RaiseDirectDrawError(kContext, result);
    platform::TexturePtr from, to;
    result = copy->QueryTexture(from);
    if (result != DD_OK) RaiseDirectDrawError(kContext, result);
    // m_lockedLevel still names the level given to Lock, so the copy goes back to the level it
    // stands for.
    platform::SurfacePtr level = MipLevel(m_surface, uint32_t(m_lockedLevel), kContext);
    result = level->QueryTexture(to);
    if (result != DD_OK) RaiseDirectDrawError(kContext, result);
    result = to->Load(*from);
    if (result != DD_OK) RaiseDirectDrawError(kContext, result);
  }
  if (m_sizeSaved) {
    m_width = m_savedWidth;
    m_height = m_savedHeight;
    m_sizeSaved = false;
  }
}

// The caller must hand the context back through ReleaseDC.
platform::DeviceContext* CDirectDrawSurface::GetDC() {
  if (!m_surface) RaiseDirectDrawError("CDirectDrawSurface::GetDC", platform::DDERR_NOTINITIALIZED);
  platform::DeviceContext* dc = nullptr;
  int32_t result = m_surface->GetDC(dc);
  if (result != platform::DD_OK) RaiseDirectDrawError("CDirectDrawSurface::GetDC", result);
  return dc;
}

void CDirectDrawSurface::ReleaseDC(platform::DeviceContext* dc) {
  if (!m_surface)
    RaiseDirectDrawError("CDirectDrawSurface::ReleaseDC", platform::DDERR_NOTINITIALIZED);
  int32_t result = m_surface->ReleaseDC(dc);
  if (result != platform::DD_OK) RaiseDirectDrawError("CDirectDrawSurface::ReleaseDC", result);
}

void Clear(CDirectDrawSurface& surface, const CColor32& colour) {
  // DirectDraw refuses to blit to a locked surface, so the pixels are then written through memory.
  if (surface.IsLocked()) {
    ClearImage(surface, colour);
    return;
  }
  if (!surface.Surface()) return;
  platform::DDBltFx fx;
  // A colour fill takes a raw pixel value, so the colour is packed in the surface's own format.
  // The null rectangles below mean the whole surface.
  fx.dwFillColor = PackColor(surface.Format(), colour);
  int32_t result = surface.Surface()->Blt(nullptr, nullptr, nullptr,
                                          platform::DDBLT_COLORFILL | platform::DDBLT_WAIT, &fx);
  if (result != platform::DD_OK) RaiseDirectDrawError("Clear", result);
}

}  // namespace Vexagen
