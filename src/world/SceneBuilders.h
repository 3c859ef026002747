#pragma once
// Builders that turn the records of a scene database into runtime objects: texture table entries,
// materials with their texture bound, meshes with their material slots, and trees of named
// element frames. Tables are ordered maps, so every pass runs in byte order of the names.
#include <cstdint>
#include <map>
#include <string>

#include "geometry3d/DbFile.h"
#include "geometry3d/FrameSet.h"
#include "geometry3d/Material.h"
#include "geometry3d/Mesh.h"
#include "world/Texture.h"

using CMaterialTable = std::map<std::string, CMaterial>;
using CMeshTable = std::map<std::string, CMesh>;

// One entry per distinct texture name, loaded (with a copy of the loader) for the first material
// in name order that names it.
void BuildTextures(const CDbFile& db, CTextureTable& textures, CMaterialTextureLoader loader);

// Colours / 255, opacity 1 - transparency in the diffuse alpha and as the alpha byte
// (int)(opacity x 127.5), flags without bits 28 to 30, and the texture of the table entry named
// by the record (null when none).
void BuildMaterial(const CDbMaterial& record, CMaterial& material, CTextureTable& textures);

// Builds the mesh, then binds one material per slot of the record, null where the table has no
// material of that name.
void BuildMeshMaterials(const CDbMesh& record, CMesh& mesh, CMaterialTable& materials,
                        uint32_t buildFlags);

// Appends to the set an element placed under parent (the set's own frame when null), its
// rotation normalised through a rotation matrix.
CFrameElement& MakeElementFrame(CFrameSet& set, const CMesh* mesh, CFrame* parent,
                                const std::string& name, const CQuaternion& rotation,
                                const CVector& position, float scale, int32_t kind);

// Append the descendants of the frame named parentName: the mesh builder those that are not
// skeleton records, the skeleton builder those that are; the walk goes through every frame
// either way. A frame with an empty name or named like its own parent is skipped, and the walk
// goes no deeper than there are frames, so no file can make it recurse for ever.
void BuildMeshFrames(const CDbFile& db, const std::string& parentName, CMeshTable& meshes,
                     CFrameSet& set);
void BuildSkeletonFrames(const CDbFile& db, const std::string& parentName, CMeshTable& meshes,
                         CFrameSet& set);

// A skeleton record: kind word 1, or class name exactly "skeleton".
bool IsSkeletonRecord(const CDbFrame& frame);
bool IsNotSkeletonRecord(const CDbFrame& frame);

// Truncation toward zero; a value no int32 holds (NaN included) gives INT32_MIN, as the
// processor's conversion does.
int32_t TruncateToInt32(float value);
