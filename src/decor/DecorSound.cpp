/*
 * Starts decor sounds step by step: Step passes the elapsed time to RunDecorSoundStep, which
 * decides from each sound's state. The session made in the constructor supplies the sounds, and
 * entries hold plain pointers to them. Add leaves a sound disabled, so it stays silent until its
 * state is enabled.
 */
#include "decor/DecorSound.h"

#include <cmath>

#include "platform/Random.h"
#include "world/EntitySound.h"

void RunDecorSoundStep(ISound& sound, CDecorSoundState& state, double dt) {
  // The flag alone would never clear: a sound that ended (an occasional one, or a continuous one
  // stopped from outside) is tried again.
  if (!state.enabled || (state.playing && sound.IsPlaying())) return;
  if (state.Continuous()) {
    sound.Play(1);
    sound.SetVolume(state.volume);
    sound.Apply3D();
    state.playing = true;
    return;
  }
  state.playing = false;
  state.timer += dt;
  // With a delay of 3, a timer at 2.9 waits and one at 3.0 tries; the fraction left over is
  // dropped.
  if (std::trunc(state.timer) < double(state.delay)) return;
  state.timer = 0.0;
  const int32_t draw = static_cast<int32_t>(float(platform::Rand()) * 3.0518509e-05f * 100.0f);
  // A draw equal to the probability plays: Rand() 16384 gives 50, which passes at 50 but not at
  // 49.
  if (draw > state.probability) return;
  sound.Play(0);
  sound.SetVolume(state.volume);
  sound.Apply3D();
  state.playing = true;
}

CDecorSounds::CDecorSounds(ISoundMan& manager, const char* folder)
    : m_pSession(manager.CreateSession(folder)) {}

CDecorSounds::~CDecorSounds() = default;

CDecorSounds::Entry* CDecorSounds::Add(const char* file, int32_t id, bool is3D) {
  if (!m_pSession) return nullptr;
  ISound* sound = is3D ? m_pSession->AddSound3D(file, id) : m_pSession->AddSound(file, id);
  if (!sound) return nullptr;
  auto entry = std::make_unique<Entry>();
  entry->id = id;
  entry->file = file;
  entry->sound = sound;
  entry->state = std::make_unique<CDecorSoundState>();
  m_Entries.push_back(std::move(entry));
  return m_Entries.back().get();
}

CDecorSounds::Entry* CDecorSounds::Find(int32_t id) {
  for (auto& e : m_Entries)
    if (e->id == id) return e.get();
  return nullptr;
}

void CDecorSounds::StopAll() {
  if (m_pSession) m_pSession->StopAll();
}

void CDecorSounds::Step(double dt) {
  for (auto& e : m_Entries)
    if (e->state) RunDecorSoundStep(*e->sound, *e->state, dt);
}
