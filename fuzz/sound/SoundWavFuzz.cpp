// A session's sound loaded from an arbitrary file through the sound manager's WAV reader: it
// loads or is refused, never reads past what the file holds, and never loops on chunk sizes.
// A loaded sound is played once, so the mixer reads its whole buffer.
#include <cstdint>
#include <cstdlib>

#include "SoundFuzzSupport.h"
#include "platform/Clock.h"
#include "sound/SoundMan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  soundfuzz::OpenSound();
  const std::string& path = soundfuzz::WriteInput(data, size, ".wav");
  CSoundMan::CSndSession session("C:\\");
  (void)path;
  CSoundMan::CSound* sound = session.AddSound("input", 1, true);
  if (sound) {
    const SoundRecord* record = sound->m_pBuffer->Record();
    if (record->description.dwBufferBytes > size) std::abort();  // bytes the file does not have
    sound->Play(0);
    platform::AdvanceVirtualClock(20000);
    sound->Stop();
  }
  return 0;
}
