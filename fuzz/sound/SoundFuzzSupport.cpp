/*
 * Puts each fuzz input on a private drive C and opens the sound system once per process. Both
 * public functions go through Folder(), whose first call makes a temporary directory, mounts it as
 * the drive and registers its removal at exit. The targets call OpenSound() before they build a
 * channel or session, while WriteInput() replaces the input file on each run.
 */
#include "SoundFuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/Clock.h"
#include "platform/Drives.h"
#include "platform/Path.h"
#include "platform/audio/DirectSound.h"
#include "platform/backend/headless/NullAudio.h"
#include "sound/SndStream.h"
#include "sound/SoundMan.h"

namespace soundfuzz {

namespace {

char windowToken;

// The input's folder, which is drive C: names stay short and are resolved in a folder of one
// file. Kept for the whole run (removed at exit).
const std::string& Folder() {
  static const std::string* folder = [] {
    char pattern[] = "/tmp/wendrik-soundfuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    // Held by pointer and not deleted, so the path still exists when the exit handler calls
    // Folder() again.
    auto* path = new std::string(made);
    platform::ClearDrives();
    platform::SetDrive({'C', platform::DriveType::Fixed, *path, "FUZZ", true, true});
    platform::SetCurrentDirectory("C:\\");
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return path;
  }();
  return *folder;
}

}  // namespace

const std::string& WriteInput(const uint8_t* data, size_t size, const char* extension) {
  // The caller gets a reference to this static string, so the next call changes the name it sees.
  static std::string name;
  name = std::string("C:\\input") + extension;
  const std::string path = Folder() + "/input" + extension;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return name;
}

void OpenSound() {
  if (CSoundMan::IsOpen()) return;
  Folder();
  platform::SetClockMode(platform::ClockMode::Virtual);
  platform::ResetVirtualClock(0);
  platform::ResetSoundSystem(platform::DefaultSoundConfig());
  platform::SetAudioOutput(std::make_unique<platform::NullAudioOutput>(false));
  if (!CSoundMan::Initialize(3.0f, 30.0f, 1.0f) ||
      !CSoundMan::OpenDevice(reinterpret_cast<platform::Window*>(&windowToken), 0, false) ||
      !CSndStream::Initialize())
    std::abort();
}

}  // namespace soundfuzz
