/*
 * Renders a scene from one of its cameras into a colour and a depth buffer, computes which points
 * of a floor a lamp reaches, and turns pictures and depth into files and back. Bake and BakeShade
 * share one walk over the shown meshes, placed by a FrameTree: the first projects and fills their
 * triangles, the second tests lines to the lamp against them. Rendered depth is 1/z, so larger is
 * nearer and 0 means nothing was drawn. MakeFiles, PackGiven and DumpFiles work on file images in
 * memory and write nothing to disk.
 */
#include "bgbake/BgBake.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "geometry3d/DbFile.h"
#include "geometry3d/Frame.h"
#include "geometry3d/Quaternion.h"
#include "image/Tgp.h"
#include "lzpack/TgpWrite.h"
#include "tgawrite/TgaWrite.h"
#include "zbf3/Zbf3Tool.h"

namespace bgbake {

namespace {

// The limit also keeps both sides within the 16-bit width and height of the TGA written by Tga24.
constexpr uint32_t kMaxSide = 4096;
// Faces whose material is missing.
constexpr uint32_t kDefaultColour = 0xC0C0C0;

// True when count digits start at from. More text may follow, so "T123" passes a test for two
// digits at 1.
bool Digits(const std::string& s, size_t from, size_t count) {
  if (s.size() < from + count) return false;
  for (size_t i = from; i < from + count; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// One vertex of a face in view space.
struct ViewPoint {
  double x, y, z;
};

// A point on the screen with its reciprocal depth.
struct ScreenPoint {
  double x, y, w;
};

class Rasterizer {
 public:
  // The background needs its size and both buffers before this: the centre is computed here, and
  // Fill indexes the buffers by that size. nearPlane must be above 0, since the projection divides
  // by z.
  Rasterizer(Background& out, double focalX, double focalY, double nearPlane)
      : m_out(out), m_fx(focalX), m_fy(focalY), m_near(nearPlane) {
    m_cx = out.width * 0.5;
    m_cy = out.height * 0.5;
  }

  void Triangle(const ViewPoint& a, const ViewPoint& b, const ViewPoint& c, uint32_t colour) {
    // Lit by one light at the camera: the face's turn away from the line of sight darkens it.
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    // The cross product of two edges gives the face's normal. Its length is divided out further
    // down, so the size of the face does not affect the light.
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    // The middle of the face, seen from the eye at the origin, serves as the line of sight for the
    // whole face, which therefore gets one flat colour.
    const double mx = (a.x + b.x + c.x) / 3, my = (a.y + b.y + c.y) / 3, mz = (a.z + b.z + c.z) / 3;
    const double nl = std::sqrt(nx * nx + ny * ny + nz * nz);
    const double ml = std::sqrt(mx * mx + my * my + mz * mz);
    // Written as a negation so that NaN is rejected too.
    if (!(nl > 0.0) || !std::isfinite(nl)) return;  // a degenerate face covers nothing
    // The absolute value lights both sides of a face alike; no face is dropped for its winding.
    // Seen head-on the light is 1, edge-on 0.25. A face centred on the eye has no line of sight
    // and gets full light.
    const double cosine = ml > 0.0 ? std::fabs(nx * mx + ny * my + nz * mz) / (nl * ml) : 1.0;
    const double light = 0.25 + 0.75 * cosine;
    auto channel = [&](int shift) {
      // A channel of 0xC0 (192) on an edge-on face becomes 48.
      return uint32_t(std::lround(double((colour >> shift) & 0xFF) * light)) << shift;
    };
    const uint32_t lit = channel(16) | channel(8) | channel(0);

    // Clipped to the near plane: what lies nearer is not part of the background.
    std::vector<ViewPoint> poly{a, b, c}, clipped;
    // Goes round the edges, keeping corners at or beyond the plane and adding a point where an
    // edge crosses it. One corner too near leaves four points, two leave three, and three leave
    // none.
    for (size_t i = 0; i < poly.size(); ++i) {
      const ViewPoint& p = poly[i];
      const ViewPoint& q = poly[(i + 1) % poly.size()];
      const bool pin = p.z >= m_near, qin = q.z >= m_near;
      if (pin) clipped.push_back(p);
      if (pin != qin) {
        // The ends lie on different sides, so the divisor is not zero. With the plane at 1 and
        // depths 0.5 and 2.5, t is 0.25.
        const double t = (m_near - p.z) / (q.z - p.z);
        // z is set to the plane itself and not interpolated, so rounding cannot bring it nearer.
        clipped.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), m_near});
      }
    }
    if (clipped.size() < 3) return;
    std::vector<ScreenPoint> screen;
    // Every z is at least the near plane by now, so the division is sound. Neither axis is
    // flipped: positive y in view space goes down the screen.
    for (const ViewPoint& p : clipped)
      screen.push_back({m_cx + p.x * m_fx / p.z, m_cy + p.y * m_fy / p.z, 1.0 / p.z});
    // A clipped triangle is convex, so a fan from its first corner covers it: four corners give
    // 0-1-2 and 0-2-3.
    for (size_t i = 1; i + 1 < screen.size(); ++i) Fill(screen[0], screen[i], screen[i + 1], lit);
  }

 private:
  // Pixels whose centre lies in the triangle; 1/z is affine on the screen.
  void Fill(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c, uint32_t colour) {
    // Twice the signed area. The weights below are divided by it with its sign, so both windings
    // give positive weights inside.
    const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (!(std::fabs(area) > 1e-12)) return;
    const double w = m_out.width, h = m_out.height;
    // Pixel x has its centre at x + 0.5, hence the half taken off. The range may be a pixel too
    // wide, which the weight test corrects. Clamping is done on doubles, because converting a
    // negative or huge value to uint32_t is undefined.
    const double minX = std::max(0.0, std::floor(std::min({a.x, b.x, c.x}) - 0.5));
    const double maxX = std::min(w - 1, std::ceil(std::max({a.x, b.x, c.x}) - 0.5));
    const double minY = std::max(0.0, std::floor(std::min({a.y, b.y, c.y}) - 0.5));
    const double maxY = std::min(h - 1, std::ceil(std::max({a.y, b.y, c.y}) - 0.5));
    // A triangle wholly off the screen gives an empty range, for example minX 0 and maxX -5, and
    // must stop here before the conversion to unsigned.
    if (!(minX <= maxX) || !(minY <= maxY)) return;
    for (uint32_t y = uint32_t(minY); y <= uint32_t(maxY); ++y) {
      const double py = y + 0.5;
      for (uint32_t x = uint32_t(minX); x <= uint32_t(maxX); ++x) {
        const double px = x + 0.5;
        // Each weight is the share of the corner it belongs to, 1 at that corner and 0 on the
        // opposite edge. Pixels exactly on an edge count as inside, so neighbouring triangles
        // leave no gap there.
        double l0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
        double l1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
        double l2 = 1.0 - l0 - l1;
        if (l0 < 0 || l1 < 0 || l2 < 0) continue;
        // Halfway on the screen between depths 2 and 4 this gives 0.375, the mean of 0.5 and 0.25;
        // interpolating z itself would be wrong in perspective.
        const float depth = float(l0 * a.w + l1 * b.w + l2 * c.w);
        const size_t at = size_t(y) * m_out.width + x;
        // The buffer starts at 0, so the first surface always wins over the empty background. At
        // equal depth the one drawn first stays.
        if (depth > m_out.depth[at]) {
          m_out.depth[at] = depth;
          m_out.colours[at] = colour;
        }
      }
    }
  }

  Background& m_out;
  double m_fx, m_fy, m_cx = 0, m_cy = 0, m_near;
};

// The frames of the database as engine frames, parents before children; a parent that is
// missing or would close a cycle leaves the frame under the root.
class FrameTree {
 public:
  explicit FrameTree(const CDbFile& db) : m_db(db) {
    for (const auto& [name, record] : db.frames) Make(name);
  }
  ~FrameTree() {
    // Children first, so no frame outlives the parent it points to.
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) m_frames.erase(*it);
  }
  // Throws for a name that is not in the database; the callers here take their names from
  // db.frames.
  CFrame& operator[](const std::string& name) { return *m_frames.at(name); }

 private:
  // Makes the parent first, by recursion, and returns a frame that exists already. m_visiting
  // holds the names of the chain in progress. If A and B name each other as parent, starting from
  // A makes B under the root, since A is still being visited, and then A under B.
  CFrame* Make(const std::string& name) {
    if (auto it = m_frames.find(name); it != m_frames.end()) return it->second.get();
    const CDbFrame& record = m_db.frames.at(name);
    CFrame* parent = RootFrame;
    m_visiting.insert(name);
    if (!record.parentName.empty() && m_db.frames.count(record.parentName) &&
        !m_visiting.count(record.parentName))
      parent = Make(record.parentName);
    m_visiting.erase(name);
    auto frame = std::make_unique<CFrame>(parent, record.position, record.rotation, record.scale);
    CFrame* made = frame.get();
    m_frames[name] = std::move(frame);
    // Added after the parent's own call has finished, so parents come earlier in m_order; the
    // destructor relies on that.
    m_order.push_back(name);
    return made;
  }

  const CDbFile& m_db;
  std::map<std::string, std::unique_ptr<CFrame>> m_frames;
  std::vector<std::string> m_order;
  std::set<std::string> m_visiting;
};

// A face without an entry of its own takes the mesh's first material. An index beyond the names,
// or a name not in the database, gives the default colour.
uint32_t FaceColour(const CDbFile& db, const CDbMesh& mesh, size_t face) {
  const size_t index = face < mesh.faceMaterials.size() ? mesh.faceMaterials[face] : 0;
  if (index >= mesh.materialNames.size()) return kDefaultColour;
  const auto it = db.materials.find(mesh.materialNames[index]);
  if (it == db.materials.end()) return kDefaultColour;
  return it->second.params[1] & 0xFFFFFF;  // the diffuse colour
}

// Takes each vertex from the mesh to the world by scale, rotation and position, in that order,
// then into the camera's axes with the eye at the origin.
void DrawMesh(const CDbFile& db, const CDbMesh& mesh, const CVector& position,
              const CQuaternion& rotation, float scale, const CVector& eye, const CQuaternion& view,
              Rasterizer& raster) {
  std::vector<ViewPoint> points;
  points.reserve(mesh.vertices.size());
  for (const CVector& v : mesh.vertices) {
    CVector world;
    CQuaternion::Rotate(world, rotation, v * scale);
    world = world + position;
    CVector local;
    CQuaternion::InverseRotate(local, view, world - eye);
    points.push_back({local.x, local.y, local.z});
  }
  // One or two indices left over at the end are ignored. A face with an index out of range is
  // skipped, but f / 3 still counts it, so later faces keep their own materials.
  for (size_t f = 0; f + 2 < mesh.indices.size(); f += 3) {
    const uint16_t i0 = mesh.indices[f], i1 = mesh.indices[f + 1], i2 = mesh.indices[f + 2];
    if (i0 >= points.size() || i1 >= points.size() || i2 >= points.size()) continue;
    raster.Triangle(points[i0], points[i1], points[i2], FaceColour(db, mesh, f / 3));
  }
}

std::vector<uint8_t> Tga24(uint32_t width, uint32_t height, const std::vector<uint32_t>& rgb) {
  tgawrite::TgaFixture f;
  f.width = uint16_t(width);
  f.height = uint16_t(height);
  f.pixelDepth = 24;
  f.topDown = true;
  f.pixels.reserve(rgb.size() * 3);
  for (uint32_t c : rgb) {
    // Blue goes first, then green and red: 0x112233 is stored as 33 22 11.
    f.pixels.push_back(uint8_t(c));
    f.pixels.push_back(uint8_t(c >> 8));
    f.pixels.push_back(uint8_t(c >> 16));
  }
  return tgawrite::WriteTga(f);
}

}  // namespace

// Keeps the top 5, 6 and 5 bits of red, green and blue and drops the rest: 0xC0C0C0 gives 0xC618.
uint16_t To565(uint32_t rgb) {
  return uint16_t(((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x001F));
}

// Three letters are enough, so "Column" counts as well; IsCollisionName below also asks for the
// underscore.
bool IsCollisionMesh(const std::string& name) {
  return name.size() >= 3 && (name.compare(0, 3, "COL") == 0 || name.compare(0, 3, "Col") == 0 ||
                              name.compare(0, 3, "col") == 0);
}

// Matches names such as "PP_A", "Z01", "t12" and "P001", with more text allowed after them. "P12"
// does not match, since P needs three digits.
bool IsVolumeFrame(const std::string& name) {
  const auto starts = [&](char c) { return !name.empty() && (name[0] == c || name[0] == c + 32); };
  if (name.size() >= 3 && (name.compare(0, 3, "PP_") == 0 || name.compare(0, 3, "pp_") == 0))
    return true;
  if (starts('Z') && name.size() > 2 && Digits(name, 1, 2)) return true;
  if (starts('T') && Digits(name, 1, 2)) return true;
  if (starts('P') && Digits(name, 1, 3)) return true;
  return false;
}

namespace {

// Calls show(mesh, position, rotation, scale) for every mesh the scene shows: each mesh a frame
// places, where the frame puts it (volumes and collision meshes left out: the engine never draws
// them), then each mesh no frame places, where it stands.
template <typename Show>
void ForEachShownMesh(const CDbFile& db, FrameTree& frames, Show show) {
  std::set<std::string> placed;
  for (const auto& [name, frame] : db.frames) {
    if (frame.meshName.empty()) continue;
    // Noted before the frame is tested, so a mesh placed only by a volume frame stays hidden and
    // does not come back in the second loop as unplaced.
    placed.insert(frame.meshName);
    const auto mesh = db.meshes.find(frame.meshName);
    if (IsVolumeFrame(name) || mesh == db.meshes.end() || IsCollisionMesh(frame.meshName)) continue;
    CFrame& f = frames[name];
    // The world values read on the next line depend on this update.
    f.UpdateWorld();
    show(mesh->second, f.WorldPosition(), f.WorldRotation(), f.WorldScale());
  }
  for (const auto& [name, mesh] : db.meshes)
    if (!placed.count(name) && !IsCollisionMesh(name)) show(mesh, CVector(), CQuaternion(), 1.0f);
}

}  // namespace

bool Bake(const CDbFile& db, const std::string& camera, const BakeOptions& options, Background& out,
          std::string& error) {
  if (options.width == 0 || options.height == 0 || options.width % 4 || options.height % 4 ||
      options.width > kMaxSide || options.height > kMaxSide) {
    error = "the size must be a multiple of 4 from 4 to 4096 each way";
    return false;
  }
  const auto found = db.cameras.find(camera);
  if (found == db.cameras.end()) {
    error = "no camera named '" + camera + "' in the scene";
    return false;
  }
  const CDbCamera& record = found->second;
  // The angle is in radians and must stay below half a turn, where the tangent of its half would
  // grow without bound. The negated test rejects NaN too.
  if (!(record.fov > 0.0f && record.fov < 3.1415f)) {
    error = "camera '" + camera + "' has no usable field of view";
    return false;
  }
  // The view record: the camera's position, a target straight ahead, the field of view in
  // degrees.
  CVector ahead;
  // The camera looks along its own +Z axis.
  CQuaternion::Rotate(ahead, record.rotation, CVector(0, 0, 1));
  const float length = std::sqrt(ahead.SquaredLength());
  if (!(length > 0.0f) || !std::isfinite(length)) {
    error = "camera '" + camera + "' has no usable rotation";
    return false;
  }
  // Reached only after every check has passed, so a failed call leaves out as it was.
  out = Background();
  out.width = options.width;
  out.height = options.height;
  out.view.position = record.position;
  // Dividing by the length puts the target exactly targetDistance away, even if the stored
  // rotation is not of unit length.
  out.view.target = record.position + ahead * (options.targetDistance / length);
  out.view.fov = float(double(record.fov) * 180.0 / 3.14159265358979323846);
  out.view.width = options.width;
  out.view.height = options.height;
  out.colours.assign(size_t(out.width) * out.height, 0);
  out.depth.assign(size_t(out.width) * out.height, 0.0f);

  // What the engine rebuilds from that record: the same radians, the camera turned toward the
  // target with up along -Y, the pixel aspect of a 4:3 screen.
  const float radians = out.view.fov * 3.1415927f * 0.0055555557f;
  CQuaternion view(out.view.target - out.view.position, CVector(0, -1, 0));
  const float norm =
      std::sqrt(view.x * view.x + view.y * view.y + view.z * view.z + view.w * view.w);
  view = CQuaternion(view.x / norm, view.y / norm, view.z / norm, view.w / norm);
  // Half the width over the tangent of half the angle: 640 pixels at 90 degrees give 320.
  const double focalX = double(out.width) / (2.0 * std::tan(double(radians) / 2.0));
  // The image is taken to fill a 4:3 screen whatever its own shape. At 640 by 480 both focal
  // lengths agree; at 512 by 512 and 90 degrees they are 256 and 192.
  const double focalY = focalX * (double(out.width) / out.height) / (4.0 / 3.0);
  Rasterizer raster(out, focalX, focalY, options.nearPlane);

  FrameTree frames(db);
  ForEachShownMesh(
      db, frames,
      [&](const CDbMesh& mesh, const CVector& position, const CQuaternion& rotation, float scale) {
        DrawMesh(db, mesh, position, rotation, scale, record.position, view, raster);
      });
  return true;
}

namespace {

bool IsCollisionName(const std::string& name) {
  return name.size() >= 4 && (name.compare(0, 4, "COL_") == 0 || name.compare(0, 4, "Col_") == 0 ||
                              name.compare(0, 4, "col_") == 0);
}

struct Triangle {
  // One corner and the two edges leaving it, the form Crosses needs, so the subtractions are done
  // once per triangle and not for every line.
  CVector a, e1, e2;
};

// Places vertices as DrawMesh does but stops in world space, where the lamp and the floor points
// are compared. Faces with an index out of range are skipped.
void AddTriangles(const CDbMesh& mesh, const CVector& position, const CQuaternion& rotation,
                  float scale, std::vector<Triangle>& out) {
  std::vector<CVector> world;
  world.reserve(mesh.vertices.size());
  for (const CVector& v : mesh.vertices) {
    CVector w;
    CQuaternion::Rotate(w, rotation, v * scale);
    world.push_back(w + position);
  }
  for (size_t f = 0; f + 2 < mesh.indices.size(); f += 3) {
    const uint16_t i0 = mesh.indices[f], i1 = mesh.indices[f + 1], i2 = mesh.indices[f + 2];
    if (i0 >= world.size() || i1 >= world.size() || i2 >= world.size()) continue;
    out.push_back({world[i0], world[i1] - world[i0], world[i2] - world[i0]});
  }
}

CVector Cross(const CVector& a, const CVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Summed in double, as Crosses compares small differences of these products.
double Dot(const CVector& a, const CVector& b) {
  return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// Whether the segment from + t (to - from), t in (0, 1), crosses the triangle; the ends are left
// out by a small margin so the floor under the point and a face at the lamp do not count.
bool Crosses(const Triangle& t, const CVector& from, const CVector& direction) {
  constexpr double kMargin = 1e-3;
  // Solves for the point where the line meets the triangle's plane: u and v are its coordinates
  // along the two edges, along is the fraction of the way to the lamp. The sign of det is kept in
  // the divisions, so both sides of a face block light.
  const CVector p = Cross(direction, t.e2);
  const double det = Dot(t.e1, p);
  // The line runs parallel to the plane, or the triangle has no area.
  if (std::fabs(det) < 1e-12) return false;
  const CVector s = from - t.a;
  const double u = Dot(s, p) / det;
  if (u < 0.0 || u > 1.0) return false;
  const CVector q = Cross(s, t.e1);
  const double v = Dot(direction, q) / det;
  if (v < 0.0 || u + v > 1.0) return false;
  // The direction is not of unit length, so the margin is a fraction of the distance: with the
  // lamp 10 units away, 0.01 at each end.
  const double along = Dot(t.e2, q) / det;
  return along > kMargin && along < 1.0 - kMargin;
}

}  // namespace

bool BakeShade(const CDbFile& db, const ShadeOptions& options, ShadeMap& out, std::string& error) {
  if (options.width == 0 || options.height == 0 || options.width % 8 || options.height % 8 ||
      options.width > kMaxSide || options.height > kMaxSide) {
    error = "the shade map's size must be a multiple of 8 from 8 to 4096 each way";
    return false;
  }
  // The search stops at the first lamp that matches, while the two floor searches below run to the
  // end and keep the last match.
  const CDbLight* lamp = nullptr;
  for (const auto& [name, light] : db.lights)
    if (name.size() >= 5 &&
        (name.compare(0, 5, "Ombre") == 0 || name.compare(0, 5, "ombre") == 0)) {
      lamp = &light;
      break;
    }
  if (!lamp) {
    error = "no shadow lamp (a lamp named Ombre...) in the scene";
    return false;
  }
  const CDbMesh* floor = nullptr;
  for (const auto& [name, mesh] : db.meshes)
    if (IsCollisionName(name)) floor = &mesh;
  // The mesh supplies the floor's extent and this frame its place in the world, so both are
  // needed.
  std::string floorFrame;
  for (const auto& [name, frame] : db.frames)
    if (IsCollisionName(name) && IsCollisionName(frame.meshName) && db.meshes.count(frame.meshName))
      floorFrame = name;
  if (!floor || floor->vertices.empty() || floorFrame.empty()) {
    error = "no floor (a frame placing a mesh named COL_...) in the scene";
    return false;
  }
  // Starts from a real vertex, which the check for an empty mesh has made sure of.
  CVector low = floor->vertices[0], high = floor->vertices[0];
  for (const CVector& v : floor->vertices) {
    low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
    high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
  }
  // Both extents are divisors in the scales below.
  if (!(high.x > low.x) || !(high.y > low.y)) {
    error = "the floor has no extent in its own x and y";
    return false;
  }

  FrameTree frames(db);
  std::vector<Triangle> occluders;
  // Collision meshes are left out by this walk, so the floor mesh itself casts no shadow. A
  // visible floor at the same height is included, and the margin in Crosses keeps it from shading
  // its own points.
  ForEachShownMesh(db, frames,
                   [&](const CDbMesh& mesh, const CVector& position, const CQuaternion& rotation,
                       float scale) { AddTriangles(mesh, position, rotation, scale, occluders); });

  // The walk above skips frames that place collision meshes, so this one still has to be updated.
  CFrame& reference = frames[floorFrame];
  reference.UpdateWorld();
  out = ShadeMap();
  out.width = options.width;
  out.height = options.height;
  out.lit.assign(size_t(out.width) * out.height, 0);
  // The engine's mapping: u = x * scaleX + width / 2, v = height - (y * scaleY + height / 2).
  const double scaleX = double(out.width) / (double(high.x) - low.x);
  const double scaleY = double(out.height) / (double(high.y) - low.y);
  // The map is flat: all its points lie at the middle of the floor's height range, in the floor's
  // own axes.
  const float z = 0.5f * (low.z + high.z);
  for (uint32_t row = 0; row < out.height; ++row) {
    for (uint32_t column = 0; column < out.width; ++column) {
      // The mapping above turned round, taken at pixel centres. With 8 pixels over an extent of 4
      // the scale is 2, so column 0 gives x = -1.75 and column 7 gives 1.75, while row 0 gives the
      // largest y. The map is centred on the floor's own origin.
      const CVector local(float((column + 0.5 - out.width / 2) / scaleX),
                          float((double(out.height) - out.height / 2 - row - 0.5) / scaleY), z);
      CVector point;
      CQuaternion::Rotate(point, reference.WorldRotation(), local * reference.WorldScale());
      point = point + reference.WorldPosition();
      const CVector toLamp = lamp->position - point;
      bool shaded = false;
      // One blocking triangle settles the pixel. A lit pixel costs a test against every triangle,
      // so the work grows with pixels times triangles.
      for (const Triangle& t : occluders)
        if (Crosses(t, point, toLamp)) {
          shaded = true;
          break;
        }
      out.lit[size_t(row) * out.width + column] = shaded ? 0 : 1;
    }
  }
  return true;
}

bool MakeFiles(const Background& background, bool raw, bool tga, Files& files, std::string& error) {
  files.files.clear();
  std::vector<uint16_t> pixels(background.colours.size());
  // The .tgp takes 16-bit pixels; the optional TGA below is made from the full 24-bit colours.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = To565(background.colours[i]);
  files.files.push_back(
      {".tgp", lzpack::WriteTgp(background.width, background.height, pixels.data())});
  zbf3tool::DepthImage depth;
  depth.view = background.view;
  depth.pixels = background.depth;
  std::vector<uint8_t> packed;
  // The picture is already in files when this fails, so the list is meant for use only on success.
  if (!zbf3tool::EncodeDepth(depth, {}, packed, error)) return false;
  files.files.push_back({".zbf3", std::move(packed)});
  if (raw) files.files.push_back({".zbf#", zbf3tool::WriteRawDepth(depth)});
  if (tga)
    files.files.push_back({".tga", Tga24(background.width, background.height, background.colours)});
  return true;
}

bool PackGiven(const std::vector<uint8_t>& pictureTga, const std::vector<uint8_t>& rawDepth,
               bool raw, bool tga, Files& files, std::string& error) {
  files.files.clear();
  std::vector<uint8_t> tgp;
  if (!lzpack::TgaToTgp(pictureTga, tgp, error)) {
    error = "picture: " + error;
    return false;
  }
  zbf3tool::DepthImage depth;
  if (!zbf3tool::ReadRawDepth(rawDepth, depth, error)) {
    error = "depth: " + error;
    return false;
  }
  std::vector<uint8_t> packed;
  if (!zbf3tool::EncodeDepth(depth, {}, packed, error)) {
    error = "depth: " + error;
    return false;
  }
  // Added only once picture and depth have both been converted, so files stays empty on failure.
  // The optional copies are the input bytes, unchanged.
  files.files.push_back({".tgp", std::move(tgp)});
  files.files.push_back({".zbf3", std::move(packed)});
  if (raw) files.files.push_back({".zbf#", rawDepth});
  if (tga) files.files.push_back({".tga", pictureTga});
  return true;
}

std::string ViewText(const CWarpView& view) {
  char text[512];
  // Nine significant digits are enough to read back the same float.
  std::snprintf(text, sizeof text,
                "position %.9g %.9g %.9g\ntarget %.9g %.9g %.9g\nfov %.9g\nsize %u %u\n",
                double(view.position.x), double(view.position.y), double(view.position.z),
                double(view.target.x), double(view.target.y), double(view.target.z),
                double(view.fov), view.width, view.height);
  return text;
}

bool DumpFiles(const std::vector<uint8_t>& tgp, const std::vector<uint8_t>& depthFile,
               bool depthIsRaw, Dump& dump, std::string& error) {
  TgpHeader header;
  // The result is null for a good file and otherwise the reason; the header sizes the buffer
  // below, so it must be checked first.
  if (const char* why = CheckTgpFile(tgp.data(), tgp.size(), header)) {
    error = std::string("picture: ") + why;
    return false;
  }
  std::vector<uint8_t> unpacked(size_t(header.UnpackedSize()));
  if (!UnpackTgpPixels(tgp.data(), tgp.size(), header, unpacked.data())) {
    error = "picture: the packed data do not give width x height pixels";
    return false;
  }
  std::vector<uint32_t> rgb(unpacked.size() / 2);
  for (size_t i = 0; i < rgb.size(); ++i) {
    const uint32_t p = uint32_t(unpacked[2 * i]) | uint32_t(unpacked[2 * i + 1]) << 8;
    const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    // The top bits are repeated in the free low bits, so full intensity returns as 255: 31 gives
    // 248 + 7. A 5-bit 24 gives 198, which is what 0xC0 becomes after a trip through To565.
    rgb[i] = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
  }
  dump.picture = Tga24(header.width, header.height, rgb);

  zbf3tool::DepthImage depth;
  // Only DecodeZbf3 is given this header. For raw depth it keeps its default planes, and the
  // samples are scaled by those.
  CZbf3Header zheader;
  const bool read = depthIsRaw ? zbf3tool::ReadRawDepth(depthFile, depth, error)
                               : zbf3tool::DecodeZbf3(depthFile, zheader, depth, error);
  if (!read) {
    error = "depth: " + error;
    return false;
  }
  std::vector<uint16_t> samples(depth.pixels.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const double s = zbf3tool::DepthToSample(depth.pixels[i], zheader.nearPlane, zheader.farPlane);
    // Converting a double outside the range of uint16_t is undefined, so the sample is clamped
    // first, and one that is not finite becomes 0.
    samples[i] = uint16_t(std::isfinite(s) ? std::clamp(std::round(s), 0.0, 65535.0) : 0.0);
  }
  if (!zbf3tool::WriteSampleTga(depth.view.width, depth.view.height, samples, dump.depth, error)) {
    error = "depth: " + error;
    return false;
  }
  dump.view = ViewText(depth.view);
  return true;
}

}  // namespace bgbake
