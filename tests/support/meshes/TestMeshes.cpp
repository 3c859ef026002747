/*
 * Fills a CDbFile's mesh and frame tables straight from vertex and index lists; AddGrid builds
 * such lists and passes them to AddMesh.
 */
#include "TestMeshes.h"

#include <utility>

namespace testsupport {

void AddMesh(CDbFile& db, const std::string& name, std::vector<CVector> vertices,
             std::vector<uint16_t> indices) {
  CDbMesh& m = db.meshes[name];
  m.name = name;
  // The counts are taken before the moves below, after which the vectors can't be relied on.
  m.vertexCount = uint32_t(vertices.size());
  m.faceCount = uint32_t(indices.size() / 3);
  m.cornerCount = uint32_t(indices.size());
  m.vertices = std::move(vertices);
  m.indices = std::move(indices);
  CDbFrame& f = db.frames[name];
  f.name = name;
  f.meshName = name;
  f.rotation = CQuaternion(0, 0, 0, 1);
}

void AddGrid(CDbFile& db, const std::string& name, const CVector& corner, const CVector& u,
             const CVector& v, int cu, int cv) {
  std::vector<CVector> vertices;
  std::vector<uint16_t> indices;
  for (int j = 0; j <= cv; ++j)
    for (int i = 0; i <= cu; ++i) vertices.push_back(corner + u * float(i) + v * float(j));
  // Rows hold cu + 1 vertices: with cu = 2, at(1, 1) is 4. Indices are 16 bits, so (cu + 1) * (cv
  // + 1) must not exceed 65536.
  auto at = [cu](int i, int j) { return uint16_t(j * (cu + 1) + i); };
  for (int j = 0; j < cv; ++j)
    for (int i = 0; i < cu; ++i)
      for (uint16_t k :
           {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
        indices.push_back(k);
  AddMesh(db, name, std::move(vertices), std::move(indices));
}

}  // namespace testsupport
