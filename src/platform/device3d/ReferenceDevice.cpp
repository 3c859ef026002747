/*
 * Executes Direct3D draw calls in software, writing pixels into the target surface and its
 * attached z-buffer, and records refused or undrawable calls as faults. State setters only store
 * values; a draw call checks its arguments, Prepare gathers the stored states, surfaces and clip
 * into a PixelPipeline, and DrawTriangles decodes the vertices into a batch and rasterizes it.
 * Draws are accepted only between BeginScene and EndScene. Draws and clears add to one running
 * total of work, which together with the history kept by EndScene decides whether the worker pool
 * takes part. Shared work is split by rows, so that bands write different pixels.
 */
#include "platform/device3d/ReferenceDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/DirectXErrors.h"
#include "platform/device3d/D3DStates.h"

namespace platform {

namespace {

// Takes the first attached surface with the z-buffer capability; null means that there is none,
// and the callers then turn depth off.
SurfacePtr AttachedZBuffer(const DirectDrawSurface& target) {
  for (const SurfacePtr& s : target.Attached())
    if (s->Caps().dwCaps & DDSCAPS_ZBUFFER) return s;
  return nullptr;
}

// Whether a surface's memory holds `height` rows of `width` pixels of `bytes` at its pitch.
bool Holds(const DirectDrawSurface& s, uint32_t bytes) {
  // Empty surfaces are turned away first, because the size below counts Height() - 1 full rows.
  if (s.PitchBytes() <= 0 || !s.Width() || !s.Height()) return false;
  // The last row needs only its pixels, not a whole pitch: 4 by 3 pixels of 2 bytes at pitch 16
  // need 16 * 2 + 8 = 40 bytes.
  size_t need = size_t(s.PitchBytes()) * (s.Height() - 1) + size_t(s.Width()) * bytes;
  return size_t(s.PitchBytes()) >= size_t(s.Width()) * bytes && s.Bytes().size() >= need;
}

// Rectangles that do not meet give an inverted result, not an empty one: spans 0 to 10 and 20 to
// 30 give left 20, right 10. Users must treat right <= left or bottom <= top as nothing.
Rect IntersectRects(const Rect& a, const Rect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

// Copies the bytes because vertex data comes as an untyped pointer, with no promise of alignment
// for a direct float read.
float ReadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
uint32_t ReadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

}  // namespace

ReferenceDevice::ReferenceDevice(SurfacePtr target, std::vector<DDPixelFormat> textureFormats,
                                 bool keepCalls)
    : m_target(std::move(target)),
      m_textureFormats(std::move(textureFormats)),
      m_keepCalls(keepCalls) {
  // The device's initial states.
  m_renderStates[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = 1;
  // Depth testing starts on only if a z-buffer is attached by now; one attached later needs the
  // state set by the caller.
  m_renderStates[D3DRENDERSTATE_ZENABLE] =
      m_target && AttachedZBuffer(*m_target) ? D3DZB_TRUE : D3DZB_FALSE;
  m_renderStates[D3DRENDERSTATE_FILLMODE] = 3;   // solid
  m_renderStates[D3DRENDERSTATE_SHADEMODE] = 2;  // Gouraud
  m_renderStates[D3DRENDERSTATE_ZWRITEENABLE] = 1;
  m_renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
  m_renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
  m_renderStates[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
  m_renderStates[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
  m_renderStates[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
  m_renderStates[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFF;
  // As a DirectX 6 device starts: the vertex specular colour is added, fog is off.
  m_renderStates[D3DRENDERSTATE_SPECULARENABLE] = 1;
  m_renderStates[D3DRENDERSTATE_FOGENABLE] = 0;
  m_renderStates[D3DRENDERSTATE_FOGCOLOR] = 0;
  // Only stage 0 starts enabled: its colour is texture times current colour, its alpha the
  // texture's alone.
  for (uint32_t stage = 0; stage < kStages; ++stage) {
    auto& s = m_stageStates[stage];
    s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    s[D3DTSS_TEXCOORDINDEX] = stage;
    s[D3DTSS_ADDRESS] = s[D3DTSS_ADDRESSU] = s[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    s[D3DTSS_MAGFILTER] = D3DTFG_POINT;
    s[D3DTSS_MINFILTER] = D3DTFN_POINT;
    s[D3DTSS_MIPFILTER] = D3DTFP_NONE;
  }
}

// Drops the call when the log is off. Calls with large payloads test m_keepCalls themselves, to
// avoid copying vertices or rectangles for nothing.
void ReferenceDevice::Log(DeviceCall call) {
  if (m_keepCalls) m_calls.push_back(std::move(call));
}

// Stamps the fault with m_callIndex, so the entry point must have counted its call first; the
// first call is number 1. One call can leave several faults with the same number, such as a bad
// texture and a bad vertex.
void ReferenceDevice::Fault(DeviceFault::Kind kind) { m_faults.push_back({kind, m_callIndex}); }

int32_t ReferenceDevice::BeginScene() {
  ++m_callIndex;
  // A nested begin is refused but leaves the open scene as it was, so one EndScene still closes
  // it.
  if (m_inScene) {
    Fault(DeviceFault::NestedScene);
    return D3DERR_SCENE_IN_SCENE;
  }
  m_inScene = true;
  Log(DeviceCall(DeviceCall::BeginScene));
  return DD_OK;
}

int32_t ReferenceDevice::EndScene() {
  ++m_callIndex;
  if (!m_inScene) {
    Fault(DeviceFault::EndWithoutScene);
    return D3DERR_SCENE_NOT_IN_SCENE;
  }
  m_inScene = false;
  ++m_scenes;
  // A heavy scene restarts the count at 0 and a lighter one adds 1. The count stops at its
  // maximum: wrapping to 0 would look as if a heavy scene had just ended.
  if (m_sceneWork >= m_sharing.heavyScene)
    m_scenesSinceHeavy = 0;
  else if (m_scenesSinceHeavy < UINT32_MAX)
    ++m_scenesSinceHeavy;
  // Cleared here and not in BeginScene, so that clears made between two scenes count towards the
  // next one.
  m_sceneWork = 0;
  Log(DeviceCall(DeviceCall::EndScene));
  return DD_OK;
}

int32_t ReferenceDevice::SetRenderState(uint32_t state, uint32_t value) {
  ++m_callIndex;
  // Numbers below 256 index the array and the rest go to the map, so an unknown state still reads
  // back what was set. The value is not checked.
  if (state < m_renderStates.size())
    m_renderStates[state] = value;
  else
    m_otherRenderStates[state] = value;
  DeviceCall call(DeviceCall::SetRenderState);
  call.a = state;
  call.b = value;
  Log(call);
  return DD_OK;
}

// Reads without counting or logging a call; a state that was never set and has no initial value
// gives 0.
int32_t ReferenceDevice::GetRenderState(uint32_t state, uint32_t& value) {
  if (state < m_renderStates.size()) {
    value = m_renderStates[state];
  } else {
    auto it = m_otherRenderStates.find(state);
    value = it == m_otherRenderStates.end() ? 0 : it->second;
  }
  return DD_OK;
}

int32_t ReferenceDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  ++m_callIndex;
  // A refused stage has used up a call number but leaves no fault and no log entry.
  if (stage >= kStages) return DDERR_INVALIDPARAMS;
  if (type < kStageTypes) {
    // Later writes win: setting D3DTSS_ADDRESSU after D3DTSS_ADDRESS changes one direction, while
    // the reverse order overwrites it.
    m_stageStates[stage][type] = value;
    // The one addressing state sets both directions.
    if (type == D3DTSS_ADDRESS)
      m_stageStates[stage][D3DTSS_ADDRESSU] = m_stageStates[stage][D3DTSS_ADDRESSV] = value;
  } else {
    // The stage fills the key's upper 32 bits and the type the lower: stage 1, type 40 gives
    // 0x100000028. The cast must come before the shift, since a 32-bit value cannot be shifted by
    // 32.
    m_otherStageStates[uint64_t(stage) << 32 | type] = value;
  }
  DeviceCall call(DeviceCall::SetTextureStageState);
  call.a = stage;
  call.b = type;
  call.c = value;
  Log(call);
  return DD_OK;
}

int32_t ReferenceDevice::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t& value) {
  // Set first, so that a refused stage and a type that was never set both hand back 0.
  value = 0;
  if (stage >= kStages) return DDERR_INVALIDPARAMS;
  if (type < kStageTypes) {
    value = m_stageStates[stage][type];
  } else {
    auto it = m_otherStageStates.find(uint64_t(stage) << 32 | type);
    if (it != m_otherStageStates.end()) value = it->second;
  }
  return DD_OK;
}

int32_t ReferenceDevice::SetTexture(uint32_t stage, const TexturePtr& texture) {
  ++m_callIndex;
  if (stage >= kStages) return DDERR_INVALIDPARAMS;
  // The device shares ownership while the texture is bound, which keeps its surface available to
  // later draws. A null texture unbinds the stage.
  m_textures[stage] = texture;
  DeviceCall call(DeviceCall::SetTexture);
  call.a = stage;
  call.texture = texture.get();
  Log(call);
  return DD_OK;
}

int32_t ReferenceDevice::DrawPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices,
                                       uint32_t count, uint32_t flags) {
  // Null indices mark the call as not indexed. The call is counted there, not here, so that it
  // gets one number.
  return DrawIndexedPrimitive(type, vertexFormat, vertices, count, nullptr, 0, flags);
}

// Checks the primitive type, vertex format, scene and data in that order, and the first failure
// decides the answer. A call that passes is logged before it is known whether it can be drawn, so
// the log also holds calls that put nothing on the target.
int32_t ReferenceDevice::DrawIndexedPrimitive(uint32_t type, uint32_t vertexFormat,
                                              const void* vertices, uint32_t vertexCount,
                                              const uint16_t* indices, uint32_t indexCount,
                                              uint32_t flags) {
  ++m_callIndex;
  // Refused calls: the same answers as the recording device, and no log entry.
  if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) {
    Fault(DeviceFault::PrimitiveType);
    return D3DERR_INVALIDPRIMITIVETYPE;
  }
  uint32_t stride = VertexStride(vertexFormat);
  // A stride of 0 stands for a format whose vertex size is not known, so no vertex could be
  // located.
  if (!stride) {
    Fault(DeviceFault::VertexFormat);
    return D3DERR_INVALIDVERTEXFORMAT;
  }
  if (!m_inScene) {
    Fault(DeviceFault::DrawOutsideScene);
    return D3DERR_SCENE_NOT_IN_SCENE;
  }
  // Null pointers are accepted with a count of 0, which draws nothing.
  if ((vertexCount && !vertices) || (indexCount && !indices)) {
    Fault(DeviceFault::BadIndex);
    return DDERR_INVALIDPARAMS;
  }
  // Every index is checked before anything is logged or drawn, so a bad one at the end of the list
  // cannot leave a half-drawn call.
  for (uint32_t i = 0; i < indexCount; ++i) {
    if (indices[i] >= vertexCount) {
      Fault(DeviceFault::BadIndex);
      return DDERR_INVALIDPARAMS;
    }
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(vertices);
  if (m_keepCalls) {
    DeviceCall call(indices ? DeviceCall::DrawIndexedPrimitive : DeviceCall::DrawPrimitive);
    call.a = type;
    call.b = vertexFormat;
    call.c = flags;
    call.count = vertexCount;
    // Copies all the vertices passed, used by an index or not, since the caller may reuse its
    // buffer after the call.
    call.vertices.assign(bytes, bytes + size_t(vertexCount) * stride);
    if (indices) call.indices.assign(indices, indices + indexCount);
    m_calls.push_back(std::move(call));
  }

  // Accepted calls that this device does not draw.
  if (type < D3DPT_TRIANGLELIST) {
    Fault(DeviceFault::PrimitiveType);
    return DD_OK;
  }
  // The mask keeps the position bits of the format. Only vertices already in screen space with rhw
  // go on, as no transform happens here.
  if ((vertexFormat & 0xE) != D3DFVF_XYZRHW) {
    Fault(DeviceFault::VertexFormat);
    return DD_OK;
  }
  uint32_t count = indices ? indexCount : vertexCount;
  // Only lists are held to multiples of three: 7 corners are refused here, while a strip or fan of
  // 7 gives 5 triangles. The call is already in the log by now.
  if (type == D3DPT_TRIANGLELIST && count % 3 != 0) {
    Fault(DeviceFault::VertexCount);
    return DDERR_INVALIDPARAMS;
  }
  PixelPipeline pipeline;
  // The caller still gets DD_OK when the target cannot be drawn; the reason, if there is one, is
  // in the fault list.
  if (!Prepare(pipeline)) return DD_OK;
  pipeline.vectorLoops = m_vectorLoops;
  pipeline.vectorForm = m_vectorForm;
  DrawTriangles(pipeline, type, vertexFormat, bytes, vertexCount, indices, count);
  return DD_OK;
}

// Builds the decoder for a layout once and keeps it for later draws. The returned pointer stays
// valid while the device lives, because map nodes do not move and entries are not erased.
const PixelDecoder* ReferenceDevice::Decoder(const PixelLayout& l) {
  // Shift goes in the low byte and width above it: a 5-bit channel at bit 11 gives 0x50B. The
  // pixel size shares the alpha word from bit 16 up.
  auto key = [](const ChannelPlace& c) { return c.shift | c.width << 8; };
  std::array<uint32_t, 4> k{key(l.a) | l.bytes << 16, key(l.r), key(l.g), key(l.b)};
  auto it = m_decoders.find(k);
  if (it == m_decoders.end()) {
    PixelDecoder decoder;
    std::optional<PixelDecoder> built;
    // A layout that cannot be built is stored as an empty entry, so that later draws get null at
    // once without trying again.
    if (decoder.Build(l)) built = decoder;
    it = m_decoders.emplace(k, built).first;
  }
  return it->second ? &*it->second : nullptr;
}

// Rebuilds the pipeline from the current states on every draw, so state changes need no
// notification. False means that nothing can be drawn; an unusable z-buffer or texture only
// switches that part off.
bool ReferenceDevice::Prepare(PixelPipeline& p) {
  DirectDrawSurface* target = m_target.get();
  if (!target) return false;
  if (target->Lost()) {
    Fault(DeviceFault::SurfaceLost);
    return false;
  }
  // The size is checked together with the format because the rasterizer addresses rows from the
  // pitch and the clip alone.
  if (!LayoutOf(target->Format(), p.targetLayout) || !Holds(*target, p.targetLayout.bytes)) {
    Fault(DeviceFault::TargetFormat);
    return false;
  }
  p.target = target->Memory();
  p.targetPitch = target->PitchBytes();
  p.targetDecoder = Decoder(p.targetLayout);
  p.clip = {0, 0, int32_t(target->Width()), int32_t(target->Height())};
  D3DViewport2 view;
  if (m_current && m_current->GetViewport2(view) == DD_OK) {
    // Summed in 64 bits because x plus width can pass 32: 0xFFFFFFFF + 1 would wrap to 0. The
    // edges are then capped at INT32_MAX to fit the Rect.
    int64_t right = int64_t(view.dwX) + view.dwWidth, bottom = int64_t(view.dwY) + view.dwHeight;
    Rect r{int32_t(std::min<int64_t>(view.dwX, INT32_MAX)),
           int32_t(std::min<int64_t>(view.dwY, INT32_MAX)),
           int32_t(std::min<int64_t>(right, INT32_MAX)),
           int32_t(std::min<int64_t>(bottom, INT32_MAX))};
    p.clip = IntersectRects(p.clip, r);
  }

  const auto& rs = m_renderStates;
  p.depthTest = rs[D3DRENDERSTATE_ZENABLE] != D3DZB_FALSE;  // w requests use the same depth
  p.depthWrite = p.depthTest && rs[D3DRENDERSTATE_ZWRITEENABLE] != 0;
  p.depthFunc = rs[D3DRENDERSTATE_ZFUNC];
  if (p.depthTest) {
    // Looked up on each draw, so a z-buffer attached, lost or restored in between takes effect.
    // Without a usable one the draw goes on with no depth test and no fault.
    SurfacePtr z = AttachedZBuffer(*target);
    uint32_t bits = z ? z->Format().ZBufferBitDepth() : 0;
    if (z && !z->Lost() && (bits == 16 || bits == 32) && Holds(*z, bits / 8)) {
      p.depth = z->Memory();
      p.depthPitch = z->PitchBytes();
      p.depthBytes = bits / 8;
      p.depthMask = z->Format().ZBitMask() ? z->Format().ZBitMask() : 0xFFFF;
      // A z-buffer smaller than the target narrows the clip, so no pixel lacks a depth value: 640
      // by 480 with a 512 by 512 z-buffer leaves 512 by 480.
      p.clip = IntersectRects(p.clip, Rect{0, 0, int32_t(z->Width()), int32_t(z->Height())});
    } else {
      p.depthTest = p.depthWrite = false;
    }
  }
  p.alphaTest = rs[D3DRENDERSTATE_ALPHATESTENABLE] != 0;
  p.alphaRef = rs[D3DRENDERSTATE_ALPHAREF];
  p.alphaFunc = rs[D3DRENDERSTATE_ALPHAFUNC];
  p.blend = rs[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
  p.srcBlend = rs[D3DRENDERSTATE_SRCBLEND];
  p.destBlend = rs[D3DRENDERSTATE_DESTBLEND];
  p.textureFactor = rs[D3DRENDERSTATE_TEXTUREFACTOR];
  p.specular = rs[D3DRENDERSTATE_SPECULARENABLE] != 0;
  p.fog = rs[D3DRENDERSTATE_FOGENABLE] != 0;
  p.fogColor = rs[D3DRENDERSTATE_FOGCOLOR];

  // Only stage 0 reaches the pixels; states and textures of the other stages are stored and read
  // back but not drawn.
  const auto& s = m_stageStates[0];
  p.colorOp = s[D3DTSS_COLOROP];
  p.colorArg1 = s[D3DTSS_COLORARG1];
  p.colorArg2 = s[D3DTSS_COLORARG2];
  p.alphaOp = s[D3DTSS_ALPHAOP];
  p.alphaArg1 = s[D3DTSS_ALPHAARG1];
  p.alphaArg2 = s[D3DTSS_ALPHAARG2];
  TextureView& t = p.texture;
  t.addressU = s[D3DTSS_ADDRESSU];
  t.addressV = s[D3DTSS_ADDRESSV];
  t.border = s[D3DTSS_BORDERCOLOR];
  // Filters numbered above linear, such as anisotropic, are drawn as linear.
  t.linearMagnify = s[D3DTSS_MAGFILTER] >= D3DTFG_LINEAR;
  t.linearMinify = s[D3DTSS_MINFILTER] >= D3DTFN_LINEAR;
  t.mipFilter = s[D3DTSS_MIPFILTER];
  SurfacePtr surface = m_textures[0] ? m_textures[0]->Surface() : nullptr;
  if (surface) {
    if (LayoutOf(surface->Format(), t.layout)) {
      t.decoder = Decoder(t.layout);
      // The mip chain: each level is the mip-map surface attached to the one above.
      const DirectDrawSurface* level = surface.get();
      // The chain stops at the first level that differs in format or is too small in memory, and
      // the levels above it stay in use.
      while (level && t.levelCount < TextureView::kMaxLevels &&
             SameFormat(level->Format(), surface->Format()) && Holds(*level, t.layout.bytes)) {
        // The view points straight into the surface's memory, so the bound texture must stay alive
        // and unchanged until the draw ends.
        t.levels[t.levelCount++] = {level->Bytes().data(), level->PitchBytes(), level->Width(),
                                    level->Height()};
        const DirectDrawSurface* next = nullptr;
        for (const SurfacePtr& a : level->Attached())
          if (a->Caps().dwCaps & DDSCAPS_MIPMAP) next = a.get();
        level = next;
      }
    }
    // Reached with no levels when the layout is unknown or the top level does not hold its pixels.
    // The draw still goes ahead.
    if (!t.levelCount) Fault(DeviceFault::TextureFormat);
  }
  return true;
}

void ReferenceDevice::DrawTriangles(const PixelPipeline& pipeline, uint32_t type,
                                    uint32_t vertexFormat, const uint8_t* vertices,
                                    uint32_t vertexCount, const uint16_t* indices, uint32_t count) {
  uint32_t stride = VertexStride(vertexFormat);
  // x, y, z and rhw take the first 16 bytes, then come the colours that are present, then the
  // texture coordinates: with both colours these start at 24.
  uint32_t offset = 16;
  // Offset 0 can mean absent because a colour never starts before byte 16. A missing diffuse reads
  // as opaque white, a missing specular as 0.
  uint32_t diffuseAt = 0, specularAt = 0;
  if (vertexFormat & D3DFVF_DIFFUSE) diffuseAt = offset, offset += 4;
  if (vertexFormat & D3DFVF_SPECULAR) specularAt = offset, offset += 4;
  bool textured = ((vertexFormat & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) > 0;
  auto vertex = [&](uint32_t n, RasterVertex& out) {
    uint32_t i = indices ? indices[n] : n;
    if (i >= vertexCount) return false;
    const uint8_t* p = vertices + size_t(i) * stride;
    out.x = ReadFloat(p);
    out.y = ReadFloat(p + 4);
    out.z = ReadFloat(p + 8);
    out.rhw = ReadFloat(p + 12);
    out.diffuse = diffuseAt ? ReadWord(p + diffuseAt) : 0xFFFFFFFF;
    out.specular = specularAt ? ReadWord(p + specularAt) : 0;
    out.u = textured ? ReadFloat(p + offset) : 0;
    out.v = textured ? ReadFloat(p + offset + 4) : 0;
    return true;
  };
  // Triangle t's corners in the call's vertex order.
  auto corners = [&](size_t t, uint32_t& a, uint32_t& b, uint32_t& c) {
    uint32_t n = uint32_t(t);
    // Strips slide along by one vertex and fans keep vertex 0: triangle 2 is corners 2, 3, 4 in a
    // strip and 0, 3, 4 in a fan.
    if (type == D3DPT_TRIANGLELIST)
      a = 3 * n, b = 3 * n + 1, c = 3 * n + 2;
    else if (type == D3DPT_TRIANGLESTRIP)
      a = n, b = n + 1, c = n + 2;
    else
      a = 0, b = n + 1, c = n + 2;
  };
  // The test for three comes first because the count is unsigned: 2 - 2 is harmless, but 1 - 2
  // would wrap to billions of triangles.
  size_t triangles = type == D3DPT_TRIANGLELIST ? count / 3 : count >= 3 ? count - 2 : 0;
  m_batch.resize(triangles);
  // All flags go back to 0, while resize leaves old corners in m_batch. A triangle's corners may
  // therefore be used only after its flag has been checked.
  m_drawable.assign(triangles, 0);
  // The calling thread reads every call, however long, and weighs it as it reads: a triangle
  // costs far more to set up and draw than to read, so the threads would save little time, and
  // waking them for a call too small in area to be shared costs more than the reading. A
  // triangle with a corner that cannot be drawn is left out, and reported as a bad vertex.
  bool bad = false;
  for (size_t t = 0; t < triangles; ++t) {
    uint32_t a, b, c;
    corners(t, a, b, c);
    auto& v = m_batch[t];
    if (!vertex(a, v[0]) || !vertex(b, v[1]) || !vertex(c, v[2])) continue;
    if (!DrawableVertex(v[0]) || !DrawableVertex(v[1]) || !DrawableVertex(v[2])) {
      bad = true;
      continue;
    }
    m_drawable[t] = 1;
  }
  // One fault for the call, however many of its triangles were left out.
  if (bad) Fault(DeviceFault::BadVertex);
  const double work = m_pool ? DrawWork(pipeline.clip) : 0;
  uint32_t bands = 1;
  if (m_pool) {
    // Added before Heavy is asked, so the call that tips the scene over the limit is itself
    // shared.
    m_sceneWork += work;
    if (Heavy()) bands = Bands(work);
  }
  if (bands <= 1) {
    for (size_t t = 0; t < triangles; ++t)
      if (m_drawable[t])
        m_pixels += DrawTriangle(pipeline, m_batch[t][0], m_batch[t][1], m_batch[t][2]);
    return;
  }
  // Every band draws every triangle in call order over its own rows: only the order of pixels
  // of different rows changes. Each triangle is set up once, by the first band to reach it.
  m_prepared.Reset(triangles, pipeline);
  // Each band counts into its own slot, since m_pixels is not atomic; the slots are summed once
  // Run has returned.
  std::vector<uint64_t> written(bands, 0);
  m_pool->Run(bands, [&](uint32_t band) {
    // Each band needs its own copy, because the band number in it differs.
    PixelPipeline mine = pipeline;
    mine.bandCount = bands;
    mine.band = band;
    uint64_t n = 0;
    for (size_t i = 0; i < triangles; ++i)
      if (m_drawable[i]) n += m_prepared.Draw(i, mine, m_batch[i][0], m_batch[i][1], m_batch[i][2]);
    written[band] = n;
  });
  for (uint64_t n : written) m_pixels += n;
}

double ReferenceDevice::DrawWork(const Rect& clip) const {
  // A band walks every triangle of the call, its own rows or not: that costs about as much as a
  // few pixels drawn.
  constexpr double WalkPixels = 8;
  // Triangles outside the clip are charged this too: 100 triangles cost 800 before any pixel is
  // counted.
  double pixels = double(m_batch.size()) * WalkPixels;
  for (size_t t = 0; t < m_batch.size(); ++t) {
    if (!m_drawable[t]) continue;
    const auto& v = m_batch[t];
    const double left = std::max(std::min({v[0].x, v[1].x, v[2].x}), double(clip.left));
    const double right = std::min(std::max({v[0].x, v[1].x, v[2].x}), double(clip.right));
    const double top = std::max(std::min({v[0].y, v[1].y, v[2].y}), double(clip.top));
    const double bottom = std::min(std::max({v[0].y, v[1].y, v[2].y}), double(clip.bottom));
    if (right <= left || bottom <= top) continue;
    // Half the cross product of two edges; abs makes it independent of the winding.
    const double area = std::abs((v[1].x - v[0].x) * (v[2].y - v[0].y) -
                                 (v[2].x - v[0].x) * (v[1].y - v[0].y)) / 2;
    // The smaller bound wins: a right triangle with legs of 1000 has area 500000, but seen through
    // a 100 by 100 clip it counts for at most 10000.
    pixels += std::min(area, (right - left) * (bottom - top));
  }
  return pixels;
}

bool ReferenceDevice::Heavy() const {
  // With a heavyMemory of 32, the 32 scenes after a heavy one qualify from their first call. The
  // starting count of UINT32_MAX does not, and a heavyScene of 0 makes every scene heavy.
  return m_sceneWork >= m_sharing.heavyScene || m_scenesSinceHeavy < m_sharing.heavyMemory;
}

// Must only be called with a pool, as both callers check.
uint32_t ReferenceDevice::Bands(double pixels) const {
  const uint32_t threads = m_pool->Threads();
  if (m_sharing.bandPixels <= 0) return threads;
  // With 65536 pixels a band, 200000 pixels round up to 4 bands, or fewer if the pool is smaller.
  // Clamping comes before the cast, as a huge double would not fit in 32 bits.
  return uint32_t(std::clamp(std::ceil(pixels / m_sharing.bandPixels), 1.0, double(threads)));
}

void ReferenceDevice::SetThreads(uint32_t threads) {
  if (threads <= 1)
    m_pool.reset();
  else if (threads != Threads())
    m_pool = std::make_unique<WorkerPool>(threads);
}

int32_t ReferenceDevice::AddViewport(const ViewportPtr& viewport) {
  ++m_callIndex;
  if (int32_t fault = DisplayFault(DisplayCall::AddViewport)) return fault;
  if (!viewport) return DDERR_INVALIDPARAMS;
  viewport->Attach(this);
  m_viewports.push_back(viewport);
  Log(DeviceCall(DeviceCall::AddViewport));
  return DD_OK;
}

int32_t ReferenceDevice::SetCurrentViewport(const ViewportPtr& viewport) {
  ++m_callIndex;
  if (int32_t fault = DisplayFault(DisplayCall::SetCurrentViewport)) return fault;
  // A null viewport or one of another device is refused and the previous one stays current, so
  // AddViewport has to come first.
  if (!viewport || viewport->Device() != this) return D3DERR_VIEWPORTHASNODEVICE;
  m_current = viewport;
  Log(DeviceCall(DeviceCall::SetCurrentViewport));
  return DD_OK;
}

int32_t ReferenceDevice::EnumTextureFormats(
    const std::function<bool(const DDPixelFormat&)>& callback) {
  // The callback ends the listing by returning false, which is not an error.
  for (const DDPixelFormat& f : m_textureFormats)
    if (!callback(f)) break;
  return DD_OK;
}

// Only counts and logs the change; Prepare asks the current viewport for its values at each draw.
int32_t ReferenceDevice::ViewportChanged(const D3DViewport2& viewport) {
  ++m_callIndex;
  DeviceCall call(DeviceCall::SetViewport);
  call.viewport = viewport;
  Log(call);
  return DD_OK;
}

int32_t ReferenceDevice::Clear(const std::vector<D3DRect>& rects, uint32_t flags, uint32_t colour,
                               float z, uint32_t /*stencil*/) {
  ++m_callIndex;
  // The bounds start inverted, so an empty list leaves high below low and the span below comes out
  // as 0.
  int64_t low = INT32_MAX, high = INT32_MIN;
  double pixels = 0;  // within the target
  for (const D3DRect& r : rects) {
    low = std::min<int64_t>(low, r.y1), high = std::max<int64_t>(high, r.y2);
    if (!m_target) continue;
    // Only the part inside the target counts: x from -10 to 50 gives a width of 50. Overlapping
    // rectangles are counted once each.
    const int64_t width = std::min<int64_t>(r.x2, m_target->Width()) - std::max(r.x1, 0);
    const int64_t height = std::min<int64_t>(r.y2, m_target->Height()) - std::max(r.y1, 0);
    if (width > 0 && height > 0) pixels += double(width) * double(height);
  }
  // A cleared pixel costs a fraction of a drawn one; but in a heavy scene, where the time it
  // takes counts, a clear is shared as widely as a call of as many pixels.
  constexpr double ClearedPerDrawn = 8;
  // A full clear of 640 by 480 adds 307200 / 8 = 38400 to the scene's work, while the number of
  // bands below comes from all 307200 pixels.
  if (m_pool) m_sceneWork += pixels / ClearedPerDrawn;
  const uint32_t bands = m_target && m_pool && Heavy() ? Bands(pixels) : 1;
  if (bands > 1) {
    // Each band clears its share of the rows the rectangles span.
    int64_t span = std::max<int64_t>(high - low, 0);
    m_pool->Run(bands, [&](uint32_t band) {
      // One band's bottom is computed like the next one's top, so no row is missed or cleared
      // twice: 10 rows in 3 bands split as 0 to 3, 3 to 6 and 6 to 10.
      int32_t top = int32_t(low + span * band / bands);
      int32_t bottom = int32_t(low + span * (band + 1) / bands);
      std::vector<D3DRect> mine;
      for (D3DRect r : rects) {
        r.y1 = std::max(r.y1, top);
        r.y2 = std::min(r.y2, bottom);
        if (r.y1 < r.y2) mine.push_back(r);
      }
      ClearRenderTarget(*m_target, mine, flags, colour, z);
    });
  } else if (m_target) {
    ClearRenderTarget(*m_target, rects, flags, colour, z);
  }
  if (m_keepCalls) {
    DeviceCall call(DeviceCall::Clear);
    call.a = flags;
    call.b = colour;
    call.z = z;
    // Logs the rectangles as they were passed, not the bands' pieces, so the log does not depend
    // on the thread count.
    call.rects = rects;
    m_calls.push_back(std::move(call));
  }
  return DD_OK;
}

}  // namespace platform
