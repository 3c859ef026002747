#pragma once
// Fault injection for the display stand-in: "the k-th call of an operation answers a given code",
// so that tests can drive every error path of the code above.
#include <cstdint>

namespace platform {

enum class DisplayCall {
  CreateDirectDraw,  // creating a driver's drawing object
  QueryDirectDraw4,  // asking it for the version-4 interface
  SetCooperativeLevel,
  SetDisplayMode,
  TestCooperativeLevel,
  RestoreAllSurfaces,
  CreateSurface,
  GetAttachedSurface,
  AddAttachedSurface,
  GetSurfaceDesc,
  Lock,
  Unlock,
  Blt,
  Flip,
  GetDC,
  ReleaseDC,
  CreateClipper,
  SetHWnd,
  SetClipper,
  CreatePalette,
  SetPalette,
  SetEntries,
  QueryDirect3D,
  QueryTexture,
  TextureLoad,
  CreateDevice,
  CreateViewport,
  AddViewport,
  SetCurrentViewport,
  SetViewport,
  ClearViewport,
  FlipToGDISurface,
  Count
};

// From the `nth` call of `call` after this one (1 = the next call), `times`
// calls answer `code` (times < 0: every call from then on). Several faults may be armed.
void InjectDisplayFault(DisplayCall call, int nth, int32_t code, int times = 1);
void ClearDisplayFaults();  // also resets the call counters
// Calls of `call` since the last reset.
int DisplayCallCount(DisplayCall call);

// Counts one call of `call`; returns the injected code, or S_OK (0) when none is armed.
int32_t DisplayFault(DisplayCall call);

}  // namespace platform
