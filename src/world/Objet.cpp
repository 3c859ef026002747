/*
 * Loads an entity type from its scene database and keeps its materials adjustable afterwards.
 * CObjet::Load builds textures, materials, meshes and frames in that order, since each stage looks
 * up the one before, then numbers the elements that have a mesh and saves their material values.
 * The later per-element calls take that number as index and write into materials belonging to the
 * type, so a change is not private to one entity. The two derived types run this load first and
 * then add an animation or an automaton tied to the family.
 */
#include "world/Objet.h"

#include <algorithm>
#include <cstring>

#include "common/Log.h"
#include "common/Strn.h"
#include "geometry3d/DbFile.h"
#include "image/Pixel16.h"
#include "world/Automate.h"
#include "world/Family.h"
#include "world/SceneFile.h"
#include "world/Texture.h"

namespace {

// A name shorter than the prefix never matches: compare stops at the name's end and the lengths
// then differ.
bool Begins(const std::string& name, const char* prefix) {
  return name.compare(0, std::strlen(prefix), prefix) == 0;
}

const CMesh* FindMesh(const CMeshTable& meshes, const std::string& name) {
  auto it = meshes.find(name);
  return it == meshes.end() ? nullptr : &it->second;
}

// Root frames of the database in name order: the elements that pass the test go under the set's
// own frame; the descendants of every root are built by the matching builder.
void BuildRoots(const CDbFile& db, CMeshTable& meshes, CFrameSet& set, bool skeleton) {
  for (const auto& [key, frame] : db.frames) {
    (void)key;
    if (!frame.parentName.empty() || frame.name.empty()) continue;
    const bool take = skeleton ? IsSkeletonRecord(frame) : IsNotSkeletonRecord(frame);
    if (take)
      MakeElementFrame(set, FindMesh(meshes, frame.meshName), nullptr, frame.name, frame.rotation,
                       frame.position, frame.scale, int32_t(frame.kind));
    if (skeleton)
      BuildSkeletonFrames(db, frame.name, meshes, set);
    else
      BuildMeshFrames(db, frame.name, meshes, set);
  }
}

// One minus the value converts either way; Load passes a diffuse alpha and gets the transparency
// to save, so 1 gives 0.
float Opacity(float transparency) { return 1.0f - transparency; }

}  // namespace

CObjet::CObjet(const char* name, int32_t id, int32_t scale, CFamily* family, float radius,
               int32_t module, bool frameFlag, bool castsShadow, bool active, bool softwareTextures)
    : CGFrameNode(name, id, 0, module),
      m_nScale(scale),
      m_pFamily(family),
      m_fRadius(radius),
      m_bCastsShadow(castsShadow),
      m_bSoftwareTextures(softwareTextures) {
  m_bFrameFlag = frameFlag;
  m_bActive = active;
}

CObjet::~CObjet() {
  // Element frames of the sets point at meshes; the meshes at materials, the materials at
  // textures: the members go in reverse order, so nothing is left pointing at freed data.
  m_SavedMaterials.reset();
  m_Elements.clear();
}

// Only a database that cannot be opened makes this fail; absent meshes or materials are traced and
// the load still returns true.
bool CObjet::Load(const char* meshFolder, const char* textureFolder) {
  const char* name = GetName() ? GetName() : "";
  Trace("INFO: Chargement Objet/Type %s\n", name);
  CStrn path;
  path.Format("%s%s%s", meshFolder ? meshFolder : "", name, ".db");
  CDbFile db;
  if (!OpenDbStream(path, db)) {
    Trace(
        "** WARNING: \xE9"
        "chec CObjet[%d;'%s']::Load() : db du mesh inexistant ou "
        "invalide...\n",
        m_nId, name);
    return false;
  }
  const CStrn textures(textureFolder ? textureFolder : (meshFolder ? meshFolder : ""));

  BuildTextures(db, m_Textures,
                CMaterialTextureLoader(ScreenPixelFormat, KeyedTexturePixelFormat, textures,
                                       m_bSoftwareTextures));

  for (const auto& [key, record] : db.materials) {
    (void)key;
    // The first record of a name wins; a later duplicate is not built, so pointers to the existing
    // entry stay good.
    auto [it, added] = m_Materials.try_emplace(record.names[0]);
    if (added) BuildMaterial(record, it->second, m_Textures);
  }

  // The tint starts white but carries the ambient's alpha. Every diffuse turns opaque white here,
  // before the values are saved further down, so the saved transparency is about 0 whatever the
  // database held.
  for (auto& [materialName, material] : m_Materials) {
    m_AmbientColours[materialName] = material.ambient;
    m_DiffuseTints[materialName] = CColor(1.0f, 1.0f, 1.0f, material.ambient.a);
    const float one = 255.0f * (1.0f / 255.0f);
    material.diffuse = CColor(one, one, one, one);
    if ((material.flags & kMaterialSoftMipMap) && SoftwareRendering) {
      m_bSoftMipMap = true;
      // With several such materials, the last textured one in name order sets the levels and the
      // height.
      if (material.texture) {
        m_nSoftLevels = int32_t(material.texture->image.Levels());
        m_nSoftTextureHeight = int32_t(material.texture->image.Height());
      }
    }
  }

  for (const auto& [key, record] : db.meshes) {
    (void)key;
    auto [it, added] = m_Meshes.try_emplace(record.name);
    if (added) BuildMeshMaterials(record, it->second, m_Materials, 0x12);
  }

  BuildRoots(db, m_Meshes, m_MeshSet, false);
  BuildRoots(db, m_Meshes, m_SkeletonSet, true);

  // The scale is a percentage: 150 gives 1.5, and zero or a negative value counts as 100.
  if (m_nScale <= 0) m_nScale = 100;
  float scale = float(m_nScale) * 0.01f;
  if (scale == 0.0f) scale = 1.0f;
  float sizeMax = 0.0f;
  const bool skeleton = !m_SkeletonSet.elements.empty();
  CFrameSet& model = skeleton ? m_SkeletonSet : m_MeshSet;
  // Bones are bound before the scale is applied. From here on, a type with a skeleton is scaled
  // and measured through its skeleton set, not its mesh set.
  if (skeleton)
    for (auto& element : m_MeshSet.elements)
      if (element->mesh)
        BindMeshBones(const_cast<CMesh&>(*element->mesh), element->frame, m_SkeletonSet);
  model.SetScale(&model, scale);
  // The scan stops at the first "_pivot" element, so those after it neither set the repere flag
  // nor count towards sizeMax.
  for (auto& element : model.elements) {
    const std::string& n = element->name;
    if (Begins(n, "_repere") || Begins(n, "_REPERE") || Begins(n, "_Repere")) {
      m_bHasRepere = true;
    } else if (Begins(n, "_pivot")) {
      m_bHasPivot = true;
      break;
    }
    if (element->mesh) sizeMax = std::max(sizeMax, element->mesh->box.radius);
  }
  if (!model.elements.empty()) model.elements.front()->frame.SetPosition(RootFrame, CVector());

  // Elements are counted first because both arrays below are sized by the number that have a mesh.
  uint32_t count = 0;
  for (size_t i = 0; i < m_MeshSet.elements.size(); ++i) {
    const CFrameElement& element = *m_MeshSet.elements[i];
    if (element.mesh) {
      ++count;
      if (Begins(element.name, "x_spr")) m_bHasSprites = true;
    } else {
      Trace("** WARNING: CObjet[%s]::Load(): element #%u n'a pas de pointeur...\n", name,
            unsigned(i));
    }
  }
  m_nElements = count;
  if (count == 0) {
    Trace("** WARNING: CObjet[%s]::Load(): aucun element trouv\xE9...\n", name);
  } else {
    m_SavedMaterials = std::make_unique<CNodeList[]>(count);
    m_Elements.assign(count, nullptr);
    // k counts only elements with a mesh, so it can lag behind i: for mesh, none, mesh, the set's
    // elements 0 and 2 become 0 and 1. Every public element index is a k.
    uint32_t k = 0;
    for (size_t i = 0; i < m_MeshSet.elements.size(); ++i) {
      CFrameElement& element = *m_MeshSet.elements[i];
      if (!element.mesh) {
        Trace("** WARNING: CObjet[%s]::Load(): element #%u n'a pas de pointeur...\n", name,
              unsigned(i));
        continue;
      }
      m_Elements[k] = &element;
      const auto& materials = element.mesh->materials;
      for (size_t j = 0; j < materials.size(); ++j) {
        const CMaterial* m = materials[j];
        if (!m) {
          Trace("** WARNING: materiau #%u pas valide...\n", unsigned(j));
          // An empty slot gets no saved node; RestoreMaterials skips the same slots, which keeps
          // its walk in step.
          continue;
        }
        m_SavedMaterials[k].Insert(new CSavedMaterial(m->name.c_str(), int32_t(j), m->flags,
                                                      m->specular, Opacity(m->diffuse.a),
                                                      m->alphaByte));
      }
      ++k;
    }
  }

  // A positive radius is given in thousandths, so 1500 becomes 1.5. Otherwise 20 is used if some
  // measured mesh has a size, and failing that the radius stays as it was.
  if (m_fRadius > 0.0f)
    m_fRadius *= 0.001f;
  else if (sizeMax > 0.0f)
    m_fRadius = 20.0f;
  m_bMaterialsRestored = true;
  m_bLoaded = true;
  return true;
}

// Gives all the element's materials the same look. Ambient and the diffuse colour channels are
// left alone, and a mesh sharing one of these materials changes with it.
void CObjet::OverrideMaterials(uint32_t element, uint32_t flags, const CColor& specular,
                               float transparency) {
  VX_ASSERT(element < m_nElements);
  if (element >= m_nElements) return;
  for (CMaterial* m : m_Elements[element]->mesh->materials) {
    if (!m) continue;
    m->flags = flags;
    m->diffuse.a = 1.0f - transparency;
    // The cast truncates: transparency 0 gives 127, 0.5 gives 63 and 1 gives 0.
    m->alphaByte = int32_t((1.0f - transparency) * 127.5f);
    m->specular = specular;
  }
  m_bMaterialsRestored = false;
}

void CObjet::RestoreMaterials(uint32_t element) {
  VX_ASSERT(element < m_nElements);
  if (element >= m_nElements) return;
  // Saved nodes carry a slot number, but the walk does not check it: it relies on the list holding
  // the non-null slots in mesh order.
  const CNode* saved = m_SavedMaterials[element].GetHead();
  for (CMaterial* m : m_Elements[element]->mesh->materials) {
    if (!m) continue;
    VX_ASSERT(saved != nullptr);
    if (!saved) break;
    const auto* s = static_cast<const CSavedMaterial*>(saved);
    m->flags = s->m_nFlags;
    m->diffuse.a = 1.0f - s->m_fTransparency;
    m->alphaByte = s->m_nAlphaByte;
    m->specular = s->m_Specular;
    saved = saved->GetNext();
  }
  m_bMaterialsRestored = true;
}

// Stands for the whole element by its first saved material; null when the index is out of range or
// the element had no valid material.
const CSavedMaterial* CObjet::FirstSaved(uint32_t element, int line) const {
  (void)line;
  VX_ASSERT(element < m_nElements);
  if (element >= m_nElements) return nullptr;
  return static_cast<const CSavedMaterial*>(m_SavedMaterials[element].GetHead());
}

// Like the two getters below, leaves the output untouched when it returns false.
bool CObjet::GetSavedFlags(uint32_t element, uint32_t& flags) const {
  const CSavedMaterial* s = FirstSaved(element, __LINE__);
  if (!s) return false;
  flags = s->m_nFlags;
  return true;
}

bool CObjet::GetSavedSpecular(uint32_t element, CColor& specular) const {
  const CSavedMaterial* s = FirstSaved(element, __LINE__);
  if (!s) return false;
  specular = s->m_Specular;
  return true;
}

bool CObjet::GetSavedTransparency(uint32_t element, float& transparency) const {
  const CSavedMaterial* s = FirstSaved(element, __LINE__);
  if (!s) return false;
  transparency = s->m_fTransparency;
  return true;
}

// The first triple is the ambient, the second the tint, each 0 to 255 (51 becomes 0.2). Tints are
// only stored in their map here, whereas the ambient is also written to the materials. Alphas in
// both maps keep their loaded values.
void CObjet::SetColours(uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2) {
  const float k = 1.0f / 255.0f;
  for (auto& [materialName, material] : m_Materials) {
    (void)material;
    CColor& ambient = m_AmbientColours[materialName];
    ambient.r = float(r1) * k;
    ambient.g = float(g1) * k;
    ambient.b = float(b1) * k;
    CColor& tint = m_DiffuseTints[materialName];
    tint.r = float(r2) * k;
    tint.g = float(g2) * k;
    tint.b = float(b2) * k;
  }
  // The materials themselves receive an ambient alpha of 0, unlike the map entries.
  const CColor ambient(float(r1) / 255.0f, float(g1) / 255.0f, float(b1) / 255.0f, 0.0f);
  for (uint32_t i = 0; i < m_nElements; ++i) SetElementAmbient(i, ambient);
}

// Ambient is not among the saved values, so RestoreMaterials does not bring the old one back;
// m_AmbientColours is not updated either.
void CObjet::SetElementAmbient(uint32_t element, const CColor& ambient) {
  VX_ASSERT(element < m_nElements);
  if (element >= m_nElements) return;
  for (CMaterial* m : m_Elements[element]->mesh->materials)
    if (m) m->ambient = ambient;
  m_bMaterialsRestored = false;
}

// Levels above 255 are capped, so 300 gives full white, but nothing limits the low end. Alpha is
// rewritten as opaque too, replacing any transparency OverrideMaterials put in the diffuse.
void CObjet::SetDiffuseGrey(int32_t level) {
  const int32_t v = std::min(level, 255);
  const float k = 1.0f / 255.0f;
  for (auto& [materialName, material] : m_Materials) {
    (void)materialName;
    material.diffuse = CColor(float(v) * k, float(v) * k, float(v) * k, 255.0f * k);
  }
}

// The animation's id must match GetAnimId: type 7 registers 107. Without a family the load still
// succeeds, m_pPause stays null and the type reports itself as a static mesh.
bool CGAnimType::LoadAnimated(const char* meshFolder, const char* textureFolder,
                              const char* animation) {
  if (!Load(meshFolder, textureFolder)) return false;
  if (m_pFamily) {
    int32_t length = 0;
    m_pPause = m_pFamily->AddAnim("pause", animation ? animation : GetName(), m_nId + 100, length,
                                  !m_SkeletonSet.elements.empty());
  }
  return true;
}

// Only the type's own automaton is deleted here; one obtained through the family is not.
CObjetAutomate::~CObjetAutomate() { delete m_pAutomaton; }

// The type's own automaton takes precedence over the family's; null when neither exists.
CAutomate* CObjetAutomate::GetAutomaton() const {
  if (m_pAutomaton) return m_pAutomaton;
  return m_pFamily ? m_pFamily->m_pAutomaton : nullptr;
}

bool CObjetAutomate::Load(const char* meshFolder, const char* textureFolder,
                          const char* automatonFolder, const char* automatonName,
                          CEventNameList* events) {
  if (!CObjet::Load(meshFolder, textureFolder)) return false;
  // With no name given, m_pAutomaton stays null and GetAutomaton falls back to the family's.
  if (!automatonName) {
    VX_ASSERT(m_pAutomaton == nullptr);
    return true;
  }
  delete m_pAutomaton;
  m_pAutomaton = new CAutomate(automatonName, automatonFolder, events, m_nId + 1000);
  // A false result here can leave the model fully loaded, since only the automaton failed.
  return m_pAutomaton->Load(m_pFamily, !m_SkeletonSet.elements.empty());
}
