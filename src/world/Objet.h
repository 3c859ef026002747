#pragma once
// Entity types: what every entity of one kind shares, read from the type's scene database (its
// textures, materials, meshes, mesh elements and skeleton), with the bookkeeping that lets the
// renderer tint, highlight and restore the materials of one element at a time. An entity reads
// its type but never owns it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/Node.h"
#include "geometry3d/Color.h"
#include "geometry3d/FrameSet.h"
#include "world/GNode.h"
#include "world/SceneBuilders.h"

class CAutomate;
class CEventNameList;
class CFamily;
class CFamilyAnim;

// A material of one element as loaded, so that a highlight can be undone: named after the
// material, id = its slot in the element's mesh.
class CSavedMaterial : public CNode {
 public:
  CSavedMaterial(const char* name, int32_t slot, uint32_t flags, const CColor& specular,
                 float transparency, int32_t alphaByte)
      : CNode(name, slot, 0),
        m_nFlags(flags),
        m_Specular(specular),
        m_fTransparency(transparency),
        m_nAlphaByte(alphaByte) {}

  uint32_t m_nFlags;
  CColor m_Specular;
  float m_fTransparency;
  // Loading makes every diffuse opaque but keeps a translucent material's alpha byte: the byte
  // is kept too, so that undoing a highlight does not turn the material opaque.
  int32_t m_nAlphaByte;
};

class CObjet : public CGFrameNode {
 public:
  CObjet(const char* name, int32_t id, int32_t scale = 100, CFamily* family = nullptr,
         float radius = 0.0f, int32_t module = -1, bool frameFlag = true, bool castsShadow = true,
         bool active = true, bool softwareTextures = false);
  ~CObjet() override;

  virtual bool IsStaticMesh() const { return true; }
  virtual bool IsObjetAutomate() const { return false; }
  // The automaton every entity of the type follows unless it has its own; most types have none.
  virtual CAutomate* GetAutomaton() const { return nullptr; }
  virtual int32_t GetAnimId() const { return -1; }
  // Radians per animation frame, for entities whose database gives none.
  virtual float GetFirstTurnRate() const { return 1.5707964f; }
  virtual float GetSecondTurnRate() const { return 0.52359881f; }

  // Reads meshFolder + name + ".db" (textures from textureFolder, null: the mesh folder). False,
  // with a warning, when the file is missing or invalid.
  bool Load(const char* meshFolder, const char* textureFolder);

  // Material operations on one counted element (index below m_nElements).
  void OverrideMaterials(uint32_t element, uint32_t flags, const CColor& specular,
                         float transparency);
  void RestoreMaterials(uint32_t element);
  bool GetSavedFlags(uint32_t element, uint32_t& flags) const;
  bool GetSavedSpecular(uint32_t element, CColor& specular) const;
  bool GetSavedTransparency(uint32_t element, float& transparency) const;
  void SetColours(uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2);
  void SetElementAmbient(uint32_t element, const CColor& ambient);
  void SetDiffuseGrey(int32_t level);

  std::map<std::string, CColor> m_DiffuseTints;
  std::map<std::string, CColor> m_AmbientColours;
  CFrameSet m_MeshSet;
  CFrameSet m_SkeletonSet;
  CTextureTable m_Textures;
  CMaterialTable m_Materials;
  CMeshTable m_Meshes;
  bool m_bLoaded = false;
  bool m_bHasPivot = false;
  bool m_bHasRepere = false;
  // The database's type flags (collision setting); -1 until the type loader sets them. Bit 0:
  // the entities' base frame keeps the repere frame's axes.
  int32_t m_nCollision = -1;
  // The database's collision byte, read when the setting is -1: set, the entities are
  // cylinders colliding with the decor; clear, boxes that the decor does not stop.
  bool m_bSphereCollision = true;
  int32_t m_nScale;
  CFamily* m_pFamily;
  float m_fRadius;
  uint32_t m_nElements = 0;
  std::unique_ptr<CNodeList[]> m_SavedMaterials;
  std::vector<CFrameElement*> m_Elements;
  bool m_bMaterialsRestored = false;
  bool m_bHasSprites = false;
  bool m_bSoftMipMap = false;
  int32_t m_nSoftLevels = 1;
  int32_t m_nSoftTextureHeight = 256;
  bool m_bCastsShadow;
  bool m_bSoftwareTextures;

 private:
  const CSavedMaterial* FirstSaved(uint32_t element, int line) const;
};

// The animated type (a skeleton and a family with a "pause" animation); its animations are
// registered 100 ids above it.
class CGAnimType : public CObjet {
 public:
  using CObjet::CObjet;

  bool IsStaticMesh() const override { return m_pPause == nullptr; }
  int32_t GetAnimId() const override { return m_nId + 100; }
  // Load, then the family's "pause" animation (from animation, else the type's name).
  bool LoadAnimated(const char* meshFolder, const char* textureFolder, const char* animation);

  CFamilyAnim* m_pPause = nullptr;
};

// An object type, which may carry an automaton and turn rates of its own.
class CObjetAutomate : public CObjet {
 public:
  using CObjet::CObjet;
  ~CObjetAutomate() override;

  bool IsStaticMesh() const override { return false; }
  bool IsObjetAutomate() const override { return true; }
  CAutomate* GetAutomaton() const override;
  float GetFirstTurnRate() const override { return m_fFirstTurnRate; }
  float GetSecondTurnRate() const override { return m_fSecondTurnRate; }

  // Load, then with an automaton name the type's automaton (id + 1000), loaded against the
  // family; it stays attached even when its loading fails.
  bool Load(const char* meshFolder, const char* textureFolder, const char* automatonFolder,
            const char* automatonName, CEventNameList* events);

  CAutomate* m_pAutomaton = nullptr;
  float m_fFirstTurnRate = 1.5707964f;
  float m_fSecondTurnRate = 0.52359881f;
};
