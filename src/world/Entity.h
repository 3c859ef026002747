#pragma once
// CEntite: a character, the hero, an object, a door, a window or an accessory standing in the
// game world. It follows its type's mesh or skeleton, holds other entities in seven attachment
// slots or on named frames, and tells registered callbacks about its states.
#include <cstdint>
#include <string>

#include "common/Node.h"
#include "geometry3d/FrameSet.h"
#include "world/GNode.h"

class CAutomate;
class CObjet;
class CEntityCallbackNode;
class IEntityDecor;

// Entity kinds (ObjType bits).
enum : int32_t {
  OBJTYPE_CHARACTER = 8,
  OBJTYPE_ACCESSORY = 16,
  OBJTYPE_OBJECT_INT = 32,
  OBJTYPE_OBJECT_PER = 64,
  OBJTYPE_OBJECT_DEC = 128,
  OBJTYPE_HERO = 256,
  OBJTYPE_WINDOW = 1024,
  OBJTYPE_DOOR = 2048,
  OBJTYPE_OTHER = 0x8000,
};

class CEntite;

// An entity held on one of its holder's frames.
class CLinkNode : public CNode {
 public:
  CLinkNode(CEntite* entity, CFrame* frame, bool owned)
      : CNode(0, 0), m_pEntity(entity), m_pFrame(frame), m_bOwned(owned) {}
  CEntite* m_pEntity;
  CFrame* m_pFrame;
  // Clear: the holder deletes the entity with itself.
  bool m_bOwned;
};

class CEntite : public CGFrameNode {
 public:
  static constexpr int kSlots = 7;

  // The object manager's entity.
  CEntite(IEntityDecor* decor, const char* name, const char* className, int32_t id, CObjet* type,
          void* soundSession, int32_t area, int32_t module, const CFrame& spawn, int32_t scale,
          float radius, float firstTurnDegrees, float secondTurnDegrees, int32_t shade,
          int32_t shadow, int32_t hitZones, const int32_t colourOne[3], const int32_t colourTwo[3]);
  // The effects' entity: an identity node frame under the root frame, no class name.
  CEntite(IEntityDecor* decor, const char* name, int32_t id, CObjet* type, void* soundSession,
          int32_t area, int32_t module, int32_t scale, float radius, float firstTurnDegrees,
          float secondTurnDegrees, int32_t shade, int32_t shadow, const int32_t colourOne[3],
          const int32_t colourTwo[3]);
  ~CEntite() override;

  virtual void Enable(bool active);
  void SetActive(bool active) override { Enable(active); }
  CFrame* GetFrame() override { return &m_MeshFrame; }

  // Callbacks; a registered node belongs to the entity.
  bool RegisterCallback(CEntityCallbackNode* node);
  bool UnregisterCallback(int32_t id);
  bool RegisterSyncCallback(CEntityCallbackNode* node);
  bool UnregisterSyncCallback(int32_t id);
  bool RegisterGotoCallback(CEntityCallbackNode* node);
  bool UnregisterGotoCallback(int32_t id);

  // Attachments (slot 0 to 6, checked by the callers).
  bool AttachAccess(CEntite* entity, int32_t slot);
  bool DetachAccess(int32_t slot);
  bool DetachAccess(CEntite* entity);
  bool AccessLinkType(CEntite* entity, int32_t& slot);
  bool LinkToFrame(CEntite* entity, CFrame* frame, bool owned);
  bool Unlink(CEntite* entity);
  bool IsLinked(const CEntite* entity) const;
  void MoveToFrame(CFrame* frame, bool withRotation);
  CFrame GetBaseFrame();
  // Back to the spawn placement (the node's own frame).
  void PlaceAtSpawn();
  // To a decor box of the world; false (with a warning) when no box has the id.
  bool MoveToBox(uint32_t id, bool withRotation);
  bool MoveToIBox(uint32_t id, bool withRotation);
  // Joins the module, with everything it holds; refreshes shade and shadow for it.
  void SetModule(int32_t module);
  void PropagateArea();
  void UpdateShade();
  void UpdateShadowQuad();
  void SetAccessLink(int32_t vfx);
  void ClearAccessLink() { SetAccessLink(-1); }

  void TypeFromName();

  // The automaton in force: the entity's own, else (unless Simple) its type's.
  CAutomate* CurrentAutomaton() const;

  CObjet* m_pType;
  CFrameSet m_MeshSet;
  CFrameSet m_SkeletonSet;
  CFrame* m_pReference;
  CFrame* m_pRepere;
  CFrame m_MeshFrame;
  CFrame* m_pAttach[kSlots];
  CFrame* m_pHead;
  CFrame* m_pPelvis;
  bool m_bValid = false;
  int32_t m_nScale;
  CNodeList m_Events;
  IEntityDecor* m_pDecor;
  float m_fRadius;
  float m_fFirstTurnRate;
  float m_fSecondTurnRate;
  bool m_bRndAni = false;
  bool m_bNoFloor = false;
  int32_t m_nPendingEvent = -1;
  int32_t m_nLastEvent = 0;
  std::string m_StateName;
  std::string m_PrevStateName;
  double m_dAnimTime = 0.0;
  double m_dIdleSince = 0.0;
  double m_dIdleOffset = 0.0;
  CVector m_BasePosition;
  CAutomate* m_pAutomaton = nullptr;
  int32_t m_nShade;
  bool m_bShaded = false;
  bool m_bColDec = true;
  bool m_bColEnt = true;
  bool m_bColBox = true;
  bool m_bVisible = true;
  bool m_bInShadeZone = false;
  bool m_bHighlight[4] = {false, true, false, false};
  int32_t m_ColourOne[3];
  int32_t m_ColourTwo[3];
  void* m_pSoundSession;
  CEntite* m_pHolder = nullptr;
  CEntite* m_pAttached[kSlots] = {};
  float m_fBoundingRadius = 0.0f;
  bool m_bCastsShadow = true;
  bool m_bInShade = true;
  CVector m_ShadowQuad[4];
  float m_fShadeFactor = 1.0f;
  float m_Footprint[2] = {0.0f, 0.0f};
  uint32_t m_nLightColour = 0;
  int32_t m_nArea;
  int32_t m_nVFX = -1;
  CNodeList m_EndCallbacks;
  CNodeList m_EntryCallbacks;
  CNodeList m_SyncCallbacks;
  CNodeList m_GotoCallbacks;
  float m_fAnimRate = 30.0f;
  CNodeList m_Links;
  bool m_bRender = true;
  bool m_bLoaded = false;
  bool m_bSimple = false;
  int32_t m_nAnimId = -1;
  bool m_bDead = false;
  bool m_bHero = true;
  int32_t m_nShadow;
  bool m_bCollided = false;
  int32_t m_nObjType = 0;
  std::string m_ClassName;
  bool m_bAimActive = true;
  int32_t m_nHitZones = 0;
  int32_t m_nBowState = 0;
  // Set by the object manager while one of its lists holds the entity: a holder then leaves the
  // deletion to the list.
  bool m_bListed = false;

 private:
  void Construct(float firstTurnDegrees, float secondTurnDegrees);
  bool InsertByPriority(CNodeList& list, CEntityCallbackNode* node);
  bool RemoveById(CNodeList& list, int32_t id);
  bool MissingCallback(const char* operation, int32_t id) const;
};
