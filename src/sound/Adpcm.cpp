/*
 * Turns the 4-bit codes that follow a 32-byte header into 16-bit PCM, as many frames at a time as
 * the caller asks for. A stream is set up once from its header and then decoded by repeated calls,
 * each resuming where the last stopped, because the read position, the half-used byte and both
 * channels' predictors live in the caller's AdpcmStreamData. The calls that take a header or a
 * stream refuse to run until Adpcm_Init has set the global flag; the duration helpers are plain
 * arithmetic and do not look at it.
 */
#include "sound/Adpcm.h"

#include <atomic>
#include <cstring>

namespace {

// Written once by the stream manager's initialisation, before any stream decodes.
std::atomic<bool> g_initialised{false};

// Character arrays, not strings: with no terminating zero, sizeof is exactly the number of bytes
// to compare.
const char kMagic[8] = {'V', 'E', 'X', 'A', '_', 'A', 'P', 'C'};
const char kVersion[4] = {'1', '.', '2', '0'};

// Builds the value byte by byte, so the header may lie at any alignment and the host's byte order
// does not matter.
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// The magic and version checks shared by every reader of a header, in their order.
int CheckSignature(const uint8_t* header) {
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return ADPCM_ERR_MAGIC;
  if (std::memcmp(header + 8, kVersion, sizeof kVersion) != 0) return ADPCM_ERR_VERSION;
  return ADPCM_OK;
}

// The numbers the callers compute with: a rate to divide by and a PCM size that fits.
int CheckNumbers(const uint8_t* header) {
  // Held in 64 bits so that the shift below cannot wrap: 0x40000000 stereo frames x 4 would come
  // out as 0 in 32 bits and pass. The largest stereo count accepted is 536870911 (2147483644
  // bytes); one more reaches 2^31 and is refused.
  uint64_t frames = ReadU32(header + 12);
  uint32_t rate = ReadU32(header + 16);
  bool stereo = (ReadU32(header + 28) & ADPCM_FLAG_STEREO) != 0;
  if (rate == 0) return ADPCM_ERR_HEADER;
  if ((frames << (stereo ? 2 : 1)) > ADPCM_MAX_PCM_SIZE) return ADPCM_ERR_HEADER;
  return ADPCM_OK;
}

uint32_t Channels(uint32_t fStereo) { return fStereo ? 2 : 1; }

}  // namespace

int Adpcm_Init(int version) {
  if (version != ADPCM_LIB_VERSION) return ADPCM_ERR_LIBVERSION;
  g_initialised = true;
  return ADPCM_OK;
}

void Adpcm_Reset() { g_initialised = false; }

int Adpcm_GetPcmSize(const void* AdpcmBuf, uint32_t* PcmSize, uint32_t* Frequency,
                     uint32_t* fStereo) {
  if (!g_initialised) return ADPCM_ERR_NOTINIT;
  if (!AdpcmBuf) return ADPCM_ERR_NULLBUF;
  if (!PcmSize) return ADPCM_ERR_NULLSIZE;
  if (!Frequency) return ADPCM_ERR_NULLFREQ;
  if (!fStereo) return ADPCM_ERR_NULLSTEREO;
  auto* header = static_cast<const uint8_t*>(AdpcmBuf);
  if (int rc = CheckSignature(header)) return rc;
  if (int rc = CheckNumbers(header)) return rc;
  // The outputs are written only from here on, after every check has passed, so a refused header
  // leaves them untouched.
  uint32_t stereo = ReadU32(header + 28) & ADPCM_FLAG_STEREO;
  *fStereo = stereo;
  *PcmSize = ReadU32(header + 12) << (stereo ? 2 : 1);
  *Frequency = ReadU32(header + 16);
  return ADPCM_OK;
}

int Adpcm_InitDecodeStream(const void* AdpcmBuf, AdpcmStreamData* StreamDatas) {
  if (!g_initialised) return ADPCM_ERR_NOTINIT;
  if (!AdpcmBuf) return ADPCM_ERR_NULLBUF;
  if (!StreamDatas) return ADPCM_ERR_NULLSTATE;
  auto* header = static_cast<const uint8_t*>(AdpcmBuf);
  if (int rc = CheckSignature(header)) return rc;
  if (int rc = CheckNumbers(header)) return rc;
  AdpcmStreamData& s = *StreamDatas;
  s.stereo = ReadU32(header + 28) & ADPCM_FLAG_STEREO;
  // Points into the caller's buffer, nothing is copied: the codes must stay in memory for as long
  // as the stream is decoded.
  s.data = header + ADPCM_HEADER_SIZE;
  s.phase = 0;
  s.rate = ReadU32(header + 16);
  s.total = ReadU32(header + 12);
  s.remaining = int32_t(s.total);  // fits: CheckNumbers bounds frames x 2 by 2^31 - 1
  s.predictorLeft = int32_t(ReadU32(header + 20));
  s.predictorRight = int32_t(ReadU32(header + 24));
  s.indexLeft = 0;
  s.indexRight = 0;
  s.stepLeft = adpcm::kStepTable[0];
  s.stepRight = adpcm::kStepTable[0];
  s.lastByte = 0;
  return ADPCM_OK;
}

int Adpcm_DecodeStream(int16_t** Pcm, AdpcmStreamData* StreamDatas, uint32_t frames,
                       uint32_t* missing) {
  if (!g_initialised) return ADPCM_ERR_NOTINIT;
  if (!Pcm || !*Pcm) return ADPCM_ERR_NULLPCM;
  if (!StreamDatas) return ADPCM_ERR_NULLBUF;
  AdpcmStreamData& s = *StreamDatas;
  // A negative count is taken as 0. With 300 frames left, a request for 1000 decodes 300 and
  // reports 700 missing; the next one decodes none and still succeeds.
  uint32_t remaining = s.remaining > 0 ? uint32_t(s.remaining) : 0;
  uint32_t count = frames < remaining ? frames : remaining;
  if (missing) *missing = frames - count;
  if (count == 0) return ADPCM_OK;

  // The whole state lives in locals for the loop.
  const uint8_t* data = s.data;
  uint32_t phase = s.phase;
  uint8_t lastByte = s.lastByte;
  adpcm::Channel left{s.predictorLeft, s.indexLeft, s.stepLeft};
  adpcm::Channel right{s.predictorRight, s.indexRight, s.stepRight};
  int16_t* out = *Pcm;

  // A sample's code: a new byte's high nibble, or the low nibble of the byte read before.
  auto nextCode = [&]() -> uint32_t {
    // Phase 0 becomes 1 and fetches a byte, phase 1 becomes 0 and reuses it: 0xA3 gives 10, then
    // 3. A mono call for an odd number of frames ends in phase 1, so the next call must begin with
    // the low nibble of the saved lastByte.
    phase ^= 1;
    if (phase) {
      lastByte = *data++;
      return uint32_t(lastByte) >> 4;
    }
    return uint32_t(lastByte) & 0x0F;
  };

  if (s.stereo) {
    // Left and right stay separate statements because nextCode has side effects: the first call
    // takes the high nibble, which belongs to the left channel.
    for (uint32_t i = 0; i < count; ++i) {
      *out++ = left.Apply(nextCode());
      *out++ = right.Apply(nextCode());
    }
  } else {
    for (uint32_t i = 0; i < count; ++i) *out++ = left.Apply(nextCode());
  }

  s.data = data;
  s.phase = phase;
  s.lastByte = lastByte;
  s.predictorLeft = left.predictor;
  s.indexLeft = left.index;
  s.stepLeft = left.step;
  s.predictorRight = right.predictor;
  s.indexRight = right.index;
  s.stepRight = right.step;
  s.remaining -= int32_t(count);
  *Pcm = out;
  return ADPCM_OK;
}

int Adpcm_CapFrames(void* AdpcmBuf, uint64_t dataBytes) {
  if (!g_initialised) return ADPCM_ERR_NOTINIT;
  if (!AdpcmBuf) return ADPCM_ERR_NULLBUF;
  auto* header = static_cast<uint8_t*>(AdpcmBuf);
  if (int rc = CheckSignature(header)) return rc;
  bool stereo = (ReadU32(header + 28) & ADPCM_FLAG_STEREO) != 0;
  // 1000 bytes of codes hold 2000 mono frames but 1000 stereo ones.
  uint64_t available = stereo ? dataBytes : dataBytes * 2;
  if (dataBytes > UINT32_MAX) available = UINT32_MAX;  // more data than any count can name
  uint32_t frames = ReadU32(header + 12);
  // The count is only ever lowered, in place. CheckNumbers is not applied here, so a count too
  // large for it can be cut to an acceptable one before the other calls judge the header.
  if (frames > available) WriteU32(header + 12, uint32_t(available));
  return ADPCM_OK;
}

uint32_t Adpcm_DurationSeconds(uint32_t PcmSize, uint32_t Frequency, uint32_t fStereo) {
  if (Frequency == 0) return 0;
  uint64_t bytesPerSecond = uint64_t(Channels(fStereo)) * Frequency * 2;
  return uint32_t(uint64_t(PcmSize) / bytesPerSecond);
}

uint32_t Adpcm_DurationMs(uint32_t PcmSize, uint32_t Frequency, uint32_t fStereo) {
  if (Frequency == 0) return 0;
  uint64_t bytesPerSecond = uint64_t(Channels(fStereo)) * Frequency * 2;
  // The product needs 64 bits: x 1000 passes 2^32 from about 4.3 million bytes. At 44100 Hz stereo
  // a second is 176400 bytes, so 441000 bytes give 2500 ms, where Adpcm_DurationSeconds gives 2.
  uint64_t ms = uint64_t(PcmSize) * 1000 / bytesPerSecond;
  return ms > UINT32_MAX ? UINT32_MAX : uint32_t(ms);
}
