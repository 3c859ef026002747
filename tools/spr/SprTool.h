#pragma once
// Sprite bank files (".spr"): the 8-byte magic, then the bank of platform/sprites/SpriteBank.h.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sprites/SpriteBank.h"

namespace sprtool {

struct SprFile {
  bool magic1 = false;  // "SPRVEXA1" instead of "SPRVEXA "
  uint32_t flags = 0;
  std::vector<platform::sprites::BankFrame> frames;
};

std::vector<uint8_t> WriteSpr(const SprFile& file);
// False with a message for a file that is not a complete bank.
bool ReadSpr(const std::vector<uint8_t>& bytes, SprFile& file, std::string& error);

// A TGA picture as a frame (any pixel format the image reader knows; no alpha reads opaque).
bool ReadFrameTga(const std::string& path, platform::sprites::BankFrame& frame, std::string& error);
// A frame as a 32-bit TGA, top row first.
bool WriteFrameTga(const std::string& path, const platform::sprites::BankFrame& frame,
                   std::string& error);

}  // namespace sprtool
