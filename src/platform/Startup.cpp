/*
 * Holds the one registered window factory and, at start, installs the input script, then the
 * display, then the audio. The first failure ends the sequence and its text is returned; what was
 * installed before it stays.
 */
#include "platform/Startup.h"

#include <cstdio>

#include "platform/audio/AudioOutput.h"
#include "platform/display/DisplayBackend.h"
#include "platform/input/InputScript.h"

namespace platform {

namespace {
WindowBackendFactory& Factory() {
  static WindowBackendFactory factory;
  return factory;
}
}  // namespace

void RegisterWindowBackend(WindowBackendFactory factory) {
  Factory() = std::move(factory);
  // Registering an empty factory marks the window backend as unavailable again.
  SetWindowBackendAvailable(Factory() != nullptr);
}

std::string StartBackends(const Options& options) {
  std::string error;
  if (!options.input.empty()) {
    std::unique_ptr<InputScript> script = InputScript::Load(options.input, error);
    if (!script) return error;
    SetInputScript(std::move(script));
  }
  if (options.headless || !Factory()) {
    SetDisplayBackend(nullptr);
  } else {
    std::unique_ptr<IDisplayBackend> backend = Factory()(options, error);
    if (!backend) return "cannot open a window: " + error + " (--headless runs without one)";
    SetDisplayBackend(std::move(backend));
  }
  std::string message;
  error = StartAudio(options, message);
  // The message is separate from the error and is printed even when audio started.
  if (!message.empty()) std::fprintf(stderr, "wendrik: %s\n", message.c_str());
  return error;
}

}  // namespace platform
