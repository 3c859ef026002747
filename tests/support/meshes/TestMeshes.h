#pragma once
// Collision meshes made in memory, for the tests and the benchmarks of hit tests and collisions.
#include <cstdint>
#include <string>
#include <vector>

#include "geometry3d/DbFile.h"

namespace testsupport {

// Adds a mesh and its frame of the same name, unturned at the origin.
void AddMesh(CDbFile& db, const std::string& name, std::vector<CVector> vertices,
             std::vector<uint16_t> indices);

// Adds a grid of cu x cv quads from corner along u and v, two triangles a-b-c and a-c-d per quad:
// the front side is the one the order runs clockwise on (with u along x and v along z, the side
// toward -y, which is up).
void AddGrid(CDbFile& db, const std::string& name, const CVector& corner, const CVector& u,
             const CVector& v, int cu, int cv);

}  // namespace testsupport
