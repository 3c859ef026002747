/*
 * Puts translucent triangles on the renderer's deferred lists, either whole or cut at the near or
 * far plane. Each face becomes one record in deferredFaces that points at a run of vertices in
 * deferredVertices, with the mean rhw of those vertices as its depth key. HeldAttributes first
 * reduces the wanted attributes to those whose source arrays exist, and the routines then fill
 * just that set without further null checks. The set is either a template argument, picked from a
 * table of 16, or a value tested at run time; both go through the same clipping code.
 */
#include "render/DeferredClip.h"

#include "geometry3d/Camera.h"
#include "geometry3d/Color.h"
#include "render/MeshRender.h"

// Fills only the two stage pointers of the cursor, because the other overload reads nothing else
// from it.
uint32_t HeldAttributes(const CMeshRender& r, uint32_t mask) {
  const MeshFaceCursor stages{nullptr, nullptr, nullptr, r.stageResults[0], r.stageResults[1]};
  return HeldAttributes(r, stages, mask & 0xF);
}

// Drops each bit whose source array is null. The vertex code indexes those arrays unchecked, so a
// set must pass through here or be known to be held.
uint32_t HeldAttributes(const CMeshRender& r, const MeshFaceCursor& face, uint32_t mask) {
  if (!r.currentLitColors) mask &= ~uint32_t(DEFERRED_DIFFUSE);
  if (!r.currentSpecularValues) mask &= ~uint32_t(DEFERRED_SPECULAR);
  if (!face.stage0) mask &= ~uint32_t(DEFERRED_UV0);
  if (!face.stage1) mask &= ~uint32_t(DEFERRED_UV1);
  return mask;
}

namespace {

// The same two bits are tested in the face's flags, to choose the plane, and in the vertex codes,
// to tell which corners lie beyond it.
constexpr uint8_t kNearCode = 0x10;
constexpr uint8_t kFarCode = 0x20;

float Lerp(float a, float b, float t) { return a + t * (b - a); }

// Unpacks both words, interpolates every channel (alpha too) from a toward b and packs again
// by truncation.
uint32_t LerpColor(uint32_t a, uint32_t b, float t) {
  const CColor ca = CColor::FromARGB(a);
  const CColor cb = CColor::FromARGB(b);
  return CColor{Lerp(ca.r, cb.r, t), Lerp(ca.g, cb.g, t), Lerp(ca.b, cb.b, t), Lerp(ca.a, cb.a, t)}
      .ToARGB();
}

// Must run before the face's first vertex is appended, since the current list size becomes
// firstVertex. The mask recorded is the one passed in, not the held set, so an attribute wanted
// but not held keeps the vertex record's default.
DeferredFace OpenFace(const CMeshRender& r, const MeshFaceCursor& face, uint32_t mask,
                      const CMaterial* material, uint32_t faceTag) {
  DeferredFace queued;
  queued.faceFlags = *face.flags;
  queued.attributeMask = mask;
  queued.material = material;
  queued.faceTag = faceTag;
  queued.firstVertex = uint32_t(r.deferredVertices.size());
  queued.textureLevel = r.textureLevel;
  return queued;
}

// Appends corner k of the face as projected, with the attributes of the set: the default record,
// filled where it lies. Unpacking and packing again gives back every stored word, so the colour
// words are copied.
template <typename Attributes>
const DeferredVertex& AppendCorner(CMeshRender& r, const MeshFaceCursor& face, Attributes set,
                                   int k) {
  const uint32_t mask = set.Set();
  const CVector4& p = r.screenPositions[face.positions[k]];
  DeferredVertex& v = r.deferredVertices.emplace_back();
  v.x = p.x;
  v.y = p.y;
  v.z = p.z;
  v.rhw = p.w;
  // Colours are looked up by the corner's normal index, positions by its position index, and
  // texture coordinates by the corner number itself.
  if (mask & DEFERRED_DIFFUSE) v.diffuse = r.currentLitColors[face.normals[k]];
  if (mask & DEFERRED_SPECULAR) v.specular = r.currentSpecularValues[face.normals[k]];
  if (mask & DEFERRED_UV0) {
    v.u0 = face.stage0[k].u;
    v.v0 = face.stage0[k].v;
  }
  if (mask & DEFERRED_UV1) {
    v.u1 = face.stage1[k].u;
    v.v1 = face.stage1[k].v;
  }
  // The reference lasts only until the next append, which may move the list; callers read rhw from
  // it at once.
  return v;
}

// Builds one clipped face: vertices go to the shared list in output order, while the running key
// and count go to the record behind out. It holds references only, so it must not outlive the
// ClipWith call that makes it.
template <typename Attributes>
struct DeferredClipper {
  CMeshRender& r;
  const CCamera& camera;
  const MeshFaceCursor& face;
  Attributes set;
  // Camera-space z of the cutting plane. Intersection divides by it, so it must not be zero.
  float d;
  DeferredFace& out;

  void Count(const DeferredVertex& v) {
    // Only a sum at this point; ClipWith divides it by the vertex count at the end.
    out.depthKey += v.rhw;
    ++out.vertexCount;
  }

  void Corner(int k) { Count(AppendCorner(r, face, set, k)); }

  // The point of the edge between corner a (inside) and corner b on the plane, t from a.
  void Intersection(int a, int b) {
    const CVector4& A = r.cameraPositions[face.positions[a]];
    const CVector4& B = r.cameraPositions[face.positions[b]];
    // With A.z = 4, B.z = 0 and d = 1, t is -3 / -4 = 0.75. Interpolation happens in camera space,
    // before projection, where the attributes vary linearly along the edge. Starting from the
    // inside corner gives two faces sharing an edge the same point, whichever way each walks it.
    const float t = (d - A.z) / (B.z - A.z);
    const float x = Lerp(A.x, B.x, t);
    const float y = Lerp(A.y, B.y, t);
    // Every point on the plane has z = d, so rhw needs no interpolation. With d = 2, w is 0.5, and
    // a centreX of 320, focalX of 400 and x of 1 give a screen x of 320 + 0.5 * 400 = 520.
    const float w = 1.0f / d;
    const uint32_t mask = set.Set();
    DeferredVertex& v = r.deferredVertices.emplace_back();
    v.x = camera.centreX + w * (camera.focalX * x);
    v.y = camera.centreY + w * (y * camera.focalY);
    v.z = camera.depthScale - w * camera.depthOffset;
    v.rhw = w;
    if (mask & DEFERRED_DIFFUSE) {
      const uint32_t* c = r.currentLitColors;
      v.diffuse = LerpColor(c[face.normals[a]], c[face.normals[b]], t);
    }
    if (mask & DEFERRED_SPECULAR) {
      const uint32_t* s = r.currentSpecularValues;
      v.specular = LerpColor(s[face.normals[a]], s[face.normals[b]], t);
    }
    if (mask & DEFERRED_UV0) {
      v.u0 = Lerp(face.stage0[a].u, face.stage0[b].u, t);
      v.v0 = Lerp(face.stage0[a].v, face.stage0[b].v, t);
    }
    if (mask & DEFERRED_UV1) {
      v.u1 = Lerp(face.stage1[a].u, face.stage1[b].u, t);
      v.v1 = Lerp(face.stage1[a].v, face.stage1[b].v, t);
    }
    Count(v);
  }
};

template <typename Attributes>
void ClipWith(Attributes held, CMeshRender& r, const CCamera& camera, const MeshFaceCursor& face,
              uint32_t mask, const CMaterial* material, uint32_t faceTag) {
  const uint32_t flags = *face.flags;
  // A face crossing both planes is cut at the near plane only; its part beyond the far plane is
  // queued as projected.
  const bool nearPlane = flags & kNearCode;
  const uint8_t outside = nearPlane ? kNearCode : kFarCode;
  DeferredFace queued = OpenFace(r, face, mask, material, faceTag);
  DeferredClipper<Attributes> clip{
      r, camera, face, held, nearPlane ? camera.near : camera.far, queued};

  auto out = [&](int k) { return (r.vertexCodes[face.positions[k]] & outside) != 0; };
  // Walks the edges p to c, starting with 2 to 0, and so keeps the winding. If only corner 0 is
  // outside, the output is the cut on edge 2-0, the cut on edge 1-0, corner 1, corner 2: four
  // vertices. With two corners outside it is three.
  for (int c = 0, p = 2; c < 3; p = c++) {
    const bool cOut = out(c);
    const bool pOut = out(p);
    if (cOut) {
      if (!pOut) clip.Intersection(p, c);
    } else {
      if (pOut) clip.Intersection(c, p);
      clip.Corner(c);
    }
  }
  // A face with no vertex left would have no key.
  if (queued.vertexCount == 0) return;
  // A mean rather than a sum keeps three- and four-vertex faces on one scale: 0.5, 0.5, 0.25 and
  // 0.25 give 0.375. Nearer faces get larger keys.
  queued.depthKey /= float(queued.vertexCount);
  r.deferredFaces.push_back(queued);
}

using ClipFunction = void (*)(CMeshRender&, const CCamera&, const MeshFaceCursor&, uint32_t,
                              const CMaterial*, uint32_t);

}  // namespace

// kHeld chooses what is filled in and mask is only recorded. The caller must make sure that the
// arrays for kHeld exist.
template <uint32_t kHeld>
void ClipDeferredFace(CMeshRender& r, const CCamera& camera, const MeshFaceCursor& face,
                      uint32_t mask, const CMaterial* material, uint32_t faceTag) {
  static_assert(kHeld < 16, "DEFERRED_* bits only");
  ClipWith(FixedAttributes<kHeld>{}, r, camera, face, mask, material, faceTag);
}

void ClipDeferredFace(CMeshRender& r, const CCamera& camera, const MeshFaceCursor& face,
                      uint32_t mask, const CMaterial* material, uint32_t faceTag) {
  static constexpr std::array<ClipFunction, 16> kClips =
      AttributeSetTable<ClipFunction>([]<uint32_t kSet>() { return &ClipDeferredFace<kSet>; });
  // Masking with 0xF keeps the index inside the 16 entries even if the caller's mask has higher
  // bits; the mask itself is passed on unchanged.
  kClips[HeldAttributes(r, face, mask) & 0xF](r, camera, face, mask, material, faceTag);
}

// Does the same clip with the attribute set tested at each vertex instead of chosen once through
// the table.
void ClipDeferredFaceTestingEach(CMeshRender& r, const CCamera& camera,
                                 const MeshFaceCursor& face, uint32_t mask,
                                 const CMaterial* material, uint32_t faceTag) {
  ClipWith(RuntimeAttributes{HeldAttributes(r, face, mask)}, r, camera, face, mask, material,
           faceTag);
}

// Takes the projected corners as they are, so it suits only faces that need no cut. As with the
// clipper, the arrays for kHeld must exist.
template <uint32_t kHeld>
void QueueDeferredFace(CMeshRender& r, const MeshFaceCursor& face, uint32_t mask,
                       const CMaterial* material, uint32_t faceTag) {
  static_assert(kHeld < 16, "DEFERRED_* bits only");
  DeferredFace queued = OpenFace(r, face, mask, material, faceTag);
  queued.vertexCount = 3;
  float key = 0.0f;
  for (int k = 0; k < 3; ++k) key += AppendCorner(r, face, FixedAttributes<kHeld>{}, k).rhw;
  // Multiplies by a rounded third where ClipWith divides by the count, so the two may differ in
  // the last bit for the same corners.
  queued.depthKey = key * 0.33333334f;
  r.deferredFaces.push_back(queued);
}

// Every set's routines, for the drawers of both families.
#define WENDRIK_DEFERRED_SET(kSet)                                                          \
  template void ClipDeferredFace<kSet>(CMeshRender&, const CCamera&, const MeshFaceCursor&, \
                                       uint32_t, const CMaterial*, uint32_t);               \
  template void QueueDeferredFace<kSet>(CMeshRender&, const MeshFaceCursor&, uint32_t,      \
                                        const CMaterial*, uint32_t);
// The template bodies are in this source file, so other sources can link only to the sets
// instantiated here. A further attribute bit would need this list, the table size and the kHeld
// limits extended together.
WENDRIK_DEFERRED_SET(0)
WENDRIK_DEFERRED_SET(1)
WENDRIK_DEFERRED_SET(2)
WENDRIK_DEFERRED_SET(3)
WENDRIK_DEFERRED_SET(4)
WENDRIK_DEFERRED_SET(5)
WENDRIK_DEFERRED_SET(6)
WENDRIK_DEFERRED_SET(7)
WENDRIK_DEFERRED_SET(8)
WENDRIK_DEFERRED_SET(9)
WENDRIK_DEFERRED_SET(10)
WENDRIK_DEFERRED_SET(11)
WENDRIK_DEFERRED_SET(12)
WENDRIK_DEFERRED_SET(13)
WENDRIK_DEFERRED_SET(14)
WENDRIK_DEFERRED_SET(15)
#undef WENDRIK_DEFERRED_SET
