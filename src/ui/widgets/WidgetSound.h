#pragma once
// What the widgets and screens ask of the sound system: a session of sounds loaded from one folder,
// created only while the sound manager is open. The sound module answers it; until then there is
// no sound manager and the screens run silent.
#include <cstdint>
#include <memory>

namespace ui {

class IWidgetSound {
 public:
  virtual ~IWidgetSound() = default;
  // Flag bit 0: loop (the widgets play once).
  virtual void Play(uint32_t flags) = 0;
  virtual bool Stop() = 0;
  virtual void SetVolume(int32_t volume) = 0;  // 0 to 100
};

class ISoundSession {
 public:
  virtual ~ISoundSession() = default;
  // The named sound of the session's folder, or null; id -1 for the screens' sounds.
  virtual IWidgetSound* AddSound(const char* name, int32_t id) = 0;
  // Removes and deletes the sound, and its buffer once no sound of the session uses it.
  virtual void RemoveSound(IWidgetSound* sound) = 0;
};

class ISoundSystem {
 public:
  virtual ~ISoundSystem() = default;
  virtual bool IsOpen() = 0;
  virtual std::unique_ptr<ISoundSession> CreateSession(const char* folder) = 0;
};

// Null: no sound manager (closed).
void SetSoundSystem(ISoundSystem* system);
ISoundSystem* SoundSystem();

}  // namespace ui
