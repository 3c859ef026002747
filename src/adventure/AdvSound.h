#pragma once
// A sound the story loaded: 3D sounds are placed at a position box of an area and live in that
// area's scope tree (loaded while the area is current); 2D sounds have no place and live in the
// engine's per-scope lists. Sounds are not saved.
#include "adventure/AdvServices.h"
#include "adventure/Linker.h"

class CAdvSound : public CLinker {
 public:
  // The node's name is the sound's name; area and box are undefined for a 2D sound.
  CAdvSound(int32_t scope, IAdvSound::ISession* session, const char* name, uint32_t id,
            uint32_t area, uint32_t box, bool is3D, IAdvWorld* world);
  // Unloads.
  ~CAdvSound() override;
  // A copy that holds no sound yet.
  CAdvSound* Clone() const override;

  bool Load();
  bool Unload();
  bool Play(uint32_t volume, bool loop);
  bool Stop();

  // A sound name becomes a file name under the sounds folder: only a bare name is accepted.
  static bool IsBareName(const char* name);

  uint32_t m_nBox;
  uint8_t m_b3D;
  IAdvWorld* m_pWorld;
  IAdvSound::ISession* m_pSession;
  IAdvSound::ISound* m_pSound = nullptr;
};
