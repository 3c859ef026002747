#pragma once
// The program's display as the shell sees it: the display set-up's window and globals, its flip,
// and fades in the screen's format.
#include <memory>
#include <string>

#include "app/AppServices.h"

class CAppDisplay : public IAppDisplay {
 public:
  bool Exists() override;
  bool IsReady() override;
  int Width() override;
  int Height() override;
  int Mode() override;
  std::string DriverName() override;
  const CPixelFormat& PixelFormat() override;
  CImage& BackBuffer() override;
  // The display's flip, while the window can show it.
  void Present() override;
  // The display set-up's clear of the back buffer, once the display exists.
  void Clear(uint32_t colour) override;
  // Opens through the display set-up (mode 0 to 3); message boxes then switch the display to
  // its system surface first.
  bool Open(const char* driver, int width, int height, bool fullScreen, const char* title, int one,
            int mode) override;
  void MarkClosed() override;
  // Gives the open display's window the game's icon (the program's icon resource).
  void SetWindowIconBig() override;
  std::unique_ptr<IFade16> CreateFade16(bool r5g6b5) override;
};
