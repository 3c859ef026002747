#include "geometry3d/Mesh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

#include "common/Log.h"
#include "framework/DebugStream.h"
#include "geometry3d/Frame.h"
#include "geometry3d/FrameSet.h"
#include "geometry3d/Quaternion.h"

namespace {

// Below this squared length a triangle's normal is unusable and the triangle faces +z.
constexpr float kDegenerateNormal = 1.1920929e-7f;
// Corner normals closer than this (squared distance, inclusive) share a render vertex.
constexpr float kSameNormal = 0.001f;
// The d of plane-block lanes past the last plane, and of the plane of an edge with no direction:
// no point lies that far in front of a plane.
constexpr float kFarPlane = 3.4028235e38f;
constexpr uint16_t kIndexEnd = 0xFFFF;

void Refuse(const std::string& name, const char* why) {
  Trace("CMesh::Build (\"%s\") : mesh refused, %s", name.c_str(), why);
}

CVector Normalized(const CVector& v) {
  CVector out;
  v.Normalized(out);
  return out;
}

CVector4 Padded(const CVector& v) { return {v.x, v.y, v.z, 0.0f}; }

CTexCoord TexCoordOf(const CDbPair& pair) {
  return {std::bit_cast<float>(pair.first), std::bit_cast<float>(pair.second)};
}

uint64_t Sum(const std::vector<uint16_t>& counts) {
  uint64_t sum = 0;
  for (uint16_t c : counts) sum += c;
  return sum;
}

template <typename List>
bool AllBelow(const List& list, size_t bound) {
  return std::all_of(list.begin(), list.end(), [bound](auto v) { return size_t(v) < bound; });
}

// The material of each triangle: the record's bytes, else the per-material face counts spelled
// out (material j repeated count[j] times), else nothing.
std::vector<uint16_t> FaceMaterialsOf(const CDbMesh& r) {
  std::vector<uint16_t> out;
  if (!r.faceMaterials.empty()) {
    out.assign(r.faceMaterials.begin(), r.faceMaterials.end());
  } else {
    for (size_t j = 0; j < r.materialFaceCounts.size(); ++j)
      out.insert(out.end(), r.materialFaceCounts[j], uint16_t(j));
  }
  return out;
}

bool HasPrecomputedRenderVertices(const CDbMesh& r, uint32_t buildFlags) {
  return (buildFlags & CMesh::kBuildRender) && !r.cornerRenderVertices.empty() &&
         !r.normals.empty();
}

bool DerivesRenderVertices(const CDbMesh& r, uint32_t buildFlags) {
  return (buildFlags & CMesh::kBuildRender) && !HasPrecomputedRenderVertices(r, buildFlags) &&
         !r.cornerNormals.empty();
}

// Every list the build reads is checked against the counts, and every index against the list it
// indexes, before anything is built: the builder and the kernels then index without checks.
// Returns why the record is refused, or null.
const char* CheckRecord(const CDbMesh& r, uint32_t buildFlags) {
  if (r.vertexCount > CMesh::kMaxElements) return "more than 65535 vertices";
  if (r.faceCount > CMesh::kMaxElements) return "more than 65535 triangles";
  if (r.vertices.size() != r.vertexCount) return "vertex list and vertex count disagree";
  if (r.cornerCount != 3 * r.faceCount) return "corner count is not three per triangle";
  if (r.indices.size() != r.cornerCount) return "index list and corner count disagree";
  if (!AllBelow(r.indices, r.vertexCount)) return "vertex index out of range";
  if (!r.facePlanes.empty() && r.facePlanes.size() != r.faceCount)
    return "face plane list and triangle count disagree";

  if ((buildFlags & CMesh::kBuildMarks) && !r.cornerColours.empty() &&
      r.cornerColours.size() != r.cornerCount)
    return "corner colour list and corner count disagree";

  const bool derives = DerivesRenderVertices(r, buildFlags);
  if (buildFlags & (CMesh::kBuildEdges | CMesh::kBuildRender)) {
    if (!r.faceMaterials.empty() && r.faceMaterials.size() != r.faceCount)
      return "face material list and triangle count disagree";
    const uint64_t counted = Sum(r.materialFaceCounts);
    if (counted > r.faceCount) return "material face counts exceed the triangles";
    const bool spellsOutCounts = r.faceMaterials.empty() && !r.materialFaceCounts.empty() &&
                                 ((buildFlags & CMesh::kBuildEdges) || derives);
    if (spellsOutCounts && counted != r.faceCount)
      return "material face counts do not cover the triangles";
  }
  if ((buildFlags & CMesh::kBuildEdges) && !r.edgePlanes.empty() &&
      r.edgePlanes.size() != 3 * size_t(r.faceCount))
    return "edge plane list is not three per triangle";

  if (!(buildFlags & CMesh::kBuildRender)) return nullptr;
  if (!r.texCoords.empty() && r.texCoords.size() != r.cornerCount)
    return "texture coordinate list and corner count disagree";
  if (!r.vertexBones.empty()) {
    if (r.vertexBones.size() != r.vertexCount) return "bone list and vertex count disagree";
    if (!r.boneNames.empty() && !AllBelow(r.vertexBones, r.boneNames.size()))
      return "bone index out of range";
  }
  if (HasPrecomputedRenderVertices(r, buildFlags)) {
    const size_t renderVertices = r.renderVertexSources.size();
    if (renderVertices > CMesh::kMaxElements) return "more than 65535 render vertices";
    if (r.cornerRenderVertices.size() != r.cornerCount)
      return "corner render-vertex list and corner count disagree";
    if (!AllBelow(r.cornerRenderVertices, renderVertices)) return "render vertex out of range";
    if (!AllBelow(r.renderVertexSources, r.vertexCount)) return "render vertex source out of range";
    if (r.renderVertexNormals.size() != renderVertices)
      return "render-vertex normal list and render vertices disagree";
    if (Sum(r.materialRenderVertexCounts) > renderVertices)
      return "material render-vertex counts exceed the render vertices";
    bool normalsOk = true;
    for (uint16_t n : r.renderVertexNormals) {
      if (n < r.normals.size()) continue;
      Vexagen::DebugStream << "Error\n";
      normalsOk = false;
    }
    if (!normalsOk) return "normal index out of range";
    // A corner's colour and its camera-space normal are looked up by its normal index in the
    // pipeline's per-render-vertex arrays, which hold one entry per render vertex.
    if (!AllBelow(r.renderVertexNormals, renderVertices))
      return "normal index beyond the render vertices";
  } else if (derives) {
    if (r.cornerNormals.size() != r.cornerCount)
      return "corner normal list and corner count disagree";
    // Render vertices are made per entry of the material face counts, which the build takes
    // from the record or from its material names: a triangle of another material would be left
    // with corners that belong to no render vertex.
    const size_t materials =
        r.materialFaceCounts.empty() ? r.materialNames.size() : r.materialFaceCounts.size();
    if (materials > 0 && !AllBelow(FaceMaterialsOf(r), materials))
      return "triangle material without a face count";
  }
  return nullptr;
}

// Splits the corners of one vertex into normal groups: a corner joins the first group (in
// creation order) whose normal lies within kSameNormal of its own, else it opens a group. Past a
// few groups the search goes through a grid of cells at least as wide as the distance, so that
// a vertex shared by very many corners costs no quadratic time.
class CNormalGroups {
 public:
  void Reset() {
    normals.clear();
    m_cells.clear();
    m_indexed = false;
  }

  // The index of the corner normal's group.
  uint32_t Find(const CVector& n) {
    if (!m_indexed) {
      for (uint32_t g = 0; g < normals.size(); ++g)
        if (Close(n, normals[g])) return g;
      return Add(n);
    }
    int32_t cell[3];
    if (!CellOf(n, cell)) return Add(n);
    uint32_t best = UINT32_MAX;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          auto it = m_cells.find(Key(cell[0] + dx, cell[1] + dy, cell[2] + dz));
          if (it == m_cells.end()) continue;
          for (uint32_t g : it->second)
            if (g < best && Close(n, normals[g])) best = g;
        }
    return best != UINT32_MAX ? best : Add(n);
  }

  std::vector<CVector> normals;

 private:
  static constexpr size_t kLinear = 16;
  // Wider than sqrt(kSameNormal), so two close normals lie in the same or neighbouring cells.
  static constexpr float kCell = 0.0317f;
  static constexpr float kClamp = 1048575.0f;

  static bool Close(const CVector& a, const CVector& b) {
    return (a - b).SquaredLength() <= kSameNormal;
  }
  // Non-finite normals are never within any distance of another; they get no cell.
  static bool CellOf(const CVector& n, int32_t cell[3]) {
    const float c[3] = {n.x, n.y, n.z};
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(c[i])) return false;
      cell[i] = int32_t(std::floor(std::clamp(c[i] / kCell, -kClamp, kClamp)));
    }
    return true;
  }
  static uint64_t Key(int32_t x, int32_t y, int32_t z) {
    auto lane = [](int32_t v) { return uint64_t(uint32_t(v + (1 << 20) + 1) & 0x3FFFFF); };
    return lane(x) << 44 | lane(y) << 22 | lane(z);
  }
  uint32_t Add(const CVector& n) {
    const uint32_t g = uint32_t(normals.size());
    normals.push_back(n);
    if (m_indexed) {
      Index(g);
    } else if (normals.size() > kLinear) {
      m_indexed = true;
      for (uint32_t i = 0; i < normals.size(); ++i) Index(i);
    }
    return g;
  }
  void Index(uint32_t g) {
    int32_t cell[3];
    if (CellOf(normals[g], cell)) m_cells[Key(cell[0], cell[1], cell[2])].push_back(g);
  }
  std::unordered_map<uint64_t, std::vector<uint32_t>> m_cells;
  bool m_indexed = false;
};

}  // namespace

float MeshEndMarker() { return std::bit_cast<float>(0xFFFFFFFFu); }

bool IsMeshEndMarker(float x) { return std::bit_cast<uint32_t>(x) == 0xFFFFFFFFu; }

bool CMesh::Build(const CDbMesh& record, uint32_t buildFlags) {
  if (BuildFrom(record, buildFlags)) return true;
  BuildEmpty(record);
  return false;
}

bool CMesh::BuildFrom(const CDbMesh& r, uint32_t buildFlags) {
  *this = CMesh();
  if (const char* why = CheckRecord(r, buildFlags)) {
    Refuse(r.name, why);
    return false;
  }
  name = r.name;
  box = r.box;
  vertexCount = r.vertexCount;
  faceCount = r.faceCount;
  cornerCount = r.cornerCount;

  vertices = r.vertices;
  vertices.push_back({MeshEndMarker(), 0.0f, 0.0f});
  indices = r.indices;
  indices.push_back(kIndexEnd);
  words2 = r.words2;

  if (!r.facePlanes.empty()) {
    facePlanes = r.facePlanes;
  } else {
    facePlanes.reserve(faceCount + 1);
    for (uint32_t f = 0; f < faceCount; ++f) {
      const CVector& v0 = r.vertices[r.indices[3 * f]];
      const CVector e1 = r.vertices[r.indices[3 * f + 1]] - v0;
      const CVector e2 = r.vertices[r.indices[3 * f + 2]] - v0;
      CVector n = CrossProduct(e1, e2);
      if (n.SquaredLength() <= kDegenerateNormal) n = {0.0f, 0.0f, 1.0f};
      n = Normalized(n);
      facePlanes.push_back({n, DotProduct(n, v0)});
    }
  }
  facePlanes.push_back({MeshEndMarker(), 0.0f, 1.0f, 0.0f});

  if ((buildFlags & kBuildMarks) && !r.cornerColours.empty()) {
    vertexMarks.assign(vertexCount, 0);
    for (uint32_t c = 0; c < cornerCount; ++c)
      if (r.cornerColours[c] == 0x00FF0000u) vertexMarks[r.indices[c]] = 1;
  }

  if (buildFlags & kBuildEdges) {
    flags |= kFlagEdges;
    faceMaterials = FaceMaterialsOf(r);
    if (!r.edgePlanes.empty()) {
      edgePlanes = r.edgePlanes;
    } else {
      edgePlanes.reserve(3 * size_t(faceCount));
      for (uint32_t f = 0; f < faceCount; ++f) {
        const CVector& n = facePlanes[f].normal;
        for (int k = 0; k < 3; ++k) {
          const CVector& start = r.vertices[r.indices[3 * f + k]];
          const CVector& end = r.vertices[r.indices[3 * f + (k + 1) % 3]];
          const CVector m = CrossProduct(n, end - start);
          // An edge without direction bounds nothing; its plane has every point behind it so
          // that a degenerate triangle reports no contact. The test also catches NaNs.
          if (!(m.SquaredLength() > 0.0f)) {
            edgePlanes.push_back({0.0f, 0.0f, 0.0f, kFarPlane});
            continue;
          }
          const CVector inward = Normalized(m);
          edgePlanes.push_back({inward, DotProduct(inward, start)});
        }
      }
    }
  }

  if (buildFlags & kBuildRender) {
    flags |= kFlagRender;
    texCoords.reserve(r.texCoords.size());
    for (const CDbPair& pair : r.texCoords) texCoords.push_back(TexCoordOf(pair));
    if (!texCoords.empty()) flags |= kFlagTexCoords;
    boneNames = r.boneNames;
    vertexBones = r.vertexBones;

    if (!r.materialFaceCounts.empty()) {
      materialFaceCounts = r.materialFaceCounts;
    } else {
      materialFaceCounts.assign(r.materialNames.size(), 0);
      for (uint8_t m : r.faceMaterials)
        if (m < materialFaceCounts.size()) ++materialFaceCounts[m];
    }

    if (HasPrecomputedRenderVertices(r, buildFlags)) {
      cornerRenderVertices = r.cornerRenderVertices;
      materialRenderVertexCounts = r.materialRenderVertexCounts;
      renderVertexSources = r.renderVertexSources;
      renderVertexNormals = r.renderVertexNormals;
      normals.reserve(r.normals.size());
      for (const CVector& n : r.normals) normals.push_back(Padded(n));
      renderVertexCount = uint32_t(renderVertexSources.size());
    } else if (!r.cornerNormals.empty()) {
      if (!DeriveRenderVertices(r, FaceMaterialsOf(r))) return false;
    }

    if (renderVertexCount != 0) {
      flags |= kFlagRenderVertices;
      cornerNormalIndices.reserve(cornerCount + 1);
      for (uint32_t c = 0; c < cornerCount; ++c)
        cornerNormalIndices.push_back(renderVertexNormals[cornerRenderVertices[c]]);
      cornerNormalIndices.push_back(kIndexEnd);
      std::vector<CVector4> perRenderVertex;
      perRenderVertex.reserve(renderVertexCount);
      for (uint16_t n : renderVertexNormals) perRenderVertex.push_back(normals[n]);
      normals = std::move(perRenderVertex);
      renderNormalCount = uint32_t(normals.size());
    }
  }

  materialCount = uint32_t(materialFaceCounts.size());
  ComputeBoxVectors();
  BuildVertexBlocks();
  BuildPlaneBlocks();
  return true;
}

// A render vertex stands for the corners of one vertex that share a normal group and a material.
// They come out ordered by material, then vertex, then group; a group's normal gets its index
// when its first render vertex is made, so render vertices of one group share it.
bool CMesh::DeriveRenderVertices(const CDbMesh& r, const std::vector<uint16_t>& faceMaterialOf) {
  // The corners of each vertex, in triangle order (a corner's number is 3 × triangle + k).
  std::vector<uint32_t> firstCorner(vertexCount + 1, 0);
  for (uint32_t c = 0; c < cornerCount; ++c) ++firstCorner[r.indices[c] + 1];
  for (uint32_t v = 0; v < vertexCount; ++v) firstCorner[v + 1] += firstCorner[v];
  std::vector<uint32_t> cornersOf(cornerCount);
  {
    std::vector<uint32_t> fill(firstCorner.begin(), firstCorner.end() - 1);
    for (uint32_t c = 0; c < cornerCount; ++c) cornersOf[fill[r.indices[c]]++] = c;
  }

  // Groups are numbered across all vertices in vertex order, then creation order.
  struct Group {
    uint16_t vertex;
    uint32_t normalIndex;
    CVector normal;
  };
  struct Entry {
    uint16_t material;
    uint32_t group;
    uint32_t corner;
  };
  std::vector<Group> groups;
  std::vector<Entry> entries;
  entries.reserve(cornerCount);
  CNormalGroups finder;
  for (uint32_t v = 0; v < vertexCount; ++v) {
    finder.Reset();
    const uint32_t base = uint32_t(groups.size());
    for (uint32_t i = firstCorner[v]; i < firstCorner[v + 1]; ++i) {
      const uint32_t c = cornersOf[i];
      const uint32_t g = finder.Find(r.cornerNormals[c]);
      if (base + g == groups.size())
        groups.push_back({uint16_t(v), UINT32_MAX, r.cornerNormals[c]});
      const uint16_t material = faceMaterialOf.empty() ? 0 : faceMaterialOf[c / 3];
      entries.push_back({material, base + g, c});
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.material != b.material ? a.material < b.material : a.group < b.group;
  });

  cornerRenderVertices.assign(cornerCount, 0);
  uint32_t next = 0;
  size_t e = 0;
  for (uint32_t k = 0; k < materialFaceCounts.size(); ++k) {
    uint32_t made = 0;
    while (e < entries.size() && entries[e].material == k) {
      const uint32_t g = entries[e].group;
      if (next == kMaxElements) {
        Refuse(r.name, "more than 65535 render vertices");
        return false;
      }
      Group& group = groups[g];
      if (group.normalIndex == UINT32_MAX) {
        group.normalIndex = uint32_t(normals.size());
        normals.push_back(Padded(group.normal));
      }
      renderVertexSources.push_back(group.vertex);
      renderVertexNormals.push_back(uint16_t(group.normalIndex));
      for (; e < entries.size() && entries[e].material == k && entries[e].group == g; ++e)
        cornerRenderVertices[entries[e].corner] = uint16_t(next);
      ++next;
      ++made;
    }
    materialRenderVertexCounts.push_back(uint16_t(made));
  }
  renderVertexCount = uint32_t(renderVertexSources.size());
  return true;
}

void CMesh::BuildEmpty(const CDbMesh& record) {
  *this = CMesh();
  name = record.name;
  box = record.box;
  vertices.push_back({MeshEndMarker(), 0.0f, 0.0f});
  indices.push_back(kIndexEnd);
  facePlanes.push_back({MeshEndMarker(), 0.0f, 1.0f, 0.0f});
  ComputeBoxVectors();
  BuildVertexBlocks();
  BuildPlaneBlocks();
}

void CMesh::ComputeBoxVectors() {
  const CVector& c = box.centre;
  CVector h[3];
  for (int i = 0; i < 3; ++i) h[i] = box.axis[i] * box.halfExtent[i];
  const float cs[3] = {c.x, c.y, c.z};
  for (int j = 0; j < 3; ++j) {
    boxRows[j][0] = cs[j];
    for (int i = 0; i < 3; ++i) boxRows[j][i + 1] = j == 0 ? h[i].x : j == 1 ? h[i].y : h[i].z;
  }
  for (int i = 0; i < 3; ++i) halfAxes[i] = Padded(h[i]);
  centre = Padded(c);
}

void CMesh::BuildVertexBlocks() {
  const size_t n = vertexCount;
  vertexBlocks.assign(((n + 7) & ~size_t(7)) + 1, CVertexBlock{});
  auto put = [this](size_t block, int lane, const CVector& v) {
    vertexBlocks[block].x[lane] = v.x;
    vertexBlocks[block].y[lane] = v.y;
    vertexBlocks[block].z[lane] = v.z;
  };
  size_t m = 0;
  for (; 4 * m + 4 <= n; ++m)
    for (int lane = 0; lane < 4; ++lane) put(m, lane, vertices[4 * m + lane]);
  if (n % 4 != 0) {
    for (int lane = 0; lane < 4; ++lane) put(m, lane, vertices[std::min(4 * m + lane, n - 1)]);
    ++m;
  }
  // The SSE kernels take the blocks two at a time.
  if (m % 2 != 0) {
    for (int lane = 0; lane < 4; ++lane) put(m, lane, vertices[0]);
    ++m;
  }
  vertexBlocks[m].x[0] = MeshEndMarker();
}

void CMesh::BuildPlaneBlocks() {
  const size_t n = faceCount;
  planeBlocks.assign(((n + 3) & ~size_t(3)) + 1, CPlaneBlock{});
  size_t m = 0;
  for (; 4 * m < n; ++m) {
    for (int lane = 0; lane < 4; ++lane) {
      const size_t p = 4 * m + lane;
      const CPlane& plane = facePlanes[std::min(p, n - 1)];
      CPlaneBlock& block = planeBlocks[m];
      block.x[lane] = plane.normal.x;
      block.y[lane] = plane.normal.y;
      block.z[lane] = plane.normal.z;
      block.d[lane] = p < n ? plane.d : kFarPlane;
    }
  }
  planeBlocks[m].x[0] = MeshEndMarker();
}

bool CMesh::BindBones(CFrameSet& skeleton, CFrame& meshFrame) {
  if (skeleton.elements.empty() || vertexBones.empty() || boneNames.empty()) return true;
  if (vertexBones.size() != vertexCount || vertices.size() < vertexCount) return false;
  const size_t elementCount = skeleton.elements.size();

  // A bone name that matches no element stays bound to element 0.
  std::vector<size_t> element(boneNames.size(), 0);
  for (size_t i = 0; i < boneNames.size(); ++i)
    for (size_t k = 0; k < elementCount; ++k)
      if (skeleton.elements[k]->name == boneNames[i]) {
        element[i] = k;
        break;
      }
  for (uint8_t b : vertexBones) {
    if (b >= element.size() || element[b] > 0xFF) {
      Trace("CMesh::BindBones (\"%s\") : bone %u cannot be bound, mesh left unbound", name.c_str(),
            unsigned(b));
      return false;
    }
  }

  meshFrame.UpdateWorld();
  for (auto& e : skeleton.elements) e->frame.UpdateWorld();
  const CQuaternion& meshRotation = meshFrame.WorldRotation();
  const CVector& meshPosition = meshFrame.WorldPosition();
  const float meshScale = meshFrame.WorldScale();
  for (uint32_t j = 0; j < vertexCount; ++j) {
    vertexBones[j] = uint8_t(element[vertexBones[j]]);
    const CFrame& bone = skeleton.elements[vertexBones[j]]->frame;
    CVector w;
    CQuaternion::Rotate(w, meshRotation, vertices[j] * meshScale);
    w += meshPosition;
    CVector local;
    CQuaternion::InverseRotate(local, bone.WorldRotation(), w - bone.WorldPosition());
    vertices[j] = local * (1.0f / bone.WorldScale());
  }

  // Regroup by bone in skeleton order; each vertex keeps its relative order.
  std::vector<uint16_t> newIndex(vertexCount);
  std::vector<CVector> newVertices;
  std::vector<uint8_t> newBones;
  std::vector<uint8_t> newMarks;
  newVertices.reserve(vertexCount);
  newBones.reserve(vertexCount);
  boneVertexCounts.clear();
  // Bucket the vertices by element first, so regrouping costs no element × vertex passes.
  std::vector<uint32_t> perElement(elementCount + 1, 0);
  for (uint8_t b : vertexBones) ++perElement[b + 1];
  std::vector<uint32_t> order(vertexCount);
  {
    std::vector<uint32_t> fill(elementCount, 0);
    for (size_t k = 1; k < elementCount; ++k) fill[k] = fill[k - 1] + perElement[k];
    for (uint32_t j = 0; j < vertexCount; ++j) order[fill[vertexBones[j]]++] = j;
  }
  for (uint32_t j : order) {
    newIndex[j] = uint16_t(newVertices.size());
    newVertices.push_back(vertices[j]);
    newBones.push_back(vertexBones[j]);
    if (!vertexMarks.empty()) newMarks.push_back(vertexMarks[j]);
  }
  for (size_t k = 0; k < elementCount; ++k) boneVertexCounts.push_back(uint16_t(perElement[k + 1]));

  vertices = std::move(newVertices);
  vertexBones = std::move(newBones);
  // The marks follow their vertices, so a later bake moves the vertices that were marked.
  if (!vertexMarks.empty()) vertexMarks = std::move(newMarks);
  for (uint32_t c = 0; c < cornerCount && c < indices.size(); ++c)
    indices[c] = newIndex[indices[c]];
  for (uint16_t& source : renderVertexSources) source = newIndex[source];
  boneNames.clear();
  return true;
}

void CMesh::BakeMarkedVertices(CFrame& frame) {
  if (vertexMarks.empty() || (flags & kFlagBakeDone)) return;
  CFrame* parent = frame.Parent();
  if (!parent) return;
  parent->UpdateWorld();
  frame.UpdateWorld();
  const size_t count = std::min<size_t>({vertexCount, vertexMarks.size(), vertices.size()});
  for (size_t v = 0; v < count; ++v) {
    if (!(vertexMarks[v] & 1)) continue;
    CVector w;
    CQuaternion::Rotate(w, frame.WorldRotation(), vertices[v] * frame.WorldScale());
    w += frame.WorldPosition();
    CVector local;
    CQuaternion::InverseRotate(local, parent->WorldRotation(), w - parent->WorldPosition());
    vertices[v] = local * (1.0f / parent->WorldScale());
  }
  flags |= kFlagBaked | kFlagBakeDone;
}

bool BuildMesh(const CDbMesh& record, CMesh& mesh, uint32_t buildFlags) {
  return mesh.Build(record, buildFlags);
}

bool BindMeshBones(CMesh& mesh, CFrame& frame, CFrameSet& skeleton) {
  return mesh.BindBones(skeleton, frame);
}

void BakeMeshMarkedVertices(CMesh& mesh, CFrame& frame) { mesh.BakeMarkedVertices(frame); }
