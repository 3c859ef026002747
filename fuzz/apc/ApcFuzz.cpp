// The APC header checks and stream decoder on arbitrary files, opened the way a stream channel
// opens them (header copied, frame count capped to the data present). The decoded samples must
// not depend on how the decoding is split into calls.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sound/Adpcm.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Decodes everything in calls whose sizes cycle through sizes; returns the samples.
std::vector<int16_t> Decode(const uint8_t* header, const std::vector<uint8_t>& codes,
                            const uint32_t* sizes, size_t sizeCount) {
  AdpcmStreamData s{};
  Check(Adpcm_InitDecodeStream(header, &s) == ADPCM_OK);
  s.data = codes.data();
  const uint32_t channels = s.stereo ? 2 : 1;
  std::vector<int16_t> pcm(size_t(s.total) * channels + 1);
  int16_t* out = pcm.data();
  for (size_t k = 0; s.remaining > 0; ++k) {
    uint32_t n = sizes[k % sizeCount];
    uint32_t missing = 0;
    int16_t* before = out;
    Check(Adpcm_DecodeStream(&out, &s, n, &missing) == ADPCM_OK);
    Check(uint32_t(out - before) == (n - missing) * channels);
  }
  const size_t used = size_t(s.data - codes.data());
  Check(used == (s.stereo ? s.total : (size_t(s.total) + 1) / 2));
  pcm.pop_back();
  return pcm;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Adpcm_Init(ADPCM_LIB_VERSION);
  uint8_t header[ADPCM_HEADER_SIZE] = {};
  std::memcpy(header, data, size < sizeof header ? size : sizeof header);
  const size_t dataBytes = size > sizeof header ? size - sizeof header : 0;

  // The raw header, as a caller that does not cap would see it.
  uint32_t pcmSize = 0, rate = 0, stereo = 0;
  int raw = Adpcm_GetPcmSize(header, &pcmSize, &rate, &stereo);
  if (raw == ADPCM_OK) Check(rate != 0 && pcmSize <= ADPCM_MAX_PCM_SIZE);

  if (Adpcm_CapFrames(header, dataBytes) != ADPCM_OK) return 0;
  if (Adpcm_GetPcmSize(header, &pcmSize, &rate, &stereo) != ADPCM_OK) return 0;
  Check(Adpcm_DurationMs(pcmSize, rate, stereo) / 1000 ==
        Adpcm_DurationSeconds(pcmSize, rate, stereo));

  // The codes in a buffer of their exact size, so that any read past them is caught.
  std::vector<uint8_t> codes(data + (size - dataBytes), data + size);
  static const uint32_t whole[] = {0xFFFFFFFF};
  const uint32_t split[] = {1, uint32_t(1 + header[20] % 7), 0, uint32_t(2 + header[21] % 64)};
  std::vector<int16_t> a = Decode(header, codes, whole, 1);
  Check(a.size() * 2 == pcmSize);
  Check(Decode(header, codes, split, 4) == a);
  return 0;
}
