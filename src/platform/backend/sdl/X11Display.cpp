#include "platform/backend/sdl/X11Display.h"

#if WENDRIK_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace platform {

void NameMotifHintsAtom() {
#if WENDRIK_HAVE_X11
  // A connection of our own: SDL's stays open meanwhile, so the display keeps the atom.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XCloseDisplay(display);
#endif
}

}  // namespace platform
