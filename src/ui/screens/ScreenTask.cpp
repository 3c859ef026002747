/*
 * Shows one picture on the back buffer, with an optional cross-fade from the earlier screen and
 * back to it. Init takes the snapshot when fading and loads the picture; after that Run and Render
 * share the state. Render draws, steps the fade and moves on from the two fading states when the
 * fade has run out, while Run turns a noted click into the fade out and can end the modal run. The
 * display is looked up again at each use, from the shell's source or else the program's own.
 */
#include "ui/screens/ScreenTask.h"

#include <algorithm>
#include <cstring>

#include "common/Log.h"
#include "framework/DirectDraw.h"
#include "image/Blit.h"
#include "image/Draw.h"
#include "image/PixelFormat.h"
#include "render/Display.h"
#include "world/ImageFile.h"

namespace {

// A picture smaller than the screen (an 800 x 600 picture on a 1024 x 768 screen) is drawn at its
// top-left corner: the rest of the screen is black, not what was drawn there before.
void ClearBeyond(CImage& back, const CImage& picture) {
  // The corners are inclusive: a 1024 x 768 screen gives 0, 0 to 1023, 767, and an 800 x 600
  // picture leaves the columns from 800 and the rows from 600 to be filled.
  FillBeyond(back, CRect(0, 0, int32_t(back.Width()) - 1, int32_t(back.Height()) - 1),
             int32_t(picture.Width()), int32_t(picture.Height()), 0);
}

// The display set-up's own display.
class CProgramDisplay : public ui::IScreenDisplay {
 public:
  bool Exists() override { return DisplayExists(); }
  int Width() override { return ScreenWidth; }
  int Height() override { return ScreenHeight; }
  const CPixelFormat& PixelFormat() override { return ScreenPixelFormat; }
  CImage& BackBuffer() override { return Vexagen::BackBuffer; }
};

ui::IScreenDisplay* (*displaySource)() = nullptr;

ui::IScreenDisplay& Display() {
  ui::IScreenDisplay& display = ui::ScreenDisplay();
  if (!display.Exists()) VX_ASSERT_MSG(false, "Display");
  return display;
}

bool ScreenIsR5G6B5() {
  ui::IScreenDisplay& display = ui::ScreenDisplay();
  return display.PixelFormat().GetId() == PFID_R5G6B5;
}

constexpr int32_t kFadeMilliseconds = 1000;

}  // namespace

namespace ui {

IScreenDisplay& ScreenDisplay() {
  static CProgramDisplay program;
  // A source may be installed and still answer null; the program's display then serves.
  IScreenDisplay* display = displaySource ? displaySource() : nullptr;
  return display ? *display : program;
}

void SetScreenDisplaySource(IScreenDisplay* (*source)()) { displaySource = source; }

}  // namespace ui

CScreenTask::CScreenTask(const char* folderName, const char* name, bool fadeInOut, bool onClick,
                         bool whenDone, bool redraw)
    : GTask(name, -1, 100, 100),
      folder(folderName),
      fade(ScreenIsR5G6B5()),
      useFade(fadeInOut),
      endOnClick(onClick),
      endWhenDone(whenDone),
      redrawShown(redraw) {}

CScreenTask::~CScreenTask() = default;

void CScreenTask::MakeSnapshot() {
  ui::IScreenDisplay& display = Display();
  snapshot.Create(uint32_t(display.Width()), uint32_t(display.Height()), display.PixelFormat(), 0,
                  1);
}

void CScreenTask::PrepareFade() {
  fade.SetFade(kFadeMilliseconds, false);
  MakeSnapshot();
  CopyImage(snapshot, Display().BackBuffer());
}

bool CScreenTask::Init() {
  // The snapshot must be taken before the first Render, which draws over the back buffer.
  if (useFade) PrepareFade();
  return Load();
}

bool CScreenTask::Load() {
  CStrn path = folder;
  path += GetName() ? GetName() : "";
  if (LoadImageFile(path, picture, kImageCreate | kImageToScreen, false)) return true;
  // The text is split after \xE9 because the "c" that follows is a hexadecimal digit and would be
  // read as part of the escape.
  Trace(
      "** WARNING: \xE9"
      "chec CScreenTask::Load() : ouverture '%s.tga' impossible...\n",
      path.GetBuffer());
  return false;
}

void CScreenTask::Reset() {
  state = kFadingIn;
  // A click left from the earlier showing would start the fade out as soon as the picture is
  // shown.
  clicked = false;
  fading = false;
  fade.SetFade(kFadeMilliseconds, false);
  // Without PrepareFade there is no snapshot yet: it is made at the display's size and format.
  if (snapshot.Pixels() == nullptr) MakeSnapshot();
  CopyImage(snapshot, Display().BackBuffer());
}

int CScreenTask::Run() {
  if (useFade) {
    // A click during the fade in is kept and acts once the picture is fully shown. The state then
    // leaves kShown, so the same click cannot start a second fade out.
    if (state == kShown && clicked) {
      state = kFadingOut;
      fade.SetFade(kFadeMilliseconds, false);
    }
    if (state == kFadedOut && endWhenDone) {
      m_nResult = 1;
      m_bEndRequest = 1;
    }
  } else if (endWhenDone && clicked) {
    m_nResult = 1;
    m_bEndRequest = 1;
  }
  return 1;
}

bool CScreenTask::OnLButtonUp(int, int, uint32_t) {
  if (endOnClick) clicked = true;
  return false;
}

bool CScreenTask::Render() {
  ui::IScreenDisplay& display = Display();
  CImage& back = display.BackBuffer();
  picture.Lock(IMAGE_LOCK_READ, 0);
  back.Lock(IMAGE_LOCK_WRITE, 0);
  bool drawn = true;
  if (!useFade) {
    CopyImage(back, picture);
  } else {
    switch (state) {
      case kFadingIn:
      case kFadingOut: {
        const bool in = state == kFadingIn;
        snapshot.Lock(IMAGE_LOCK_READ, 0);
        // The same step serves both ways with its two images exchanged: snapshot to picture on the
        // way in, picture to snapshot on the way out.
        const bool running = in ? fade.Step(back, snapshot, &picture, nullptr)
                                : fade.Step(back, picture, &snapshot, nullptr);
        if (!running) {
          // The fade's last level only nears its target: the last step shows the target itself.
          CopyImage(back, in ? picture : snapshot);
          state = in ? kShown : kFadedOut;
          fading = false;
        }
        snapshot.UnlockAll();
        break;
      }
      case kShown:
        if (redrawShown) CopyImage(back, picture);
        // When nothing was drawn in this frame, the border is not cleared either, and the back
        // buffer keeps its contents.
        drawn = redrawShown;
        break;
      default:
        drawn = false;
        break;
    }
  }
  if (drawn) ClearBeyond(back, picture);
  back.UnlockAll();
  picture.UnlockAll();
  return true;
}
