// Fuzz target of the entity database: each input is an "Entite.cfg" that the object manager
// reads with an open sound device (in the emulated and hardware modes) and an effect manager.
// A refusal, or the fatal syntax error (std::domain_error), is a clean outcome; a crash or a hang
// is not.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/File.h"
#include "platform/Drives.h"
#include "platform/Path.h"
#include "world/EntitySound.h"
#include "world/FXMan.h"
#include "world/ObjMan.h"

namespace {

// Feeds each input to the object manager as its database file, once for each of two sound modes.
// The first call maps drive C: onto a work folder and writes a fixed list of event names; each
// call then replaces the database and builds a new manager over it. The sound device, its sessions
// and the effect manager are stubs that do no work, so what runs is the reading itself.
const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = std::filesystem::absolute("entitydb_drive");
  return folder;
}

// Every request for a sound gives null, so the session has nothing to own or free.
class NullSession : public ISndSession {
 public:
  ISound* AddSound(const char*, int32_t) override { return nullptr; }
  ISound* AddSound3D(const char*, int32_t) override { return nullptr; }
  ISound* AddSound3D(int32_t, const char*, int32_t, bool) override { return nullptr; }
  void AddGroup(const char*, int32_t) override {}
  void RemGroup(int32_t) override {}
  void StopGroup(int32_t) override {}
  void StopAll() override {}
};

class OpenDevice : public ISoundMan {
 public:
  bool IsDeviceOpen() const override { return true; }
  Mode GetMode() const override { return mode; }
  bool ListenerRolloff(float, bool) override { return true; }
  void SetListener(CFrame&, bool) override {}
  void Commit3D() override {}
  // The stub keeps no pointer to the session; the receiver has to delete it.
  ISndSession* CreateSession(const char*) override { return new NullSession; }
  Mode mode = kHardware3D;
};

// Accepts definitions and counts them, but refuses every load and start.
class CountingFX : public IFXMan {
 public:
  void DefineInstance(int32_t, const char*, int32_t, int32_t, int32_t) override { ++defined; }
  bool LoadFX(int32_t, CGFrameNode*, int32_t, bool) override { return false; }
  bool LoadFX(int32_t, CEntite*, const char*, bool, bool) override { return false; }
  bool LoadFX(int32_t, CEntite*, bool) override { return false; }
  bool ReleaseFX(int32_t) override { return false; }
  bool StartFX(int32_t) override { return false; }
  bool StopFX(int32_t) override { return false; }
  bool PauseFX(int32_t) override { return false; }
  bool ResumeFX(int32_t) override { return false; }
  bool UnlinkFX(int32_t) override { return false; }
  // Done and stopped hold for any id, so code that waits for an effect to end would not wait
  // forever.
  bool IsFXDone(int32_t) override { return true; }
  bool IsFXStopped(int32_t) override { return true; }
  bool FXExists(int32_t) override { return false; }
  bool GetFXArea(int32_t, int32_t&) override { return false; }
  bool MoveFXToEntite(int32_t, CEntite*, const char*, bool) override { return false; }
  bool RegisterFXCallback(CCallbackNode*) override { return false; }
  bool UnregisterFXCallback(int32_t, int32_t) override { return false; }
  CEntite* GetFirstEntiteFX(int32_t, int32_t) override { return nullptr; }
  CEntite* GetNextEntiteFX(int32_t, int32_t) override { return nullptr; }
  void RunEffects(double) override {}
  bool Save() override { return true; }
  bool Restore() override { return true; }
  int defined = 0;
};

// Returns a value only so that a static can run it once. The folders come first, because the drive
// and the events file both depend on them.
bool SetUp() {
  std::filesystem::create_directories(Folder() / "OBJETS");
  platform::SetDrive({'C', platform::DriveType::Fixed, Folder().string(), "FUZZ", true, true});
  platform::SetCurrentDirectory("C:\\");
  CFile::ClearRoots();
  CFile::AddRoot("C:\\");
  std::ofstream events(Folder() / "OBJETS" / "events.txt", std::ios::binary | std::ios::trunc);
  events << "\"#EVENT\"\n\"default\"\n\"marche\"\n";
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  {
    // The inner block closes the stream, so the whole input is on disk before a manager opens it.
    std::ofstream file(Folder() / "OBJETS" / "Entite.cfg", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  for (ISoundMan::Mode mode : {ISoundMan::kHardware3D, ISoundMan::kEmulated3D}) {
    // Declared before the manager, so it is destroyed after it and the pointer passed below stays
    // valid for the manager's whole life.
    OpenDevice device;
    device.mode = mode;
    // Device and manager are new for each mode, so nothing read in the first pass reaches the
    // second.
    CObjMan man("OBJETS\\", nullptr, "events.txt", &device,
                [](CObjMan*, const char*) { return new CountingFX; });
    // The try sits inside the loop, so a syntax error in the first mode does not skip the second.
    try {
      man.Init();
    } catch (const std::domain_error&) {
      // The syntax error of the database: a refusal.
    }
  }
  return 0;
}
