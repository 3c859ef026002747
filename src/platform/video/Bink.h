#pragma once
// The video library stand-in: full-screen videos decoded with FFmpeg (Matroska/WebM, AVI,
// MP4/MOV and Ogg containers, read through the file protocol only), played frame by frame by the
// caller, with the audio track going through the sound stand-in.
//
// - `BinkOpen` maps the game's path to the host, counts the video packets (so `Frames` is exact)
//   and decodes the first frame; null when the file does not open or holds no decodable frame.
//   `FrameNum` counts from 0; `FrameRate` is whole frames per second, at least 1.
// - Frame k is due at start + k / FrameRate on the platform clock, the start being the first
//   `BinkWait` or `BinkDoFrame`; under the virtual clock runs repeat exactly.
// - `BinkCopyToBuffer` packs the frame into 16 bits from the top bits of each 8-bit component:
//   type 9 (5-5-5) r >> 3 << 10 | g >> 3 << 5 | b >> 3, type 10 (5-6-5) r >> 3 << 11 |
//   g >> 2 << 5 | b >> 3. It writes rows y .. y + min(frame height, height) - 1 and columns
//   x .. min(x + frame width, pitch / 2) - 1: a frame larger than its caller's size is cropped.
// - After `BinkSetSoundSystem` the audio track (brought to 16 bits, mono or stereo, its own rate)
//   is held in one secondary buffer of that device, started with frame 0 and stopped at close.
#include <cstdint>
#include <memory>

#include "platform/audio/DirectSound.h"

namespace platform {

constexpr uint32_t BINKSURFACE555 = 9;
constexpr uint32_t BINKSURFACE565 = 10;

struct BinkDecoder;

struct Bink {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t Frames = 0;
  uint32_t FrameNum = 0;
  uint32_t FrameRate = 1;
  std::unique_ptr<BinkDecoder> decoder;
  Bink();
  ~Bink();
};
using HBINK = Bink*;

// The sound system opener handed to BinkSetSoundSystem: takes the device the audio plays on.
using BinkSoundOpener = int (*)(const DirectSoundPtr& device);
int BinkOpenDirectSound(const DirectSoundPtr& device);
// Videos opened from now on play their sound on that device (null: silent). 1 when set.
int BinkSetSoundSystem(BinkSoundOpener opener, const DirectSoundPtr& device);

HBINK BinkOpen(const char* path, uint32_t flags);
// Non-zero while frame FrameNum is not due yet.
int BinkWait(HBINK bink);
// Decodes frame FrameNum; a frame that fails keeps the last picture. 0 when it failed.
int BinkDoFrame(HBINK bink);
// 0 for an unknown type or a null destination, else 1.
int BinkCopyToBuffer(HBINK bink, void* dest, int32_t pitch, uint32_t height, uint32_t x, uint32_t y,
                     uint32_t type);
void BinkNextFrame(HBINK bink);
void BinkClose(HBINK bink);

// The decoded picture of the current frame as 0x00RRGGBB words, Width × Height (tests).
const uint32_t* BinkPicture(HBINK bink);

// Fault injection: the k-th call of an operation fails (Open: BinkOpen answers null; Decode:
// the frame fails and the last picture stays).
enum class VideoCall { Open, Decode, Count };
void InjectVideoFault(VideoCall call, int nth, int times = 1);
void ClearVideoFaults();

}  // namespace platform
