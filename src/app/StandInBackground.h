#pragma once
// The background the stand-in game task shows until the game itself exists: the first
// pre-rendered background of the sample game, read by the real background loader into images of
// the back buffer's size and copied into the back buffer each frame. Without the sample's files
// (an installation without the sample, the tests) nothing is loaded and the task keeps its plain
// frame.
#include <memory>

#include "common/Strn.h"
#include "image/Image.h"

class CWarp;
class CSpriteMan;

class CStandInBackground {
 public:
  // The background's name in the installation's backgrounds folder ([Paths] Warps).
  static constexpr const char* kName = "HALL";

  CStandInBackground();
  ~CStandInBackground();

  // Loads the background for a target of this size and format; false (and nothing drawn later)
  // when its picture or depth is missing or does not load.
  bool Load(uint32_t width, uint32_t height, const CPixelFormat& format);
  // Copies the picture into the target; false when nothing was loaded.
  bool Draw(CImage& target);

 private:
  CMipImage m_Colour, m_Depth, m_Shadow;
  CStrn m_Folder;
  CSpriteMan* m_pForeground = nullptr;
  CSpriteMan* m_pBackground = nullptr;
  std::unique_ptr<CWarp> m_pWarp;
  bool m_bLoaded = false;
};
