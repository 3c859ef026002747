/*
 * Answers Direct3D calls from the current display configuration and keeps a log of them instead of
 * rasterising. Direct3D lists the configured devices and creates one on a surface; RecordingDevice
 * then checks its calls, remembers states and textures, and appends a DeviceCall to m_calls for
 * each accepted change, draw or clear. Of its calls here, only a clear writes pixels. A viewport
 * passes its settings and clears to the device it is attached to, so it must go through
 * AddViewport before it can be made current, set or cleared. Draws are accepted only between
 * BeginScene and EndScene.
 */
#include "platform/display/Direct3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/DirectXErrors.h"
#include "platform/device3d/ReferenceDevice.h"

namespace platform {

const Guid IID_IDirect3DNullDevice{
    0x8767DF22, 0xBACC, 0x11D1, {0x89, 0x69, 0x00, 0xA0, 0xC9, 0x06, 0x29, 0xA8}};

// Gives the bytes per vertex, or 0 for a format not handled, which DrawIndexedPrimitive turns into
// an error. Each texture coordinate set counts as two floats. For example, D3DFVF_XYZRHW with
// diffuse, specular and one texture set gives 16 + 4 + 4 + 8 = 32.
uint32_t VertexStride(uint32_t vertexFormat) {
  uint32_t stride = 0;
  // The position kind is one value spread over several bits, not a set of flags, so it is masked
  // out and compared whole. Any other kind, including no position at all, ends in 0.
  switch (vertexFormat & 0xE) {
    case D3DFVF_XYZ:
      stride += 12;
      break;
    case D3DFVF_XYZRHW:
      stride += 16;
      break;
    default:
      return 0;
  }
  if (vertexFormat & D3DFVF_NORMAL) stride += 12;
  if (vertexFormat & D3DFVF_DIFFUSE) stride += 4;
  if (vertexFormat & D3DFVF_SPECULAR) stride += 4;
  uint32_t textures = (vertexFormat & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (textures > 8) return 0;
  return stride + textures * 8;
}

// ---------------------------------------------------------------------------------------------

const Direct3DDeviceConfig* Direct3D::FindDevice(const Guid& device) const {
  // The configuration is read afresh on each call, so m_driver is checked against the list as it
  // is now. The pointer returned points into that configuration and is not owned by the caller.
  const auto& drivers = CurrentDisplayConfig().drivers;
  if (m_driver >= drivers.size()) return nullptr;
  for (const Direct3DDeviceConfig& d : drivers[m_driver].devices)
    if (d.guid && *d.guid == device) return &d;
  return nullptr;
}

// The callback stops the listing by returning false, and the result is still DD_OK.
int32_t Direct3D::EnumDevices(const std::function<bool(const D3DDeviceEnumeration&)>& callback) {
  const auto& drivers = CurrentDisplayConfig().drivers;
  if (m_driver >= drivers.size()) return DDERR_INVALIDOBJECT;
  for (const Direct3DDeviceConfig& d : drivers[m_driver].devices) {
    D3DDeviceEnumeration e;
    // A copy local to this pass: the GUID pointer handed to the callback is valid only until the
    // callback returns. The null device is reported under this GUID even when its entry has none
    // of its own.
    Guid nullGuid = IID_IDirect3DNullDevice;
    e.guid = d.nullDevice ? &nullGuid : d.guid ? &*d.guid : nullptr;
    e.description = d.description;
    e.name = d.name;
    e.hardware = d.hardware ? &*d.hardware : nullptr;
    e.emulation = d.emulation ? &*d.emulation : nullptr;
    if (!callback(e)) break;
  }
  return DD_OK;
}

int32_t Direct3D::EnumZBufferFormats(const Guid& device,
                                     const std::function<bool(const DDPixelFormat&)>& callback) {
  const Direct3DDeviceConfig* d = FindDevice(device);
  if (!d) return DDERR_INVALIDPARAMS;
  for (const DDPixelFormat& f : d->zBufferFormats)
    if (!callback(f)) break;
  return DD_OK;
}

int32_t Direct3D::CreateDevice(const Guid& device, const SurfacePtr& target, DevicePtr& out) {
  // Cleared before any check, so a failed call leaves the caller with no device rather than an old
  // one.
  out.reset();
  if (int32_t fault = DisplayFault(DisplayCall::CreateDevice)) return fault;
  const Direct3DDeviceConfig* d = FindDevice(device);
  if (!d) return D3DERR_INVALID_DEVICE;
  // The target must have been created with the 3D device capability; a null target gets the same
  // error.
  if (!target || !(target->Caps().dwCaps & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
  if (CurrentDisplayConfig().referenceDevice) {
    auto device = std::make_shared<ReferenceDevice>(target, d->textureFormats);
    device->SetThreads(CurrentDisplayConfig().deviceThreads);
    out = device;
  } else
    out = std::make_shared<RecordingDevice>(target, d->textureFormats);
  return DD_OK;
}

int32_t Direct3D::CreateViewport(ViewportPtr& out) {
  out.reset();
  if (int32_t fault = DisplayFault(DisplayCall::CreateViewport)) return fault;
  out = std::make_shared<Direct3DViewport>();
  return DD_OK;
}

// ---------------------------------------------------------------------------------------------

namespace {
// One 8-bit channel into a mask, keeping its top bits.
uint32_t PackChannel(uint32_t value8, uint32_t mask) {
  // An absent channel gives 0 here; without this test the search for the lowest set bit would
  // never end.
  if (!mask) return 0;
  uint32_t shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  uint32_t width = 0;
  while (shift + width < 32 && ((mask >> (shift + width)) & 1)) ++width;
  // Scales the 8 bits to the width of the mask. With mask 0xF800, shift is 11 and width 5, so 0x80
  // becomes 0x80 >> 3 = 16, then 16 << 11 = 0x8000.
  uint32_t v = width >= 8 ? value8 << (width - 8) : value8 >> (8 - width);
  return (v << shift) & mask;
}
}  // namespace

// Takes the colour as 0xAARRGGBB. Alpha is packed only when the format has alpha pixels; a format
// that is not RGB gives 0.
uint32_t PackArgb(const DDPixelFormat& format, uint32_t colour) {
  if (!(format.dwFlags & DDPF_RGB)) return 0;
  return PackChannel((colour >> 16) & 0xFF, format.dwRBitMask) |
         PackChannel((colour >> 8) & 0xFF, format.dwGBitMask) |
         PackChannel(colour & 0xFF, format.dwBBitMask) |
         ((format.dwFlags & DDPF_ALPHAPIXELS) ? PackChannel(colour >> 24, format.dwRGBAlphaBitMask)
                                              : 0);
}

// Fills each rectangle directly in the target and its attached depth surface. An empty list clears
// nothing; it does not mean the whole surface.
void ClearRenderTarget(DirectDrawSurface& target, const std::vector<D3DRect>& rects, uint32_t flags,
                       uint32_t colour, float z) {
  SurfacePtr zBuffer;
  for (const SurfacePtr& s : target.Attached())
    if (s->Caps().dwCaps & DDSCAPS_ZBUFFER) zBuffer = s;
  uint32_t packed = PackArgb(target.Format(), colour);
  uint32_t depth = 0;
  if (zBuffer) {
    uint32_t mask = zBuffer->Format().ZBitMask();
    float clamped = std::clamp(z, 0.0f, 1.0f);
    // Maps 0..1 onto the full range of the depth bits, in double so that wide masks keep their low
    // bits. With a 16-bit mask, z = 0.5 gives 32767.5, rounded to 32768, and z = 1 gives 65535.
    depth = uint32_t(std::lround(double(clamped) * double(mask)));
  }
  for (const D3DRect& r : rects) {
    Rect rect{r.x1, r.y1, r.x2, r.y2};
    if (flags & D3DCLEAR_TARGET) target.FillRect(rect, packed);
    if ((flags & D3DCLEAR_ZBUFFER) && zBuffer) zBuffer->FillRect(rect, depth);
  }
}

// Scenes do not nest: a second begin is refused, and a refused call is not logged.
int32_t RecordingDevice::BeginScene() {
  if (m_inScene) return D3DERR_SCENE_IN_SCENE;
  m_inScene = true;
  m_calls.push_back(DeviceCall(DeviceCall::BeginScene));
  return DD_OK;
}

int32_t RecordingDevice::EndScene() {
  if (!m_inScene) return D3DERR_SCENE_NOT_IN_SCENE;
  m_inScene = false;
  // Counts finished scenes only, as a refused EndScene returns before this.
  ++m_scenes;
  m_calls.push_back(DeviceCall(DeviceCall::EndScene));
  return DD_OK;
}

int32_t RecordingDevice::SetRenderState(uint32_t state, uint32_t value) {
  m_renderStates[state] = value;
  DeviceCall call(DeviceCall::SetRenderState);
  call.a = state;
  call.b = value;
  m_calls.push_back(call);
  return DD_OK;
}

// A state never set reads as 0 with DD_OK, so the caller cannot tell it from one set to 0.
int32_t RecordingDevice::GetRenderState(uint32_t state, uint32_t& value) {
  auto it = m_renderStates.find(state);
  value = it == m_renderStates.end() ? 0 : it->second;
  return DD_OK;
}

int32_t RecordingDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  if (stage >= 8) return DDERR_INVALIDPARAMS;
  // Stage and type share one 64-bit key, the stage in the upper half: stage 1, type 2 is
  // 0x100000002. The stage is widened before the shift, since shifting a 32-bit value by 32 is
  // undefined.
  m_stageStates[uint64_t(stage) << 32 | type] = value;
  DeviceCall call(DeviceCall::SetTextureStageState);
  call.a = stage;
  call.b = type;
  call.c = value;
  m_calls.push_back(call);
  return DD_OK;
}

int32_t RecordingDevice::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t& value) {
  auto it = m_stageStates.find(uint64_t(stage) << 32 | type);
  value = it == m_stageStates.end() ? 0 : it->second;
  return DD_OK;
}

// A null texture unbinds the stage, and that is logged too, with a null pointer.
int32_t RecordingDevice::SetTexture(uint32_t stage, const TexturePtr& texture) {
  if (stage >= 8) return DDERR_INVALIDPARAMS;
  if (texture)
    m_textures[stage] = texture;
  else
    m_textures.erase(stage);
  DeviceCall call(DeviceCall::SetTexture);
  call.a = stage;
  // The log holds a bare pointer; ownership lies in m_textures and lasts only while the texture is
  // bound. A logged call therefore does not keep its texture alive.
  call.texture = texture.get();
  m_calls.push_back(call);
  return DD_OK;
}

const Direct3DTexture* RecordingDevice::Texture(uint32_t stage) const {
  auto it = m_textures.find(stage);
  return it == m_textures.end() ? nullptr : it->second.get();
}

int32_t RecordingDevice::DrawPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices,
                                       uint32_t count, uint32_t flags) {
  // The null index pointer is what makes the shared code log this as DrawPrimitive.
  return DrawIndexedPrimitive(type, vertexFormat, vertices, count, nullptr, 0, flags);
}

// Checks everything before logging, so m_calls holds only whole, valid draws. Zero vertices pass
// and are logged as an empty draw.
int32_t RecordingDevice::DrawIndexedPrimitive(uint32_t type, uint32_t vertexFormat,
                                              const void* vertices, uint32_t vertexCount,
                                              const uint16_t* indices, uint32_t indexCount,
                                              uint32_t flags) {
  if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDPRIMITIVETYPE;
  uint32_t stride = VertexStride(vertexFormat);
  if (!stride) return D3DERR_INVALIDVERTEXFORMAT;
  if (!m_inScene) return D3DERR_SCENE_NOT_IN_SCENE;
  if ((vertexCount && !vertices) || (indexCount && !indices)) return DDERR_INVALIDPARAMS;
  // Each index must name a supplied vertex: with 4 vertices, 3 is accepted and 4 refuses the whole
  // draw.
  for (uint32_t i = 0; i < indexCount; ++i)
    if (indices[i] >= vertexCount) return DDERR_INVALIDPARAMS;
  DeviceCall call(indices ? DeviceCall::DrawIndexedPrimitive : DeviceCall::DrawPrimitive);
  call.a = type;
  call.b = vertexFormat;
  call.c = flags;
  call.count = vertexCount;
  const uint8_t* bytes = static_cast<const uint8_t*>(vertices);
  // The vertices are copied because the caller may reuse its buffer after the call. Four vertices
  // with a stride of 32 take 128 bytes.
  call.vertices.assign(bytes, bytes + size_t(vertexCount) * stride);
  if (indices) call.indices.assign(indices, indices + indexCount);
  m_calls.push_back(std::move(call));
  return DD_OK;
}

int32_t RecordingDevice::AddViewport(const ViewportPtr& viewport) {
  if (int32_t fault = DisplayFault(DisplayCall::AddViewport)) return fault;
  if (!viewport) return DDERR_INVALIDPARAMS;
  // Attaching is what lets SetCurrentViewport, SetViewport2 and Clear2 accept this viewport later.
  viewport->Attach(this);
  m_viewports.push_back(viewport);
  m_calls.push_back(DeviceCall(DeviceCall::AddViewport));
  return DD_OK;
}

int32_t RecordingDevice::SetCurrentViewport(const ViewportPtr& viewport) {
  if (int32_t fault = DisplayFault(DisplayCall::SetCurrentViewport)) return fault;
  // A viewport attached to another device is refused just like one attached to none.
  if (!viewport || viewport->Device() != this) return D3DERR_VIEWPORTHASNODEVICE;
  m_current = viewport;
  m_calls.push_back(DeviceCall(DeviceCall::SetCurrentViewport));
  return DD_OK;
}

int32_t RecordingDevice::EnumTextureFormats(
    const std::function<bool(const DDPixelFormat&)>& callback) {
  for (const DDPixelFormat& f : m_textureFormats)
    if (!callback(f)) break;
  return DD_OK;
}

// Reached from Direct3DViewport::SetViewport2 once the description is accepted; it only logs the
// new values.
int32_t RecordingDevice::ViewportChanged(const D3DViewport2& viewport) {
  DeviceCall call(DeviceCall::SetViewport);
  call.viewport = viewport;
  m_calls.push_back(call);
  return DD_OK;
}

int32_t RecordingDevice::Clear(const std::vector<D3DRect>& rects, uint32_t flags, uint32_t colour,
                               float z, uint32_t /*stencil*/) {
  // Without a target the clear is still logged, but no pixels change.
  if (m_target) ClearRenderTarget(*m_target, rects, flags, colour, z);
  DeviceCall call(DeviceCall::Clear);
  call.a = flags;
  call.b = colour;
  call.z = z;
  call.rects = rects;
  m_calls.push_back(std::move(call));
  return DD_OK;
}

// ---------------------------------------------------------------------------------------------

int32_t Direct3DViewport::SetViewport2(const D3DViewport2& desc) {
  if (int32_t fault = DisplayFault(DisplayCall::SetViewport)) return fault;
  // The caller must fill in dwSize before the call; any other size is refused and the former
  // description stays.
  if (desc.dwSize != sizeof(D3DViewport2)) return DDERR_INVALIDPARAMS;
  if (!m_device) return D3DERR_VIEWPORTHASNODEVICE;
  m_desc = desc;
  m_set = true;
  return m_device->ViewportChanged(desc);
}

int32_t Direct3DViewport::GetViewport2(D3DViewport2& desc) const {
  // Until a SetViewport2 has been accepted there is no description to give, and desc is left
  // untouched.
  if (!m_set) return D3DERR_VIEWPORTDATANOTSET;
  desc = m_desc;
  return DD_OK;
}

// Checks what the device's Clear does not: the attachment, the rectangle pointer, a lost target
// and a missing depth surface. A refused clear neither fills nor logs anything.
int32_t Direct3DViewport::Clear2(uint32_t count, const D3DRect* rects, uint32_t flags,
                                 uint32_t colour, float z, uint32_t stencil) {
  if (int32_t fault = DisplayFault(DisplayCall::ClearViewport)) return fault;
  if (!m_device) return D3DERR_VIEWPORTHASNODEVICE;
  if (count && !rects) return DDERR_INVALIDPARAMS;
  const SurfacePtr& target = m_device->RenderTarget();
  if (target && target->Lost()) return DDERR_SURFACELOST;
  if ((flags & D3DCLEAR_ZBUFFER) && target) {
    bool hasZ = false;
    for (const SurfacePtr& s : target->Attached())
      if (s->Caps().dwCaps & DDSCAPS_ZBUFFER) hasZ = true;
    // Refuses the whole call, so a combined colour and depth clear does not fill the colour alone.
    if (!hasZ) return D3DERR_ZBUFFER_NOTPRESENT;
  }
  return m_device->Clear(std::vector<D3DRect>(rects, rects + count), flags, colour, z, stencil);
}

int32_t Direct3DTexture::Load(Direct3DTexture& source) {
  if (int32_t fault = DisplayFault(DisplayCall::TextureLoad)) return fault;
  // Textures do not keep their surfaces alive, so both are locked for the length of the copy; if
  // either is gone, the load fails.
  SurfacePtr to = m_surface.lock();
  SurfacePtr from = source.m_surface.lock();
  if (!to || !from) return DDERR_INVALIDOBJECT;
  if (to->Lost() || from->Lost()) return DDERR_SURFACELOST;
  // Loading a texture from its own surface copies nothing but still counts as a load.
  if (to != from) {
    if (to->Width() != from->Width() || to->Height() != from->Height() ||
        to->BytesPerPixel() != from->BytesPerPixel())
      return D3DERR_TEXTURE_LOAD_FAILED;
    // Row by row: the two surfaces may have different pitches.
    size_t row = size_t(from->Width()) * from->BytesPerPixel();
    // When either surface is linear the memory is copied whole instead of by rows, which needs
    // equal sizes in bytes as well as equal dimensions.
    if (from->m_linear || to->m_linear) {
      if (to->m_memory.size() != from->m_memory.size()) return D3DERR_TEXTURE_LOAD_FAILED;
      to->m_memory = from->m_memory;
    } else {
      for (uint32_t y = 0; y < from->Height(); ++y)
        std::memcpy(to->Memory() + size_t(y) * size_t(to->PitchBytes()),
                    from->Bytes().data() + size_t(y) * size_t(from->PitchBytes()), row);
    }
  }
  ++to->m_loads;
  return DD_OK;
}

}  // namespace platform
