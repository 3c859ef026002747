#pragma once
// An effect placed at a position box of an area: loaded there whenever the area is current,
// started, stopped, paused and resumed as the story asks, and released with the linker.
#include "adventure/AdvServices.h"
#include "adventure/Linker.h"

class CAdvFX : public CLinker {
 public:
  CAdvFX(int32_t scope, uint32_t id, uint32_t area, uint32_t box, bool enabled, IAdvWorld* world,
         IAdvEffects* effects);
  // Releases the effect's instance when it exists.
  ~CAdvFX() override;
  CAdvFX* Clone() const override;

  // A started effect whose instance has finished counts as not started.
  void SyncState();
  bool Save() override;
  // Patches the flags left by the scripts' replay from the linker's save block (the reader
  // stands in it): the saved stopped or finished state wins over a replayed start, and a saved
  // running effect is started again.
  bool Restore();
  // A linker that never held the instance (a refused duplicate) must leave it alone when deleted.
  void Detach() { m_bOwnsInstance = false; }

  uint32_t m_nBox;
  uint8_t m_bStart = 0;
  uint8_t m_bStop = 0;
  uint8_t m_bPause = 0;
  uint8_t m_bResume = 0;
  uint8_t m_bDone = 0;
  IAdvWorld* m_pWorld;
  IAdvEffects* m_pEffects;

 private:
  bool m_bOwnsInstance = true;
};
