#pragma once
// The sound output on SDL2's audio: the device plays the mixer's primary format, converted to
// what the device takes by an SDL audio stream; each callback mixes at most 512 frames at a time,
// so the buffers' cursors move in steps far shorter than a stream segment. Registered as "sdl".
#include <memory>
#include <string>

#include "platform/audio/AudioOutput.h"

namespace platform {

// Opens the host's default audio device (SDL_AUDIODRIVER chooses the driver); null with `error`
// set when it cannot.
std::unique_ptr<IAudioOutput> OpenSdlAudio(std::string& error);

}  // namespace platform
