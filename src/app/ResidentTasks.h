#pragma once
// The tasks that start-up adds once and that live until the end: "Master Input" (the F5 key that
// switches the frame-rate counter), "Mouse" (the cursor: its sprites, kind, position, visibility,
// the wait cursor and the event filter of an inactive mouse) and "Bulle" (the tooltip bubble the
// interface lays out, drawn above every screen and below the cursor).
#include <cstdint>
#include <vector>

#include "framework/GTask.h"
#include "interp/Engines.h"

class CImage;
struct CRect;
class CSpriteMan;
class CSpriteE;
struct CPixelFormat;

class CMasterInputTask : public GTask {
 public:
  // The key code of F5.
  static constexpr int kFrameRateKey = 63;

  CMasterInputTask() : GTask("Master Input", 2, 500, 100) {}
  bool Init() override { return true; }
  int Run() override { return 1; }
  bool Render() override { return true; }
  // F5 released switches ShowFrameRate and is used; every other key goes on.
  bool OnKeyUp(int keyCode, int character, uint32_t modifiers) override;
  bool OnKeyDown(int, int, uint32_t) override { return false; }
};

// Cursor kinds with a fixed use; the others are chosen by the game or are inventory items.
enum : int32_t {
  CURSOR_WAIT = 100,
  CURSOR_POINTER = 103,  // the default pointer
  CURSOR_ACTIVE = 104,   // over an active element
};

class CMouseTask : public GTask, public IMouseTask {
 public:
  CMouseTask();
  ~CMouseTask() override;

  // Builds the eleven cursor sprites from the interface folder of the current resolution (a bank
  // that does not load gives the sprite layer's warning and no sprite for its kind), shows the
  // default pointer, clips to the screen and animates at 30 frames a second. Always true.
  bool Init() override;
  int Run() override { return 1; }
  // Draws the cursor at (x, y) when visible and keeps the rectangle it covered, and the pixels
  // that were there.
  bool Render() override;
  // Once the frame is shown: the pixels the cursor covered go back into the back buffer, so that
  // between frames it holds only what the screens drew. Fades, snapshots and the save's picture
  // are taken from it, and a picture drawn again later must not keep a cursor.
  void EraseCursor();
  // While inactive the pointer's presses, left releases and moves are used up here.
  bool OnLButtonDown(int x, int y, uint32_t modifiers) override;
  bool OnRButtonDown(int x, int y, uint32_t modifiers) override;
  bool OnLButtonUp(int x, int y, uint32_t modifiers) override;
  bool OnMouseMove(int x, int y, uint32_t modifiers) override;

  // Shows kind n (a sprite id of `sprites`); while the wait cursor shows, only remembered. A kind
  // without a sprite keeps the cursor shown.
  void SetCursor(int32_t n);
  // The wait cursor on or off; kinds asked meanwhile show when it ends.
  void SetWaitCursor(bool on);
  // The animation rate of every cursor sprite (0 freezes them).
  void SetAnimationSpeed(float fps);

  // The interpreter's view: hide or show, freeze or free the pointer.
  void SetVisible(bool on) override { visible = on; }
  void SetActive(bool on) override { active = on; }

  int32_t cursorLeft = 0, cursorRight = 0, cursorTop = 0, cursorBottom = 0;
  bool active = true;
  int32_t x = 0, y = 0;
  int32_t releaseX = -1, releaseY = -1;
  CSpriteMan* sprites = nullptr;
  CSpriteE* sprite = nullptr;
  int32_t cursorWidth = 0, cursorHeight = 0;
  bool visible = true;
  int32_t kind = -1;
  bool waiting = false;
  int32_t savedKind = -1;

 private:
  // Keeps the pixels of the back buffer in the zone (clipped to it) before the cursor covers them.
  void SaveUnder(CImage& back, const CRect& zone);

  // What the last drawn cursor covered: a rectangle of the back buffer (of that size and pixel
  // depth when taken), row after row; empty when nothing is to be put back.
  std::vector<uint8_t> m_Under;
  int32_t m_nUnderLeft = 0, m_nUnderTop = 0, m_nUnderWidth = 0, m_nUnderHeight = 0;
  uint32_t m_nUnderImageWidth = 0, m_nUnderImageHeight = 0, m_nUnderBytes = 0;
};

// The "Mouse" task of the task list (name compared without regard to case), or null.
CMouseTask* FindMouseTask();
// A new "Mouse" task whose pointer stays hidden until a screen shows it.
CMouseTask* NewMouseTask();

class CBulleTask : public GTask {
 public:
  CBulleTask() : GTask("Bulle", -1, 100, 30190) {}
  bool Init() override { return true; }
  int Run() override { return 1; }
  // Draws the interface's bubble when one is shown: the box, then its text.
  bool Render() override;
};

// The tooltip bubble's box drawn into a locked 16-bit image in `format`: left, top, right, bottom
// as the interface keeps them (right exclusive, bottom inclusive); translucent darkens the
// inside, else it is filled with `fill`; `framed` adds the bevel or the frame.
struct CBubbleBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool translucent = false;
  bool framed = false;
  uint32_t fill = 0;   // opaque inside, 0xAARRGGBB
  uint32_t frame = 0;  // opaque frame, 0xAARRGGBB
};
void DrawBubbleBox(CImage& target, const CPixelFormat& format, const CBubbleBox& box);
