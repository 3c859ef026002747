// Hulls by incremental Delaunay tetrahedralisation (Bowyer-Watson) in doubles: the hull faces are
// the tetrahedra left with exactly one of the four auxiliary corners.
#include "geometry3d/Hull.h"

#include <algorithm>
#include <cmath>

#include "platform/Random.h"

namespace {

// Doubles are needed because the jitter is only 0.00001 of the largest range, while the auxiliary
// corners lie up to 80 ranges away; in single precision the two would be of about the same size as
// the rounding error.
struct Point3 {
  double x, y, z;
};

// Corners keep a fixed order: auxiliary corners first, then point numbers, each group increasing.
// Dropping one corner or appending the newest point preserves it, and both the face matching and
// the final hull test rely on it.
struct Tetrahedron {
  int32_t corner[4];  // corner[0] == -1: free slot
  Point3 centre;
  double radius2;
};

using Face = std::array<int32_t, 3>;
constexpr size_t kMaxCavityFaces = 451;

// The circumsphere through a, b, c and p: 2(a - p).m = |a|^2 - |p|^2 and so on, by Cramer's rule.
void Circumsphere(const Point3& a, const Point3& b, const Point3& c, const Point3& p,
                  Tetrahedron& t) {
  auto sq = [](const Point3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; };
  const double pp = sq(p);
  const double r0[3] = {2 * (a.x - p.x), 2 * (a.y - p.y), 2 * (a.z - p.z)};
  const double r1[3] = {2 * (b.x - p.x), 2 * (b.y - p.y), 2 * (b.z - p.z)};
  const double r2[3] = {2 * (c.x - p.x), 2 * (c.y - p.y), 2 * (c.z - p.z)};
  const double k[3] = {sq(a) - pp, sq(b) - pp, sq(c) - pp};
  auto det = [](const double* u, const double* v, const double* w) {
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
           u[2] * (v[0] * w[1] - v[1] * w[0]);
  };
  // Every centre coordinate is divided by D, which is zero when the four points lie in one plane;
  // the jitter applied beforehand is there to separate such points.
  const double D = det(r0, r1, r2);
  const double cx[3][3] = {{k[0], r0[1], r0[2]}, {k[1], r1[1], r1[2]}, {k[2], r2[1], r2[2]}};
  const double cy[3][3] = {{r0[0], k[0], r0[2]}, {r1[0], k[1], r1[2]}, {r2[0], k[2], r2[2]}};
  const double cz[3][3] = {{r0[0], r0[1], k[0]}, {r1[0], r1[1], k[1]}, {r2[0], r2[1], k[2]}};
  t.centre = {det(cx[0], cx[1], cx[2]) / D, det(cy[0], cy[1], cy[2]) / D,
              det(cz[0], cz[1], cz[2]) / D};
  const double dx = p.x - t.centre.x, dy = p.y - t.centre.y, dz = p.z - t.centre.z;
  t.radius2 = dx * dx + dy * dy + dz * dz;
}

}  // namespace

// Each point removes all tetrahedra whose circumsphere holds it, then is joined to every face of
// the hole. Only the working copies are jittered, so the returned numbers index the caller's
// points.
std::vector<std::array<uint32_t, 3>> ComputeHullTriangles(std::span<const CVector> points) {
  std::vector<std::array<uint32_t, 3>> result;
  const size_t n = points.size();
  if (n == 0) return result;
  std::vector<Point3> p(n + 4);
  Point3 lo{points[0].x, points[0].y, points[0].z}, hi = lo;
  for (size_t i = 0; i < n; ++i) {
    p[i] = {points[i].x, points[i].y, points[i].z};
    lo = {std::min(lo.x, p[i].x), std::min(lo.y, p[i].y), std::min(lo.z, p[i].z)};
    hi = {std::max(hi.x, p[i].x), std::max(hi.y, p[i].y), std::max(hi.z, p[i].z)};
  }
  const Point3 range{hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
  const double e = 0.00001 * std::max({range.x, range.y, range.z});
  // The fixed seed and the x, y, z order of the draws make the same input produce the same jitter,
  // and so the same triangles.
  platform::Srand(367);
  // For Rand() values from 0 to 32767 the offset runs from 0.5e down to -0.5e.
  auto jitter = [e] { return (0.5 - platform::Rand() * (1.0 / 32767)) * e; };
  for (size_t i = 0; i < n; ++i) {
    p[i].x += jitter();
    p[i].y += jitter();
    p[i].z += jitter();
  }
  // In units of the range the points fill 0..1 on each axis, and the slanted face of this
  // tetrahedron is x + y + z = 60. The farthest box corner (1, 1, 1) sums to 3, so the points lie
  // well inside.
  const double corners[4][3] = {{80, -10, -10}, {-10, 80, -10}, {-10, -10, 80}, {-10, -10, -10}};
  for (int j = 0; j < 4; ++j)
    p[n + j] = {lo.x + range.x * corners[j][0], lo.y + range.y * corners[j][1],
                lo.z + range.z * corners[j][2]};

  // The store starts at 6n + 36 slots and grows when an insertion needs more: free slots are
  // taken from the top of a stack that starts 1, 2, ..., capacity - 1 with slot 1 on top; new
  // slots come after the old ones.
  std::vector<Tetrahedron> slots(6 * n + 36);
  for (Tetrahedron& t : slots) t.corner[0] = -1;
  std::vector<int32_t> freeSlots;
  for (size_t s = slots.size() - 1; s >= 1; --s) freeSlots.push_back(int32_t(s));
  const int32_t aux = int32_t(n);
  // The huge squared radius makes the first point fall inside this tetrahedron without computing
  // its sphere. That point frees slot 0 and fills slots 0 to 3 with four new tetrahedra, so used
  // becomes 4.
  slots[0] = {{aux, aux + 1, aux + 2, aux + 3}, {0, 0, 0}, 3.4028234663852886e38};
  size_t used = 1;  // slots ever handed out, an upper bound of the live ones

  std::vector<Face> cavity;
  cavity.reserve(kMaxCavityFaces);
  for (size_t k = 0; k < n; ++k) {
    const Point3& q = p[k];
    cavity.clear();
    for (size_t s = 0; s < used; ++s) {
      Tetrahedron& t = slots[s];
      if (t.corner[0] < 0) continue;
      // Inside or on the sphere: the squared radius minus the squared differences stays >= 0.
      double rest = t.radius2;
      rest -= (q.x - t.centre.x) * (q.x - t.centre.x);
      rest -= (q.y - t.centre.y) * (q.y - t.centre.y);
      rest -= (q.z - t.centre.z) * (q.z - t.centre.z);
      if (rest < 0) continue;
      const int32_t c[4] = {t.corner[0], t.corner[1], t.corner[2], t.corner[3]};
      t.corner[0] = -1;
      // The freed slot goes on top of the stack, so the insertion below reuses it first. Nothing
      // is written to it before the scan ends, since new tetrahedra are built only after the
      // cavity is complete.
      freeSlots.push_back(int32_t(s));
      for (int drop = 0; drop < 4; ++drop) {
        Face face;
        for (int i = 0, j = 0; i < 4; ++i)
          if (i != drop) face[size_t(j++)] = c[i];
        // A face met twice lies between two removed tetrahedra and is cancelled, leaving only the
        // boundary of the cavity. Plain array equality is enough because shared corners appear in
        // the same order in both.
        auto found = std::find(cavity.begin(), cavity.end(), face);
        if (found != cavity.end()) {
          *found = cavity.back();
          cavity.pop_back();
        } else {
          // Giving up here discards the whole hull, not just this point; callers see an empty
          // list.
          if (cavity.size() == kMaxCavityFaces) return {};
          cavity.push_back(face);
        }
      }
    }
    for (const Face& face : cavity) {
      if (freeSlots.empty()) {
        const size_t old = slots.size();
        // Growing may move the store, so the reference to the new tetrahedron is taken only after
        // this block. The new slots arrive zeroed and must be marked free, or the scan would take
        // corner 0 for a live one.
        slots.resize(old * 2);
        for (size_t s = slots.size() - 1; s >= old; --s) {
          slots[s].corner[0] = -1;
          freeSlots.push_back(int32_t(s));
        }
      }
      const int32_t s = freeSlots.back();
      freeSlots.pop_back();
      used = std::max(used, size_t(s) + 1);
      Tetrahedron& t = slots[size_t(s)];
      t.corner[0] = face[0];
      t.corner[1] = face[1];
      t.corner[2] = face[2];
      // The newest point has the highest number so far, so putting it last keeps the corners in
      // order.
      t.corner[3] = int32_t(k);
      Circumsphere(p[size_t(face[0])], p[size_t(face[1])], p[size_t(face[2])], q, t);
    }
  }
  for (size_t s = 0; s < used; ++s) {
    const Tetrahedron& t = slots[s];
    // With auxiliary corners sorted first, an auxiliary corner 0 followed by a real corner 1 means
    // exactly one auxiliary corner; the other three form the hull face.
    if (t.corner[0] >= aux && t.corner[1] >= 0 && t.corner[1] < aux)
      result.push_back({uint32_t(t.corner[1]), uint32_t(t.corner[2]), uint32_t(t.corner[3])});
  }
  return result;
}

// Each rotation zeroes one off-diagonal element until all three are zero or 50 sweeps have run.
// Only the upper triangle of the working copy is used, and the eigenvalues come out unsorted.
CEigenSystem ComputeEigenVectors(const float matrix[9]) {
  float a[3][3];
  for (int i = 0; i < 9; ++i) a[i / 3][i % 3] = matrix[i];
  float v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  float d[3] = {a[0][0], a[1][1], a[2][2]};
  // b holds the diagonal as of the last sweep and z the changes since; rebuilding d from their sum
  // after each sweep limits the rounding error gathered by many small updates.
  float b[3] = {d[0], d[1], d[2]};
  float z[3] = {0, 0, 0};
  // The sums below must round to single precision, so they go through a volatile store.
  auto same = [](float x, float g) {
    volatile float sum = std::fabs(x) + g;
    return sum == std::fabs(x);
  };
  auto rotate = [](float& g, float& h, float s, float tau) {
    const float g0 = g, h0 = h;
    g = g0 - s * (h0 + g0 * tau);
    h = h0 + s * (g0 - h0 * tau);
  };
  for (int sweep = 1; sweep <= 50; ++sweep) {
    const float sm = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
    if (sm == 0.0f) break;
    // The first three sweeps skip elements at or below 0.2/9 of the off-diagonal sum, spending
    // rotations on the large ones first.
    const float threshold = sweep < 4 ? sm * 0.022222223f : 0.0f;
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (auto [pi, qi] : pairs) {
      const int p = pi, q = qi, r = 3 - p - q;
      const float g = 100.0f * std::fabs(a[p][q]);
      if (sweep > 4 && same(d[p], g) && same(d[q], g)) {
        a[p][q] = 0.0f;
      } else if (std::fabs(a[p][q]) > threshold) {
        float h = d[q] - d[p];
        float t;
        // When h dwarfs the element, t is simply their ratio, which avoids squaring a huge theta.
        // A zero h never gets here, because g is then positive and the sum differs.
        if (same(h, g)) {
          t = a[p][q] / h;
        } else {
          const float theta = 0.5f * h / a[p][q];
          t = 1.0f / (std::fabs(theta) + std::sqrt(theta * theta + 1.0f));
          if (theta < 0.0f) t = -t;
        }
        const float c = 1.0f / std::sqrt(t * t + 1.0f);
        const float s = t * c;
        const float tau = s / (1.0f + c);
        // For diagonal 2, 2 and element 1, h is 0, so theta is 0 and t is 1; the diagonal becomes
        // 1 and 3, the eigenvalues of that block.
        h = t * a[p][q];
        z[p] -= h;
        z[q] += h;
        d[p] -= h;
        d[q] += h;
        a[p][q] = 0.0f;
        // The off-diagonal elements joining r to p and to q (kept in the upper triangle).
        float& rp = r < p ? a[r][p] : a[p][r];
        float& rq = r < q ? a[r][q] : a[q][r];
        rotate(rp, rq, s, tau);
        for (auto& row : v) rotate(row[p], row[q], s, tau);
      }
    }
    for (int i = 0; i < 3; ++i) {
      b[i] += z[i];
      d[i] = b[i];
      z[i] = 0.0f;
    }
  }
  CEigenSystem result;
  for (int i = 0; i < 3; ++i) {
    result.values[i] = d[i];
    result.vectors[i] = CVector{v[i][0], v[i][1], v[i][2]};
  }
  return result;
}

// The axes come from the area-weighted covariance of the hull surface rather than of the points,
// so clusters of points do not skew them. The extents are then measured over all the original
// points.
COrientedBox ComputeOrientedBox(std::span<const CVector> points) {
  COrientedBox box;
  const auto triangles = ComputeHullTriangles(points);
  CVector axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (!triangles.empty()) {
    float area = 0.0f;
    CVector weighted{0, 0, 0};
    for (const auto& tri : triangles) {
      const CVector &p = points[tri[0]], &q = points[tri[1]], &r = points[tri[2]];
      const CVector cross = CrossProduct(p - q, p - r);
      const float ai = 0.5f * std::sqrt(cross.SquaredLength());
      area += ai;
      weighted += (p + q + r) * 0.33333334f * ai;
    }
    // Hull triangles can have no area when measured on the unjittered points; the unit axes then
    // stay, and the division by area is avoided.
    if (area > 0.0f) {
      const CVector mu = weighted * (1.0f / area);
      float c[9] = {};
      for (const auto& tri : triangles) {
        const CVector &p = points[tri[0]], &q = points[tri[1]], &r = points[tri[2]];
        const CVector cross = CrossProduct(p - q, p - r);
        const float ai = 0.5f * std::sqrt(cross.SquaredLength());
        const CVector ci = (p + q + r) * 0.33333334f;
        const float cc[3] = {ci.x, ci.y, ci.z}, pp[3] = {p.x, p.y, p.z}, qq[3] = {q.x, q.y, q.z},
                    rr[3] = {r.x, r.y, r.z};
        // This is the exact second moment of a triangle, area / 12 times the bracket. With corner
        // x values 0, 0 and 3 the centroid is 1, giving (9 + 9) / 12 = 1.5 times the area.
        for (int j = 0; j < 3; ++j)
          for (int k = 0; k < 3; ++k)
            c[j * 3 + k] += ai * 0.083333336f *
                            (9.0f * cc[j] * cc[k] + pp[j] * pp[k] + qq[j] * qq[k] + rr[j] * rr[k]);
      }
      const float m[3] = {mu.x, mu.y, mu.z};
      // Moves the moment from the origin to the centroid. It stays multiplied by the area, which
      // scales the eigenvalues but leaves the axes unchanged.
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) c[j * 3 + k] -= area * m[j] * m[k];
      const CEigenSystem e = ComputeEigenVectors(c);
      for (int k = 0; k < 3; ++k) {
        const CVector column{e.vectors[0].x, e.vectors[1].x, e.vectors[2].x};
        const CVector col = k == 0   ? column
                            : k == 1 ? CVector{e.vectors[0].y, e.vectors[1].y, e.vectors[2].y}
                                     : CVector{e.vectors[0].z, e.vectors[1].z, e.vectors[2].z};
        const float length = std::sqrt(col.SquaredLength());
        if (length > 0.0f) axes[k] = col * (1.0f / length);
      }
    }
  }
  float lo[3], hi[3], half[3];
  CVector centre{0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    lo[k] = 3.4028235e38f;
    hi[k] = -3.4028235e38f;
    for (const CVector& point : points) {
      const float s = DotProduct(point, axes[k]);
      lo[k] = std::min(lo[k], s);
      hi[k] = std::max(hi[k], s);
    }
    // Without points the bounds would still be the inverted start values; zeroing them gives an
    // empty box at the origin.
    if (points.empty()) lo[k] = hi[k] = 0.0f;
    // Projections from -1 to 3 put the centre at 1 along this axis with a half extent of 2.
    centre += axes[k] * ((lo[k] + hi[k]) * 0.5f);
    half[k] = (hi[k] - lo[k]) * 0.5f;
  }
  box.Set(centre, axes[0], axes[1], axes[2], half[0], half[1], half[2]);
  return box;
}

CPolytope::CPolytope(std::span<const CVector> points) {
  if (points.empty()) return;
  CVector centroid{0, 0, 0};
  for (const CVector& p : points) centroid += p;
  centroid = centroid * (1.0f / float(points.size()));
  for (const auto& tri : ComputeHullTriangles(points)) {
    const CVector& p0 = points[tri[0]];
    CVector n = CrossProduct(points[tri[1]] - p0, points[tri[2]] - p0);
    // Hull triangles carry no orientation, so the normal is turned toward the mean of the points,
    // which lies within the hull. Contains depends on this inward direction.
    if (DotProduct(centroid - p0, n) < 0.0f) n = -n;
    const float length = std::sqrt(n.SquaredLength());
    if (length <= 0.000001f) continue;
    n = n * (1.0f / length);
    const float d = DotProduct(n, p0);
    // Coplanar triangles, such as the two halves of a cube face, should yield one plane. Normals
    // may differ by about 0.03 in length of difference, and d by 0.001 in absolute units.
    const bool same = std::any_of(m_planes.begin(), m_planes.end(), [&](const CPlane& plane) {
      return (plane.normal - n).SquaredLength() < 0.001f && std::fabs(plane.d - d) < 0.001f;
    });
    if (!same) m_planes.emplace_back(n, d);
  }
}

// A point exactly on a plane counts as inside.
bool CPolytope::Contains(const CVector& p) const {
  for (const CPlane& plane : m_planes)
    if (DotProduct(plane.normal, p) - plane.d < 0.0f) return false;
  return true;
}
