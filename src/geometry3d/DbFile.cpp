/*
 * Decodes a scene database from a byte stream into the tables of CDbFile. Control runs from
 * ReadDbFile or a Read overload through Load, which takes the sections in file order, to a record
 * reader per entry and down to the primitives that advance the shared CDbStream. The position in
 * the stream alone ties bytes to fields, so the order of the reads is the format, and data that
 * old versions hold but the records do not keep is still consumed. List counts are checked against
 * the stream before memory is allocated for them. A malformed file ends in an exception, which
 * leaves the tables partly filled.
 */
#include "geometry3d/DbFile.h"

#include <iterator>
#include <memory>
#include <type_traits>

#include "common/File.h"
#include "framework/Exceptions.h"

void CDbStream::Fail() { throw Vexagen::CException(kInvalidDbFile); }

namespace {

// The smallest number of bytes an entry can take, used to bound counts before anything is
// allocated for them.
constexpr size_t kTextBytes = 4;

// Copies the elements as one block, so the layout of T in memory must equal its layout in the
// file, byte order included. A count of 3 for CVector takes 36 bytes.
template <typename T>
void ReadRawList(CDbStream& s, std::vector<T>& list) {
  static_assert(std::is_trivially_copyable_v<T>);
  uint32_t n = 0;
  ReadDbU32(s, n);
  // Must come before the resize: a damaged count of 0xFFFFFFFF would otherwise ask for about 51 GB
  // of vectors.
  s.RequireElements(n, sizeof(T));
  list.resize(n);
  s.ReadRaw(list.data(), size_t(n) * sizeof(T));
}

// A counted list whose elements are read one by one, each of at least minBytes bytes.
template <typename T, typename ReadOne>
void ReadCounted(CDbStream& s, std::vector<T>& list, size_t minBytes, ReadOne readOne) {
  uint32_t n = 0;
  ReadDbU32(s, n);
  s.RequireElements(n, minBytes);
  // Assigning fresh elements, where a resize would keep old ones, matters because an element
  // reader may append to or skip fields.
  list.assign(n, T());
  for (T& item : list) readOne(item);
}

// A section: a count, then per entry a name and a value read into a fresh entry of the table.
template <typename T, typename ReadOne>
void ReadSection(CDbStream& s, std::map<std::string, T>& table, ReadOne readOne) {
  uint32_t n = 0;
  ReadDbU32(s, n);
  // Only a lower bound: 4 bytes is the length word of an entry's name, and the record's own reads
  // check the rest.
  s.RequireElements(n, kTextBytes);
  for (uint32_t i = 0; i < n; ++i) {
    std::string name;
    ReadDbString(s, name);
    // A repeated name holds the last record whole, not a blend of old and new fields.
    T& entry = table[name];
    // Needed because record readers skip fields: a version 0 mesh that repeats the name of a
    // fuller one must leave an empty mesh.
    entry = T();
    readOne(entry);
  }
}

// Old meshes stored one normal per triangle; the plane goes through the triangle's first vertex.
void RebuildFacePlanes(CDbMesh& mesh, const std::vector<CVector>& oldNormals) {
  // Widened to 64 bits so that faces * 3 cannot wrap: a count of 0x55555556 would give 2 in 32
  // bits and pass the size test below.
  const uint64_t faces = mesh.faceCount;
  // Checked before the resize, so the number of planes is bounded by lists that were really read.
  if (oldNormals.size() < faces || mesh.indices.size() < faces * 3) CDbStream::Fail();
  mesh.facePlanes.resize(faces);
  for (uint64_t k = 0; k < faces; ++k) {
    const uint16_t first = mesh.indices[k * 3];
    if (first >= mesh.vertices.size()) CDbStream::Fail();
    const CVector& n = oldNormals[k];
    // The plane's second value is the normal's dot product with the vertex: normal (0, 1, 0) and
    // vertex (5, 2, 7) give 2.
    mesh.facePlanes[k] = CPlane(n, DotProduct(n, mesh.vertices[first]));
  }
  mesh.edgePlanes.clear();
}

}  // namespace

void SkipDbWord(CDbStream& s) { s.Take(4); }

void ReadDbU32(CDbStream& s, uint32_t& value) {
  const uint8_t* p = s.Take(4);
  // Assembled by shifts, so the result does not depend on the host's byte order: bytes 0B 00 00 00
  // give 11. The casts come first because shifting a promoted byte left by 24 could overflow a
  // signed int.
  value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void ReadDbFloat(CDbStream& s, float& value) {
  static_assert(sizeof(float) == 4);
  s.ReadRaw(&value, 4);
}

void ReadDbString(CDbStream& s, std::string& text) {
  uint32_t length = 0;
  ReadDbU32(s, length);
  // Takes the whole stored length even when the text ends sooner. With length 6 and the bytes
  // "cube", zero, "x", the text is "cube" and the next read starts after the "x".
  const char* bytes = reinterpret_cast<const char*>(s.Take(length));
  size_t used = 0;
  while (used < length && bytes[used] != '\0') ++used;
  text.assign(bytes, used);
}

void ReadDbVector(CDbStream& s, CVector& v) {
  ReadDbFloat(s, v.x);
  ReadDbFloat(s, v.y);
  ReadDbFloat(s, v.z);
}

void ReadDbQuaternion(CDbStream& s, CQuaternion& q) {
  ReadDbFloat(s, q.x);
  ReadDbFloat(s, q.y);
  ReadDbFloat(s, q.z);
  ReadDbFloat(s, q.w);
}

void ReadDbOrientedBox(CDbStream& s, COrientedBox& box) {
  ReadDbVector(s, box.centre);
  for (int i = 0; i < 3; ++i) {
    ReadDbVector(s, box.axis[i]);
    ReadDbFloat(s, box.halfExtent[i]);
  }
  // The radius is not in the file, so it can only be derived once all three half-extents are read.
  box.UpdateRadius();
}

void ReadDbByteList(CDbStream& s, std::vector<uint8_t>& list) { ReadRawList(s, list); }
void ReadDbShortList(CDbStream& s, std::vector<uint16_t>& list) { ReadRawList(s, list); }
void ReadDbWordList(CDbStream& s, std::vector<uint32_t>& list) { ReadRawList(s, list); }
void ReadDbPairList(CDbStream& s, std::vector<CDbPair>& list) { ReadRawList(s, list); }
void ReadDbVectorList(CDbStream& s, std::vector<CVector>& list) { ReadRawList(s, list); }
void ReadDbPlaneList(CDbStream& s, std::vector<CPlane>& list) { ReadRawList(s, list); }

void ReadDbStringList(CDbStream& s, std::vector<std::string>& list) {
  ReadCounted(s, list, kTextBytes, [&](std::string& text) { ReadDbString(s, text); });
}

std::string DbBareFileName(const std::string& name) {
  const size_t cut = name.find_last_of("\\/:");
  // "maps\wall.tga" gives "wall.tga", and a name that ends in a separator gives an empty one. The
  // dot test has to follow the cut, since "c:.." becomes ".." only here.
  std::string bare = cut == std::string::npos ? name : name.substr(cut + 1);
  if (bare == "." || bare == "..") bare.clear();
  return bare;
}

void ReadDbMeshRecord(CDbStream& s, CDbMesh& m) {
  uint32_t v = 0;
  ReadDbU32(s, v);
  // A version 0 record is the version word alone; the mesh keeps the values it came with.
  if (v < 1) return;
  std::vector<uint16_t> droppedShorts;
  std::vector<uint32_t> droppedWords;
  std::vector<CVector> oldNormals, droppedVectors;
  ReadDbString(s, m.name);
  ReadDbString(s, m.text2);
  ReadDbOrientedBox(s, m.box);
  ReadDbU32(s, m.vertexCount);
  ReadDbU32(s, m.faceCount);
  ReadDbU32(s, m.cornerCount);
  ReadDbStringList(s, m.materialNames);
  ReadDbVectorList(s, m.vertices);
  ReadDbWordList(s, m.words1);
  // The dropped lists are read only to move the stream past them; without that, each later field
  // would start at the wrong byte.
  if (v < 8) ReadDbShortList(s, droppedShorts);
  ReadDbByteList(s, m.faceMaterials);
  // Versions 1 to 5 store a normal per face here, which is kept until the planes are rebuilt at
  // the end.
  if (v < 6) ReadDbVectorList(s, oldNormals);
  ReadDbWordList(s, m.words2);
  ReadDbShortList(s, m.indices);
  ReadDbWordList(s, m.cornerColours);
  ReadDbVectorList(s, m.cornerNormals);
  ReadDbPairList(s, m.texCoords);
  ReadDbPairList(s, m.pairs1);
  ReadDbPairList(s, m.pairs2);
  ReadDbWordList(s, m.words3);
  if (v < 6) ReadDbVectorList(s, droppedVectors);
  if (v >= 4) {
    ReadDbShortList(s, m.shorts1);
    ReadDbShortList(s, m.materialFaceCounts);
    if (v < 6) ReadDbWordList(s, droppedWords);
    ReadDbStringList(s, m.boneNames);
    ReadDbByteList(s, m.vertexBones);
    ReadDbShortList(s, m.cornerRenderVertices);
    ReadDbShortList(s, m.materialRenderVertexCounts);
    ReadDbShortList(s, m.renderVertexSources);
    ReadDbShortList(s, m.renderVertexNormals);
    ReadDbVectorList(s, m.normals);
  }
  // Version 5 alone has this extra list; version 4 goes straight on to the rebuild.
  if (v == 5) ReadDbShortList(s, droppedShorts);
  if (v >= 6) {
    ReadDbPlaneList(s, m.facePlanes);
    ReadDbPlaneList(s, m.edgePlanes);
  } else {
    // Has to wait until faceCount, vertices and indices are all read, because the rebuild uses the
    // three together.
    RebuildFacePlanes(m, oldNormals);
  }
}

void ReadDbFrameRecord(CDbStream& s, CDbFrame& f) {
  uint32_t v = 0;
  ReadDbU32(s, v);
  if (v >= 1) {
    ReadDbString(s, f.name);
    ReadDbString(s, f.className);
    ReadDbString(s, f.meshName);
    ReadDbString(s, f.parentName);
    ReadDbQuaternion(s, f.rotation);
    ReadDbVector(s, f.position);
    ReadDbFloat(s, f.scale);
  }
  // Set explicitly because records below version 7 do not hold it and the caller may pass a used
  // frame.
  f.kind = 0;
  if (v >= 7) ReadDbU32(s, f.kind);
  if (v >= 9) ReadDbWordList(s, f.words);
  if (v >= 10) {
    ReadDbPairList(s, f.pairs);
    ReadDbStringList(s, f.texts);
    ReadDbShortList(s, f.shorts);
  }
}

void ReadDbMaterialRecord(CDbStream& s, CDbMaterial& m) {
  uint32_t v = 0;
  ReadDbU32(s, v);
  if (v >= 1) {
    for (std::string& name : m.names) ReadDbString(s, name);
    for (uint32_t& param : m.params) ReadDbU32(s, param);
    // Only the texture file name is cut to its last component; the other six names stay as stored.
    m.names[2] = DbBareFileName(m.names[2]);
  }
  // Records below version 4 end up with 1, not the 0 that a fresh CDbMaterial starts with.
  m.extra = 1.0f;
  if (v >= 4) ReadDbFloat(s, m.extra);
}

void ReadDbKeyParams(CDbStream& s, CDbKeyParams& params) {
  for (uint32_t& word : params.words) ReadDbU32(s, word);
}

void ReadDbRotationKey(CDbStream& s, CDbRotationKey& key, uint32_t recordVersion) {
  ReadDbU32(s, key.time);
  ReadDbQuaternion(s, key.value);
  // Skips one quaternion, four floats of 4 bytes, that sits between value and aux1 in old records.
  if (recordVersion < 9) s.Take(16);
  ReadDbQuaternion(s, key.aux1);
  ReadDbQuaternion(s, key.aux2);
  ReadDbU32(s, key.word);
  ReadDbKeyParams(s, key.params);
}

void ReadDbScaleKey(CDbStream& s, CDbScaleKey& key, uint32_t recordVersion) {
  ReadDbU32(s, key.time);
  ReadDbVector(s, key.value);
  if (recordVersion < 9) s.Take(12);
  ReadDbKeyParams(s, key.params);
}

void ReadDbPositionKey(CDbStream& s, CDbPositionKey& key, uint32_t recordVersion) {
  ReadDbU32(s, key.time);
  ReadDbVector(s, key.value);
  if (recordVersion < 9) s.Take(12);
  ReadDbVector(s, key.aux1);
  ReadDbVector(s, key.aux2);
  ReadDbKeyParams(s, key.params);
}

void ReadDbNamedKey(CDbStream& s, CDbNamedKey& key) {
  ReadDbString(s, key.name);
  ReadDbU32(s, key.word);
  ReadDbVectorList(s, key.points);
  ReadDbKeyParams(s, key.params);
}

void ReadDbNoteKey(CDbStream& s, CDbNoteKey& key) {
  ReadDbU32(s, key.time);
  ReadDbString(s, key.text);
}

void ReadDbSimpleRotationKey(CDbStream& s, CDbSimpleRotationKey& key) {
  ReadDbU32(s, key.time);
  ReadDbQuaternion(s, key.value);
}

void ReadDbSimpleVectorKey(CDbStream& s, CDbSimpleVectorKey& key) {
  ReadDbU32(s, key.time);
  ReadDbVector(s, key.value);
}

void ReadDbAnimationRecord(CDbStream& s, CDbAnimation& a) {
  uint32_t v = 0;
  ReadDbU32(s, v);
  if (v >= 1) {
    ReadDbString(s, a.name);
    ReadDbString(s, a.text2);
    ReadDbU32(s, a.word);
    // Smallest key sizes in the file: the bound on each count.
    const size_t rotationBytes = v < 9 ? 92 : 76, scaleBytes = v < 9 ? 48 : 36,
                 positionBytes = v < 9 ? 72 : 60;
    // The 76 bytes are time 4, three quaternions 48, word 4 and params 20; the quaternion dropped
    // below version 9 makes 92. The scale and position sizes add up the same way, with 12 bytes
    // more for the dropped vector. A change to a key reader must be carried over to these sums.
    ReadCounted(s, a.rotationKeys, rotationBytes,
                [&](CDbRotationKey& k) { ReadDbRotationKey(s, k, v); });
    ReadCounted(s, a.scaleKeys, scaleBytes, [&](CDbScaleKey& k) { ReadDbScaleKey(s, k, v); });
    ReadCounted(s, a.positionKeys, positionBytes,
                [&](CDbPositionKey& k) { ReadDbPositionKey(s, k, v); });
    // 32 is the size of a key with empty name and no points: name length 4, word 4, point count 4
    // and params 20.
    ReadCounted(s, a.namedKeys, 32, [&](CDbNamedKey& k) { ReadDbNamedKey(s, k); });
  }
  if (v >= 4) ReadCounted(s, a.noteKeys, 8, [&](CDbNoteKey& k) { ReadDbNoteKey(s, k); });
  if (v >= 11) {
    ReadCounted(s, a.simpleRotationKeys, 20,
                [&](CDbSimpleRotationKey& k) { ReadDbSimpleRotationKey(s, k); });
    ReadCounted(s, a.simpleScaleKeys, 16,
                [&](CDbSimpleVectorKey& k) { ReadDbSimpleVectorKey(s, k); });
    ReadCounted(s, a.simplePositionKeys, 16,
                [&](CDbSimpleVectorKey& k) { ReadDbSimpleVectorKey(s, k); });
  }
}

// Unlike meshes, frames, materials and animations, a camera record has no version word, so its
// layout is fixed; the same holds for lights.
void ReadDbCameraRecord(CDbStream& s, CDbCamera& c) {
  ReadDbString(s, c.name);
  ReadDbString(s, c.text2);
  ReadDbQuaternion(s, c.rotation);
  ReadDbVector(s, c.position);
  ReadDbFloat(s, c.fov);
  ReadDbFloat(s, c.near);
  ReadDbFloat(s, c.far);
  ReadDbU32(s, c.word);
}

void ReadDbLightRecord(CDbStream& s, CDbLight& l) {
  ReadDbString(s, l.name);
  ReadDbString(s, l.text2);
  ReadDbQuaternion(s, l.rotation);
  ReadDbVector(s, l.position);
  ReadDbU32(s, l.ambient);
  ReadDbU32(s, l.diffuse);
  ReadDbU32(s, l.specular);
  ReadDbFloat(s, l.range0);
  ReadDbFloat(s, l.range1);
  ReadDbFloat(s, l.range2);
  ReadDbFloat(s, l.coneAngle);
  ReadDbFloat(s, l.intensity);
  ReadDbU32(s, l.flags);
}

void ReadDbAnimations(CDbStream& s, std::map<std::string, CDbAnimation>& table) {
  ReadSection(s, table, [&](CDbAnimation& a) { ReadDbAnimationRecord(s, a); });
}
void ReadDbCameras(CDbStream& s, std::map<std::string, CDbCamera>& table) {
  ReadSection(s, table, [&](CDbCamera& c) { ReadDbCameraRecord(s, c); });
}
void ReadDbLights(CDbStream& s, std::map<std::string, CDbLight>& table) {
  ReadSection(s, table, [&](CDbLight& l) { ReadDbLightRecord(s, l); });
}

void CDbFile::Clear() {
  texts.clear();
  meshes.clear();
  materials.clear();
  animations.clear();
  frames.clear();
  cameras.clear();
  lights.clear();
}

void CDbFile::Read(CDbStream& stream) {
  Clear();
  // Load does not clear: called on its own it adds to the tables and replaces entries of the same
  // name.
  Load(stream);
}

void CDbFile::Read(const void* data, size_t size) {
  CDbStream stream(data, size);
  Read(stream);
}

void CDbFile::Read(std::istream& in) {
  // Stream buffer iterators take the bytes unformatted, so values that look like white space are
  // not skipped.
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Read(bytes.data(), bytes.size());
}

void CDbFile::Load(CDbStream& s) {
  SkipDbWord(s);
  ReadDbU32(s, version);
  // Refused before any section is read, since the layout of a newer file is unknown. Version 0
  // passes and leaves the tables as they were.
  if (version > kDbNewestFileVersion) CDbStream::Fail();
  if (version >= 1) {
    ReadSection(s, texts, [&](std::string& text) { ReadDbString(s, text); });
    ReadSection(s, meshes, [&](CDbMesh& m) { ReadDbMeshRecord(s, m); });
    ReadSection(s, frames, [&](CDbFrame& f) { ReadDbFrameRecord(s, f); });
    ReadSection(s, materials, [&](CDbMaterial& m) { ReadDbMaterialRecord(s, m); });
    ReadDbAnimations(s, animations);
  }
  if (version >= 2) {
    ReadDbCameras(s, cameras);
    ReadDbLights(s, lights);
  }
  if (version >= 3 && version <= 8) {
    std::map<std::string, std::vector<uint32_t>> obsolete;
    // The section is parsed and thrown away, so damage inside it still refuses the file.
    ReadSection(s, obsolete, [&](std::vector<uint32_t>& words) { ReadDbWordList(s, words); });
  }
}

// Failure has two forms: false for a file that cannot be opened or read, with db untouched, and an
// exception from db.Read for bad contents, with db already cleared.
bool ReadDbFile(const std::string& name, CDbFile& db) {
  CFile file;
  if (!file.Open(name.c_str(), CFile::kAccessRead | CFile::kShareRead)) return false;
  uint32_t length = 0;
  if (!file.GetLength(length)) return false;
  // One block read into an uninitialised buffer (at least one byte, so it is never null): the
  // loader copies it into the lists once.
  std::unique_ptr<char[]> bytes(new char[size_t(length) + 1]);
  if (!file.Read(bytes.get(), length)) return false;
  // Closed before parsing, so the file is not held open while the records are built or if the
  // loader throws.
  file.Close();
  db.Read(bytes.get(), length);
  return true;
}
