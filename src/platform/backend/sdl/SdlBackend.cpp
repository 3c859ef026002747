// The window backend on SDL2: a resizable window that shows the presented frames scaled with
// their proportions kept, the host's keys (as the scan codes the game's tables use), focus
// changes as activation, the close box as a close, and message boxes as real dialogs. The
// window's icon (title bar, task switcher) is the picture of the icon resource the program gave
// its window, read from the installation.
// The mouse: in a window the host's pointer stays free and the game's follows it pixel for pixel
// of the picture (the host's cursor hidden over the picture); full screen, a mouse the game holds
// exclusively is held here too and reports relative motion.
// Presents are paced to the display's refresh (60 Hz when it is unknown) with a sleep, so a
// driver without vsync does not make the game spin a core; an unchanged frame is not sent again.
// WENDRIK_PRESENT_LOG names a file to which every present appends one line telling what the
// window shows, so a test sees pictures that stay up for less than a frame of a screen capture.
#include <SDL.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/Startup.h"
#include "platform/WindowIcon.h"
#include "platform/backend/sdl/WindowView.h"
#include "platform/backend/sdl/X11Display.h"
#include "platform/display/DisplayBackend.h"
#include "platform/display/FrameToXrgb.h"
#include "platform/display/Window.h"
#include "platform/input/DirectInput.h"
#include "platform/input/Keyboard.h"

namespace platform {

namespace {

// SDL's scan codes (USB usage numbers) to the DirectInput scan codes.
uint32_t ScanCodeOf(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
    static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return letters[code - SDL_SCANCODE_A];
  }
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) return 0x02 + (code - SDL_SCANCODE_1);
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) return 0x3B + (code - SDL_SCANCODE_F1);
  switch (code) {
    case SDL_SCANCODE_RETURN:
      return 0x1C;
    case SDL_SCANCODE_ESCAPE:
      return 0x01;
    case SDL_SCANCODE_BACKSPACE:
      return 0x0E;
    case SDL_SCANCODE_TAB:
      return 0x0F;
    case SDL_SCANCODE_SPACE:
      return 0x39;
    case SDL_SCANCODE_MINUS:
      return 0x0C;
    case SDL_SCANCODE_EQUALS:
      return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET:
      return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET:
      return 0x1B;
    case SDL_SCANCODE_BACKSLASH:
      return 0x2B;
    case SDL_SCANCODE_NONUSBACKSLASH:
      return 0x56;
    case SDL_SCANCODE_SEMICOLON:
      return 0x27;
    case SDL_SCANCODE_APOSTROPHE:
      return 0x28;
    case SDL_SCANCODE_GRAVE:
      return 0x29;
    case SDL_SCANCODE_COMMA:
      return 0x33;
    case SDL_SCANCODE_PERIOD:
      return 0x34;
    case SDL_SCANCODE_SLASH:
      return 0x35;
    case SDL_SCANCODE_CAPSLOCK:
      return 0x3A;
    case SDL_SCANCODE_F11:
      return 0x57;
    case SDL_SCANCODE_F12:
      return 0x58;
    case SDL_SCANCODE_F13:
      return 0x64;
    case SDL_SCANCODE_F14:
      return 0x65;
    case SDL_SCANCODE_F15:
      return 0x66;
    case SDL_SCANCODE_PRINTSCREEN:
      return 0xB7;
    case SDL_SCANCODE_SCROLLLOCK:
      return 0x46;
    case SDL_SCANCODE_PAUSE:
      return 0xC5;
    case SDL_SCANCODE_INSERT:
      return 0xD2;
    case SDL_SCANCODE_HOME:
      return 0xC7;
    case SDL_SCANCODE_PAGEUP:
      return 0xC9;
    case SDL_SCANCODE_DELETE:
      return 0xD3;
    case SDL_SCANCODE_END:
      return 0xCF;
    case SDL_SCANCODE_PAGEDOWN:
      return 0xD1;
    case SDL_SCANCODE_RIGHT:
      return 0xCD;
    case SDL_SCANCODE_LEFT:
      return 0xCB;
    case SDL_SCANCODE_DOWN:
      return 0xD0;
    case SDL_SCANCODE_UP:
      return 0xC8;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return 0x45;
    case SDL_SCANCODE_KP_DIVIDE:
      return 0xB5;
    case SDL_SCANCODE_KP_MULTIPLY:
      return 0x37;
    case SDL_SCANCODE_KP_MINUS:
      return 0x4A;
    case SDL_SCANCODE_KP_PLUS:
      return 0x4E;
    case SDL_SCANCODE_KP_ENTER:
      return 0x9C;
    case SDL_SCANCODE_KP_1:
      return 0x4F;
    case SDL_SCANCODE_KP_2:
      return 0x50;
    case SDL_SCANCODE_KP_3:
      return 0x51;
    case SDL_SCANCODE_KP_4:
      return 0x4B;
    case SDL_SCANCODE_KP_5:
      return 0x4C;
    case SDL_SCANCODE_KP_6:
      return 0x4D;
    case SDL_SCANCODE_KP_7:
      return 0x47;
    case SDL_SCANCODE_KP_8:
      return 0x48;
    case SDL_SCANCODE_KP_9:
      return 0x49;
    case SDL_SCANCODE_KP_0:
      return 0x52;
    case SDL_SCANCODE_KP_PERIOD:
      return 0x53;
    case SDL_SCANCODE_KP_EQUALS:
      return 0x8D;
    case SDL_SCANCODE_KP_COMMA:
      return 0xB3;
    case SDL_SCANCODE_APPLICATION:
      return 0xDD;
    case SDL_SCANCODE_LCTRL:
      return 0x1D;
    case SDL_SCANCODE_LSHIFT:
      return 0x2A;
    case SDL_SCANCODE_LALT:
      return 0x38;
    case SDL_SCANCODE_LGUI:
      return 0xDB;
    case SDL_SCANCODE_RCTRL:
      return 0x9D;
    case SDL_SCANCODE_RSHIFT:
      return 0x36;
    case SDL_SCANCODE_RALT:
      return 0xB8;
    case SDL_SCANCODE_RGUI:
      return 0xDC;
    default:
      return 0;
  }
}

// Whether the renderer is OpenGL drawn by a software rasteriser (Mesa's llvmpipe, softpipe or
// swrast). A renderer the user named (SDL_RENDER_DRIVER) is kept whatever it is.
bool DrawsOnTheProcessor(SDL_Renderer* renderer) {
  const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  SDL_RendererInfo info;
  if ((chosen && *chosen) || SDL_GetRendererInfo(renderer, &info) != 0 ||
      std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
  if (!name) return false;
  const std::string text(reinterpret_cast<const char*>(name));
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (text.find(software) != std::string::npos) return true;
  return false;
}

// What a picture of 0xFFRRGGBB pixels looks like at a glance: the mean of each channel and the
// share of its pixels that are near white (every channel at least 240).
std::string SummarizePicture(const std::vector<uint32_t>& pixels) {
  uint64_t sum[3] = {0, 0, 0};
  size_t white = 0;
  for (uint32_t p : pixels) {
    const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    sum[0] += r;
    sum[1] += g;
    sum[2] += b;
    if (r >= 240 && g >= 240 && b >= 240) ++white;
  }
  const size_t n = pixels.empty() ? 1 : pixels.size();
  char line[96];
  std::snprintf(line, sizeof line, "mean %u %u %u white %.1f%%", unsigned(sum[0] / n),
                unsigned(sum[1] / n), unsigned(sum[2] / n), 100.0 * double(white) / double(n));
  return line;
}

class SdlDisplay : public IDisplayBackend {
 public:
  explicit SdlDisplay(bool fullScreen) : m_fullScreen(fullScreen) {
    if (const char* path = std::getenv("WENDRIK_PRESENT_LOG"); path && *path)
      m_presentLog = std::fopen(path, "a");
  }
  ~SdlDisplay() override {
    if (m_presentLog) std::fclose(m_presentLog);
    if (m_texture) SDL_DestroyTexture(m_texture);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_Quit();
  }

  const char* Name() const override { return "sdl"; }

  void Present(const PresentedFrame& frame) override {
    bool same = !m_dirty && m_presented && frame.width == m_last.width &&
                frame.height == m_last.height && frame.format == m_last.format &&
                frame.pixels == m_last.pixels;
    if (!same) m_last = frame;
    m_last.sequence = ++m_presented;
    if (!frame.width || !frame.height) return;
    if (!EnsureWindow(int(frame.width), int(frame.height))) return;
    if (!same) Show(frame);
    LogPresent(same);
    m_presentedSincePump = true;
    std::this_thread::sleep_for(m_pacer.Pace(PresentPacer::Clock::now()));
  }

  void DisplayModeChanged(uint32_t width, uint32_t height, uint32_t) override {
    if (width && height && m_window && !m_fullScreen)
      SDL_SetWindowSize(m_window, int(width), int(height));
  }

  void WindowChanged(const WindowState& state) override {
    m_title = state.title;
    if (m_window) SDL_SetWindowTitle(m_window, m_title.c_str());
    if (state.destroyed && m_window) SDL_HideWindow(m_window);
    // A window made again starts without an icon until the program gives it one: the host's
    // window keeps the one it shows meanwhile.
    if (!state.destroyed && state.icon) {
      m_icon = state.icon;
      if (m_window) ShowIcon();
    }
  }

  void PumpEvents() override {
    // A pass that showed nothing while the game cannot be seen or played (in the background,
    // minimized) waits for the host or for the next refresh instead of spinning.
    if (m_window && !m_presentedSincePump && (!m_focused || m_minimized)) {
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(m_pacer.Next() -
                                                                        PresentPacer::Clock::now());
      SDL_WaitEventTimeout(nullptr, int(std::clamp<int64_t>(wait.count(), 1, 100)));
    }
    m_presentedSincePump = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event);
    bool hold = m_window && m_focused && m_fullScreen && MouseHeldExclusively();
    if (hold != m_holding) {
      m_holding = hold;
      SDL_SetRelativeMouseMode(hold ? SDL_TRUE : SDL_FALSE);
      if (hold) {
        HostPointerReleased();
        ShowHostCursor(false);
      } else {
        FollowPointer();
      }
    }
  }

  const PresentedFrame* LastFrame() const override { return m_presented ? &m_last : nullptr; }

 private:
  bool EnsureWindow(int width, int height) {
    if (m_window) return m_renderer != nullptr;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    uint32_t flags = SDL_WINDOW_RESIZABLE;
    SDL_Rect bounds;
    if (m_fullScreen && SDL_GetDisplayBounds(0, &bounds) == 0) {
      // Made borderless over the whole display first: without a window manager nobody hears
      // the full-screen request below, and the window must cover the display all the same.
      x = bounds.x;
      y = bounds.y;
      width = bounds.w;
      height = bounds.h;
      flags = SDL_WINDOW_BORDERLESS;
    }
    m_window =
        SDL_CreateWindow(m_title.empty() ? "Wendrik" : m_title.c_str(), x, y, width, height, flags);
    if (!m_window) return false;
    if (m_icon) ShowIcon();
    if (m_fullScreen) SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (m_renderer && DrawsOnTheProcessor(m_renderer)) {
      // A GL driver that rasterises on the processor (a virtual display, a machine without 3D
      // drivers) costs far more to upload and draw a picture than SDL's own copy does.
      SDL_DestroyRenderer(m_renderer);
      m_renderer = nullptr;
      // SDL would otherwise show its software picture through that same GL driver.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (!m_renderer) m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(m_window);
    m_pacer.SetRefresh(
        display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0);
    return m_renderer != nullptr;
  }

  // Gives the host's window the picture of the program's icon, read once per resource. A picture
  // that cannot be read is named once on standard error and the window keeps the host's icon;
  // an installation without one says nothing.
  void ShowIcon() {
    if (m_icon == m_iconShown) return;
    m_iconShown = m_icon;
    IconPicture picture;
    std::string error;
    if (!LoadIconPicture(m_icon, picture, error)) {
      if (!error.empty()) std::fprintf(stderr, "wendrik: window icon: %s\n", error.c_str());
      return;
    }
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(picture.pixels.data(), picture.width, picture.height, 32,
                                           picture.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(m_window, surface);  // the host keeps its own copy
    SDL_FreeSurface(surface);
  }

  // Draws a frame into the window, scaled into the largest rectangle of its proportions.
  void Show(const PresentedFrame& frame) {
    if (!m_texture || m_textureWidth != int(frame.width) || m_textureHeight != int(frame.height)) {
      if (m_texture) SDL_DestroyTexture(m_texture);
      m_texture =
          SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                            int(frame.width), int(frame.height));
      m_textureWidth = int(frame.width);
      m_textureHeight = int(frame.height);
      FollowPointer();  // the same host place is another pixel of a picture of another size
    }
    if (!m_texture) return;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(m_texture, nullptr, &pixels, &pitch) != 0) return;
    m_toXrgb.Convert(frame, static_cast<uint8_t*>(pixels), size_t(pitch));
    SDL_UnlockTexture(m_texture);
    int outWidth = 0, outHeight = 0;
    if (SDL_GetRendererOutputSize(m_renderer, &outWidth, &outHeight) != 0) return;
    ViewRect view = FitPicture(m_textureWidth, m_textureHeight, outWidth, outHeight);
    SDL_Rect target{view.x, view.y, view.width, view.height};
    // At its own size the picture is copied pixel for pixel, and where it fills the window there
    // are no bars to clear: a renderer drawing in software then does the least work.
    const bool ownSize = view.width == m_textureWidth && view.height == m_textureHeight;
    SDL_SetTextureScaleMode(m_texture, ownSize ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    if (view.x != 0 || view.y != 0 || view.width != outWidth || view.height != outHeight) {
      SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
      SDL_RenderClear(m_renderer);
    }
    SDL_RenderCopy(m_renderer, m_texture, nullptr, &target);
    SDL_RenderPresent(m_renderer);
    m_dirty = false;
  }

  // One line per present: its number and what the window shows from then on.
  void LogPresent(bool same) {
    if (!m_presentLog) return;
    if (!same || m_presentSummary.empty()) {
      std::vector<uint32_t> picture(size_t(m_last.width) * m_last.height);
      m_toXrgb.Convert(m_last, reinterpret_cast<uint8_t*>(picture.data()),
                       size_t(m_last.width) * sizeof(uint32_t));
      m_presentSummary = SummarizePicture(picture);
    }
    std::fprintf(m_presentLog, "present %" PRIu64 " %s\n", m_presented, m_presentSummary.c_str());
    std::fflush(m_presentLog);
  }

  // The host pointer at (wx, wy) of the window: the game's pointer goes to the picture's pixel
  // under it, and the host's cursor hides while it is over the picture.
  void PointerAt(int wx, int wy) {
    if (m_holding || !m_window || !m_textureWidth) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    ViewRect view = FitPicture(m_textureWidth, m_textureHeight, w, h);
    int32_t x = 0, y = 0;
    PictureFromOutput(view, m_textureWidth, m_textureHeight, wx, wy, x, y);
    HostPointerAt(x, y);
    ShowHostCursor(!(x >= 0 && y >= 0 && x < m_textureWidth && y < m_textureHeight));
  }

  // Where the host pointer is now, when it is over the window.
  void FollowPointer() {
    if (m_holding || !m_window) return;
    int gx = 0, gy = 0, wx = 0, wy = 0, w = 0, h = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(m_window, &wx, &wy);
    SDL_GetWindowSize(m_window, &w, &h);
    if (gx >= wx && gy >= wy && gx < wx + w && gy < wy + h) PointerAt(gx - wx, gy - wy);
  }

  void ShowHostCursor(bool show) {
    if (show == m_cursorShown) return;
    m_cursorShown = show;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        InjectClose();
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            m_focused = true;
            SetInputForeground(true);
            InjectActivation(true);
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            m_focused = false;
            SetInputForeground(false);
            InjectActivation(false);
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
            m_minimized = true;
            InjectSize(SIZE_MINIMIZED, 0, 0);
            break;
          case SDL_WINDOWEVENT_RESTORED:
            m_minimized = false;
            m_dirty = true;
            if (Window* window = MainWindow()) {
              Rect client;
              GetClientRect(window, client);
              InjectSize(SIZE_RESTORED, client.Width(), client.Height());
            }
            break;
          case SDL_WINDOWEVENT_ENTER:
            FollowPointer();
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            m_dirty = true;
            FollowPointer();
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
            m_dirty = true;
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (event.key.repeat) break;
        if (uint32_t scan = ScanCodeOf(event.key.keysym.scancode))
          HostKey(scan, event.type == SDL_KEYDOWN);
        break;
      case SDL_MOUSEMOTION:
        if (m_holding)
          HostMouseMove(event.motion.xrel, event.motion.yrel);
        else
          PointerAt(event.motion.x, event.motion.y);
        break;
      case SDL_MOUSEWHEEL:
        HostMouseWheel(event.wheel.y * 120);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int button = -1;
        switch (event.button.button) {
          case SDL_BUTTON_LEFT:
            button = 0;
            break;
          case SDL_BUTTON_RIGHT:
            button = 1;
            break;
          case SDL_BUTTON_MIDDLE:
            button = 2;
            break;
          case SDL_BUTTON_X1:
            button = 3;
            break;
          default:
            break;
        }
        if (button >= 0) HostMouseButton(button, event.type == SDL_MOUSEBUTTONDOWN);
        break;
      }
      default:
        break;
    }
  }

  bool m_fullScreen;
  SDL_Window* m_window = nullptr;
  SDL_Renderer* m_renderer = nullptr;
  SDL_Texture* m_texture = nullptr;
  int m_textureWidth = 0, m_textureHeight = 0;
  FrameToXrgb m_toXrgb;
  PresentedFrame m_last;
  uint64_t m_presented = 0;
  std::string m_title;
  int m_icon = 0;       // the icon resource the program's window has
  int m_iconShown = 0;  // the one the host's window was given (or refused)
  bool m_focused = true;
  bool m_minimized = false;
  bool m_holding = false;
  bool m_cursorShown = true;
  bool m_dirty = true;  // the window needs the next frame even when it is unchanged
  bool m_presentedSincePump = false;
  PresentPacer m_pacer;
  std::FILE* m_presentLog = nullptr;
  std::string m_presentSummary;  // of the picture the window shows
};

int ShowDialog(const BoxRecord& box) {
  struct Choice {
    int answer;
    const char* text;
  };
  std::vector<Choice> choices;
  switch (box.buttons) {
    case BoxButtons::Ok:
      choices = {{IDOK, "OK"}};
      break;
    case BoxButtons::OkCancel:
      choices = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
      break;
    case BoxButtons::YesNo:
      choices = {{IDYES, "Yes"}, {IDNO, "No"}};
      break;
    case BoxButtons::RetryCancel:
      choices = {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
      break;
  }
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (size_t i = 0; i < choices.size(); ++i) {
    uint32_t flags = 0;
    if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (i + 1 == choices.size()) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons.push_back({flags, choices[i].answer, choices[i].text});
  }
  uint32_t kind = box.icon == BoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                  : box.icon == BoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                 : SDL_MESSAGEBOX_INFORMATION;
  std::string title = Utf16ToUtf8(box.caption), text = Utf16ToUtf8(box.text);
  SDL_MessageBoxData data{};
  data.flags = kind;
  data.title = title.c_str();
  data.message = text.c_str();
  data.numbuttons = int(buttons.size());
  data.buttons = buttons.data();
  // The pointer must be free to answer.
  SDL_SetRelativeMouseMode(SDL_FALSE);
  int answer = 0;
  if (SDL_ShowMessageBox(&data, &answer) != 0 || answer <= 0)
    answer = choices.back().answer;  // closed or failed: as the escape button
  return answer;
}

std::unique_ptr<IDisplayBackend> OpenSdl(const Options& options, std::string& error) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  // The game's window must stay a normal top-level window (in task lists) on any X display.
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0)
    NameMotifHintsAtom();
  SetBoxPresenter(ShowDialog);
  return std::make_unique<SdlDisplay>(options.fullScreen);
}

struct RegisterSdl {
  RegisterSdl() { RegisterWindowBackend(OpenSdl); }
} registerSdl;

}  // namespace

}  // namespace platform
