#pragma once
// The program's one window: the system side (class, window, styles, client rectangle,
// activation) in CMSWindowBase and the DirectDraw side (cooperative level, display mode, primary
// and back surfaces, clipper, z-buffer, 3D device and viewport) in CDirectDrawWindow. The window
// procedure keeps the window's state current and restores lost surfaces on reactivation.
#include <cstdint>

#include "framework/Callback.h"
#include "framework/DirectDraw.h"
#include "framework/Timer.h"
#include "image/PixelFormat.h"
#include "platform/display/Window.h"

namespace Vexagen {

// Window flags.
enum : int32_t {
  WF_FULLSCREEN = 0x1,
  WF_DIRECT3D = 0x2,
  WF_MOUSE_NONEXCLUSIVE = 0x4,
  WF_BLIT_FULLSCREEN = 0x20,  // full screen without a flip chain: the back buffer is blitted
};

// Window longs.
constexpr int kWindowLongBase = 0;
constexpr int kWindowLongDirectDraw = 4;

class IWindow {
 public:
  virtual ~IWindow() = default;
};

class CMSWindowBase : public IWindow {
 public:
  CMSWindowBase() = default;
  ~CMSWindowBase() override = 0;
  CMSWindowBase(const CMSWindowBase&) = delete;
  CMSWindowBase& operator=(const CMSWindowBase&) = delete;

  // Creates (or, when already open, restyles) the window for full screen or windowed use. The
  // display format is not used here. Throws CException when the class or the window cannot be
  // made.
  void Open(int width, int height, const CPixelFormat& displayFormat, int flags,
            platform::WindowProcedure procedure, void (*tick)(CTimer&), const char* name);
  // Destroys the window when there is one; the system's answer, or false when there is none.
  bool DestroyWindow();
  // Reads the client rectangle in screen coordinates.
  void UpdateClientRect();

  const char* m_name = nullptr;
  bool m_bOpened = false;
  bool m_bMinimized = false;
  bool m_bActive = false;
  int32_t m_nFlags = 0;
  platform::Window* m_hWnd = nullptr;
  platform::WindowClass m_windowClass;
  platform::Rect m_clientRect;
};

class CDirectDrawWindow : public CMSWindowBase {
 public:
  CDirectDrawWindow();
  ~CDirectDrawWindow() override;

  // Opens the window and its surfaces: full screen (0x1) or windowed, with Direct3D (0x2) or
  // not. Failures raise exceptions.
  void Open(int width, int height, const CPixelFormat& displayFormat, int flags,
            const CPixelFormat& zBufferFormat, const char* name);
  // Presents the back buffer.
  void Flip();
  // Clears the colour (and the z-buffer), or with depthOnly only the z-buffer.
  void Clear(const CColor32& colour, bool depthOnly);
  bool IsReady();
  void RestoreAllSurfaces();
  void ReleaseSurfaces();
  void CreateClipper();
  void CreateZBuffer(int width, int height, const CPixelFormat& format);
  void CreateD3DDevice();
  void CreateViewport(int width, int height);
  // Through the input module's hooks.
  void OpenKeyboard(int flags);
  void OpenMouse(int flags);

  bool m_bOpening = false;
};

intptr_t WindowProc(platform::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

extern CDirectDrawWindow* TheWindow;
extern CTimer DispatchTimer;
extern CCallback<CMSWindowBase&> ActivationHandler;
extern CCallback<CMSWindowBase&> DisplayChangeHandler;
using WindowMessageFunction = intptr_t (*)(platform::Window* window, uint32_t message,
                                           uintptr_t wParam, intptr_t lParam);
extern WindowMessageFunction WindowMessageHook;

// The lost-surface retries of Flip and the cooperative-level polls of the activation stop after
// this many answers, so a display that never comes back cannot hang the program.
constexpr int kMaxFlipRetries = 16;
constexpr int kMaxActivationPolls = 200;
// Between two polls of the activation the program sleeps this long.
constexpr unsigned kActivationPollSleepMs = 10;

}  // namespace Vexagen
