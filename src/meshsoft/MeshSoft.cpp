#include "meshsoft/MeshSoft.h"

#include <algorithm>
#include <array>
#include <set>

#include "common/Log.h"
#include "geometry3d/Camera.h"
#include "geometry3d/Color.h"
#include "geometry3d/GeometryPipeline.h"
#include "geometry3d/Material.h"
#include "geometry3d/Mesh.h"
#include "image/PixelFormat.h"
#include "raster/RasterContext.h"
#include "render/DeferredClip.h"
#include "render/DrawerTable.h"
#include "render/MeshRaster.h"
#include "render/SubmitMesh.h"
#include "world/Texture.h"

namespace meshsoft {
namespace {

constexpr uint32_t kTextureLock = 0x10000000;
constexpr uint32_t kPaletteLock = 0x20000000;
constexpr uint32_t kKeyColour = 0xff000000;
constexpr uint32_t kFaceCulled = 0x40;
constexpr uint32_t kFaceCrossing = 0x30;
constexpr uint8_t kNearCode = 0x10;
constexpr uint8_t kFarCode = 0x20;
constexpr float kByteScale = 0.003921569f;

void SetVertexColor(RasterVertex& out, uint32_t c) {
  out.c0 = float((c >> 16) & 0xff) * kByteScale;
  out.c1 = float((c >> 8) & 0xff) * kByteScale;
  out.c2 = float(c & 0xff) * kByteScale;
}

std::set<const CMaterial*>& WarnedMaterials() {
  static std::set<const CMaterial*> warned;
  return warned;
}

// Requests no row serves (a colour key with add or subtract, for one) fall to record 0; they
// are drawn as it draws them, and said once per material.
void WarnRecordZero(const CMeshRasterState& raster, const CMaterial* m, uint32_t flags) {
  if (!raster.SelectedRecordZero() || !WarnedMaterials().insert(m).second) return;
  Trace(
      "** WARNING: CMeshRender::SetMaterialSoft() : no rasterizer routine for flags 0x%x "
      "(material '%s'), drawn as lines",
      flags, m ? m->name.c_str() : "");
}

}  // namespace

void ResetRoutineWarnings() { WarnedMaterials().clear(); }

uint32_t AttributeMaskOfKey(uint32_t key) {
  key &= 0x60eff;
  // Stage 1 alone (or any other key no member serves) falls to the basic member.
  const uint32_t stages = key & 0x3;
  const uint32_t rest = key & ~0x60003u;
  if (rest != 0 || stages == 0x2) return 0;
  uint32_t mask = 0;
  if (key & 0x20000) mask |= DEFERRED_DIFFUSE;
  if (key & 0x40000) mask |= DEFERRED_SPECULAR;
  if (stages & 0x1) mask |= DEFERRED_UV0;
  if (stages == 0x3) mask |= DEFERRED_UV1;
  return mask;
}

uint32_t SetMaterialSoft(CMeshRender& renderer, const CMaterial* m, const CMaterial* /*stage1*/,
                         uint32_t level) {
  CMeshRasterState& raster = *renderer.raster;
  if (!m) {
    raster.SetColor(0xffffffff);
    raster.SelectRoutine(kRoutineFlat);
    WarnRecordZero(raster, m, kRoutineFlat);
    return kSoftDrawNow;
  }
  if ((m->flags & kMaterialVariable) && !(m->flags & (kMaterialAdd | kMaterialSubtract)))
    return kSoftDefer;
  raster.SetColor(m->diffuse.ToARGB());
  if (!m->texture) {
    // Flat colour without depth test whatever the options say.
    raster.SelectRoutine(kRoutineFlat);
    WarnRecordZero(raster, m, kRoutineFlat);
    return kSoftDrawNow;
  }
  CMipImage& image = m->texture->image;
  // A level past the chain would lock memory outside the image: the last level serves.
  raster.LockImage(image, kTextureLock, std::min(level, std::max(image.Levels(), 1u) - 1));
  raster.SetTexture(&image);
  const bool keyed = m->flags & kMaterialKey;
  uint32_t flags;
  if (image.Format().flags & PF_PALETTED) {
    CMemoryImage& palette = image.Palette();
    raster.LockImage(palette, kPaletteLock, 0);
    raster.SetPalette(&palette);
    flags = kRoutinePaletted;
    if (keyed) {
      raster.SetColorKeyIndex(0);
      flags = kRoutinePalettedKeyed;
    }
  } else {
    flags = kRoutineTextured;
    if (keyed) {
      raster.SetColorKey(kKeyColour);
      flags = kRoutineKeyed;
    }
  }
  const uint8_t* options = renderer.softOptions;
  if (options && options[1]) flags |= kRoutineDepth;
  if (m->flags & kMaterialVariable) {
    flags |= kRoutineVariable;
    // The weights are the material's blend colour, its second colour, the one an effect's
    // override writes.
    raster.SetBlendFactors(m->specular);
  }
  if (m->flags & kMaterialAdd)
    flags |= kRoutineAdd;
  else if (m->flags & kMaterialSubtract)
    flags |= kRoutineSubtract;
  else if (options && options[0])
    flags |= kRoutineShaded;
  raster.SelectRoutine(flags);
  WarnRecordZero(raster, m, flags);
  return kSoftDrawNow;
}

namespace {

// Where a vertex lies against the slab between the near and the far plane; the near bit is
// tested first.
enum class Side { kInside, kNear, kFar };
Side SideOf(uint8_t code) {
  return (code & kNearCode) ? Side::kNear : (code & kFarCode) ? Side::kFar : Side::kInside;
}

float Lerp(float a, float b, float t) { return a + t * (b - a); }

// Builds the polygon of one face in Raster's vertex list: its corners as projected, and for a
// face crossing the near or far plane the points where its edges meet them. kLit: corners carry
// the renderer's lit colours; kUv0: they carry the cursor's stage-0 coordinates. The rasterizer
// draws neither specular values nor stage 1, so these two serve all twelve members.
template <bool kLit, bool kUv0>
struct SoftPolygon {
  const CMeshRender& r;
  const CCamera& camera;
  const MeshFaceCursor& face;

  // Fields the variant does not carry get fixed values, so no polygon depends on the one drawn
  // before it.
  void Attributes(RasterVertex& out, int k) const {
    if constexpr (kLit)
      SetVertexColor(out, r.currentLitColors[face.normals[k]]);
    else
      out.c0 = out.c1 = out.c2 = 1.0f;
    if constexpr (kUv0) {
      out.u = face.stage0[k].u;
      out.v = face.stage0[k].v;
    } else {
      out.u = out.v = 0.0f;
    }
  }

  void Corner(int k) const {
    RasterVertex& out = *Raster.vertexEnd++;
    Attributes(out, k);
    const CVector4& s = r.screenPositions[face.positions[k]];
    out.x = s.x;
    out.y = s.y;
    out.rhw = s.w;
  }

  // The point of the edge from corner p to corner c on the plane at distance d, t from p,
  // projected in perspective whatever the camera's mode.
  void Intersection(int p, int c, float d) const {
    const CVector4& P = r.cameraPositions[face.positions[p]];
    const CVector4& C = r.cameraPositions[face.positions[c]];
    const float t = (d - P.z) / (C.z - P.z);
    const float x = Lerp(P.x, C.x, t);
    const float y = Lerp(P.y, C.y, t);
    const float w = 1.0f / d;
    RasterVertex& out = *Raster.vertexEnd++;
    if constexpr (kLit) {
      RasterVertex a, b;
      SetVertexColor(a, r.currentLitColors[face.normals[p]]);
      SetVertexColor(b, r.currentLitColors[face.normals[c]]);
      out.c0 = Lerp(a.c0, b.c0, t);
      out.c1 = Lerp(a.c1, b.c1, t);
      out.c2 = Lerp(a.c2, b.c2, t);
    } else {
      out.c0 = out.c1 = out.c2 = 1.0f;
    }
    if constexpr (kUv0) {
      out.u = Lerp(face.stage0[p].u, face.stage0[c].u, t);
      out.v = Lerp(face.stage0[p].v, face.stage0[c].v, t);
    } else {
      out.u = out.v = 0.0f;
    }
    out.x = camera.centreX + (x * camera.focalX) * w;
    out.y = camera.centreY + (y * camera.focalY) * w;
    out.rhw = w;
  }
};

}  // namespace

template <bool kLit, bool kUv0>
void DrawClippedSoft(CMeshRender& r, const CCamera& camera, const MeshFaceCursor& face) {
  const SoftPolygon<kLit, kUv0> clip{r, camera, face};
  const float nearD = camera.near;
  const float farD = camera.far;
  Raster.ClearVertices();
  // One pass over the edges (P, C) = (2, 0), (0, 1), (1, 2) against both planes: the polygon
  // keeps the face's winding and holds at most five vertices.
  for (int c = 0, p = 2; c < 3; p = c++) {
    const Side sc = SideOf(r.vertexCodes[face.positions[c]]);
    const Side sp = SideOf(r.vertexCodes[face.positions[p]]);
    switch (sc) {
      case Side::kInside:
        if (sp == Side::kNear) clip.Intersection(p, c, nearD);
        if (sp == Side::kFar) clip.Intersection(p, c, farD);
        clip.Corner(c);
        break;
      case Side::kNear:
        if (sp == Side::kInside) clip.Intersection(p, c, nearD);
        if (sp == Side::kFar) {
          clip.Intersection(p, c, farD);
          clip.Intersection(p, c, nearD);
        }
        break;
      case Side::kFar:
        if (sp == Side::kInside) clip.Intersection(p, c, farD);
        if (sp == Side::kNear) {
          clip.Intersection(p, c, nearD);
          clip.Intersection(p, c, farD);
        }
        break;
    }
  }
  r.raster->SetClipWord(*face.flags & 0x3f);
  r.raster->DrawRasterPolygon();
}

template void DrawClippedSoft<false, false>(CMeshRender&, const CCamera&, const MeshFaceCursor&);
template void DrawClippedSoft<false, true>(CMeshRender&, const CCamera&, const MeshFaceCursor&);
template void DrawClippedSoft<true, false>(CMeshRender&, const CCamera&, const MeshFaceCursor&);
template void DrawClippedSoft<true, true>(CMeshRender&, const CCamera&, const MeshFaceCursor&);

namespace {

// The drawer of one member: mask is the member's attribute set (what its queued faces carry),
// kHeld the attributes the renderer holds for this mesh, fixed at compile time so that no face
// tests which fields it writes. Faces drawn now carry the lit colours and stage 0 of the set.
template <uint32_t kHeld>
uint32_t DrawGroupsSoft(CMeshRender& r, CCamera& camera, const CMesh& mesh, uint32_t mask) {
  constexpr bool lit = kHeld & DEFERRED_DIFFUSE;
  constexpr bool uv0 = kHeld & DEFERRED_UV0;
  CMeshRasterState& raster = *r.raster;
  MeshFaceCursor at{r.currentFaceFlags ? r.currentFaceFlags : r.faceFlags.data(),
                    mesh.indices.data(), mesh.cornerNormalIndices.data(),
                    uv0 ? r.stageResults[0] : nullptr,
                    (kHeld & DEFERRED_UV1) ? r.stageResults[1] : nullptr};
  const uint32_t groups = uint32_t(mesh.materialFaceCounts.size());
  for (uint32_t g = 0; g < groups; ++g) {
    const CMaterial* m = g < r.materials.size() ? r.materials[g] : nullptr;
    const uint32_t n = mesh.materialFaceCounts[g];
    // Nothing sets a stage-1 material.
    const bool now = SetMaterialSoft(r, m, nullptr, r.textureLevel) == kSoftDrawNow;
    for (uint32_t f = 0; f < n; at.Advance(), ++f) {
      const uint32_t flags = *at.flags;
      if (flags & kFaceCulled) continue;
      if (flags & kFaceCrossing) {
        if (now)
          DrawClippedSoft<lit, uv0>(r, camera, at);
        else
          ClipDeferredFace<kHeld>(r, camera, at, mask, m, r.faceTag);
        continue;
      }
      if (now) {
        raster.SetClipWord(flags & 0x3f);
        Raster.ClearVertices();
        const SoftPolygon<lit, uv0> polygon{r, camera, at};
        for (int k = 0; k < 3; ++k) polygon.Corner(k);
        raster.DrawRasterPolygon();
      } else {
        QueueDeferredFace<kHeld>(r, at, mask, m, r.faceTag);
      }
    }
    if (now) CMeshRender::UnbindTextureSoft(raster, m);
  }
  return groups;
}

}  // namespace

uint32_t DrawMeshSoftVariant(CMeshRender& r, CCamera& camera, const CMesh& mesh, uint32_t mask) {
  if (!r.raster) return 0;
  // Attributes the renderer does not hold for this mesh are not written.
  return DrawHeldSet([]<uint32_t kHeld>() { return &DrawGroupsSoft<kHeld>; }, r, camera, mesh,
                     mask);
}

uint32_t SubmitMeshSoft(CMeshRender& r, CCamera& camera, CFrame& frame, const CMesh& mesh) {
  return SubmitMesh(r, camera, frame, mesh, &CMeshRender::DrawMeshSoft);
}

void RegisterSoftDrawers() { FillDrawerTable<DrawMeshSoftVariant>(MeshDrawersSoft()); }

}  // namespace meshsoft
