#pragma once
// The collision base of a decor module: its collision meshes and the elements that place them,
// classified from their names as floor, wall or glass, switchable one by one by scripts, and the
// two questions moving entities ask every frame (is a straight path free, where may a mover
// stand). CColModule adds the per-frame obstacle and cylinder registrations and the contacts of
// the latest placement.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geometry3d/BoundingBox.h"
#include "geometry3d/BoxTree.h"
#include "geometry3d/Frame.h"
#include "geometry3d/FrameSet.h"
#include "geometry3d/Mesh.h"
#include "world/EntityCollision.h"

class CDbFile;
class COrientedBox;

// Element classes (the low three bits are the tested ones) and the switched-off mark.
inline constexpr uint32_t kColFloor = 1;
inline constexpr uint32_t kColWall = 2;
inline constexpr uint32_t kColGlass = 4;
inline constexpr uint32_t kColOff = 0x8000;

// Where a world point lies in frame's own coordinates (position, rotation and scale).
CVector ToFrameCoordinates(CFrame& frame, const CVector& world);

struct CCollisionMesh {
  CMesh mesh;
  std::unique_ptr<CBoxTreeNode> tree;
};

// Appends to set the frames of db below the frame named parentName whose names start (ignoring
// case) with prefix, each under the element named like its database parent when there is one.
// Frames with an empty name or named like their parent are skipped; the depth is bounded by the
// number of frames.
void CollectNamedFrames(const CDbFile& db, const std::string& parentName,
                        std::map<std::string, CCollisionMesh>& meshes, CFrameSet& set,
                        const std::string& prefix);

class CColBase {
 public:
  CColBase(const char* name, const CDbFile& db, int32_t module);
  virtual ~CColBase();
  CColBase(const CColBase&) = delete;
  CColBase& operator=(const CColBase&) = delete;

  const std::string& GetName() const { return m_name; }
  int32_t GetId() const { return 8888; }
  int32_t GetModule() const { return m_module; }

  // Switches the first element ending in "_aNN" (NN = n) on (its class again) or off (0x8000).
  bool EnableObjet(uint32_t n, bool enable);
  // One "MColObj" block per numbered element, into the open save archive. Always true.
  bool Save();
  // True when the path between the origins crosses no face of those classes (walls and glass
  // unless told); nearest (may be null) is lowered to the nearest hit distance, in the hit
  // element's local units.
  bool TestSegment(CFrame& from, CFrame& to, float* nearest,
                   uint32_t classes = kColWall | kColGlass);

  std::map<std::string, CCollisionMesh> m_Meshes;
  CFrameSet m_Elements;
  CBoundingBox m_Bounds;
  CFrame m_Reference;

 protected:
  // The collision mesh (with its tree) an element places; null without one.
  const CCollisionMesh* CollisionMeshOf(const CFrameElement& e) const;

  std::map<const CMesh*, const CCollisionMesh*> m_ByMesh;
  std::string m_name;
  int32_t m_module = 0;
};

class CColModule : public CColBase, public IColModule {
 public:
  struct Obstacle {
    int32_t id = 0;
    const COrientedBox* box = nullptr;
    CFrame frame;
  };
  struct Cylinder {
    int32_t id = 0;
    float radius = 0.0f;
    CFrame* frame = nullptr;
  };
  struct Contact {
    int32_t id = 0;
    int32_t priority = 0;
  };

  CColModule(const char* name, const CDbFile& db, int32_t module) : CColBase(name, db, module) {}

  bool Collide(const CVector& previous, CFrame& frame, float radius, bool floor, int32_t selfId,
               bool entities, bool* noFloor) override;
  bool TestSegment(CFrame& from, CFrame& to, float* nearest) override {
    return CColBase::TestSegment(from, to, nearest);
  }
  bool TestSight(CFrame& from, CFrame& to) override {
    return CColBase::TestSegment(from, to, nullptr, kColWall);
  }
  void AddObstacle(int32_t id, const COrientedBox* box, const CFrame& frame) override;
  void AddCylinder(int32_t id, float radius, CFrame* frame) override;
  // Empties the per-frame obstacle and cylinder lists.
  void PurgeLists();

  // The contact of that obstacle in the latest Collide, or null.
  const Contact* FindContact(int32_t id) const;

  std::vector<std::unique_ptr<Obstacle>> m_Obstacles;
  std::vector<Cylinder> m_Cylinders;
  std::vector<Contact> m_Contacts;
  // Number of passes the latest Collide ran (for tests and the benchmark).
  uint32_t m_nLastPasses = 0;
  // Off: every triangle of every element is a candidate (the benchmark's baseline; the result
  // is the same, only slower).
  bool m_bUseBoxTree = true;

 private:
  struct Candidate {
    CFrameElement* element;
    uint16_t triangle;
  };
  std::vector<Candidate> m_Candidates;
  CBoxTreeQuery m_Query;
};
