#pragma once
// The drawing stand-in: drivers and their display modes, surfaces in memory (primary, flip
// chains, offscreen, textures with mip chains, z-buffers) with lock, blit, colour fill, palettes
// and clippers. What reaches the primary surface is presented through the display backend.
// Interfaces are shared pointers: releasing one is dropping it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/DeviceContext.h"
#include "platform/display/DisplayFaults.h"
#include "platform/display/DisplayTypes.h"

namespace platform {

class Window;
class DirectDraw;
class DirectDrawSurface;
class DirectDrawPalette;
class DirectDrawClipper;
class Direct3D;
class Direct3DTexture;
using DirectDrawPtr = std::shared_ptr<DirectDraw>;
using SurfacePtr = std::shared_ptr<DirectDrawSurface>;
using PalettePtr = std::shared_ptr<DirectDrawPalette>;
using ClipperPtr = std::shared_ptr<DirectDrawClipper>;

// ---------------------------------------------------------------------------------------------
// The machine's display hardware, as the stand-in presents it.

struct DisplayModeConfig {
  uint32_t width = 0, height = 0;
  DDPixelFormat format;
  uint32_t refreshRate = 0;
};

struct Direct3DDeviceConfig {
  std::optional<Guid> guid;  // none: the enumeration stops at this device
  bool nullDevice = false;   // the null device: the enumeration stops here
  std::string description;
  std::string name;
  std::optional<D3DDeviceDesc> hardware;  // none: the description is missing
  std::optional<D3DDeviceDesc> emulation;
  std::vector<DDPixelFormat> zBufferFormats;
  std::vector<DDPixelFormat> textureFormats;  // in enumeration order
};

struct DisplayDriverConfig {
  std::optional<Guid> guid;  // none: the primary display driver
  std::string description;
  std::string name;
  DDCaps hardware;
  DDCaps emulation;
  bool creatable = true;       // false: creating the driver fails (it is not enumerated)
  bool hasDirectDraw4 = true;  // false: the driver gives no version-4 interface
  bool hasDirect3D = true;     // false: the driver gives no 3D interface
  std::vector<DisplayModeConfig> modes;
  std::vector<Direct3DDeviceConfig> devices;
};

struct DisplayConfig {
  std::vector<DisplayDriverConfig> drivers;
  uint32_t desktopWidth = 1024, desktopHeight = 768;
  DDPixelFormat desktopFormat = R5G6B5();
  uint32_t pitchAlignment = 4;  // bytes; each row of a surface starts at a multiple of it
  int maxBackBuffers = 2;       // longer flip chains are refused (0: no flip chain at all)
  // Textures of these formats outside system memory cannot be locked (the lock answers
  // E_NOTIMPL).
  std::vector<DDPixelFormat> lockNotImplementedFormats;
  // CreateDevice answers the reference device, which draws, instead of the recording device.
  bool referenceDevice = false;
  // The threads the reference device draws with (the --threads option; tests keep 1).
  uint32_t deviceThreads = 1;
};

// The hardware of a machine: one driver named "display" (description "Primary Display Driver")
// that renders windowed, display modes 640x480, 800x600 and 1024x768 in 16 bits of the given
// format (r5g6b5 when `r5g6b5`, else r5g5b5), and, when `hal`, one 3D device "Direct3D HAL"
// with hardware description, z-buffer format d16 and 16-bit texture formats.
DisplayConfig DefaultDisplayConfig(bool r5g6b5 = true, bool hal = true);
// The description of the default 3D device.
D3DDeviceDesc DefaultHalDescription();

// Starts the display over from `config`: no driver object, no surface, no fault, the default
// screen size. Objects made before stay valid but belong to no one.
void ResetDisplaySystem(const DisplayConfig& config);
const DisplayConfig& CurrentDisplayConfig();
// Marks every surface of video memory and every primary surface lost (what a mode switch by
// another program does); their calls answer DDERR_SURFACELOST until restored.
void LoseSurfaces();
// Surfaces alive (for leak checks).
int LiveSurfaceCount();

// ---------------------------------------------------------------------------------------------
// Drivers.

struct DriverEnumeration {
  const Guid* guid;  // null for the primary driver
  std::string description;
  std::string name;
};
// Calls `callback` for each driver, in order, until it answers false.
// Answers DD_OK.
int32_t DirectDrawEnumerateEx(const std::function<bool(const DriverEnumeration&)>& callback,
                              uint32_t flags);
// Creates the driver of `guid` (null: the primary driver).
int32_t DirectDrawCreate(const Guid* guid, DirectDrawPtr& out);
int32_t DirectDrawCreateClipper(uint32_t flags, ClipperPtr& out);

class DirectDraw : public std::enable_shared_from_this<DirectDraw> {
 public:
  explicit DirectDraw(size_t driver) : m_driver(driver) {}
  // Releasing the object that holds the display exclusively gives the display back.
  ~DirectDraw();
  DirectDraw(const DirectDraw&) = delete;
  DirectDraw& operator=(const DirectDraw&) = delete;
  // The version-4 interface (the same object here).
  int32_t QueryDirectDraw4(DirectDrawPtr& out);
  int32_t GetCaps(DDCaps* hardware, DDCaps* emulation);
  int32_t EnumDisplayModes(uint32_t flags,
                           const std::function<bool(const DDSurfaceDesc&)>& callback);
  int32_t SetCooperativeLevel(Window* window, uint32_t flags);
  int32_t SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                         uint32_t refreshRate, uint32_t flags);
  int32_t RestoreDisplayMode();
  int32_t TestCooperativeLevel();
  int32_t CreateSurface(DDSurfaceDesc& desc, SurfacePtr& out);
  int32_t CreatePalette(uint32_t caps, const uint32_t* entries, PalettePtr& out);
  int32_t RestoreAllSurfaces();
  // Makes the surface the system draws its boxes on visible (a no-op for memory surfaces; it only
  // answers).
  int32_t FlipToGDISurface();
  int32_t QueryDirect3D(std::shared_ptr<Direct3D>& out);

  size_t DriverIndex() const { return m_driver; }
  uint32_t CooperativeLevel() const { return m_level; }
  Window* CooperativeWindow() const { return m_window; }

 private:
  size_t m_driver;
  uint32_t m_level = 0;
  Window* m_window = nullptr;
};

class DirectDrawSurface : public std::enable_shared_from_this<DirectDrawSurface> {
 public:
  int32_t GetSurfaceDesc(DDSurfaceDesc& desc);
  int32_t Lock(const Rect* rect, DDSurfaceDesc& desc, uint32_t flags);
  int32_t Unlock(const Rect* rect = nullptr);
  // The attached surface with these caps: the next of a flip chain, the next mip level, the
  // z-buffer. The caller gets its own reference.
  int32_t GetAttachedSurface(const DDSurfaceCaps& caps, SurfacePtr& out);
  int32_t AddAttachedSurface(const SurfacePtr& surface);
  // Copies (converting nothing: the formats must have the same size of pixel) or fills
  // (DDBLT_COLORFILL with fx). Null rectangles mean whole surfaces; the destination rectangle
  // is clipped to the surface and the source is scaled by nearest pixel.
  int32_t Blt(const Rect* destination, DirectDrawSurface* source, const Rect* sourceRect,
              uint32_t flags, const DDBltFx* fx);
  // Presents the back buffer by copy, so its content stays; the chain's order is unchanged.
  int32_t Flip(DirectDrawSurface* target, uint32_t flags);
  int32_t SetPalette(const PalettePtr& palette);
  int32_t SetClipper(const ClipperPtr& clipper);
  int32_t GetDC(DeviceContext*& dc);
  int32_t ReleaseDC(DeviceContext* dc);
  int32_t IsLost() const;
  int32_t Restore();
  // The 3D texture interface of a texture surface.
  int32_t QueryTexture(std::shared_ptr<Direct3DTexture>& out);

  // For tests and the 3D stand-in.
  uint32_t Width() const { return m_width; }
  uint32_t Height() const { return m_height; }
  int32_t PitchBytes() const { return m_pitch; }
  const DDPixelFormat& Format() const { return m_format; }
  const DDSurfaceCaps& Caps() const { return m_caps; }
  uint32_t MipMapCount() const { return m_mipCount; }
  uint32_t TextureStage() const { return m_stage; }
  bool Locked() const { return m_locked; }
  bool Lost() const { return m_lost; }
  const PalettePtr& Palette() const { return m_palette; }
  const ClipperPtr& Clipper() const { return m_clipper; }
  uint8_t* Memory() { return m_memory.data(); }
  const std::vector<uint8_t>& Bytes() const { return m_memory; }
  const std::vector<SurfacePtr>& Attached() const { return m_attached; }
  uint32_t BytesPerPixel() const { return (m_format.dwRGBBitCount + 7) / 8; }
  // Pixel value at (x, y), little-endian, of 1 to 4 bytes.
  uint32_t PixelAt(uint32_t x, uint32_t y) const;
  // Fills a rectangle (clipped) with a pixel value.
  void FillRect(const Rect& rect, uint32_t value);
  uint64_t LoadCount() const { return m_loads; }

  ~DirectDrawSurface();
  DirectDrawSurface(const DirectDrawSurface&) = delete;
  DirectDrawSurface& operator=(const DirectDrawSurface&) = delete;

 private:
  friend class DirectDraw;
  friend class Direct3DTexture;
  friend void LoseSurfaces();
  DirectDrawSurface() = default;
  void Allocate(uint32_t width, uint32_t height, const DDPixelFormat& format, bool linear);
  void Describe(DDSurfaceDesc& desc) const;
  void Present(const Rect* region);
  bool IsPrimary() const { return (m_caps.dwCaps & DDSCAPS_PRIMARYSURFACE) != 0; }
  bool VideoMemory() const { return (m_caps.dwCaps & DDSCAPS_VIDEOMEMORY) != 0; }

  uint32_t m_width = 0, m_height = 0;
  int32_t m_pitch = 0;
  bool m_linear = false;  // block-compressed: the description gives a linear size
  DDPixelFormat m_format;
  DDSurfaceCaps m_caps;
  uint32_t m_mipCount = 1;
  uint32_t m_stage = 0;
  uint32_t m_backBufferCount = 0;
  std::vector<uint8_t> m_memory;
  bool m_locked = false;
  bool m_lost = false;
  std::vector<SurfacePtr> m_attached;
  std::weak_ptr<DirectDrawSurface> m_flipPartner;  // the front buffer of a back buffer
  PalettePtr m_palette;
  ClipperPtr m_clipper;
  DeviceContext m_dc;
  bool m_dcTaken = false;
  uint64_t m_loads = 0;
  uint64_t m_generation = 0;  // display system generation this surface belongs to
};

class DirectDrawPalette {
 public:
  DirectDrawPalette(uint32_t caps, size_t entries) : m_caps(caps), m_entries(entries, 0) {}
  int32_t SetEntries(uint32_t flags, uint32_t first, uint32_t count, const uint32_t* entries);
  int32_t GetEntries(uint32_t flags, uint32_t first, uint32_t count, uint32_t* entries) const;
  uint32_t Caps() const { return m_caps; }
  const std::vector<uint32_t>& Entries() const { return m_entries; }

 private:
  uint32_t m_caps;
  std::vector<uint32_t> m_entries;  // red in the low byte, as PALETTEENTRY
};

class DirectDrawClipper {
 public:
  int32_t SetHWnd(uint32_t flags, Window* window);
  Window* BoundWindow() const { return m_window; }

 private:
  Window* m_window = nullptr;
};

// Helpers shared with the 3D stand-in.
uint32_t SurfaceBytesPerPixel(const DDPixelFormat& format);
bool SameFormat(const DDPixelFormat& a, const DDPixelFormat& b);

}  // namespace platform
