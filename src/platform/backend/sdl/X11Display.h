#pragma once
// What the window backend does on an X display itself, through Xlib (kept apart so that Xlib's
// macros stay out of the backend's own code).

namespace platform {

// SDL2's X11 code asks the window manager for a window's decorations through the _MOTIF_WM_HINTS
// property, but only if the display already knows that atom: on a display where no window manager
// named it (none started yet, or one that does not read it) SDL marks the window transient for the
// root instead, and window managers take such a window for a dialog and leave it out of their task
// lists. Naming the atom on the display of DISPLAY before SDL makes a window there keeps every
// window a normal one (an atom lasts as long as the display). Does nothing without Xlib or when
// the display does not open.
void NameMotifHintsAtom();

}  // namespace platform
