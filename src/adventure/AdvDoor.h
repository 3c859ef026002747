#pragma once
// A door changed by the story: locked or not, open or closed, kept for its area and applied to
// the door whenever that area is current.
#include "adventure/AdvServices.h"
#include "adventure/Linker.h"

class CAdvDoor : public CLinker {
 public:
  CAdvDoor(int32_t scope, uint32_t id, uint32_t area, IAdvWorld* world);
  CAdvDoor* Clone() const override;

  bool IsLocked() const { return IsEnabled(); }
  void SetLocked(bool on) { Enable(on); }
  bool IsClosed() const { return m_bClosed != 0; }

  // Applies lock and state to the door of the current area at once (no animation).
  bool Update() override;
  bool Lock(bool on);
  bool Open(bool animated);
  bool Close(bool animated);
  bool Save() override;

  IAdvWorld* m_pWorld;
  uint8_t m_bClosed = 1;

 private:
  bool ChangeState(bool open, bool animated);
  // 1: no area is loaded, 2: another area is current, 0: the door's area is current.
  int32_t Where() const;
};
