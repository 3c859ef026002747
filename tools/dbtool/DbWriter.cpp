/*
 * Turns a database description into the bytes of a .db file, and computes mesh values that follow
 * from the vertices and triangles. WriteDb walks the sections in file order and passes records to
 * Write functions, which append to the one ByteWriter they share. Nothing is patched afterwards,
 * so the order of the calls is the file layout. The file version chooses the sections; a mesh,
 * frame, material or animation also starts with its own version, which chooses its fields. The
 * Derive functions change only the mesh they are given, so they must run before WriteDb for their
 * values to reach the file.
 */
#include "DbWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dbtool {
namespace {

class ByteWriter {
 public:
  std::string out;

  // Shifting fixes the byte order as little-endian on any host: 0x01020304 is stored as 04 03 02
  // 01.
  void U32(uint32_t v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.append(b, 4);
  }
  void U16(uint16_t v) {
    const char b[2] = {char(v), char(v >> 8)};
    out.append(b, 2);
  }
  void F32(float f) {
    // Copies the bit pattern, not the number: 1.0f has the bits 0x3F800000 and is stored as 00 00
    // 80 3F.
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    U32(bits);
  }
  // The length counts the terminating zero.
  void Text(const std::string& s) {
    // "ab" gives the length 3, then 'a', 'b' and 0, seven bytes in all; an empty text still takes
    // five, with the length 1.
    U32(uint32_t(s.size() + 1));
    out.append(s);
    out.push_back('\0');
  }
  void Vector(const CVector& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }
  void Quaternion(const CQuaternion& q) {
    F32(q.x);
    F32(q.y);
    F32(q.z);
    F32(q.w);
  }
  void Plane(const CPlane& p) {
    Vector(p.normal);
    F32(p.d);
  }
  void Pair(const CDbPair& p) {
    U32(p.first);
    U32(p.second);
  }
  void Box(const COrientedBox& b) {
    Vector(b.centre);
    for (int i = 0; i < 3; ++i) {
      Vector(b.axis[i]);
      F32(b.halfExtent[i]);
    }
  }
  // No count goes before the words, unlike in List, so a reader has to know how many there are.
  void Params(const CDbKeyParams& p) {
    for (uint32_t w : p.words) U32(w);
  }
  template <typename T, typename F>
  void List(const std::vector<T>& list, F one) {
    // The prefix counts elements, not bytes. An empty list is therefore four zero bytes, which is
    // what the Write functions emit for lists that only old versions hold.
    U32(uint32_t(list.size()));
    for (const T& item : list) one(item);
  }
  void Bytes(const std::vector<uint8_t>& l) {
    List(l, [&](uint8_t b) { out.push_back(char(b)); });
  }
  void Shorts(const std::vector<uint16_t>& l) {
    List(l, [&](uint16_t v) { U16(v); });
  }
  void Words(const std::vector<uint32_t>& l) {
    List(l, [&](uint32_t v) { U32(v); });
  }
  void Pairs(const std::vector<CDbPair>& l) {
    List(l, [&](const CDbPair& p) { Pair(p); });
  }
  void Vectors(const std::vector<CVector>& l) {
    List(l, [&](const CVector& v) { Vector(v); });
  }
  void Planes(const std::vector<CPlane>& l) {
    List(l, [&](const CPlane& p) { Plane(p); });
  }
  void Texts(const std::vector<std::string>& l) {
    List(l, [&](const std::string& s) { Text(s); });
  }
};

// The unit normal of one triangle, from the cross product of its two edges out of the first
// corner. Corners (0,0,0), (2,0,0), (0,3,0) give (0,0,6), scaled by 1/6 to (0,0,1). Missing
// indices, indices past the vertices and triangles without area all give a default vector instead
// of a bad read or a division by zero.
CVector TriangleNormal(const CDbMesh& m, size_t face) {
  if (face * 3 + 2 >= m.indices.size()) return {};
  const size_t a = m.indices[face * 3], b = m.indices[face * 3 + 1], c = m.indices[face * 3 + 2];
  if (a >= m.vertices.size() || b >= m.vertices.size() || c >= m.vertices.size()) return {};
  const CVector n = CrossProduct(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
  const float len = std::sqrt(n.SquaredLength());
  return len > 0.0f ? n * (1.0f / len) : CVector();
}

// The per-triangle normals that meshes below version 6 store in place of planes.
std::vector<CVector> OldFaceNormals(const CDbMesh& m) {
  // A count larger than the lists makes a file the loader refuses; no need to allocate for it.
  const size_t known = std::max(m.facePlanes.size(), m.indices.size() / 3);
  // With a faceCount of 10, 4 planes and 18 indices, known is 6: six normals are made, four from
  // the planes and two from the triangles.
  std::vector<CVector> normals(std::min<size_t>(m.faceCount, known));
  for (size_t k = 0; k < normals.size(); ++k)
    normals[k] = k < m.facePlanes.size() ? m.facePlanes[k].normal : TriangleNormal(m, k);
  return normals;
}

// Fields are tested against the version at the point where they stand in the record, so a new
// field has to be added at its exact place. Version 0 is the version word alone.
void WriteMesh(ByteWriter& w, const CDbMesh& m, uint32_t v) {
  w.U32(v);
  if (v < 1) return;
  w.Text(m.name);
  w.Text(m.text2);
  w.Box(m.box);
  // The three counts are written as the mesh holds them, not taken from the lists, so they can
  // disagree with the lists unless DeriveMeshCounts has run.
  w.U32(m.vertexCount);
  w.U32(m.faceCount);
  w.U32(m.cornerCount);
  w.Texts(m.materialNames);
  w.Vectors(m.vertices);
  w.Words(m.words1);
  // The empty lists here and below keep the place of lists that older versions have; without their
  // zero count, everything after them would be read at the wrong offset.
  if (v < 8) w.Shorts({});
  w.Bytes(m.faceMaterials);
  if (v < 6) w.Vectors(OldFaceNormals(m));
  w.Words(m.words2);
  w.Shorts(m.indices);
  w.Words(m.cornerColours);
  w.Vectors(m.cornerNormals);
  w.Pairs(m.texCoords);
  w.Pairs(m.pairs1);
  w.Pairs(m.pairs2);
  w.Words(m.words3);
  if (v < 6) w.Vectors({});
  if (v >= 4) {
    w.Shorts(m.shorts1);
    w.Shorts(m.materialFaceCounts);
    if (v < 6) w.Words({});
    w.Texts(m.boneNames);
    w.Bytes(m.vertexBones);
    w.Shorts(m.cornerRenderVertices);
    w.Shorts(m.materialRenderVertexCounts);
    w.Shorts(m.renderVertexSources);
    w.Shorts(m.renderVertexNormals);
    w.Vectors(m.normals);
  }
  // Version 5 alone has this list, after the block that began with version 4.
  if (v == 5) w.Shorts({});
  if (v >= 6) {
    w.Planes(m.facePlanes);
    w.Planes(m.edgePlanes);
  }
}

// The tests build on each other: a version 8 frame has the fields of version 1 and the kind of
// version 7, but none of the lists after it.
void WriteFrame(ByteWriter& w, const CDbFrame& f, uint32_t v) {
  w.U32(v);
  if (v >= 1) {
    w.Text(f.name);
    w.Text(f.className);
    w.Text(f.meshName);
    w.Text(f.parentName);
    w.Quaternion(f.rotation);
    w.Vector(f.position);
    w.F32(f.scale);
  }
  if (v >= 7) w.U32(f.kind);
  if (v >= 9) w.Words(f.words);
  if (v >= 10) {
    w.Pairs(f.pairs);
    w.Texts(f.texts);
    w.Shorts(f.shorts);
  }
}

void WriteMaterial(ByteWriter& w, const CDbMaterial& m, uint32_t v) {
  w.U32(v);
  if (v >= 1) {
    for (const std::string& name : m.names) w.Text(name);
    for (uint32_t p : m.params) w.U32(p);
  }
  if (v >= 4) w.F32(m.extra);
}

void WriteAnimation(ByteWriter& w, const CDbAnimation& a, uint32_t v) {
  w.U32(v);
  if (v >= 1) {
    w.Text(a.name);
    w.Text(a.text2);
    w.U32(a.word);
    w.List(a.rotationKeys, [&](const CDbRotationKey& k) {
      w.U32(k.time);
      w.Quaternion(k.value);
      // Below version 9 a key has one more value after its own. It has to be filled inside each
      // key, as the keys follow one another without a length of their own.
      if (v < 9) w.Quaternion(CQuaternion(0, 0, 0, 0));
      w.Quaternion(k.aux1);
      w.Quaternion(k.aux2);
      w.U32(k.word);
      w.Params(k.params);
    });
    w.List(a.scaleKeys, [&](const CDbScaleKey& k) {
      w.U32(k.time);
      w.Vector(k.value);
      if (v < 9) w.Vector({});
      w.Params(k.params);
    });
    w.List(a.positionKeys, [&](const CDbPositionKey& k) {
      w.U32(k.time);
      w.Vector(k.value);
      if (v < 9) w.Vector({});
      w.Vector(k.aux1);
      w.Vector(k.aux2);
      w.Params(k.params);
    });
    w.List(a.namedKeys, [&](const CDbNamedKey& k) {
      w.Text(k.name);
      w.U32(k.word);
      w.Vectors(k.points);
      w.Params(k.params);
    });
  }
  if (v >= 4) {
    w.List(a.noteKeys, [&](const CDbNoteKey& k) {
      w.U32(k.time);
      w.Text(k.text);
    });
  }
  if (v >= 11) {
    w.List(a.simpleRotationKeys, [&](const CDbSimpleRotationKey& k) {
      w.U32(k.time);
      w.Quaternion(k.value);
    });
    // Scale and position keys have the same simple layout, so one writer serves both lists; only
    // their order tells them apart in the file.
    auto simple = [&](const CDbSimpleVectorKey& k) {
      w.U32(k.time);
      w.Vector(k.value);
    };
    w.List(a.simpleScaleKeys, simple);
    w.List(a.simplePositionKeys, simple);
  }
}

void WriteCamera(ByteWriter& w, const CDbCamera& c) {
  w.Text(c.name);
  w.Text(c.text2);
  w.Quaternion(c.rotation);
  w.Vector(c.position);
  w.F32(c.fov);
  w.F32(c.near);
  w.F32(c.far);
  w.U32(c.word);
}

void WriteLight(ByteWriter& w, const CDbLight& l) {
  w.Text(l.name);
  w.Text(l.text2);
  w.Quaternion(l.rotation);
  w.Vector(l.position);
  w.U32(l.ambient);
  w.U32(l.diffuse);
  w.U32(l.specular);
  w.F32(l.range0);
  w.F32(l.range1);
  w.F32(l.range2);
  w.F32(l.coneAngle);
  w.F32(l.intensity);
  w.U32(l.flags);
}

// For records with a version of their own: it is passed on to the writer, so entries of one
// section may differ in version. Entries keep their order, and repeated keys are written as they
// come.
template <typename T, typename F>
void Section(ByteWriter& w, const std::vector<Entry<T>>& entries, F one) {
  w.U32(uint32_t(entries.size()));
  for (const Entry<T>& e : entries) {
    w.Text(e.key);
    one(e.record, e.recordVersion);
  }
}

// For sections whose records have no version; overload resolution picks this one from the pair
// type of the entries.
template <typename T, typename F>
void Section(ByteWriter& w, const std::vector<std::pair<std::string, T>>& entries, F one) {
  w.U32(uint32_t(entries.size()));
  for (const auto& [key, record] : entries) {
    w.Text(key);
    one(record);
  }
}

template <typename T>
std::vector<Entry<T>> Entries(const std::map<std::string, T>& table, uint32_t recordVersion) {
  std::vector<Entry<T>> out;
  // A map iterates in key order, so the entries come out sorted by name and without duplicates.
  for (const auto& [key, record] : table) out.push_back({key, recordVersion, record});
  return out;
}

}  // namespace

std::string WriteDb(const DbDescription& db) {
  ByteWriter w;
  w.U32(db.lead);
  w.U32(db.version);
  if (db.version >= 1) {
    Section(w, db.texts, [&](const std::string& t) { w.Text(t); });
    Section(w, db.meshes, [&](const CDbMesh& m, uint32_t v) { WriteMesh(w, m, v); });
    Section(w, db.frames, [&](const CDbFrame& f, uint32_t v) { WriteFrame(w, f, v); });
    Section(w, db.materials, [&](const CDbMaterial& m, uint32_t v) { WriteMaterial(w, m, v); });
    Section(w, db.animations, [&](const CDbAnimation& a, uint32_t v) { WriteAnimation(w, a, v); });
  }
  if (db.version >= 2) {
    Section(w, db.cameras, [&](const CDbCamera& c) { WriteCamera(w, c); });
    Section(w, db.lights, [&](const CDbLight& l) { WriteLight(w, l); });
  }
  // The range is closed at both ends: version 2 and version 9 files go without this section, even
  // when the description has entries for it.
  if (db.version >= 3 && db.version <= 8) {
    w.U32(uint32_t(db.obsolete.size()));
    for (const ObsoleteEntry& e : db.obsolete) {
      w.Text(e.key);
      w.Words(e.words);
    }
  }
  // A member of a local object is not moved implicitly; without std::move the whole file would be
  // copied.
  return std::move(w.out);
}

DbDescription Describe(const CDbFile& db) {
  DbDescription d;
  d.version = db.version;
  d.texts.assign(db.texts.begin(), db.texts.end());
  d.meshes = Entries(db.meshes, kDbNewestMeshVersion);
  d.frames = Entries(db.frames, kDbNewestFrameVersion);
  d.materials = Entries(db.materials, kDbNewestMaterialVersion);
  d.animations = Entries(db.animations, kDbNewestAnimationVersion);
  d.cameras.assign(db.cameras.begin(), db.cameras.end());
  d.lights.assign(db.lights.begin(), db.lights.end());
  return d;
}

void DeriveMeshBox(CDbMesh& m) {
  // Without vertices there is no first one to start from, and the box keeps its earlier value.
  if (m.vertices.empty()) return;
  CVector lo = m.vertices[0], hi = m.vertices[0];
  for (const CVector& v : m.vertices) {
    lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
    hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
  }
  // The box is stored as centre and half sizes: x values from 1 to 5 give the centre 3 and the
  // half size 2.
  const CVector half = (hi - lo) * 0.5f;
  m.box.Set((lo + hi) * 0.5f, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, half.x, half.y, half.z);
}

void DeriveMeshCounts(CDbMesh& m) {
  m.vertexCount = uint32_t(m.vertices.size());
  m.faceCount = uint32_t(m.indices.size() / 3);
  m.cornerCount = uint32_t(m.indices.size());
}

void DeriveMeshFacePlanes(CDbMesh& m) {
  m.facePlanes.resize(m.indices.size() / 3);
  for (size_t k = 0; k < m.facePlanes.size(); ++k) {
    const CVector n = TriangleNormal(m, k);
    const size_t first = m.indices[k * 3];
    // The distance is the normal times a point of the plane: a triangle at z = 5 with the normal
    // (0,0,1) gets 5. A first index past the vertices gives 0 instead of a read out of bounds.
    m.facePlanes[k] = CPlane(n, first < m.vertices.size() ? DotProduct(n, m.vertices[first]) : 0);
  }
}

void DeriveMeshFlatNormals(CDbMesh& m) {
  m.cornerNormals.resize(m.indices.size());
  // Three corners in a row share a face: corners 3, 4 and 5 all take the normal of face 1.
  for (size_t c = 0; c < m.cornerNormals.size(); ++c) m.cornerNormals[c] = TriangleNormal(m, c / 3);
}

}  // namespace dbtool
