/*
 * Makes the program's window, builds the DirectDraw surfaces on it, presents the back buffer and
 * answers the window's messages. CDirectDrawWindow::Open has the base class make or restyle the
 * system window, connects the input hooks, then releases and rebuilds the driver objects. Two
 * window longs lead WindowProc back to the objects; a zero long means no object, which matters
 * while a window is being opened or destroyed. WindowProc keeps the activation flag, minimised
 * flag and client rectangle that Flip and IsReady read.
 */
#include "framework/Window.h"

#include "framework/Application.h"
#include "framework/DXErrors.h"
#include "framework/Direct3D.h"
#include "framework/Exceptions.h"
#include "framework/WindowInput.h"
#include "platform/Clock.h"
#include "platform/DirectXErrors.h"

namespace Vexagen {

CDirectDrawWindow* TheWindow = nullptr;
CTimer DispatchTimer;
CCallback<CMSWindowBase&> ActivationHandler;
CCallback<CMSWindowBase&> DisplayChangeHandler;
WindowMessageFunction WindowMessageHook = nullptr;

namespace {

CDirectXListsUser windowListsUser;

// Style bits of a captioned, sizeable window with its boxes (cleared for both modes), and the
// popup bit (cleared for a window).
constexpr uint32_t kFullScreenStyleMask = 0xFF30FFFF;
constexpr uint32_t kWindowedStyleMask = 0x7F30FFFF;

// Clears `flag` when the scope ends, even through an exception, so a failed open does not
// leave input and activation switched off.
class CFlagScope {
 public:
  // Ends at false and not at the flag's former value, so two scopes on one flag must not nest.
  explicit CFlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
  ~CFlagScope() { m_flag = false; }
  CFlagScope(const CFlagScope&) = delete;
  CFlagScope& operator=(const CFlagScope&) = delete;

 private:
  bool& m_flag;
};

// Acts only on a change of state. During an open, or before the DirectDraw long is set, just the
// flag is recorded, because the surfaces are not ready. Input is released before ActivationHandler
// hears of a deactivation and acquired before the wait on an activation.
void Activate(CMSWindowBase& window, CDirectDrawWindow* directDraw, bool active) {
  if (window.m_bActive == active) return;
  window.m_bActive = active;
  if (!directDraw || directDraw->m_bOpening) return;
  WindowInputHooks& hooks = InputHooks();
  if (!active) {
    if (hooks.acquire) hooks.acquire(false);
    ActivationHandler(window);
    return;
  }
  if (hooks.acquire) hooks.acquire(true);
  bool fullScreen = (directDraw->m_nFlags & WF_FULLSCREEN) != 0;
  int32_t waitFor =
      fullScreen ? platform::DDERR_NOEXCLUSIVEMODE : platform::DDERR_EXCLUSIVEMODEALREADYSET;
  int32_t result =
      DDInterface ? DDInterface->TestCooperativeLevel() : platform::DDERR_NOTINITIALIZED;
  // Waits while another program still holds the display (windowed) or exclusive mode has not come
  // back (full screen). With 200 polls of 10 ms there are at most 199 sleeps, about 2 seconds.
  // Without DDInterface the result is DDERR_NOTINITIALIZED, which is neither awaited code, so the
  // loop never touches the null pointer.
  for (int polls = 1; result == waitFor && polls < kMaxActivationPolls; ++polls) {
    platform::SleepMs(kActivationPollSleepMs);
    result = DDInterface->TestCooperativeLevel();
  }
  if (result != platform::DD_OK) return;
  directDraw->RestoreAllSurfaces();
  ActivationHandler(window);
  // Restored surfaces come back with undefined contents. This clear follows the handler, so it
  // also wipes whatever the handler drew in the back buffer.
  if (fullScreen) directDraw->Clear(0, false);
}

[[noreturn]] void RaiseOpen(int32_t result) {
  RaiseDirectDrawError("CDirectDrawWindow::Open", result);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CMSWindowBase::~CMSWindowBase() { DestroyWindow(); }

// The first call finds or registers the class, creates the window and starts the dispatch timer;
// later calls only change style, size and place. The name is kept as a pointer, so its text must
// stay valid, and a new name on a later call does not rename the window.
void CMSWindowBase::Open(int width, int height, const CPixelFormat& /*displayFormat*/, int flags,
                         platform::WindowProcedure procedure, void (*tick)(CTimer&),
                         const char* name) {
  using namespace platform;
  bool wasOpened = m_bOpened;
  m_name = name;
  m_nFlags = flags;
  if (!wasOpened) {
    const char* className = name ? name : "";
    if (!GetClassInfo(AppInstance, className, m_windowClass)) {
      m_windowClass = WindowClass{};
      m_windowClass.style = CS_HREDRAW | CS_VREDRAW;
      m_windowClass.procedure = procedure;
      m_windowClass.classExtra = 0;
      m_windowClass.windowExtra = 8;
      m_windowClass.instance = AppInstance;
      m_windowClass.icon = IDI_APPLICATION;
      m_windowClass.cursor = IDC_ARROW;
      m_windowClass.background = COLOR_WINDOW + 1;
      m_windowClass.menuName = className;
      m_windowClass.className = className;
      if (!RegisterClass(m_windowClass))
        throw CException("CMSWindowBase::Open, window class registration impossible");
    }
    m_hWnd = CreateWindowEx(WS_EX_APPWINDOW, className, className, WS_OVERLAPPEDWINDOW,
                            CW_USEDEFAULT, CW_USEDEFAULT, GetSystemMetrics(SM_CXSCREEN),
                            GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, AppInstance, nullptr);
    if (!m_hWnd) throw CException("CMSWindowBase::Open, cannot create window");
    // Started once and left running across later opens. With CTimer's defaults it is endless and
    // ticks in every scheduler pass, which is how messages get fetched.
    DispatchTimer.tickCallback = CTimerCallback(tick);
    DispatchTimer.StartNow();
  }
  // The calls below can send messages to WindowProc at once. With both longs at 0 it finds no
  // object: nothing is presented on surfaces about to be replaced, and WM_GETMINMAXINFO does not
  // pin the old size while the window takes its new one.
  SetWindowLong(m_hWnd, kWindowLongBase, 0);
  SetWindowLong(m_hWnd, kWindowLongDirectDraw, 0);
  uint32_t style = uint32_t(GetWindowLong(m_hWnd, GWL_STYLE));
  if (flags & WF_FULLSCREEN) {
    style = (style & kFullScreenStyleMask) | WS_POPUP;
    SetWindowLong(m_hWnd, GWL_STYLE, intptr_t(style));
    SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    style = (style & kWindowedStyleMask) | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
    SetWindowLong(m_hWnd, GWL_STYLE, intptr_t(style));
    // Width and height mean the client area, so the frame is added around them: with 4-pixel
    // borders and a 20-pixel caption, 640 x 480 becomes an outer size of 648 x 508.
    Rect outer{0, 0, width, height};
    AdjustWindowRectEx(outer, style, GetMenu(m_hWnd), uint32_t(GetWindowLong(m_hWnd, GWL_EXSTYLE)));
    SetWindowPos(m_hWnd, nullptr, 0, 0, outer.Width(), outer.Height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(m_hWnd, HwndNoTopmost(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Rect work = GetWorkArea();
    Rect frame;
    GetWindowRect(m_hWnd, frame);
    // Only the left and top edges are corrected: with a work area starting at (0, 30), a frame at
    // (-8, 10) moves to (0, 30).
    if (frame.left < work.left || frame.top < work.top) {
      int32_t x = frame.left < work.left ? work.left : frame.left;
      int32_t y = frame.top < work.top ? work.top : frame.top;
      SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // Must precede ShowWindow, whose activation message then reaches m_bActive. The DirectDraw long
  // is still 0 here, so Activate stops after recording the flag.
  SetWindowLong(m_hWnd, kWindowLongBase, reinterpret_cast<intptr_t>(this));
  if (!wasOpened) {
    SetFocus(m_hWnd);
    ShowWindow(m_hWnd, ShowCommand);
    UpdateWindow(m_hWnd);
  }
  m_bOpened = true;
  UpdateClientRect();
}

void CMSWindowBase::UpdateClientRect() {
  platform::Rect client;
  // A failed query leaves the former rectangle in place. Flip blits to the primary surface in
  // screen coordinates: a 640 x 480 client area at (100, 120) gives (100, 120, 740, 600).
  if (!platform::GetClientRect(m_hWnd, client)) return;
  platform::Point topLeft{client.left, client.top}, bottomRight{client.right, client.bottom};
  platform::ClientToScreen(m_hWnd, topLeft);
  platform::ClientToScreen(m_hWnd, bottomRight);
  m_clientRect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

bool CMSWindowBase::DestroyWindow() {
  if (!m_hWnd) return false;
  // Cleared first, so messages sent during the destruction no longer reach an object that may be
  // inside its destructor. WM_DESTROY needs no object and still posts the quit message.
  platform::SetWindowLong(m_hWnd, kWindowLongBase, 0);
  bool result = platform::DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  return result;
}

// ---------------------------------------------------------------------------------------------

CDirectDrawWindow::CDirectDrawWindow() { TheWindow = this; }

CDirectDrawWindow::~CDirectDrawWindow() {
  // The base destructor destroys the window only after this part of the object is gone, so
  // WindowProc must lose the pointer now.
  if (m_hWnd) platform::SetWindowLong(m_hWnd, kWindowLongDirectDraw, 0);
  {
    CDirectXListsUser hold;
    ReleaseDirectX();
  }
  if (TheWindow == this) TheWindow = nullptr;
}

void CDirectDrawWindow::OpenKeyboard(int flags) {
  if (InputHooks().openKeyboard) InputHooks().openKeyboard(*this, flags);
}

void CDirectDrawWindow::OpenMouse(int flags) {
  if (InputHooks().openMouse) InputHooks().openMouse(*this, flags);
}

// Flags are settled before the base stores them; the steps after that read m_nFlags, not the
// argument. A failure after the base call raises an exception and leaves the system window open,
// while CFlagScope still resets m_bOpening.
void CDirectDrawWindow::Open(int width, int height, const CPixelFormat& displayFormat, int flags,
                             const CPixelFormat& zBufferFormat, const char* name) {
  using namespace platform;
  CFlagScope opening(m_bOpening);
  if (CurrentDirectDrawDriver &&
      !(CurrentDirectDrawDriver->hardwareCaps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED))
    flags |= WF_FULLSCREEN;
  if (!CurrentDirect3DDevice) flags &= ~WF_DIRECT3D;
  CMSWindowBase::Open(width, height, displayFormat, flags, WindowProc, DXDispatch, name);
  SetWindowLong(m_hWnd, kWindowLongDirectDraw, reinterpret_cast<intptr_t>(this));
  OpenKeyboard(m_nFlags);
  OpenMouse(m_nFlags);
  if (InputHooks().setMouseClamp) InputHooks().setMouseClamp(CRect(0, 0, width - 1, height - 1));

  // A second open replaces what the first made on the driver.
  CDirect3DViewport::Release();
  // Users go before what they use: viewport, device, then the surfaces the device draws on.
  CDirect3D::ReleaseDevice();
  ReleaseSurfaces();
  if (!DDInterface) RaiseOpen(DDERR_NOTINITIALIZED);

  uint32_t memory = CurrentDirect3DDevice && CurrentDirect3DDevice->IsHardware()
                        ? DDSCAPS_VIDEOMEMORY
                        : DDSCAPS_SYSTEMMEMORY;
  bool direct3D = (m_nFlags & WF_DIRECT3D) != 0;
  int32_t result;
  auto plainSurface = [&](uint32_t caps) {
    DDSurfaceDesc desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = uint32_t(width);
    desc.dwHeight = uint32_t(height);
    desc.ddsCaps.dwCaps = caps;
    int32_t r = DDInterface->CreateSurface(desc, BackSurfaceInterface);
    if (r != DD_OK) RaiseOpen(r);
  };
  auto chainBackBuffer = [&]() {
    int32_t r =
        PrimarySurfaceInterface->GetAttachedSurface({DDSCAPS_BACKBUFFER, 0}, BackSurfaceInterface);
    if (r != DD_OK) RaiseOpen(r);
  };
  auto flipChain = [&](uint32_t backBuffers, uint32_t caps) {
    DDSurfaceDesc desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = backBuffers;
    desc.ddsCaps.dwCaps = caps;
    return DDInterface->CreateSurface(desc, PrimarySurfaceInterface);
  };

  if (m_nFlags & WF_FULLSCREEN) {
    // Exclusive mode comes before the mode change, and the surfaces after both, because the
    // primary takes its size and format from the current display mode.
    result = DDInterface->SetCooperativeLevel(
        m_hWnd, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWREBOOT);
    if (result != DD_OK) RaiseOpen(result);
    result = DDInterface->SetDisplayMode(uint32_t(width), uint32_t(height),
                                         displayFormat.bitsPerPixel, 0, 0);
    if (result != DD_OK) RaiseOpen(result);
    if (direct3D) {
      result = flipChain(
          1, DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE | memory);
      if (result != DD_OK) RaiseOpen(result);
      chainBackBuffer();
    } else {
      uint32_t caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
      // Two back buffers let drawing go on while a flip is pending; one is the next choice, a lone
      // primary the last.
      result = flipChain(2, caps);
      if (result != DD_OK) result = flipChain(1, caps);
      if (result != DD_OK) {
        // No flip chain at all: from now on the window is handled as windowed.
        m_nFlags &= WF_BLIT_FULLSCREEN;
        DDSurfaceDesc desc;
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        result = DDInterface->CreateSurface(desc, PrimarySurfaceInterface);
        if (result != DD_OK) RaiseOpen(result);
      }
      if (m_nFlags & WF_BLIT_FULLSCREEN)
        plainSurface(DDSCAPS_OFFSCREENPLAIN);
      else
        chainBackBuffer();
    }
  } else {
    result = DDInterface->SetCooperativeLevel(m_hWnd, DDSCL_NORMAL);
    if (result != DD_OK) RaiseOpen(result);
    DDSurfaceDesc desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | (direct3D ? DDSCAPS_3DDEVICE | memory : 0);
    result = DDInterface->CreateSurface(desc, PrimarySurfaceInterface);
    if (result != DD_OK) RaiseOpen(result);
    plainSurface(DDSCAPS_OFFSCREENPLAIN | (direct3D ? DDSCAPS_3DDEVICE | memory : 0));
  }
  BackBuffer.Initialize(BackSurfaceInterface);
  if (direct3D && CurrentDirect3DDevice) {
    // The order matters: Direct3D expects the z-buffer on the render target when the device is
    // made, and the viewport belongs to the device.
    CreateZBuffer(width, height, zBufferFormat);
    CreateD3DDevice();
    CreateViewport(width, height);
  }
  // Tests m_nFlags again because the fallback above may have cleared WF_FULLSCREEN.
  if (!(m_nFlags & WF_FULLSCREEN)) CreateClipper();
  m_bOpening = false;
  Clear(0, false);
}

void CDirectDrawWindow::CreateClipper() {
  platform::ClipperPtr clipper;
  int32_t result = platform::DirectDrawCreateClipper(0, clipper);
  if (result != platform::DD_OK) RaiseOpen(result);
  result = clipper->SetHWnd(0, m_hWnd);
  if (result != platform::DD_OK) RaiseOpen(result);
  result = PrimarySurfaceInterface ? PrimarySurfaceInterface->SetClipper(clipper)
                                   : platform::DDERR_NOTINITIALIZED;
  if (result != platform::DD_OK) RaiseOpen(result);
}

void CDirectDrawWindow::ReleaseSurfaces() {
  BackBuffer.Release();
  ZBuffer.Release();
  // A flip chain's back buffer goes with its primary; one made on its own is released here.
  BackSurfaceInterface.reset();
  ZSurfaceInterface.reset();
  PrimarySurfaceInterface.reset();
}

void CDirectDrawWindow::Flip() {
  using namespace platform;
  if (m_bMinimized || !PrimarySurfaceInterface || !BackSurfaceInterface) return;
  int32_t result = DD_OK;
  // Each lost answer restores the surfaces and tries again: at most 16 attempts with 15 restores
  // between them.
  for (int attempt = 1;; ++attempt) {
    if (m_nFlags & WF_FULLSCREEN) {
      if (m_nFlags & WF_BLIT_FULLSCREEN)
        result = PrimarySurfaceInterface->Blt(nullptr, BackSurfaceInterface.get(), nullptr,
                                              DDBLT_WAIT, nullptr);
      else
        result = PrimarySurfaceInterface->Flip(nullptr, DDFLIP_WAIT);
    } else {
      Rect client = m_clientRect;
      // The null source rectangle takes the whole back buffer, so a client area of another size
      // gets a stretched picture.
      result = PrimarySurfaceInterface->Blt(&client, BackSurfaceInterface.get(), nullptr,
                                            DDBLT_WAIT, nullptr);
    }
    if (result != DDERR_SURFACELOST) break;
    // Surfaces that stay lost (the display is held elsewhere) cost this frame, not the program:
    // the next activation restores them.
    if (attempt >= kMaxFlipRetries) return;
    RestoreAllSurfaces();
    if (!PrimarySurfaceInterface || !BackSurfaceInterface) return;
  }
  if (result != DD_OK) RaiseDirectDrawError("CDirectDrawWindow::Flip", result);
}

void CDirectDrawWindow::Clear(const CColor32& colour, bool depthOnly) {
  using namespace platform;
  if (!D3DViewportInterface) {
    Vexagen::Clear(BackBuffer, colour);
    return;
  }
  D3DRect rect{int32_t(ViewportDesc.dwX), int32_t(ViewportDesc.dwY),
               int32_t(ViewportDesc.dwX + ViewportDesc.dwWidth + 1),
               int32_t(ViewportDesc.dwY + ViewportDesc.dwHeight + 1)};
  uint32_t flags;
  if (!depthOnly) {
    flags = D3DCLEAR_TARGET | (ZSurfaceInterface ? uint32_t(D3DCLEAR_ZBUFFER) : 0u);
  } else {
    if (!ZSurfaceInterface) return;
    flags = D3DCLEAR_ZBUFFER;
  }
  int32_t result = D3DViewportInterface->Clear2(1, &rect, flags, colour, 1.0f, 0);
  if (result != DD_OK) RaiseDirectDrawError("CDirectDrawWindow::Clear", result);
}

bool CDirectDrawWindow::IsReady() {
  return m_bActive && DDInterface && DDInterface->TestCooperativeLevel() == platform::DD_OK;
}

void CDirectDrawWindow::RestoreAllSurfaces() {
  if (DDInterface) DDInterface->RestoreAllSurfaces();
}

// ---------------------------------------------------------------------------------------------

intptr_t WindowProc(platform::Window* hWnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  using namespace platform;
  auto* window = reinterpret_cast<CMSWindowBase*>(GetWindowLong(hWnd, kWindowLongBase));
  auto* directDraw =
      reinterpret_cast<CDirectDrawWindow*>(GetWindowLong(hWnd, kWindowLongDirectDraw));
  auto passOn = [&]() {
    // A hook replaces the default handling, so it must call DefWindowProc itself for messages it
    // does not want.
    return WindowMessageHook ? WindowMessageHook(hWnd, message, wParam, lParam)
                             : DefWindowProc(hWnd, message, wParam, lParam);
  };
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_MOVE:
    case WM_SIZE:
      if (!window) return 0;
      // Other size codes leave the flag as it is. While it is set, Flip presents nothing.
      if (message == WM_SIZE) {
        if (wParam == SIZE_MINIMIZED) window->m_bMinimized = true;
        if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) window->m_bMinimized = false;
      }
      window->UpdateClientRect();
      return 0;
    case WM_ACTIVATE:
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
      return 0;
    case WM_PAINT:
      if (directDraw && !(directDraw->m_nFlags & WF_FULLSCREEN)) directDraw->Flip();
      // The default handling validates the painted region; without it the system would keep
      // sending WM_PAINT.
      DefWindowProc(hWnd, message, wParam, lParam);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_ACTIVATEAPP:
      if (window) Activate(*window, directDraw, wParam != 0);
      return 0;
    case WM_SETCURSOR:
      if (window && window->m_bActive) SetCursor(0);
      return 0;
    case WM_GETMINMAXINFO: {
      if (!window) return 0;
      if (window->m_bMinimized) return DefWindowProc(hWnd, message, wParam, lParam);
      Rect frame;
      GetWindowRect(hWnd, frame);
      auto* info = reinterpret_cast<MinMaxInfo*>(lParam);
      if (info) {
        // Equal minimum and maximum lock the window at its present size, so the user cannot drag
        // it larger or smaller despite the sizeable border.
        Point size{frame.Width(), frame.Height()};
        info->maxSize = size;
        info->minTrackSize = size;
        info->maxTrackSize = size;
      }
      return 0;
    }
    case WM_DISPLAYCHANGE:
      if (directDraw && !(directDraw->m_nFlags & WF_FULLSCREEN) && DDInterface &&
          DDInterface->TestCooperativeLevel() == DDERR_WRONGMODE) {
        // Runs before Flip, so what the handler changes is already in the picture shown.
        DisplayChangeHandler(*directDraw);
        directDraw->Flip();
      }
      return 0;
    case WM_SYSCOMMAND: {
      // The system uses the low four bits itself: 0xF172 becomes 0xF170, the monitor-power
      // command.
      uintptr_t command = wParam & ~uintptr_t(0xF);
      if (command == SC_SCREENSAVE || command == SC_MONITORPOWER) return 0;
      return passOn();
    }
    default:
      return passOn();
  }
}

}  // namespace Vexagen
