#pragma once
// The DirectDraw state of the program: the driver list and the selected driver with its display
// modes, the window's surfaces, and the image classes over surfaces and palettes. The 3D side
// (devices, z-buffer formats, texture formats) is in framework/Direct3D.h.
#include <cstdint>
#include <list>
#include <optional>
#include <string>

#include "image/Image.h"
#include "image/PixelFormat.h"
#include "platform/display/Direct3D.h"
#include "platform/display/DirectDraw.h"

namespace Vexagen {

struct DirectDrawDriverInfo {
  std::optional<platform::Guid> guid;  // none for the primary display driver
  std::string description;
  std::string name;
  platform::DDCaps hardwareCaps;
  platform::DDCaps emulationCaps;
};

struct DisplayModeInfo {
  int width = 0;
  int height = 0;
  CPixelFormat format;
};

struct Direct3DDeviceInfo {
  std::optional<platform::Guid> guid;
  std::string description;
  std::string name;
  platform::D3DDeviceDesc hardware;
  platform::D3DDeviceDesc emulation;
  // A hardware device has a valid hardware description.
  bool IsHardware() const { return hardware.dwFlags != 0; }
  // The description the placement and the renderer read: hardware when valid, else emulation.
  const platform::D3DDeviceDesc& Description() const { return IsHardware() ? hardware : emulation; }
};

using DirectDrawDriverList = std::list<DirectDrawDriverInfo>;
using DisplayModeList = std::list<DisplayModeInfo>;
using Direct3DDeviceList = std::list<Direct3DDeviceInfo>;
using PixelFormatList = std::list<CPixelFormat>;

// The five lists of the DirectX side, created together by their first user and destroyed with
// the last (null outside that span).
extern DirectDrawDriverList* DirectDrawDrivers;
extern DisplayModeList* DisplayModes;
extern Direct3DDeviceList* Direct3DDevices;
extern PixelFormatList* ZBufferFormats;
extern PixelFormatList* TextureFormats;
void AcquireDirectXLists();
void ReleaseDirectXLists();
// A file that uses the lists holds one of these as a static object.
struct CDirectXListsUser {
  CDirectXListsUser() { AcquireDirectXLists(); }
  ~CDirectXListsUser() { ReleaseDirectXLists(); }
  CDirectXListsUser(const CDirectXListsUser&) = delete;
  CDirectXListsUser& operator=(const CDirectXListsUser&) = delete;
};

extern platform::DirectDrawPtr& DDInterface;
extern DirectDrawDriverInfo* CurrentDirectDrawDriver;
extern platform::SurfacePtr& PrimarySurfaceInterface;
extern platform::SurfacePtr& BackSurfaceInterface;
extern platform::SurfacePtr& ZSurfaceInterface;

class CDirectDraw {
 public:
  // Enumerates the drivers on the first call of the process, then gives the first position.
  static DirectDrawDriverList::iterator DriverBegin();
  static DirectDrawDriverList::iterator DriverEnd();
  // Releases what the previous driver made, selects this one and lists its display modes.
  static void Driver(DirectDrawDriverInfo& record);
  static DirectDrawDriverInfo* CurrentDriver() { return CurrentDirectDrawDriver; }
  static void Release();
  // Forgets the enumeration, so the next DriverBegin enumerates again (a new machine: tests).
  static void ForgetDrivers();
};

// Releases everything made on the selected driver: viewport, 3D device, the window's surfaces,
// the 3D interface with the chosen device, the driver.
void ReleaseDirectX();

class CDirectDrawPalette : public CImage {
 public:
  CDirectDrawPalette() = default;
  ~CDirectDrawPalette() override { Release(); }
  // n entries of x8b8g8r8 (contents not set); n of 2, 4, 16 or 256 also makes the palette object,
  // 0 makes none, any other n raises with n as the code.
  void Initialize(uint32_t n);
  void Release();
  using CImage::Lock;
  void Lock(uint32_t) override {}
  // Writes every entry to the palette object.
  void Unlock() override;
  const platform::PalettePtr& Interface() const { return m_interface; }

 private:
  uint32_t* m_entries = nullptr;
  platform::PalettePtr m_interface;
};

// Image flags of a surface.
enum : uint32_t {
  DDS_TEXTURE = 0x1,
  DDS_SYSTEMMEMORY = 0x2,
  DDS_VIDEOMEMORY = 0x4,
  DDS_AGPMEMORY = 0x8,
  DDS_MANAGED = 0x10,
  DDS_STATIC = 0x20,
  DDS_DYNAMIC = 0x40,
  DDS_ZBUFFER = 0x80,  // for a texture: the opaque hint
  DDS_STAGE_MASK = 0x700,
  DDS_MIPCHAIN = 0x100000,
  DDS_LOCKCOPY = 0x1000000,
  DDS_OWNER = 0x40000000,
};

class CDirectDrawSurface : public CImage {
 public:
  CDirectDrawSurface() = default;
  ~CDirectDrawSurface() override { Release(); }

  // Creates a surface of its own.
  void Initialize(uint32_t width, uint32_t height, const CPixelFormat& format, uint32_t flags);
  // Wraps an existing surface without owning it.
  void Initialize(const platform::SurfacePtr& surface);
  void Release();
  using CImage::Lock;
  void Lock(uint32_t level) override;
  void Unlock() override;
  platform::DeviceContext* GetDC();
  void ReleaseDC(platform::DeviceContext* dc);

  const platform::SurfacePtr& Surface() const { return m_surface; }
  const platform::TexturePtr& Texture() const { return m_texture; }
  CDirectDrawPalette& Palette() { return m_palette; }
  int LockedLevel() const { return m_lockedLevel; }

 private:
  platform::SurfacePtr m_surface;
  platform::SurfacePtr m_copy;
  platform::SurfacePtr m_lockedSurface;
  uint32_t m_savedWidth = 0;
  uint32_t m_savedHeight = 0;
  bool m_sizeSaved = false;
  int m_lockedLevel = 0;
  CDirectDrawPalette m_palette;
  platform::TexturePtr m_texture;
};

// The back buffer everything is drawn into, and the z-buffer when there is one. They never own
// their surfaces.
extern CDirectDrawSurface& BackBuffer;
extern CDirectDrawSurface& ZBuffer;

// Fills a whole surface with a colour: through the image fill when it is locked, else with a
// colour blit.
void Clear(CDirectDrawSurface& surface, const CColor32& colour);

}  // namespace Vexagen
