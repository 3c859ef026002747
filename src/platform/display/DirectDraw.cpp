/*
 * Emulates a display driver's 2D side in ordinary memory, with surfaces kept as byte vectors that
 * are locked, filled, blitted and flipped. One process-wide state holds the configuration, the
 * current display mode, the object that owns exclusive mode and weak references to the surfaces
 * created. A caller creates a DirectDraw object, sets its cooperative level, may then set a mode,
 * and creates surfaces from it. Pixels reach the display backend when the primary surface is
 * unlocked, blitted to, flipped or gives back its device context. Many entry points ask first for
 * a planned fault and return it before they touch the shared state.
 */
#include "platform/display/DirectDraw.h"

#include <algorithm>
#include <cstring>

#include "platform/DirectXErrors.h"
#include "platform/Options.h"
#include "platform/device3d/WorkerPool.h"
#include "platform/display/Direct3D.h"
#include "platform/display/DisplayBackend.h"
#include "platform/display/Window.h"

namespace platform {

namespace {

// A non-zero modeWidth means a display mode is set; modeHeight and modeFormat have meaning only
// then. The generation starts at 1, rises with each reset and is stamped on every surface made.
struct DisplayState {
  DisplayConfig config;
  uint64_t generation = 1;
  // Weak, so this list keeps no surface alive. Expired entries stay until LiveSurfaceCount removes
  // them, which is why the other loops lock each entry and test the result.
  std::vector<std::weak_ptr<DirectDrawSurface>> surfaces;
  // Compared with `this` to decide ownership. The owner's destructor clears it, so it does not
  // outlive that object.
  const DirectDraw* exclusiveOwner = nullptr;
  uint32_t modeWidth = 0, modeHeight = 0;  // 0: the desktop's
  // Not cleared when the desktop returns, so read it only while modeWidth is non-zero, as
  // ScreenFormat does.
  DDPixelFormat modeFormat;
};

// Never destroyed: surfaces and windows held by static objects are released at exit.
DisplayState& Display() {
  // The initialiser runs once, on first use, so the options must be settled before anything here
  // is called. A later reset assigns into the same object and its address never changes.
  static DisplayState* state = [] {
    auto* s = new DisplayState;
    const Options& options = CurrentOptions();
    s->config = DefaultDisplayConfig(options.displayFormat != "r5g5b5", options.hal);
    // The program's own machine draws its 3D pictures; tests reset to the recording device.
    s->config.referenceDevice = true;
    // Zero or a negative option means the machine's own thread count.
    s->config.deviceThreads = options.threads > 0 ? uint32_t(options.threads) : MachineThreads();
    return s;
  }();
  return *state;
}

// Null for an index past the list. A DirectDraw object keeps an index and not a pointer, and a
// reset may install a shorter driver list under it, so callers test the result. The pointer goes
// stale at a reset.
const DisplayDriverConfig* DriverConfig(size_t index) {
  const auto& drivers = Display().config.drivers;
  return index < drivers.size() ? &drivers[index] : nullptr;
}

// Rounds up to a multiple by integer division, so the alignment need not be a power of two: 10
// bytes at alignment 8 give (10 + 7) / 8 * 8 = 16. The early return also keeps an alignment of 0
// out of the division.
uint32_t Align(uint32_t value, uint32_t alignment) {
  if (alignment <= 1) return value;
  return (value + alignment - 1) / alignment * alignment;
}

// The code's first character sits in the low byte, so masking off the high byte compares just
// "DXT" and accepts any fourth character.
bool IsBlockCompressed(const DDPixelFormat& format) {
  if (!(format.dwFlags & DDPF_FOURCC)) return false;
  uint32_t c = format.dwFourCC;
  return (c & 0x00FFFFFF) == ('D' | 'X' << 8 | 'T' << 16);
}

// Bytes of one 4x4 block: 8 for DXT1, 16 for the rest. The answer has meaning only for a format
// that IsBlockCompressed accepts.
uint32_t CompressedBlockBytes(const DDPixelFormat& format) {
  return format.dwFourCC == uint32_t('D' | 'X' << 8 | 'T' << 16 | '1' << 24) ? 8 : 16;
}

// The screen's format: the display mode's in full screen, else the desktop's.
DDPixelFormat ScreenFormat() {
  DisplayState& state = Display();
  return state.modeWidth ? state.modeFormat : state.config.desktopFormat;
}

// Does nothing when no mode is set, so callers need not check. The mode is cleared before the
// notifications, so ScreenFormat already answers with the desktop's format while they run; the
// backend is told of the desktop by three zeros.
void RestoreDesktop() {
  DisplayState& state = Display();
  if (!state.modeWidth) return;
  state.modeWidth = state.modeHeight = 0;
  SetScreenSize(int32_t(state.config.desktopWidth), int32_t(state.config.desktopHeight));
  DisplayBackend().DisplayModeChanged(0, 0, 0);
}

}  // namespace

// The alpha flag follows from the mask: a zero alpha mask gives a plain RGB format.
DDPixelFormat RgbFormat(uint32_t bits, uint32_t red, uint32_t green, uint32_t blue,
                        uint32_t alpha) {
  DDPixelFormat f;
  f.dwFlags = DDPF_RGB | (alpha ? uint32_t(DDPF_ALPHAPIXELS) : 0u);
  f.dwRGBBitCount = bits;
  f.dwRBitMask = red;
  f.dwGBitMask = green;
  f.dwBBitMask = blue;
  f.dwRGBAlphaBitMask = alpha;
  return f;
}

// Sets neither the RGB nor the FOURCC flag, so IsBlockCompressed refuses the format and a z-buffer
// gets ordinary pitched rows.
DDPixelFormat DepthFormat(uint32_t bits, uint32_t zMask) {
  DDPixelFormat f;
  f.dwFlags = DDPF_ZBUFFER;
  f.ZBufferBitDepth() = bits;
  f.ZBitMask() = zMask;
  return f;
}

// Rounds up to whole bytes: 15 bits give 2, 24 give 3, and a 4-bit format gives 1. A bit count of
// 0 gives 0, which pixel code must test for.
uint32_t SurfaceBytesPerPixel(const DDPixelFormat& format) {
  return (format.dwRGBBitCount + 7) / 8;
}

// The masks count as well as the depth, so two 16-bit formats that differ only in their alpha mask
// are different formats.
bool SameFormat(const DDPixelFormat& a, const DDPixelFormat& b) {
  return a.dwFlags == b.dwFlags && a.dwFourCC == b.dwFourCC && a.dwRGBBitCount == b.dwRGBBitCount &&
         a.dwRBitMask == b.dwRBitMask && a.dwGBitMask == b.dwGBitMask &&
         a.dwBBitMask == b.dwBBitMask && a.dwRGBAlphaBitMask == b.dwRGBAlphaBitMask;
}

D3DDeviceDesc DefaultHalDescription() {
  D3DDeviceDesc d;
  d.dwFlags = 0x7FF;
  d.dwDevCaps = D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY |
                D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_HWRASTERIZATION;
  D3DPrimCaps& tri = d.dpcTriCaps;
  tri.dwRasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX;
  tri.dwZCmpCaps = 0xFF;
  tri.dwSrcBlendCaps = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA |
                       D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_BOTHSRCALPHA |
                       D3DPBLENDCAPS_BOTHINVSRCALPHA;
  tri.dwDestBlendCaps =
      D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA;
  tri.dwAlphaCmpCaps = 0xFF;
  tri.dwShadeCaps = 0xFFFF;
  tri.dwTextureCaps = 0x1 | 0x4;  // perspective correction, alpha
  tri.dwTextureFilterCaps = 0x3F;
  tri.dwTextureBlendCaps = 0xFF;
  tri.dwTextureAddressCaps = 0x7;
  // Copied once the triangle capabilities are complete, so lines report the same ones; a change to
  // `tri` below this point would not reach them.
  d.dpcLineCaps = tri;
  d.dwDeviceRenderBitDepth = 0x400;  // 16 bits
  d.dwDeviceZBufferBitDepth = 0x400;
  d.dwMaxTextureWidth = 1024;
  d.dwMaxTextureHeight = 1024;
  d.dwTextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                      D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X;
  d.wMaxTextureBlendStages = 2;
  d.wMaxSimultaneousTextures = 2;
  return d;
}

// Builds one driver whose three modes share the desktop's format, so SetDisplayMode refuses any
// other bit count under this configuration. The driver is given no identifier here.
DisplayConfig DefaultDisplayConfig(bool r5g6b5, bool hal) {
  DisplayConfig config;
  DDPixelFormat screen = r5g6b5 ? R5G6B5() : R5G5B5();
  config.desktopFormat = screen;
  DisplayDriverConfig driver;
  driver.description = "Primary Display Driver";
  driver.name = "display";
  driver.hardware.dwCaps = 0x1;
  driver.hardware.dwCaps2 = DDCAPS2_CANRENDERWINDOWED;
  // 8 << 20 is 8,388,608 bytes, that is 8 MB.
  driver.hardware.dwVidMemTotal = 8u << 20;
  driver.emulation.dwCaps2 = DDCAPS2_CANRENDERWINDOWED;
  for (auto [w, h] : {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}})
    driver.modes.push_back({w, h, screen, 0});
  // Without this option the driver lists no 3D device. QueryDirect3D looks at hasDirect3D and not
  // at this list, so the two are set separately.
  if (hal) {
    Direct3DDeviceConfig device;
    device.guid = Guid{0x84E63DE0, 0x46AA, 0x11CF, {0x81, 0x6F, 0, 0, 0xC0, 0x20, 0x15, 0x6E}};
    device.description = "Microsoft Direct3D Hardware acceleration through Direct3D HAL";
    device.name = "Direct3D HAL";
    device.hardware = DefaultHalDescription();
    device.emulation = D3DDeviceDesc{};
    device.zBufferFormats = {DepthFormat(16, 0xFFFF)};
    device.textureFormats = {R5G6B5(), R5G5B5(), RgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000),
                             RgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000)};
    driver.devices.push_back(device);
  }
  config.drivers.push_back(driver);
  return config;
}

// Starts a fresh display under a new configuration. Surfaces made earlier live on with their
// holders but leave the list, so LoseSurfaces and RestoreAllSurfaces no longer reach them. The
// exclusive owner is forgotten too, so the old owner's destructor leaves the new display alone.
void ResetDisplaySystem(const DisplayConfig& config) {
  DisplayState& state = Display();
  // Must be read before the state is blanked, or the count would start again at 1 and old surfaces
  // could carry the current generation.
  uint64_t generation = state.generation + 1;
  state = DisplayState{};
  state.config = config;
  state.generation = generation;
  SetScreenSize(int32_t(config.desktopWidth), int32_t(config.desktopHeight));
  ClearDisplayFaults();
}

// A reference to the live configuration: it stays valid, but a reset replaces what it shows.
const DisplayConfig& CurrentDisplayConfig() { return Display().config; }

// Marks the primary and video-memory surfaces as lost; others in system memory keep working. The
// pixels are not erased: the flag alone makes Lock, Blt, Flip and GetDC fail until a restore.
void LoseSurfaces() {
  for (auto& weak : Display().surfaces)
    if (SurfacePtr s = weak.lock())
      if (s->IsPrimary() || s->VideoMemory()) s->m_lost = true;
}

// Prunes expired entries and then counts. Every back buffer and mip level is registered on its
// own, so a primary with two back buffers counts as 3.
int LiveSurfaceCount() {
  auto& surfaces = Display().surfaces;
  std::erase_if(surfaces, [](const auto& w) { return w.expired(); });
  return int(surfaces.size());
}

// ---------------------------------------------------------------------------------------------

int32_t DirectDrawEnumerateEx(const std::function<bool(const DriverEnumeration&)>& callback,
                              uint32_t /*flags*/) {
  // A driver without an identifier is reported with a null guid. The pointer refers into the
  // configuration, so it is good until the next reset. Stopping early still counts as success.
  for (const DisplayDriverConfig& driver : Display().config.drivers) {
    DriverEnumeration e{driver.guid ? &*driver.guid : nullptr, driver.description, driver.name};
    if (!callback(e)) break;
  }
  return DD_OK;
}

// A null guid picks the first driver that has no identifier, and any other guid must match
// exactly. A matching driver that cannot be created ends the search with its own error instead of
// falling through to the next.
int32_t DirectDrawCreate(const Guid* guid, DirectDrawPtr& out) {
  out.reset();
  if (int32_t fault = DisplayFault(DisplayCall::CreateDirectDraw)) return fault;
  const auto& drivers = Display().config.drivers;
  for (size_t i = 0; i < drivers.size(); ++i) {
    const DisplayDriverConfig& d = drivers[i];
    bool match = guid ? (d.guid && *d.guid == *guid) : !d.guid;
    if (!match) continue;
    if (!d.creatable) return DDERR_NODIRECTDRAWHW;
    out = std::make_shared<DirectDraw>(i);
    return DD_OK;
  }
  return DDERR_INVALIDDIRECTDRAWGUID;
}

int32_t DirectDrawCreateClipper(uint32_t /*flags*/, ClipperPtr& out) {
  out.reset();
  if (int32_t fault = DisplayFault(DisplayCall::CreateClipper)) return fault;
  out = std::make_shared<DirectDrawClipper>();
  return DD_OK;
}

int32_t DirectDrawClipper::SetHWnd(uint32_t /*flags*/, Window* window) {
  if (int32_t fault = DisplayFault(DisplayCall::SetHWnd)) return fault;
  // Null is accepted and detaches the clipper from its window; any other pointer must name a live
  // window.
  if (window && !IsWindow(window)) return DDERR_INVALIDPARAMS;
  m_window = window;
  return DD_OK;
}

// Only the exclusive owner undoes the display mode; another object's destruction must not disturb
// it. The owner is cleared first, so no dangling pointer is left while the desktop comes back.
DirectDraw::~DirectDraw() {
  DisplayState& state = Display();
  if (state.exclusiveOwner != this) return;
  state.exclusiveOwner = nullptr;
  RestoreDesktop();
}

// Hands out this same object under another reference, so cooperative level and window are shared
// by both holders. shared_from_this needs the object to be owned by a shared_ptr, as
// DirectDrawCreate arranges.
int32_t DirectDraw::QueryDirectDraw4(DirectDrawPtr& out) {
  out.reset();
  if (int32_t fault = DisplayFault(DisplayCall::QueryDirectDraw4)) return fault;
  const DisplayDriverConfig* d = DriverConfig(m_driver);
  if (!d || !d->hasDirectDraw4) return E_NOINTERFACE;
  out = shared_from_this();
  return DD_OK;
}

int32_t DirectDraw::GetCaps(DDCaps* hardware, DDCaps* emulation) {
  const DisplayDriverConfig* d = DriverConfig(m_driver);
  if (!d) return DDERR_INVALIDOBJECT;
  // The caller must fill in dwSize beforehand. Both sizes are checked before either structure is
  // written, so a refusal leaves both untouched; a null pointer skips that half.
  if ((hardware && hardware->dwSize != 380) || (emulation && emulation->dwSize != 380))
    return DDERR_INVALIDPARAMS;
  if (hardware) *hardware = d->hardware;
  if (emulation) *emulation = d->emulation;
  return DD_OK;
}

int32_t DirectDraw::EnumDisplayModes(uint32_t /*flags*/,
                                     const std::function<bool(const DDSurfaceDesc&)>& callback) {
  const DisplayDriverConfig* d = DriverConfig(m_driver);
  if (!d) return DDERR_INVALIDOBJECT;
  for (const DisplayModeConfig& mode : d->modes) {
    DDSurfaceDesc desc;
    desc.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc.dwWidth = mode.width;
    desc.dwHeight = mode.height;
    // The plain row length, without the padding Allocate adds: 640 pixels of 16 bits give 1280.
    desc.lPitch = int32_t(mode.width * SurfaceBytesPerPixel(mode.format));
    desc.ddpfPixelFormat = mode.format;
    if (!callback(desc)) break;
  }
  return DD_OK;
}

// Every check comes before the first change, so a refused call leaves the old level, window and
// owner in place.
int32_t DirectDraw::SetCooperativeLevel(Window* window, uint32_t flags) {
  if (int32_t fault = DisplayFault(DisplayCall::SetCooperativeLevel)) return fault;
  DisplayState& state = Display();
  bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
  // Exclusive and full-screen must be asked for together or not at all; one flag alone is refused.
  if (exclusive != ((flags & DDSCL_FULLSCREEN) != 0)) return DDERR_INVALIDPARAMS;
  if (exclusive && !IsWindow(window)) return DDERR_INVALIDPARAMS;
  if (exclusive && state.exclusiveOwner && state.exclusiveOwner != this)
    return DDERR_EXCLUSIVEMODEALREADYSET;
  // The owner stepping back to a normal level also gives up its display mode. An owner that asks
  // for exclusive mode again skips this and keeps the mode.
  if (!exclusive && state.exclusiveOwner == this) {
    state.exclusiveOwner = nullptr;
    RestoreDesktop();
  }
  if (exclusive) state.exclusiveOwner = this;
  m_level = flags;
  m_window = window;
  return DD_OK;
}

// Takes the first listed mode that matches width, height and bit count exactly. Without a match
// the current mode stays as it was.
int32_t DirectDraw::SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                                   uint32_t /*refreshRate*/, uint32_t /*flags*/) {
  if (int32_t fault = DisplayFault(DisplayCall::SetDisplayMode)) return fault;
  DisplayState& state = Display();
  if (state.exclusiveOwner != this) return DDERR_NOEXCLUSIVEMODE;
  const DisplayDriverConfig* d = DriverConfig(m_driver);
  if (!d) return DDERR_INVALIDOBJECT;
  for (const DisplayModeConfig& mode : d->modes) {
    if (mode.width != width || mode.height != height || mode.format.dwRGBBitCount != bitsPerPixel)
      continue;
    // The state is stored before the screen size, the backend and the window are told, so code
    // that runs during those calls already finds the new mode.
    state.modeWidth = width;
    state.modeHeight = height;
    state.modeFormat = mode.format;
    SetScreenSize(int32_t(width), int32_t(height));
    DisplayBackend().DisplayModeChanged(width, height, bitsPerPixel);
    // The exclusive window is made to cover the new screen.
    if (IsWindow(m_window))
      SetWindowPos(m_window, nullptr, 0, 0, int32_t(width), int32_t(height),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    return DD_OK;
  }
  return DDERR_INVALIDMODE;
}

// Returns to the desktop but keeps exclusive ownership, so the owner may set a mode again. For any
// other object it does nothing and still succeeds.
int32_t DirectDraw::RestoreDisplayMode() {
  if (Display().exclusiveOwner == this) RestoreDesktop();
  return DD_OK;
}

// Compares the level this object was granted with who owns the display now. An exclusive object is
// refused once it is no longer the owner, for instance after a reset; a windowed one is refused
// while another object holds exclusive mode.
int32_t DirectDraw::TestCooperativeLevel() {
  if (int32_t fault = DisplayFault(DisplayCall::TestCooperativeLevel)) return fault;
  const DisplayState& state = Display();
  bool exclusive = (m_level & DDSCL_EXCLUSIVE) != 0;
  if (exclusive && state.exclusiveOwner != this) return DDERR_NOEXCLUSIVEMODE;
  if (!exclusive && state.exclusiveOwner && state.exclusiveOwner != this)
    return DDERR_EXCLUSIVEMODEALREADYSET;
  return DD_OK;
}

// Covers every surface in the shared list, not just those made through this object. Only the lost
// flag is cleared; the pixels are left as they are.
int32_t DirectDraw::RestoreAllSurfaces() {
  if (int32_t fault = DisplayFault(DisplayCall::RestoreAllSurfaces)) return fault;
  for (auto& weak : Display().surfaces)
    if (SurfacePtr s = weak.lock()) s->m_lost = false;
  return DD_OK;
}

int32_t DirectDraw::FlipToGDISurface() {
  if (int32_t fault = DisplayFault(DisplayCall::FlipToGDISurface)) return fault;
  return DD_OK;
}

// The new object holds just the driver index, so it does not keep this DirectDraw object alive.
int32_t DirectDraw::QueryDirect3D(std::shared_ptr<Direct3D>& out) {
  out.reset();
  if (int32_t fault = DisplayFault(DisplayCall::QueryDirect3D)) return fault;
  const DisplayDriverConfig* d = DriverConfig(m_driver);
  if (!d || !d->hasDirect3D) return E_NOINTERFACE;
  out = std::make_shared<Direct3D>(m_driver);
  return DD_OK;
}

int32_t DirectDraw::CreatePalette(uint32_t caps, const uint32_t* entries, PalettePtr& out) {
  out.reset();
  if (int32_t fault = DisplayFault(DisplayCall::CreatePalette)) return fault;
  // The widest flag wins when several are set: 8-bit with 4-bit gives 256 entries. With no size
  // flag the count is 0 and the call is refused.
  size_t n = (caps & DDPCAPS_8BIT)   ? 256
             : (caps & DDPCAPS_4BIT) ? 16
             : (caps & DDPCAPS_2BIT) ? 4
             : (caps & DDPCAPS_1BIT) ? 2
                                     : 0;
  if (!n) return DDERR_INVALIDPARAMS;
  auto palette = std::make_shared<DirectDrawPalette>(caps, n);
  if (entries) palette->SetEntries(0, 0, uint32_t(n), entries);
  out = palette;
  return DD_OK;
}

int32_t DirectDrawPalette::SetEntries(uint32_t /*flags*/, uint32_t first, uint32_t count,
                                      const uint32_t* entries) {
  if (int32_t fault = DisplayFault(DisplayCall::SetEntries)) return fault;
  // Testing `first` before subtracting keeps the unsigned difference from wrapping. With 256
  // entries, first 250 and count 6 pass, while count 7 fails.
  if (!entries || first > m_entries.size() || count > m_entries.size() - first)
    return DDERR_INVALIDPARAMS;
  std::copy(entries, entries + count, m_entries.begin() + first);
  return DD_OK;
}

int32_t DirectDrawPalette::GetEntries(uint32_t /*flags*/, uint32_t first, uint32_t count,
                                      uint32_t* entries) const {
  if (!entries || first > m_entries.size() || count > m_entries.size() - first)
    return DDERR_INVALIDPARAMS;
  std::copy(m_entries.begin() + first, m_entries.begin() + first + count, entries);
  return DD_OK;
}

// ---------------------------------------------------------------------------------------------
// Surface creation.

int32_t DirectDraw::CreateSurface(DDSurfaceDesc& desc, SurfacePtr& out) {
  out.reset();
  if (int32_t fault = DisplayFault(DisplayCall::CreateSurface)) return fault;
  DisplayState& state = Display();
  if (!(desc.dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
  uint32_t caps = desc.ddsCaps.dwCaps;
  // Creates and registers one surface without storage; Allocate must follow before its pixels are
  // used. The list holds it weakly, so the returned pointer is what keeps it alive.
  auto make = [&state](uint32_t surfaceCaps, uint32_t caps2) {
    SurfacePtr s(new DirectDrawSurface());
    s->m_caps = {surfaceCaps, caps2};
    s->m_generation = state.generation;
    state.surfaces.push_back(s);
    return s;
  };
  // Memory: what the caller asked for, else video memory.
  auto placed = [](uint32_t c) {
    if (c & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY)) return c;
    return c | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
  };

  if (caps & DDSCAPS_PRIMARYSURFACE) {
    // The primary takes its size and format from the screen, so a caller that names either is
    // refused.
    if (desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT)) return DDERR_INVALIDPARAMS;
    bool fullScreen = state.exclusiveOwner == this;
    // The mode's size applies only to the object that owns exclusive mode; a windowed primary, or
    // an owner that has set no mode, uses the current screen size.
    uint32_t width =
        state.modeWidth && fullScreen ? state.modeWidth : uint32_t(GetSystemMetrics(SM_CXSCREEN));
    uint32_t height =
        state.modeWidth && fullScreen ? state.modeHeight : uint32_t(GetSystemMetrics(SM_CYSCREEN));
    DDPixelFormat format = ScreenFormat();
    uint32_t backBuffers = 0;
    // A flipping chain needs exclusive mode, the complex flag and a back-buffer count of at least
    // 1.
    if (caps & DDSCAPS_FLIP) {
      if (!fullScreen) return DDERR_NOEXCLUSIVEMODE;
      if (!(caps & DDSCAPS_COMPLEX) || !(desc.dwFlags & DDSD_BACKBUFFERCOUNT) ||
          desc.dwBackBufferCount == 0)
        return DDERR_INVALIDCAPS;
      backBuffers = desc.dwBackBufferCount;
      if (int(backBuffers) > state.config.maxBackBuffers) return DDERR_OUTOFVIDEOMEMORY;
    }
    // The caller's memory choice is passed on to the back buffers; otherwise a system-memory
    // primary would get back buffers in video memory.
    uint32_t memory = caps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY);
    SurfacePtr primary = make(placed(caps) | (backBuffers ? uint32_t(DDSCAPS_FRONTBUFFER) : 0u), 0);
    primary->Allocate(width, height, format, false);
    primary->m_backBufferCount = backBuffers;
    // Each buffer is attached to the one before it, not all to the primary: two back buffers give
    // primary, first, second. Just the first carries DDSCAPS_BACKBUFFER, so a search from the
    // primary finds that one.
    DirectDrawSurface* previous = primary.get();
    for (uint32_t i = 0; i < backBuffers; ++i) {
      uint32_t backCaps = DDSCAPS_FLIP | DDSCAPS_COMPLEX | (caps & DDSCAPS_3DDEVICE) |
                          (i == 0 ? uint32_t(DDSCAPS_BACKBUFFER) : 0u) | memory;
      SurfacePtr back = make(placed(backCaps), 0);
      back->Allocate(width, height, format, false);
      back->m_flipPartner = primary;
      previous->m_attached.push_back(back);
      previous = back.get();
    }
    out = primary;
    return DD_OK;
  }

  if ((desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) ||
      desc.dwWidth == 0 || desc.dwHeight == 0 || desc.dwWidth > 16384 || desc.dwHeight > 16384)
    return DDERR_INVALIDPARAMS;
  DDPixelFormat format = (desc.dwFlags & DDSD_PIXELFORMAT) ? desc.ddpfPixelFormat : ScreenFormat();
  bool compressed = IsBlockCompressed(format);
  // Block-compressed formats are exempt because their storage is sized by blocks and not by a bit
  // count.
  if (!compressed && (format.dwRGBBitCount == 0 || format.dwRGBBitCount > 32))
    return DDERR_INVALIDPIXELFORMAT;
  // One level unless the caller asks for a mip chain and gives its length; the mipmap flag without
  // a count still makes a single surface.
  uint32_t levels = 1;
  if ((caps & DDSCAPS_MIPMAP) && (desc.dwFlags & DDSD_MIPMAPCOUNT)) {
    if (!(caps & DDSCAPS_TEXTURE) || !(caps & DDSCAPS_COMPLEX) || desc.dwMipMapCount == 0)
      return DDERR_INVALIDCAPS;
    levels = desc.dwMipMapCount;
    uint32_t smaller = std::min(desc.dwWidth, desc.dwHeight);
    // Counts the bits of the smaller side, which is the number of halvings down to 1: a 256x64
    // texture allows 7 levels, since 64 needs seven bits.
    uint32_t most = 0;
    while (smaller) ++most, smaller >>= 1;
    if (levels > most) return DDERR_INVALIDPARAMS;
  }
  uint32_t stage = (desc.dwFlags & DDSD_TEXTURESTAGE) ? desc.dwTextureStage : 0;
  uint32_t caps2 = desc.ddsCaps.dwCaps2;
  SurfacePtr top;
  DirectDrawSurface* previous = nullptr;
  // Each level hangs from the larger one before it, and the caller receives only the top, which
  // keeps the chain alive.
  for (uint32_t level = 0; level < levels; ++level) {
    SurfacePtr s = make(placed(caps), caps2);
    s->Allocate(std::max(desc.dwWidth >> level, 1u), std::max(desc.dwHeight >> level, 1u), format,
                compressed);
    // Counts the levels from this one down: a chain of four reports 4, 3, 2, 1.
    s->m_mipCount = levels - level;
    s->m_stage = stage;
    if (previous)
      previous->m_attached.push_back(s);
    else
      top = s;
    previous = s.get();
  }
  out = top;
  return DD_OK;
}

DirectDrawSurface::~DirectDrawSurface() = default;

// Sets size, format and pitch together and fills the storage with zeros. Pixel code relies on the
// pitch and the byte count agreeing.
void DirectDrawSurface::Allocate(uint32_t width, uint32_t height, const DDPixelFormat& format,
                                 bool linear) {
  m_width = width;
  m_height = height;
  m_format = format;
  m_linear = linear;
  size_t size;
  if (linear) {
    // Partial blocks count as whole ones: a 10x6 DXT1 surface takes 3 * 2 blocks of 8 bytes, 48 in
    // all. For such a surface the pitch field holds this total and not a row length.
    size = size_t((width + 3) / 4) * ((height + 3) / 4) * CompressedBlockBytes(format);
    m_pitch = int32_t(size);
  } else {
    // Bits are rounded up to bytes before the padding: 5 pixels of 16 bits are 10 bytes, and 16
    // with a pitch alignment of 8.
    uint32_t rowBytes = (width * format.dwRGBBitCount + 7) / 8;
    m_pitch = int32_t(Align(rowBytes, Display().config.pitchAlignment));
    size = size_t(m_pitch) * height;
  }
  m_memory.assign(size, 0);
}

// Fills in everything but dwSize and the pixel pointer, which GetSurfaceDesc and Lock each set in
// their own way. For a linear surface lPitch carries the total size, as the flag tells.
void DirectDrawSurface::Describe(DDSurfaceDesc& desc) const {
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT |
                 (m_linear ? DDSD_LINEARSIZE : DDSD_PITCH);
  desc.dwWidth = m_width;
  desc.dwHeight = m_height;
  desc.lPitch = m_pitch;
  desc.ddpfPixelFormat = m_format;
  desc.ddsCaps = m_caps;
  desc.dwMipMapCount = m_mipCount;
  desc.dwTextureStage = m_stage;
  desc.dwBackBufferCount = m_backBufferCount;
  if (m_caps.dwCaps & DDSCAPS_MIPMAP) desc.dwFlags |= DDSD_MIPMAPCOUNT;
  // A primary always reports its back-buffer count: 0 for a windowed display without a chain.
  if (m_backBufferCount || IsPrimary()) desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
}

int32_t DirectDrawSurface::GetSurfaceDesc(DDSurfaceDesc& desc) {
  if (int32_t fault = DisplayFault(DisplayCall::GetSurfaceDesc)) return fault;
  if (desc.dwSize != 124) return DDERR_INVALIDPARAMS;
  Describe(desc);
  // Pixel memory is handed out only by Lock, so a plain query clears the pointer.
  desc.lpSurface = nullptr;
  return DD_OK;
}

int32_t DirectDrawSurface::Lock(const Rect* rect, DDSurfaceDesc& desc, uint32_t /*flags*/) {
  if (int32_t fault = DisplayFault(DisplayCall::Lock)) return fault;
  if (m_lost) return DDERR_SURFACELOST;
  if (m_locked || m_dcTaken) return DDERR_SURFACEBUSY;
  // The configuration can name formats whose textures refuse to be locked; a copy in system memory
  // is exempt and can still be written.
  if ((m_caps.dwCaps & DDSCAPS_TEXTURE) && !(m_caps.dwCaps & DDSCAPS_SYSTEMMEMORY))
    for (const DDPixelFormat& f : Display().config.lockNotImplementedFormats)
      if (SameFormat(f, m_format)) return E_NOTIMPL;
  Describe(desc);
  desc.dwFlags |= DDSD_LPSURFACE;
  desc.lpSurface = m_memory.data();
  if (rect) {
    if (m_linear || rect->left < 0 || rect->top < 0 || rect->right > int32_t(m_width) ||
        rect->bottom > int32_t(m_height) || rect->left >= rect->right || rect->top >= rect->bottom)
      return DDERR_INVALIDRECT;
    // Moves the pointer to the rectangle's first pixel: top 2 and left 10 at a pitch of 1280 and
    // 16 bits give 2560 + 20 = 2580 bytes.
    desc.lpSurface +=
        size_t(rect->top) * size_t(m_pitch) + size_t(rect->left) * m_format.dwRGBBitCount / 8;
  }
  // Set last, so a lock refused for its rectangle needs no Unlock.
  m_locked = true;
  return DD_OK;
}

int32_t DirectDrawSurface::Unlock(const Rect* /*rect*/) {
  if (int32_t fault = DisplayFault(DisplayCall::Unlock)) return fault;
  if (!m_locked) return DDERR_NOTLOCKED;
  m_locked = false;
  // The changed area is not tracked, so the whole primary is shown. The lock is released before
  // that.
  if (IsPrimary()) Present(nullptr);
  return DD_OK;
}

// Looks at direct attachments only, so a caller walks a mip chain or flip chain one step at a
// time. Every requested bit must be present and extra ones do not matter; with no bits requested
// the first attachment matches.
int32_t DirectDrawSurface::GetAttachedSurface(const DDSurfaceCaps& caps, SurfacePtr& out) {
  out.reset();
  if (int32_t fault = DisplayFault(DisplayCall::GetAttachedSurface)) return fault;
  for (const SurfacePtr& s : m_attached) {
    if ((s->m_caps.dwCaps & caps.dwCaps) == caps.dwCaps &&
        (s->m_caps.dwCaps2 & caps.dwCaps2) == caps.dwCaps2) {
      out = s;
      return DD_OK;
    }
  }
  return DDERR_NOTFOUND;
}

int32_t DirectDrawSurface::AddAttachedSurface(const SurfacePtr& surface) {
  if (int32_t fault = DisplayFault(DisplayCall::AddAttachedSurface)) return fault;
  if (!surface || surface.get() == this) return DDERR_INVALIDPARAMS;
  // Only a z-buffer of exactly this surface's size may be attached here; back buffers and mip
  // levels are linked by CreateSurface.
  if (!(surface->m_caps.dwCaps & DDSCAPS_ZBUFFER) || surface->m_width != m_width ||
      surface->m_height != m_height)
    return DDERR_CANNOTATTACHSURFACE;
  for (const SurfacePtr& s : m_attached)
    if (s == surface) return DDERR_SURFACEALREADYATTACHED;
  // The reference keeps the z-buffer alive with this surface. Adding at the end leaves a chain's
  // back buffer in first place, where Flip looks for it.
  m_attached.push_back(surface);
  return DD_OK;
}

// Builds the value from its bytes, low byte first: 34 12 in memory reads as 0x1234. Points
// outside, linear surfaces and unsupported depths give 0, which looks the same as a zero pixel.
uint32_t DirectDrawSurface::PixelAt(uint32_t x, uint32_t y) const {
  uint32_t bytes = BytesPerPixel();
  if (x >= m_width || y >= m_height || m_linear || bytes == 0 || bytes > 4) return 0;
  const uint8_t* p = m_memory.data() + size_t(y) * size_t(m_pitch) + size_t(x) * bytes;
  uint32_t value = 0;
  for (uint32_t i = 0; i < bytes; ++i) value |= uint32_t(p[i]) << (8 * i);
  return value;
}

void DirectDrawSurface::FillRect(const Rect& rect, uint32_t value) {
  uint32_t bytes = BytesPerPixel();
  if (m_linear || bytes == 0 || bytes > 4) return;
  // Clipped here, so callers may pass a rectangle that reaches past the edges; an empty result
  // draws nothing.
  int32_t left = std::max(rect.left, 0), top = std::max(rect.top, 0);
  int32_t right = std::min(rect.right, int32_t(m_width));
  int32_t bottom = std::min(rect.bottom, int32_t(m_height));
  if (left >= right || top >= bottom) return;
  // The first row pixel by pixel, then copies of it (a frame's clear is on the 3D device's path).
  const size_t rowBytes = size_t(right - left) * bytes;
  uint8_t* first = m_memory.data() + size_t(top) * size_t(m_pitch) + size_t(left) * bytes;
  uint8_t pixel[4];
  // Low byte first, matching PixelAt: 0xF800 in 16 bits is stored as 00 F8. Bits above the pixel's
  // size are dropped.
  for (uint32_t i = 0; i < bytes; ++i) pixel[i] = uint8_t(value >> (8 * i));
  for (size_t b = 0; b < rowBytes; b += bytes) std::memcpy(first + b, pixel, bytes);
  // Copies just the rectangle's bytes in each row, so neighbouring pixels and the pitch padding
  // stay untouched.
  for (int32_t y = top + 1; y < bottom; ++y)
    std::memcpy(first + size_t(y - top) * size_t(m_pitch), first, rowBytes);
}

int32_t DirectDrawSurface::Blt(const Rect* destination, DirectDrawSurface* source,
                               const Rect* sourceRect, uint32_t flags, const DDBltFx* fx) {
  if (int32_t fault = DisplayFault(DisplayCall::Blt)) return fault;
  if (m_lost || (source && source->m_lost)) return DDERR_SURFACELOST;
  if (m_locked || m_dcTaken || (source && (source->m_locked || source->m_dcTaken)))
    return DDERR_SURFACEBUSY;
  if (m_linear) return DDERR_UNSUPPORTED;
  Rect whole{0, 0, int32_t(m_width), int32_t(m_height)};
  Rect d = destination ? *destination : whole;
  if (d.left >= d.right || d.top >= d.bottom) return DDERR_INVALIDRECT;
  // `d` is kept beside its clipped form because scaling and source offsets are measured from the
  // unclipped rectangle.
  Rect clipped{std::max(d.left, 0), std::max(d.top, 0), std::min(d.right, whole.right),
               std::min(d.bottom, whole.bottom)};
  // A fill takes precedence over a copy and does not read the source's pixels.
  if (flags & DDBLT_COLORFILL) {
    if (!fx) return DDERR_INVALIDPARAMS;
    FillRect(clipped, fx->dwFillColor);
  } else {
    if (!source || source->m_linear) return DDERR_INVALIDPARAMS;
    // Only the pixel size has to agree. Bytes are copied without conversion, so equal-sized
    // formats with different masks keep their raw values.
    if (source->BytesPerPixel() != BytesPerPixel() || BytesPerPixel() == 0)
      return DDERR_INVALIDPIXELFORMAT;
    Rect s =
        sourceRect ? *sourceRect : Rect{0, 0, int32_t(source->m_width), int32_t(source->m_height)};
    // The source rectangle must lie wholly inside its surface; unlike the destination it is
    // refused, not clipped.
    if (s.left < 0 || s.top < 0 || s.right > int32_t(source->m_width) ||
        s.bottom > int32_t(source->m_height) || s.left >= s.right || s.top >= s.bottom)
      return DDERR_INVALIDRECT;
    uint32_t bytes = BytesPerPixel();
    std::vector<uint8_t> copy;  // the source may be this surface
    const uint8_t* from = source->m_memory.data();
    if (source == this) {
      copy = m_memory;
      from = copy.data();
    }
    for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
      // Picks the nearest source row, rounding down: stretching 2 rows to 4 reads rows 0, 0, 1, 1.
      // The 64-bit product keeps large offsets from overflowing.
      int64_t sy = s.top + int64_t(y - d.top) * s.Height() / d.Height();
      uint8_t* out = m_memory.data() + size_t(y) * size_t(m_pitch);
      const uint8_t* row = from + size_t(sy) * size_t(source->m_pitch);
      if (s.Width() == d.Width()) {
        // A destination starting at -3 is clipped to 0, so the copy begins 3 pixels into the
        // source.
        int32_t sx = s.left + (clipped.left - d.left);
        std::memcpy(out + size_t(clipped.left) * bytes, row + size_t(sx) * bytes,
                    size_t(clipped.right - clipped.left) * bytes);
        continue;
      }
      for (int32_t x = clipped.left; x < clipped.right; ++x) {
        // Measured from the unclipped left edge, so clipping does not shift the picture: with 10
        // pixels stretched to 20 from -10, column 0 reads source column 5.
        int64_t sx = s.left + int64_t(x - d.left) * s.Width() / d.Width();
        std::memcpy(out + size_t(x) * bytes, row + size_t(sx) * bytes, bytes);
      }
    }
  }
  // Present sizes its frame from the rectangle, so it is called only with a non-empty one.
  if (IsPrimary() && clipped.left < clipped.right && clipped.top < clipped.bottom)
    Present(&clipped);
  return DD_OK;
}

int32_t DirectDrawSurface::Flip(DirectDrawSurface* target, uint32_t /*flags*/) {
  if (int32_t fault = DisplayFault(DisplayCall::Flip)) return fault;
  if (!IsPrimary() || !(m_caps.dwCaps & DDSCAPS_FLIP) || m_attached.empty())
    return DDERR_NOTFLIPPABLE;
  // Without a target the first attachment is used, which in a chain made by CreateSurface is the
  // first back buffer.
  DirectDrawSurface* back = target ? target : m_attached.front().get();
  if (m_lost || back->m_lost) return DDERR_SURFACELOST;
  if (m_locked || back->m_locked) return DDERR_SURFACEBUSY;
  // Presenting by copy keeps the back buffer's picture, which the game draws over.
  m_memory = back->m_memory;
  Present(nullptr);
  return DD_OK;
}

// Copies the region into a frame with tightly packed rows, dropping the pitch padding: 100 pixels
// of 16 bits make 200-byte rows whatever the pitch. The region must lie inside the surface, as
// nothing is clipped here; null means the whole surface.
void DirectDrawSurface::Present(const Rect* region) {
  Rect r = region ? *region : Rect{0, 0, int32_t(m_width), int32_t(m_height)};
  PresentedFrame frame;
  frame.width = uint32_t(r.Width());
  frame.height = uint32_t(r.Height());
  frame.format = m_format;
  uint32_t bytes = BytesPerPixel();
  size_t row = size_t(frame.width) * bytes;
  frame.pixels.resize(row * frame.height);
  for (uint32_t y = 0; y < frame.height; ++y)
    std::memcpy(
        frame.pixels.data() + y * row,
        m_memory.data() + size_t(r.top + int32_t(y)) * size_t(m_pitch) + size_t(r.left) * bytes,
        row);
  DisplayBackend().Present(frame);
}

int32_t DirectDrawSurface::SetPalette(const PalettePtr& palette) {
  if (int32_t fault = DisplayFault(DisplayCall::SetPalette)) return fault;
  bool indexed = (m_format.dwFlags & (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 |
                                      DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) != 0;
  // Only a palette-indexed surface takes a palette, but null is accepted by any surface and
  // removes the current one.
  if (palette && !indexed) return DDERR_NOTPALETTIZED;
  m_palette = palette;
  return DD_OK;
}

int32_t DirectDrawSurface::SetClipper(const ClipperPtr& clipper) {
  if (int32_t fault = DisplayFault(DisplayCall::SetClipper)) return fault;
  m_clipper = clipper;
  return DD_OK;
}

// A surface has a single device context, and it excludes Lock and Blt until ReleaseDC, just as a
// lock excludes it.
int32_t DirectDrawSurface::GetDC(DeviceContext*& dc) {
  dc = nullptr;
  if (int32_t fault = DisplayFault(DisplayCall::GetDC)) return fault;
  if (m_lost) return DDERR_SURFACELOST;
  if (m_dcTaken) return DDERR_DCALREADYCREATED;
  if (m_locked) return DDERR_SURFACEBUSY;
  m_dc.Reset(this);  // a new device context each time, in its default state
  m_dcTaken = true;
  dc = &m_dc;
  return DD_OK;
}

int32_t DirectDrawSurface::ReleaseDC(DeviceContext* dc) {
  if (int32_t fault = DisplayFault(DisplayCall::ReleaseDC)) return fault;
  // Accepts only the context this surface handed out, and only while it is taken, so a second
  // release is refused.
  if (!m_dcTaken || dc != &m_dc) return DDERR_INVALIDPARAMS;
  m_dcTaken = false;
  m_dc.Reset(nullptr);
  // What was drawn through the context is not tracked, so the whole primary is shown.
  if (IsPrimary()) Present(nullptr);
  return DD_OK;
}

int32_t DirectDrawSurface::IsLost() const { return m_lost ? DDERR_SURFACELOST : DD_OK; }

// Restores this surface alone, not those attached to it; the pixels stay as they were.
int32_t DirectDrawSurface::Restore() {
  m_lost = false;
  return DD_OK;
}

int32_t DirectDrawSurface::QueryTexture(std::shared_ptr<Direct3DTexture>& out) {
  out.reset();
  if (int32_t fault = DisplayFault(DisplayCall::QueryTexture)) return fault;
  if (!(m_caps.dwCaps & DDSCAPS_TEXTURE)) return E_NOINTERFACE;
  // The texture refers to its surface weakly, so the caller must keep the surface; once that is
  // released, the texture's Surface() gives null.
  out = std::make_shared<Direct3DTexture>(weak_from_this());
  return DD_OK;
}

}  // namespace platform
