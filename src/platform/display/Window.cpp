/*
 * Keeps one process-wide table of window classes, windows and posted messages, and calls window
 * procedures on behalf of the program. A class must be registered before CreateWindowEx can find
 * its procedure. Functions that change a window's frame, style or visibility end in Notify, which
 * hands the display backend a fresh snapshot of the window. Posted messages wait in the queue
 * until PeekMessage or GetMessage takes them and DispatchMessage passes them on, while sent
 * messages reach the procedure at once. Handles are checked with Alive before use, because a
 * destroyed window stays in the table.
 */
#include "platform/display/Window.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/WindowIcon.h"
#include "platform/display/DisplayBackend.h"

namespace platform {

class Window {
 public:
  std::string className;
  std::string title;
  WindowProcedure procedure = nullptr;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  Rect frame;
  // One slot for every 4 bytes of the class's windowExtra: 8 bytes give two slots, reached by
  // index 0 and 4.
  std::vector<intptr_t> extra;
  bool visible = false;
  bool topmost = false;
  bool alive = true;
};

namespace {

constexpr int32_t kDefaultScreenWidth = 1024;
constexpr int32_t kDefaultScreenHeight = 768;
// Taken off the screen height while no work area has been set, so a 768-row screen leaves 740
// rows.
constexpr int32_t kTaskBarHeight = 28;

struct WindowSystem {
  std::map<std::string, WindowClass> classes;
  int registrations = 0;
  std::vector<std::unique_ptr<Window>>
      windows;  // destroyed ones stay, dead, so handles stay unique
  std::deque<Msg> queue;
  bool appActive = false;  // the program is the active application
  bool quitPosted = false;
  int quitCode = 0;
  // DestroyWindow clears this when it names the window being destroyed, so GetFocus does not hand
  // out a dead handle.
  Window* focus = nullptr;
  int cursor = IDC_ARROW;
  int cursorShowCount = 0;  // the pointer shows while it is 0 or more
  int32_t screenWidth = kDefaultScreenWidth;
  int32_t screenHeight = kDefaultScreenHeight;
  // While false, GetWorkArea derives the area from the current screen size and so follows
  // SetScreenSize.
  bool workAreaSet = false;
  Rect workArea;
  char noTopmost = 0, topmost = 0;  // addresses only
};

// Never destroyed: the program's window is a static object whose destructor runs at exit.
WindowSystem& Windows() {
  static WindowSystem* system = new WindowSystem;
  return *system;
}

// Compares addresses before reading anything through the pointer, so the markers from HwndTopmost
// and HwndNoTopmost, or any other address outside the list, are rejected without being
// dereferenced.
bool Alive(const Window* window) {
  if (!window) return false;
  for (const auto& w : Windows().windows)
    if (w.get() == window) return w->alive;
  return false;
}

// WS_CAPTION is two bits, and both must be set; a style with just one of them counts as unframed.
bool Framed(uint32_t style) { return (style & WS_CAPTION) == WS_CAPTION; }

// The client rectangle in screen coordinates of a window's outer rectangle.
Rect ClientOf(const Window& window) {
  // A sizeable captioned frame of (0, 0, 200, 100) gives the client (4, 23, 196, 96): 4 for the
  // border, and 4 + 19 at the top. A frame smaller than its own borders collapses to an empty
  // client instead of one with negative size.
  Rect r = window.frame;
  if (Framed(window.style)) {
    int32_t border = (window.style & WS_THICKFRAME) ? kFrameWidth : 1;
    r.left += border;
    r.right -= border;
    r.bottom -= border;
    r.top += border + kCaptionHeight;
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
  }
  return r;
}

// Also runs for a window that has just died, so the backend learns of its end through the
// destroyed flag.
void Notify(Window& window) {
  WindowState state;
  state.window = &window;
  state.title = window.title;
  state.frame = window.frame;
  state.client = ClientOf(window);
  state.style = window.style;
  state.visible = window.visible;
  state.destroyed = !window.alive;
  state.icon = GetWindowIcon(&window, true);
  if (!state.icon) state.icon = GetWindowIcon(&window, false);
  DisplayBackend().WindowChanged(state);
}

// Puts x in the low 16 bits and y in the next 16. The cast to uint16_t stops the sign bits of a
// negative x from spilling into y: (-1, 2) becomes 0x0002FFFF.
intptr_t PackPoint(int32_t x, int32_t y) {
  return intptr_t(uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16);
}

}  // namespace

// The address of a member serves as a unique marker that cannot equal a real window. Compare it,
// but do not dereference it.
Window* HwndNoTopmost() { return reinterpret_cast<Window*>(&Windows().noTopmost); }
Window* HwndTopmost() { return reinterpret_cast<Window*>(&Windows().topmost); }

void SetScreenSize(int32_t width, int32_t height) {
  Windows().screenWidth = width > 0 ? width : kDefaultScreenWidth;
  Windows().screenHeight = height > 0 ? height : kDefaultScreenHeight;
}

// Refuses an empty name, a missing procedure or a name already taken, and leaves the earlier class
// as it was.
bool RegisterClass(const WindowClass& windowClass) {
  WindowSystem& system = Windows();
  if (windowClass.className.empty() || !windowClass.procedure) return false;
  if (system.classes.count(windowClass.className)) return false;
  system.classes[windowClass.className] = windowClass;
  ++system.registrations;
  return true;
}

bool GetClassInfo(const void* /*instance*/, const std::string& className, WindowClass& out) {
  auto it = Windows().classes.find(className);
  if (it == Windows().classes.end()) return false;
  out = it->second;
  return true;
}

int ClassRegistrations() { return Windows().registrations; }

Window* CreateWindowEx(uint32_t exStyle, const std::string& className, const std::string& title,
                       uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                       Window* /*parent*/, void* /*menu*/, const void* /*instance*/,
                       void* /*parameter*/) {
  WindowSystem& system = Windows();
  auto it = system.classes.find(className);
  if (it == system.classes.end()) return nullptr;
  auto window = std::make_unique<Window>();
  window->className = className;
  window->title = title;
  window->procedure = it->second.procedure;
  window->style = style;
  window->exStyle = exStyle;
  // The default marker in x also replaces y, and the one in width also replaces height, whatever
  // the caller passed for them.
  if (x == CW_USEDEFAULT) x = 0, y = 0;
  if (width == CW_USEDEFAULT) width = system.screenWidth, height = system.screenHeight;
  window->frame = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
  // Division rounds down, so 12 bytes give three slots and 7 give one; a negative count gives
  // none.
  window->extra.assign(size_t(std::max(it->second.windowExtra, 0)) / 4, 0);
  Window* handle = window.get();
  // The window must be in the list before WM_CREATE goes out, or calls the procedure makes with
  // its handle would fail the Alive check. The list holds pointers, so the handle stays valid when
  // the vector grows.
  system.windows.push_back(std::move(window));
  handle->procedure(handle, WM_CREATE, 0, 0);
  Notify(*handle);
  return handle;
}

bool DestroyWindow(Window* window) {
  if (!Alive(window)) return false;
  // WM_DESTROY runs while the window still counts as alive, so the procedure can read its slots
  // and styles one last time.
  window->procedure(window, WM_DESTROY, 0, 0);
  window->alive = false;
  window->visible = false;
  WindowSystem& system = Windows();
  if (system.focus == window) system.focus = nullptr;
  // Messages for a destroyed window are dropped.
  std::erase_if(system.queue, [window](const Msg& m) { return m.window == window; });
  Notify(*window);
  return true;
}

bool IsWindow(const Window* window) { return Alive(window); }

// Index 4 names slot 1. A dead window or an unknown, unaligned or too large index gives 0, which a
// caller cannot tell from a stored 0.
intptr_t GetWindowLong(Window* window, int index) {
  if (!Alive(window)) return 0;
  if (index == GWL_STYLE) return intptr_t(window->style);
  if (index == GWL_EXSTYLE) return intptr_t(window->exStyle);
  // Each 4-byte index names one pointer-sized slot.
  if (index < 0 || index % 4 != 0 || size_t(index / 4) >= window->extra.size()) return 0;
  return window->extra[size_t(index / 4)];
}

intptr_t SetWindowLong(Window* window, int index, intptr_t value) {
  if (!Alive(window)) return 0;
  // Read before the write, as the caller gets the old value back.
  intptr_t previous = GetWindowLong(window, index);
  if (index == GWL_STYLE) {
    window->style = uint32_t(value);
    Notify(*window);
  } else if (index == GWL_EXSTYLE) {
    // The snapshot for the backend carries no extended style, so no Notify is needed here.
    window->exStyle = uint32_t(value);
  } else if (index >= 0 && index % 4 == 0 && size_t(index / 4) < window->extra.size()) {
    window->extra[size_t(index / 4)] = value;
  }
  return previous;
}

bool SetWindowPos(Window* window, Window* insertAfter, int32_t x, int32_t y, int32_t width,
                  int32_t height, uint32_t flags) {
  if (!Alive(window)) return false;
  Rect old = window->frame;
  Rect r = old;
  if (!(flags & SWP_NOMOVE)) {
    // Right and bottom come from the old size, so a move without a resize keeps the width and
    // height.
    r.right = x + old.Width();
    r.bottom = y + old.Height();
    r.left = x;
    r.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    // Measured from r.left and r.top, which already hold the new position if the call also moves
    // the window.
    r.right = r.left + std::max(width, 0);
    r.bottom = r.top + std::max(height, 0);
  }
  if (!(flags & SWP_NOZORDER)) {
    // Any other insertAfter, HWND_TOP included, leaves the topmost flag unchanged.
    if (insertAfter == HwndTopmost()) window->topmost = true;
    if (insertAfter == HwndNoTopmost()) window->topmost = false;
  }
  // Stored before the procedure is called, so a handler that asks for the window's rectangles sees
  // the new ones.
  window->frame = r;
  Rect client = ClientOf(*window);
  // A change is detected on the outer rectangle, but WM_MOVE and WM_SIZE carry the client origin
  // and client size. A call that changes neither position nor size sends no message.
  if (r.left != old.left || r.top != old.top)
    window->procedure(window, WM_MOVE, 0, PackPoint(client.left, client.top));
  if (r.Width() != old.Width() || r.Height() != old.Height())
    window->procedure(window, WM_SIZE, SIZE_RESTORED, PackPoint(client.Width(), client.Height()));
  Notify(*window);
  return true;
}

// The reverse of ClientOf: a sizeable captioned window with a 640 x 480 client at (0, 0) needs the
// outer rectangle (-4, -23, 644, 484).
bool AdjustWindowRectEx(Rect& rect, uint32_t style, bool /*menu*/, uint32_t /*exStyle*/) {
  if (Framed(style)) {
    int32_t border = (style & WS_THICKFRAME) ? kFrameWidth : 1;
    rect.left -= border;
    rect.right += border;
    rect.bottom += border;
    rect.top -= border + kCaptionHeight;
  }
  return true;
}

bool GetClientRect(Window* window, Rect& rect) {
  if (!Alive(window)) return false;
  Rect client = ClientOf(*window);
  rect = {0, 0, client.Width(), client.Height()};
  return true;
}

bool GetWindowRect(Window* window, Rect& rect) {
  if (!Alive(window)) return false;
  rect = window->frame;
  return true;
}

bool ClientToScreen(Window* window, Point& point) {
  if (!Alive(window)) return false;
  Rect client = ClientOf(*window);
  point.x += client.left;
  point.y += client.top;
  return true;
}

bool GetMenu(Window*) { return false; }

Rect GetWorkArea() {
  WindowSystem& system = Windows();
  if (system.workAreaSet) return system.workArea;
  return {0, 0, system.screenWidth, std::max(system.screenHeight - kTaskBarHeight, 0)};
}

void SetWorkArea(const Rect& area) {
  Windows().workArea = area;
  Windows().workAreaSet = true;
}

int32_t GetSystemMetrics(int index) {
  if (index == SM_CXSCREEN) return Windows().screenWidth;
  if (index == SM_CYSCREEN) return Windows().screenHeight;
  return 0;
}

// A null or dead window leaves the focus where it is; the return value is then the current holder.
Window* SetFocus(Window* window) {
  WindowSystem& system = Windows();
  Window* previous = system.focus;
  if (!Alive(window)) return previous;
  system.focus = window;
  // Taking the focus makes the program the active application.
  if (!system.appActive) {
    // Set before the call, so a handler that calls SetFocus again does not get a second
    // WM_ACTIVATEAPP.
    system.appActive = true;
    window->procedure(window, WM_ACTIVATEAPP, 1, 0);
  }
  return previous;
}

Window* GetFocus() { return Windows().focus; }

// Returns whether the window was visible before, not whether the call worked. Repeating a state
// sends no messages but still notifies the backend.
bool ShowWindow(Window* window, int command) {
  if (!Alive(window)) return false;
  bool was = window->visible;
  window->visible = command != SW_HIDE;
  if (window->visible)
    window->style |= WS_VISIBLE;
  else
    window->style &= ~WS_VISIBLE;
  if (window->visible != was) {
    window->procedure(window, WM_SHOWWINDOW, window->visible, 0);
    Rect client = ClientOf(*window);
    if (window->visible)
      window->procedure(window, WM_SIZE, SIZE_RESTORED, PackPoint(client.Width(), client.Height()));
  }
  Notify(*window);
  return was;
}

// Calls the procedure directly on each call; no record is kept of which area needs painting.
bool UpdateWindow(Window* window) {
  if (!Alive(window)) return false;
  if (window->visible) window->procedure(window, WM_PAINT, 0, 0);
  return true;
}

bool IsTopmost(const Window* window) { return Alive(window) && window->topmost; }

const std::string& WindowTitle(const Window* window) {
  static const std::string none;
  return Alive(window) ? window->title : none;
}

void NotifyWindowChanged(const void* window) {
  for (const auto& w : Windows().windows)
    if (w.get() == window && w->alive) Notify(*w);
}

int SetCursor(int cursor) {
  int previous = Windows().cursor;
  Windows().cursor = cursor;
  return previous;
}

int CurrentCursor() { return Windows().cursor; }

// Calls add up: after two hides from 0 the count is -2, and it takes two shows to bring the
// pointer back.
int ShowCursor(bool show) { return Windows().cursorShowCount += show ? 1 : -1; }

int CursorShowCount() { return Windows().cursorShowCount; }

// Closing goes in stages, from Alt+F4 to WM_SYSCOMMAND to WM_CLOSE to DestroyWindow. The first
// steps go through SendMessage, so the window's own procedure can stop any of them.
intptr_t DefWindowProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved for the system, so 0xF063 still counts
      // as SC_CLOSE.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the window (bit 29: Alt is down).
      if (wParam == 0x73 && (lParam & (intptr_t(1) << 29)))
        SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_GETMINMAXINFO:
      // lParam carries a pointer, so a sender must pass 0 or the address of a live MinMaxInfo.
      if (lParam) {
        auto* info = reinterpret_cast<MinMaxInfo*>(lParam);
        info->maxSize = {Windows().screenWidth, Windows().screenHeight};
        info->maxTrackSize = info->maxSize;
        info->minTrackSize = {112, 27};
      }
      return 0;
    default:
      return 0;
  }
}

intptr_t SendMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!Alive(window)) return 0;
  return window->procedure(window, message, wParam, lParam);
}

// A null window is accepted and its message queued, though DispatchMessage has no procedure to
// give it to.
bool PostMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (window && !Alive(window)) return false;
  Windows().queue.push_back({window, message, wParam, lParam});
  return true;
}

// Kept as a flag outside the queue, so messages posted later still come before the quit. A second
// call replaces the code.
void PostQuitMessage(int code) {
  Windows().quitPosted = true;
  Windows().quitCode = code;
}

bool PeekMessage(Msg& msg, Window* window, uint32_t first, uint32_t last, uint32_t remove) {
  DisplayBackend().PumpEvents();
  WindowSystem& system = Windows();
  for (auto it = system.queue.begin(); it != system.queue.end(); ++it) {
    if (window && it->window != window) continue;
    // A range of 0 to 0 means no filter. Messages passed over stay queued in their order.
    if ((first || last) && (it->message < first || it->message > last)) continue;
    msg = *it;
    // Erasing invalidates the iterator, so the function must return without another loop step.
    if (remove & PM_REMOVE) system.queue.erase(it);
    return true;
  }
  // The quit message comes once the queue holds nothing else.
  if (system.quitPosted && (!(first || last) || (first <= WM_QUIT && WM_QUIT <= last))) {
    // The window filter does not hold the quit message back, but a message range without WM_QUIT
    // does.
    msg = {nullptr, WM_QUIT, uintptr_t(system.quitCode), 0};
    if (remove & PM_REMOVE) system.quitPosted = false;
    return true;
  }
  return false;
}

bool GetMessage(Msg& msg, Window* window, uint32_t first, uint32_t last) {
  // An empty queue yields a default Msg and the result true, so a loop on GetMessage keeps
  // turning; DispatchMessage ignores the null window.
  if (!PeekMessage(msg, window, first, last, PM_REMOVE)) msg = {};
  return msg.message != WM_QUIT;
}

bool TranslateMessage(const Msg& msg) {
  return msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
}

intptr_t DispatchMessage(const Msg& msg) {
  // The window may have been destroyed after the message was taken from the queue.
  if (!Alive(msg.window)) return 0;
  return msg.window->procedure(msg.window, msg.message, msg.wParam, msg.lParam);
}

size_t PendingMessages() { return Windows().queue.size() + (Windows().quitPosted ? 1 : 0); }

Window* MainWindow() {
  const auto& windows = Windows().windows;
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if ((*it)->alive) return it->get();
  return nullptr;
}

void InjectActivation(bool active) {
  // The state changes at once while the message waits in the queue, so a SetFocus after an
  // injected activation does not send another.
  Windows().appActive = active;
  if (Window* window = MainWindow()) PostMessage(window, WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

void InjectSize(uintptr_t kind, int32_t width, int32_t height) {
  if (Window* window = MainWindow()) PostMessage(window, WM_SIZE, kind, PackPoint(width, height));
}

void InjectClose() {
  if (Window* window = MainWindow()) PostMessage(window, WM_CLOSE, 0, 0);
}

// Assigns in place, so the marker addresses stay the same, but every Window object is freed and
// old handles must be dropped.
void ResetWindows() { Windows() = WindowSystem{}; }

}  // namespace platform
