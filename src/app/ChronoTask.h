#pragma once
// The chronometer of the story's countdowns: one sprite, "Chrono", whose frames show how far the
// countdown has gone (frame 0 at 0 %, the last frame at 100 %). The game owns it, adds it to the
// task list when a countdown starts and takes it out when the countdown ends.
#include <cstdint>

#include "framework/GTask.h"

class CSpriteMan;
class CSpriteE;

class CChronoTask : public GTask {
 public:
  // Where the chronometer is drawn, whatever the resolution.
  static constexpr int32_t kX = 14;
  static constexpr int32_t kY = 95;

  CChronoTask() : GTask("Chrono", -1, 100, 120) {}
  ~CChronoTask() override;

  // Loads the sprite once (false when its bank is missing or holds no frame), then hides the task
  // until Begin.
  bool Init() override;
  int Run() override;
  bool Render() override;

  // Shows the chronometer at `percent`; the trace keeps the value as given.
  void Begin(uint32_t percent);
  // The frame of `percent` (at most 100): (frames - 1) x percent / 100, rounded down.
  void Step(uint32_t percent);
  // Hides it.
  void End();

  // The sprite shown, or null while none is loaded.
  CSpriteE* Sprite() const;

  CSpriteMan* sprites = nullptr;
};
