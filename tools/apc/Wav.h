#pragma once
// A minimal RIFF WAVE reader and writer for 16-bit PCM, mono or stereo.
#include <cstdint>
#include <string>
#include <vector>

namespace apctool {

// Interleaved 16-bit samples (left, right in stereo).
struct PcmSound {
  uint16_t channels = 1;
  uint32_t rate = 22050;
  std::vector<int16_t> samples;

  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// Reads a RIFF WAVE image: a "fmt " chunk of 16-bit PCM (format 1, or the extensible format
// with the PCM sub-format) with 1 or 2 channels, and a "data" chunk. Other chunks are skipped.
// False with a message in error for anything else or for a chunk that runs past the end.
bool ReadWav(const std::vector<uint8_t>& bytes, PcmSound& out, std::string& error);

// The canonical 44-byte header followed by the samples.
std::vector<uint8_t> WriteWav(const PcmSound& sound);

// Whole-file helpers; false with a message in error.
bool LoadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
bool SaveFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace apctool
