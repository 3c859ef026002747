#pragma once
// Thin helpers over the system's services, as free functions on plain types. Failures come back
// as results; a required pointer that is null is an assertion failure.
#include <cstdint>
#include <functional>

// ---------------------------------------------------------------------------------------------
// Message boxes
//
// Each formats its text printf-style into 1024 characters, switches the display to its GDI
// surface so the box shows over a full-screen display, and shows the box. Text that comes from
// outside (file names, data) is passed as the argument of "%s", never as the format.

int ErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));    // error icon, OK
int ErrorBoxW(const char16_t* format, ...);                                     // error icon, OK
int WarningBox(const char* format, ...) __attribute__((format(printf, 1, 2)));  // warning, OK
// Warning icon, OK and Cancel: the button chosen (platform::IDOK or platform::IDCANCEL).
int WarningBoxW(const char16_t* format, ...);

// The display's switch to its GDI surface, installed by the display once it exists; by default
// (no display yet) nothing happens. An empty function restores the default.
using FlipToGDIHook = std::function<bool()>;
void SetFlipToGDIHook(FlipToGDIHook hook);

// ---------------------------------------------------------------------------------------------
// Text conversions (Windows-1252 <-> UTF-16)
//
// Both convert the whole text with its terminating zero into the destination and force the last
// character written to zero; they return the characters written, zero included (0 when nothing
// was written). A destination too small for the text is an assertion failure. A non-null
// destination of size 0 gives 0; a null destination gives the size the text needs.

int WideToNarrow(char* destination, const char16_t* wide, int size);
int NarrowToWide(char16_t* destination, const char* narrow, int size);
