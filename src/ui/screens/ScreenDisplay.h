#pragma once
// The display the full-screen picture tasks draw on, named by the shell.
class CImage;
struct CPixelFormat;

namespace ui {

// The display a screen task draws on: the program's display, or what the shell puts in its place.
class IScreenDisplay {
 public:
  virtual ~IScreenDisplay() = default;
  // Whether a display has been opened.
  virtual bool Exists() = 0;
  virtual int Width() = 0;
  virtual int Height() = 0;
  virtual const CPixelFormat& PixelFormat() = 0;
  virtual CImage& BackBuffer() = 0;
};

// The display the screen tasks use: what the source gives, else the program's display.
IScreenDisplay& ScreenDisplay();
// The shell names its display through this (null: the program's display).
void SetScreenDisplaySource(IScreenDisplay* (*source)());

}  // namespace ui
