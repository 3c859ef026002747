#pragma once
// The 3D stand-in: the driver's device list and z-buffer formats, the device interface the game
// draws through, viewports and texture interfaces. At this stage the device records every
// state, texture, scene and draw call (RecordingDevice); a drawing reference device implements
// the same interface later.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/display/DirectDraw.h"

namespace platform {

class IDirect3DDevice;
class Direct3DViewport;
using DevicePtr = std::shared_ptr<IDirect3DDevice>;
using ViewportPtr = std::shared_ptr<Direct3DViewport>;
using TexturePtr = std::shared_ptr<Direct3DTexture>;

// The identifier the enumeration gives the null device.
extern const Guid IID_IDirect3DNullDevice;

// Primitive types.
enum : uint32_t {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};
// Flexible vertex format bits.
enum : uint32_t {
  D3DFVF_XYZ = 0x2,
  D3DFVF_XYZRHW = 0x4,
  D3DFVF_NORMAL = 0x10,
  D3DFVF_DIFFUSE = 0x40,
  D3DFVF_SPECULAR = 0x80,
  D3DFVF_TEXCOUNT_MASK = 0xF00,
  D3DFVF_TEXCOUNT_SHIFT = 8,
};
// The game's one vertex: transformed position and 1/w, diffuse and specular colours, two pairs
// of texture coordinates.
constexpr uint32_t kGameVertexFormat = 0x2C4;
struct GameVertex {
  float sx, sy, sz, rhw;
  uint32_t diffuse, specular;
  float tu, tv, tu2, tv2;
};
static_assert(sizeof(GameVertex) == 40);
// Bytes of one vertex of a format; 0 for a format the stand-in does not know.
uint32_t VertexStride(uint32_t vertexFormat);

struct D3DDeviceEnumeration {
  const Guid* guid = nullptr;
  std::string description;
  std::string name;
  const D3DDeviceDesc* hardware = nullptr;
  const D3DDeviceDesc* emulation = nullptr;
};

class Direct3D {
 public:
  explicit Direct3D(size_t driver) : m_driver(driver) {}
  // Calls back for each device in order until the callback answers false.
  int32_t EnumDevices(const std::function<bool(const D3DDeviceEnumeration&)>& callback);
  int32_t EnumZBufferFormats(const Guid& device,
                             const std::function<bool(const DDPixelFormat&)>& callback);
  // A device drawing into `target` (a surface with DDSCAPS_3DDEVICE).
  int32_t CreateDevice(const Guid& device, const SurfacePtr& target, DevicePtr& out);
  int32_t CreateViewport(ViewportPtr& out);

 private:
  const Direct3DDeviceConfig* FindDevice(const Guid& device) const;
  size_t m_driver;
};

// One recorded device call.
struct DeviceCall {
  enum Kind {
    BeginScene,
    EndScene,
    SetRenderState,        // a = state, b = value
    SetTextureStageState,  // a = stage, b = type, c = value
    SetTexture,            // a = stage, texture
    DrawPrimitive,         // a = primitive type, b = vertex format, c = flags, vertices, count
    DrawIndexedPrimitive,  // the same with indices
    AddViewport,
    SetCurrentViewport,
    SetViewport,  // viewport
    Clear,        // a = flags, b = colour, z, rects
  };
  explicit DeviceCall(Kind k) : kind(k) {}
  Kind kind;
  uint32_t a = 0, b = 0, c = 0;
  uint32_t count = 0;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  const Direct3DTexture* texture = nullptr;
  D3DViewport2 viewport;
  std::vector<D3DRect> rects;
  float z = 0;
};

class IDirect3DDevice {
 public:
  virtual ~IDirect3DDevice() = default;
  virtual int32_t BeginScene() = 0;
  virtual int32_t EndScene() = 0;
  virtual int32_t SetRenderState(uint32_t state, uint32_t value) = 0;
  virtual int32_t GetRenderState(uint32_t state, uint32_t& value) = 0;
  virtual int32_t SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
  virtual int32_t GetTextureStageState(uint32_t stage, uint32_t type, uint32_t& value) = 0;
  virtual int32_t SetTexture(uint32_t stage, const TexturePtr& texture) = 0;
  virtual int32_t DrawPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices,
                                uint32_t count, uint32_t flags) = 0;
  virtual int32_t DrawIndexedPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices,
                                       uint32_t vertexCount, const uint16_t* indices,
                                       uint32_t indexCount, uint32_t flags) = 0;
  virtual int32_t AddViewport(const ViewportPtr& viewport) = 0;
  virtual int32_t SetCurrentViewport(const ViewportPtr& viewport) = 0;
  virtual int32_t EnumTextureFormats(const std::function<bool(const DDPixelFormat&)>& callback) = 0;
  // Called by a viewport of this device: its description changed, or it clears rectangles of
  // the render target (colour) and of its z-buffer (depth).
  virtual int32_t ViewportChanged(const D3DViewport2& viewport) = 0;
  virtual int32_t Clear(const std::vector<D3DRect>& rects, uint32_t flags, uint32_t colour, float z,
                        uint32_t stencil) = 0;
  virtual const SurfacePtr& RenderTarget() const = 0;
};

// A colour (alpha, red, green, blue from the high byte down) packed into a pixel format.
uint32_t PackArgb(const DDPixelFormat& format, uint32_t colour);

// Fills rectangles of a render target with a colour (alpha, red, green, blue) and of its attached
// z-buffer with a depth in [0, 1]; rectangles are clipped to each surface. Shared by the devices.
void ClearRenderTarget(DirectDrawSurface& target, const std::vector<D3DRect>& rects, uint32_t flags,
                       uint32_t colour, float z);

// The recording device: keeps every call, the current states, textures and viewport.
class RecordingDevice : public IDirect3DDevice {
 public:
  RecordingDevice(SurfacePtr target, std::vector<DDPixelFormat> textureFormats)
      : m_target(std::move(target)), m_textureFormats(std::move(textureFormats)) {}
  int32_t BeginScene() override;
  int32_t EndScene() override;
  int32_t SetRenderState(uint32_t state, uint32_t value) override;
  int32_t GetRenderState(uint32_t state, uint32_t& value) override;
  int32_t SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
  int32_t GetTextureStageState(uint32_t stage, uint32_t type, uint32_t& value) override;
  int32_t SetTexture(uint32_t stage, const TexturePtr& texture) override;
  int32_t DrawPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count,
                        uint32_t flags) override;
  int32_t DrawIndexedPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices,
                               uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                               uint32_t flags) override;
  int32_t AddViewport(const ViewportPtr& viewport) override;
  int32_t SetCurrentViewport(const ViewportPtr& viewport) override;
  int32_t EnumTextureFormats(const std::function<bool(const DDPixelFormat&)>& callback) override;
  int32_t ViewportChanged(const D3DViewport2& viewport) override;
  int32_t Clear(const std::vector<D3DRect>& rects, uint32_t flags, uint32_t colour, float z,
                uint32_t stencil) override;
  const SurfacePtr& RenderTarget() const override { return m_target; }

  const std::vector<DeviceCall>& Calls() const { return m_calls; }
  void ClearCalls() { m_calls.clear(); }
  bool InScene() const { return m_inScene; }
  uint32_t Scenes() const { return m_scenes; }
  const std::map<uint32_t, uint32_t>& RenderStates() const { return m_renderStates; }
  const Direct3DTexture* Texture(uint32_t stage) const;
  const Direct3DViewport* CurrentViewport() const { return m_current.get(); }

 private:
  SurfacePtr m_target;
  std::vector<DDPixelFormat> m_textureFormats;
  std::vector<DeviceCall> m_calls;
  std::map<uint32_t, uint32_t> m_renderStates;
  std::map<uint64_t, uint32_t> m_stageStates;
  std::map<uint32_t, TexturePtr> m_textures;
  std::vector<ViewportPtr> m_viewports;
  ViewportPtr m_current;
  bool m_inScene = false;
  uint32_t m_scenes = 0;
};

class Direct3DViewport {
 public:
  int32_t SetViewport2(const D3DViewport2& desc);
  int32_t GetViewport2(D3DViewport2& desc) const;
  int32_t Clear2(uint32_t count, const D3DRect* rects, uint32_t flags, uint32_t colour, float z,
                 uint32_t stencil);
  // Set by the device's AddViewport.
  void Attach(IDirect3DDevice* device) { m_device = device; }
  IDirect3DDevice* Device() const { return m_device; }
  bool HasDescription() const { return m_set; }

 private:
  IDirect3DDevice* m_device = nullptr;
  D3DViewport2 m_desc;
  bool m_set = false;
};

class Direct3DTexture {
 public:
  explicit Direct3DTexture(std::weak_ptr<DirectDrawSurface> surface)
      : m_surface(std::move(surface)) {}
  // Copies the source texture's pixels into this texture's surface (same size and format).
  int32_t Load(Direct3DTexture& source);
  SurfacePtr Surface() const { return m_surface.lock(); }

 private:
  std::weak_ptr<DirectDrawSurface> m_surface;
};

}  // namespace platform
