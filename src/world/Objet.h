#pragma once
// Entity types: what every entity of one kind shares (its mesh elements or skeleton, its family
// of animations, its defaults). An entity reads its type but never owns it.
#include <cstdint>

#include "geometry3d/FrameSet.h"
#include "world/GNode.h"

class CAutomate;
class CFamily;

class CObjet : public CGFrameNode {
 public:
  CObjet(const char* name, int32_t id) : CGFrameNode(name, id, 0, -1) {}

  virtual bool HasNoAnimation() const { return true; }
  // The automaton every entity of the type follows unless it has its own; most types have none.
  virtual CAutomate* DefaultAutomaton() const { return nullptr; }
  virtual int32_t DefaultAnimId() const { return m_nId; }
  // Turn rates in radians per second, used when an entity's database gives none.
  virtual float FirstTurnRate() const { return m_fFirstTurnRate; }
  virtual float SecondTurnRate() const { return m_fSecondTurnRate; }

  CFrameSet m_MeshSet;
  CFrameSet m_SkeletonSet;
  CFamily* m_pFamily = nullptr;
  bool m_bAnimated = false;
  // Bit 0: the base frame keeps the repere frame's axes; -1 counts as clear.
  int32_t m_nCollision = -1;
  float m_fRadius = 0.0f;
  float m_fFirstTurnRate = 1.5707964f;
  float m_fSecondTurnRate = 0.52359881f;
};

// The animated type (a skeleton and a family); its animations are registered 100 ids above it.
class CGAnimType : public CObjet {
 public:
  CGAnimType(const char* name, int32_t id) : CObjet(name, id) { m_bAnimated = true; }
  bool HasNoAnimation() const override { return false; }
  int32_t DefaultAnimId() const override { return m_nId + 100; }
};
