#pragma once
// Windows and the message queue of the stand-in: window classes, one or more top-level windows
// with styles, rectangles and pointer slots, a thread message queue (post, peek, get, dispatch,
// quit) and the messages the system sends synchronously. The backend sees every change and
// posts the host's events; tests post activation and size messages themselves.
#include <cstdint>
#include <deque>
#include <string>

#include "platform/display/DisplayTypes.h"

namespace platform {

class Window;
using WindowProcedure = intptr_t (*)(Window* window, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam);

// Messages.
enum : uint32_t {
  WM_NULL = 0x0,
  WM_CREATE = 0x1,
  WM_DESTROY = 0x2,
  WM_MOVE = 0x3,
  WM_SIZE = 0x5,
  WM_ACTIVATE = 0x6,
  WM_SETFOCUS = 0x7,
  WM_PAINT = 0xF,
  WM_CLOSE = 0x10,
  WM_QUIT = 0x12,
  WM_ERASEBKGND = 0x14,
  WM_SHOWWINDOW = 0x18,
  WM_ACTIVATEAPP = 0x1C,
  WM_SETCURSOR = 0x20,
  WM_GETMINMAXINFO = 0x24,
  WM_DISPLAYCHANGE = 0x7E,
  WM_KEYDOWN = 0x100,
  WM_KEYUP = 0x101,
  WM_CHAR = 0x102,
  WM_SYSKEYDOWN = 0x104,
  WM_SYSKEYUP = 0x105,
  WM_SYSCOMMAND = 0x112,
  WM_ENTERMENULOOP = 0x211,
  WM_EXITMENULOOP = 0x212,
  WM_USER = 0x400,
};
enum : uintptr_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
enum : uintptr_t {
  SC_CLOSE = 0xF060,
  SC_SCREENSAVE = 0xF140,
  SC_MONITORPOWER = 0xF170,
};

// Styles.
enum : uint32_t {
  WS_POPUP = 0x80000000,
  WS_VISIBLE = 0x10000000,
  WS_CAPTION = 0x00C00000,
  WS_SYSMENU = 0x00080000,
  WS_THICKFRAME = 0x00040000,
  WS_MINIMIZEBOX = 0x00020000,
  WS_MAXIMIZEBOX = 0x00010000,
  WS_OVERLAPPEDWINDOW = 0x00CF0000,
};
enum : uint32_t { WS_EX_TOPMOST = 0x8, WS_EX_APPWINDOW = 0x40000 };
enum : uint32_t { CS_VREDRAW = 0x1, CS_HREDRAW = 0x2 };
enum : int { GWL_EXSTYLE = -20, GWL_STYLE = -16 };
enum : uint32_t {
  SWP_NOSIZE = 0x1,
  SWP_NOMOVE = 0x2,
  SWP_NOZORDER = 0x4,
  SWP_NOACTIVATE = 0x10,
};
enum : int { SM_CXSCREEN = 0, SM_CYSCREEN = 1 };
constexpr int32_t CW_USEDEFAULT = int32_t(0x80000000);
constexpr int SW_HIDE = 0;  // other show commands show the window
// Stand-ins for the insert-after handles of SetWindowPos.
inline Window* const HWND_TOP = nullptr;
Window* HwndNoTopmost();
Window* HwndTopmost();

// The screen: the display mode in full screen, else the desktop (1024 x 768 by default).
void SetScreenSize(int32_t width, int32_t height);

// Sizes of the frame the stand-in draws around a captioned, sizeable window.
constexpr int32_t kCaptionHeight = 19;
constexpr int32_t kFrameWidth = 4;

struct MinMaxInfo {
  Point reserved, maxSize, maxPosition, minTrackSize, maxTrackSize;
};

struct WindowClass {
  uint32_t style = 0;
  WindowProcedure procedure = nullptr;
  int classExtra = 0;
  int windowExtra = 0;
  const void* instance = nullptr;
  int icon = 0;    // the stock icon id
  int cursor = 0;  // the stock cursor id
  int background = 0;
  std::string menuName;
  std::string className;
};
constexpr int IDI_APPLICATION = 32512;
constexpr int IDC_ARROW = 32512;
constexpr int COLOR_WINDOW = 5;

struct Msg {
  Window* window = nullptr;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};
enum : uint32_t { PM_NOREMOVE = 0, PM_REMOVE = 1 };

// Classes.
bool RegisterClass(const WindowClass& windowClass);
bool GetClassInfo(const void* instance, const std::string& className, WindowClass& out);
int ClassRegistrations();  // successful registrations since the last reset

// Windows.
Window* CreateWindowEx(uint32_t exStyle, const std::string& className, const std::string& title,
                       uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                       Window* parent, void* menu, const void* instance, void* parameter);
bool DestroyWindow(Window* window);
bool IsWindow(const Window* window);
// Index 0, 4, ...: the window's extra slots, each holding a pointer-sized value (no pointer is
// cut to 32 bits); GWL_STYLE and GWL_EXSTYLE: the styles. Set returns the previous value.
intptr_t GetWindowLong(Window* window, int index);
intptr_t SetWindowLong(Window* window, int index, intptr_t value);
bool SetWindowPos(Window* window, Window* insertAfter, int32_t x, int32_t y, int32_t width,
                  int32_t height, uint32_t flags);
bool AdjustWindowRectEx(Rect& rect, uint32_t style, bool menu, uint32_t exStyle);
bool GetClientRect(Window* window, Rect& rect);
bool GetWindowRect(Window* window, Rect& rect);
bool ClientToScreen(Window* window, Point& point);
bool GetMenu(Window* window);
// The desktop area not covered by task bars.
Rect GetWorkArea();
void SetWorkArea(const Rect& area);
int32_t GetSystemMetrics(int index);
Window* SetFocus(Window* window);
Window* GetFocus();
bool ShowWindow(Window* window, int command);
bool UpdateWindow(Window* window);
bool IsTopmost(const Window* window);
const std::string& WindowTitle(const Window* window);
// Shows a window's state to the backend again after a change kept outside the window list (its
// icons, WindowIcon.h); anything that is not a live window is ignored.
void NotifyWindowChanged(const void* window);
// The cursor over the windows: SetCursor(0) hides it. Returns the previous one.
int SetCursor(int cursor);
int CurrentCursor();
// Raises or lowers the pointer's display count and answers the new count; the pointer shows
// while the count is 0 or more.
int ShowCursor(bool show);
int CursorShowCount();

// Messages.
intptr_t DefWindowProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t SendMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool PostMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PostQuitMessage(int code);
// Reads the queue (after letting the backend post its events); false when it is empty.
bool PeekMessage(Msg& msg, Window* window, uint32_t first, uint32_t last, uint32_t remove);
// Takes the next message; false for WM_QUIT. Never blocks: an empty queue gives WM_NULL.
bool GetMessage(Msg& msg, Window* window, uint32_t first, uint32_t last);
bool TranslateMessage(const Msg& msg);
intptr_t DispatchMessage(const Msg& msg);
size_t PendingMessages();

// Headless helpers: post to the program's top-level window (the newest one alive).
Window* MainWindow();
void InjectActivation(bool active);
void InjectSize(uintptr_t kind, int32_t width, int32_t height);
void InjectClose();

// Forgets every window, class, message and the work area (tests).
void ResetWindows();

}  // namespace platform
