/*
 * Links scene records by name: a material looks up its texture, a mesh its materials and a frame
 * its mesh, each as a pointer into the table passed in. A table therefore has to be filled before
 * the pass that searches it, and must outlive what points into it. A name that is not found leaves
 * a null link. Mesh and skeleton frames share one recursive walk and differ only in the predicate
 * that picks records.
 */
#include "world/SceneBuilders.h"

#include <bit>
#include <climits>

#include "geometry3d/Light.h"
#include "geometry3d/Matrix3.h"

namespace {

// Bit 31 is kept: 0xF0000001 becomes 0x80000001.
constexpr uint32_t kMaterialFlagMask = 0x8FFFFFFF;

CMesh* FindBuiltMesh(CMeshTable& meshes, const std::string& name) {
  auto it = meshes.find(name);
  return it == meshes.end() ? nullptr : &it->second;
}

// The first element of that name wins. A parent the predicate passed over has no element, so its
// children hang on the set's own frame.
CFrame* ParentFrame(CFrameSet& set, const std::string& parentName) {
  if (parentName.empty()) return &set;
  for (const auto& element : set.elements)
    if (element->name == parentName) return &element->frame;
  return &set;
}

void BuildFrames(const CDbFile& db, const std::string& parentName, CMeshTable& meshes,
                 CFrameSet& set, bool (*takes)(const CDbFrame&), size_t depth) {
  // With two frames naming each other as parent, depths 0, 1 and 2 run and depth 3 returns.
  if (depth > db.frames.size()) return;
  for (const auto& [key, frame] : db.frames) {
    (void)key;
    if (frame.parentName != parentName) continue;
    if (frame.name.empty() || frame.name == parentName) continue;
    if (takes(frame)) {
      MakeElementFrame(set, FindBuiltMesh(meshes, frame.meshName), ParentFrame(set, parentName),
                       frame.name, frame.rotation, frame.position, frame.scale,
                       int32_t(frame.kind));
    }
    // Comes after the frame itself is appended, so that ParentFrame finds it by name.
    BuildFrames(db, frame.name, meshes, set, takes, depth + 1);
  }
}

}  // namespace

int32_t TruncateToInt32(float value) {
  // Written as a negated range so that NaN, which fails both comparisons, takes this branch.
  if (!(value > -2147483649.0f && value < 2147483648.0f)) return INT32_MIN;
  return int32_t(value);
}

void BuildTextures(const CDbFile& db, CTextureTable& textures, CMaterialTextureLoader loader) {
  for (const auto& [key, material] : db.materials) {
    (void)key;
    const std::string& file = material.names[2];
    if (file.empty()) continue;
    auto [it, added] = textures.try_emplace(file);
    if (!added) continue;
    it->second.name = file;
    CMaterialTextureLoader copy = loader;
    copy.Load(material, it->second);
  }
}

void BuildMaterial(const CDbMaterial& record, CMaterial& material, CTextureTable& textures) {
  material.name = record.names[0];
  material.ambient = LightColorOf(record.params[0]);
  material.diffuse = LightColorOf(record.params[1]);
  material.emissive = LightColorOf(record.params[2]);
  material.specular = LightColorOf(record.params[3]);
  const float opacity = 1.0f - std::bit_cast<float>(record.params[5]);
  // Has to follow the assignment of the whole diffuse colour, which would overwrite it.
  material.diffuse.a = opacity;
  // A transparency of 0.25 gives opacity 0.75, and 95.625 truncates to 95.
  material.alphaByte = TruncateToInt32(opacity * 127.5f);
  material.extra = record.extra;
  material.power = std::bit_cast<float>(record.params[4]);
  material.flags = record.params[6] & kMaterialFlagMask;
  auto it = textures.find(record.names[2]);
  material.texture = it == textures.end() ? nullptr : &it->second.texture;
}

void BuildMeshMaterials(const CDbMesh& record, CMesh& mesh, CMaterialTable& materials,
                        uint32_t buildFlags) {
  BuildMesh(record, mesh, buildFlags);
  for (const std::string& name : record.materialNames) {
    auto it = materials.find(name);
    // The null is pushed too, so slot numbers stay those of the record.
    mesh.materials.push_back(it == materials.end() ? nullptr : &it->second);
  }
}

CFrameElement& MakeElementFrame(CFrameSet& set, const CMesh* mesh, CFrame* parent,
                                const std::string& name, const CQuaternion& rotation,
                                const CVector& position, float scale, int32_t kind) {
  const CQuaternion normalised{CMatrix3(rotation)};
  CFrameElement& element = set.AddElement(name, parent, position, normalised, scale);
  element.flags = 0;
  element.sceneWord = kind;
  element.mesh = mesh;
  return element;
}

void BuildMeshFrames(const CDbFile& db, const std::string& parentName, CMeshTable& meshes,
                     CFrameSet& set) {
  BuildFrames(db, parentName, meshes, set, IsNotSkeletonRecord, 0);
}

void BuildSkeletonFrames(const CDbFile& db, const std::string& parentName, CMeshTable& meshes,
                         CFrameSet& set) {
  BuildFrames(db, parentName, meshes, set, IsSkeletonRecord, 0);
}

bool IsSkeletonRecord(const CDbFrame& frame) {
  return frame.kind == 1 || frame.className == "skeleton";
}

bool IsNotSkeletonRecord(const CDbFrame& frame) { return !IsSkeletonRecord(frame); }
