#pragma once
// The plain records of a scene database (.db), as the loader fills them. They interpret nothing:
// the runtime mesh, camera, light and track builders and the game world engine convert them.
#include <cstdint>
#include <string>
#include <vector>

#include "geometry3d/OrientedBox.h"
#include "geometry3d/Plane.h"
#include "geometry3d/Quaternion.h"
#include "geometry3d/Vector.h"

// Two raw 32-bit words; texture coordinates keep two floats (u, v) in them.
struct CDbPair {
  uint32_t first = 0;
  uint32_t second = 0;
  bool operator==(const CDbPair&) const = default;
};
static_assert(sizeof(CDbPair) == 8);
static_assert(sizeof(CVector) == 12);

// Five raw words that follow most animation keys.
struct CDbKeyParams {
  uint32_t words[5] = {0, 0, 0, 0, 0};
  bool operator==(const CDbKeyParams&) const = default;
};

struct CDbRotationKey {
  uint32_t time = 0;
  CQuaternion value;
  CQuaternion aux1;
  CQuaternion aux2;
  uint32_t word = 0;
  CDbKeyParams params;
};

// value.x is the uniform scale.
struct CDbScaleKey {
  uint32_t time = 0;
  CVector value;
  CDbKeyParams params;
};

struct CDbPositionKey {
  uint32_t time = 0;
  CVector value;
  CVector aux1;
  CVector aux2;
  CDbKeyParams params;
};

struct CDbNamedKey {
  std::string name;
  uint32_t word = 0;
  std::vector<CVector> points;
  CDbKeyParams params;
};

struct CDbNoteKey {
  uint32_t time = 0;
  std::string text;
};

struct CDbSimpleRotationKey {
  uint32_t time = 0;
  CQuaternion value;
};

// In the simple scale list value.x is the scale.
struct CDbSimpleVectorKey {
  uint32_t time = 0;
  CVector value;
};

struct CDbMesh {
  std::string name;
  COrientedBox box{{0, 0, 0}, 0.0f, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}};
  std::string text2;
  uint32_t vertexCount = 0;
  uint32_t faceCount = 0;
  uint32_t cornerCount = 0;
  std::vector<std::string> materialNames;
  std::vector<CVector> vertices;
  std::vector<uint32_t> words1;
  std::vector<uint8_t> faceMaterials;
  std::vector<uint32_t> words2;
  std::vector<uint16_t> indices;
  std::vector<uint32_t> cornerColours;
  std::vector<CVector> cornerNormals;
  std::vector<CDbPair> texCoords;
  std::vector<CDbPair> pairs1;
  std::vector<CDbPair> pairs2;
  std::vector<uint32_t> words3;
  std::vector<uint16_t> shorts1;
  std::vector<uint16_t> materialFaceCounts;
  std::vector<std::string> boneNames;
  std::vector<uint8_t> vertexBones;
  std::vector<uint16_t> cornerRenderVertices;
  std::vector<uint16_t> materialRenderVertexCounts;
  std::vector<uint16_t> renderVertexSources;
  std::vector<uint16_t> renderVertexNormals;
  std::vector<CVector> normals;
  std::vector<CPlane> facePlanes;
  std::vector<CPlane> edgePlanes;
};

// One node of a frame hierarchy; placement relative to the parent named by parentName.
struct CDbFrame {
  std::string name;
  std::string meshName;
  std::string parentName;
  std::string className;
  CQuaternion rotation;
  CVector position;
  float scale = 1.0f;
  uint32_t kind = 0;
  std::vector<uint32_t> words;
  std::vector<CDbPair> pairs;
  std::vector<std::string> texts;
  std::vector<uint16_t> shorts;
};

// names[0] is the material's name and names[2] its texture file (empty: untextured).
// params[0..3] are colours 0xAARRGGBB, params[4] the specular power and params[5] the
// transparency (both f32 bits), params[6] a flags word.
struct CDbMaterial {
  std::string names[7];
  uint32_t params[7] = {0, 0, 0, 0, 0, 0, 0};
  float extra = 0.0f;
};

struct CDbAnimation {
  std::string name;
  uint32_t word = 0;
  std::string text2;
  std::vector<CDbRotationKey> rotationKeys;
  std::vector<CDbScaleKey> scaleKeys;
  std::vector<CDbPositionKey> positionKeys;
  std::vector<CDbNamedKey> namedKeys;
  std::vector<CDbNoteKey> noteKeys;
  std::vector<CDbSimpleRotationKey> simpleRotationKeys;
  std::vector<CDbSimpleVectorKey> simpleScaleKeys;
  std::vector<CDbSimpleVectorKey> simplePositionKeys;
};

struct CDbCamera {
  std::string name;
  std::string text2;
  CQuaternion rotation;
  CVector position;
  float fov = 0.0f;
  float near = 0.0f;
  float far = 0.0f;
  uint32_t word = 0;
};

// Colours are 0xAARRGGBB. The low five bits of flags are the light type.
struct CDbLight {
  std::string name;
  std::string text2;
  CQuaternion rotation;
  CVector position;
  uint32_t ambient = 0;
  uint32_t diffuse = 0;
  uint32_t specular = 0;
  float range0 = 0.0f;
  float range1 = 0.0f;
  float range2 = 0.0f;
  float coneAngle = 0.0f;
  float intensity = 0.0f;
  uint32_t flags = 0;
};
