#pragma once
// How a window shows the game: the picture as large as the window allows with its proportions
// kept and centred (black bars on the other sides), the host pointer's place in the picture's
// pixels, and the pacing of presents to the display's refresh. Plain arithmetic, kept apart from
// SDL so that it is tested on machines without a display.
#include <algorithm>
#include <chrono>
#include <cstdint>

namespace platform {

struct ViewRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ViewRect&) const = default;
};

// Where a picture of `width` x `height` goes in an output of `outWidth` x `outHeight`.
inline ViewRect FitPicture(int32_t width, int32_t height, int32_t outWidth, int32_t outHeight) {
  if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) return {};
  ViewRect view;
  // Compare the proportions exactly; the limiting side fills the output.
  if (int64_t(outWidth) * height <= int64_t(outHeight) * width) {
    view.width = outWidth;
    view.height = int32_t((int64_t(outWidth) * height + width / 2) / width);
  } else {
    view.height = outHeight;
    view.width = int32_t((int64_t(outHeight) * width + height / 2) / height);
  }
  view.width = std::max(view.width, 1);
  view.height = std::max(view.height, 1);
  view.x = (outWidth - view.width) / 2;
  view.y = (outHeight - view.height) / 2;
  return view;
}

// The picture's pixel under the output point (px, py); outside the picture (negative, or at
// least its size) over the bars and beyond the window.
inline void PictureFromOutput(const ViewRect& view, int32_t width, int32_t height, int32_t px,
                              int32_t py, int32_t& x, int32_t& y) {
  auto map = [](int64_t p, int64_t origin, int64_t span, int64_t size) {
    if (span <= 0) return int32_t(0);
    int64_t scaled = (p - origin) * size;
    int64_t q = scaled >= 0 ? scaled / span : -((-scaled + span - 1) / span);  // floor
    return int32_t(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
  };
  x = map(px, view.x, view.width, width);
  y = map(py, view.y, view.height, height);
}

// Presents no more often than the display refreshes: Pace, called once a frame is on the screen,
// says how long to sleep before the program goes on. A steady rate keeps its cadence; a late
// frame starts the cadence again from now. Where the present itself waits for the refresh (vsync)
// the wait comes out nil or next to it.
class PresentPacer {
 public:
  using Clock = std::chrono::steady_clock;

  // The display's refresh in Hz; anything outside 20 to 1000 (0 for unknown) counts as 60.
  void SetRefresh(int hz) {
    if (hz < 20 || hz > 1000) hz = 60;
    m_period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
  }
  Clock::duration Period() const { return m_period; }

  Clock::duration Pace(Clock::time_point now) {
    if (!m_started || now - m_next >= m_period) {
      m_started = true;
      m_next = now + m_period;
      return Clock::duration::zero();
    }
    Clock::duration wait = now < m_next ? m_next - now : Clock::duration::zero();
    m_next += m_period;
    return wait;
  }

  // When the next present is due (for a pass that presents nothing and may wait for it).
  Clock::time_point Next() const { return m_next; }

 private:
  Clock::duration m_period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
  Clock::time_point m_next{};
  bool m_started = false;
};

}  // namespace platform
