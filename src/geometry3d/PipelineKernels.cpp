// The kernel sets of the vertex pipeline (see PipelineKernels.h). One template per kernel; a set
// is a traits class naming its number type, its reciprocal and reciprocal-square-root, its
// comparison rules and whether it runs under the SSE control word. Built with -frounding-math:
// the SSE-AoS set computes under round-toward-zero.
#include "geometry3d/PipelineKernels.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "geometry3d/Camera.h"
#include "geometry3d/DepthPyramid.h"
#include "geometry3d/FastSqrt.h"
#include "geometry3d/Frame.h"
#include "platform/ProcessorMath.h"

// Tells which parts of the work block are current: value 1 the matrix, value 2 the box. It does
// not record the set, camera or frame they belong to, so whoever changes one of these must clear
// it.
uint32_t KernelState = 0;

namespace {

// Moves bit k of m to the lowest bit of byte k: m = 5, with bits 0 and 2 set, gives 0x010001.
constexpr uint64_t BitExpand(unsigned m) {
  uint64_t out = 0;
  for (int k = 0; k < 8; ++k) out |= uint64_t((m >> k) & 1) << (8 * k);
  return out;
}

}  // namespace

const uint64_t BitExpandTable[256] = {
#define E(m) BitExpand(m)
#define E4(m) E(m), E(m + 1), E(m + 2), E(m + 3)
#define E16(m) E4(m), E4(m + 4), E4(m + 8), E4(m + 12)
#define E64(m) E16(m), E16(m + 16), E16(m + 32), E16(m + 48)
    E64(0), E64(64), E64(128), E64(192)
#undef E64
#undef E16
#undef E4
#undef E
};

namespace kernels {

// x87 with conditional moves: double precision, exact division, strict comparisons.
struct X87Set {
  using Real = double;
  static constexpr bool kMxcsr = false;
  static constexpr bool kFarInclusive = false;   // far bit when z >= far
  static constexpr bool kSideInclusive = false;  // right and bottom bits on the plane itself
  static constexpr bool kSignBitCull = false;    // visible only with the sign bit of n . A set
  static constexpr bool kNearStrict = false;     // occlusion: corners must lie beyond near
  static constexpr bool kPairs = false;          // projection two vertices per step
  static constexpr uint32_t kNormalFourth = 0;   // 0: leave, 1: n.z, 2: n.y
  static Real Rcp(Real x) { return 1.0 / x; }
  static float InvSqrt(float x) { return FastInvSqrt(x); }
  static int TestRect(const CDepthPyramid& p, float x0, float y0, float x1, float y1, float w) {
    return p.TestRect_X87(x0, y0, x1, y1, w);
  }
};

// 3DNow!: single precision, round to nearest, the pfrcp and pfrsqrt estimates.
struct Amd3DNowSet {
  using Real = float;
  static constexpr bool kMxcsr = false;
  static constexpr bool kFarInclusive = true;
  static constexpr bool kSideInclusive = false;
  static constexpr bool kSignBitCull = true;
  static constexpr bool kNearStrict = true;
  static constexpr bool kPairs = false;
  static constexpr uint32_t kNormalFourth = 1;
  // An estimate stands in for the division, so projected values can differ in their low bits from
  // those of X87Set.
  static Real Rcp(Real x) { return platform::RcpEstimate3DNow(x); }
  static float InvSqrt(float x) { return platform::RsqrtEstimate3DNow(x); }
  static int TestRect(const CDepthPyramid& p, float x0, float y0, float x1, float y1, float w) {
    return p.TestRect_3DNow(x0, y0, x1, y1, w);
  }
};

// SSE, one vertex per step: single precision toward zero, the rcpps and rsqrtps estimates.
struct SseAosSet {
  using Real = float;
  static constexpr bool kMxcsr = true;
  static constexpr bool kFarInclusive = true;
  static constexpr bool kSideInclusive = true;
  static constexpr bool kSignBitCull = true;
  static constexpr bool kNearStrict = true;
  static constexpr bool kPairs = true;
  static constexpr uint32_t kNormalFourth = 2;
  static Real Rcp(Real x) { return platform::RcpEstimateSse(x); }
  static float InvSqrt(float x) { return platform::RsqrtEstimateSse(x); }
  static int TestRect(const CDepthPyramid& p, float x0, float y0, float x1, float y1, float w) {
    return p.TestRect_SSE(x0, y0, x1, y1, w);
  }
};

namespace {

// The SSE control word for the kernel's duration; nothing for the other sets.
template <typename Set>
struct Environment {
  Environment() {}
};
// The guard lives as long as the kernel's env variable, so early returns end it too.
template <>
struct Environment<SseAosSet> {
  platform::ScopedMxcsr guard;
};

// m and t take mesh space to camera space. boxCentre and boxAxes hold the mesh's box in camera
// space, where boxAxes[a][i] is component i of half axis a.
template <typename Set>
struct WorkBlock {
  using Real = typename Set::Real;
  Real m[3][3] = {};
  Real t[3] = {};
  Real boxCentre[3] = {};
  Real boxAxes[3][3] = {};
};

template <typename Set>
WorkBlock<Set>& Work() {
  // Kept between calls so that the matrix built for the box test also serves the vertex kernels.
  // Kernels of one set therefore share it and must not run at the same time.
  static WorkBlock<Set> block;
  return block;
}

// q = conj(qc) x qm, T = (pm - pc) turned by conj(qc) / sc, M = R(q) sm / sc, in the set's
// arithmetic. The frames' world caches are brought up to date by the drivers beforehand, outside
// the kernel's control word.
template <typename Set>
void BuildMatrix(const CFrame& cameraFrame, const CFrame& meshFrame) {
  using Real = typename Set::Real;
  WorkBlock<Set>& w = Work<Set>();
  const CQuaternion& qc = cameraFrame.WorldRotation();
  const CQuaternion& qm = meshFrame.WorldRotation();
  // Negating the vector part gives the conjugate, which undoes the camera's rotation as long as
  // the quaternion has unit length.
  const Real cx = -Real(qc.x), cy = -Real(qc.y), cz = -Real(qc.z), cw = Real(qc.w);
  const Real mx = qm.x, my = qm.y, mz = qm.z, mw = qm.w;
  // Hamilton product conj(qc) * qm.
  const Real x = cw * mx + cx * mw + cy * mz - cz * my;
  const Real y = cw * my - cx * mz + cy * mw + cz * mx;
  const Real z = cw * mz + cx * my - cy * mx + cz * mw;
  const Real qw = cw * mw - cx * mx - cy * my - cz * mz;
  // One reciprocal serves both the matrix and the offset, so the camera's scale must not be zero.
  // Camera scale 2 and mesh scale 6 give k = 3, up to the estimate's error, and halve the offset.
  const Real inverseScale = Set::Rcp(Real(cameraFrame.WorldScale()));
  const Real k = Real(meshFrame.WorldScale()) * inverseScale;
  // Valid for a unit quaternion; the rows give the camera-space x, y and z. With no relative
  // rotation (0, 0, 0, 1) this is the identity, and m has k on its diagonal.
  const Real r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * qw), 2 * (x * z + y * qw)},
                        {2 * (x * y + z * qw), 1 - 2 * (x * x + z * z), 2 * (y * z - x * qw)},
                        {2 * (x * z - y * qw), 2 * (y * z + x * qw), 1 - 2 * (x * x + y * y)}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) w.m[i][j] = r[i][j] * k;
  // (pm - pc) turned by conj(qc): the rotation matrix of conj(qc).
  const CVector& pm = meshFrame.WorldPosition();
  const CVector& pc = cameraFrame.WorldPosition();
  // Widened before subtracting, so X87Set keeps digits that a float difference of large positions
  // would round away.
  const Real d[3] = {Real(pm.x) - Real(pc.x), Real(pm.y) - Real(pc.y), Real(pm.z) - Real(pc.z)};
  const Real rc[3][3] = {
      {1 - 2 * (cy * cy + cz * cz), 2 * (cx * cy - cz * cw), 2 * (cx * cz + cy * cw)},
      {2 * (cx * cy + cz * cw), 1 - 2 * (cx * cx + cz * cz), 2 * (cy * cz - cx * cw)},
      {2 * (cx * cz - cy * cw), 2 * (cy * cz + cx * cw), 1 - 2 * (cx * cx + cy * cy)}};
  for (int i = 0; i < 3; ++i)
    w.t[i] = (rc[i][0] * d[0] + rc[i][1] * d[1] + rc[i][2] * d[2]) * inverseScale;
  KernelState |= 1;
}

template <typename Set>
void EnsureMatrix(const CCamera& camera, const CFrame& meshFrame) {
  // With the bit set, both arguments are ignored and the stored matrix is used, as after
  // ClassifyBox. A moved frame therefore has no effect until KernelState is cleared.
  if (!(KernelState & 1)) BuildMatrix<Set>(camera.frame, meshFrame);
}

template <typename Set>
void Transform(const WorkBlock<Set>& w, const CVector& v, typename Set::Real p[3]) {
  using Real = typename Set::Real;
  for (int i = 0; i < 3; ++i)
    p[i] = w.m[i][0] * Real(v.x) + w.m[i][1] * Real(v.y) + w.m[i][2] * Real(v.z) + w.t[i];
}

// The window edges are slopes, so they are multiplied by z instead of dividing x and y by it. With
// windowRight 0.5 and z = 4, x = 2 lies on the right plane and gets 0x04 only in a set with
// kSideInclusive.
template <typename Set, typename Real>
uint8_t ClipCode(const CCamera& c, const Real p[3]) {
  const Real x = p[0], y = p[1], z = p[2];
  uint8_t code = 0;
  if (x < z * Real(c.windowLeft)) code |= 0x01;
  if (y < z * Real(c.windowTop)) code |= 0x02;
  if (Set::kSideInclusive ? x >= z * Real(c.windowRight) : x > z * Real(c.windowRight))
    code |= 0x04;
  if (Set::kSideInclusive ? y >= z * Real(c.windowBottom) : y > z * Real(c.windowBottom))
    code |= 0x08;
  if (z < Real(c.near)) code |= 0x10;
  if (Set::kFarInclusive ? z >= Real(c.far) : z > Real(c.far)) code |= 0x20;
  return code;
}

// Point a is a corner in camera space, so it is also the direction from the camera to the face,
// and a negative product means the normal points back. For an edge-on face, X87Set accepts any
// zero, while the sign-bit sets accept only negative zero.
template <typename Set, typename Real>
bool CameraFacing(const Real n[3], const Real a[3]) {
  const Real s = n[0] * a[0] + n[1] * a[1] + n[2] * a[2];
  if constexpr (Set::kSignBitCull) return std::signbit(s);
  return !(s > 0);
}

// The normal kinds' shared walk: writes every face normal and flag.
template <typename Set, bool kClip>
void CullNormalsWalk(const CVector4* pos, const CMesh& mesh, uint8_t* codes, uint8_t* flags,
                     CVector4* normals) {
  using Real = typename Set::Real;
  Environment<Set> env;
  const uint16_t* idx = mesh.indices.data();
  for (uint32_t f = 0; f < mesh.faceCount; ++f, idx += 3) {
    // The face counts as hidden until the test below passes, so the continue needs no write of its
    // own.
    flags[f] = 0x40;
    const CVector4 &A = pos[idx[0]], &B = pos[idx[1]], &C = pos[idx[2]];
    const Real a[3] = {A.x, A.y, A.z};
    const Real e1[3] = {Real(B.x) - a[0], Real(B.y) - a[1], Real(B.z) - a[2]};
    const Real e2[3] = {Real(C.x) - a[0], Real(C.y) - a[1], Real(C.z) - a[2]};
    // The cross product is left unnormalised; VertexNormals scales it to unit length when it needs
    // it.
    const Real n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                       e1[0] * e2[1] - e1[1] * e2[0]};
    CVector4& out = normals[f];
    // Stored before the facing test because VertexNormals also uses hidden faces that share a used
    // vertex.
    out.x = float(n[0]);
    out.y = float(n[1]);
    out.z = float(n[2]);
    // w only repeats z or y, or keeps its old value for X87Set. VertexNormals reads x, y and z, so
    // w carries nothing of its own.
    if constexpr (Set::kNormalFourth == 1) out.w = float(n[2]);
    if constexpr (Set::kNormalFourth == 2) out.w = float(n[1]);
    if (!CameraFacing<Set>(n, a)) continue;
    MarkFacingFace<kClip>(codes, idx, flags[f]);
  }
}

template <typename Set, bool kClip>
void CullPlanesWalk(const CVector& eye, const CMesh& mesh, uint8_t* codes, uint8_t* flags) {
  using Real = typename Set::Real;
  Environment<Set> env;
  const Real e[3] = {eye.x, eye.y, eye.z};
  const uint16_t* idx = mesh.indices.data();
  for (uint32_t f = 0; f < mesh.faceCount; ++f, idx += 3) {
    flags[f] = 0x40;
    const CPlane& plane = mesh.facePlanes[f];
    const Real ne =
        Real(plane.normal.x) * e[0] + Real(plane.normal.y) * e[1] + Real(plane.normal.z) * e[2];
    // The eye is in front when n . e reaches d: with d = 3, values of 3 and 4 pass and 2 is
    // hidden. The SSE block kernels differ here, as they hide the equal case.
    if (ne < Real(plane.d)) continue;
    MarkFacingFace<kClip>(codes, idx, flags[f]);
  }
}

}  // namespace

// Returns 0x40 for a box wholly beyond one plane, otherwise one bit per plane it crosses, so 0
// means wholly inside. Planes are tested one by one, so a box outside near an edge of the view
// volume may still get plane bits instead of 0x40.
template <typename Set>
uint8_t ClassifyBox(const CCamera& camera, CFrame& meshFrame, const CMesh& mesh) {
  using Real = typename Set::Real;
  Environment<Set> env;
  WorkBlock<Set>& w = Work<Set>();
  // When the box is current, meshFrame and mesh are not read and only the plane tests run again.
  if (!(KernelState & 2)) {
    BuildMatrix<Set>(camera.frame, meshFrame);
    const CVector c(mesh.centre.x, mesh.centre.y, mesh.centre.z);
    Transform<Set>(w, c, w.boxCentre);
    // Half axes are directions, so they are turned and scaled but t is not added.
    for (int a = 0; a < 3; ++a)
      for (int i = 0; i < 3; ++i)
        w.boxAxes[a][i] = w.m[i][0] * Real(mesh.halfAxes[a].x) +
                          w.m[i][1] * Real(mesh.halfAxes[a].y) +
                          w.m[i][2] * Real(mesh.halfAxes[a].z);
    KernelState |= 3;
  }
  const Real* c = w.boxCentre;
  // e is the box's reach along z from its centre, and d below is how far the centre lies outside
  // the plane. With near 1 and e = 1, centre z = 3 gives d = -2, inside; 1.5 gives -0.5, crossing;
  // -1 gives 2, rejected.
  const Real e =
      std::fabs(w.boxAxes[0][2]) + std::fabs(w.boxAxes[1][2]) + std::fabs(w.boxAxes[2][2]);
  uint8_t code = 0;
  Real d = Real(camera.near) - c[2];
  if (d > e) return 0x40;
  if (d > -e) code |= 0x10;
  d = c[2] - Real(camera.far);
  if (d > e) return 0x40;
  if (d > -e) code |= 0x20;
  // Left and right planes have x and z components, top and bottom y and z.
  struct Side {
    const CVector* n;
    int axis;
    uint8_t bit;
  };
  const Side sides[4] = {{&camera.leftNormal, 0, 0x01},
                         {&camera.rightNormal, 0, 0x04},
                         {&camera.topNormal, 1, 0x02},
                         {&camera.bottomNormal, 1, 0x08}};
  // The side planes pass through the camera's origin, so they need no constant term, and their
  // normals point outwards, so a positive d is outside.
  for (const Side& s : sides) {
    const Real na = s.axis == 0 ? Real(s.n->x) : Real(s.n->y);
    const Real nz = s.n->z;
    d = na * c[s.axis] + nz * c[2];
    Real r = 0;
    // Each half axis adds its reach along the normal. The absolute value is taken because the box
    // extends both ways along the axis.
    for (int a = 0; a < 3; ++a) r += std::fabs(na * w.boxAxes[a][s.axis] + nz * w.boxAxes[a][2]);
    if (d > r) return 0x40;
    // A box reaching exactly to the plane from outside crosses it, as at near and far.
    if (d > -r) code |= s.bit;
  }
  return code;
}

// Projects the box's eight corners and asks the pyramid about their screen rectangle at the
// nearest depth. ClassifyBox of the same set must have left the box in the work block. The callers
// take 0 as hidden; cases that cannot be decided here return 1.
template <typename Set>
int BoxOcclusion(const CCamera& camera, const CDepthPyramid& pyramid) {
  using Real = typename Set::Real;
  float x0, x1, y0, y1, maxW;
  {
    // The enclosing braces end the control word before the viewport comparisons and TestRect,
    // which run under the caller's.
    Environment<Set> env;
    const WorkBlock<Set>& w = Work<Set>();
    Real minX = 0, maxX = 0, minY = 0, maxY = 0, wMax = 0;
    for (int k = 0; k < 8; ++k) {
      Real p[3];
      for (int i = 0; i < 3; ++i) {
        p[i] = w.boxCentre[i];
        // Bit a of k picks the sign of half axis a: k = 5 is the centre plus axis 0, minus axis 1,
        // plus axis 2.
        for (int a = 0; a < 3; ++a) p[i] += (k >> a & 1) ? w.boxAxes[a][i] : -w.boxAxes[a][i];
      }
      // A corner before the near plane may have a tiny or negative depth, which would give a
      // meaningless rectangle, so the whole box counts as visible.
      if (Set::kNearStrict ? !(p[2] > Real(camera.near)) : p[2] < Real(camera.near)) return 1;
      const Real r = Set::Rcp(p[2]);
      const Real x = p[0] * r, y = p[1] * r;
      // The first corner seeds the extremes; otherwise the initial zeros would count as a corner.
      if (k == 0 || x < minX) minX = x;
      if (k == 0 || x > maxX) maxX = x;
      if (k == 0 || y < minY) minY = y;
      if (k == 0 || y > maxY) maxY = y;
      // The largest reciprocal belongs to the nearest corner: depths 2 and 4 give 0.5.
      if (k == 0 || r > wMax) wMax = r;
    }
    x0 = float(Real(camera.centreX) + Real(camera.focalX) * minX);
    x1 = float(Real(camera.centreX) + Real(camera.focalX) * maxX);
    y0 = float(Real(camera.centreY) + Real(camera.focalY) * minY);
    y1 = float(Real(camera.centreY) + Real(camera.focalY) * maxY);
    maxW = float(wMax);
  }
  if (x1 < float(camera.viewport[CCamera::kViewportLeft]) ||
      x0 > float(camera.viewport[CCamera::kViewportRight]))
    return 1;
  if (y1 < float(camera.viewport[CCamera::kViewportTop]) ||
      y0 > float(camera.viewport[CCamera::kViewportBottom]))
    return 1;
  return Set::TestRect(pyramid, x0, y0, x1, y1, maxW);
}

// Stores each vertex's camera-space position and clip code and combines the codes: a plane bit
// left in clipAnd means each vertex lies beyond that plane, and clipOr 0 means none needs
// clipping. Old codes are overwritten, used marks included.
template <typename Set>
ClipResult TransformClip(const CCamera& camera, CFrame& meshFrame, const CVector* vertices,
                         uint32_t count, CVector4* out, uint8_t* codes) {
  using Real = typename Set::Real;
  Environment<Set> env;
  EnsureMatrix<Set>(camera, meshFrame);
  const WorkBlock<Set>& w = Work<Set>();
  ClipResult r;
  for (uint32_t i = 0; i < count; ++i) {
    Real p[3];
    Transform<Set>(w, vertices[i], p);
    out[i].x = float(p[0]);
    out[i].y = float(p[1]);
    out[i].z = float(p[2]);
    if constexpr (Set::kPairs) out[i].w = 0.0f;  // the four-float store
    // Taken from p rather than from the stored floats, so X87Set classifies in double precision.
    const uint8_t code = ClipCode<Set>(camera, p);
    codes[i] = code;
    r.clipAnd &= code;
    r.clipOr |= code;
  }
  return r;
}

// Meant for meshes wholly inside the view volume: there is no near test, and z is inverted as it
// comes. Vertices without the used mark keep their old screen record.
template <typename Set>
void TransformProject(const CCamera& camera, CFrame& meshFrame, const CVector* vertices,
                      uint32_t count, const uint8_t* codes, CVector4* screen) {
  using Real = typename Set::Real;
  Environment<Set> env;
  EnsureMatrix<Set>(camera, meshFrame);
  const WorkBlock<Set>& w = Work<Set>();
  const Real fx = camera.focalX, fy = camera.focalY, cx = camera.centreX, cy = camera.centreY;
  const Real ds = camera.depthScale, dof = camera.depthOffset;
  for (uint32_t i = 0; i < count; ++i) {
    if (!(codes[i] & 0x80)) continue;
    const CVector& v = vertices[i];
    const Real z = w.m[2][0] * Real(v.x) + w.m[2][1] * Real(v.y) + w.m[2][2] * Real(v.z) + w.t[2];
    const Real r = Set::Rcp(z);
    // The focal length is multiplied into the matrix row, so after this sum only the factor r and
    // the centre remain to be applied.
    const Real x = (w.m[0][0] * fx) * Real(v.x) + (w.m[0][1] * fx) * Real(v.y) +
                   (w.m[0][2] * fx) * Real(v.z) + w.t[0] * fx;
    const Real y = (w.m[1][0] * fy) * Real(v.x) + (w.m[1][1] * fy) * Real(v.y) +
                   (w.m[1][2] * fy) * Real(v.z) + w.t[1] * fy;
    // Screen z is depthScale - depthOffset / z and w is 1 / z. With both constants 1, z = 1 gives
    // depth 0 and z = 4 gives 0.75, so depth grows with distance when the offset is positive.
    screen[i] = {float(x * r + cx), float(y * r + cy), float(ds - dof * r), float(r)};
  }
}

template <typename Set>
void CullPlanesClip(const CVector& eye, const CMesh& mesh, uint8_t* codes, uint8_t* flags) {
  CullPlanesWalk<Set, true>(eye, mesh, codes, flags);
}

template <typename Set>
void CullPlanes(const CVector& eye, const CMesh& mesh, uint8_t* codes, uint8_t* flags) {
  CullPlanesWalk<Set, false>(eye, mesh, codes, flags);
}

template <typename Set>
void CullNormalsClip(const CVector4* pos, const CMesh& mesh, uint8_t* codes, uint8_t* flags,
                     CVector4* normals) {
  CullNormalsWalk<Set, true>(pos, mesh, codes, flags, normals);
}

template <typename Set>
void CullNormals(const CVector4* pos, const CMesh& mesh, uint8_t* codes, uint8_t* flags,
                 CVector4* normals) {
  CullNormalsWalk<Set, false>(pos, mesh, codes, flags, normals);
}

template <typename Set>
void ProjectVertices(const CCamera& camera, const uint8_t* codes, const CVector4* pos,
                     CVector4* screen, uint32_t count) {
  using Real = typename Set::Real;
  Environment<Set> env;
  const Real fx = camera.focalX, fy = camera.focalY, cx = camera.centreX, cy = camera.centreY;
  const Real ds = camera.depthScale, dof = camera.depthOffset;
  // Used (0x80) and not before the near plane (0x10), where z could be zero or negative. A used
  // vertex beyond the right plane, 0x84, is still projected, while 0x90 is not.
  auto drawn = [&](uint32_t i) { return (codes[i] & 0x90) == 0x80; };
  auto project = [&](uint32_t i) {
    const Real r = Set::Rcp(Real(pos[i].z));
    if constexpr (Set::kPairs)
      screen[i] = {float((Real(pos[i].x) * r) * fx + cx), float((Real(pos[i].y) * r) * fy + cy),
                   float(ds - dof * r), float(r)};
    else
      screen[i] = {float((Real(pos[i].x) * fx) * r + cx), float((Real(pos[i].y) * fy) * r + cy),
                   float(ds - dof * r), float(r)};
  };
  if constexpr (Set::kPairs) {
    // Two at a time: with an odd count the last pair reads and writes the record after the last
    // vertex, which the pipeline's arrays hold room for.
    for (uint32_t i = 0; i < count; i += 2) {
      // One drawn vertex is enough for both to be projected, so its neighbour's screen record may
      // be written from a position before the near plane and must not be relied on.
      if (!drawn(i) && !drawn(i + 1)) continue;
      project(i);
      project(i + 1);
    }
  } else {
    for (uint32_t i = 0; i < count; ++i)
      if (drawn(i)) project(i);
  }
}

template <typename Set>
void VertexNormals(const uint8_t* flags, const CVector4* faceNormals, const CMesh& mesh,
                   const uint8_t* codes, CVector4* out) {
  Environment<Set> env;
  // As a float this pattern is a NaN, so w is only a marker and is tested by its bits below.
  const float touched = std::bit_cast<float>(0xFFFFFFFFu);
  const uint16_t* idx = mesh.indices.data();
  const uint16_t* slot = mesh.cornerNormalIndices.data();
  for (uint32_t f = 0; f < mesh.faceCount; ++f, idx += 3, slot += 3) {
    // A hidden face is left out only if none of its corners is used. Along an outline it still
    // contributes to the normals it shares with visible faces.
    if (flags[f] == 0x40 && !((codes[idx[0]] | codes[idx[1]] | codes[idx[2]]) & 0x80)) continue;
    const CVector4& n = faceNormals[f];
    // Each face normal is brought to about unit length before it is added, so a large triangle
    // does not outweigh a small one.
    const float k = Set::InvSqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    for (int c = 0; c < 3; ++c) {
      CVector4& s = out[slot[c]];
      // Corners that share a slot add up here, so the caller must have zeroed the slots.
      s.x += n.x * k;
      s.y += n.y * k;
      s.z += n.z * k;
      s.w = touched;
    }
  }
  for (uint32_t s = 0; s < mesh.renderNormalCount; ++s) {
    CVector4& v = out[s];
    // Slots that no face touched hold a zero vector, which has no direction to normalise.
    if (std::bit_cast<uint32_t>(v.w) == 0) continue;
    const float k = Set::InvSqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    v.x *= k;
    v.y *= k;
    v.z *= k;
  }
}

// The template bodies are only in this file, so other files can link only to the instances listed
// here. A new kernel or a changed signature must be entered here as well.
#define WENDRIK_KERNEL_SET(Set)                                                                   \
  template uint8_t ClassifyBox<Set>(const CCamera&, CFrame&, const CMesh&);                       \
  template int BoxOcclusion<Set>(const CCamera&, const CDepthPyramid&);                           \
  template ClipResult TransformClip<Set>(const CCamera&, CFrame&, const CVector*, uint32_t,       \
                                         CVector4*, uint8_t*);                                    \
  template void TransformProject<Set>(const CCamera&, CFrame&, const CVector*, uint32_t,          \
                                      const uint8_t*, CVector4*);                                 \
  template void CullPlanesClip<Set>(const CVector&, const CMesh&, uint8_t*, uint8_t*);            \
  template void CullPlanes<Set>(const CVector&, const CMesh&, uint8_t*, uint8_t*);                \
  template void CullNormalsClip<Set>(const CVector4*, const CMesh&, uint8_t*, uint8_t*,           \
                                     CVector4*);                                                  \
  template void CullNormals<Set>(const CVector4*, const CMesh&, uint8_t*, uint8_t*, CVector4*);   \
  template void ProjectVertices<Set>(const CCamera&, const uint8_t*, const CVector4*, CVector4*,  \
                                     uint32_t);                                                   \
  template void VertexNormals<Set>(const uint8_t*, const CVector4*, const CMesh&, const uint8_t*, \
                                   CVector4*);

WENDRIK_KERNEL_SET(X87Set)
WENDRIK_KERNEL_SET(Amd3DNowSet)
WENDRIK_KERNEL_SET(SseAosSet)
#undef WENDRIK_KERNEL_SET

}  // namespace kernels

// The SSE block set.
namespace kernels {

// SSE, four lanes: single precision toward zero, the rcpps estimate, strict plane tests.
struct SseSet {
  using Real = float;
  static constexpr bool kMxcsr = true;
  // A vertex exactly at the far distance is inside for the block kernels but gets 0x20 from
  // SseAosSet, so the two SSE sets can give different codes for one point.
  static constexpr bool kFarInclusive = false;
  static constexpr bool kSideInclusive = false;
  static constexpr bool kSignBitCull = true;
  static constexpr bool kNearStrict = true;
  static constexpr bool kPairs = false;
  static constexpr uint32_t kNormalFourth = 0;
  static Real Rcp(Real x) { return platform::RcpEstimateSse(x); }
  static float InvSqrt(float x) { return platform::RsqrtEstimateSse(x); }
  static int TestRect(const CDepthPyramid& p, float x0, float y0, float x1, float y1, float w) {
    return p.TestRect_SSE(x0, y0, x1, y1, w);
  }
};

namespace {

// Without this specialisation the general, empty Environment would be used and the block kernels
// would run under the caller's rounding.
template <>
struct Environment<SseSet> {
  platform::ScopedMxcsr guard;
};

// Eight lanes' comparison results as one code byte per lane, the plane's bit in each.
uint64_t Expand(unsigned mask, int bit) { return BitExpandTable[mask & 0xFF] << bit; }

bool AnyUsed(const uint8_t* codes) {
  return ((codes[0] | codes[1] | codes[2] | codes[3]) & 0x80) != 0;
}

}  // namespace

namespace twin {

// Reads the mesh's vertex blocks and writes blocks of twelve floats: four x, four y, four z. Each
// pass handles two blocks and produces eight clip codes together.
ClipResult TransformClip_SSE(const CCamera& camera, CFrame& meshFrame, const CMesh& mesh,
                             float* out, uint8_t* codes) {
  Environment<SseSet> env;
  EnsureMatrix<SseSet>(camera, meshFrame);
  const WorkBlock<SseSet>& w = Work<SseSet>();
  const float wl = camera.windowLeft, wr = camera.windowRight;
  const float wt = camera.windowTop, wb = camera.windowBottom;
  const float nearD = camera.near, farD = camera.far;
  uint64_t allAnd = ~uint64_t(0), allOr = 0;
  // Rounded up to whole passes: 9 vertices give 2 passes, 4 blocks and 16 codes, and the arrays
  // must have that room. Padding lanes enter the combined codes too, so their coordinates affect
  // the result.
  const uint32_t passes = (mesh.vertexCount + 7) / 8;
  for (uint32_t pass = 0; pass < passes; ++pass) {
    unsigned left = 0, right = 0, top = 0, bottom = 0, nearM = 0, farM = 0;
    for (int half = 0; half < 2; ++half) {
      const CVertexBlock& in = mesh.vertexBlocks[2 * pass + half];
      float* block = out + 12 * (2 * pass + half);
      for (int lane = 0; lane < 4; ++lane) {
        const float v[3] = {in.x[lane], in.y[lane], in.z[lane]};
        float p[3];
        for (int i = 0; i < 3; ++i)
          p[i] = w.m[i][0] * v[0] + w.m[i][1] * v[1] + w.m[i][2] * v[2] + w.t[i];
        block[lane] = p[0];
        block[4 + lane] = p[1];
        block[8 + lane] = p[2];
        const unsigned bit = 1u << (4 * half + lane);
        // Left, top and near from failed less-or-equal tests: an unordered value sets them.
        if (!(p[2] * wl <= p[0])) left |= bit;
        if (!(p[2] * wt <= p[1])) top |= bit;
        if (!(nearD <= p[2])) nearM |= bit;
        if (p[0] > p[2] * wr) right |= bit;
        if (p[1] > p[2] * wb) bottom |= bit;
        if (p[2] > farD) farM |= bit;
      }
    }
    // Each mask has one bit per lane and each plane its own bit within the byte. Lane 2 set in
    // both left and nearM gives byte 2 the value 0x11.
    const uint64_t eight = Expand(left, 0) | Expand(top, 1) | Expand(right, 2) | Expand(bottom, 3) |
                           Expand(nearM, 4) | Expand(farM, 5);
    // Byte k of the word becomes the code of vertex k, which relies on little-endian byte order.
    std::memcpy(codes + 8 * pass, &eight, 8);
    allAnd &= eight;
    allOr |= eight;
  }
  // The lanes of one pass fold into one byte.
  ClipResult r;
  // clipAnd keeps a plane bit only if it survived in each lane of each pass, while one lane is
  // enough for clipOr.
  for (int lane = 0; lane < 8; ++lane) {
    r.clipAnd &= uint8_t(allAnd >> (8 * lane));
    r.clipOr |= uint8_t(allOr >> (8 * lane));
  }
  return r;
}

// Projects each lane without looking at the codes, padding included, and leaves the results as
// sixteen floats per block: four x, four y, four depths, four reciprocals. SoaToAos4_SSE later
// turns the used blocks into records.
void TransformProject_SSE(const CCamera& camera, CFrame& meshFrame, const CMesh& mesh,
                          float* screen) {
  Environment<SseSet> env;
  EnsureMatrix<SseSet>(camera, meshFrame);
  const WorkBlock<SseSet>& w = Work<SseSet>();
  const float fx = camera.focalX, fy = camera.focalY, cx = camera.centreX, cy = camera.centreY;
  const float ds = camera.depthScale, dof = camera.depthOffset;
  const uint32_t blocks = 2 * ((mesh.vertexCount + 7) / 8);
  for (uint32_t b = 0; b < blocks; ++b) {
    const CVertexBlock& in = mesh.vertexBlocks[b];
    float* block = screen + 16 * b;
    for (int lane = 0; lane < 4; ++lane) {
      const float v[3] = {in.x[lane], in.y[lane], in.z[lane]};
      const float z = w.m[2][0] * v[0] + w.m[2][1] * v[1] + w.m[2][2] * v[2] + w.t[2];
      const float r = SseSet::Rcp(z);
      const float x =
          (w.m[0][0] * fx) * v[0] + (w.m[0][1] * fx) * v[1] + (w.m[0][2] * fx) * v[2] + w.t[0] * fx;
      const float y =
          (w.m[1][0] * fy) * v[0] + (w.m[1][1] * fy) * v[1] + (w.m[1][2] * fy) * v[2] + w.t[1] * fy;
      block[lane] = x * r + cx;
      block[4 + lane] = y * r + cy;
      block[8 + lane] = ds - dof * r;
      block[12 + lane] = r;
    }
  }
}

namespace {

// Four faces' visibility: a face is visible only when d < n . e (n . e = d is hidden).
unsigned VisibleLanes(const CPlaneBlock& b, const float e[3]) {
  unsigned mask = 0;
  for (int lane = 0; lane < 4; ++lane) {
    const float ne = b.x[lane] * e[0] + b.y[lane] * e[1] + b.z[lane] * e[2];
    // An unordered comparison is false, so a lane holding a NaN counts as hidden.
    if (b.d[lane] < ne) mask |= 1u << lane;
  }
  return mask;
}

}  // namespace

// Takes no block count: the plane blocks must end with a block whose first x is the end marker, or
// the loop runs on.
void CullPlanesClip_SSE(const CVector& eye, const CMesh& mesh, uint8_t* codes, uint8_t* flags) {
  Environment<SseSet> env;
  const float e[3] = {eye.x, eye.y, eye.z};
  for (uint32_t b = 0;; ++b) {
    const CPlaneBlock& block = mesh.planeBlocks[b];
    if (IsMeshEndMarker(block.x[0])) break;
    // Four flags are written at once, so the flag array needs room for the face count rounded up
    // to a multiple of four.
    std::memset(flags + 4 * b, 0x40, 4);
    const unsigned visible = twin::VisibleLanes(block, e);
    for (int lane = 0; lane < 4; ++lane) {
      if (!(visible >> lane & 1)) continue;
      const uint32_t f = 4 * b + lane;
      MarkFacingFace<true>(codes, &mesh.indices[3 * f], flags[f]);
    }
  }
}

// For meshes that need no clipping. It stops after planeBlocks blocks and does not look at the end
// marker.
void CullPlanes_SSE(const CVector& eye, const CMesh& mesh, uint32_t planeBlocks, uint8_t* codes,
                    uint8_t* flags) {
  Environment<SseSet> env;
  const float e[3] = {eye.x, eye.y, eye.z};
  for (uint32_t b = 0; b < planeBlocks; ++b) {
    const unsigned visible = VisibleLanes(mesh.planeBlocks[b], e);
    // Visible lanes 0, hidden 0x40, four bytes at once.
    const uint32_t four = uint32_t(BitExpandTable[~visible & 0xF]) * 0x40u;
    // With only lane 0 visible the inverted mask is 1110 in binary and the word is 0x40404000, so
    // the first face's byte is 0 and the other three are hidden.
    std::memcpy(flags + 4 * b, &four, 4);
    for (int lane = 0; lane < 4; ++lane) {
      if (!(visible >> lane & 1)) continue;
      const uint16_t* idx = &mesh.indices[3 * (4 * b + lane)];
      // Assigned rather than combined, so earlier plane bits are dropped; that fits only a mesh
      // without clipping.
      codes[idx[0]] = codes[idx[1]] = codes[idx[2]] = 0x80;
    }
  }
}

void ProjectVertices_SSE(const CCamera& camera, const uint8_t* codes, const float* cameraBlocks,
                         float* screen, uint32_t blocks) {
  Environment<SseSet> env;
  const float fx = camera.focalX, fy = camera.focalY, cx = camera.centreX, cy = camera.centreY;
  const float ds = camera.depthScale, dof = camera.depthOffset;
  for (uint32_t b = 0; b < blocks; ++b) {
    // One used vertex brings in its whole block. The other lanes are projected too, even those
    // before the near plane, and their results mean nothing.
    if (!AnyUsed(codes + 4 * b)) continue;
    const float* in = cameraBlocks + 12 * b;
    float* out = screen + 16 * b;
    for (int lane = 0; lane < 4; ++lane) {
      const float r = SseSet::Rcp(in[8 + lane]);
      out[lane] = (in[lane] * fx) * r + cx;
      out[4 + lane] = (in[4 + lane] * fy) * r + cy;
      out[8 + lane] = ds - dof * r;
      out[12 + lane] = r;
    }
  }
}

}  // namespace twin

namespace twin {

void SoaToAos3_SSE(float* blocks, const uint8_t* codes, uint32_t count) {
  // Each block grows from 12 to 16 floats in place, so the last one moves first. Going forwards,
  // block 1 would be written to floats 16 to 31 and destroy block 2's source, which starts at 24.
  for (uint32_t b = count; b-- > 0;) {
    if (!AnyUsed(codes + 4 * b)) continue;
    float in[12];
    std::memcpy(in, blocks + 12 * b, sizeof in);
    float* out = blocks + 16 * b;
    for (int lane = 0; lane < 4; ++lane) {
      out[4 * lane] = in[lane];
      out[4 * lane + 1] = in[4 + lane];
      out[4 * lane + 2] = in[8 + lane];
      out[4 * lane + 3] = 0.0f;
    }
  }
}

// Turns each used block from four x, four y and so on into four x, y, z, w records. The size stays
// the same, so blocks do not overlap, but the copy is needed because a block is rewritten over its
// own source.
void SoaToAos4_SSE(float* blocks, const uint8_t* codes, uint32_t count) {
  for (uint32_t b = count; b-- > 0;) {
    if (!AnyUsed(codes + 4 * b)) continue;
    float in[16];
    std::memcpy(in, blocks + 16 * b, sizeof in);
    float* out = blocks + 16 * b;
    for (int lane = 0; lane < 4; ++lane)
      for (int k = 0; k < 4; ++k) out[4 * lane + k] = in[4 * k + lane];
  }
}

}  // namespace twin

namespace {

// Copies out the matrix the set's kernels would use, building it first if KernelState calls for
// it. The bit then stays set, so later kernels reuse that matrix.
template <typename Set>
void MatrixOf(const CCamera& camera, CFrame& meshFrame, float m[3][3], float t[3]) {
  Environment<Set> env;
  EnsureMatrix<Set>(camera, meshFrame);
  const WorkBlock<Set>& w = Work<Set>();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = w.m[i][j];
    t[i] = w.t[i];
  }
}

}  // namespace

void SseMatrix(const CCamera& camera, CFrame& meshFrame, float m[3][3], float t[3]) {
  MatrixOf<SseSet>(camera, meshFrame, m, t);
}

// Shares the matrix bit with SseMatrix but reads another work block, so KernelState must be
// cleared between the two calls for both to describe the same frames.
void SseAosMatrix(const CCamera& camera, CFrame& meshFrame, float m[3][3], float t[3]) {
  MatrixOf<SseAosSet>(camera, meshFrame, m, t);
}

// The block set shares only these two templates with the drivers; its vertex, cull and projection
// kernels are separate functions.
template uint8_t ClassifyBox<SseSet>(const CCamera&, CFrame&, const CMesh&);
template int BoxOcclusion<SseSet>(const CCamera&, const CDepthPyramid&);

}  // namespace kernels
