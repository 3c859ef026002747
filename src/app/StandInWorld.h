#pragma once
// What the stand-in game task builds of the game world until the game itself exists: the decor of
// quest 1 (its decor script names the first place, whose modules are loaded), the background
// manager and the camera tracker over the place's modules. Each frame it restores the background
// of the current module's default camera into the back buffer and draws that background's
// foreground sprites. Without the decor script, or without the default camera's background files,
// nothing is built and the task keeps its other pictures.
#include <cstdint>
#include <memory>

class CDecMan;
class CImage;
class CTracker;
class CWarpMan;

class CStandInWorld {
 public:
  static constexpr int32_t kQuest = 1;

  CStandInWorld();
  ~CStandInWorld();

  // Builds the world for a back buffer of this size; false when there is nothing to show.
  bool Load(int32_t width, int32_t height);
  // The background and its foreground sprites; false when nothing was built.
  bool Draw(CImage& target);

  const CTracker* Tracker() const { return m_pTracker.get(); }

 private:
  std::unique_ptr<CDecMan> m_pDecMan;
  std::unique_ptr<CWarpMan> m_pWarpMan;
  std::unique_ptr<CTracker> m_pTracker;
  bool m_bLoaded = false;
};
