#pragma once
// The world engine's sounds on the game's sound manager (CSoundMan): the device's mode, the
// listener, and sessions of plain and placed .wav sounds with their groups.
#include <cstdint>
#include <map>

#include "sound/SoundMan.h"
#include "world/EntitySound.h"

// A session sound as the world holds it.
class CWorldSound : public ISound {
 public:
  CWorldSound(CSoundMan::CSound* sound, CSoundMan::CSound3D* placed)
      : m_pSound(sound), m_pPlaced(placed) {}
  void Play(uint32_t flags) override;
  void SetVolume(int32_t volume) override;
  bool Stop() override;
  void Pause() override;
  void Resume() override;
  bool IsPlaying() override;
  void Position(const CVector& position, bool apply) override;
  void Distances(float minimum, float maximum, bool apply) override;
  bool Apply3D() override;
  CSoundMan::CSound* Sound() const { return m_pSound; }

 private:
  CSoundMan::CSound* m_pSound;
  CSoundMan::CSound3D* m_pPlaced;  // null for a plain sound
};

// A session over one folder; each sound's view goes with the sound (a removed group takes its
// sounds' views along).
class CWorldSoundSession : public ISndSession {
 public:
  explicit CWorldSoundSession(const char* folder) : m_Session(folder) {}
  ISound* AddSound(const char* file, int32_t id) override;
  ISound* AddSound3D(const char* file, int32_t id) override;
  ISound* AddSound3D(int32_t group, const char* file, int32_t id, bool quiet) override;
  void AddGroup(const char* name, int32_t id) override;
  void RemGroup(int32_t id) override;
  void StopGroup(int32_t id) override;
  void StopAll() override;

  CSoundMan::CSndSession& Session() { return m_Session; }

 private:
  ISound* Wrap(CSoundMan::CSound* sound, CSoundMan::CSound3D* placed);

  // Declared first so that the views go after the sounds they name (they never touch them).
  std::map<CSoundMan::CSound*, CWorldSound> m_Views;
  CSoundMan::CSndSession m_Session;
};

// The one adapter over CSoundMan; the program hands it to its object manager.
ISoundMan& WorldSoundService();
