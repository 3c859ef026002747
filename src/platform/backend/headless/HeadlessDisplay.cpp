#include "platform/backend/headless/HeadlessDisplay.h"

#include "platform/Clock.h"

namespace platform {

void HeadlessDisplay::Present(const PresentedFrame& frame) {
  ++m_presented;
  m_frames.push_back(frame);
  m_frames.back().sequence = m_presented;
  while (m_frames.size() > m_history) m_frames.pop_front();
  // Headless time moves by one 60 Hz frame per picture (on the virtual clock only), and with it
  // the timers and the sound mixing that fall due.
  ClockFramePresented();
}

void HeadlessDisplay::DisplayModeChanged(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
  m_modeWidth = width;
  m_modeHeight = height;
  m_modeBits = bitsPerPixel;
}

void HeadlessDisplay::PumpEvents() {
  // Events may queue further events: deliver only those already there.
  size_t n = m_events.size();
  for (size_t i = 0; i < n && !m_events.empty(); ++i) {
    std::function<void()> event = std::move(m_events.front());
    m_events.pop_front();
    if (event) event();
  }
}

namespace {
// Never destroyed: the window and the surfaces of static objects report to it during exit.
std::unique_ptr<IDisplayBackend>& BackendSlot() {
  static auto* backend = new std::unique_ptr<IDisplayBackend>(std::make_unique<HeadlessDisplay>());
  return *backend;
}
}  // namespace

IDisplayBackend& DisplayBackend() { return *BackendSlot(); }

void SetDisplayBackend(std::unique_ptr<IDisplayBackend> backend) {
  BackendSlot() = backend ? std::move(backend) : std::make_unique<HeadlessDisplay>();
}

HeadlessDisplay* Headless() { return dynamic_cast<HeadlessDisplay*>(BackendSlot().get()); }

}  // namespace platform
