/*
 * Draws a transformed mesh through a table of drawers, and later draws the translucent polygons
 * held back in deferredVertices and deferredFaces. A pass starts with ClearDeferred, and
 * BuildFaceList prepares the materials for a draw. Each flush sorts pointers to the deferred faces
 * and sets states once per run of equal material and face word; it leaves the stores filled until
 * they are cleared. The shadow functions bypass tables and stores and rasterize the current faces
 * at once.
 */
#include "render/MeshRender.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/Clock.h"
#include "geometry3d/Camera.h"
#include "geometry3d/Mesh.h"
#include "image/PixelFormat.h"
#include "platform/device3d/D3DStates.h"
#include "raster/RasterContext.h"
#include "render/MeshRaster.h"
#include "render/PolyBuffer.h"
#include "world/Texture.h"

namespace {

// Lock modes of the software flush: texture images are read, palette images written (their
// shade rows).
constexpr uint32_t kTextureLock = IMAGE_LOCK_READ;
constexpr uint32_t kPaletteLock = IMAGE_LOCK_WRITE;

// Routine flags of the software flush.
constexpr uint32_t kRoutineTextured = 0x20000a;
constexpr uint32_t kRoutinePaletted = 0x20800a;
constexpr uint32_t kRoutinePalettedKeyed = 0x60800a;
constexpr uint32_t kRoutineKeyed = 0x60000a;
constexpr uint32_t kRoutineBlended = 0x10100000;
constexpr uint32_t kRoutineDepthTest = RASTER_RHW | RASTER_ZBUFFER;
// Keyed true-colour textures are keyed on opaque black, as the texture loader keys them.
constexpr uint32_t kKeyColour = 0xff000000;
// The diffuse colour of a deferred face's vertices when the face carries none.
constexpr uint32_t kUnlitDiffuse = 0xffffffffu;

constexpr uint32_t kMaterialColorKeyBit = 0x1;
constexpr uint32_t kFalseColourStep = 0x102030;

// A key that is not a number sorts as the farthest, so the sort keeps a strict order.
float SortKey(const DeferredFace* face) {
  return std::isnan(face->depthKey) ? -std::numeric_limits<float>::infinity() : face->depthKey;
}

// The highest level an image has, so a lock never addresses past its chain.
uint32_t ClampLevel(const CImage& image, uint32_t level) {
  // Levels count from 0, so a four-level image clamps level 6 to 3. Treating a count of 0 as 1
  // keeps the unsigned subtraction from wrapping.
  return std::min(level, std::max(image.Levels(), 1u) - 1);
}

}  // namespace

CMeshDrawerTable& MeshDrawersD3D() {
  static CMeshDrawerTable table;
  return table;
}

CMeshDrawerTable& MeshDrawersSoft() {
  static CMeshDrawerTable table;
  return table;
}

CMeshRender::CMeshRender(uint32_t vertices, uint32_t faces, uint32_t lights)
    : CGeometryPipeline(vertices, faces, lights) {
  deferredVertices.reserve(kReserved);
  deferredFaces.reserve(kReserved);
  sortSlots.reserve(kReserved);
}

// The stores, the copies and the pipeline's arrays go with their members.
CMeshRender::~CMeshRender() = default;

void CMeshRender::DrawMeshD3D(CCamera& camera, const CMesh& mesh, uint32_t flags) {
  Dispatch(drawersD3D ? *drawersD3D : MeshDrawersD3D(), camera, mesh, flags);
}

void CMeshRender::DrawMeshSoft(CCamera& camera, const CMesh& mesh, uint32_t flags) {
  Dispatch(drawersSoft ? *drawersSoft : MeshDrawersSoft(), camera, mesh, flags);
}

// A null table entry is counted and the draw still ends normally. The texture level is reset on
// both paths, so a caller sets it again before each draw that needs another level.
void CMeshRender::Dispatch(const CMeshDrawerTable& table, CCamera& camera, const CMesh& mesh,
                           uint32_t flags) {
  const double start = Vexagen::GetTime();
  if (MeshDrawerFunction drawer = table.drawers[RenderFlags::DrawerVariant(flags)])
    drawer(*this, camera, mesh);
  else
    ++undrawnMeshes;
  statistics.drawing += Vexagen::GetTime() - start;
  textureLevel = 0;
}

// An override table entry counts even when it is null: the slot then has no material and does not
// fall back to the mesh's own. The list ends up with materialCount + 1 entries.
void CMeshRender::BuildFaceList(const CMesh& mesh, uint32_t /*flags*/) {
  materials.clear();
  for (uint32_t i = 0; i < mesh.materialCount; ++i) {
    const CMaterial* m = nullptr;
    if (overrideMaterial)
      m = overrideMaterial;
    else if (!overrideTable.empty() && i < overrideTable.size())
      m = overrideTable[i];
    else if (i < mesh.materials.size())
      m = mesh.materials[i];
    if (m && (m->flags & kMaterialCopied)) {
      // The copy freezes the material as it is now, so a deferred face pointing to it keeps these
      // values if the source changes before the flush. One material in two slots gets two copies
      // with different addresses.
      materialCopies.push_back(*m);
      m = &materialCopies.back();
    }
    materials.push_back(m);
  }
  materials.push_back(nullptr);
}

// Pointers to the material copies die here, including those still in the materials list, so
// BuildFaceList has to run again before that list is used.
void CMeshRender::ClearDeferred() {
  deferredVertices.clear();
  deferredFaces.clear();
  sortSlots.clear();
  materialCopies.clear();
}

// The slots point into deferredFaces, so they hold only until that vector grows or is cleared.
// Keys rise from far to near: a face at w 10 has key 0.1 and precedes one at w 2 with key 0.5.
bool CMeshRender::SortDeferred() {
  if (deferredFaces.empty()) return false;
  sortSlots.clear();
  for (DeferredFace& face : deferredFaces) sortSlots.push_back(&face);
  std::stable_sort(
      sortSlots.begin(), sortSlots.end(),
      [](const DeferredFace* a, const DeferredFace* b) { return SortKey(a) < SortKey(b); });
  return true;
}

bool CMeshRender::Drawable(const DeferredFace& face) const {
  // Fewer than three vertices (a dropped quad counts 0xffffffff) make no polygon.
  if (face.vertexCount < 3 || face.vertexCount == DeferredFace::kDropped) return false;
  // The sum is taken in 64 bits because firstVertex 0xfffffffe plus 3 would wrap to 1 in 32 bits
  // and pass the test.
  return uint64_t(face.firstVertex) + face.vertexCount <= deferredVertices.size();
}

// Vertices waiting in the buffer draw with the states current at their flush, so the caller
// flushes before calling this. Without a device, only the buffer's colour rule can change.
void CMeshRender::SetMaterialD3D(CD3DPolyBuffer& buffer, const CMaterial* material, uint32_t,
                                 uint32_t) {
  using namespace platform;
  IDirect3DDevice* device = buffer.Device();
  auto renderState = [device](uint32_t state, uint32_t value) {
    if (device) device->SetRenderState(state, value);
  };
  auto stageState = [device](uint32_t type, uint32_t value) {
    if (device) device->SetTextureStageState(0, type, value);
  };

  if (material && material->texture) {
    const Vexagen::CDirectDrawSurface& surface = material->texture->surface;
    if (device) device->SetTexture(0, surface.Texture());
    // The alpha bits pick the blend. With the default stage arguments, a format with 0 or 1 takes
    // alpha from the vertex alone, while one with 4 multiplies texture alpha by vertex alpha.
    const int32_t alphaBits = CountMaskBits(surface.Format().alphaMask);
    buffer.m_bColorMode = 0;
    buffer.m_bAlphaOnly = 1;
    buffer.SetColor(material->diffuse.ToARGB());
    if (alphaBits <= 1) {
      stageState(D3DTSS_COLOROP, D3DTOP_MODULATE);
      stageState(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
      renderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
      renderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
      renderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
      if (material->flags & kMaterialColorKeyBit) {
        renderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
        renderState(D3DRENDERSTATE_ALPHAREF, 1);
        renderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
      } else {
        renderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
      }
    } else {
      renderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
      stageState(D3DTSS_COLOROP, D3DTOP_MODULATE);
      stageState(D3DTSS_ALPHAOP, D3DTOP_MODULATE);
      renderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
      // This blend mode fixes the destination factor to inverse source alpha as well, so no
      // DESTBLEND is set.
      renderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
      renderState(D3DRENDERSTATE_ZENABLE, DrawState().m_bDepthTest);
      // Depth writes stay off so that a translucent surface does not hide what is drawn behind it
      // later.
      renderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
    }
    return;
  }
  if (material) {
    stageState(D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    renderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
    return;
  }
  // No material: a colour that changes with every material change shows such faces.
  CD3DDrawState& state = DrawState();
  state.m_nFalseColor += kFalseColourStep;
  buffer.SetColor(state.m_nFalseColor);
  buffer.m_bColorMode = 1;
  stageState(D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  renderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
}

void CMeshRender::FlushAlphaD3D() {
  if (!polyBuffer || !SortDeferred()) return;
  const double start = Vexagen::GetTime();
  CD3DPolyBuffer& buffer = *polyBuffer;
  const CMaterial* material = nullptr;
  uint32_t tag = 0;
  bool first = true;
  for (const DeferredFace* face : sortSlots) {
    if (!Drawable(*face)) continue;
    // The first flag forces a setup even if the first face has no material and tag 0, which equal
    // the starting values of the run variables.
    if (first || face->material != material || face->faceTag != tag) {
      // Draws the previous run, and anything earlier drawers left in the buffer, before the states
      // change under it.
      buffer.Flush();
      SetMaterialD3D(buffer, face->material);
      material = face->material;
      tag = face->faceTag;
      first = false;
    }
    buffer.BeginFan();
    const uint32_t mask = face->attributeMask;
    for (uint32_t k = 0; k < face->vertexCount; ++k) {
      const DeferredVertex& v = deferredVertices[face->firstVertex + k];
      CD3DPolyBuffer::Vertex& out = buffer.Current();
      // A face without colours (an unlit mesh) is white, so that its texture shows as it is
      // rather than in whatever colour the buffer's record held from an earlier draw.
      out.diffuse = (mask & DEFERRED_DIFFUSE) ? v.diffuse : kUnlitDiffuse;
      if (mask & DEFERRED_SPECULAR) out.specular = v.specular;
      if (mask & DEFERRED_UV0) buffer.SetUV0(v.u0, v.v0);
      if (mask & DEFERRED_UV1) buffer.SetUV1(v.u1, v.v1);
      buffer.AddVertex(v.x, v.y, v.z, v.rhw);
    }
  }
  buffer.Flush();
  statistics.drawing += Vexagen::GetTime() - start;
}

// Undoes the locks of BindSoft, testing the same paletted flag so that lock and unlock stay
// paired. A null or untextured material took no lock, so nothing is released.
void CMeshRender::UnbindTextureSoft(CMeshRasterState& raster, const CMaterial* material) {
  if (!material || !material->texture) return;
  CMipImage& image = material->texture->image;
  raster.UnlockImage(image);
  raster.SetTexture(nullptr);
  if (image.Format().flags & PF_PALETTED) {
    raster.UnlockImage(image.Palette());
    raster.SetPalette(nullptr);
  }
}

// Gathers the routine flags and selects once, after the images are locked and set. A paletted
// keyed texture gives 0x60800a | 0x10100000 = 0x1070800a before the depth test bits.
void CMeshRender::BindSoft(const DeferredFace& face) {
  const CMaterial* m = face.material;
  if (!m) return;  // the selected routine stays
  if (!m->texture) {
    raster->SelectRoutine(RASTER_FLAT);
    return;
  }
  const bool keyed = m->flags & kMaterialColorKeyBit;
  CMipImage& image = m->texture->image;
  raster->LockImage(image, kTextureLock, ClampLevel(image, face.textureLevel));
  raster->SetTexture(&image);
  uint32_t flags = kRoutineTextured;
  if (image.Format().flags & PF_PALETTED) {
    CMemoryImage& palette = image.Palette();
    raster->LockImage(palette, kPaletteLock, 0);
    raster->SetPalette(&palette);
    flags = kRoutinePaletted;
    if (keyed) {
      raster->SetColorKeyIndex(0);
      flags = kRoutinePalettedKeyed;
    }
  } else if (keyed) {
    raster->SetColorKey(kKeyColour);
    flags = kRoutineKeyed;
  }
  flags |= kRoutineBlended;
  // The blend factors take the colour as 8 bits per channel, as the packed colour holds it.
  raster->SetBlendFactors(CColor::FromARGB(m->diffuse.ToARGB()));
  if (softOptions && softOptions[1]) flags |= kRoutineDepthTest;
  raster->SelectRoutine(flags);
}

// Each polygon is rasterized at once, so a run change needs no flush, only the release of the old
// images before the new ones are locked.
void CMeshRender::FlushAlphaSoft() {
  if (!raster || !SortDeferred()) return;
  const double start = Vexagen::GetTime();
  const CMaterial* material = nullptr;
  uint32_t tag = 0;
  bool first = true;
  for (const DeferredFace* face : sortSlots) {
    // The polygon list holds RasterMaxVertices; a larger polygon is not drawn at all rather
    // than cut.
    if (!Drawable(*face) || face->vertexCount > uint32_t(RasterMaxVertices)) continue;
    if (first || face->material != material || face->faceTag != tag) {
      UnbindTextureSoft(*raster, material);
      BindSoft(*face);
      material = face->material;
      tag = face->faceTag;
      first = false;
    }
    raster->SetClipWord(face->faceFlags & 0x3f);
    Raster.ClearVertices();
    const uint32_t mask = face->attributeMask;
    // Fields a face does not carry keep what the list held.
    for (uint32_t k = 0; k < face->vertexCount; ++k) {
      const DeferredVertex& v = deferredVertices[face->firstVertex + k];
      RasterVertex& out = *Raster.vertexEnd++;
      if (mask & DEFERRED_DIFFUSE) {
        out.c0 = float((v.diffuse >> 16) & 0xff) / 255.0f;
        out.c1 = float((v.diffuse >> 8) & 0xff) / 255.0f;
        out.c2 = float(v.diffuse & 0xff) / 255.0f;
      }
      if (mask & DEFERRED_UV0) {
        out.u = v.u0;
        out.v = v.v0;
      }
      out.x = v.x;
      out.y = v.y;
      out.rhw = v.rhw;
    }
    raster->DrawRasterPolygon();
  }
  UnbindTextureSoft(*raster, material);
  statistics.drawing += Vexagen::GetTime() - start;
}

// The corners of a face must be added without other vertices between them, because the face
// addresses them as one block from firstVertex. After a drop the remaining corners are ignored.
void CMeshRender::AddQuadCorner(const CVector& point) {
  if (deferredFaces.empty() || !quadCamera) return;
  DeferredFace& face = deferredFaces.back();
  if (face.vertexCount == DeferredFace::kDropped) return;
  CVector p;
  quadTransform.Apply(p, point);
  const uint8_t code = quadCamera->ClassifyPoint(p);
  if (code & CCamera::kNear) {
    face.vertexCount = DeferredFace::kDropped;
    return;
  }
  const CCamera& camera = *quadCamera;
  DeferredVertex v = cornerTemplate;
  // With centreX 320, focalX 400, p.x 1 and p.z 2 this gives 520. The near test comes first
  // because of the divisions by p.z.
  v.x = camera.centreX + (p.x * camera.focalX) / p.z;
  v.y = camera.centreY + (p.y * camera.focalY) / p.z;
  v.z = camera.depthScale - camera.depthOffset / p.z;
  v.rhw = 1.0f / p.z;
  deferredVertices.push_back(v);
  face.faceFlags |= code;
  face.depthKey += v.rhw;
  face.vertexCount += 1;
}

// ---------------------------------------------------------------------------------------------
// Shadow passes.

void CMeshRender::DrawShadowPerspective(CCamera& camera, const CMesh& mesh) {
  DrawShadowFaces(camera, mesh, CCamera::kPerspective);
}
void CMeshRender::DrawShadowParallel(CCamera& camera, const CMesh& mesh) {
  DrawShadowFaces(camera, mesh, CCamera::kParallel);
}
void CMeshRender::DrawShadowPoint(CCamera& camera, const CMesh& mesh) {
  DrawShadowFaces(camera, mesh, CCamera::kPoint);
}

void CMeshRender::DrawShadow(CCamera& camera, const CMesh& mesh, uint32_t flags) {
  switch (flags & 0x600) {
    case 0:
      DrawShadowPerspective(camera, mesh);
      break;
    case 0x200:
      DrawShadowParallel(camera, mesh);
      break;
    case 0x400:
      DrawShadowPoint(camera, mesh);
      break;
    default:
      break;
  }
}

// Reads the positions and outcodes the pipeline computed last, so the mesh must be the one just
// transformed. Uncut faces use the screen positions as they are; the others are walked edge by
// edge.
void CMeshRender::DrawShadowFaces(CCamera& camera, const CMesh& mesh, int projection) {
  if (!raster) return;
  const size_t faces = mesh.indices.size() / 3;
  auto emit = [](float x, float y, float w) {
    if (Raster.VertexCount() >= RasterMaxVertices) return;
    RasterVertex& v = *Raster.vertexEnd++;
    v = RasterVertex{};
    v.x = x;
    v.y = y;
    v.rhw = w;
  };
  // A point of the plane z = d, in the projection of the variant.
  auto cut = [&](const CVector4& from, const CVector4& to, float d) {
    // The edge's ends lie on different sides of the plane, so the divisor is not 0. For z from 1
    // to 5 and d = 2, t is 0.25.
    const float t = (d - from.z) / (to.z - from.z);
    const float x = from.x + t * (to.x - from.x);
    const float y = from.y + t * (to.y - from.y);
    float sx = 0.0f, sy = 0.0f;
    if (projection == CCamera::kPerspective) {
      sx = camera.centreX + camera.focalX * x / d;
      sy = camera.centreY + camera.focalY * y / d;
    } else if (projection == CCamera::kParallel) {
      sx = camera.centreX + camera.focalX * x;
      sy = camera.centreY + camera.focalY * y;
    } else {
      // The factor a tells where the line from the cut point to camera.point meets the plane z =
      // 0. With d = 2 and point.z = -2 it is 0.5, the midpoint.
      const float a = d / (d - camera.point.z);
      sx = camera.centreX + camera.focalX * (a * camera.point.x + (1.0f - a) * x);
      sy = camera.centreY + camera.focalY * ((1.0f - a) * y + a * camera.point.y);
    }
    emit(sx, sy, 1.0f / d);
  };
  for (size_t f = 0; f < faces; ++f) {
    ++shadowFaces;
    const uint8_t flags = currentFaceFlags ? currentFaceFlags[f] : 0;
    if (flags & 0x40) continue;
    ++shadowFacesDrawn;
    raster->SetClipWord(flags & 0x3f);
    Raster.ClearVertices();
    const uint16_t* index = &mesh.indices[3 * f];
    bool valid = true;
    for (int k = 0; k < 3; ++k) valid = valid && index[k] < vertexCapacity;
    if (!valid) continue;
    if (flags & 0x30) {
      // Walks edges 2-0, 0-1 and 1-2. Each adds its crossings, then its end vertex if that lies
      // between the planes, which keeps the outline in order. With only vertex 0 too near, edges
      // 2-0 and 0-1 add a cut point each, and the result is a quad.
      for (int c = 0, p = 2; c < 3; p = c++) {
        const CVector4& P = cameraPositions[index[p]];
        const CVector4& C = cameraPositions[index[c]];
        const uint8_t codeP = vertexCodes[index[p]], codeC = vertexCodes[index[c]];
        // The planes the edge crosses, in the order the edge meets them.
        const bool nearCut = ((codeP ^ codeC) & 0x10) != 0;
        const bool farCut = ((codeP ^ codeC) & 0x20) != 0;
        const bool nearFirst = (codeP & 0x10) != 0 || !(codeC & 0x10);
        // An edge crosses both planes when it runs from before the near one to beyond the far one,
        // or back. Starting on the near side it meets the near plane first; swapping the points
        // would twist the outline.
        if (nearCut && farCut) {
          cut(P, C, nearFirst ? camera.near : camera.far);
          cut(P, C, nearFirst ? camera.far : camera.near);
        } else if (nearCut) {
          cut(P, C, camera.near);
        } else if (farCut) {
          cut(P, C, camera.far);
        }
        if (!(codeC & 0x30)) {
          const CVector4& s = screenPositions[index[c]];
          emit(s.x, s.y, s.w);
        }
      }
    } else {
      for (int k = 0; k < 3; ++k) {
        const CVector4& s = screenPositions[index[k]];
        emit(s.x, s.y, s.w);
      }
    }
    raster->DrawRasterPolygon();
  }
}
