#pragma once
// Writes a video file: Matroska with lossless FFV1 video (32-bit RGB, so every pixel decodes as
// written) and, when given, 16-bit PCM audio.
#include <cstdint>
#include <string>
#include <vector>

#include "Wav.h"

namespace vidtool {

struct VideoSpec {
  int width = 0;
  int height = 0;
  int fps = 25;
  std::vector<std::vector<uint32_t>> frames;  // 0x00RRGGBB, width × height each
  apctool::PcmSound audio;                    // no samples: no audio track
};

// The counter pattern: frame k's pixel (x, y) has red (k & 31) << 3, green ((k >> 5) & 31) << 3
// and blue ((x + y) & 31) << 3, all exact in 5-5-5 and 5-6-5.
uint32_t CounterPixel(uint32_t frame, uint32_t x, uint32_t y);
// Reads the frame index back from a 0x00RRGGBB pixel of the counter pattern.
uint32_t CounterFrame(uint32_t pixel);
std::vector<uint32_t> CounterFrameImage(int width, int height, uint32_t frame);
// Eight vertical colour bars, moved one column per frame.
std::vector<uint32_t> BarsFrameImage(int width, int height, uint32_t frame);

// False with a message in `error` when the video cannot be written.
bool WriteVideo(const std::string& path, const VideoSpec& spec, std::string& error);

struct VideoInfo {
  int width = 0, height = 0;
  uint32_t frames = 0;
  double fps = 0;
  std::string audio;  // "none" or "pcm_s16le 22050 Hz 2 channels"
};
bool ReadVideoInfo(const std::string& path, VideoInfo& info, std::string& error);

}  // namespace vidtool
