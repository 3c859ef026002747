#pragma once
// Decor sounds: a sound session with, for each of its sounds, the state that decides when it
// plays: continuous (probability 100, no delay: looped while enabled) or occasional (tried once
// every delay seconds, played with the given chance). A module's box sounds and a place's ambient
// sounds are kept this way.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ISndSession;
class ISound;
class ISoundMan;

struct CDecorSoundState {
  int32_t probability = 100;  // percent; 100 with delay 0 is a continuous sound
  int32_t delay = 0;          // seconds between two tries of an occasional sound
  int32_t volume = 100;       // percent
  bool enabled = false;
  bool playing = false;  // a continuous sound was started and not stopped
  double timer = 0.0;    // seconds since the last try

  bool Continuous() const { return probability == 100 && delay == 0; }
};

// One step of a sound with dt seconds of decor time: starts an enabled continuous sound that is
// not playing, or tries an occasional one when its delay has passed (draw from the shared random
// generator: (int)(Rand() x 3.0518509e-05f x 100.0f) must not exceed the probability).
void RunDecorSoundStep(ISound& sound, CDecorSoundState& state, double dt);

class CDecorSounds {
 public:
  struct Entry {
    int32_t id = 0;
    std::string file;
    ISound* sound = nullptr;  // the session's
    std::unique_ptr<CDecorSoundState> state;
  };

  // A new session of the sound manager on folder.
  CDecorSounds(ISoundMan& manager, const char* folder);
  ~CDecorSounds();
  CDecorSounds(const CDecorSounds&) = delete;
  CDecorSounds& operator=(const CDecorSounds&) = delete;

  // A plain or 3D sound of the session with a default state (enabled false); null when the
  // session cannot make it.
  Entry* Add(const char* file, int32_t id, bool is3D);
  // The first sound with that id, or null.
  Entry* Find(int32_t id);
  // Stops every sound of the session.
  void StopAll();
  // The sound step of every sound with a state.
  void Step(double dt);

  std::vector<std::unique_ptr<Entry>> m_Entries;

 private:
  std::unique_ptr<ISndSession> m_pSession;
};
