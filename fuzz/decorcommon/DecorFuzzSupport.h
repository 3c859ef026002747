/*
 * Gives decor code a small world to run in, with no sound hardware and no user. One Services
 * object answers as the settings and as the sound manager; it hands out sessions, and these make
 * the sounds. SetUpDrive maps drive C: onto a real folder and returns that folder. It has to run
 * before WriteFile puts an input below it, since WriteFile creates no folders.
 */
#pragma once
// What the decor fuzz targets share: a drive in the working folder, settings and a sound manager
// whose sounds do nothing, and message boxes that are only recorded.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/File.h"
#include "decor/DecorServices.h"
#include "platform/Drives.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "world/EntitySound.h"

namespace decorfuzz {

class NullSound : public ISound {
 public:
  void Play(uint32_t) override { playing = true; }
  void SetVolume(int32_t) override {}
  // The assignment yields false, so Stop clears the flag and returns true, even when nothing was
  // playing.
  bool Stop() override { return !(playing = false); }
  void Pause() override {}
  void Resume() override {}
  bool IsPlaying() override { return playing; }
  void Position(const CVector&, bool) override {}
  void Distances(float, float, bool) override {}
  bool Apply3D() override { return true; }
  bool playing = false;
};

class NullSession : public ISndSession {
 public:
  // The session owns the sounds it made, so a pointer from AddSound is dead once its session is
  // deleted.
  ~NullSession() override {
    for (NullSound* s : sounds) delete s;
  }
  ISound* AddSound(const char*, int32_t) override { return Make(); }
  ISound* AddSound3D(const char*, int32_t) override { return Make(); }
  ISound* AddSound3D(int32_t, const char*, int32_t, bool) override { return Make(); }
  void AddGroup(const char*, int32_t) override {}
  void RemGroup(int32_t) override {}
  void StopGroup(int32_t) override {}
  void StopAll() override {}

 private:
  ISound* Make() {
    sounds.push_back(new NullSound);
    return sounds.back();
  }
  std::vector<NullSound*> sounds;
};

class Services : public IDecorServices, public ISoundMan {
 public:
  int GetProfileInt(const char*, const char*, int fallback) override { return fallback; }
  ISoundMan* GetSoundMan() override { return this; }
  bool IsDeviceOpen() const override { return true; }
  Mode GetMode() const override { return mode; }
  bool ListenerRolloff(float, bool) override { return true; }
  void SetListener(CFrame&, bool) override {}
  void Commit3D() override {}
  // Nothing here keeps the new session, so whoever receives it has to delete it.
  ISndSession* CreateSession(const char*) override { return new NullSession; }
  Mode mode = kHardware3D;
};

// A drive C: on a folder of the working folder, with channel roots C:\ and C:\CD\.
inline const std::filesystem::path& SetUpDrive(const char* name) {
  // Set on the first call only: a later call with another name still gets the first folder.
  static const std::filesystem::path folder = std::filesystem::absolute(name);
  std::filesystem::create_directories(folder / "DECOR");
  std::filesystem::create_directories(folder / "CD");
  platform::SetDrive({'C', platform::DriveType::Fixed, folder.string(), "FUZZ", true, true});
  platform::SetCurrentDirectory("C:\\");
  CFile::ClearRoots();
  CFile::AddRoot("C:\\");
  CFile::AddRoot("C:\\CD");
  platform::SetBoxEcho(false);
  return folder;
}

inline void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  // Truncation keeps the tail of a longer earlier input out of this one.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace decorfuzz
