#pragma once
// The APC voice and music codec: a 32-byte header followed by 4-bit IMA ADPCM codes, mono or
// stereo, decoded incrementally into signed 16-bit PCM.
//
// Header (little-endian): "VEXA_APC", "1.20", frame count (samples per channel, u32), sample rate
// (u32), initial predictor left and right (i32), flags (u32, bit 0 = stereo). The codes follow,
// two per byte, high nibble first; in stereo one byte is one frame (left high, right low).
//
// Every entry point returns 0 on success or one of the result codes below, and a failing call
// changes nothing. The codec holds no lock; its only global is the initialised flag.
#include <cstddef>
#include <cstdint>

constexpr int ADPCM_OK = 0;
constexpr int ADPCM_ERR_LIBVERSION = 1;   // Adpcm_Init: a version other than 180
constexpr int ADPCM_ERR_NOTINIT = 2;      // the codec has not been initialised
constexpr int ADPCM_ERR_NULLPCM = 4;      // Adpcm_DecodeStream: no output pointer
constexpr int ADPCM_ERR_NULLSIZE = 5;     // Adpcm_GetPcmSize: PcmSize is null
constexpr int ADPCM_ERR_NULLFREQ = 7;     // Adpcm_GetPcmSize: Frequency is null
constexpr int ADPCM_ERR_NULLBUF = 10;     // header null; for Adpcm_DecodeStream, state null
constexpr int ADPCM_ERR_NULLSTEREO = 11;  // Adpcm_GetPcmSize: fStereo is null
constexpr int ADPCM_ERR_NULLSTATE = 12;   // Adpcm_InitDecodeStream: state is null
constexpr int ADPCM_ERR_MAGIC = 13;       // the first 8 bytes are not "VEXA_APC"
constexpr int ADPCM_ERR_VERSION = 14;     // bytes 8..11 are not "1.20"
// The header's numbers cannot describe a playable sound: a sample rate of 0 (every duration
// would divide by it) or a PCM size beyond what a signed 32-bit byte count holds (the stream
// library keeps the size that way, and the decoder counts frames that way).
constexpr int ADPCM_ERR_HEADER = 15;

constexpr int ADPCM_LIB_VERSION = 180;
constexpr size_t ADPCM_HEADER_SIZE = 32;
constexpr uint32_t ADPCM_FLAG_STEREO = 1;
// Largest PCM size in bytes that a header may announce.
constexpr uint32_t ADPCM_MAX_PCM_SIZE = 0x7FFFFFFF;

// Decoder state of one stream, owned by the caller.
struct AdpcmStreamData {
  uint32_t stereo;      // 0 or 1, from flags bit 0
  const uint8_t* data;  // next ADPCM byte to read
  uint32_t phase;       // 1 while the low nibble of lastByte is still to be used
  uint32_t rate;        // sample rate from the header
  uint32_t total;       // frame count from the header
  int32_t remaining;    // frames not yet decoded
  int32_t predictorLeft;
  int32_t predictorRight;  // current predicted values, not clamped
  int32_t indexLeft;
  int32_t indexRight;  // step indices, 0..88
  int32_t stepLeft;
  int32_t stepRight;  // step sizes, the step table entry of each index
  uint8_t lastByte;   // last ADPCM byte read, kept for its low nibble
};

// Sets the initialised flag when version is 180 (0); 1 otherwise, the flag left as it was.
int Adpcm_Init(int version);

// Checks the header at AdpcmBuf and gives the PCM size in bytes (frames x 2, or x 4 in stereo),
// the sample rate and the stereo flag (0 or 1).
int Adpcm_GetPcmSize(const void* AdpcmBuf, uint32_t* PcmSize, uint32_t* Frequency,
                     uint32_t* fStereo);

// Checks the header and starts a decoder state on it; the codes are taken to follow the header
// in memory (a caller that reads them elsewhere points the state's data at its own bytes).
int Adpcm_InitDecodeStream(const void* AdpcmBuf, AdpcmStreamData* StreamDatas);

// Decodes min(frames, remaining) frames to *Pcm (interleaved left, right in stereo), advances
// *Pcm past them and stores the frames that could not be decoded in *missing (when given).
int Adpcm_DecodeStream(int16_t** Pcm, AdpcmStreamData* StreamDatas, uint32_t frames,
                       uint32_t* missing);

// Lowers the header's frame count to what dataBytes bytes of codes can hold (dataBytes x 2 in
// mono, dataBytes in stereo), so that a file cut short never decodes bytes it does not have.
// Checks the initialised flag (2), the header pointer (10), the magic (13) and the version (14).
// Call it on the caller's copy of the header, with the file's length less the header, before
// Adpcm_GetPcmSize and Adpcm_InitDecodeStream: both then see only the frames present.
int Adpcm_CapFrames(void* AdpcmBuf, uint64_t dataBytes);

// Length of PcmSize bytes of 16-bit PCM at Frequency Hz, computed in 64 bits: whole seconds
// (rounded down) and milliseconds (rounded down, at most 2^32 - 1). 0 when Frequency is 0.
uint32_t Adpcm_DurationSeconds(uint32_t PcmSize, uint32_t Frequency, uint32_t fStereo);
uint32_t Adpcm_DurationMs(uint32_t PcmSize, uint32_t Frequency, uint32_t fStereo);

// Clears the initialised flag, as at start-up. Tests use it to observe the uninitialised codec.
void Adpcm_Reset();

// Reconstruction of one sample, shared by the decoder and by encoders that must reproduce it:
// the step is added in shifted parts, the predictor keeps its full (wrapping) 32-bit value and
// the index is clamped to the table.
namespace adpcm {

// clang-format off
inline constexpr int32_t kStepTable[89] = {
        7,     8,     9,    10,    11,    12,    13,    14,    16,    17,
       19,    21,    23,    25,    28,    31,    34,    37,    41,    45,
       50,    55,    60,    66,    73,    80,    88,    97,   107,   118,
      130,   143,   157,   173,   190,   209,   230,   253,   279,   307,
      337,   371,   408,   449,   494,   544,   598,   658,   724,   796,
      876,   963,  1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
     2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,
     5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487, 12635, 13899,
    15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// clang-format on

inline constexpr int32_t kIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// The signed difference that code (0..15) adds at step.
inline int32_t Difference(uint32_t code, int32_t step) {
  int32_t diff = step >> 3;
  if (code & 4) diff += step;
  if (code & 2) diff += step >> 1;
  if (code & 1) diff += step >> 2;
  if (code & 8) diff = -diff;
  return diff;
}

// One channel's running reconstruction.
struct Channel {
  int32_t predictor;
  int32_t index;
  int32_t step;

  // Applies code and returns the sample written: the predictor's low 16 bits.
  int16_t Apply(uint32_t code) {
    predictor = int32_t(uint32_t(predictor) + uint32_t(Difference(code, step)));
    index += kIndexAdjust[code & 7];
    if (index < 0) index = 0;
    if (index > 88) index = 88;
    step = kStepTable[index];
    return int16_t(uint16_t(uint32_t(predictor)));
  }
};

}  // namespace adpcm
