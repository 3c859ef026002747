#pragma once
// What a display backend does for the display stand-in: it shows what reaches the screen, hears
// about the window and the display mode, and turns the host's events into window messages.
// The pictures, the surfaces and the 3D device are shared by every backend; a backend only
// presents. The headless backend keeps the presented frames; a windowed backend shows them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/DisplayTypes.h"

namespace platform {

class Window;

// One picture that reached the screen: packed rows (pitch = width × bytes per pixel).
struct PresentedFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  DDPixelFormat format;
  std::vector<uint8_t> pixels;
  uint64_t sequence = 0;  // 1 for the first frame presented since the backend was installed
};

// The state of the program's window as a backend sees it.
struct WindowState {
  const Window* window = nullptr;
  std::string title;
  Rect frame;   // outer rectangle, screen coordinates
  Rect client;  // client rectangle, screen coordinates
  uint32_t style = 0;
  bool visible = false;
  bool fullScreen = false;  // the program holds the display exclusively
  bool destroyed = false;
  int icon = 0;  // the icon resource it was given (the big one, else the small), 0 for none
};

class IDisplayBackend {
 public:
  virtual ~IDisplayBackend() = default;
  virtual const char* Name() const = 0;
  // A new picture is on the screen (a flip, or a blit onto the primary surface: the region the
  // blit covered). Called on the main thread; the frame is only valid during the call.
  virtual void Present(const PresentedFrame& frame) = 0;
  // The display mode changed (full screen) or was given back (0 × 0: the desktop's).
  virtual void DisplayModeChanged(uint32_t width, uint32_t height, uint32_t bitsPerPixel) = 0;
  // The window was created, moved, resized, restyled, shown or destroyed.
  virtual void WindowChanged(const WindowState& state) = 0;
  // Called before the message queue is read: post the host's pending events as window
  // messages (activation, size, close, keys).
  virtual void PumpEvents() = 0;
  // The last frame presented, or null before the first one.
  virtual const PresentedFrame* LastFrame() const = 0;
};

// The backend in use. A headless backend is installed until another one is set.
IDisplayBackend& DisplayBackend();
// Installs a backend (owned); null installs a fresh headless backend.
void SetDisplayBackend(std::unique_ptr<IDisplayBackend> backend);

}  // namespace platform
