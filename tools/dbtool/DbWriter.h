#pragma once
// Writes scene databases (.db). A description lists the entries of each section in file order,
// each with the record version to write it in, so that every file and record version, repeated
// names and the obsolete section can be produced.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "geometry3d/DbFile.h"

namespace dbtool {

template <typename T>
struct Entry {
  std::string key;
  uint32_t recordVersion = 0;
  T record;
};

struct ObsoleteEntry {
  std::string key;
  std::vector<uint32_t> words;
};

struct DbDescription {
  uint32_t lead = 0;
  uint32_t version = kDbNewestFileVersion;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<Entry<CDbMesh>> meshes;
  std::vector<Entry<CDbFrame>> frames;
  std::vector<Entry<CDbMaterial>> materials;
  std::vector<Entry<CDbAnimation>> animations;
  std::vector<std::pair<std::string, CDbCamera>> cameras;
  std::vector<std::pair<std::string, CDbLight>> lights;
  // Written only by file versions 3 to 8.
  std::vector<ObsoleteEntry> obsolete;
};

// The file's bytes. Sections and fields absent from the chosen versions are left out; values the
// old versions carry and the loader drops are written as zeros, except the old per-triangle
// normals of meshes below version 6, which come from facePlanes (or the triangles).
std::string WriteDb(const DbDescription& db);

// A description of a loaded database: its file version, its entries in table order, every record
// in the newest record version.
DbDescription Describe(const CDbFile& db);

// Derived mesh values: an axis-aligned box around the vertices, the three counts from the lists,
// a plane per triangle through its first vertex.
void DeriveMeshBox(CDbMesh& mesh);
void DeriveMeshCounts(CDbMesh& mesh);
void DeriveMeshFacePlanes(CDbMesh& mesh);
// One normal per face corner: its face's (the mesh is lit flat).
void DeriveMeshFlatNormals(CDbMesh& mesh);

}  // namespace dbtool
