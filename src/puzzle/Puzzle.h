#pragma once
// The state every puzzle shares with the game's run contract: its type number and its status.
// The drawing, subtitle and voice side of the base is built on top of this.
#include <cstdint>

class CPuzzle {
 public:
  // Status values: what the game reports to the interpreter when the puzzle's task ends.
  static constexpr uint32_t kWon = 1;
  static constexpr uint32_t kLost = 2;
  static constexpr uint32_t kRunning = 3;
  static constexpr uint32_t kLeft = 4;

  explicit CPuzzle(uint32_t type) : m_Type(type) {}
  virtual ~CPuzzle() = default;

  uint32_t GetType() const { return m_Type; }
  uint32_t GetStatus() const { return m_Status; }
  void SetStatus(uint32_t status) { m_Status = status; }

 private:
  uint32_t m_Type;
  uint32_t m_Status = kRunning;
};

namespace puzzle {

// Draw flags of the software scene pass: the camera's mode bits 1 and 2 with the puzzle's fixed
// pipeline bits; a mesh with flag 0x10 adds 0x1080000; without lights the lighting bits 0xc00000
// are cleared.
constexpr uint32_t kMeshFlagExtra = 0x10;
constexpr uint32_t DrawFlags(uint32_t cameraMode, uint32_t meshFlags, bool lights) {
  uint32_t flags = ((cameraMode & 6) | 0x67000) << 8;
  if (meshFlags & kMeshFlagExtra) flags |= 0x1080000;
  if (!lights) flags &= ~0xc00000u;
  return flags;
}

// How long a subtitle without a voice stays, in seconds of active time.
constexpr double SubtitleSeconds(uint32_t length) { return length * 0.0625; }

}  // namespace puzzle
