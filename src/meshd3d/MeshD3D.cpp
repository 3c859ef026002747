#include "meshd3d/MeshD3D.h"

#include <array>

#include "geometry3d/Camera.h"
#include "geometry3d/Color.h"
#include "geometry3d/Material.h"
#include "geometry3d/Mesh.h"
#include "image/PixelFormat.h"
#include "render/DrawerTable.h"
#include "render/PolyBuffer.h"
#include "world/Texture.h"

namespace meshd3d {
namespace {

using namespace platform;

constexpr uint32_t kMaterialKey = 0x1;
constexpr uint32_t kMaterialAdd = 0x2;
constexpr uint32_t kMaterialSubtract = 0x4;
constexpr uint32_t kMaterialIgnoreAlpha = 0x10000;
constexpr uint32_t kMaterialBlendColour = 0x2000000;
constexpr uint32_t kFalseColourStep = 0x102030;
constexpr uint32_t kFaceCulled = 0x40;
constexpr uint32_t kFaceCrossing = 0x30;
constexpr uint8_t kNearCode = 0x10;
constexpr uint8_t kFarCode = 0x20;
// A clipped face takes at most nine slots (five vertices as a fan).
constexpr uint32_t kFaceRoom = 9;
// The diffuse colour of a vertex without a lit colour: a textured face then shows its texture
// as it is under the modulating stage, rather than whatever colour the record held from an
// earlier draw.
constexpr uint32_t kUnlitDiffuse = 0xFFFFFFFF;

struct Device {
  IDirect3DDevice* device;
  void Render(uint32_t state, uint32_t value) const {
    if (device) device->SetRenderState(state, value);
  }
  void Stage(uint32_t type, uint32_t value) const {
    if (device) device->SetTextureStageState(0, type, value);
  }
};

uint32_t DepthEnable(const CD3DDrawState& s) { return s.m_bDepthTest ? s.m_nDepthMode : 0; }

// The tail of the additive and subtractive set-up.
void BlendColourRule(const Device& d, CD3DPolyBuffer& buffer, const CD3DDrawState& s,
                     const CMaterial& m) {
  if (m.flags & kMaterialBlendColour) {
    // The blend colour is the material's second colour, the one an effect's override writes.
    buffer.SetColor(m.specular.ToARGB());
    buffer.m_bColorMode = 1;
    d.Stage(D3DTSS_COLOROP,
            (s.m_nCaps & DRAWCAPS_MODULATE2X) ? D3DTOP_MODULATE2X : D3DTOP_MODULATE);
  } else {
    buffer.m_bColorMode = 0;
    d.Stage(D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  }
  d.Render(D3DRENDERSTATE_ALPHATESTENABLE, 0);
  d.Render(D3DRENDERSTATE_ZWRITEENABLE, 0);
  d.Render(D3DRENDERSTATE_ZENABLE, DepthEnable(s));
}

}  // namespace

uint32_t SetGroupMaterialD3D(CMeshRender& r, CD3DPolyBuffer& buffer, const CMaterial* m) {
  static CD3DDrawState fallback;
  CD3DDrawState& s = r.drawState ? *r.drawState : fallback;
  const Device d{buffer.Device()};
  if (!m) {
    s.m_nFalseColor += kFalseColourStep;
    buffer.SetColor(s.m_nFalseColor);
    buffer.m_bColorMode = 1;
    d.Stage(D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d.Render(D3DRENDERSTATE_ALPHATESTENABLE, 0);
    return kGroupFlat;
  }
  if ((m->flags & kMaterialBlendColour) && !(m->flags & (kMaterialAdd | kMaterialSubtract)))
    return kGroupDefer;
  const CTexture* t = m->texture;
  if (!(m->flags & kMaterialKey)) {
    if (t && CountMaskBits(t->surface.Format().alphaMask) > 0 && !(m->flags & kMaterialIgnoreAlpha))
      return kGroupDefer;
    buffer.m_bAlphaOnly = 0;
  }
  if (!t) {
    d.Stage(D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d.Render(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    return kGroupFlat;
  }
  if (d.device) d.device->SetTexture(0, t->surface.Texture());
  if (m->flags & kMaterialAdd) {
    d.Render(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    d.Render(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
    d.Render(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    d.Render(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    BlendColourRule(d, buffer, s, *m);
    return kGroupDraw;
  }
  if (m->flags & kMaterialSubtract) {
    d.Render(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO);
    d.Render(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
    d.Render(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    d.Render(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    BlendColourRule(d, buffer, s, *m);
    return kGroupDraw;
  }
  d.Render(D3DRENDERSTATE_ZWRITEENABLE, s.m_bDepthTest ? 1 : 0);
  d.Render(D3DRENDERSTATE_ZENABLE, DepthEnable(s));
  buffer.m_bColorMode = 0;
  buffer.m_bAlphaOnly = 0;
  d.Stage(D3DTSS_COLOROP, s.m_bModulate ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
  if (m->flags & kMaterialKey) {
    d.Render(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    d.Render(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
    d.Render(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    d.Stage(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d.Render(D3DRENDERSTATE_ALPHATESTENABLE, 1);
    d.Render(D3DRENDERSTATE_ALPHAREF, 1);
    d.Render(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  } else {
    d.Render(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    d.Render(D3DRENDERSTATE_ALPHATESTENABLE, 0);
  }
  return kGroupDraw;
}

namespace {

enum class Side { kInside, kNear, kFar };
Side SideOf(uint8_t code) {
  return (code & kNearCode) ? Side::kNear : (code & kFarCode) ? Side::kFar : Side::kInside;
}

float Lerp(float a, float b, float t) { return a + t * (b - a); }
CColor Lerp(const CColor& a, const CColor& b, float t) {
  return CColor(Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t));
}

// The polygon of one drawn face crossing the near or the far plane: its corners and plane points
// built in order, vertex k in record kSlots[k] of the fan (where AddVertex builds it), then the
// fan's triangles completed in place.
template <typename Attributes>
struct D3DClip {
  using Vertex = CD3DPolyBuffer::Vertex;
  const CMeshRender& r;
  const CCamera& camera;
  const MeshFaceCursor& face;
  Attributes set;         // the attributes held (DEFERRED_* bits)
  float nearRhw, farRhw;  // 1 / near and 1 / far, worked out once per face
  Vertex* fan;            // the fan's first record
  int count = 0;          // vertices built

  static constexpr int kSlots[5] = {0, 1, 2, 3, 6};
  Vertex& Next() { return fan[kSlots[count++]]; }

  // A corner keeps its packed colours: a byte unpacked and packed again is that byte.
  void Corner(int c) {
    const uint32_t held = set.Set();
    Vertex& v = Next();
    v.diffuse = (held & DEFERRED_DIFFUSE) ? r.currentLitColors[face.normals[c]] : kUnlitDiffuse;
    if (held & DEFERRED_SPECULAR) v.specular = r.currentSpecularValues[face.normals[c]];
    if (held & DEFERRED_UV0) {
      v.tu = face.stage0[c].u;
      v.tv = face.stage0[c].v;
    }
    if (held & DEFERRED_UV1) {
      v.tu2 = face.stage1[c].u;
      v.tv2 = face.stage1[c].v;
    }
    const CVector4& s = r.screenPositions[face.positions[c]];
    v.sx = s.x;
    v.sy = s.y;
    v.sz = s.z;
    v.rhw = s.w;
  }

  // The point of edge p -> c on the plane at depth d: t from p, colours unpacked, interpolated
  // and packed again.
  void PlanePoint(int p, int c, float d, float rhw) {
    const uint32_t held = set.Set();
    Vertex& v = Next();
    const CVector4& P = r.cameraPositions[face.positions[p]];
    const CVector4& C = r.cameraPositions[face.positions[c]];
    const float t = (d - P.z) / (C.z - P.z);
    const float x = Lerp(P.x, C.x, t);
    const float y = Lerp(P.y, C.y, t);
    v.diffuse = (held & DEFERRED_DIFFUSE)
                    ? Lerp(CColor::FromARGB(r.currentLitColors[face.normals[p]]),
                           CColor::FromARGB(r.currentLitColors[face.normals[c]]), t)
                          .ToARGB()
                    : kUnlitDiffuse;
    if (held & DEFERRED_SPECULAR)
      v.specular = Lerp(CColor::FromARGB(r.currentSpecularValues[face.normals[p]]),
                        CColor::FromARGB(r.currentSpecularValues[face.normals[c]]), t)
                       .ToARGB();
    if (held & DEFERRED_UV0) {
      v.tu = Lerp(face.stage0[p].u, face.stage0[c].u, t);
      v.tv = Lerp(face.stage0[p].v, face.stage0[c].v, t);
    }
    if (held & DEFERRED_UV1) {
      v.tu2 = Lerp(face.stage1[p].u, face.stage1[c].u, t);
      v.tv2 = Lerp(face.stage1[p].v, face.stage1[c].v, t);
    }
    v.sx = camera.centreX + x * camera.focalX * rhw;
    v.sy = camera.centreY + y * camera.focalY * rhw;
    // The camera keeps the depth map as depthScale - depthOffset / z: 0 near, 1 far.
    v.sz = camera.depthScale - camera.depthOffset * rhw;
    v.rhw = rhw;
  }
};

template <typename Attributes>
void ClipWith(Attributes held, CMeshRender& r, const CCamera& camera, const MeshFaceCursor& face) {
  if (!r.polyBuffer) return;
  CD3DPolyBuffer& buffer = *r.polyBuffer;
  using Vertex = CD3DPolyBuffer::Vertex;
  buffer.BeginFan();
  // Each vertex is built where AddVertex builds it, so fields a member does not write hold what
  // those records held. Near a full buffer (only when called on its own) the records are built
  // apart and the vertices go through AddVertex, which draws part way and carries the fan on.
  Vertex* const at = buffer.TriangleSlots();
  const bool room = CD3DPolyBuffer::kCapacity - buffer.Count() >= kFaceRoom;
  Vertex apart[kFaceRoom];
  if (!room)
    for (Vertex& v : apart) v = buffer.Current();
  D3DClip<Attributes> clip{
      r, camera, face, held, 1.0f / camera.near, 1.0f / camera.far, room ? at : apart};
  const float nearD = camera.near, farD = camera.far;
  const float nearRhw = clip.nearRhw, farRhw = clip.farRhw;
  Side sp = SideOf(r.vertexCodes[face.positions[2]]);
  for (int c = 0, p = 2; c < 3; p = c++) {
    const Side sc = SideOf(r.vertexCodes[face.positions[c]]);
    switch (sc) {
      case Side::kNear:
        if (sp == Side::kFar) clip.PlanePoint(p, c, farD, farRhw);
        if (sp != Side::kNear) clip.PlanePoint(p, c, nearD, nearRhw);
        break;
      case Side::kFar:
        if (sp == Side::kNear) clip.PlanePoint(p, c, nearD, nearRhw);
        if (sp != Side::kFar) clip.PlanePoint(p, c, farD, farRhw);
        break;
      case Side::kInside:
        if (sp == Side::kNear) clip.PlanePoint(p, c, nearD, nearRhw);
        if (sp == Side::kFar) clip.PlanePoint(p, c, farD, farRhw);
        clip.Corner(c);
        break;
    }
    sp = sc;
  }
  const int n = clip.count;
  if (n < 3) return;
  if (!room) {
    for (int k = 0; k < n; ++k) {
      const Vertex& v = apart[D3DClip<Attributes>::kSlots[k]];
      buffer.Current() = v;
      buffer.AddVertex(v.sx, v.sy, v.sz, v.rhw);
    }
    return;
  }
  // The fan's triangles (v0, v1, v2), (v2, v0, v3), (v3, v0, v4), moved into place as AddVertex
  // moves them; EndFan applies the colour rule to each record, as AddVertex does to each vertex.
  if (n >= 4) {
    at[5] = at[3];
    at[3] = at[2];
    at[4] = at[0];
  }
  if (n == 5) {
    at[8] = at[6];
    at[6] = at[5];
    at[7] = at[0];
  }
  buffer.EndFan(uint32_t(n));
}

using ClipFunction = void (*)(CMeshRender&, const CCamera&, const MeshFaceCursor&);

}  // namespace

template <uint32_t kHeld>
void DrawClippedD3D(CMeshRender& r, const CCamera& camera, const MeshFaceCursor& face) {
  static_assert(kHeld < 16, "DEFERRED_* bits only");
  ClipWith(FixedAttributes<kHeld>{}, r, camera, face);
}

void DrawClippedD3D(CMeshRender& r, const CCamera& camera, const MeshFaceCursor& face,
                    uint32_t mask) {
  static constexpr std::array<ClipFunction, 16> kClips =
      AttributeSetTable<ClipFunction>([]<uint32_t kSet>() { return &DrawClippedD3D<kSet>; });
  kClips[HeldAttributes(r, face, mask) & 0xF](r, camera, face);
}

void DrawClippedD3DTestingEach(CMeshRender& r, const CCamera& camera, const MeshFaceCursor& face,
                               uint32_t mask) {
  ClipWith(RuntimeAttributes{HeldAttributes(r, face, mask)}, r, camera, face);
}

namespace {

// A group without a material or texture gets a flat colour: the false colour already made the
// buffer colour (colour rule on); an untextured material its lit colour in the lit variants,
// else its own colour.
void SetFlatColour(CMeshRender& r, CD3DPolyBuffer& buffer, const CMaterial* m, bool lit) {
  if (!m) return;
  static CD3DDrawState fallback;
  const CD3DDrawState& s = r.drawState ? *r.drawState : fallback;
  const Device d{buffer.Device()};
  buffer.SetColor(m->diffuse.ToARGB());
  buffer.m_bColorMode = lit ? 0 : 1;
  buffer.m_bAlphaOnly = 0;
  d.Render(D3DRENDERSTATE_ZWRITEENABLE, s.m_bDepthTest ? 1 : 0);
  d.Render(D3DRENDERSTATE_ZENABLE, DepthEnable(s));
  d.Render(D3DRENDERSTATE_ALPHATESTENABLE, 0);
  d.Render(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
}

}  // namespace

namespace {

// The drawer of one member: mask is the member's attribute set (what its deferred faces and
// clipped polygons carry), kHeld the attributes the renderer holds for this mesh, fixed at compile
// time so that no face tests which fields it writes.
template <uint32_t kHeld>
uint32_t DrawGroups(CMeshRender& r, CCamera& camera, const CMesh& mesh, uint32_t mask) {
  CD3DPolyBuffer& buffer = *r.polyBuffer;
  constexpr bool lit = kHeld & DEFERRED_DIFFUSE;
  constexpr bool spec = kHeld & DEFERRED_SPECULAR;
  constexpr bool uv0 = kHeld & DEFERRED_UV0;
  constexpr bool uv1 = kHeld & DEFERRED_UV1;
  // The cursor's fields in locals, so that they stay in registers over the faces; a cursor is
  // made from them for the faces handed to the clippers and the deferred lists.
  const uint8_t* faceFlags = r.currentFaceFlags ? r.currentFaceFlags : r.faceFlags.data();
  const uint16_t* positions = mesh.indices.data();
  const uint16_t* normals = mesh.cornerNormalIndices.data();
  const CTexCoord* stage0 = uv0 ? r.stageResults[0] : nullptr;
  const CTexCoord* stage1 = uv1 ? r.stageResults[1] : nullptr;
  const auto cursor = [&] { return MeshFaceCursor{faceFlags, positions, normals, stage0, stage1}; };
  // Read once: the records written below are not the renderer's arrays.
  const CVector4* const screen = r.screenPositions.data();
  const uint32_t* const litColours = r.currentLitColors;
  const uint32_t* const specularValues = r.currentSpecularValues;
  // A face is drawn now while the cursor is at most here: room for the largest clipped polygon.
  const CD3DPolyBuffer::Vertex* const lastRoom =
      buffer.Records() + (CD3DPolyBuffer::kCapacity - kFaceRoom);
  const uint32_t groups = uint32_t(mesh.materialFaceCounts.size());
  for (uint32_t g = 0; g < groups; ++g) {
    const CMaterial* m = g < r.materials.size() ? r.materials[g] : nullptr;
    const uint32_t n = mesh.materialFaceCounts[g];
    const uint32_t result = SetGroupMaterialD3D(r, buffer, m);
    if (result == kGroupFlat) SetFlatColour(r, buffer, m, lit);
    const auto advance = [&] {
      // MeshFaceCursor::Advance: a mesh without normals has no normal indices to walk.
      ++faceFlags;
      positions += 3;
      if (normals) normals += 3;
      if constexpr (uv0) stage0 += 3;
      if constexpr (uv1) stage1 += 3;
    };
    uint32_t f = 0;
    while (f < n) {
      const uint32_t flags = *faceFlags;
      if (flags & kFaceCulled) {
        // Skipped: every cursor passes the face.
      } else if (result == kGroupDefer) {
        if (flags & kFaceCrossing)
          ClipDeferredFace<kHeld>(r, camera, cursor(), mask, m, r.faceTag);
        else
          QueueDeferredFace<kHeld>(r, cursor(), mask, m, r.faceTag);
      } else {
        // A full buffer draws what it holds first.
        if (buffer.TriangleSlots() > lastRoom) buffer.Flush();
        if (flags & kFaceCrossing) {
          DrawClippedD3D<kHeld>(r, camera, cursor());
        } else {
          // A fan left open by a clipped polygon is closed first (BeginFan does nothing else
          // when none is open).
          if (buffer.FanVertices() != 0) buffer.BeginFan();
          // This face and the whole faces after it, written straight into their records while
          // the buffer has room; hidden faces are passed over, a crossing face ends the run.
          CD3DPolyBuffer::Vertex* const first = buffer.TriangleSlots();
          CD3DPolyBuffer::Vertex* out = first;
          for (;;) {
            for (int k = 0; k < 3; ++k, ++out) {
              const CVector4& p = screen[positions[k]];
              out->sx = p.x;
              out->sy = p.y;
              out->sz = p.z;
              out->rhw = p.w;
              if constexpr (lit)
                out->diffuse = litColours[normals[k]];
              else
                out->diffuse = kUnlitDiffuse;
              if constexpr (spec) out->specular = specularValues[normals[k]];
              if constexpr (uv0) {
                out->tu = stage0[k].u;
                out->tv = stage0[k].v;
              }
              if constexpr (uv1) {
                out->tu2 = stage1[k].u;
                out->tv2 = stage1[k].v;
              }
            }
            advance();
            ++f;
            while (f < n && (*faceFlags & kFaceCulled)) {
              advance();
              ++f;
            }
            if (f == n || (*faceFlags & kFaceCrossing) || out > lastRoom) break;
          }
          buffer.EndTriangles(uint32_t(out - first) / 3);
          continue;
        }
      }
      advance();
      ++f;
    }
    if (result != kGroupDefer) buffer.Flush();
  }
  return groups;
}

}  // namespace

uint32_t DrawMeshD3DVariant(CMeshRender& r, CCamera& camera, const CMesh& mesh, uint32_t mask) {
  if (!r.polyBuffer) return 0;
  // Attributes the renderer does not hold for this mesh are not written.
  return DrawHeldSet([]<uint32_t kHeld>() { return &DrawGroups<kHeld>; }, r, camera, mesh, mask);
}

void RegisterD3DDrawers() { FillDrawerTable<DrawMeshD3DVariant>(MeshDrawersD3D()); }

}  // namespace meshd3d
