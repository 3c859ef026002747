#pragma once
// What the world engine asks of the sound manager: whether a device is open and in which mode,
// sound sessions with their groups and sounds, the 3D values of a sound, and the listener. The
// game's sound manager implements it; the world engine never builds sounds on its own.
#include <cstdint>

class CFrame;
class CVector;

class ISound {
 public:
  virtual ~ISound() = default;
  // Bit 0 of the flags loops the sound.
  virtual void Play(uint32_t flags) = 0;
  // 0 to 100.
  virtual void SetVolume(int32_t volume) = 0;
  virtual bool Stop() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual bool IsPlaying() = 0;
  // 3D values, applied at once to a playing sound when asked; a plain sound ignores them.
  virtual void Position(const CVector& position, bool apply) = 0;
  virtual void Distances(float minimum, float maximum, bool apply) = 0;
  virtual bool Apply3D() = 0;
};

// A set of sounds loaded from one folder, freed with the session.
class ISndSession {
 public:
  virtual ~ISndSession() = default;
  // Null when the sound cannot be made.
  virtual ISound* AddSound(const char* file, int32_t id) = 0;
  virtual ISound* AddSound3D(const char* file, int32_t id) = 0;
  // A 3D sound in a group (made with AddGroup); quiet leaves out the warnings of a failure.
  virtual ISound* AddSound3D(int32_t group, const char* file, int32_t id, bool quiet) = 0;
  virtual void AddGroup(const char* name, int32_t id) = 0;
  virtual void RemGroup(int32_t id) = 0;
  virtual void StopGroup(int32_t id) = 0;
  // Stops every sound outside the groups.
  virtual void StopAll() = 0;
};

class ISoundMan {
 public:
  enum Mode : int32_t { kHardware3D = 0, kEmulated3D = 1, kPlain2D = 2 };
  virtual ~ISoundMan() = default;
  // Sounds are defined only while a device is open.
  virtual bool IsDeviceOpen() const = 0;
  virtual Mode GetMode() const = 0;
  // -1 takes the configured rolloff.
  virtual bool ListenerRolloff(float rolloff, bool commit) = 0;
  virtual void SetListener(CFrame& frame, bool commit) = 0;
  virtual void Commit3D() = 0;
  // A new session for the sounds of a folder, owned by the caller.
  virtual ISndSession* CreateSession(const char* folder) = 0;
};
