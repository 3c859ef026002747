#pragma once
// Puts the backends the options ask for in place: a window backend (when one is built and the
// run is not headless) or the headless one, and the input script given with --input.
#include <functional>
#include <memory>
#include <string>

#include "platform/Options.h"

namespace platform {

class IDisplayBackend;

// A window backend registers how to open itself (and calls SetWindowBackendAvailable). The
// factory answers null with `error` set when no window can be opened.
using WindowBackendFactory =
    std::function<std::unique_ptr<IDisplayBackend>(const Options& options, std::string& error)>;
void RegisterWindowBackend(WindowBackendFactory factory);

// Installs the backends; an error text (empty on success) for the program to report.
std::string StartBackends(const Options& options);

}  // namespace platform
