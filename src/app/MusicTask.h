#pragma once
// A music played on a free stream channel while the task lives: the front end's menu music.
// Stopping fades it out; the channel is released once the fade has ended, and the owner then
// removes and deletes the task.
#include <cstdint>

#include "common/Strn.h"
#include "framework/GTask.h"

class CMusicTask : public GTask {
 public:
  // Plays folder + name + ".APC" at volume 0 to 100.
  CMusicTask(const char* folder, const char* name, int32_t volume);

  // Takes the first free stream channel and plays the file on it. Both channels taken is a fatal
  // error; without a stream manager the task stays silent (one warning).
  bool Init() override;
  // Advances the channels' fades; after Stop, releases the channel once it has stopped.
  int Run() override;
  bool Render() override { return true; }

  // Fades the music out.
  void Stop();
  // The channel has been released after Stop: the task may be deleted.
  bool IsFinished() const { return finished; }
  // false without a stream manager or without the channel.
  bool SetVolume(uint32_t volume, bool fade);

  int32_t channel = -1;
  int32_t volume;
  CStrn path;
  bool stopRequested = false;
  bool finished = false;
};
