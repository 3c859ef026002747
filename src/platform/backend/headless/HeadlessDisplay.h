#pragma once
// The headless display backend: no window on the host. It keeps the last presented frames for
// checks and screenshots, and delivers the events tests queue for it.
#include <deque>
#include <functional>

#include "platform/display/DisplayBackend.h"

namespace platform {

class HeadlessDisplay : public IDisplayBackend {
 public:
  // Frames kept: the newest `history` ones.
  explicit HeadlessDisplay(size_t history = 4) : m_history(history ? history : 1) {}

  const char* Name() const override { return "headless"; }
  void Present(const PresentedFrame& frame) override;
  void DisplayModeChanged(uint32_t width, uint32_t height, uint32_t bitsPerPixel) override;
  void WindowChanged(const WindowState& state) override { m_window = state; }
  void PumpEvents() override;
  const PresentedFrame* LastFrame() const override {
    return m_frames.empty() ? nullptr : &m_frames.back();
  }

  // The kept frames, oldest first, and how many were presented in all.
  const std::deque<PresentedFrame>& Frames() const { return m_frames; }
  uint64_t PresentCount() const { return m_presented; }
  const WindowState& LastWindowState() const { return m_window; }
  uint32_t ModeWidth() const { return m_modeWidth; }
  uint32_t ModeHeight() const { return m_modeHeight; }
  uint32_t ModeBits() const { return m_modeBits; }

  // An event for the next PumpEvents: it posts window messages (e.g. InjectActivation).
  void QueueEvent(std::function<void()> event) { m_events.push_back(std::move(event)); }

 private:
  size_t m_history;
  std::deque<PresentedFrame> m_frames;
  uint64_t m_presented = 0;
  WindowState m_window;
  uint32_t m_modeWidth = 0, m_modeHeight = 0, m_modeBits = 0;
  std::deque<std::function<void()>> m_events;
};

// The headless backend in use, or null when another backend is installed.
HeadlessDisplay* Headless();

}  // namespace platform
