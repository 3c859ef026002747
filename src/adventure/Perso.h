#pragma once
// A character loaded by the story: its area and box, whether it is enabled, visible and
// colliding, its own effect and the effects linked to frames of its skeleton, and its
// inventories. The entity exists only while the character's area is loaded; the linker keeps the
// state in between and gives it back to the entity each time the area is loaded.
#include "adventure/AdvServices.h"
#include "adventure/Linker.h"
#include "common/Node.h"

// One inventory: the node's id is its number, the items are plain nodes keyed by item id.
class CInventory : public CNode {
 public:
  explicit CInventory(int32_t number) : CNode(number) {}
  CInventory* Clone() const override;
  // Appends the item unless it is there already; true.
  bool AddItem(int32_t item);
  bool HasItem(int32_t item) const { return m_Items.FindById(item) != nullptr; }
  // Removes and deletes the item; false when it was absent.
  bool RemItem(int32_t item);

  CNodeList m_Items;
};

class CPerso : public CLinker {
 public:
  enum UpdateFlags : int32_t { kApplyCollisions = 1, kFlag2 = 2, kOrient = 4, kAll = 7 };

  // The hand objects are not kept.
  CPerso(int32_t scope, uint32_t id, uint32_t area, uint32_t box, uint32_t leftHand,
         uint32_t rightHand, bool enabled, bool visible, bool decorCollisions, IAdvWorld* world);
  ~CPerso() override;
  CPerso* Clone() const override;

  void Enable(bool on) override;
  bool Update() override;
  bool Load(uint32_t area);
  void SyncState();
  void SetArea(uint32_t area) { m_nArea = area; }
  bool MoveToBox(uint32_t box);
  bool IsReady();
  bool OrienteToTarget();
  bool IsLoaded();

  bool SetFX(uint32_t effect);
  bool LinkFX(uint32_t effect, const char* frame, bool started);
  bool LinkFloatingFX(int32_t scope, uint32_t effect, const char* frame);
  bool UnlinkFX(uint32_t effect, int32_t& scope);
  bool StartFX(uint32_t effect, bool own);
  bool StopFX(uint32_t effect, bool own);
  bool HasLinkedFX(uint32_t effect) const;
  // Cursor walks; Reset before walking.
  void ResetLinkedFX() { m_pLinkedCursor = m_LinkedFX.GetHead(); }
  bool NextLinkedFX(uint32_t& effect, const char*& frame, int32_t& scope, bool& started);
  void ResetRestoredFX() { m_pRestoredCursor = m_RestoredFX.GetHead(); }
  bool NextRestoredFX(uint32_t& effect, const char*& frame, int32_t& scope, bool& started);

  bool AddInvent(int32_t number);
  CInventory* GetInvent(int32_t number) const;

  bool Save() override;
  bool Restore();
  // A linker that never held the entity (a refused duplicate) must leave it alone when deleted.
  void Detach() { m_bOwnsEntity = false; }

  uint32_t m_nBox;
  uint32_t m_nFX;  // own effect, undefined when none
  uint8_t m_bFXStarted = 0;
  uint8_t m_bVisible;
  uint8_t m_bColliDec;
  uint8_t m_bColliEnt = 1;
  uint8_t m_bColliBox = 0;
  CNodeList m_Inventories;
  CNodeList m_LinkedFX;    // id = effect, priority = scope, name = frame, flag = started
  CNodeList m_RestoredFX;  // the same, as read by Restore
  uint32_t m_nTargetBox;
  int32_t m_nUpdateFlags = 0;
  int32_t m_nConfTrigger = -1;
  IAdvWorld* m_pWorld;

 private:
  // The linked effect's instance became done: it is no longer started.
  void RefreshStarted();
  bool m_bOwnsEntity = true;
  CNode* m_pLinkedCursor = nullptr;
  CNode* m_pRestoredCursor = nullptr;
};
