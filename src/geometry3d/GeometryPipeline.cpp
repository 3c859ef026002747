/*
 * Takes one mesh at a time through transform, clipping, back-face culling and projection, and
 * returns a flag byte per face. The stages communicate through shared working arrays: the
 * transform writes camera-space positions and clip codes, culling reads them and marks the
 * vertices of visible faces as used, and projection handles only marked vertices, so the order is
 * fixed. clipAnd and clipOr summarise the codes of the whole mesh and let later stages be skipped
 * or simplified. Rigid and skinned meshes have separate entry points, which size the arrays first
 * and finish by applying the optional face mask. The next mesh overwrites the results.
 */
#include "geometry3d/GeometryPipeline.h"

#include <algorithm>
#include <cstring>

#include "framework/Clock.h"
#include "geometry3d/Camera.h"
#include "geometry3d/DepthPyramid.h"
#include "geometry3d/Frame.h"
#include "geometry3d/FrameSet.h"
#include "geometry3d/OrientedBox.h"
#include "geometry3d/PipelineSupport.h"
#include "geometry3d/Quaternion.h"
#include "geometry3d/Transform.h"

using namespace RenderFlags;
using namespace ClipCodes;

namespace RenderFlags {

// A key that is not in the table gives 0, the same index as the first entry, so the result cannot
// tell the two apart.
int DrawerVariant(uint32_t flags) {
  const uint32_t key = flags & kDrawerKeyMask;
  for (int i = 0; i < 12; ++i)
    if (kDrawerKeys[i] == key) return i;
  return 0;
}

// The whole masked key has to equal one of the two kinds. Any further key bit makes the result 0.
uint32_t ShadowKind(uint32_t flags) {
  const uint32_t key = flags & kDrawerKeyMask;
  return key == kParallel || key == kTowardPoint ? key : 0;
}

}  // namespace RenderFlags

namespace {

// A capacity that holds n: unchanged when it already does, else the next multiple of the step
// above n.
uint32_t Grown(uint32_t capacity, uint32_t n) {
  // The step is 2048: for 5000, 5000 >> 11 is 2 and the result is 3 * 2048 = 6144. An n of exactly
  // 2048 that no longer fits gives 4096, because the result lies strictly above n.
  return n > capacity ? ((n >> 11) + 1) << 11 : capacity;
}

template <typename T>
void Refill(CAlignedVector<T>& array, size_t n) {
  // Every element is reset, so earlier contents are lost, and the storage may move.
  array.assign(n, T{});
}

}  // namespace

CStageTimer::CStageTimer(double& slot) : m_slot(slot), m_start(Vexagen::GetTime()) {}

// The time is added when the scope ends, so early returns are measured too. Repeated timers on one
// slot accumulate, and the slot must outlive the timer.
CStageTimer::~CStageTimer() { m_slot += Vexagen::GetTime() - m_start; }

// Undoes the frame's placement in reverse order: position, then rotation, then scale. For an
// unrotated frame at (10,0,0) with scale 2, the world point (14,0,0) becomes (2,0,0). The world
// scale must not be 0.
CVector ToObjectSpace(CFrame& frame, const CVector& world) {
  frame.UpdateWorld();
  CVector out;
  CQuaternion::InverseRotate(out, frame.WorldRotation(), world - frame.WorldPosition());
  return out * (1.0f / frame.WorldScale());
}

CGeometryPipeline::CGeometryPipeline(uint32_t vertices, uint32_t faces, uint32_t lights) {
  // Render vertices start with the same capacity as vertices; EnsureCapacity raises them
  // separately once a mesh needs more.
  Reserve(vertices, faces, vertices, lights);
  currentFaceFlags = faceFlags.data();
}

void CGeometryPipeline::Reserve(uint32_t vertices, uint32_t faces, uint32_t renderVertices,
                                uint32_t lights) {
  // Pointers the drawers read follow their arrays when those move.
  const bool faceFlagsCurrent = currentFaceFlags == faceFlags.data();
  // These comparisons have to be made before any Refill: once an array has moved, its old address
  // can no longer be matched to it.
  const bool maskedCurrent = currentFaceFlags == maskedFaceFlags.data();
  const bool litCurrent = currentLitColors == litColors.data();
  const bool specularCurrent = currentSpecularValues == specularValues.data();
  bool stageCurrent[2];
  for (int i = 0; i < 2; ++i) stageCurrent[i] = stageResults[i] == stageCoords[i].data();

  // Each group is rebuilt only when its own count differs, so the others keep their contents. The
  // comparison is for inequality, so a smaller count shrinks the arrays.
  if (vertices != vertexCapacity) {
    Refill(cameraPositions, vertices);
    Refill(screenPositions, vertices);
    Refill(vertexCodes, vertices);
  }
  if (faces != faceCapacity) {
    Refill(faceFlags, faces);
    Refill(maskedFaceFlags, faces);
    Refill(faceNormals, faces);
    // One entry for each corner of each face.
    for (auto& coords : stageCoords) Refill(coords, 3 * size_t(faces));
  }
  if (renderVertices != renderVertexCapacity) {
    Refill(litColors, renderVertices);
    Refill(specularValues, renderVertices);
    Refill(vertexNormals, renderVertices);
  }
  if (lights != 0 && lights != lightCapacity) {
    Refill(lightRecords, lights);
    // The records were just reset, so none of them counts as filled any more.
    lightRecordCount = 0;
  }
  vertexCapacity = vertices;
  faceCapacity = faces;
  renderVertexCapacity = renderVertices;
  lightCapacity = lights;

  if (faceFlagsCurrent) currentFaceFlags = faceFlags.data();
  if (maskedCurrent) currentFaceFlags = maskedFaceFlags.data();
  // The null test separates "nothing selected" from an empty array whose data() is null as well,
  // so a null pointer stays null.
  if (litCurrent && currentLitColors) currentLitColors = litColors.data();
  if (specularCurrent && currentSpecularValues) currentSpecularValues = specularValues.data();
  for (int i = 0; i < 2; ++i)
    if (stageCurrent[i] && stageResults[i]) stageResults[i] = stageCoords[i].data();
}

// Has to run before any stage, because the stages index the working arrays without checking their
// size. Capacities only grow here, and growing a group clears whatever the previous mesh left in
// it.
void CGeometryPipeline::EnsureCapacity(const CMesh& mesh) {
  const uint32_t v = Grown(vertexCapacity, mesh.vertexCount);
  const uint32_t f = Grown(faceCapacity, mesh.faceCount);
  const uint32_t r = Grown(renderVertexCapacity, mesh.renderVertexCount);
  if (v != vertexCapacity || f != faceCapacity || r != renderVertexCapacity)
    Reserve(v, f, r, lightCapacity);
}

const uint8_t* CGeometryPipeline::TransformMesh(CCamera& camera, CFrame& frame, const CMesh& mesh,
                                                uint32_t flags) {
  EnsureCapacity(mesh);
  const ProcessorClass cls = CurrentProcessorClass();
  SetMode(cls);
  ++statistics.meshesSubmitted;
  // Without kTransform no stage runs: the face flags already in the array are handed on, with a
  // new face mask applied if one is set. This allows the same transformed mesh to be finished
  // again under another mask.
  if (!(flags & kTransform)) return FinishFaceFlags(mesh);

  // The drivers mark stages they have fused in a local copy; the submitter's word stays as it is.
  uint32_t local = flags;
  switch (flags & (kTwoFrames | kProjectionMask)) {
    case 0:
      TransformDriver(cls, camera, frame, mesh, &local);
      break;
    case kParallel:
    case kTowardPoint:
      TransformClip(camera, frame, mesh, flags);
      break;
    case kTwoFrames:
    case kTwoFrames | kParallel:
    case kTwoFrames | kTowardPoint:
      TransformClipTwoFrames(camera, frame, mesh, flags);
      break;
    default:
      break;
  }
  // A plane bit remains in clipAnd only when every vertex lies beyond that plane, or when a stage
  // rejected the mesh as a whole. Culling and projection are skipped, so the returned flags must
  // not be used to draw this mesh.
  if (clipAnd & kPlanes) return FinishFaceFlags(mesh);
  ++statistics.meshesNotCulled;
  // No vertex lies beyond any plane, so culling can leave out the clip tests of each face.
  if (clipOr == 0) local |= kNoClip;

  if (!(local & kCulled)) {
    CStageTimer timer(statistics.culling);
    switch (local & (kCameraSpace | kNoClip | kProjectionMask)) {
      case 0:
      case kNoClip:
      case kCameraSpace:
      case kCameraSpace | kNoClip:
        CullDriver(cls, camera, frame, mesh, local);
        break;
      default:
        if (!CullFaces(camera, frame, mesh, local) && (local & kCameraSpace) &&
            (local & kProjectionMask) == kTowardPoint) {
          // No back-face variant for a skinned mesh under a toward-a-point camera: without face
          // flags and used marks the drawers would read the previous mesh's, so it is not drawn.
          clipAnd = kPlanes;
          return FinishFaceFlags(mesh);
        }
        break;
    }
  }
  // Projection comes after culling because it handles only the vertices that culling marked as
  // used.
  if (!(local & kProjected)) ProjectStage(cls, camera, mesh, flags);
  return FinishFaceFlags(mesh);
}

const uint8_t* CGeometryPipeline::TransformMeshFrames(CCamera& camera, CFrameSet& bones,
                                                      const CMesh& mesh, uint32_t flags) {
  EnsureCapacity(mesh);
  const ProcessorClass cls = CurrentProcessorClass();
  SetMode(cls);
  if (!(flags & kTransform)) return FinishFaceFlags(mesh);

  uint32_t local = flags;
  switch (flags & (kTwoFrames | kProjectionMask)) {
    case 0:
      BoneRunDriver(cls, camera, bones, mesh, &local);
      break;
    case kParallel:
    case kTowardPoint:
      TransformClipFrames(camera, bones, mesh, flags);
      break;
    default:
      break;
  }
  // The bone runs share one clipAnd, so the mesh is dropped only when the vertices of all bones
  // lie beyond a common plane.
  if (clipAnd & kPlanes) return FinishFaceFlags(mesh);
  if (clipOr == 0) local |= kNoClip;

  // Skinned meshes are culled by their transformed faces only; the bone runs fuse nothing, so
  // 0x1000 and 0x2000 are not looked at.
  {
    CStageTimer timer(statistics.culling);
    switch (local & (kCameraSpace | kNoClip | kProjectionMask)) {
      case kCameraSpace:
      case kCameraSpace | kNoClip:
        CullDriver(cls, camera, *RootFrame, mesh, local);
        break;
      case kCameraSpace | kParallel:
      case kCameraSpace | kNoClip | kParallel:
        // The camera-space cases of CullFaces work from the transformed positions and never read
        // the frame, so RootFrame merely fills the parameter.
        CullFaces(camera, *RootFrame, mesh, local);
        break;
      case kCameraSpace | kTowardPoint:
      case kCameraSpace | kNoClip | kTowardPoint:
        clipAnd = kPlanes;  // no back-face variant, see TransformMesh
        return FinishFaceFlags(mesh);
      default:
        break;
    }
  }
  // Bone runs always leave their projection to the camera-space driver.
  ProjectStage(cls, camera, mesh, flags | kCameraSpace);
  return FinishFaceFlags(mesh);
}

void CGeometryPipeline::ProjectStage(ProcessorClass cls, const CCamera& camera, const CMesh& mesh,
                                     uint32_t flags) {
  CStageTimer timer(statistics.projection);
  // No projection bit selects the processor's driver and a single bit selects the general loop.
  // With both bits set nothing is projected.
  switch (flags & kProjectionMask) {
    case 0:
      ProjectDriver(cls, camera, mesh, flags);
      break;
    case kParallel:
    case kTowardPoint:
      ProjectVertices(camera, mesh, flags);
      break;
    default:
      break;
  }
}

// Gives one transformed vertex its clip code and adds it to the mesh totals. The callers must have
// set clipAnd to all ones and clipOr to 0 before the first vertex.
void CGeometryPipeline::ClipVertex(const CCamera& camera, int mode, uint32_t index,
                                   const CVector& p) {
  uint8_t code = p.z < camera.near ? kNear : p.z > camera.far ? kFar : 0;
  if (mode == CCamera::kPerspective) {
    // The window edges are scaled by depth instead of dividing x by z, so z = 0 needs no special
    // case. With windowLeft = -0.5 and z = 10 the edge is at -5, and x = -6 gets kLeft.
    if (p.x < p.z * camera.windowLeft)
      code |= kLeft;
    else if (p.x > p.z * camera.windowRight)
      code |= kRight;
    if (p.y < p.z * camera.windowTop)
      code |= kTop;
    else if (p.y > p.z * camera.windowBottom)
      code |= kBottom;
  } else {
    CVector s;
    // In the other modes the vertex is projected and compared with the viewport in screen units.
    camera.Project(s, p);
    if (s.x < float(camera.viewport[CCamera::kViewportLeft]))
      code |= kLeft;
    else if (s.x > float(camera.viewport[CCamera::kViewportRight]))
      code |= kRight;
    if (s.y < float(camera.viewport[CCamera::kViewportTop]))
      code |= kTop;
    else if (s.y > float(camera.viewport[CCamera::kViewportBottom]))
      code |= kBottom;
  }
  // Assigning instead of or-ing also removes the kUsed mark that an earlier mesh left at this
  // index.
  vertexCodes[index] = code;
  // Codes kLeft and kLeft | kTop leave kLeft in clipAnd, so the mesh is out of view. Codes kLeft
  // and kRight leave 0, because the mesh may still cross the view.
  clipAnd &= code;
  clipOr |= code;
}

namespace {

// Camera modes whose vertices get clip codes; any other mode leaves a clipped mesh culled.
int ClippingMode(const CCamera& camera) {
  const int mode = camera.mode & 0xF;
  return mode == CCamera::kPerspective || mode == CCamera::kParallel ||
                 mode == CCamera::kPointWithFar
             ? mode
             : 0;
}

void Store(CVector4& out, const CVector& p) { out = {p.x, p.y, p.z, 0.0f}; }

}  // namespace

void CGeometryPipeline::TransformClip(CCamera& camera, CFrame& frame, const CMesh& mesh,
                                      uint32_t flags) {
  CTransform t;
  t.SetRelative(&camera.frame, &frame, CTransform::kRotationTranslationScale);
  // Stands for "may cross any plane". If the box test below does not run, this value sends every
  // vertex through its own clip test.
  clipOr = kPlanes;
  if ((flags & (kTransform | kBoxTest)) && !(flags & kCameraSpace)) {
    CStageTimer timer(statistics.boxTest);
    clipOr = camera.ClassifyBox(t, mesh.box);
  }
  // The rejection is passed on through clipAnd, the value TransformMesh checks, and no vertex has
  // been transformed yet.
  if (clipOr & CCamera::kOutside) {
    clipAnd = kPlanes;
    return;
  }
  if (depthPyramid && (flags & kOcclusion) && !(flags & kCameraSpace)) {
    CStageTimer timer(statistics.occlusion);
    if (OccludedBox(camera, t, mesh.box)) {
      clipAnd = kPlanes;
      return;
    }
  }

  CStageTimer timer(statistics.transform);
  const uint32_t n = mesh.vertexCount;
  // The whole box is in view, so no vertex can be outside. The codes are still cleared, since
  // culling adds its used marks to them and old ones would remain.
  if (clipOr == 0) {
    clipAnd = 0;
    std::memset(vertexCodes.data(), 0, n);
    for (uint32_t j = 0; j < n; ++j) {
      CVector p;
      t.Apply(p, mesh.vertices[j]);
      Store(cameraPositions[j], p);
    }
    return;
  }
  // All ones is the neutral start for the and-ing in ClipVertex. It also means that an unsupported
  // camera mode, or a mesh without vertices, comes out as culled.
  clipAnd = 0xFFFFFFFFu;
  clipOr = 0;
  const int mode = ClippingMode(camera);
  if (mode == 0) return;
  for (uint32_t j = 0; j < n; ++j) {
    CVector p;
    t.Apply(p, mesh.vertices[j]);
    Store(cameraPositions[j], p);
    ClipVertex(camera, mode, j, p);
  }
}

void CGeometryPipeline::TransformClipTwoFrames(CCamera& camera, CFrame& frame, const CMesh& mesh,
                                               uint32_t) {
  CStageTimer timer(statistics.transform);
  clipAnd = 0xFFFFFFFFu;
  clipOr = 0;
  CTransform own, parent;
  own.SetRelative(&camera.frame, &frame, CTransform::kRotationTranslationScale);
  // RootFrame has no parent: its marked vertices stay where they are.
  CFrame* up = frame.Parent() ? frame.Parent() : &frame;
  parent.SetRelative(&camera.frame, up, CTransform::kRotationTranslationScale);
  const int mode = ClippingMode(camera);
  if (mode == 0) return;
  const uint32_t n = mesh.vertexCount;
  const size_t marked = mesh.vertexMarks.size();
  for (uint32_t j = 0; j < n; ++j) {
    // The mark list may be shorter than the vertex list. Vertices past its end, or with bit 0
    // clear, follow the mesh's own frame, and the others follow its parent.
    const CTransform& t = j < marked && (mesh.vertexMarks[j] & 1) ? parent : own;
    CVector p;
    t.Apply(p, mesh.vertices[j]);
    Store(cameraPositions[j], p);
    ClipVertex(camera, mode, j, p);
  }
}

void CGeometryPipeline::TransformClipFrames(CCamera& camera, CFrameSet& bones, const CMesh& mesh,
                                            uint32_t) {
  CStageTimer timer(statistics.transform);
  clipAnd = 0xFFFFFFFFu;
  clipOr = 0;
  const int mode = ClippingMode(camera);
  if (mode == 0) return;
  ForEachBoneRun(bones, mesh, [&](CFrame& bone, uint32_t first, uint32_t count) {
    CTransform t;
    // The transform is built once per run, relative to the camera, and then serves all vertices of
    // that bone.
    t.SetRelative(&camera.frame, &bone, CTransform::kRotationTranslationScale);
    for (uint32_t j = first; j < first + count; ++j) {
      CVector p;
      t.Apply(p, mesh.vertices[j]);
      Store(cameraPositions[j], p);
      ClipVertex(camera, mode, j, p);
    }
  });
}

// Projects the eight corners of the box, takes their bounding rectangle and tests it against the
// depth pyramid at the depth of the nearest corner. Using the nearest depth for the whole
// rectangle means the box is never taken to be farther away than it is. True means the mesh can be
// skipped.
bool CGeometryPipeline::OccludedBox(const CCamera& camera, const CTransform& t,
                                    const COrientedBox& box) {
  if (!depthPyramid) return false;
  float minX = 0, maxX = 0, minY = 0, maxY = 0, maxW = 0;
  for (int c = 0; c < 8; ++c) {
    CVector corner = box.centre;
    // Bit i of c chooses the side along axis i: c = 5 (binary 101) adds axes 0 and 2 and subtracts
    // axis 1.
    for (int i = 0; i < 3; ++i)
      corner += box.axis[i] * ((c >> i & 1) ? box.halfExtent[i] : -box.halfExtent[i]);
    CVector p;
    t.Apply(p, corner);
    // A corner at or before the near plane has no usable projection, so the box counts as visible.
    if (p.z <= camera.near) return false;
    const float w = 1.0f / p.z;
    const float x = p.x * w, y = p.y * w;
    if (c == 0) {
      minX = maxX = x;
      minY = maxY = y;
      maxW = w;
      continue;
    }
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    // w is 1 / z, so the largest w belongs to the nearest corner.
    maxW = std::max(maxW, w);
  }
  const float x0 = camera.centreX + camera.focalX * minX;
  const float x1 = camera.centreX + camera.focalX * maxX;
  const float y0 = camera.centreY + camera.focalY * minY;
  const float y1 = camera.centreY + camera.focalY * maxY;
  // A rectangle completely beside the viewport counts as hidden too, without asking the pyramid.
  if (x1 < float(camera.viewport[CCamera::kViewportLeft]) ||
      x0 > float(camera.viewport[CCamera::kViewportRight]) ||
      y1 < float(camera.viewport[CCamera::kViewportTop]) ||
      y0 > float(camera.viewport[CCamera::kViewportBottom]))
    return true;
  return depthPyramid->TestRect(x0, y0, x1, y1, maxW) == 0;
}

namespace {

// Writes the face flags and the used marks of every face, front(f) telling whether face f
// faces the camera. front runs for every face (the camera-space variants store its normal).
template <typename Front>
void MarkFaces(const CMesh& mesh, bool noClip, uint8_t* flags, uint8_t* codes, Front front) {
  const uint16_t* idx = mesh.indices.data();
  for (uint32_t f = 0; f < mesh.faceCount; ++f, idx += 3) {
    // Evaluated before any early exit, so that the normals of hidden faces are stored as well.
    const bool facing = front(f, idx);
    uint8_t& c0 = codes[idx[0]];
    uint8_t& c1 = codes[idx[1]];
    uint8_t& c2 = codes[idx[2]];
    // All plane bits are known to be 0 here, so the codes can be overwritten outright. A visible
    // face gets flag 0 in this branch but kUsed in the other, so only kHidden identifies a hidden
    // face.
    if (noClip) {
      if (!facing) {
        flags[f] = kHidden;
        continue;
      }
      flags[f] = 0;
      c0 = c1 = c2 = kUsed;
      continue;
    }
    // Three corners beyond the same plane put the whole face outside. Corners beyond different
    // planes do not, since the face may still cross the view.
    if (!facing || (c0 & c1 & c2 & kPlanes)) {
      flags[f] = kHidden;
      continue;
    }
    // The flag keeps the planes that the face may need clipping against: corner codes kLeft, kTop
    // and 0 give kUsed | kLeft | kTop. The mask removes a kUsed that a neighbouring face has
    // already put on a shared vertex.
    flags[f] = uint8_t(kUsed | ((c0 | c1 | c2) & kPlanes));
    c0 |= kUsed;
    c1 |= kUsed;
    c2 |= kUsed;
  }
}

}  // namespace

// Picks the facing test by flags: object-space cases bring the eye or view direction into the
// mesh's space once and use the stored face planes, while camera-space cases compute each normal
// from transformed corners. False means no variant exists and nothing was written, so the caller
// must not use the face flags.
bool CGeometryPipeline::CullFaces(CCamera& camera, CFrame& frame, const CMesh& mesh,
                                  uint32_t localFlags) {
  const uint32_t key = localFlags & (kCameraSpace | kNoClip | kProjectionMask);
  const bool noClip = key & kNoClip;
  uint8_t* flags = faceFlags.data();
  uint8_t* codes = vertexCodes.data();
  const CPlane* planes = mesh.facePlanes.data();

  auto cameraNormal = [this](const uint16_t* idx) {
    const CVector4& a = cameraPositions[idx[0]];
    const CVector4& b = cameraPositions[idx[1]];
    const CVector4& c = cameraPositions[idx[2]];
    const CVector v0(a.x, a.y, a.z);
    // The normal is not brought to unit length, because the facing tests need only its sign.
    const CVector n = CrossProduct(CVector(b.x, b.y, b.z) - v0, CVector(c.x, c.y, c.z) - v0);
    return std::pair<CVector, CVector>(n, v0);
  };

  switch (key & ~kNoClip) {
    case 0: {
      camera.frame.UpdateWorld();
      const CVector e = eyePosition = ToObjectSpace(frame, camera.frame.WorldPosition());
      MarkFaces(mesh, noClip, flags, codes, [&](uint32_t f, const uint16_t*) {
        // The eye must be strictly in front of the face plane. For the plane z = 1 with normal
        // (0,0,1) and d = 1, an eye at z = 5 gives 1 - 5 = -4 and the face is visible; an eye in
        // the plane gives 0 and it is hidden.
        return planes[f].d - DotProduct(planes[f].normal, e) < 0.0f;
      });
      return true;
    }
    case kParallel: {
      camera.frame.UpdateWorld();
      eyePosition = ToObjectSpace(frame, camera.frame.WorldPosition());
      CVector d;
      // The camera's z axis is turned into world space and then into object space. Being a
      // direction, it takes no position or scale.
      CQuaternion::Rotate(d, camera.frame.WorldRotation(), CVector(0.0f, 0.0f, 1.0f));
      CQuaternion::InverseRotate(viewDirection, frame.WorldRotation(), d);
      const CVector v = viewDirection;
      MarkFaces(mesh, noClip, flags, codes, [&](uint32_t f, const uint16_t*) {
        return DotProduct(planes[f].normal, v) < 0.0f;
      });
      return true;
    }
    case kTowardPoint: {
      camera.frame.UpdateWorld();
      eyePosition = ToObjectSpace(frame, camera.frame.WorldPosition());
      // The projection point stands for the eye in the facing test.
      CVector world;
      // The point is given in the camera's space, so it needs the camera's scale, rotation and
      // position before ToObjectSpace can take it to the mesh.
      CQuaternion::Rotate(world, camera.frame.WorldRotation(),
                          camera.point * camera.frame.WorldScale());
      const CVector e = ToObjectSpace(frame, world + camera.frame.WorldPosition());
      MarkFaces(mesh, noClip, flags, codes, [&](uint32_t f, const uint16_t*) {
        return planes[f].d - DotProduct(planes[f].normal, e) < 0.0f;
      });
      return true;
    }
    case kCameraSpace:
      MarkFaces(mesh, noClip, flags, codes, [&](uint32_t f, const uint16_t* idx) {
        const auto [n, v0] = cameraNormal(idx);
        faceNormals[f] = {n.x, n.y, n.z, 0.0f};
        // The eye is the origin of camera space, so v0 is also the vector from the eye to the
        // face. A face at (0,0,5) with normal (0,0,-1) gives -5 and is visible.
        return DotProduct(n, v0) < 0.0f;
      });
      return true;
    case kCameraSpace | kParallel:
      MarkFaces(mesh, noClip, flags, codes, [&](uint32_t f, const uint16_t* idx) {
        const CVector n = cameraNormal(idx).first;
        faceNormals[f] = {n.x, n.y, n.z, 0.0f};
        // All view rays run along z, so the position of the face does not matter.
        return n.z < 0.0f;
      });
      return true;
    default:
      return false;
  }
}

// Writes screen position, depth and 1 / z for each usable vertex. It relies on the marks set by
// culling, and entries of skipped vertices keep their old values.
void CGeometryPipeline::ProjectVertices(const CCamera& camera, const CMesh& mesh, uint32_t flags) {
  const uint32_t kind = flags & kProjectionMask;
  const float cx = camera.centreX, cy = camera.centreY;
  const float fx = camera.focalX, fy = camera.focalY;
  const CVector& P = camera.point;
  uint32_t projected = 0;
  for (uint32_t j = 0; j < mesh.vertexCount; ++j) {
    // One comparison checks two conditions: the vertex is used and does not lie before the near
    // plane. The second keeps vertices with a z near 0 or below out of the division.
    if ((vertexCodes[j] & (kUsed | kNear)) != kUsed) continue;
    const CVector4& p = cameraPositions[j];
    const float w = 1.0f / p.z;
    const float depth = camera.depthScale - camera.depthOffset * w;
    CVector4& s = screenPositions[j];
    if (kind == kParallel) {
      s = {cx + fx * p.x, cy + fy * p.y, depth, w};
    } else if (kind == kTowardPoint) {
      // Finds where the line from the vertex to the camera's point crosses the plane z = 0. With
      // p.z = 10 and P.z = -10, a is 0.5, so p.x = 4 and P.x = 0 give x = 2 before the focal
      // scaling.
      const float a = p.z / (p.z - P.z);
      s = {cx + fx * (a * P.x + (1.0f - a) * p.x), cy + fy * (a * P.y + (1.0f - a) * p.y), depth,
           w};
    } else {
      s = {cx + fx * p.x * w, cy + fy * p.y * w, depth, w};
    }
    ++projected;
  }
  statistics.verticesProjected += projected;
}

// The mask is applied into a second array, which leaves faceFlags complete for a later call with
// another mask. A set mask must have an entry for each face of the mesh.
const uint8_t* CGeometryPipeline::FinishFaceFlags(const CMesh& mesh) {
  if (faceMask) {
    for (uint32_t f = 0; f < mesh.faceCount; ++f)
      maskedFaceFlags[f] = faceMask[f] ? faceFlags[f] : kHidden;
    currentFaceFlags = maskedFaceFlags.data();
  } else {
    currentFaceFlags = faceFlags.data();
  }
  // A mask serves one call only. Both entry points leave through here even when the mesh is
  // culled, so it cannot carry over to the next mesh.
  faceMask = nullptr;
  return currentFaceFlags;
}

// Puts the selections back to their defaults without touching the arrays or their capacities.
// Reserve leaves the null pointers null, so a later growth does not switch anything on again.
void CGeometryPipeline::ResetModes() {
  currentLitColors = nullptr;
  currentSpecularValues = nullptr;
  stageModes[0] = stageModes[1] = kTexMesh;
  stageSources[0] = stageSources[1] = nullptr;
  litColorMode = kModeOff;
  fogMode = kModeOff;
}
