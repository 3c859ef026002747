/*
 * Builds the collision elements of a decor module from its database and answers blocking and
 * placement questions about them. The constructor fills the meshes and their box trees, hangs
 * elements on them by name, takes the mesh away from unusable placements and then sets the class
 * flags. TestSegment and Collide share one scheme: skip elements whose flags miss the wanted
 * classes, bring world points into the element's coordinates, let the box tree pick triangles and
 * test those exactly. Collide also pushes the mover off the registered obstacles and cylinders,
 * which last until PurgeLists, and leaves its contacts for FindContact.
 */
#include "world/ColModule.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/Log.h"
#include "common/Saver.h"
#include "geometry3d/Boxes.h"
#include "geometry3d/DbFile.h"
#include "geometry3d/FrameScale.h"
#include "geometry3d/Geometry.h"
#include "geometry3d/Matrix3.h"
#include "geometry3d/OrientedBox.h"
#include "geometry3d/Transform.h"

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool HasColPrefix(const std::string& name) {
  const std::string head = name.substr(0, 4);
  return head == "COL_" || head == "Col_" || head == "col_";
}

// The class of an element from the three characters after "COL_"; 0 for any other text.
uint32_t ClassOf(const std::string& name) {
  // Case matters here, and the first four characters are not looked at: "COL_mur_a03" gives "mur"
  // and so kColWall, "COL_MUR" gives 0.
  if (name.size() < 7) return 0;
  const std::string word = name.substr(4, 3);
  if (word == "sol") return kColFloor;
  if (word == "mur") return kColWall;
  if (word == "vit") return kColGlass;
  return 0;
}

CVector WorldPosition(CFrame& frame) {
  CVector p;
  frame.GetPosition(p, RootFrame);
  return p;
}

float VectorLength(const CVector& v) { return std::sqrt(v.SquaredLength()); }

bool Finite(const CVector& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Below this world scale an element's local radius (the radius divided by the scale) and its
// squared distances leave the range of a float, and every push becomes infinite or NaN.
constexpr float kMinElementScale = 1e-6f;

// How far the squared length of an element's world rotation may stray from 1. The scene file's
// rotations pass through a rotation matrix and back, which keeps a unit quaternion unit to a
// few float roundings; a quaternion far from unit length is no rotation: turning a point by it
// also scales it by the squared length, and the local points and squared distances of the tests
// leave the range of a float.
constexpr float kRotationTolerance = 0.01f;

// Whether an element's placement, as read from the scene file, can take part in the tests: a
// finite world position, a world rotation that is a rotation, and a finite scale not near zero.
bool UsablePlacement(CFrame& frame, float& scale) {
  CVector position;
  CQuaternion rotation;
  frame.GetScale(scale, RootFrame);
  frame.GetPosition(position, RootFrame);
  frame.GetRotation(rotation, RootFrame);
  const float length = rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                       rotation.w * rotation.w;
  return std::isfinite(scale) && std::fabs(scale) >= kMinElementScale && Finite(position) &&
         std::fabs(length - 1.0f) <= kRotationTolerance;
}

}  // namespace

CVector ToFrameCoordinates(CFrame& frame, const CVector& world) {
  CTransform t;
  t.SetRelative(&frame, RootFrame, CTransform::kRotationTranslationScale);
  CVector out;
  t.Apply(out, world);
  return out;
}

namespace {

// Goes from parent to children, so a parent's element is in set before its children look for it.
// The search continues below a frame that does not match the prefix; matching children of such a
// frame hang on the set itself. The depth test ends the recursion when names form a cycle.
void CollectLevel(const CDbFile& db, const std::string& parent,
                  std::map<std::string, CCollisionMesh>& meshes, CFrameSet& set,
                  const std::string& prefix, size_t depth) {
  if (depth > db.frames.size()) return;
  for (const auto& [key, frame] : db.frames) {
    (void)key;
    if (frame.parentName != parent) continue;
    if (frame.name.empty() || frame.name == parent) continue;
    if (Upper(frame.name.substr(0, prefix.size())) == prefix) {
      auto mesh = meshes.find(frame.meshName);
      CFrame* parentFrame = &set;
      if (!frame.parentName.empty()) {
        for (const auto& e : set.elements)
          if (e->name == frame.parentName) {
            parentFrame = &e->frame;
            break;
          }
      }
      const CQuaternion rotation{CMatrix3(frame.rotation)};
      CFrameElement& element =
          set.AddElement(frame.name, parentFrame, frame.position, rotation, frame.scale);
      element.flags = 0;
      element.sceneWord = int32_t(frame.kind);
      element.mesh = mesh == meshes.end() ? nullptr : &mesh->second.mesh;
    }
    CollectLevel(db, frame.name, meshes, set, prefix, depth + 1);
  }
}

}  // namespace

void CollectNamedFrames(const CDbFile& db, const std::string& parentName,
                        std::map<std::string, CCollisionMesh>& meshes, CFrameSet& set,
                        const std::string& prefix) {
  CollectLevel(db, parentName, meshes, set, prefix, 0);
}

CColBase::CColBase(const char* name, const CDbFile& db, int32_t module)
    : m_Bounds{{0, 0, 0}, {0, 0, 0}}, m_name(name ? name : ""), m_module(module) {
  const std::string base3 = m_name.substr(0, 3);
  for (const auto& [meshName, record] : db.meshes) {
    const std::string head = meshName.substr(0, 3);
    if (head != base3 && head != Upper(base3) && head != Lower(base3)) continue;
    auto [it, added] = m_Meshes.try_emplace(meshName);
    if (HasColPrefix(meshName)) m_Bounds = ComputeBoundingBox(record.vertices);
    if (added) {
      BuildMesh(record, it->second.mesh, 1);
      BuildMeshBoxTree(it->second.mesh, it->second.tree, 1);
    }
  }
  CollectNamedFrames(db, "", m_Meshes, m_Elements, Upper(m_name));
  for (auto& [meshName, cm] : m_Meshes) {
    (void)meshName;
    // An element holds just a CMesh pointer; this index leads back to the entry that has the tree.
    // Map entries keep their address, so these pointers hold while the entries stay in m_Meshes.
    m_ByMesh[&cm.mesh] = &cm;
  }
  for (auto& e : m_Elements.elements) {
    float scale = 1.0f;
    if (!e->mesh || UsablePlacement(e->frame, scale)) continue;
    // The element is kept without its mesh, as one naming no mesh: no test, switch or save
    // sees it.
    Trace("** WARNING: CColBase[%s]::CColBase (%s, %g) failed...\n", m_name.c_str(),
          e->name.c_str(), double(scale));
    e->mesh = nullptr;
  }
  // Runs after the placement check, so an element that lost its mesh gets no class. One without
  // the prefix or a known class word keeps flags 0 here, which no class mask matches. m_Reference
  // ends up assigned from the last prefixed element.
  for (auto& e : m_Elements.elements) {
    if (!e->mesh || !HasColPrefix(e->name)) continue;
    if (uint32_t c = ClassOf(e->name)) e->flags = c;
    m_Reference.Assign(e->frame);
  }
}

CColBase::~CColBase() = default;

bool CColBase::EnableObjet(uint32_t n, bool enable) {
  char suffix[16];
  // 3 gives "_a03", compared with the last four characters of the name in lower case. From 100 on
  // the suffix is longer than that, so no element matches and the call fails.
  std::snprintf(suffix, sizeof suffix, "_a%02u", n);
  for (auto& e : m_Elements.elements) {
    if (!e->mesh || e->name.size() < 4) continue;
    if (Lower(e->name.substr(e->name.size() - 4)) != suffix) continue;
    if (enable) {
      // The class is worked out from the name again, as kColOff has overwritten it.
      if (uint32_t c = ClassOf(e->name)) e->flags = c;
    } else {
      e->flags = kColOff;
    }
    return true;
  }
  Trace("** WARNING: CColBase[%s]::EnableObjet (%u, %s) failed...\n", m_name.c_str(), n,
        enable ? "true" : "false");
  return false;
}

bool CColBase::Save() {
  for (auto& e : m_Elements.elements) {
    if (!e->mesh || e->name.size() < 4) continue;
    const std::string& s = e->name;
    if (s.compare(s.size() - 4, 2, "_a") != 0) continue;
    CSaver::BeginBlock();
    CSaver::WriteString("Class", "MColObj");
    // The number is the last two characters, so "COL_mur_a07" is saved as 7; the flags saved with
    // it record whether the element is switched off.
    CSaver::WriteInt("ID   ", std::atoi(s.c_str() + s.size() - 2));
    CSaver::WriteInt("Mod ", m_module);
    CSaver::WriteUInt("Tag ", e->flags);
    CSaver::EndBlock();
  }
  return true;
}

// Without nearest the first hit settles the answer; with it the search goes on, since a later
// element may be hit closer. nearest is only lowered, so the caller must set it to a large value
// first.
bool CColBase::TestSegment(CFrame& from, CFrame& to, float* nearest, uint32_t classes) {
  const CVector a = WorldPosition(from);
  const CVector b = WorldPosition(to);
  bool blocked = false;
  CBoxTreeQuery query;
  for (auto& e : m_Elements.elements) {
    if (!e->mesh || !(e->flags & classes)) continue;
    const CCollisionMesh* cm = CollisionMeshOf(*e);
    if (!cm) continue;
    const CVector la = ToFrameCoordinates(e->frame, a);
    const CVector lb = ToFrameCoordinates(e->frame, b);
    query.QuerySegment(cm->tree, la, lb);
    for (uint16_t tri : query.hits) {
      const CContact c = IntersectSegmentFace(la, lb, cm->mesh, tri, kSideBoth);
      if (!c.flags) continue;
      if (!nearest) return false;
      blocked = true;
      const float d = VectorLength(c.point - la);
      if (d < *nearest) *nearest = d;
    }
  }
  return !blocked;
}

const CCollisionMesh* CColBase::CollisionMeshOf(const CFrameElement& e) const {
  auto it = m_ByMesh.find(e.mesh);
  return it == m_ByMesh.end() || !it->second->tree ? nullptr : it->second;
}

// The box is kept by pointer and must live until PurgeLists; the obstacle has a frame of its own,
// set from the one given.
void CColModule::AddObstacle(int32_t id, const COrientedBox* box, const CFrame& frame) {
  auto node = std::make_unique<Obstacle>();
  node->id = id;
  node->box = box;
  node->frame.Assign(frame);
  m_Obstacles.push_back(std::move(node));
}

// Here the frame itself is kept by pointer: Collide reads where it stands at that moment, and it
// must live until PurgeLists.
void CColModule::AddCylinder(int32_t id, float radius, CFrame* frame) {
  m_Cylinders.push_back({id, radius, frame});
}

void CColModule::PurgeLists() {
  m_Obstacles.clear();
  m_Cylinders.clear();
}

const CColModule::Contact* CColModule::FindContact(int32_t id) const {
  for (const Contact& c : m_Contacts)
    if (c.id == id) return &c;
  return nullptr;
}

// Takes the mover from previous to its present place in steps and corrects it on the way: floor
// snap first, then faces, boxes and cylinders, each starting from the position the one before
// left. The result is true when a push was made; a floor snap alone does not count.
bool CColModule::Collide(const CVector& previous, CFrame& frame, float radius, bool floor,
                         int32_t selfId, bool entities, bool* noFloor) {
  constexpr float kLift = 0.26f;
  m_Contacts.clear();
  bool result = false;
  const float r = radius;
  // A zero radius becomes 1 in the sphere tests against faces and boxes; the query box, floor snap
  // and cylinders use it as given.
  const float rr = radius == 0.0f ? 1.0f : radius;
  float rootScale = 1.0f;
  RootFrame->GetScale(rootScale, RootFrame);

  // The floor is looked for towards +y, so -y is up: the tests run with the mover raised by kLift.
  frame.Translate(&frame, {0, -kLift, 0});
  const CVector T{previous.x, previous.y - kLift, previous.z};
  const CVector P = WorldPosition(frame);
  const float d = VectorLength(P - T);
  uint32_t passes = 1;
  CVector step{0, 0, 0};
  // A long move is cut into steps below 0.75 radius, up to the cap, so that the mover does not
  // jump over a thin wall. Radius 1 and distance 3 give 3 / 0.75 + 1 = 5 passes of 0.6. A shorter
  // move gets one pass with a zero step, where the frame already stands.
  if (d >= 0.75f * radius && std::isfinite(d) && radius > 0.0f) {
    frame.Translate(RootFrame, T - P);
    const float q = d / (0.75f * radius) + 1.0f;
    // Bounded so that a far jump cannot stall the frame: beyond that the steps grow instead.
    passes = q >= 4096.0f ? 4096u : uint32_t(std::ceil(q));
    step = (P - T) * (1.0f / float(passes));
  }
  m_nLastPasses = passes;

  for (uint32_t pass = 0; pass < passes; ++pass) {
    frame.Translate(RootFrame, step);
    CVector C = WorldPosition(frame);

    m_Candidates.clear();
    // The box reaches 6 r towards +y because the floor segment below is that long; a smaller box
    // could miss floor triangles.
    const CBoundingBox query{{C.x - r, C.y - 3 * r, C.z - r}, {C.x + r, C.y + 6 * r, C.z + r}};
    for (auto& e : m_Elements.elements) {
      if (!e->mesh || !(e->flags & 7)) continue;
      const CCollisionMesh* cm = CollisionMeshOf(*e);
      if (!cm) continue;
      if (!m_bUseBoxTree) {
        for (uint32_t tri = 0; tri < e->mesh->faceCount && tri <= 0xFFFF; ++tri)
          m_Candidates.push_back({e.get(), uint16_t(tri)});
        continue;
      }
      const CBoundingBox local = TransformBoundingBox(&e->frame, RootFrame, query);
      m_Query.QueryBox(cm->tree, local);
      for (uint16_t tri : m_Query.hits) m_Candidates.push_back({e.get(), tri});
    }

    if (floor) {
      const Candidate* kept = nullptr;
      CVector keptL, keptH;
      float best = 0.0f;
      for (const Candidate& c : m_Candidates) {
        const CVector L = ToFrameCoordinates(c.element->frame, C);
        const CVector V = ToFrameCoordinates(c.element->frame, C + CVector{0, 6 * r, 0}) - L;
        const CContact hit = IntersectSegmentFace(L, L + V, *c.element->mesh, c.triangle, 9);
        if (!hit.flags) continue;
        // V points down and L - hit.point up, so k is negative for a floor below, and the largest
        // k marks the nearest.
        const float k = DotProduct(L - hit.point, V);
        if (k < 0.0f && (!kept || k > best)) {
          kept = &c;
          best = k;
          keptL = L;
          keptH = hit.point;
        }
      }
      if (kept) {
        const CVector diff = keptL - keptH;
        const float len = VectorLength(diff);
        if (len > 0.0f) {
          CVector u;
          diff.Normalized(u);
          float s = 1.0f;
          kept->element->frame.GetScale(s, RootFrame);
          // In local units, hence the division by s. With radius 1, scale 1 and the floor 2 below,
          // len is 2 and the factor 1.26 - 2 = -0.74; u points up, so the mover sinks 0.74 to
          // stand 1.26 above the floor, or 1 once the lift is undone.
          const CVector snap = u * ((radius + kLift) / s - len);
          if (Finite(snap)) {
            frame.Translate(&kept->element->frame, snap);
            C = WorldPosition(frame);
          }
        }
        // Written on each pass, so the caller gets the answer of the last one; with floor false it
        // is left untouched.
        if (noFloor) *noFloor = false;
      } else if (noFloor) {
        *noFloor = true;
      }
    }

    for (uint32_t mask : {9u, 5u}) {
      for (const Candidate& c : m_Candidates) {
        const CVector L = ToFrameCoordinates(c.element->frame, C);
        float s = 1.0f, scaled = 1.0f, localR = 1.0f;
        c.element->frame.GetScale(s, RootFrame);
        ScaleDiv(localR, s, ScaleMul(scaled, rootScale, rr));
        const CContact hit =
            IntersectSphereFace(L, localR, *c.element->mesh, c.triangle, mask, 0.001f);
        if (!hit.flags) continue;
        // The push leads from the face towards the centre and is 1% longer than the overlap, to
        // end just clear of the face: localR 0.5 and len 0.4 give 0.101, ending at 0.501.
        const CVector diff = L - hit.point;
        const float len = VectorLength(diff);
        if (!(len > 0.0f)) continue;
        CVector u;
        diff.Normalized(u);
        // A push that left the range of a float would carry the mover to a NaN position.
        const CVector push = u * ((localR - len) * 1.01f);
        if (!Finite(push)) continue;
        frame.Translate(&c.element->frame, push);
        C = WorldPosition(frame);
        result = true;
      }
    }

    if (!entities) continue;
    for (auto& o : m_Obstacles) {
      if (o->id == selfId || !o->box) continue;
      // The obstacle is raised like the mover, which keeps their relative height; a copy is used
      // because the stored frame serves later passes and calls.
      CFrame copy;
      copy.Assign(o->frame);
      copy.Translate(RootFrame, {0, -kLift, 0});
      for (uint32_t mask : {9u, 5u}) {
        const CVector L = ToFrameCoordinates(copy, C);
        const CContact hit = IntersectSphereBox(L, rr, *o->box, mask);
        if (!hit.flags) continue;
        const CVector diff = L - hit.point;
        const float len = VectorLength(diff);
        if (!(len > 0.0f)) continue;
        CVector u;
        diff.Normalized(u);
        const CVector push = u * ((rr - len) * 1.01f);
        if (!Finite(push)) continue;
        frame.Translate(&copy, push);
        C = WorldPosition(frame);
        result = true;
        Contact* contact = nullptr;
        for (Contact& k : m_Contacts)
          if (k.id == o->id) {
            contact = &k;
            break;
          }
        if (!contact) contact = &m_Contacts.emplace_back(Contact{o->id, 0});
        // Distance between the two origins in thousandths, 1.25 giving 1250, so a nearer obstacle
        // has a smaller number. The range test keeps the conversion within int32_t and sends NaN
        // to INT32_MAX.
        const float dist = 1000.0f * VectorLength(WorldPosition(copy) - C);
        contact->priority = dist < 2147483647.0f ? int32_t(dist) : INT32_MAX;
      }
    }
    for (const Cylinder& cyl : m_Cylinders) {
      if (cyl.id == selfId || !cyl.frame) continue;
      CVector v = WorldPosition(*cyl.frame) - C;
      v.y = 0;
      const float dist = VectorLength(v);
      const float sum = radius + cyl.radius;
      // On the cylinder's axis there is no direction to push along: left where it stands.
      if (!(dist < sum) || dist < 1e-6f) continue;
      CVector u;
      v.Normalized(u);
      // With its height dropped, v points at the axis, and dist - sum is negative, so this moves
      // away from it: dist 1 and sum 1.5 give a push of 0.5, leaving the mover at the sum.
      // Cylinders record no contact.
      const CVector push = u * (dist - sum);
      if (!Finite(push)) continue;
      frame.Translate(RootFrame, push);
      C = WorldPosition(frame);
      result = true;
    }
  }

  // Undoes the lift; a return from inside the loop would leave the mover raised.
  frame.Translate(&frame, {0, kLift, 0});
  return result;
}
