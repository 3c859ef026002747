#pragma once
// Where the mixed sound goes. An output pulls the primary format's frames from the mixer
// (MixSound) at its own pace: the null output as the clock advances, a real one as its device
// asks. One output is in use at a time; the null output is in place until another one is set.
#include <functional>
#include <memory>
#include <string>

#include "platform/Options.h"

namespace platform {

class IAudioOutput {
 public:
  virtual ~IAudioOutput() = default;
  virtual const char* Name() const = 0;
};

// The output in use (never null while sound is on; null after "none").
IAudioOutput* AudioOutput();
// Installs an output (owned); null leaves the machine without sound output.
void SetAudioOutput(std::unique_ptr<IAudioOutput> output);

// A backend offering a real output registers how to open it by name ("sdl"). The factory answers
// null with `error` set when the output cannot be opened.
using AudioOutputFactory =
    std::function<std::unique_ptr<IAudioOutput>(const Options& options, std::string& error)>;
void RegisterAudioOutput(const std::string& name, AudioOutputFactory factory);

// Chooses the output the options ask for (--audio; by default "sdl" in a window and "null"
// headless, which never opens a real device), installs it and the device list that goes with
// it. A real output that cannot be opened falls back to the null one, with `message` saying so.
// An error (empty when fine) when the capture file cannot be written.
std::string StartAudio(const Options& options, std::string& message);

}  // namespace platform
