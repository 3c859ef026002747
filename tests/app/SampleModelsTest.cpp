// The object models of the built sample installation, as the drawing's back-face test sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "geometry3d/DbFile.h"

namespace {

// The closed parts of a mesh (faces joined by shared vertices, every edge met once each way) and
// the volume each encloses by its face planes: (1/3) x the sum of area x d over its faces. It is
// positive when the planes' fronts face outward, the side the back-face test keeps a face for; a
// part whose planes face inward shows the viewer its far faces, and the scenery's depth hides
// them where they stand on the floor. Open parts (flat cards) have no inside and are left out.
std::vector<double> ClosedPartVolumes(const CDbMesh& mesh) {
  const size_t faces = std::min(mesh.indices.size() / 3, mesh.facePlanes.size());
  std::vector<size_t> parent(mesh.vertices.size());
  std::iota(parent.begin(), parent.end(), size_t(0));
  auto root = [&](size_t v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  for (size_t f = 0; f < faces; ++f)
    for (int k = 1; k < 3; ++k) parent[root(mesh.indices[3 * f + k])] = root(mesh.indices[3 * f]);
  struct Part {
    double volume = 0;
    std::map<std::pair<uint16_t, uint16_t>, int> edges;  // +1 one way, -1 the other
  };
  std::map<size_t, Part> parts;
  for (size_t f = 0; f < faces; ++f) {
    const uint16_t* i = &mesh.indices[3 * f];
    Part& part = parts[root(i[0])];
    const CVector &a = mesh.vertices[i[0]], &b = mesh.vertices[i[1]], &c = mesh.vertices[i[2]];
    const CVector e1 = b - a, e2 = c - a;
    const double nx = double(e1.y) * e2.z - double(e1.z) * e2.y;
    const double ny = double(e1.z) * e2.x - double(e1.x) * e2.z;
    const double nz = double(e1.x) * e2.y - double(e1.y) * e2.x;
    const double area = 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
    part.volume += area * mesh.facePlanes[f].d / 3.0;
    for (int k = 0; k < 3; ++k) {
      const uint16_t from = i[k], to = i[(k + 1) % 3];
      part.edges[{std::min(from, to), std::max(from, to)}] += from < to ? 1 : -1;
    }
  }
  std::vector<double> volumes;
  for (const auto& [key, part] : parts) {
    bool closed = true;
    for (const auto& [edge, balance] : part.edges) closed = closed && balance == 0;
    if (closed) volumes.push_back(part.volume);
  }
  return volumes;
}

// Every closed part of every object's mesh faces outward, so that the 3D device draws the faces
// toward the viewer: the figures' feet, nearer than the floor behind them, then show. The
// puzzles' scenes and the sliding blocks' ending too: they are lit face by face, and a face
// whose normal points inward is lit from behind.
TEST(SampleModelsTest, EveryClosedPartOfTheObjectsFacesOutward) {
  const std::filesystem::path sample = WENDRIK_SAMPLE_DIR;
  std::vector<std::string> checked;
  for (const char* folder :
       {"Objets/MESH", "Objets/EFFETS/MESH", "Objets/Meshes", "Objets/Anims"}) {
    if (!std::filesystem::exists(sample / folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(sample / folder)) {
      if (entry.path().extension() != ".db") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      CDbFile db;
      ASSERT_NO_THROW(db.Read(in)) << entry.path();
      for (const auto& [name, mesh] : db.meshes) {
        const std::vector<double> volumes = ClosedPartVolumes(mesh);
        for (double v : volumes)
          EXPECT_GT(v, 0.0) << entry.path().filename() << " mesh " << name << ": " << v;
        if (!volumes.empty())
          checked.push_back(std::string(folder) + "/" + entry.path().stem().string());
      }
    }
  }
  // The figures of the hall's first picture and the puzzles' scenes are among them.
  for (const char* scene : {"Objets/MESH/hero", "Objets/MESH/steward", "Objets/MESH/lanterne",
                            "Objets/Meshes/Taquin", "Objets/Meshes/Runes", "Objets/Anims/Taquin"})
    EXPECT_NE(std::find(checked.begin(), checked.end(), scene), checked.end()) << scene;
}

}  // namespace
