/*
 * Switches the frame-rate counter, draws the mouse cursor and draws the interface's tooltip
 * bubble. Mouse events store a position that the next CMouseTask::Render uses; it saves the pixels
 * under the sprite before drawing, and EraseCursor puts them back once the frame has been shown.
 * Cursor kinds are sprite ids in one CSpriteMan, which Init has to fill before SetCursor can find
 * anything. The bubble takes two steps, its box through pixel access to the locked back buffer and
 * its text through a device context after the unlock.
 */
#include "app/ResidentTasks.h"

#include <algorithm>
#include <cstring>

#include "app/App.h"
#include "common/Log.h"
#include "image/Image.h"
#include "image/PixelFormat.h"
#include "image/Span16.h"
#include "render/Display.h"
#include "render/Sprite.h"
#include "render/TextDraw.h"
#include "ui/widgets/GestionInt.h"

namespace {

// The display the tasks draw on; drawing without one is a programming error.
IAppDisplay& DrawingDisplay() {
  IAppDisplay* display = AppServices().display;
  if (display == nullptr || !display->Exists()) VX_ASSERT_MSG(false, "Display");
  return *display;
}

// The cursor kinds and their banks, in the order they are created.
struct CCursorBank {
  int32_t kind;
  const char* bank;
};
// Kinds may share a bank, as 100 and 105 do with "suite"; the kind, not the bank name, is the id
// that SetCursor looks up.
constexpr CCursorBank kCursorBanks[] = {
    {100, "suite"},   {101, "objet"},   {102, "dialogue"},    {103, "pointoff"},
    {104, "pointon"}, {105, "suite"},   {106, "epee"},        {107, "tir"},
    {108, "objet"},   {109, "pointon"}, {110, "interaction"},
};

}  // namespace

// -----------------------------------------------------------------------------------------------
// "Master Input"

bool CMasterInputTask::OnKeyUp(int keyCode, int, uint32_t) {
  if (keyCode != kFrameRateKey) return false;
  ShowFrameRate = ShowFrameRate ? 0 : 1;
  return true;
}

// -----------------------------------------------------------------------------------------------
// "Mouse"

CMouseTask::CMouseTask() : GTask("Mouse", -1, 100, 30200) {}

// The current sprite points into the manager's list, so it is not deleted separately.
CMouseTask::~CMouseTask() { delete sprites; }

bool CMouseTask::Init() {
  delete sprites;
  sprite = nullptr;
  // On a repeated Init a kind still equal to CURSOR_POINTER would make the SetCursor below return
  // early and leave sprite null.
  kind = -1;
  const CPixelFormat format =
      AppServices().display ? AppServices().display->PixelFormat() : CPixelFormat{};
  sprites = new CSpriteMan(CGestionInt::ResolutionFolder(), format);
  for (const CCursorBank& cursor : kCursorBanks)
    sprites->CreateSprite(cursor.bank, cursor.kind, sprites->m_Folder);
  // Has to follow the loop above, since SetCursor searches the sprites created there.
  SetCursor(CURSOR_POINTER);
  savedKind = CURSOR_POINTER;
  // The interface's screen; before the interface knows one, the display's.
  int32_t width = CGestionInt::Width(), height = CGestionInt::Height();
  if (width <= 0 && AppServices().display != nullptr) {
    width = AppServices().display->Width();
    height = AppServices().display->Height();
  }
  // The rectangle's edges are inclusive: a 640 by 480 screen gives 0 to 639 and 0 to 479.
  sprites->SetClipRect(CRect(0, 0, width - 1, height - 1));
  SetAnimationSpeed(30.0f);
  return true;
}

void CMouseTask::SetCursor(int32_t n) {
  // Only the last kind asked for during the wait survives; SetWaitCursor(false) passes it back to
  // this method.
  if (waiting) {
    savedKind = n;
    return;
  }
  if (n == kind) return;
  auto* next = sprites ? static_cast<CSpriteE*>(sprites->m_Sprites.FindById(n)) : nullptr;
  // A kind without a sprite (its bank did not load, or an item's sprite is gone) keeps the
  // cursor that shows.
  if (next == nullptr) return;
  kind = n;
  sprite = next;
  sprite->m_pBank->GetSize(sprite->m_nFrame, cursorWidth, cursorHeight);
  if (sprite->m_pBank->GetCount() > 0) sprite->m_nStep = 1;
}

// The flag is raised after the wait cursor is set and lowered before the old one returns, because
// SetCursor merely stores the kind while waiting is true. With kind 103, switching on saves 103
// and shows 100; a SetCursor(104) meanwhile changes the saved kind to 104, and switching off shows
// 104.
void CMouseTask::SetWaitCursor(bool on) {
  // A second "on" would otherwise save the wait cursor itself as the kind to return to.
  if (on == waiting) return;
  if (on) {
    savedKind = kind;
    SetCursor(CURSOR_WAIT);
    waiting = true;
  } else {
    waiting = false;
    SetCursor(savedKind);
  }
}

void CMouseTask::SetAnimationSpeed(float fps) {
  if (sprites == nullptr) return;
  // Reaches just the sprites that exist now, which is why Init calls this after creating them. The
  // position restarts at 0 along with the new rate.
  for (CNode* node = sprites->m_Sprites.GetHead(); node != nullptr; node = node->GetNext()) {
    auto* s = static_cast<CSpriteE*>(node);
    s->m_fRate = fps;
    s->m_fPosition = 0.0f;
  }
}

bool CMouseTask::Render() {
  if (!visible) return true;
  IAppDisplay& display = DrawingDisplay();
  // Without any cursor sprite there is nothing to draw, and the rectangle keeps its values.
  if (sprite == nullptr) return true;
  CImage& back = display.BackBuffer();
  back.Lock(IMAGE_LOCK_WRITE, 0);
  sprite->m_bUseBankPos = false;
  sprite->m_nX = x;
  sprite->m_nY = y;
  // The rectangle of the frame drawn, taken before the draw moves the animation on.
  const CRect zone = sprite->GetZone(back, SPR_CURRENT_FRAME);
  // Must come before the draw, or the saved pixels would already contain the cursor and
  // EraseCursor would put it back.
  SaveUnder(back, zone);
  sprite->Draw(back, SPR_CURRENT_FRAME);
  const int32_t width = zone.right - zone.left + 1;
  const int32_t height = zone.bottom - zone.top + 1;
  // The zone includes its last pixel, while cursorRight and cursorBottom lie one past it: a zone
  // from 10 to 41 has width 32 and gives cursorRight 42.
  cursorLeft = zone.left;
  cursorRight = zone.left + width;
  cursorTop = zone.top;
  cursorBottom = zone.top + height;
  back.UnlockAll();
  return true;
}

// Needs the image locked by the caller; without pixel access nothing is saved. The old copy is
// dropped first, so a zone wholly off the image leaves m_Under empty and EraseCursor has nothing
// to do. A zone from -5 to 26 across is cut to 0 to 26, 27 pixels wide.
void CMouseTask::SaveUnder(CImage& back, const CRect& zone) {
  m_Under.clear();
  const int32_t left = std::max(zone.left, 0), top = std::max(zone.top, 0);
  const int32_t right = std::min(zone.right, int32_t(back.Width()) - 1);
  const int32_t bottom = std::min(zone.bottom, int32_t(back.Height()) - 1);
  if (back.Pixels() == nullptr || right < left || bottom < top) return;
  m_nUnderLeft = left;
  m_nUnderTop = top;
  m_nUnderWidth = right - left + 1;
  m_nUnderHeight = bottom - top + 1;
  m_nUnderImageWidth = back.Width();
  m_nUnderImageHeight = back.Height();
  m_nUnderBytes = back.BytesPerPixel();
  // Saved rows are packed without padding, whereas the image's rows may be further apart; hence
  // the copy row by row through PixelAddress.
  const size_t row = size_t(m_nUnderWidth) * m_nUnderBytes;
  m_Under.resize(row * size_t(m_nUnderHeight));
  for (int32_t y = 0; y < m_nUnderHeight; ++y)
    std::memcpy(m_Under.data() + size_t(y) * row, back.PixelAddress(left, top + y), row);
}

// Each path ends with m_Under empty, so a second call before the next Render changes nothing. It
// takes its own lock because Render has already released the one it drew under.
void CMouseTask::EraseCursor() {
  if (m_Under.empty()) return;
  IAppDisplay* display = AppServices().display;
  if (display == nullptr || !display->Exists()) {
    m_Under.clear();
    return;
  }
  CImage& back = display->BackBuffer();
  // A display opened again since (another size or depth) has nothing of the old cursor.
  if (back.Width() == m_nUnderImageWidth && back.Height() == m_nUnderImageHeight &&
      back.BytesPerPixel() == m_nUnderBytes) {
    CImageLockScope lock(back, IMAGE_LOCK_WRITE);
    if (back.Pixels() != nullptr) {
      const size_t row = size_t(m_nUnderWidth) * m_nUnderBytes;
      for (int32_t y = 0; y < m_nUnderHeight; ++y)
        std::memcpy(back.PixelAddress(m_nUnderLeft, m_nUnderTop + y),
                    m_Under.data() + size_t(y) * row, row);
    }
  }
  m_Under.clear();
}

// The cast also gives null when a task of that name is of another class.
CMouseTask* FindMouseTask() { return dynamic_cast<CMouseTask*>(CApp::FindTaskByName("Mouse")); }

CMouseTask* NewMouseTask() {
  auto* mouse = new CMouseTask;
  mouse->visible = false;
  return mouse;
}

bool CMouseTask::OnLButtonDown(int, int, uint32_t) { return !active; }
bool CMouseTask::OnRButtonDown(int, int, uint32_t) { return !active; }

// An inactive mouse keeps the earlier release position; an active one records the new one and lets
// the event go on to other tasks.
bool CMouseTask::OnLButtonUp(int px, int py, uint32_t) {
  if (!active) return true;
  releaseX = px;
  releaseY = py;
  return false;
}

// While inactive, x and y keep their last values, so a visible cursor is drawn where it froze.
bool CMouseTask::OnMouseMove(int px, int py, uint32_t) {
  if (!active) return true;
  x = px;
  y = py;
  return false;
}

// -----------------------------------------------------------------------------------------------
// "Bulle"

namespace {

// Pixels of a locked 16-bit image, clipped to it: the interface may place a bubble partly off
// the screen.
class CPixels16 {
 public:
  // Every format other than R5G5B5 gets the 565 mask, and pixels are written as 16-bit values, so
  // the image must be a 16-bit one.
  CPixels16(CImage& image, const CPixelFormat& format)
      : m_image(image), m_mask(format.GetId() == PFID_R5G5B5 ? BlendMask555 : BlendMask565) {}
  uint32_t Mask() const { return m_mask; }
  void Put(int32_t x, int32_t y, uint32_t packed, bool blend) {
    if (x < 0 || y < 0 || x >= int32_t(m_image.Width()) || y >= int32_t(m_image.Height())) return;
    auto* p = reinterpret_cast<uint16_t*>(m_image.PixelAddress(x, y));
    *p = blend ? Blend16(*p, packed, m_mask) : uint16_t(packed);
  }
  // Both ends are inclusive, and a start beyond the end draws nothing. The loop limits x to the
  // image, and Put rejects a row outside it.
  void Row(int32_t x1, int32_t x2, int32_t y, uint32_t packed, bool blend) {
    for (int32_t x = std::max(x1, 0); x <= x2 && x < int32_t(m_image.Width()); ++x)
      Put(x, y, packed, blend);
  }
  void Column(int32_t y1, int32_t y2, int32_t x, uint32_t packed, bool blend) {
    for (int32_t y = std::max(y1, 0); y <= y2 && y < int32_t(m_image.Height()); ++y)
      Put(x, y, packed, blend);
  }
  // The rectangle from (x1, y1) to (x2, y2) inclusive, clipped: its first pixel and its size, or
  // false when nothing of it is on the image.
  bool Clip(int32_t& x1, int32_t& y1, int32_t x2, int32_t y2, uint32_t& w, uint32_t& h) const {
    // x1 and y1 are changed in place even when the result is false; w and h are then left as they
    // were.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, int32_t(m_image.Width()) - 1);
    y2 = std::min(y2, int32_t(m_image.Height()) - 1);
    if (x2 < x1 || y2 < y1) return false;
    w = uint32_t(x2 - x1 + 1);
    h = uint32_t(y2 - y1 + 1);
    return true;
  }
  uint16_t* At(int32_t x, int32_t y) {
    return reinterpret_cast<uint16_t*>(m_image.PixelAddress(x, y));
  }
  int32_t Pitch() const { return m_image.Pitch(); }

 private:
  CImage& m_image;
  uint32_t m_mask;
};

}  // namespace

void DrawBubbleBox(CImage& target, const CPixelFormat& format, const CBubbleBox& box) {
  CPixels16 px(target, format);
  // The right edge is exclusive and the bottom inclusive, so only the right loses one. A box with
  // left 10, top 20, right 110 and bottom 50 has its frame at 10, 20, 109 and 50, and its inside
  // runs from 11 to 108 and 21 to 49, 98 by 29 pixels.
  const int32_t L = box.left, T = box.top, R = box.right - 1, B = box.bottom;
  int32_t x1 = L + 1, y1 = T + 1;
  uint32_t w = 0, h = 0;
  const bool inside = px.Clip(x1, y1, R - 1, B - 1, w, h);
  if (box.translucent) {
    if (inside) DarkenRect16(px.At(x1, y1), px.Pitch(), w, h, px.Mask());
    if (!box.framed) return;
    const uint32_t grey = PackColor(format, 0xFF969696);
    const uint32_t black = PackColor(format, 0xFF000000);
    // The bevel has blended grey at the top and left and solid black at the bottom and right. The
    // left column stops at B - 2 and the right one starts at T + 2 because the single pixels there
    // take the opposite colour. The four outermost corners stay untouched, which rounds the box.
    px.Row(L + 1, R - 1, T, grey, true);
    px.Column(T + 1, B - 2, L, grey, true);
    px.Put(L + 1, T + 1, grey, true);
    px.Put(R, T + 1, grey, true);
    px.Row(L + 1, R - 1, B, black, false);
    px.Column(T + 2, B - 1, R, black, false);
    px.Put(R - 1, B - 1, black, false);
    px.Put(L, B - 1, black, false);
    return;
  }
  if (inside) FillRect16(px.At(x1, y1), px.Pitch(), w, h, PackColor(format, box.fill));
  if (!box.framed) return;
  const uint32_t frame = PackColor(format, box.frame);
  // The lines stop short of the four corners, and the single pixels set diagonally inside them
  // close the rounded outline. This follows the fill, which would otherwise cover those inner
  // pixels.
  px.Row(L + 1, R - 1, T, frame, false);
  px.Row(L + 1, R - 1, B, frame, false);
  px.Column(T + 1, B - 1, L, frame, false);
  px.Column(T + 1, B - 1, R, frame, false);
  px.Put(L + 1, T + 1, frame, false);
  px.Put(R - 1, B - 1, frame, false);
  px.Put(L + 1, B - 1, frame, false);
  px.Put(R - 1, T + 1, frame, false);
}

bool CBulleTask::Render() {
  const CGestionInt::Bubble& bubble = CGestionInt::GetBubble();
  if (!bubble.shown) return true;
  IAppDisplay& display = DrawingDisplay();
  CImage& back = display.BackBuffer();
  back.Lock(IMAGE_LOCK_WRITE, 0);
  CBubbleBox box;
  box.left = bubble.left;
  box.top = bubble.top;
  box.right = bubble.right;
  box.bottom = bubble.bottom;
  box.translucent = bubble.darken != 0;
  box.framed = bubble.border != 0;
  box.fill = bubble.background;
  box.frame = bubble.borderColour;
  DrawBubbleBox(back, display.PixelFormat(), box);
  // The box is written through pixel addresses and the text through a device context, so the lock
  // ends before the context is requested.
  back.UnlockAll();
  if (platform::DeviceContext* dc = GetDisplayDC()) {
    // A bubble without a renderer shows just its box; the context is released either way.
    if (bubble.renderer) bubble.renderer->Draw(dc);
    ReleaseDisplayDC(dc);
  } else {
    Trace("ERREUR  Hdc CBulleTask::Render () Hdc = %x \n", 0u);
  }
  return true;
}
