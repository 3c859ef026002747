#pragma once
// The adventure engine's sounds on the game's sound manager: sessions of .wav sounds
// (CSoundMan::CSndSession) and the two stream channels (CSndStream).
#include <cstdint>
#include <map>

#include "adventure/AdvServices.h"
#include "sound/SoundMan.h"

// A session sound as the engine holds it; the world's adapter reaches the sound itself through
// Sound() (a CSound3D for the 3D sounds) to place it.
class CAdvSessionSound : public IAdvSound::ISound {
 public:
  explicit CAdvSessionSound(CSoundMan::CSound* sound) : m_pSound(sound) {}
  void Play(uint32_t flags) override;
  void SetVolume(uint32_t volume) override;
  bool Stop() override;
  bool IsPlaying() override;
  CSoundMan::CSound* Sound() const { return m_pSound; }

 private:
  CSoundMan::CSound* m_pSound;
};

// A session: the sound manager's session over one folder and the engine's view of each sound,
// deleted with the sound.
class CAdvSoundSession : public IAdvSound::ISession {
 public:
  explicit CAdvSoundSession(const char* directory) : m_Session(directory) {}
  bool AddGroup(const char* name, uint32_t id) override;
  // Flag bit 0: a failure is only traced, without the warning box.
  IAdvSound::ISound* AddSound(uint32_t group, const char* name, uint32_t id,
                              uint32_t flags) override;
  IAdvSound::ISound* AddSound(const char* name, uint32_t id, uint32_t flags) override;
  IAdvSound::ISound* AddSound3D(const char* name, uint32_t id, uint32_t flags) override;
  bool Rem(uint32_t id) override;
  bool RemSound(IAdvSound::ISound* sound) override;

  CSoundMan::CSndSession& Session() { return m_Session; }

 private:
  IAdvSound::ISound* Wrap(CSoundMan::CSound* sound);

  // Declared first so that the views go after the sounds they name (they never touch them).
  std::map<CSoundMan::CSound*, CAdvSessionSound> m_Views;
  CSoundMan::CSndSession m_Session;
};

// The one adapter over CSoundMan and CSndStream; the program hands it to its adventure engine.
IAdvSound& AdvSoundService();
