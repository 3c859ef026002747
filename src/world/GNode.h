#pragma once
// The scene-node bases of the game world: CGNode, a named, numbered node with an active flag and
// the module it belongs to (cameras and lamps), and CGFrameNode, which also owns a transform node
// (entity types, entities, boxes and triggers).
#include <cstdint>

#include "common/Node.h"
#include "geometry3d/Frame.h"

class CGNode : public CDataNode {
 public:
  // Active, in module `module` (-1 for none); the data word stays 0.
  CGNode(const char* name, int32_t id, int32_t priority, int32_t module);

  // A new unlinked node with the same name, keys, data word, Active and Mod.
  CGNode* Clone() const override;
  virtual void SetActive(bool active) { m_bActive = active; }

  bool m_bActive = true;
  int32_t m_nMod = -1;

 protected:
  void CopyNodeFrom(const CGNode& other);
};

class CGFrameNode : public CGNode {
 public:
  // An identity frame under the root frame.
  CGFrameNode(const char* name, int32_t id, int32_t priority, int32_t module);
  // A copy of frame: same parent, same local placement.
  CGFrameNode(const char* name, int32_t id, int32_t priority, int32_t module, const CFrame& frame);

  // A new unlinked node with a copy of the frame and of the flag.
  CGFrameNode* Clone() const override;
  virtual CFrame* GetFrame() { return &m_Frame; }

  CFrame m_Frame;
  // Entity types keep their entities' default shade setting here.
  bool m_bFrameFlag = true;
};

// A node id written after one leading letter ("C07", "L12"): the decimal number from the second
// character on, as the C library's atoi reads it (leading blanks and a sign, digits, 0 when
// none); a number beyond the 32-bit range is cut to it.
int32_t NodeIdFromName(const char* name);
