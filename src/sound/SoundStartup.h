#pragma once
// What the shell calls to bring the sound up at start-up and down at shutdown, and the demo the
// stand-in game task plays until the engines drive the stream channels themselves.
#include <cstdint>

#include "common/Strn.h"

namespace platform {
class Window;
}

// The [Sound] settings start-up needs, as read from the ini file (defaults as there).
struct CSoundStartup {
  int32_t MinDist = 300;   // hundredths
  int32_t MaxDist = 3000;  // hundredths
  int32_t Rolloff = 10;    // tenths
  CStrn Driver;            // "sound drv": the description of the device to open; empty: the first
  bool Inversion = false;  // swap left and right
};

// CSoundMan::Initialize(MinDist / 100, MaxDist / 100, Rolloff / 10); when a device exists,
// OpenDevice(window, the device named by Driver (case ignored) or else the first, 3D wanted),
// SetReverseStereo(Inversion) and the stream channels. Failures are only traced (the game runs
// without sound). True when the device opened.
bool StartSound(platform::Window* window, const CSoundStartup& settings);

// The stream channels released, then the sound manager terminated.
void StopSound();

// The demo: a voice on channel 0 played once; when it has ended, a looping music on channel 1
// fading in. Files: folder + "voice.apc" and folder + "music.apc".
class CSoundDemo {
 public:
  enum Phase : int32_t { kIdle = 0, kVoice = 1, kMusic = 2 };

  // Starts the voice (or the music at once when there is no voice); false when neither plays.
  bool Start(const char* folder);
  // Every frame: CSndStream::Run, then the music once the voice has ended.
  void Run();
  // Releases the channel the demo plays on (idle afterwards).
  void Stop();
  Phase GetPhase() const { return m_nPhase; }

 private:
  bool StartMusic();

  CStrn m_Folder;
  Phase m_nPhase = kIdle;
};
